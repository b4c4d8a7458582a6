// render_app_icon SVG OUTDIR SIZE...: renders the app icon to OUTDIR/<SIZE>.png for each size, so the
// install step has the PNG sizes a launcher asks for without a drawing program on the build machine.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render_app_icon SVG OUTDIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_app_icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QDir out(args[2]);
    if (!out.mkpath(QStringLiteral("."))) return 1;
    for (const QString& text : args.mid(3)) {
        bool ok = false;
        const int side = text.toInt(&ok);
        if (!ok || side <= 0 || side > 4096) {
            std::fprintf(stderr, "render_app_icon: bad size %s\n", qPrintable(text));
            return 2;
        }
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        svg.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        const QString path = out.filePath(text + QStringLiteral(".png"));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "render_app_icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
