// The charts' value scale: which of the 1-2-5 steps covers a maximum in 3 to 5 steps with the lowest top.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "TolvaneApp/design/NiceScale.hpp"

using namespace tolvane;

TEST(NiceScale, TheLowestTopReachedInThreeToFiveSteps) {
    struct Case {
        double maximum;
        double minStep;
        double top;
        std::vector<double> values;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {6.27, 0, 8, {0, 2, 4, 6, 8}},                       // step 1 needs 7, step 5 only 2
        {62700, 1, 80000, {0, 20000, 40000, 60000, 80000}},  // the curve's 6.27 万 peak
        {2.5, 0, 2.5, {0, 0.5, 1, 1.5, 2, 2.5}},             // steps 0.5 and 1 both fit: the lower top wins
        {10, 0, 10, {0, 2, 4, 6, 8, 10}},
        {10.01, 0, 15, {0, 5, 10, 15}},
        {32000, 1, 40000, {0, 10000, 20000, 30000, 40000}},
        {0.37, 0, 0.4, {0, 0.1, 0.2, 0.3, 0.4}},             // cents: decimals stay exact
        {0.03, 0, 0.03, {0, 0.01, 0.02, 0.03}},
        {1001, 1, 1500, {0, 500, 1000, 1500}},
        {2, 1, 2, {0, 1, 2}},                                // whole tokens: no step below 1
        {1, 1, 1, {0, 1}},
        {0, 1, 1, {0, 1}},
        {-4, 0, 1, {0, 1}},
        {nan, 0, 1, {0, 1}},
    };
    for (const auto& c : cases) {
        const DS::NiceScale scale = DS::niceScale(c.maximum, c.minStep);
        EXPECT_EQ(scale.top, c.top) << c.maximum;
        EXPECT_EQ(scale.values, c.values) << c.maximum;
    }
}
