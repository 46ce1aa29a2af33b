// The Huffman codes of the band coefficients: the three code definitions
// (codewords of each length, symbols in codeword order), from which both
// directions of the codec build their canonical tables.
#pragma once

#include <cstdint>

namespace morvel {

struct HuffmanCodeSpec {
    uint8_t counts[16];    // codewords of each length 1 to 16
    uint8_t symbols[256];  // in codeword order; the first sum(counts) are used
};

// Table 0: coding mode 0; table 1: mode 1, Y; table 2: mode 1, U and V. Each
// code leaves one 16-bit pattern, sixteen ones, without a codeword.
// clang-format off
inline constexpr HuffmanCodeSpec kHuffmanCodeSpecs[3] = {
    // Table 0: coding mode 0, every component.
    {{0, 1, 2, 2, 6, 6, 4, 8, 5, 10, 10, 10, 13, 1, 1, 177},
     {
        127,  // length 2
        129, 252,  // length 3
        126, 130,  // length 4
        2, 124, 125, 131, 132, 253,  // length 5
        122, 123, 133, 134, 254, 255,  // length 6
        120, 121, 135, 136,  // length 7
        3, 117, 118, 119, 137, 138, 139, 140,  // length 8
        114, 115, 116, 141, 142,  // length 9
        111, 112, 113, 143, 144, 145, 146, 147, 148, 152,  // length 10
        102, 105, 106, 107, 108, 109, 110, 149, 150, 151,  // length 11
        100, 101, 103, 104, 153, 154, 155, 156, 157, 158,  // length 12
        91, 93, 94, 95, 96, 97, 98, 99, 159, 160, 161, 162, 164,  // length 13
        165,  // length 14
        167,  // length 15
        190, 79, 85, 92, 163, 166, 170, 171, 176, 177, 178, 189, 191, 77, 81, 84, 86, 88, 89, 90, 168, 169,
        172, 173, 179, 180, 181, 182, 187, 0, 66, 69, 71, 76, 87, 174, 175, 183, 185, 188, 1, 4, 5, 6, 7, 8,
        9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
        34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
        59, 60, 61, 62, 63, 64, 65, 67, 68, 70, 72, 73, 74, 75, 78, 80, 82, 83, 128, 184, 186, 192, 193, 194,
        195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214,
        215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234,
        235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251,  // length 16
     }},
    // Table 1: coding mode 1, Y.
    {{0, 2, 1, 1, 3, 5, 6, 10, 14, 12, 23, 13, 4, 1, 0, 43},
     {
        31, 33,  // length 2
        65,  // length 3
        66,  // length 4
        30, 34, 67,  // length 5
        29, 35, 68, 69, 70,  // length 6
        28, 36, 71, 72, 73, 74,  // length 7
        27, 37, 75, 76, 77, 78, 79, 80, 244, 245,  // length 8
        26, 38, 81, 82, 83, 84, 85, 86, 87, 88, 89, 246, 247, 248,  // length 9
        25, 39, 90, 91, 92, 93, 94, 95, 96, 97, 98, 249,  // length 10
        23, 24, 40, 41, 42, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
        243, 250,  // length 11
        21, 22, 43, 115, 116, 117, 118, 119, 120, 121, 122, 123, 242,  // length 12
        19, 20, 44, 240,  // length 13
        241,  // length 14
        253, 17, 18, 45, 46, 47, 16, 14, 15, 48, 49, 239, 13, 50, 51, 54, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
        11, 12, 52, 53, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 254, 255,  // length 16
     }},
    // Table 2: coding mode 1, U and V.
    {{0, 2, 0, 3, 1, 5, 8, 15, 20, 27, 25, 10, 11, 9, 1, 1},
     {
        31, 33,  // length 2
        30, 34, 65,  // length 4
        66,  // length 5
        29, 35, 67, 68, 69,  // length 6
        27, 28, 36, 37, 70, 71, 72, 73,  // length 7
        25, 26, 38, 74, 75, 76, 77, 78, 79, 80, 81, 83, 246, 247, 253,  // length 8
        23, 24, 39, 40, 41, 82, 84, 85, 86, 87, 88, 89, 91, 93, 94, 244, 245, 248, 249, 255,  // length 9
        20, 21, 22, 42, 43, 44, 45, 90, 92, 95, 96, 97, 98, 99, 101, 102, 103, 107, 108, 114, 115, 117, 118,
        119, 243, 250, 254,  // length 10
        13, 15, 16, 17, 18, 19, 46, 47, 48, 49, 100, 104, 105, 106, 109, 110, 111, 112, 113, 116, 120, 121,
        122, 123, 242,  // length 11
        11, 12, 14, 50, 51, 53, 54, 56, 240, 241,  // length 12
        2, 6, 7, 8, 9, 10, 52, 55, 57, 58, 62,  // length 13
        0, 1, 3, 4, 5, 59, 60, 61, 63,  // length 14
        64,  // length 15
        239,  // length 16
     }},
};
// clang-format on

// The code a band's symbols are in: mode 0 takes code 0 in every component,
// mode 1 code 1 for Y (component 0) and code 2 for U and V.
constexpr int32_t huffman_code_for(int32_t coding_mode, int32_t component) {
    return coding_mode == 0 ? 0 : component == 0 ? 1 : 2;
}

// The coding mode whose symbols a code carries.
constexpr int32_t coding_mode_of_code(int32_t code) {
    return code == 0 ? 0 : 1;
}

}  // namespace morvel
