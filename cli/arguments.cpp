/*
 * Turns command-line text into numbers strictly: a value counts only if the whole text parses. The
 * validators wrap that parsing in range checks and answer with an empty string to accept or a
 * message to refuse, leaving the input unchanged. Ratios go through the same whole-number parser
 * and come out in lowest terms.
 */
#include "cli/arguments.h"

#include <charconv>
#include <cmath>
#include <numeric>

namespace morvel::cli {
namespace {

std::optional<double> number_in(const std::string &text) {
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Trailing characters refuse the text, so "5x" fails instead of reading as 5. The parser also
    // accepts "inf" and "nan", which is why callers test for finiteness.
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

template <class T>
std::optional<T> whole_in(std::string_view text) {
    T value = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Overflow is refused through the error code: 18446744073709551616 does not fit a uint64_t.
    if (text.empty() || text[0] == '-' || error != std::errc() || at != end) return std::nullopt;
    return value;
}

std::string in_quotes(const std::string &text) {
    return "\"" + text + "\"";
}

std::string plain(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

CLI::Validator finite_number(double min, double max, const std::string &what) {
    // The lambda copies the limits and the wording, since it runs at parsing time, after this
    // function has returned.
    return CLI::Validator(
        [=](std::string &input) -> std::string {
            const std::optional<double> v = number_in(input);
            if (v && std::isfinite(*v) && *v >= min && *v <= max) return {};
            return in_quotes(input) + " is not " + what + ": a number from " + plain(min) + " to " + plain(max);
        },
        "");
}

CLI::Validator positive_number(double max, const std::string &what) {
    return CLI::Validator(
        [=](std::string &input) -> std::string {
            const std::optional<double> v = number_in(input);
            if (v && std::isfinite(*v) && *v > 0 && *v <= max) return {};
            return in_quotes(input) + " is not " + what + ": a number above 0 and at most " + plain(max);
        },
        "");
}

CLI::Validator whole_number(const std::string &what) {
    return CLI::Validator(
        [=](std::string &input) -> std::string {
            if (whole_in<uint64_t>(input)) return {};
            return in_quotes(input) + " is not " + what + ": a whole number, 0 or more";
        },
        "");
}

std::optional<Ratio> parse_ratio(const std::string &text, bool one_allowed) {
    constexpr uint64_t kLargest = INT32_MAX;
    // Only the first separator splits the text. In "1:2:3" the rest, "2:3", then fails as a whole
    // number.
    const std::size_t sep = text.find_first_of(":/");
    std::optional<uint64_t> num, den;
    if (sep == std::string::npos) {
        if (!one_allowed) return std::nullopt;
        num = whole_in<uint64_t>(text);
        den = 1;
    } else {
        num = whole_in<uint64_t>(std::string_view(text).substr(0, sep));
        den = whole_in<uint64_t>(std::string_view(text).substr(sep + 1));
    }
    // The range is checked in 64 bits, before the casts below could cut a large value short.
    if (!num || !den || *num == 0 || *den == 0 || *num > kLargest || *den > kLargest) return std::nullopt;
    // For "1920:1080" the divisor is 120, giving 16:9.
    const uint64_t g = std::gcd(*num, *den);
    return Ratio{static_cast<uint32_t>(*num / g), static_cast<uint32_t>(*den / g)};
}

std::string ratio_text(const Ratio &ratio) {
    return std::to_string(ratio.num) + ":" + std::to_string(ratio.den);
}

}  // namespace morvel::cli
