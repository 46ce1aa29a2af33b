/*
 * Renders a table in two passes, first measuring each column's widest cell in bytes, then printing
 * the rows padded to it.
 */
#include "cli/text_table.h"

#include <algorithm>

namespace morvel::cli {

std::string TextTable::render() const {
    std::vector<std::size_t> widths(header_.size(), 0);
    auto measure = [&](const std::vector<std::string> &row) {
        // Cells beyond the header's columns are neither measured nor printed.
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    };
    measure(header_);
    for (const auto &row : rows_) measure(row);

    std::string out;
    auto emit = [&](const std::vector<std::string> &row) {
        std::string line;
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            line += row[c];
            // In a column 5 wide, "ab" gets 5 - 2 + 2 = 5 spaces.
            if (c + 1 < row.size()) line.append(widths[c] - row[c].size() + 2, ' ');
        }
        out += line + "\n";
    };
    emit(header_);
    for (const auto &row : rows_) emit(row);
    return out;
}

}  // namespace morvel::cli
