// Each subcommand reads the record bytes at an offset of a file, hands them to
// the library's reader and prints what the reader filled in: only the fields
// that the reader writes for the record's form.
#include "cli/inspect_command.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/files.h"
#include "cli/text_table.h"
#include "cli/tool_error.h"
#include "morvel.h"
#include "recording/header_form.h"

namespace morvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// Each subcommand has its own instance: the parser fills it, then the callback passes it to an
// inspect function. An option that a subcommand does not offer keeps its default, so channel
// matters to minis alone and spans to midis alone.
struct InspectOptions {
    std::string file;
    uint64_t offset = 0;
    int64_t count = -1;  // -1: every whole record to the end of the file
    unsigned channel = 0;
    bool table = false;
    bool spans = false;
};

// Record files are indexes and headers, read whole.
constexpr std::size_t kMaxRecordFileBytes = std::size_t{1} << 30;

// at points into the storage of file. Moving the struct keeps that pointer valid, since a moved
// vector hands over its buffer; a copy would still point into the original.
struct RecordBytes {
    std::vector<uint8_t> file;
    std::size_t available = 0;  // bytes from the offset to the end
    const uint8_t *at = nullptr;
};

// An offset equal to the file size is accepted and leaves 0 bytes available: a record list is then
// empty by default, while a header fails in need_bytes. The comparison comes first so that the
// subtraction cannot wrap.
RecordBytes read_records(const InspectOptions &o) {
    RecordBytes r;
    r.file = read_file(o.file, kMaxRecordFileBytes);
    if (o.offset > r.file.size())
        throw ToolError(input_name(o.file) + ": offset " + std::to_string(o.offset) + " is past the end (" +
                        std::to_string(r.file.size()) + " bytes)");
    r.available = r.file.size() - o.offset;
    r.at = r.file.data() + o.offset;
    return r;
}

// The library's readers are given no byte length, so this check, or the division in record_count,
// has to come before each read. Both sizes count from the offset: a 100-byte file at offset 90 has
// 10 bytes for a 20-byte header.
void need_bytes(const InspectOptions &o, const RecordBytes &r, std::size_t needed, const std::string &what) {
    if (r.available < needed)
        throw ToolError(input_name(o.file) + ": " + what + " at offset " + std::to_string(o.offset) + " needs " +
                        std::to_string(needed) + " bytes, the file has " + std::to_string(r.available));
}

// How many records of record_size the command reads.
std::size_t record_count(const InspectOptions &o, const RecordBytes &r, std::size_t record_size,
                         const std::string &what) {
    // Without --count a partial record at the end is ignored: 100 bytes hold three 32-byte
    // records, and the last 4 bytes are left. An explicit count is strict and fails unless all its
    // records are there.
    if (o.count < 0) return r.available / record_size;
    const auto count = static_cast<std::size_t>(o.count);
    need_bytes(o, r, count * record_size, std::to_string(count) + " " + what + " records");
    return count;
}

// One of the two forms is printed, so a caller that handles the table itself may pass an empty one
// when o.table is false.
void print(const InspectOptions &o, const Json &json, const TextTable &table) {
    print_text(stdout, o.table ? table.render() : json.dump(2) + "\n");
}

// There is no zero padding: 31 gives "0x1F" and 0 gives "0x0". The longest text, "0x" with eight
// digits and the terminator, takes 11 of the 16 bytes.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIX32, v);
    return text;
}

void inspect_header(const InspectOptions &o) {
    const RecordBytes r = read_records(o);
    need_bytes(o, r, 20, "a stream header");
    WaveletHeaderInfo info{};
    read_wavelet_header(r.at, &info);
    const Json json = {{"offset", o.offset},      {"marker_is_a", info.marker_is_a != 0},
                       {"value_a", info.value_a}, {"value_b", info.value_b},
                       {"value_c", info.value_c}, {"value_d", info.value_d}};
    TextTable table({"field", "value"});
    for (const auto &[key, value] : json.items()) table.add_row({key, value.dump()});
    print(o, json, table);
}

// The bytes of a block header, by form: up to its count byte, and the
// field entries that follow.
// Every form's field entries end within this many bytes.
constexpr std::size_t kLongestBlockHeader = 412 + 6 * 255;
// The form rule reads bytes 13, 24 and 25.
constexpr std::size_t kFormBytes = 26;

// The header's length depends on its own contents, so the bytes are checked in three steps: enough
// to tell the form, then up to the form's count byte, then through the last field entry that the
// count calls for. Each check makes the next read valid.
void inspect_block(const InspectOptions &o) {
    const RecordBytes r = read_records(o);
    need_bytes(o, r, kFormBytes, "a block header");
    const HeaderForm form = header_form(r.at);
    const int form_number = static_cast<int>(form);
    const FieldEntryList &list = field_entry_list(form);
    const std::string what = "a form-" + std::to_string(form_number) + " block header";
    need_bytes(o, r, static_cast<std::size_t>(list.count_offset) + 1, what);
    const std::size_t entries = r.at[list.count_offset];
    const std::size_t length = static_cast<std::size_t>(list.first_entry_offset) + entries * list.entry_size;
    need_bytes(o, r, length, what + " with " + std::to_string(entries) + " field entries");

    // The readers take no length: hand them a buffer as long as the longest
    // header, so that they can never read past the bytes we own.
    std::vector<uint8_t> header(kLongestBlockHeader, 0);
    std::copy_n(r.at, std::min(r.available, kLongestBlockHeader), header.begin());

    BlockInfo info{};
    read_block_info(header.data(), &info);
    // The entry count is a single byte, so 255 elements per array hold the longest possible list.
    std::vector<uint32_t> offset_low(255), offset_high(255);
    std::vector<uint8_t> field_code(255), flag_byte(255);
    get_field_offsets(header.data(), offset_low.data(), field_code.data(), offset_high.data(), flag_byte.data());

    Json json = {{"offset", o.offset},    {"form", form_number},   {"version", header[VERSION_OFFSET]},
                 {"length", length},      {"word_0", info.word_0}, {"word_1", info.word_1},
                 {"word_2", info.word_2}, {"mask_1", info.mask_1}, {"mask_2", info.mask_2},
                 {"mask_5", info.mask_5}};
    // read_block_info leaves masks 3, 4, 6 and 7 unwritten in forms 0 to 2.
    if (form == HeaderForm::form_3 || form == HeaderForm::form_4) {
        // ordered_json appends new keys, so these come after mask_5 in the output, and the order
        // of the assignments is the order printed.
        json["mask_3"] = info.mask_3;
        json["mask_4"] = info.mask_4;
        json["mask_6"] = info.mask_6;
        json["mask_7"] = info.mask_7;
    }
    json["form_code"] = info.form_code;
    json["state_bits"] = info.state_bits;
    json["number_a"] = info.number_a;
    json["number_b"] = info.number_b;
    json["flag"] = info.flag;
    // Created as an array so that a header with no entries prints [] instead of null.
    Json fields = Json::array();
    TextTable entry_table({"entry", "offset_high", "offset_low", "field_code", "flag_byte"});
    for (std::size_t i = 0; i < entries; ++i) {
        fields.push_back({{"offset_high", offset_high[i]},
                          {"offset_low", offset_low[i]},
                          {"field_code", field_code[i]},
                          {"flag_byte", flag_byte[i]}});
        entry_table.add_row({std::to_string(i), std::to_string(offset_high[i]), std::to_string(offset_low[i]),
                             std::to_string(field_code[i]), hex(flag_byte[i])});
    }
    json["fields"] = fields;

    if (!o.table) return print(o, json, TextTable({}));
    TextTable table({"field", "value"});
    // The field entries are left to entry_table. Masks are shown in hexadecimal here, while the
    // JSON output has them as decimal numbers.
    for (const auto &[key, value] : json.items()) {
        if (key == "fields") continue;
        const bool is_mask = key.starts_with("mask_");
        table.add_row({key, is_mask ? hex(value.get<uint32_t>()) : value.dump()});
    }
    std::string text = table.render();
    if (entries) text += "\n" + entry_table.render();
    print_text(stdout, text);
}

void inspect_minis(const InspectOptions &o) {
    const RecordBytes r = read_records(o);
    const std::size_t count = record_count(o, r, 32, "block summary");
    // read_mini_header takes a signed 32-bit count, so this guards the cast below.
    if (count > INT32_MAX) throw ToolError(input_name(o.file) + ": too many records");
    std::vector<MiniHeaderInfo> info(count);
    read_mini_header(r.at, info.data(), static_cast<int32_t>(count), o.channel);
    // The reader takes the form of every record from the first one's version byte.
    const HeaderForm form = count ? header_form_of_version(r.at[VERSION_OFFSET]) : HeaderForm::form_0;
    // top_bits is not reported for form 2: the JSON omits the key, and the table keeps the column
    // with a dash.
    const bool has_top_bits = form != HeaderForm::form_2;

    Json records = Json::array();
    TextTable table({"record", "word_0", "word_1", "word_2", "word_3", "in_mask_1", "mask_flags", "top_bits"});
    for (std::size_t i = 0; i < count; ++i) {
        const MiniHeaderInfo &m = info[i];
        Json record = {{"word_0", m.word_0},
                       {"word_1", m.word_1},
                       {"word_2", m.word_2},
                       {"word_3", m.word_3},
                       {"in_mask_1", m.in_mask_1 != 0},
                       {"mask_flags", m.mask_flags}};
        if (has_top_bits) record["top_bits"] = m.top_bits;
        records.push_back(record);
        table.add_row({std::to_string(i), hex(m.word_0), hex(m.word_1), hex(m.word_2), hex(m.word_3),
                       m.in_mask_1 ? "yes" : "no", hex(m.mask_flags), has_top_bits ? hex(m.top_bits) : "-"});
    }
    // form is null when there is no record, since then no version byte has been read and form_0 is
    // just a placeholder.
    const Json json = {{"offset", o.offset},
                       {"channel", o.channel},
                       {"form", count ? Json(static_cast<int>(form)) : Json(nullptr)},
                       {"records", records}};
    print(o, json, table);
}

// Field spans expanded from the index records, at most this many.
constexpr std::size_t kMaxSpans = 1'000'000;

// The records are read once into info, and with --spans the same array is expanded by
// get_mini_header, so read_midi_header must run first.
void inspect_midis(const InspectOptions &o) {
    const RecordBytes r = read_records(o);
    const std::size_t count = record_count(o, r, 17, "index");
    if (count > INT32_MAX) throw ToolError(input_name(o.file) + ": too many records");
    std::vector<MidiHeaderInfo> info(count);
    uint32_t highest = 0;
    const int32_t in_order = read_midi_header(r.at, info.data(), static_cast<int32_t>(count), &highest);

    Json records = Json::array();
    TextTable table({"record", "start", "end", "first_field", "last_field", "code"});
    for (std::size_t i = 0; i < count; ++i) {
        const MidiHeaderInfo &m = info[i];
        records.push_back({{"start", m.start},
                           {"first_field", m.first_field},
                           {"code", m.code},
                           {"end", m.end},
                           {"last_field", m.last_field}});
        table.add_row({std::to_string(i), std::to_string(m.start), std::to_string(m.end), std::to_string(m.first_field),
                       std::to_string(m.last_field), std::to_string(m.code)});
    }
    Json json = {{"offset", o.offset}, {"in_order", in_order == 1}, {"highest_field", highest}, {"records", records}};
    std::string text;
    if (o.spans) {
        // Allocated just for --spans, as it holds a million entries. written tells how many were
        // filled; the rest are not printed.
        std::vector<FieldSpan> spans(kMaxSpans);
        uint32_t written = 0;
        const int32_t fitted =
            get_mini_header(info.data(), spans.data(), static_cast<int32_t>(count), &written, kMaxSpans - 1);
        Json span_list = Json::array();
        TextTable span_table({"span", "field_number", "start", "end", "code", "last"});
        for (uint32_t i = 0; i < written; ++i) {
            const FieldSpan &s = spans[i];
            span_list.push_back({{"field_number", s.field_number},
                                 {"start", s.start},
                                 {"end", s.end},
                                 {"code", s.code},
                                 {"last", s.last != 0}});
            span_table.add_row({std::to_string(i), std::to_string(s.field_number), std::to_string(s.start),
                                std::to_string(s.end), std::to_string(s.code), s.last ? "yes" : "no"});
        }
        // A false value tells whoever reads the JSON that the span list was cut; the table output
        // says the same in a closing line.
        json["spans_fitted"] = fitted == 1;
        json["spans"] = span_list;
        text = "\n" + span_table.render();
        if (fitted != 1) text += "(only the first " + std::to_string(written) + " spans)\n";
    }
    // json already holds the spans at this point, if they were asked for. In table form the order
    // flag and the highest field get a line of their own, since they belong to the whole index and
    // not to one record; text is empty without --spans.
    if (!o.table) return print(o, json, TextTable({}));
    print_text(stdout, std::string("in order: ") + (in_order == 1 ? "yes" : "no") +
                           ", highest field: " + std::to_string(highest) + "\n" + table.render() + text);
}

// The options are bound to the members of *o, so o must live until parsing is done. The callback's
// copy of the shared_ptr sees to that after add_inspect_command has returned.
CLI::App *add_reader(CLI::App &inspect, const char *name, const char *about, std::shared_ptr<InspectOptions> o,
                     void (*run)(const InspectOptions &)) {
    CLI::App *sub = inspect.add_subcommand(name, about);
    sub->add_option("FILE", o->file,
                    "file that holds the records; \"-\" reads standard input, and a FIFO or another stream is "
                    "read to its end (a FIFO waits for a writer, as with any Unix tool)")
        ->type_name("")
        ->required();
    sub->add_option("--offset", o->offset, "byte offset of the first record (default 0)")
        ->type_name("N")
        ->check(whole_number("a byte offset"));
    sub->add_flag("--table", o->table, "print an aligned table instead of JSON");
    sub->callback([o, run] { run(*o); });
    return sub;
}

// Takes a plain reference, valid because the callback set by add_reader already shares ownership
// of the options. The range rules out negative numbers, so -1 is reached by leaving the option
// out, and 0 gives an empty list. The upper bound matches the 32-bit counts of the readers.
void add_count(CLI::App *sub, InspectOptions &o) {
    sub->add_option("--count", o.count, "number of records (default: every whole record to the end of the file)")
        ->type_name("N")
        ->check(CLI::Range(int64_t{0}, int64_t{INT32_MAX}));
}

}  // namespace

// Registers the subcommands without reading anything; the reading and printing happen in the
// callbacks, once the arguments are parsed. Exactly one subcommand must be given per run.
void add_inspect_command(CLI::App &app) {
    CLI::App *inspect = app.add_subcommand(
        "inspect", "print the records of a recording file as the library's readers produce them (JSON, or --table)");
    inspect->require_subcommand(1);

    add_reader(*inspect, "header", "the 20-byte stream header (read_wavelet_header)",
               std::make_shared<InspectOptions>(), inspect_header);
    add_reader(*inspect, "block",
               "a block header: its form (0 to 4), its fields (read_block_info) and its field entries "
               "(get_field_offsets)",
               std::make_shared<InspectOptions>(), inspect_block);

    // Kept in a variable, unlike the options of header and block, because --count and --channel
    // are bound to it as well.
    auto minis = std::make_shared<InspectOptions>();
    CLI::App *sub = add_reader(*inspect, "minis",
                               "32-byte block summaries for one channel (read_mini_header); every record is "
                               "read in the form of the first one's version byte",
                               minis, inspect_minis);
    add_count(sub, *minis);
    sub->add_option("--channel", minis->channel, "channel whose mask bits are reported (default 0)")
        ->type_name("C")
        ->check(CLI::Range(0, 255));

    auto midis = std::make_shared<InspectOptions>();
    sub = add_reader(*inspect, "midis",
                     "17-byte index records (read_midi_header): whether they are in order, the highest field "
                     "number",
                     midis, inspect_midis);
    add_count(sub, *midis);
    sub->add_flag("--spans", midis->spans,
                  "also expand the records into one position range per field (get_mini_header), at most "
                  "1,000,000");
}

}  // namespace morvel::cli
