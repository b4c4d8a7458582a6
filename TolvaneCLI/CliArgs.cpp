/*
 * Looks up options and flags by exact match among the arguments after the command word, and parses
 * signed decimal integers for the numeric options.
 */
#include "TolvaneCLI/CliArgs.hpp"

#include <algorithm>
#include <limits>

namespace tolvane::cli {

std::optional<std::string> CliArgs::option(std::string_view name) const {
    auto it = std::find(args_.begin(), args_.end(), name);
    // An option given as the last element has no value. Whatever follows it is taken as is, so
    // "--days --top" gives "--top".
    if (it == args_.end() || std::next(it) == args_.end()) return std::nullopt;
    return *std::next(it);
}

bool CliArgs::flag(std::string_view name) const {
    return std::find(args_.begin(), args_.end(), name) != args_.end();
}

std::optional<int64_t> parseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Accumulate towards the negative side so that INT64_MIN fits and nothing beyond the range does.
    int64_t value = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (char c : text) {
        const int digit = c - '0';
        // Checks that value*10 − digit stays at or above INT64_MIN before computing it. Integer
        // division truncates toward zero, which for these negatives is the exact bound. For
        // example, "-9223372036854775808" reaches INT64_MIN exactly, while one more digit fails.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // INT64_MIN has no positive counterpart, so "9223372036854775808" without a minus sign is
    // rejected.
    if (value == lowest) return std::nullopt;
    return -value;
}

}  // namespace tolvane::cli
