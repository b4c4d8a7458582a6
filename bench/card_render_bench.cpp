// One ledger card rendered at export size (1080 × 1350) against its floor: a blank image of the same size
// and scale with the same text runs drawn at the same places and sizes, and the QR badge (its code made
// once, as the cards keep it, and drawn). What the card costs beyond the pixels it must put down: layout,
// wrapping, fitting, the share bar and the rules. Also prints the absolute time of one card (a share
// preview must feel instant).
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "TolvaneApp/cards/QRCode.hpp"
#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneCore/base/Brand.hpp"
#include "bench/BenchTiming.hpp"
#include "tests/app/cards/CardFixtures.hpp"

using namespace tolvane;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ShareBundle b = card_testing::busyBundle();
    ShareOptions options;
    std::vector<DrawnText> runs;
    renderCard(b, options, cardExportScale, &runs);

    const int cards = 40;
    auto renderCards = [&] {
        for (int i = 0; i < cards; ++i) renderCard(b, options);
    };
    const QImage qr = QRCode::image(QString::fromStdString(Brand::website()));
    auto floor = [&] {
        for (int i = 0; i < cards; ++i) {
            QImage image(1080, 1350, QImage::Format_RGB32);
            image.setDotsPerMeterX(3780);
            image.setDotsPerMeterY(3780);
            image.setDevicePixelRatio(cardExportScale);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            for (const DrawnText& t : runs) {
                p.setFont(DS::font(t.size, QFont::Normal, {t.family, QStringLiteral("Noto Sans CJK SC")}));
                p.setPen(t.color);
                p.drawText(QPointF(t.box.left(), t.baseline), t.text);
            }
            p.drawImage(QRectF(293, 387, 40, 40), qr);
        }
    };
    std::printf("ledger card (%zu text runs) / blank image with the same runs and QR badge: %.2f\n", runs.size(),
                bench::cpuRatio(renderCards, floor, 5));
    const double one = bench::bestSeconds(20, [&] { renderCard(b, options); });
    std::printf("one ledger card at 1080x1350: %.1f ms\n", one * 1e3);
    return 0;
}
