#include "cli/field_decoder.h"

#include "cli/tool_error.h"

namespace morvel::cli {

std::string result_code_name(int32_t code) {
    switch (code) {
        case 101: return "Huffman error";
        case 102: return "unexpected delimiter";
        case 103: return "missing delimiter";
        case 104: return "end-of-stream error";
        case 105: return "zero block";
        case 106: return "unexpected end of data";
        case 107: return "modeller error";
        case 108: return "bad band code";
    }
    return "result code " + std::to_string(code);
}

struct FieldDecoder::State {};

FieldDecoder::FieldDecoder() : state_(std::make_unique<State>()) {}
FieldDecoder::~FieldDecoder() = default;

Bitmap FieldDecoder::decode(std::span<const uint32_t>, uint32_t, int) {
    throw ToolError("this build of morvel has no picture decoder yet");
}

}  // namespace morvel::cli
