#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/base/FunctionRef.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// One session's use of one model in one price tier over its whole life: the six token sums and
/// the number of calls.
struct SessionTotal {
    std::string model;
    int64_t tier = 0;
    Tokens tokens;
    int64_t calls = 0;
    friend bool operator==(const SessionTotal&, const SessionTotal&) = default;
};

/// A session's totals packed into one value, so that a whole session is one row of the summary table
/// however many models it used: per total the model's length and bytes, then the tier, the six sums
/// and the calls, each a variable-length integer (signed values zig-zagged). The totals keep the order
/// they are given in (the callers give them by model, byte by byte, then tier).
std::string packSessionTotals(const std::vector<SessionTotal>& totals);

/// Calls onTotal for each packed total, in order; false (after the totals read so far) when the value
/// ends inside a total or holds a number that does not fit in 64 bits.
bool unpackSessionTotals(std::string_view packed,
                         FunctionRef<void(std::string_view model, int64_t tier, const Tokens& tokens, int64_t calls)> onTotal);

}  // namespace tolvane
