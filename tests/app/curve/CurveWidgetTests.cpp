/*
 * Widget tests for the usage chart and its card, run with a QApplication. `Window` wraps a widget
 * with 160 px of room above it, as the tray panel has, so the tooltip, which lives as a child of
 * the window, can stand above the plot. The tests steer hover through `pointAt` and `xFor` instead
 * of real mouse moves. They check bucket snapping, tooltip placement and visibility as the chart
 * moves, hides or gets new data, the card's switch between a chart and an empty row, the range
 * selector writing the model, and the painted area colour in both schemes.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <memory>

#include "CurveFixtures.hpp"
#include "TolvaneApp/curve/CurveCard.hpp"
#include "TolvaneApp/curve/CurveTooltip.hpp"
#include "TolvaneApp/curve/UsageCurve.hpp"
#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/ChoiceRow.hpp"
#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using curve_testing::at;
using curve_testing::curveOf;

// This start is shared by every test. `busy()` fills all 96 quarter-hour buckets of the day with
// 4000 tokens for the first tool and 8000 for the second.
const double from = at("2025-12-02T14:15:00+08:00");

CurveData busy() { return curveOf(CurveRange::day, from, {Agent::claude, Agent::codex}, std::vector<int64_t>(96, 4000)); }

/// A window with room above the chart, as the tray panel has, holding `content`.
struct Window {
    // `addWidget` reparents the content to `top`, so the window's destruction at the end of a test
    // also deletes the chart or card created with `new`.
    QWidget top;
    explicit Window(QWidget* content) {
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(10, 160, 10, 10);
        layout->addWidget(content);
        top.resize(400, top.sizeHint().height());
        top.show();
        // Processing events lets the show and layout take effect before the tests read geometry.
        QApplication::processEvents();
    }
};

CurveTooltip* tooltipIn(QWidget& window) { return window.findChild<CurveTooltip*>(); }

// Each channel may differ by up to 3, to absorb antialiasing and rounding. Alpha is ignored, and
// the scan stops at the first match.
bool holdsColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 3 && std::abs(c.green() - colour.green()) <= 3 &&
                std::abs(c.blue() - colour.blue()) <= 3)
                return true;
        }
    return false;
}

TEST(UsageCurve, hoverSnapsToBucketsAndTheTooltipStandsAboveThePlotInsideTheChart) {
    // The chart is built 118 px high; the card test below checks `chart()->height()` against the
    // same number.
    auto* chart = new UsageCurve(busy(), 118);
    Window window(chart);
    const QRectF plot = chart->plotRect();
    ASSERT_GT(plot.width(), 0);

    // A pointer left of the plot snaps to the first bucket.
    chart->pointAt(plot.left() - 20);
    EXPECT_EQ(chart->hover(), from);
    // The middle of the eleventh day bucket (10 × 900 + 450 s) snaps to that bucket's start, from
    // + 9000.
    chart->pointAt(chart->xFor(from + 900 * 10 + 450));
    EXPECT_EQ(chart->hover(), from + 9000);

    chart->pointAt(plot.right() - 1);  // the last bucket: the tooltip is pushed left to stay inside the chart
    CurveTooltip* tooltip = tooltipIn(window.top);
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->isVisible());
    EXPECT_TRUE(tooltip->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(tooltip->content().rows.size(), 2u);
    const QRect chartInWindow(chart->mapTo(&window.top, QPoint(0, 0)), chart->size());
    // The tooltip's geometry includes the room for its raised shadow. Removing that room gives the
    // visible box, which must stay within the chart's columns, with half-pixel slack, and end
    // above the plot's top.
    const QMarginsF room = DS::shadowMargins(DS::Elevation::raised);
    const QRectF box = QRectF(tooltip->geometry()).marginsRemoved(room);
    EXPECT_LE(box.right(), chartInWindow.right() + 1.5);
    EXPECT_GE(box.left(), chartInWindow.left() - 0.5);
    EXPECT_LE(box.bottom(), chartInWindow.top() + plot.top());

    // The leave event then clears the hover and hides the tooltip.
    chart->setData(busy());  // a new curve keeps the hovered bucket
    EXPECT_TRUE(chart->hover().has_value());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart, &leave);
    EXPECT_FALSE(chart->hover().has_value());
    EXPECT_FALSE(tooltip->isVisible());
}

// A chart carried away under a pointer that stays still (a page scrolled with the wheel moves its content)
// forgets its hover and its tooltip goes; an ancestor that only changes its size keeps both in place.
TEST(UsageCurve, theTooltipGoesWhenTheChartMovesUnderThePointer) {
    // The chart sits inside an intermediate page widget, so the test can resize or move an
    // ancestor without touching the chart itself.
    QWidget window;
    window.resize(400, 320);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 160, 380, 118);
    auto* chart = new UsageCurve(busy(), 118, page);
    chart->setGeometry(0, 0, 360, 118);
    window.show();
    QApplication::processEvents();
    chart->pointAt(chart->plotRect().center().x());
    CurveTooltip* tooltip = tooltipIn(window);
    ASSERT_TRUE(tooltip && tooltip->isVisible());
    const QPoint before = tooltip->pos();

    // Growing the page leaves the chart where it was under the pointer, so the hover, the
    // visibility and the exact tooltip position all stay.
    page->resize(390, 130);
    EXPECT_TRUE(chart->hover().has_value());
    EXPECT_TRUE(tooltip->isVisible());
    EXPECT_EQ(tooltip->pos(), before);

    // Moving the page up 30 px carries the chart away under a still pointer, which drops the hover
    // and hides the tooltip.
    page->move(page->pos() + QPoint(0, -30));
    EXPECT_FALSE(chart->hover().has_value());
    EXPECT_FALSE(tooltip->isVisible());
}

TEST(UsageCurve, theTooltipStaysInsideTheWindowAndComesBackWithTheChart) {
    QWidget window;  // no room above the chart: the tooltip cannot stand above the plot
    window.resize(400, 200);
    auto* chart = new UsageCurve(busy(), 118, &window);
    chart->setGeometry(10, 5, 380, 118);
    window.show();
    QApplication::processEvents();
    chart->pointAt(chart->plotRect().center().x());
    CurveTooltip* tooltip = tooltipIn(window);
    ASSERT_TRUE(tooltip && tooltip->isVisible());
    // With only 5 px above the chart, the visible box must still lie within the window's height
    // instead of being placed above the plot.
    const QRectF box = QRectF(tooltip->geometry()).marginsRemoved(DS::shadowMargins(DS::Elevation::raised));
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), window.height());

    chart->hide();  // the hovered bucket stays, and its tooltip shows again with the chart
    EXPECT_FALSE(tooltip->isVisible());
    chart->show();
    EXPECT_TRUE(chart->hover().has_value());
    EXPECT_TRUE(tooltip->isVisible());
}

// The data source and the range binding capture shared pointers, so the test can swap `*data` and
// the card sees the change only when `refresh()` is called.
TEST(CurveCard, showsTheChartOnlyWithTokensAndAFreshChartHasNoHover) {
    auto data = std::make_shared<CurveData>(busy());
    auto range = std::make_shared<CurveRange>(CurveRange::day);
    auto* card = new CurveCard([data] { return *data; },
                               DS::Binding<CurveRange>{[range] { return *range; }, [range](CurveRange r) { *range = r; }}, 118);
    Window window(card);
    ASSERT_NE(card->chart(), nullptr);
    EXPECT_EQ(card->chart()->height(), 118);
    // `rows()[1]` is the row that holds the chart, and its height follows the chart's height.
    EXPECT_EQ(card->rows()[1].height(), 118);
    card->chart()->pointAt(card->chart()->plotRect().center().x());

    *data = CurveData{};
    card->refresh();
    EXPECT_EQ(card->chart(), nullptr);
    // Without tokens the chart is removed, but its row keeps at least the chart's height.
    EXPECT_GE(card->rows()[1].height(), 118);
    *data = busy();
    card->refresh();
    ASSERT_NE(card->chart(), nullptr);
    // The chart after the refresh is a new widget, so the earlier `pointAt` leaves it with no
    // hover.
    EXPECT_FALSE(card->chart()->hover().has_value());
}

// A model over a sandbox directory starts with no curve data, so the card shows no chart. The week
// button is found by its label among the selector's buttons.
TEST(CurveCard, theSelectorWritesTheModelsRangeAndTheCardStartsEmpty) {
    model_testing::FakeWorld world;
    AppModel model(model_testing::sandboxOptions(testing_files::freshDir() + "/sandbox"), world.services());
    auto* card = new CurveCard(model, 118);
    Window window(card);
    EXPECT_EQ(card->chart(), nullptr);
    QAbstractButton* week = nullptr;
    for (auto* button : card->selector()->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("7 天")) week = button;
    ASSERT_NE(week, nullptr);
    week->click();
    EXPECT_EQ(model.curveRange(), CurveRange::week);
}

// Each scheme is forced in turn. A fresh card and window are built inside the loop, so both are
// destroyed before the next scheme is tried.
TEST(CurveCard, rendersInLightAndDark) {
    for (const DS::Scheme scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        DS::Appearance::instance().setForced(scheme);
        auto range = std::make_shared<CurveRange>(CurveRange::day);
        auto* card = new CurveCard([] { return busy(); },
                                   DS::Binding<CurveRange>{[range] { return *range; }, [range](CurveRange r) { *range = r; }},
                                   118);
        Window window(card);
        const QImage image = card->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The grabbed image is in device pixels, so its size is the card's size times the device
        // pixel ratio.
        EXPECT_EQ(image.size(), card->size() * image.devicePixelRatio());
        // Codex's area, on top, in its colour at 0.86 over the canvas-free card (transparent: the window's)
        QColor codex = DS::Palette::agent(Agent::codex);
        const QColor under = card->palette().color(QPalette::Window);
        // The expected colour is the agent colour with its own alpha times 0.86, blended over the
        // palette's window colour channel by channel.
        const double a = 0.86 * codex.alphaF();
        const QColor blended = QColor::fromRgbF(codex.redF() * a + under.redF() * (1 - a),
                                                codex.greenF() * a + under.greenF() * (1 - a),
                                                codex.blueF() * a + under.blueF() * (1 - a));
        EXPECT_TRUE(holdsColour(image, blended)) << (scheme == DS::Scheme::dark ? "dark" : "light");
    }
    // The forced scheme is cleared so that later tests follow the normal appearance.
    DS::Appearance::instance().setForced(std::nullopt);
}

}  // namespace
}  // namespace tolvane
