#include "TolvaneApp/shell/SnapshotRunner.hpp"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLayout>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>

#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneApp/cards/ShareSheetView.hpp"
#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/shell/App.hpp"
#include "TolvaneApp/shell/Pages.hpp"
#include "TolvaneApp/shell/PanelView.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"

namespace tolvane::SnapshotRunner {

namespace {

/// Runs the event loop for at most `ms` milliseconds, ending early once `ready` holds after a pass over
/// the pending events: model updates keep flowing meanwhile.
void waitMs(int ms, const std::function<bool()>& ready = {}) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (ready && ready()) loop.quit();
    });
    deadline.start(ms);
    if (ready) check.start();
    loop.exec();
}

/// Light zlib compression: screenshots are written several times faster for slightly larger files.
constexpr int kPngQuality = 80;

/// The picture as a PNG file at `path`, written to a temporary file beside it and renamed over it, so
/// that a failed write leaves no partial file; the failure's text for the user, or none.
std::optional<QString> writePng(const QImage& image, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG", kPngQuality)) return QStringLiteral("错误：无法生成 ") + path;
    try {
        FileSystem::writeAtomically(path.toStdString(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const FileSystemError& e) {
        return QStringLiteral("错误：") + QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

/// PNG files are encoded and written on worker threads while the run goes on; `finish` waits for them
/// and returns the failures in the order the files were handed in.
class Writer {
public:
    void save(QImage image, QString path) {
        pending_.push_back(QtConcurrent::run(&pool_, [image = std::move(image), path = std::move(path)] { return writePng(image, path); }));
    }
    /// Draws the picture on a worker thread too (a card paints into an image of its own), then writes it.
    void drawAndSave(std::function<QImage()> draw, QString path) {
        pending_.push_back(QtConcurrent::run(&pool_, [draw = std::move(draw), path = std::move(path)] { return writePng(draw(), path); }));
    }
    QStringList finish() {
        QStringList failures;
        for (auto& f : pending_)
            if (const std::optional<QString> failure = f.result()) failures << *failure;
        pending_.clear();
        return failures;
    }
    ~Writer() { finish(); }

private:
    QThreadPool pool_;
    std::vector<QFuture<std::optional<QString>>> pending_;
};

/// Creates the folder with the missing folders above it; the failure's text for the user, or none.
std::optional<QString> makeFolder(const QString& directory) {
    try {
        FileSystem::createFolders(directory.toStdString(), 0777);  // as `mkdir -p`: the umask decides
    } catch (const FileSystemError& e) {
        return QStringLiteral("错误：") + QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

void printErrors(const QStringList& lines) {
    for (const QString& line : lines) std::cerr << line.toStdString() << '\n';
    std::cerr.flush();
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

QImage capture(QWidget* view, int width, int height, const Pace& pace, const std::function<bool()>& ready) {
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
        waitMs(pace.roundMs, ready);
    }
    if (view->layout()) view->layout()->activate();
    QImage image = view->grab().toImage();
    view->close();
    return image;
}

void run(AppModel& model, const QString& directory, const Pace& pace, const std::function<void(int)>& quit) {
    if (const std::optional<QString> failure = makeFolder(directory)) {
        printErrors({*failure});
        quit(1);
        return;
    }
    Writer writer;
    const auto file = [&directory](const QString& name) { return directory + QStringLiteral("/") + name + QStringLiteral(".png"); };
    const auto quiet = [&model] { return !busy(model); };
    settle(model, pace, [&quiet](int ms) { waitMs(ms, quiet); });
    // The cards' statistics load in the background while the pages are captured.
    QFutureWatcher<ShareBundle> load;
    load.setFuture(model.loadShareBundle());

    for (const auto& [scheme, word] : {std::pair{DS::Scheme::light, "light"}, std::pair{DS::Scheme::dark, "dark"}}) {
        useScheme(scheme);
        writer.save(capture(new PanelView(model, PanelActions{}), PanelView::panelWidth, 0, pace, quiet),
                    file(QStringLiteral("panel-") + word));
        writer.save(capture(new CanvasFrame(makePage(model, Section::alerts, nullptr)), 940, 1560, pace, quiet),
                    file(QStringLiteral("alerts-") + word));
    }
    for (const auto& [scheme, word] : {std::pair{DS::Scheme::light, "light"}, std::pair{DS::Scheme::dark, "dark"}}) {
        useScheme(scheme);
        writer.save(capture(new CanvasFrame(makePage(model, Section::overview, nullptr)), 980, 900, pace, quiet),
                    file(QStringLiteral("overview-") + word));
    }

    // The share dialog is built now, as when the user opens it (without statistics), and waits for the
    // statistics the cards are drawn from: they are read once, as of one moment, for both.
    useScheme(DS::Scheme::light);
    auto* sheet = new ShareSheetView([future = load.future()] { return future; });
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->resize(740, 500);
    sheet->show();
    while (!load.isFinished()) waitMs(10, [&load] { return load.isFinished(); });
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
        writer.drawAndSave([bundle, options] { return renderCard(bundle, options); }, file(QString::fromLatin1(shot.name)));
    }

    useScheme(DS::Scheme::light);
    writer.save(capture(sheet, 740, 500, pace, [sheet] { return sheet->bundle().has_value(); }), file(QStringLiteral("share-sheet")));
    if (const QStringList failures = writer.finish(); !failures.isEmpty()) {
        printErrors(failures);
        quit(1);
        return;
    }

    std::cout << "snapshots written to " << directory.toStdString() << std::endl;
    quit(0);
}

int main(const LaunchOptions& options) {
    const QString directory = QString::fromStdString(*options.snapshotDirectory);
    if (directory.isEmpty()) {
        std::fprintf(stderr, "错误：--snapshot 需要一个文件夹\n");
        return 1;
    }
    AppModel model(options, desktopServices({}));
    model.start();
    QTimer::singleShot(0, &model, [&model, directory] { run(model, directory, Pace{}, [](int code) { QCoreApplication::exit(code); }); });
    return QApplication::exec();
}

}  // namespace tolvane::SnapshotRunner
