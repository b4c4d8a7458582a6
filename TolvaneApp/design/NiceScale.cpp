#include "TolvaneApp/design/NiceScale.hpp"

#include <cmath>
#include <optional>

namespace tolvane::DS {

namespace {

constexpr int fewestSteps = 3;
constexpr int mostSteps = 5;

/// The steps needed to cover `maximum`, forgiving the rounding of the division.
double stepsToCover(double maximum, double step) { return std::max(1.0, std::ceil(maximum / step - 1e-9)); }

/// 0, step, ..., top, each value computed from whole numbers so that 0.1 × 3 is 0.3.
NiceScale scaleOf(double mantissa, int exponent, double steps) {
    const double power = std::pow(10.0, std::abs(exponent));
    auto at = [&](double i) { return exponent < 0 ? i * mantissa / power : i * mantissa * power; };
    NiceScale scale;
    scale.step = at(1);
    scale.top = at(steps);
    for (double i = 0; i <= steps; ++i) scale.values.push_back(at(i));
    return scale;
}

}  // namespace

NiceScale niceScale(double maximum, double minStep) {
    if (!std::isfinite(maximum) || maximum <= 0) {
        NiceScale scale;
        scale.step = 1;
        scale.values = {0, 1};
        return scale;
    }
    std::optional<NiceScale> best;
    // The steps that can cover the maximum in 3 to 5 steps lie between maximum / 5 and maximum / 3.
    const int lowest = static_cast<int>(std::floor(std::log10(maximum / mostSteps))) - 1;
    const int highest = static_cast<int>(std::floor(std::log10(maximum / fewestSteps))) + 1;
    for (int exponent = lowest; exponent <= highest; ++exponent) {
        for (double mantissa : {1.0, 2.0, 5.0}) {
            const double step = mantissa * std::pow(10.0, exponent);
            if (step < minStep * (1 - 1e-12)) continue;
            const double steps = stepsToCover(maximum, step);
            if (steps < fewestSteps || steps > mostSteps) continue;
            if (!best || steps * step < best->top) best = scaleOf(mantissa, exponent, steps);
        }
    }
    if (best) return *best;
    NiceScale scale;
    scale.step = minStep;
    const double steps = stepsToCover(maximum, minStep);
    scale.top = steps * minStep;
    for (double i = 0; i <= steps; ++i) scale.values.push_back(i * minStep);
    return scale;
}

}  // namespace tolvane::DS
