// The share dialog's preview after a change of style or period (the options set, the controls refreshed,
// the card drawn anew and the preview repainted) against rendering the same cards alone at the same
// pixel density.
#include <QApplication>
#include <QPromise>

#include <cstdio>

#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneApp/cards/ShareSheetView.hpp"
#include "bench/BenchTiming.hpp"
#include "tests/app/cards/CardFixtures.hpp"

using namespace tolvane;

namespace {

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
    const ShareBundle b = card_testing::busyBundle();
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
