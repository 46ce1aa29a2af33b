// Each subcommand reads the record bytes at an offset of a file, hands them to
// the library's reader and prints what the reader filled in, as the layer
// below the front ends lists it (api/records.h): only the fields that the
// reader writes for the record's form.
#include "cli/inspect_command.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/records.h"
#include "cli/arguments.h"
#include "cli/files.h"
#include "cli/text_table.h"
#include "cli/tool_error.h"
#include "morvel.h"

namespace morvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// Each subcommand has an instance of its own, which the parser fills and the callback then reads;
// a member whose option a subcommand does not define keeps the default given here.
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

// Moving the struct keeps `at` valid, since a moved vector hands over its buffer; a copy would
// still point into the original's bytes, and resizing `file` could leave it dangling.
struct RecordBytes {
    std::vector<uint8_t> file;
    std::size_t available = 0;  // bytes from the offset to the end
    const uint8_t *at = nullptr;
};

RecordBytes read_records(const InspectOptions &o) {
    RecordBytes r;
    r.file = read_file(o.file, kMaxRecordFileBytes);
    // Tested before the subtraction below, which is unsigned and would wrap to a huge length. An
    // offset equal to the size passes: at 100 in a 100-byte file, available is 0 and the later
    // length checks decide.
    if (o.offset > r.file.size())
        throw ToolError(input_name(o.file) + ": offset " + std::to_string(o.offset) + " is past the end (" +
                        std::to_string(r.file.size()) + " bytes)");
    r.available = r.file.size() - o.offset;
    r.at = r.file.data() + o.offset;
    return r;
}

// Throws unless the bytes from the offset cover what is needed. read_wavelet_header receives a
// pointer without a length, so this has to run before it.
void need_bytes(const InspectOptions &o, const RecordBytes &r, std::size_t needed, const std::string &what) {
    if (r.available < needed)
        throw ToolError(input_name(o.file) + ": " + api::record_shortage(what, o.offset, needed) + ", the file has " +
                        std::to_string(r.available));
}

// How many records of record_size the command reads.
std::size_t record_count(const InspectOptions &o, const RecordBytes &r, std::size_t record_size, const char *kind) {
    // Rounds down, so a partial record at the end is ignored: 40 bytes of 17-byte records give 2
    // and leave 6 unread. An explicit count is stricter and fails unless all of its records are
    // there.
    if (o.count < 0) return r.available / record_size;
    const auto count = static_cast<std::size_t>(o.count);
    need_bytes(o, r, count * record_size, api::records_name(count, kind));
    return count;
}

// The caller hands over both forms, and the one not asked for is dropped. Callers that have
// handled --table already pass an empty table.
void print(const InspectOptions &o, const Json &json, const TextTable &table) {
    print_text(stdout, o.table ? table.render() : json.dump(2) + "\n");
}

// A negative value shows its two's complement bits, so -1 gives 0xFFFFFFFFFFFFFFFF: 18 characters
// and the terminator, within the 24 of the buffer.
std::string hex(int64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIX64, v);
    return text;
}

// The fields the reader wrote, after those of `json`.
Json json_of(const api::RecordFields &fields, Json json = Json::object()) {
    for (const api::RecordField &f : fields) {
        // Leaving the key out lets a consumer tell a field that was not written from one whose
        // value is 0.
        if (!f.written) continue;
        if (f.kind == api::FieldKind::flag)
            json[f.name] = f.value != 0;
        else
            json[f.name] = f.value;
    }
    return json;
}

// A field in a table: bits in hexadecimal, a field the reader left unwritten
// as "-".
std::string cell(const api::RecordField &f, const char *yes, const char *no) {
    if (!f.written) return "-";
    switch (f.kind) {
        case api::FieldKind::flag:
            return f.value != 0 ? yes : no;
        case api::FieldKind::bits:
            return hex(f.value);
        case api::FieldKind::number:
            break;
    }
    return std::to_string(f.value);
}

// A record of several rows, one a field: its offset, then what the reader wrote.
std::string field_table(const InspectOptions &o, const api::RecordFields &fields) {
    TextTable table({"field", "value"});
    table.add_row({"offset", std::to_string(o.offset)});
    // Unwritten fields get no row here; in RecordTable the columns are fixed by the heading, so
    // there they need a "-" to hold their place.
    for (const api::RecordField &f : fields)
        if (f.written) table.add_row({f.name, cell(f, "true", "false")});
    return table.render();
}

// Records of one row each, numbered under `first`.
class RecordTable {
  public:
    // Takes just the names from `heading`, not its values. Later rows are placed by position, so
    // the lists given to add() must have the same fields in the same order.
    RecordTable(const char *first, const api::RecordFields &heading) {
        std::vector<std::string> names{first};
        for (const api::RecordField &f : heading) names.emplace_back(f.name);
        // The column names are complete only once the loop has run, so the table is built here
        // instead of in an initializer list; the optional stays empty until then.
        table_.emplace(std::move(names));
    }
    void add(std::size_t number, const api::RecordFields &fields) {
        std::vector<std::string> row{std::to_string(number)};
        for (const api::RecordField &f : fields) row.push_back(cell(f, "yes", "no"));
        table_->add_row(std::move(row));
    }
    const TextTable &table() const { return *table_; }

  private:
    std::optional<TextTable> table_;
};

void inspect_header(const InspectOptions &o) {
    const RecordBytes r = read_records(o);
    need_bytes(o, r, api::WAVELET_HEADER_BYTES, "a stream header");
    WaveletHeaderInfo info{};
    read_wavelet_header(r.at, &info);
    const api::RecordFields fields = api::wavelet_header_fields(info);
    if (o.table) return print_text(stdout, field_table(o, fields));
    print(o, json_of(fields, {{"offset", o.offset}}), TextTable({}));
}

void inspect_block(const InspectOptions &o) {
    const RecordBytes r = read_records(o);
    api::BlockHeader header;
    // The length of a block header is not a constant, so the reader is given what is available,
    // and the length found in extent goes into the shortage message.
    if (api::read_block_header(r.at, r.available, header) != MORVEL_OK)
        need_bytes(o, r, header.extent.length, api::block_header_name(header.extent, r.available));
    Json json = json_of(api::block_header_fields(header), {{"offset", o.offset}});
    Json fields = Json::array();
    // The column names come from entry 0 even when the header has no entries; that table then
    // stays out of the output below.
    RecordTable entries("entry", api::field_entry_fields(header, 0));
    for (uint32_t i = 0; i < header.extent.entry_count; ++i) {
        const api::RecordFields entry = api::field_entry_fields(header, i);
        fields.push_back(json_of(entry));
        entries.add(i, entry);
    }
    json["fields"] = fields;
    if (!o.table) return print(o, json, TextTable({}));
    std::string text = field_table(o, api::block_header_fields(header));
    if (header.extent.entry_count) text += "\n" + entries.table().render();
    print_text(stdout, text);
}

void inspect_minis(const InspectOptions &o) {
    const RecordBytes r = read_records(o);
    const std::size_t count = record_count(o, r, api::MINI_HEADER_BYTES, "block summary");
    // The reader counts in int32_t; this keeps the cast below from changing the count when it
    // comes from the file's size.
    if (count > INT32_MAX) throw ToolError(input_name(o.file) + ": too many records");
    std::vector<MiniHeaderInfo> info(count);
    read_mini_header(r.at, info.data(), static_cast<int32_t>(count), o.channel);
    // One form serves the heading and all rows, so that the columns agree whatever version byte a
    // later record has.
    const int32_t form = api::mini_header_form(r.at, count);

    Json records = Json::array();
    RecordTable table("record", api::mini_header_fields({}, form));
    for (std::size_t i = 0; i < count; ++i) {
        const api::RecordFields fields = api::mini_header_fields(info[i], form);
        records.push_back(json_of(fields));
        table.add(i, fields);
    }
    // A negative form is written as null, so that it cannot be taken for a form number.
    const Json json = {{"offset", o.offset},
                       {"channel", o.channel},
                       {"form", form >= 0 ? Json(form) : Json(nullptr)},
                       {"records", records}};
    print(o, json, table.table());
}

// Field spans expanded from the index records, at most this many.
constexpr std::size_t kMaxSpans = 1'000'000;

void inspect_midis(const InspectOptions &o) {
    const RecordBytes r = read_records(o);
    const std::size_t count = record_count(o, r, api::MIDI_HEADER_BYTES, "index");
    if (count > INT32_MAX) throw ToolError(input_name(o.file) + ": too many records");
    std::vector<MidiHeaderInfo> info(count);
    uint32_t highest = 0;
    const int32_t in_order = read_midi_header(r.at, info.data(), static_cast<int32_t>(count), &highest);

    Json records = Json::array();
    RecordTable table("record", api::midi_header_fields({}));
    for (std::size_t i = 0; i < count; ++i) {
        const api::RecordFields fields = api::midi_header_fields(info[i]);
        records.push_back(json_of(fields));
        table.add(i, fields);
    }
    Json json = {{"offset", o.offset}, {"in_order", in_order == 1}, {"highest_field", highest}, {"records", records}};
    std::string text;
    if (o.spans) {
        std::vector<FieldSpan> spans(kMaxSpans);
        uint32_t written = 0;
        // The limit passed is 999,999 for a buffer of 1,000,000 spans, and `written` tells how
        // much of the buffer to list. A result other than 1 is reported as a list cut short, both
        // by the JSON flag and by the line under the table.
        const int32_t fitted =
            get_mini_header(info.data(), spans.data(), static_cast<int32_t>(count), &written, kMaxSpans - 1);
        Json span_list = Json::array();
        RecordTable span_table("span", api::field_span_fields({}));
        for (uint32_t i = 0; i < written; ++i) {
            const api::RecordFields fields = api::field_span_fields(spans[i]);
            span_list.push_back(json_of(fields));
            span_table.add(i, fields);
        }
        json["spans_fitted"] = fitted == 1;
        json["spans"] = span_list;
        text = "\n" + span_table.table().render();
        if (fitted != 1) text += "(only the first " + std::to_string(written) + " spans)\n";
    }
    if (!o.table) return print(o, json, TextTable({}));
    print_text(stdout, std::string("in order: ") + (in_order == 1 ? "yes" : "no") +
                           ", highest field: " + std::to_string(highest) + "\n" + table.table().render() + text);
}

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
    // The callback's copy of the shared_ptr keeps the options alive until the parser has run; the
    // options above hold mere references into them. It runs inside app.parse, so a ToolError
    // thrown by a reader passes through the parser to the handler in cli/main.cpp.
    sub->callback([o, run] { run(*o); });
    return sub;
}

// The range starts at 0, so -1 cannot be typed and keeps its meaning of no count given; 0 is
// accepted and yields an empty list.
void add_count(CLI::App *sub, InspectOptions &o) {
    sub->add_option("--count", o.count, "number of records (default: every whole record to the end of the file)")
        ->type_name("N")
        ->check(CLI::Range(int64_t{0}, int64_t{INT32_MAX}));
}

}  // namespace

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

    // Kept in a variable because --count and --channel below bind to the same object as the
    // callback.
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
