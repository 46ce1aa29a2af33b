// The C interface in words: a sentence for every outcome, cut to the
// caller's buffer as snprintf cuts; the status and code names.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "libmorvel.h"

namespace {

// Builds an outcome with nothing to report about its fields; the tests then overwrite just what
// their sentence should mention.
morvel_outcome outcome_of(morvel_status status, int32_t full_frame, int32_t fields_read) {
    morvel_outcome o{};
    o.status = status;
    o.full_frame = full_frame;
    o.fields_read = fields_read;
    // In order: the result code, the band position of a failure and the truncated band's position.
    // Here -1 means there is no position to name.
    o.fields[0] = o.fields[1] = {1, -1, -1};
    return o;
}

// The buffer must hold the longest sentence whole: the returned length is the uncut one, so a cut
// sentence would fail the comparison with strlen.
std::string text_of(const morvel_outcome &o) {
    char text[512];
    const size_t n = morvel_outcome_text(&o, text, sizeof text);
    EXPECT_EQ(n, std::strlen(text));
    return text;
}

TEST(ApiText, EveryOutcomeHasItsSentence) {
    struct Case {
        morvel_outcome outcome;
        const char *text;
    };
    // Each case keeps a copy of its outcome, so o can be changed and used again for the next one.
    std::vector<Case> cases;
    cases.push_back({outcome_of(MORVEL_OK, 0, 1), "decoded"});
    morvel_outcome o = outcome_of(MORVEL_OK, 1, 2);
    o.fields[0].truncated_band_position = 3;
    o.fields[1].truncated_band_position = 41;
    cases.push_back({o, "decoded; warning: first field, band position 3: the words end inside the band's data, the "
                        "picture is damaged; warning: second field, band position 41: the words end inside the "
                        "band's data, the picture is damaged"});
    // Without full_frame the sentence does not name the field; the next case, with it set, says
    // "first field".
    o = outcome_of(MORVEL_FIELD_FAILED, 0, 1);
    o.fields[0] = {103, 17, 4};  // a cut band before the failure does not matter
    cases.push_back({o, "not decoded: band position 17: missing delimiter"});
    o = outcome_of(MORVEL_FIELD_FAILED, 1, 1);
    // With no band position the sentence goes straight to the code's text.
    o.fields[0] = {0, -1, -1};
    cases.push_back({o, "not decoded: first field, bad field header"});
    o = outcome_of(MORVEL_SECOND_FIELD_FAILED, 1, 2);
    o.fields[0].truncated_band_position = 40;
    o.fields[1] = {106, 12, -1};
    cases.push_back({o, "decoded the first field only: second field, band position 12: the words end before the "
                        "band header; its rows repeat the first field's; warning: first field, band position 40: "
                        "the words end inside the band's data, the picture is damaged"});
    cases.push_back({outcome_of(MORVEL_SECOND_FIELD_MISSING, 1, 2),
                     "decoded the first field only: the second field is missing, its rows repeat the first "
                     "field's"});
    // For an error status the sentence is the status text alone.
    cases.push_back({outcome_of(MORVEL_ERROR_BAD_STRIDE, 0, 0), morvel_status_text(MORVEL_ERROR_BAD_STRIDE)});
    for (const Case &c : cases) EXPECT_EQ(text_of(c.outcome), c.text);
}

TEST(ApiText, ASentenceIsCutToTheBufferAndItsLengthReturned) {
    const morvel_outcome o = outcome_of(MORVEL_OK, 0, 1);
    const size_t full = std::strlen("decoded");
    // Exactly room for "decoded", seven characters and the terminator.
    char text[8];
    std::memset(text, '#', sizeof text);
    // A size of 4 leaves three characters and the terminator; the byte after them must stay
    // untouched.
    EXPECT_EQ(morvel_outcome_text(&o, text, 4), full);
    EXPECT_STREQ(text, "dec");
    EXPECT_EQ(text[4], '#');
    EXPECT_EQ(morvel_outcome_text(&o, text, 1), full);
    EXPECT_STREQ(text, "");
    // The call before left a terminator in text[0], so the marks are renewed to show that size 0
    // writes nothing.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(morvel_outcome_text(&o, text, 0), full);
    EXPECT_EQ(text[0], '#');
    // A null buffer is allowed with size 0, which lets a caller measure first.
    EXPECT_EQ(morvel_outcome_text(&o, nullptr, 0), full);
    // "no outcome" has ten characters and is cut here too, yet its full length is returned.
    EXPECT_EQ(morvel_outcome_text(nullptr, text, sizeof text), std::strlen("no outcome"));
}

TEST(ApiText, StatusesAndCodesHaveNamesOfTheirOwn) {
    std::set<std::string> seen;
    for (int s = -8; s <= 3; ++s) {
        const char *text = morvel_status_text(s);
        // Must stop the test, since building a std::string from null is undefined.
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(seen.insert(text).second) << s << ": " << text;
    }
    // 4 and -9 lie just outside the range of the loop.
    EXPECT_STREQ(morvel_status_text(4), "unknown status");
    EXPECT_STREQ(morvel_status_text(-9), "unknown status");
    EXPECT_STREQ(morvel_field_code_text(103), "missing delimiter");
    EXPECT_STREQ(morvel_field_code_text(106), "the words end before the band header");
    EXPECT_STREQ(morvel_field_code_text(108), "bad band code");
    EXPECT_STREQ(morvel_field_code_text(0), "bad field header");
    EXPECT_STREQ(morvel_field_code_text(109), "unknown result code");
}

}  // namespace
