// morvel inspect: known record bytes in a file, and the records printed.
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

using Json = nlohmann::json;

// Builds binary records byte by byte at fixed offsets, writes them to a file, runs an inspect
// subcommand on it and compares the printed JSON with the values put in. Numbers go in most
// significant byte first, so 0x8000 in two bytes becomes 80 00; the buffer must already be large
// enough, since nothing here grows it. The last test feeds files that are too short and expects an
// error with no output.
void put_be(std::vector<uint8_t> &bytes, std::size_t at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
}

// Passing false turns parse exceptions off: output that is not JSON gives a discarded value, after
// the status check has already reported the tool's error text.
Json parse(const ToolRun &r) {
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
}

TEST_F(ToolTest, InspectHeaderPrintsTheStreamHeaderFields) {
    // The filler is not zero, so a field read from the wrong offset shows up as a wrong value
    // instead of passing as an empty one.
    std::vector<uint8_t> file(8 + 20, 0xEE);  // the header at offset 8
    file[8 + 4] = 'A';
    put_be(file, 8 + 8, 0x8000, 2);
    put_be(file, 8 + 10, 0xBEEF, 2);
    put_be(file, 8 + 12, 0x12345678, 4);
    // The top bit is set, so a signed reading would print -2 instead of 4294967294.
    put_be(file, 8 + 16, 0xFFFFFFFE, 4);
    write_bytes(path("rec"), file);
    const Json j = parse(run({"inspect", "header", "rec", "--offset", "8"}));
    EXPECT_EQ(j["marker_is_a"], true);
    EXPECT_EQ(j["value_a"], 32768);  // 16 bits, widened with zeros
    EXPECT_EQ(j["value_b"], 0xBEEF);
    EXPECT_EQ(j["value_c"], 0x12345678u);
    EXPECT_EQ(j["value_d"], 0xFFFFFFFEu);

    // Only the case of the letter changes, which is enough to make the marker false.
    file[8 + 4] = 'a';
    write_bytes(path("rec"), file);
    const ToolRun table = run({"inspect", "header", "rec", "--offset", "8", "--table"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("marker_is_a  false"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("value_a      32768"), std::string::npos) << table.out;
}

// A form-2 block header (version 0x25) with two field entries.
std::vector<uint8_t> form_2_block() {
    // A fixed part of 64 bytes is followed by 6 bytes per entry; byte 33 holds the number of
    // entries.
    std::vector<uint8_t> h(64 + 2 * 6, 0);
    put_be(h, 0, 0x01020304, 4);
    put_be(h, 4, 0x05060708, 4);
    put_be(h, 8, 0x090A0B0C, 4);
    h[13] = 0x25;
    h[18] = 0x90;  // state bit 7 and flag bit 4
    put_be(h, 20, 0x80000001, 4);
    put_be(h, 24, 0x00000002, 4);
    put_be(h, 28, 0x00010000, 4);
    h[33] = 2;
    h[34] = 7;
    h[35] = 9;
    // Entry 0: offset_high 0x1234, offset_low 0xABC, flag byte 0x3A, field code 200.
    put_be(h, 64, 0x1234, 2);
    // This byte serves two fields. Its low four bits are the top of offset_low, (0x3A & 0x0F) << 8
    // | 0xBC = 0xABC, while flag_byte is still reported whole as 0x3A.
    h[66] = 0x3A;
    h[67] = 0xBC;
    h[69] = 200;
    // Entry 1: offset_high 1, offset_low 0xF00 from a flag byte of 0xFF.
    put_be(h, 70, 0x0001, 2);
    h[72] = 0xFF;
    h[73] = 0x00;
    h[75] = 5;
    return h;
}

TEST_F(ToolTest, InspectBlockPrintsTheFormTheFieldsAndTheFieldEntries) {
    write_bytes(path("block"), form_2_block());
    const Json j = parse(run({"inspect", "block", "block"}));
    EXPECT_EQ(j["form"], 2);
    EXPECT_EQ(j["form_code"], 2);
    EXPECT_EQ(j["word_0"], 0x01020304);
    EXPECT_EQ(j["mask_1"], 0x80000001u);
    EXPECT_EQ(j["mask_5"], 0x00010000);
    EXPECT_EQ(j["state_bits"], 1);
    EXPECT_EQ(j["flag"], 1);
    EXPECT_EQ(j["number_a"], 7);
    EXPECT_EQ(j["number_b"], 9);
    EXPECT_FALSE(j.contains("mask_3")) << "form 2 has no mask_3";
    ASSERT_EQ(j["fields"].size(), 2u);
    // Comparing the whole object also fails on a key that is missing or extra.
    EXPECT_EQ(j["fields"][0],
              (Json{{"offset_high", 0x1234}, {"offset_low", 0xABC}, {"field_code", 200}, {"flag_byte", 0x3A}}));
    EXPECT_EQ(j["fields"][1]["offset_low"], 0xF00);
    EXPECT_EQ(j["fields"][1]["flag_byte"], 0xFF);

    // The form-4 marker wins over the version byte.
    std::vector<uint8_t> form_4(412 + 6, 0);
    // On its own this byte would select form 2, as it does in form_2_block; the marker in bytes 24
    // to 26 has to override it.
    form_4[13] = 0x25;
    form_4[24] = 0x24;
    form_4[25] = 0x40;
    form_4[26] = 0x80;
    // Form 4 keeps its entry count here, and its entries start at byte 412.
    form_4[409] = 1;
    // In this form one byte holds both values: six bits of field code, at most 63, and two bits of
    // flag, at most 3.
    form_4[412 + 5] = 0xFF;
    write_bytes(path("block4"), form_4);
    const Json k = parse(run({"inspect", "block", "block4"}));
    EXPECT_EQ(k["form"], 4);
    EXPECT_EQ(k["mask_4"], 0);
    EXPECT_EQ(k["fields"][0]["field_code"], 63);
    EXPECT_EQ(k["fields"][0]["flag_byte"], 3);
}

TEST_F(ToolTest, InspectMinisReportsTheChannelsMaskBits) {
    // Two form-3 summaries: channel 3 in mask_3 of the first, mask_4 of the second.
    std::vector<uint8_t> file(64, 0);
    for (int r = 0; r < 2; ++r) {
        file[32 * r + 13] = 0x30;
        // The value differs by record, so word_3 of the second proves that records are read 32
        // bytes apart.
        put_be(file, 32 * r + 14, 0xCAFE0000u + r, 4);
        // Channel 3 is bit 3, hence 0x0008. Offset 22 is mask_3, reported as flag 0x04, and offset
        // 24 is mask_4, reported as 0x02.
        put_be(file, 32 * r + (r == 0 ? 22 : 24), 0x0008, 2);
    }
    write_bytes(path("minis"), file);
    const Json j = parse(run({"inspect", "minis", "minis", "--channel", "3"}));
    EXPECT_EQ(j["form"], 3);
    ASSERT_EQ(j["records"].size(), 2u);
    EXPECT_EQ(j["records"][0]["mask_flags"], 0x04);
    EXPECT_EQ(j["records"][1]["mask_flags"], 0x02);
    EXPECT_EQ(j["records"][1]["word_3"], 0xCAFE0001u);
    EXPECT_EQ(j["records"][0]["in_mask_1"], false);
    EXPECT_EQ(j["records"][0]["top_bits"], 0);
}

TEST_F(ToolTest, InspectMidisPrintsTheRecordsAndTheirFieldSpans) {
    // start 0, first field 10, code 7, end 100, last field 13: four spans of 25.
    std::vector<uint8_t> file(17, 0);
    put_be(file, 4, 10, 4);
    file[8] = 7;
    put_be(file, 9, 100, 4);
    put_be(file, 13, 13, 4);
    write_bytes(path("midis"), file);
    const Json j = parse(run({"inspect", "midis", "midis", "--spans"}));
    EXPECT_EQ(j["in_order"], true);
    EXPECT_EQ(j["highest_field"], 13);
    EXPECT_EQ(j["records"][0],
              (Json{{"start", 0}, {"first_field", 10}, {"code", 7}, {"end", 100}, {"last_field", 13}}));
    ASSERT_EQ(j["spans"].size(), 4u);
    // Spans join without gaps: k = 2 is field 12, from 50 to 75, and only field 13 is marked last.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(j["spans"][k]["field_number"], 10 + k);
        EXPECT_EQ(j["spans"][k]["start"], 25 * k);
        EXPECT_EQ(j["spans"][k]["end"], 25 * (k + 1));
        EXPECT_EQ(j["spans"][k]["last"], k == 3);
    }
}

TEST_F(ToolTest, InspectRefusesRecordsThatTheFileDoesNotHold) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *message;
    };
    std::vector<uint8_t> short_block = form_2_block();
    // The full block is 64 + 2 * 6 = 76 bytes, so 70 keeps entry 0 whole and drops entry 1, while
    // the count byte still says 2.
    short_block.resize(70);  // the second entry is cut off
    write_bytes(path("short_block"), short_block);
    // Forty zero bytes serve four cases: offset 30 leaves 10 bytes of the 20 needed, offset 41 is
    // one beyond the size, three 17-byte index records would need 51, and a zero version byte
    // selects form 0.
    write_bytes(path("small"), std::vector<uint8_t>(40, 0));
    const Case cases[] = {
        {"header past the end", {"inspect", "header", "small", "--offset", "30"}, "needs 20 bytes, the file has 10"},
        {"offset past the end", {"inspect", "header", "small", "--offset", "41"}, "past the end"},
        {"entries cut off", {"inspect", "block", "short_block"}, "form-2 block header with 2 field entries"},
        {"too few index records", {"inspect", "midis", "small", "--count", "3"}, "3 index records"},
        {"form 0 needs its count byte", {"inspect", "block", "small"}, "form-0 block header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Nothing may be printed before the failure, or a reader of the output would get part of a
        // result.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

}  // namespace
}  // namespace morvel::cli::test
