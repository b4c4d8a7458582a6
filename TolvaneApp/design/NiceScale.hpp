#pragma once
// The value scale of the app's charts (the live curve, the overview's daily bars): from 0 up to a round
// top in a few equal steps, so the data fills most of the plot.
#include <vector>

namespace tolvane::DS {

struct NiceScale {
    double top = 1;
    double step = 1;
    std::vector<double> values;  // 0, step, ..., top
};

/// Of the steps 1, 2 and 5 × 10^k not below `minStep`, the one whose lowest multiple covering `maximum`
/// is reached in 3 to 5 steps; where two qualify, the lower top. A maximum that no step fits that way
/// (only possible near `minStep`) is covered in steps of `minStep`; none, zero or a negative maximum
/// gives the scale 0, 1.
NiceScale niceScale(double maximum, double minStep = 0);

}  // namespace tolvane::DS
