// The numbers of the command line, each checked against what it means; a
// refusal quotes what the user wrote.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace morvel::cli {

// A number from min to max, never NaN or infinite: `what` says what it is
// ("a quality").
CLI::Validator finite_number(double min, double max, const std::string &what);
// A number above 0 and at most max, never NaN or infinite.
CLI::Validator positive_number(double max, const std::string &what);
// A whole number of 0 or more, written in decimal digits only (no sign).
CLI::Validator whole_number(const std::string &what);

// Two whole numbers from 1 to 2^31 - 1, as "N:D" or "N/D", or (when
// one_allowed) one number N meaning N:1. Reduced to lowest terms.
struct Ratio {
    uint32_t num = 0;
    uint32_t den = 1;
};
std::optional<Ratio> parse_ratio(const std::string &text, bool one_allowed);

std::string ratio_text(const Ratio &ratio);

}  // namespace morvel::cli
