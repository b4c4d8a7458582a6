#include "TolvaneApp/shell/SnapshotRunner.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneApp/cards/ShareSheetView.hpp"
#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/shell/App.hpp"
#include "TolvaneApp/shell/Pages.hpp"
#include "TolvaneApp/shell/PanelView.hpp"

namespace tolvane::SnapshotRunner {

namespace {

/// Runs the event loop for `ms` milliseconds, or until `done` holds when given: model updates keep
/// flowing meanwhile.
void waitMs(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (done && done()) return;
        QEventLoop loop;
        QTimer::singleShot(std::min<qint64>(10, ms - timer.elapsed()), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

/// A page on the canvas colour, as the main window shows it.
class CanvasFrame : public QWidget {
public:
    explicit CanvasFrame(QWidget* content) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DS::Palette::canvas());
    }
};

void useScheme(DS::Scheme scheme) { DS::Appearance::instance().setForced(scheme); }

struct CardShot {
    const char* name;
    ShareStyle style;
    SharePeriod period;
    bool amounts;
    bool qr;
};

}  // namespace

bool busy(const AppModel& model) {
    return model.indexing() || model.loading() || !model.baseline().has_value() || model.stats().files < 1;
}

int settle(const AppModel& model, const Pace& pace, const std::function<void(int ms)>& wait) {
    int waits = 0;
    while (busy(model) && waits < pace.maxChecks) {
        wait(pace.checkMs);
        ++waits;
    }
    wait(pace.settleMs);
    return waits;
}

void capture(QWidget* view, const QString& name, int width, int height, const QString& directory, const Pace& pace) {
    std::unique_ptr<QWidget> owner(view);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(width, height > 0 ? height : 600);
    view->show();
    for (int round = 0; round < 3; ++round) {
        if (view->layout()) view->layout()->activate();
        int target = height;
        if (target <= 0) {
            const int fitted = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
            target = std::max(200, fitted);
        }
        view->resize(width, target);
        waitMs(pace.roundMs);
    }
    if (view->layout()) view->layout()->activate();
    view->grab().save(directory + QStringLiteral("/") + name + QStringLiteral(".png"));
    view->close();
}

void run(AppModel& model, const QString& directory, const Pace& pace, const std::function<void()>& quit) {
    QDir().mkpath(directory);
    settle(model, pace, [](int ms) { waitMs(ms); });

    for (const auto& [scheme, word] : {std::pair{DS::Scheme::light, "light"}, std::pair{DS::Scheme::dark, "dark"}}) {
        useScheme(scheme);
        capture(new PanelView(model, PanelActions{}), QStringLiteral("panel-") + word, PanelView::panelWidth, 0,
                directory, pace);
        capture(new CanvasFrame(makePage(model, Section::alerts, nullptr)), QStringLiteral("alerts-") + word, 940, 1560,
                directory, pace);
    }
    for (const auto& [scheme, word] : {std::pair{DS::Scheme::light, "light"}, std::pair{DS::Scheme::dark, "dark"}}) {
        useScheme(scheme);
        capture(new CanvasFrame(makePage(model, Section::overview, nullptr)), QStringLiteral("overview-") + word, 980,
                900, directory, pace);
    }

    QFutureWatcher<ShareBundle> load;
    load.setFuture(model.loadShareBundle());
    while (!load.isFinished()) waitMs(10);
    const ShareBundle bundle = load.future().resultCount() > 0 ? load.result() : ShareBundle{};
    const CardShot cards[] = {
        {"share-ledger-year", ShareStyle::ledger, SharePeriod::year, true, true},
        {"share-ledger-week", ShareStyle::ledger, SharePeriod::week, true, true},
        {"share-receipt-today", ShareStyle::receipt, SharePeriod::today, true, true},
        {"share-persona-month", ShareStyle::persona, SharePeriod::month, true, true},
        {"share-summary", ShareStyle::summary, SharePeriod::week, true, true},
        {"share-ledger-week-tokens", ShareStyle::ledger, SharePeriod::week, false, false},
    };
    for (const CardShot& shot : cards) {
        ShareOptions options;
        options.style = shot.style;
        options.period = shot.period;
        options.showAmounts = shot.amounts;
        options.showQRCode = shot.qr;
        const QImage image = renderCard(bundle, options);
        if (!image.isNull()) image.save(directory + QStringLiteral("/") + QString::fromLatin1(shot.name) + QStringLiteral(".png"));
    }

    useScheme(DS::Scheme::light);
    capture(new ShareSheetView([m = &model] { return m->loadShareBundle(); }), QStringLiteral("share-sheet"), 740, 500,
            directory, pace);

    std::cout << "snapshots written to " << directory.toStdString() << std::endl;
    quit();
}

int main(const LaunchOptions& options) {
    const QString directory = QString::fromStdString(*options.snapshotDirectory);
    if (directory.isEmpty()) {
        std::fprintf(stderr, "错误：--snapshot 需要一个文件夹\n");
        return 1;
    }
    AppModel model(options, desktopServices({}));
    model.start();
    QTimer::singleShot(0, &model, [&model, directory] { run(model, directory, Pace{}, [] { QCoreApplication::exit(0); }); });
    return QApplication::exec();
}

}  // namespace tolvane::SnapshotRunner
