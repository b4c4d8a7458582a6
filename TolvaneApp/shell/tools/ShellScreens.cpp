// shell_screens <folder>: writes a demo sandbox into a temporary folder, opens the app on it without a
// tray and saves the main window on every section and the panel in light and dark as PNG files
// (main-overview-light.png, ..., panel-dark.png), then the main window of an app whose database cannot
// open (failure-light.png, failure-dark.png), and the main window and the panel of one whose ledger is
// damaged (failure-damaged-*.png, panel-failure-*.png). The overview page alone at 980×900 is saved as well: as it
// opens, hovered on its first and last day, over 30 days in tokens, over 90 days, 560 wide (the lead block as a column), and without any usage
// (overview-*.png).
// shell_screens --time [--baseline]: prints the milliseconds from entering main to the main window's
// first paint and to the panel showing the sandbox's figures; with --baseline, to the first paint of an
// empty window (the same process without the app), as the reference for a ratio.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/pages/overview/DailyChart.hpp"
#include "TolvaneApp/pages/overview/OverviewView.hpp"
#include "TolvaneApp/shell/App.hpp"
#include "TolvaneApp/shell/PanelParts.hpp"
#include "TolvaneApp/shell/PanelView.hpp"
#include "TolvaneCLI/demo/DemoSeed.hpp"
#include "TolvaneCore/base/FastTime.hpp"

using namespace tolvane;

namespace {

QElapsedTimer sinceMain;

/// Records the moment of a widget's first paint.
class FirstPaint : public QObject {
public:
    std::optional<qint64> at;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !at) at = sinceMain.elapsed();
        return false;
    }
};

bool waitUntil(const std::function<bool()>& done, int ms = 30'000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

LaunchOptions sandboxOptions(const std::string& root) {
    return LaunchOptions::parse({"tolvane"}, {{"TOLVANE_SANDBOX_ROOT", root}});
}

bool settled(App& app) {
    return app.model().started() && !app.model().indexing() && !app.model().loading() &&
           app.panel()->figures()->costText() != QStringLiteral("$0.00");
}

/// Saves the widgets in light and dark as <folder>/<name>-<scheme>.png.
bool saveShots(const QString& folder, const std::vector<std::pair<const char*, QWidget*>>& shots) {
    for (const DS::Scheme scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        DS::Appearance::instance().setForced(scheme);
        QApplication::setPalette(DS::tokenPalette(scheme == DS::Scheme::dark));
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 5);
        const QString suffix = scheme == DS::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const auto& [name, widget] : shots) {
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, QString::fromLatin1(name), suffix);
            if (!widget || !widget->grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return false;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    return true;
}

bool reloaded(AppModel& model) { return !model.indexing() && !model.loading(); }

/// The overview page alone, as the snapshot mode renders it, in its states worth looking at.
bool overviewShots(const QString& folder, AppModel& model) {
    OverviewView page(model);
    page.resize(980, 900);
    page.show();
    DailyChart* chart = page.chart();
    auto hover = [&](bool first) {
        chart->pointAt(std::nullopt);
        if (chart->showsEmptyState()) return;
        const double x = first ? chart->plotRect().left() + 1 : chart->plotRect().right() - 1;
        chart->pointAt(x);
    };
    if (!saveShots(folder, {{"overview", &page}})) return false;
    hover(true);
    if (!saveShots(folder, {{"overview-hover-first", &page}})) return false;
    hover(false);
    if (!saveShots(folder, {{"overview-hover-last", &page}})) return false;
    chart->pointAt(std::nullopt);
    model.setRange(TimeRange::month);
    waitUntil([&] { return reloaded(model) && model.snapshot().daily.size() >= 30; });
    hover(false);
    page.setMetric(DailyChartRules::ChartMetric::tokens);
    if (!saveShots(folder, {{"overview-tokens", &page}})) return false;
    page.setMetric(DailyChartRules::ChartMetric::cost);
    chart->pointAt(std::nullopt);
    model.setRange(TimeRange::quarter);
    waitUntil([&] { return reloaded(model) && model.snapshot().daily.size() >= 90; });
    hover(false);
    if (!saveShots(folder, {{"overview-quarter", &page}})) return false;
    chart->pointAt(std::nullopt);
    model.setRange(TimeRange::week);
    waitUntil([&] { return reloaded(model) && model.snapshot().daily.size() < 90; });
    page.resize(560, 900);
    return saveShots(folder, {{"overview-narrow", &page}});
}

int screens(const QString& folder) {
    if (!QDir().mkpath(folder)) return 1;
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/sandbox";
    cli::DemoSeed::run(root, FastTime::now(), TimeZone::current());
    {
        App app(sandboxOptions(root), {}, {[] {}, false});
        app.launch();
        if (!waitUntil([&] { return settled(app); })) std::fprintf(stderr, "the sandbox's figures did not arrive\n");
        QWidget* main = app.window(QStringLiteral("main"));
        for (const Section section : SectionInfo::allCases) {
            app.model().setSection(section);
            const std::string name = "main-" + std::string(rawValue(section));
            if (!saveShots(folder, {{name.c_str(), main}})) return 1;
        }
        app.model().setSection(Section::overview);
        if (!saveShots(folder, {{"panel", app.panelHost()}})) return 1;
        if (!overviewShots(folder, app.model())) return 1;
    }
    {
        // A sandbox without any logs: the overview's empty forms.
        const std::string empty = dir.path().toStdString() + "/empty";
        QDir().mkpath(QString::fromStdString(empty));
        App app(sandboxOptions(empty), {}, {[] {}, false});
        app.launch();
        waitUntil([&] { return app.model().started() && reloaded(app.model()); });
        OverviewView page(app.model());
        page.resize(980, 900);
        page.show();
        if (!saveShots(folder, {{"overview-empty", &page}})) return 1;
    }
    // The data folder is a file: the database cannot open and the window shows why.
    const std::string broken = dir.path().toStdString() + "/broken";
    const Locations places = Locations::sandbox(broken);
    QDir().mkpath(QString::fromStdString(broken));
    QFile file(QString::fromStdString(places.appSupport));
    if (!file.open(QIODevice::WriteOnly) || file.write("not a folder") < 0) return 1;
    file.close();
    App failed(sandboxOptions(broken), {}, {[] {}, false});
    failed.launch();
    waitUntil([&] { return failed.model().fatalError().has_value(); });
    if (!saveShots(folder, {{"failure", failed.window(QStringLiteral("main"))}})) return 1;

    // A ledger cut short: the window and the panel show it as damaged, the window with its rebuild.
    const std::string cut = dir.path().toStdString() + "/damaged";
    cli::DemoSeed::run(cut, FastTime::now(), TimeZone::current());
    if (!QFile::resize(QString::fromStdString(Locations::sandbox(cut).databasePath()), 3 * 4096)) return 1;
    App damaged(sandboxOptions(cut), {}, {[] {}, false});
    damaged.launch();
    waitUntil([&] { return damaged.model().fatalError().has_value(); });
    return saveShots(folder, {{"failure-damaged", damaged.window(QStringLiteral("main"))},
                              {"panel-failure", damaged.panelHost()}})
               ? 0
               : 1;
}

int timing(bool baseline) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/sandbox";
    cli::DemoSeed::run(root, FastTime::now(), TimeZone::current());
    sinceMain.restart();  // the sandbox's writing is not part of the app's start
    FirstPaint mainPaint, panelPaint;
    if (baseline) {
        QWidget empty;
        empty.resize(1200, 800);
        empty.installEventFilter(&mainPaint);
        empty.show();
        waitUntil([&] { return mainPaint.at.has_value(); });
        std::printf("baseline first paint: %lld ms\n", static_cast<long long>(*mainPaint.at));
        return 0;
    }
    App app(sandboxOptions(root), {}, {[] {}, false});
    app.panelHost()->installEventFilter(&panelPaint);
    app.launch();
    app.window(QStringLiteral("main"))->installEventFilter(&mainPaint);
    waitUntil([&] { return mainPaint.at.has_value(); });
    const qint64 firstPaint = *mainPaint.at;
    waitUntil([&] { return settled(app); });
    panelPaint.at.reset();
    app.panel()->figures()->repaint();
    waitUntil([&] { return panelPaint.at.has_value() || true; }, 100);
    std::printf("main window first paint: %lld ms\npanel with the sandbox's figures: %lld ms\n",
                static_cast<long long>(firstPaint), static_cast<long long>(sinceMain.elapsed()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    sinceMain.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    DS::Appearance::instance().setForced(DS::Scheme::light);
    DS::Appearance::instance().start();
    const QStringList args = QApplication::arguments();
    if (args.contains(QStringLiteral("--time"))) return timing(args.contains(QStringLiteral("--baseline")));
    return screens(args.size() > 1 ? args.at(1) : QStringLiteral("shell-screens"));
}
