// One paint of the usage curve's week chart (three tools, 168 buckets, a hovered bucket) at the tray
// panel's size, as a ratio to filling the same three stacked areas, precomputed, into the same image:
// what the chart costs beyond the areas it must fill.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

#include "TolvaneApp/curve/UsageCurve.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "bench/BenchTiming.hpp"

using namespace tolvane;

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller has chosen one, so the bench runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CurveData data;
    data.range = CurveRange::week;
    data.from = 1764000000;
    // The range spans 604,800 s, which is seven days, filled by the 168 hourly points below.
    data.to = data.from + 604800;
    data.agents = {Agent::claude, Agent::codex, Agent::gemini};
    for (int i = 0; i < 168; ++i)
        for (Agent a : data.agents) {
            // Each agent gets a sine shifted by its enum value. With sin between -1 and 1, tokens
            // stay within 5,000 to 35,000, so every stacked band has positive height.
            const auto tokens = static_cast<int64_t>(20000 + 15000 * std::sin(i * 0.1 + static_cast<int>(a)));
            data.points.push_back({data.from + i * 3600.0, a, tokens, tokens * 4e-6, 1});
            data.totalTokens += tokens;
        }
    UsageCurve chart(data, 118);
    chart.resize(340, 118);
    // Puts the pointer at x = 170, the middle of the 340-pixel width, so every timed paint
    // includes the hovered bucket.
    chart.pointAt(170);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);

    // Built once, outside the timing, from the same data and the chart's own plot rectangle, so
    // the fills cover the same shapes the chart draws.
    const Curve::Stack stack = Curve::stack(data);
    const QRectF plot = chart.plotRect();
    std::vector<QPainterPath> areas;
    for (const Curve::Band& band : stack.bands) {
        QPainterPath area;
        auto x = [&](size_t i) { return chart.xFor(stack.x[i]); };
        // Maps 0 to the plot's bottom and stack.maximum to its top. For example, half the maximum
        // on a 100-pixel-high plot lands 50 px above the bottom.
        auto y = [&](double v) { return plot.bottom() - v / stack.maximum * plot.height(); };
        area.moveTo(x(0), y(band.upper[0]));
        for (size_t i = 1; i < stack.x.size(); ++i) area.lineTo(x(i), y(band.upper[i]));
        // Walks back along the lower edge from the last index down to 0, so each path traces the
        // upper edge left to right and the lower edge right to left, enclosing one band.
        for (size_t i = stack.x.size(); i-- > 0;) area.lineTo(x(i), y(band.lower[i]));
        areas.push_back(area);
    }

    const int paints = 200;
    auto chartPaints = [&] {
        for (int i = 0; i < paints; ++i) chart.render(&image);
    };
    auto areaFills = [&] {
        for (int i = 0; i < paints; ++i) {
            // Each pass opens its own antialiased painter, so per-paint setup is counted on this
            // side too.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            for (size_t a = 0; a < areas.size(); ++a) p.fillPath(areas[a], DS::Palette::agent(stack.bands[a].agent));
        }
    };
    // A ratio above 1 is what the chart costs beyond the three filled areas.
    std::printf("week chart paint / area fills: %.2f\n", bench::cpuRatio(chartPaints, areaFills, 5));
    return 0;
}
