// The share dialog's preview after a change of style or period (the options set, the controls refreshed,
// the card drawn anew and the preview repainted) against rendering the same cards alone at the same
// pixel density.
#include <QApplication>
#include <QPromise>

#include <cstdio>

#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneApp/cards/ShareSheetView.hpp"
#include "bench/BenchTiming.hpp"

using namespace tolvane;

namespace {

ShareBundle bundle() {
    ShareBundle b;
    for (SharePeriod period : SharePeriodInfo::allCases) {
        ShareData d(period, 20251203, startDay(period, 20251203));
        d.cost = 1234.5;
        d.tokens = 154'000'000;
        d.calls = 12'345;
        d.sessions = 40;
        d.activeDays = 3;
        d.spanDays = 3;
        d.streak = 2;
        d.agentShares = {{Agent::claude, 0.7}, {Agent::codex, 0.25}, {Agent::gemini, 0.05}};
        d.items = {{"claude-sonnet-4-5", 120, 800.25, 90'000'000, true}, {"gpt-5-codex", 60, 400.0, 50'000'000, true}};
        d.hours[9] = 1000;
        d.hours[14] = 4000;
        d.peakHour = 14;
        d.bestDay = ShareData::BestDay{20251201, 900, 100'000'000};
        d.firstTS = 1764752400;
        d.lastTS = 1764802800;
        d.firstDay = 20250301;
        b.data.emplace(period, d);
    }
    return b;
}

/// The options of the i-th change: the three styles over the five periods in turn.
ShareOptions change(int i) {
    ShareOptions o;
    o.style = std::array{ShareStyle::ledger, ShareStyle::receipt, ShareStyle::persona}[static_cast<size_t>(i % 3)];
    o.period = SharePeriodInfo::allCases[static_cast<size_t>(i % 5)];
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ShareBundle b = bundle();
    QPromise<ShareBundle> promise;
    promise.start();
    promise.addResult(b);
    promise.finish();
    ShareSheetView sheet([&] { return promise.future(); });
    sheet.show();
    while (!sheet.bundle()) QApplication::processEvents();

    const int changes = 30;
    const double dpr = sheet.preview()->devicePixelRatioF();
    auto dialog = [&] {
        for (int i = 1; i <= changes; ++i) {
            sheet.setOptions(change(i));
            sheet.preview()->repaint();
        }
    };
    auto alone = [&] {
        for (int i = 1; i <= changes; ++i) renderCard(b, change(i), dpr);
    };
    std::printf("share preview after a change of style or period / the same cards rendered alone: %.2f\n",
                bench::cpuRatio(dialog, alone, 5));
    return 0;
}
