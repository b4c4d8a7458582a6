// A session's packed totals read back as they were written, and a cut-off value is told apart.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "TolvaneCore/usage/SessionTotals.hpp"

using namespace tolvane;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

std::vector<SessionTotal> unpacked(std::string_view packed, bool& whole) {
    std::vector<SessionTotal> out;
    whole = unpackSessionTotals(packed, [&](std::string_view model, int64_t tier, const Tokens& t, int64_t calls) {
        out.push_back(SessionTotal{std::string(model), tier, t, calls});
    });
    return out;
}

TEST(SessionTotals, ReadBackAsWritten) {
    const std::vector<std::vector<SessionTotal>> cases = {
        {},
        {{"claude-sonnet-4-5", 0, Tokens{120, 30, 5000, 200, 100, 7}, 3}},
        {{"", 0, {}, 1}, {std::string("a\0b", 3), 2, Tokens{kMax, kMin, -1, 1, 0, 127}, kMax},
         {"gpt-5", kMax, Tokens{128, 16383, 16384, -64, -65, kMin + 1}, 1}},
    };
    for (const auto& totals : cases) {
        bool whole = false;
        EXPECT_EQ(unpacked(packSessionTotals(totals), whole), totals);
        EXPECT_TRUE(whole);
    }
}

TEST(SessionTotals, ACutOffOrOverlongValueIsNotWhole) {
    const std::string packed = packSessionTotals({{"m1", 1, Tokens{1, 2, 3, 4, 5, 6}, 7}, {"m2", 0, {}, 1}});
    bool whole = true;
    // Cut inside the second total: the first still comes, and the value is not whole.
    EXPECT_EQ(unpacked(std::string_view(packed).substr(0, packed.size() - 1), whole).size(), 1u);
    EXPECT_FALSE(whole);
    const std::vector<std::string> broken = {
        std::string("\x05m1", 3),                        // a model longer than what follows
        std::string("\x00", 1) + std::string(11, '\xFF'),  // a number of more than 64 bits
        std::string("\x00", 1) + std::string(9, '\xFF') + "\x02",  // 64 bits and one more
    };
    for (const std::string& value : broken) {
        EXPECT_TRUE(unpacked(value, whole).empty());
        EXPECT_FALSE(whole);
    }
}

}  // namespace
