// curve_gallery <folder>: renders the usage curve card from made-up curves, in light and dark, empty and
// full, with and without a hovered bucket, to PNG files for review. Runs headless (offscreen) in
// Asia/Shanghai time so the axis reads the same on every machine.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "TolvaneApp/curve/CurveCard.hpp"
#include "TolvaneApp/curve/CurveRules.hpp"
#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/design/Palette.hpp"

using namespace tolvane;

namespace {

// Wednesday 3 December 2025, 10:05 in Shanghai.
constexpr double now = 1764727500;

/// A busy window: Claude Code all along, Codex in bursts, Gemini CLI now and then (0 elsewhere).
CurveData busyCurve(CurveRange range, std::vector<Agent> agents) {
    // Synthetic curve for the gallery: fixed-shape sine and periodic values per agent, one point
    // for every agent in every bucket, totals and peak kept in step with the points.
    CurveData data;
    data.range = range;
    const auto bucket = static_cast<double>(bucketSeconds(range));
    const double offset = 8 * 3600;
    // With an eight-hour offset, matching the zone main sets, `to` is the local bucket edge just
    // after now, so the window ends on a whole bucket.
    data.to = (std::floor((now + offset) / bucket) + 1) * bucket - offset;
    // Bucket count for each range's window.
    const int buckets = range == CurveRange::fiveHours ? 60 : range == CurveRange::day ? 96 : 168;
    data.from = data.to - buckets * bucket;
    data.agents = agents;
    for (int i = 0; i < buckets; ++i) {
        const double start = data.from + i * bucket;
        int64_t sum = 0;
        for (Agent agent : agents) {
            const double t = i / static_cast<double>(buckets);
            double v = 0;
            if (agent == Agent::claude) v = 18000 + 14000 * std::sin(t * 9.0) + 9000 * std::sin(t * 23.0);
            if (agent == Agent::codex) v = std::sin(t * 14.0) > 0.3 ? 21000 * std::sin(t * 14.0) : 0;
            if (agent == Agent::gemini) v = (i % 11 < 3) ? 6000 + 400 * (i % 7) : 0;
            // Negative values from the sine shapes are clamped to 0 tokens.
            const auto tokens = static_cast<int64_t>(std::max(0.0, v));
            // Cost is a flat 4.2e-6 per token; the last field is 3 only for points with tokens.
            data.points.push_back({start, agent, tokens, tokens * 4.2e-6, tokens > 0 ? 3 : 0});
            data.totalTokens += tokens;
            data.totalCost += tokens * 4.2e-6;
            sum += tokens;
        }
        // The strict comparison keeps the earliest bucket among equal totals.
        if (sum >= 1 && (!data.peak || sum > data.peak->tokens)) data.peak = CurveData::Peak{start, sum};
    }
    return data;
}

// A day window with no points and zero tokens, so the card shows its no-usage text and has no
// chart.
CurveData emptyCurve() {
    CurveData data;
    data.range = CurveRange::day;
    data.to = 1764728100;
    data.from = data.to - 86400;
    return data;
}

class Canvas : public QWidget {
public:
    // The top margin is the caller's: shots with a hover pass more so the tooltip above the plot
    // lands inside the grab.
    explicit Canvas(int top) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, top, 20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), DS::Palette::canvas()); }
};

struct Shot {
    const char* name;
    CurveData data;
    double height;
    bool inCard;
    // Multiplies the plot's width; 1.2 points past the plot's right edge.
    std::optional<double> hoverAt;  // fraction of the plot's width
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    // Defaults to the offscreen platform only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("curve-gallery");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const std::vector<Agent> all{Agent::claude, Agent::codex, Agent::gemini};
    const std::vector<Shot> shots{
        {"panel-day-hover", busyCurve(CurveRange::day, all), 118, false, 0.5},
        {"panel-fivehours-hover-right", busyCurve(CurveRange::fiveHours, {Agent::claude, Agent::codex}), 118, false, 0.995},
        {"panel-week", busyCurve(CurveRange::week, all), 118, false, std::nullopt},
        {"panel-empty", emptyCurve(), 118, false, std::nullopt},
        {"alerts-week-hover-left", busyCurve(CurveRange::week, all), 170, true, 0.01},
        {"alerts-day-past-end", busyCurve(CurveRange::day, {Agent::codex}), 170, true, 1.2},
    };
    for (const DS::Scheme scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        DS::Appearance::instance().setForced(scheme);
        QApplication::setPalette(DS::tokenPalette(scheme == DS::Scheme::dark));
        const char* suffix = scheme == DS::Scheme::dark ? "dark" : "light";
        for (const Shot& shot : shots) {
            // Shared so the binding's getter and setter see the same value after this loop
            // iteration's locals are gone.
            auto range = std::make_shared<CurveRange>(shot.data.range);
            auto* card = new CurveCard([data = shot.data] { return data; },
                                       DS::Binding<CurveRange>{[range] { return *range; }, [range](CurveRange r) { *range = r; }},
                                       shot.height);
            // The canvas is a local of each iteration; its layout owns the card or frame, so both
            // go when the shot is done.
            Canvas canvas(shot.hoverAt ? 150 : 20);
            if (shot.inCard) {
                auto* frame = new DS::DSCard(std::nullopt, std::nullopt, 16);
                frame->setContent(card);
                canvas.layout()->addWidget(frame);
            } else {
                canvas.layout()->addWidget(card);
            }
            // The width follows the host (560 for the alerts-style card, 380 for the panel); the
            // height is the canvas's own size hint.
            canvas.resize(shot.inCard ? 560 : 380, canvas.sizeHint().height());
            canvas.show();
            // Lets the layout and show take effect so plotRect has real geometry before hovering.
            QApplication::processEvents();
            // Shots with a hover but no chart, i.e. an empty window, are grabbed without one.
            if (shot.hoverAt && card->chart()) {
                const QRectF plot = card->chart()->plotRect();
                card->chart()->pointAt(plot.left() + *shot.hoverAt * plot.width());
                QApplication::processEvents();
            }
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, QString::fromLatin1(shot.name), QString::fromLatin1(suffix));
            // Any failed write stops the run with exit code 1; each written path is printed.
            if (!canvas.grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    return 0;
}
