// The overview page on the query benchmarks' ledger (one million events), with the app model's snapshot
// loaded. Two ratios, each to a baseline measured in the same run:
// - switching to the overview: building the page into a shown window and painting it, against the same
//   for an empty page frame of the same size (980 × 900);
// - one hover move over the 90-day chart (the next day under the pointer, its band and tooltip painted),
//   against filling the chart's bar rectangles, precomputed, into an image of the chart's size.
// With a folder argument the sandbox (and its ledger) is kept there and filled only when it is new; the
// ledger is the one app_reload_bench builds, so both benchmarks can share a folder.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/overview/DailyChart.hpp"
#include "TolvaneApp/pages/overview/OverviewView.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/QueryLedger.hpp"

using namespace tolvane;

namespace {

class NoSettings final : public SettingsStore {
public:
    std::optional<bool> boolValue(const std::string&) const override { return std::nullopt; }
    void setBool(const std::string&, bool) override {}
};

void settle(AppModel& model) {
    while (!model.started() || model.indexing() || model.loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Builds a page into the shown host and paints the whole window at once, then removes it.
void switchTo(QWidget& host, const std::function<QWidget*()>& make) {
    QWidget* page = make();
    page->setParent(&host);
    host.layout()->addWidget(page);
    page->show();
    host.repaint();
    delete page;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    char dirTemplate[] = "/tmp/tolvane-overview-bench-XXXXXX";
    const bool keep = argc > 1;
    if (!keep && !mkdtemp(dirTemplate)) return 1;
    const std::string root = keep ? std::string(argv[1]) : std::string(dirTemplate);
    {
        UsageStore store(root + "/AppSupport/usage.sqlite");
        if (store.stats().events == 0) {
            std::printf("filling %d events...\n", bench::kLedgerEvents);
            bench::fillQueryLedger(store, PriceCatalog());
        }
    }
    AppServices services;
    services.clock = [] { return bench::kLedgerNow; };
    services.settings = std::make_shared<NoSettings>();
    AppModel model(LaunchOptions::parse({"tolvane"}, {{"TOLVANE_SANDBOX_ROOT", root}}), services);
    model.start();
    settle(model);

    QWidget host;
    host.resize(980, 900);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    host.show();
    QCoreApplication::processEvents();

    const int rounds = 20;
    const auto overview = [&] {
        for (int i = 0; i < rounds; ++i) switchTo(host, [&] { return new OverviewView(model); });
    };
    const auto emptyPage = [&] {
        for (int i = 0; i < rounds; ++i) switchTo(host, [] { return new Page(true, new QWidget, new QWidget); });
    };
    std::printf("%-44s %8.2f\n", "switch to the overview / empty page", bench::cpuRatio(overview, emptyPage, 5));

    // The 90-day chart, hovered day by day from left to right.
    model.setRange(TimeRange::quarter);
    settle(model);
    auto* page = new OverviewView(model);
    layout->addWidget(page);
    page->show();
    QCoreApplication::processEvents();
    DailyChart* chart = page->chart();
    const QRectF plot = chart->plotRect();
    const auto days = static_cast<int>(chart->daily().size() / 3);
    const double slot = plot.width() / std::max(1, days);

    const DailyChartRules::Columns columns = DailyChartRules::columns(chart->daily(), chart->metric());
    const DS::NiceScale scale = DS::niceScale(columns.maximum, 0.01);
    const DailyChartRules::BarGeometry g = DailyChartRules::barGeometry(days, plot.width());
    std::vector<std::pair<QRectF, QColor>> bars;
    auto yFor = [&](double v) { return plot.bottom() - v / scale.top * plot.height(); };
    for (size_t i = 0; i < columns.days.size(); ++i) {
        const double center = plot.left() + (static_cast<double>(i) + 0.5) * g.slot;
        for (const auto& s : columns.days[i].segments) {
            if (s.upper > s.lower) bars.push_back({QRectF(center - g.bar / 2, yFor(s.upper), g.bar, yFor(s.lower) - yFor(s.upper)),
                                                   DS::Palette::agent(s.agent)});
        }
    }
    QImage image(chart->size() * chart->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(chart->devicePixelRatio());

    int day = 0;
    const auto hover = [&] {
        for (int i = 0; i < rounds; ++i) {
            day = (day + 1) % days;
            chart->pointAt(plot.left() + (day + 0.5) * slot);
            QCoreApplication::processEvents();  // the band's and the tooltip's repaint
        }
    };
    const auto fills = [&] {
        for (int i = 0; i < rounds; ++i) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            for (const auto& [rect, color] : bars) DS::fillRounded(p, rect, 2, color);
        }
    };
    hover();
    std::printf("%-44s %8.2f   (%d days, %zu bar segments)\n", "hover move, 90 days / filling the bars",
                bench::cpuRatio(hover, fills, 5), days, bars.size());
    delete page;
    return 0;
}
