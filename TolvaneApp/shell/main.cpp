// tolvane: the desktop app. The tray icon (or, without a system tray, the panel's window) and the main
// window over the usage ledger of this machine, or of the sandbox named by TOLVANE_SANDBOX_ROOT.
#include <QApplication>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/shell/App.hpp"
#include "TolvaneCore/base/Brand.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tolvane::Brand::name.data(), static_cast<qsizetype>(tolvane::Brand::name.size())));
    QApplication::setStyle(QStringLiteral("Fusion"));
    const tolvane::LaunchOptions& options = tolvane::LaunchOptions::current();
    using tolvane::DS::Scheme;
    if (options.appearance == "dark") tolvane::DS::Appearance::instance().setForced(Scheme::dark);
    if (options.appearance == "light") tolvane::DS::Appearance::instance().setForced(Scheme::light);
    tolvane::DS::Appearance::instance().start();
    int result = 0;
    {
        tolvane::App app(options);
        app.launch();
        result = QApplication::exec();
    }
    return result;
}
