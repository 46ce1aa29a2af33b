// Plain-text tables with aligned columns, for the tool's --table output.
#pragma once

#include <string>
#include <vector>

namespace morvel::cli {

class TextTable {
  public:
    explicit TextTable(std::vector<std::string> header) : header_(std::move(header)) {}
    void add_row(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    // Columns separated by two spaces, numbers and text alike left-aligned
    // under their heading.
    std::string render() const;

  private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace morvel::cli
