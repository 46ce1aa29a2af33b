// Fuzz target of the recording-file record readers: one input feeds all six,
// its first bytes choosing the counts, the channel and the span limit. Each
// reader gets heap buffers no larger than it may read or write, so that the
// sanitizers see any access beyond them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libmorvel.h"
#include "morvel.h"
#include "recording/header_form.h"

namespace {

// The parameter bytes: summary count, channel (two bytes), index record count,
// span input count, last_index (two bytes), sign of the counts.
constexpr std::size_t kParameterBytes = 8;

// The largest block header: form 4 with 255 entries of 6 bytes.
constexpr std::size_t kLargestBlockHeader = 412 + 255 * 6;

// What read_block_info may read of each form, indexed by HeaderForm.
constexpr std::size_t kBlockInfoBytes[] = {287, 287, 36, 35, 412};

void copy_input(void *to, const uint8_t *data, std::size_t n) {
    if (n != 0) std::memcpy(to, data, n);
}

// The input's bytes in a buffer of exactly `size` bytes, zero beyond the input.
std::vector<uint8_t> exactly(const uint8_t *data, std::size_t available, std::size_t size) {
    std::vector<uint8_t> bytes(size);
    copy_input(bytes.data(), data, std::min(available, size));
    return bytes;
}

template <typename T>
std::vector<T> records_of(const uint8_t *data, std::size_t available, int count) {
    std::vector<T> records(static_cast<std::size_t>(std::max(count, 0)));
    copy_input(records.data(), data, std::min(available, records.size() * sizeof(T)));
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    uint8_t p[kParameterBytes] = {};
    copy_input(p, data, std::min(size, kParameterBytes));
    const uint8_t *body = data + std::min(size, kParameterBytes);
    const std::size_t body_size = size - std::min(size, kParameterBytes);
    const bool negative = (p[7] & 1) != 0;

    std::vector<uint8_t> stream = exactly(body, body_size, 20);
    auto *wavelet = new WaveletHeaderInfo;
    read_wavelet_header(stream.data(), wavelet);
    delete wavelet;

    const std::vector<uint8_t> largest = exactly(body, body_size, kLargestBlockHeader);
    const auto form = static_cast<std::size_t>(morvel::header_form(largest.data()));
    const std::vector<uint8_t> block = exactly(body, body_size, kBlockInfoBytes[form]);
    auto *info = new BlockInfo;
    read_block_info(block.data(), info);
    delete info;

    // The field entries end the header: get_field_offsets reads nothing
    // beyond the extent that the C interface gives, which the tool and the
    // Python module rely on.
    morvel_block_extent extent;
    if (morvel_block_header_extent(largest.data(), largest.size(), &extent) != MORVEL_OK) __builtin_trap();
    const std::vector<uint8_t> whole = exactly(body, body_size, extent.length);
    std::vector<uint32_t> offset_low(255), offset_high(255);
    std::vector<uint8_t> field_code(255), flag_byte(255);
    get_field_offsets(whole.data(), offset_low.data(), field_code.data(), offset_high.data(), flag_byte.data());

    const int summaries = p[0] % 17;
    const std::vector<uint8_t> summary_bytes = exactly(body, body_size, 32 * static_cast<std::size_t>(summaries));
    std::vector<MiniHeaderInfo> summary_infos(static_cast<std::size_t>(summaries));
    read_mini_header(summary_bytes.data(), summary_infos.data(), negative ? -summaries : summaries,
                     uint32_t{p[1]} | uint32_t{p[2]} << 8);

    const int index_records = p[3] % 33;
    const std::vector<uint8_t> index_bytes = exactly(body, body_size, 17 * static_cast<std::size_t>(index_records));
    std::vector<MidiHeaderInfo> index_infos(static_cast<std::size_t>(index_records));
    uint32_t highest = 0;
    read_midi_header(index_bytes.data(), index_infos.data(), negative ? -index_records : index_records, &highest);

    // The spans of what read_midi_header made, then of raw records.
    const uint32_t last_index = (uint32_t{p[5]} | uint32_t{p[6]} << 8) % 1024;
    std::vector<FieldSpan> spans(last_index + 1);
    uint32_t written = 0;
    get_mini_header(index_infos.data(), spans.data(), index_records, &written, last_index);
    if (written > last_index + 1) __builtin_trap();
    const int raw_count = p[4] % 17;
    const std::vector<MidiHeaderInfo> raw = records_of<MidiHeaderInfo>(body, body_size, raw_count);
    const int32_t fitted =
        get_mini_header(raw.data(), spans.data(), negative ? -raw_count : raw_count, &written, last_index);
    if (written > last_index + 1 || (fitted != 0 && fitted != 1)) __builtin_trap();
    return 0;
}
