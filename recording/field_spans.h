// Index records expanded into one position range per field.
#pragma once

#include <cstdint>

namespace morvel {

// Truncation toward zero as x86's converting instruction does it: a value
// beyond the 32-bit signed range, or not a number, gives 0x80000000.
int32_t truncate_position(double value);

}  // namespace morvel
