#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::cli {

/// The arguments after the command word, with the option rules of the command line: an option with
/// a value takes the element right after its first occurrence (absent when that occurrence is last);
/// a flag counts when any element equals it. Names are matched exactly; there is no "--x=v" form.
class CliArgs {
public:
    explicit CliArgs(std::vector<std::string> args) : args_(std::move(args)) {}
    std::optional<std::string> option(std::string_view name) const;
    bool flag(std::string_view name) const;
    const std::vector<std::string>& all() const { return args_; }

private:
    std::vector<std::string> args_;
};

/// A decimal integer: an optional "+" or "-", then one or more ASCII digits and nothing else,
/// within the signed 64-bit range.
std::optional<int64_t> parseDecimal(std::string_view text);

}  // namespace tolvane::cli
