// Where the tray panel opens, and the tray icon's ink on the desktop's panel.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "TolvaneApp/shell/PanelPlacement.hpp"
#include "TolvaneApp/shell/TrayIcon.hpp"

// PrintTo is put in Qt's namespace so that argument-dependent lookup finds it for QPoint. gtest
// then prints failures as (x, y) instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
QT_END_NAMESPACE

namespace tolvane {
namespace {

TEST(PanelPlacement, thePanelOpensBesideTheTrayAndInsideTheScreen) {
    using PanelPlacement::Edge;
    const QSize panel(376, 600);
    // Along the tray edge the panel is centred on the icon, then kept inside the area. Top tray:
    // QRect::center() x is (900 + 923) / 2 = 911, and 911 − 188 = 723. At the corner, 1891 − 188 =
    // 1703 is clamped to 1920 − 376 = 1544. Right tray, icon low: 1051 − 300 = 751 is clamped to
    // 1080 − 600 = 480.
    const struct {
        const char* name;
        QRect area;
        QRect icon;
        QSize size;
        Edge edge;
        QPoint topLeft;
    } cases[] = {
        {"tray at the top", {0, 28, 1920, 1052}, {900, 2, 24, 24}, panel, Edge::top, {723, 30}},
        {"tray at the top right corner", {0, 28, 1920, 1052}, {1880, 2, 24, 24}, panel, Edge::top, {1544, 30}},
        // The first open of the reported fault: a tall panel over a tray at the bottom.
        {"tray at the bottom", {0, 0, 1920, 1000}, {1800, 1004, 24, 24}, {376, 908}, Edge::bottom, {1544, 92}},
        {"tray at the left", {48, 0, 1872, 1080}, {12, 500, 24, 24}, panel, Edge::left, {48, 211}},
        {"tray at the right", {0, 0, 1872, 1080}, {1884, 500, 24, 24}, panel, Edge::right, {1496, 211}},
        {"tray at the right, icon low", {0, 0, 1872, 1080}, {1884, 1040, 24, 24}, panel, Edge::right, {1496, 480}},
        {"small screen", {0, 0, 800, 600}, {700, 604, 24, 24}, {376, 560}, Edge::bottom, {424, 40}},
        {"panel taller than the screen", {0, 0, 800, 600}, {700, 604, 24, 24}, {376, 700}, Edge::bottom, {424, 0}},
        {"second screen, tray at its top", {1920, 0, 1280, 1024}, {3100, 0, 24, 24}, panel, Edge::top, {2824, 28}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelPlacement::trayEdge(c.icon, c.area), c.edge) << c.name;
        const QPoint p = PanelPlacement::topLeft(c.icon, c.size, c.area, QPoint(0, 0));
        EXPECT_EQ(p, c.topLeft) << c.name;
        // The placement is checked for containment and for missing the icon only when the panel
        // fits. A taller panel is pinned to the area's top, as in the case giving y = 0.
        if (c.size.height() <= c.area.height()) {
            EXPECT_TRUE(c.area.contains(QRect(p, c.size))) << c.name;
            EXPECT_FALSE(QRect(p, c.size).intersects(c.icon)) << c.name;
        }
    }
}

TEST(PanelPlacement, withoutTheIconsPlaceThePanelOpensAtThePointerInsideTheScreen) {
    const QRect area(0, 0, 1920, 1000);
    // With no icon rectangle the pointer is used instead. (1900, 990) is clamped to 1920 − 376 =
    // 1544 and 1000 − 600 = 400.
    EXPECT_EQ(PanelPlacement::topLeft(QRect(), {376, 600}, area, {100, 200}), QPoint(100, 200));
    EXPECT_EQ(PanelPlacement::topLeft(QRect(), {376, 600}, area, {1900, 990}), QPoint(1544, 400));
}

/// The largest difference in lightness between the icon drawn on `background` and the background.
double contrastOn(const QIcon& icon, int side, const QColor& background) {
    // The image is filled with the background first, so any pixel the icon leaves untouched gives
    // a difference of zero.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(background);
    QPainter p(&image);
    icon.paint(&p, QRect(0, 0, side, side));
    p.end();
    double most = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            most = std::max(most, double(std::abs(QColor(image.pixel(x, y)).lightnessF() - background.lightnessF())));
    return most;
}

TEST(TrayIcon, theGlyphShowsOnDarkAndLightPanelsOfEitherDesktop) {
    // Each scheme, glyph, size and panel colour is tried, dark and light panels alike, so the icon
    // is not tuned to one pairing.
    for (const auto scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        for (const char* symbol : {"gauge.with.dots.needle.33percent", "exclamationmark.triangle.fill"}) {
            const QIcon icon = TrayIcon::icon(symbol, scheme);
            for (const int side : {16, 22, 32}) {
                for (const QColor panel : {QColor(Qt::black), QColor(0x2b2b2b), QColor(Qt::white), QColor(0xf0f0f0)})
                    EXPECT_GT(contrastOn(icon, side, panel), 0.5) << symbol << " " << side << " on " << panel.name().toStdString();
            }
        }
    }
    // The glyph itself is in the desktop's text colour: light on a dark desktop, dark on a light one.
    EXPECT_GT(TrayIcon::ink(DS::Scheme::dark).glyph.lightnessF(), 0.8);
    EXPECT_LT(TrayIcon::ink(DS::Scheme::light).glyph.lightnessF(), 0.2);
}

}  // namespace
}  // namespace tolvane
