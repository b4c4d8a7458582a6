// design_gallery <folder>: renders every control of the design system in light and dark to PNG files
// (<sheet>-light.png, <sheet>-dark.png). Runs headless with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

#include "GallerySheets.hpp"
#include "TolvaneApp/design/Appearance.hpp"

// Renders each gallery sheet once per colour scheme to PNG files in the given folder, which
// defaults to "design-gallery", and prints every path it writes. For each scheme it forces the
// appearance and sets the application palette before building any sheet. Each sheet is then sized,
// shown, given one event pass, grabbed and deleted. The program exits with status 1 when the
// folder cannot be made or a file cannot be written.
int main(int argc, char** argv) {
    // Only fills in a platform when none is set, so a caller's choice stands; it must come before
    // QApplication reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("design-gallery");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    using namespace tolvane::DS;
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        Appearance::instance().setForced(scheme);
        QApplication::setPalette(tokenPalette(scheme == Scheme::dark));
        const char* suffix = scheme == Scheme::dark ? "dark" : "light";
        for (const Gallery::Sheet& sheet : Gallery::sheets()) {
            QWidget* widget = sheet.build();
            // expandedTo only grows the size. A 500×300 hint becomes 720×300, while a 900×300 hint
            // stays as it is.
            widget->resize(widget->sizeHint().expandedTo(QSize(720, 10)));
            widget->show();
            QApplication::processEvents();
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, sheet.name, QString::fromLatin1(suffix));
            if (!widget->grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
            delete widget;
        }
    }
    return 0;
}
