/*
 * Paints two custom widgets for the panel. HeaderFigures draws the hero cost along the bottom on
 * the left, then right-aligns the token and cache-hit texts so the cache-hit line shares the
 * cost's baseline. AlertStripButton keeps a ShellRules::AlertStrip and paints a rounded tinted
 * card: a severity mark, an elided title with an optional badge pill, up to three wrapped message
 * lines and a chevron. heightForWidth and paintEvent use the same paddings and the same
 * text-column width, so the measured height matches what is drawn.
 */
#include "TolvaneApp/shell/PanelParts.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/RowRules.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/design/TextViews.hpp"

namespace tolvane {

namespace Typo = DS::Typo;
namespace Palette = DS::Palette;

namespace {
QFont heroFont() {
    QFont f = Typo::heroNumber();
    // Tightens the hero digits by half a pixel per character; sizeHint and paintEvent both take
    // the font from here, so measuring and drawing agree.
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    return f;
}
}  // namespace

HeaderFigures::HeaderFigures(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DS::followAppearance(this);
}

void HeaderFigures::setTexts(QString cost, QString tokens, QString cacheHit) {
    // Unchanged texts skip the repaint, so callers may set them on every model update.
    if (cost == cost_ && tokens == tokens_ && cacheHit == cacheHit_) return;
    cost_ = std::move(cost);
    tokens_ = std::move(tokens);
    cacheHit_ = std::move(cacheHit);
    update();
}

QSize HeaderFigures::sizeHint() const {
    // The right column's height is the token line, a 2 px gap and the caption line. The hint takes
    // the taller of that and the hero line, rounded up; for example, 17 + 2 + 14 = 33 against a
    // hero line of 40 gives a height of 40.
    const double right = DS::lineHeight(Typo::bodyMedium()) + 2 + DS::lineHeight(Typo::caption());
    return {200, static_cast<int>(std::ceil(std::max(DS::lineHeight(heroFont()), right)))};
}

void HeaderFigures::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont hero = heroFont();
    const double heroH = DS::lineHeight(hero);
    // The hero line box sits at the widget's bottom, so any extra height goes above it.
    const QRectF heroBox(0, height() - heroH, width(), heroH);
    const double baseline = DS::baselineInBox(heroBox, hero);
    DS::drawLineAt(p, 0, baseline, hero, Palette::ink(), cost_);
    // The right column's last line shares the cost's baseline; the token text sits 2 above its line box.
    const QFont caption = Typo::caption(), medium = Typo::bodyMedium();
    const double captionW = DS::textWidth(caption, cacheHit_);
    // The cache-hit text is right-aligned by hand: it starts at the width minus its measured
    // width, on the hero's baseline.
    DS::drawLineAt(p, width() - captionW, baseline, caption, Palette::inkSecondary(), cacheHit_);
    // Rebuilds the caption's line box from the shared baseline. baselineInBox on a box at y = 0
    // gives the baseline's offset from the box top, and subtracting that offset gives the top. The
    // token box then ends 2 px above it.
    const QRectF captionBox(0, baseline - (DS::baselineInBox(QRectF(0, 0, 1, DS::lineHeight(caption)), caption)),
                            width(), DS::lineHeight(caption));
    const QRectF tokenBox(0, captionBox.top() - 2 - DS::lineHeight(medium), width(), DS::lineHeight(medium));
    DS::drawLine(p, tokenBox, medium, Palette::ink(), tokens_, Qt::AlignRight);
}

AlertStripButton::AlertStripButton(QWidget* parent) : QAbstractButton(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets the layout give the strip as many rows as its wrapped message needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    DS::followAppearance(this);
}

void AlertStripButton::setStrip(const ShellRules::AlertStrip& strip) {
    // Equal strips return early, which avoids a geometry recalculation and a repaint.
    if (strip == strip_) return;
    strip_ = strip;
    setAccessibleName(QString::fromStdString(strip_.accessibleName));
    // A new message can change the wrapped line count and so heightForWidth, which means the
    // layout has to be told.
    updateGeometry();
    update();
}

namespace {
constexpr double kPad = 12;
constexpr double kMarkGap = 8;
constexpr double kChevronGap = 4;
double markWidth() { return DS::Symbol::side(DS::Typo::bodyMedium()); }
double chevronWidth() { return DS::Symbol::side(DS::Icon::small()); }
}  // namespace

double AlertStripButton::messageWidth(double width) const {
    // The text column is the width less both paddings, the mark and its gap, and the chevron and
    // its gap; paintEvent computes the same span as right - x.
    return width - 2 * kPad - markWidth() - kMarkGap - kChevronGap - chevronWidth();
}

int AlertStripButton::heightForWidth(int width) const {
    // Caps the message at three lines, the same cap paintEvent uses.
    const auto lines = WrapText::layoutLines(QString::fromStdString(strip_.message), Typo::caption(), messageWidth(width), 3);
    // The height is the top and bottom padding, one title line, a 1 px gap only when there is a
    // message, and then each message line. With a title line of 18, a caption line of 15 and two
    // lines: 24 + 18 + 1 + 30 = 73.
    const double h = 2 * kPad + DS::lineHeight(Typo::bodyMedium()) + (lines.isEmpty() ? 0 : 1) +
                     lines.size() * DS::lineHeight(Typo::caption());
    return static_cast<int>(std::ceil(h));
}

// The hint is measured at 352 px wide. The minimum is measured at 120 px, where the narrower
// column can need more lines.
QSize AlertStripButton::sizeHint() const { return {352, heightForWidth(352)}; }
QSize AlertStripButton::minimumSizeHint() const { return {120, heightForWidth(120)}; }

bool AlertStripButton::hitButton(const QPoint& pos) const {
    QPainterPath path;
    // A click counts only inside the rounded 16 px card, so the transparent corners don't press
    // the button.
    path.addRoundedRect(QRectF(rect()), 16, 16);
    return path.contains(pos);
}

void AlertStripButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // While pressed, the whole strip draws at 80% opacity.
    if (isDown()) p.setOpacity(0.8);
    DS::fillRounded(p, QRectF(rect()), 16, Palette::color(strip_.tint));

    const QFont titleFont = Typo::bodyMedium(), caption = Typo::caption();
    const double titleH = DS::lineHeight(titleFont);
    const double x = kPad + markWidth() + kMarkGap;
    const double right = width() - kPad - chevronWidth() - kChevronGap;

    // Severity mark, 1 below the top of the text column.
    const DS::SeverityStyle mark = DS::severityStyle(strip_.severity);
    DS::Symbol::paint(p, QRectF(kPad, kPad + 1, markWidth(), titleH), markWidth(), mark.symbol, Palette::color(mark.color));

    // Title (one line, elided) and the optional badge beside it.
    const QString badge = strip_.badge ? QString::fromStdString(*strip_.badge) : QString();
    const QFont badgeFont = Typo::captionMedium();
    // The badge pill is its text plus 7 px on each side; with no badge, it takes no room.
    const double badgeW = badge.isEmpty() ? 0 : DS::textWidth(badgeFont, badge) + 14;
    // The title gets whatever is left after the badge and its 6 px gap, never a negative width;
    // elidedText then shortens it with an ellipsis to fit.
    const double titleRoom = std::max(0.0, right - x - (badge.isEmpty() ? 0 : badgeW + 6));
    const QString title = QFontMetricsF(titleFont).elidedText(QString::fromStdString(strip_.title), Qt::ElideRight, titleRoom);
    DS::drawLine(p, QRectF(x, kPad, titleRoom, titleH), titleFont, Palette::ink(), title);
    if (!badge.isEmpty()) {
        // The badge follows the elided title's actual width, not titleRoom, so a short title keeps
        // its badge right beside it.
        const double bx = x + DS::textWidth(titleFont, title) + 6;
        const double bh = DS::lineHeight(badgeFont) + 4;
        // The pill is 2 px taller than the badge line above and below, and centred on the title
        // line; a radius of bh/2 gives it round ends.
        const QRectF pill(bx, kPad + (titleH - bh) / 2, badgeW, bh);
        DS::fillRounded(p, pill, bh / 2, Palette::fill());
        DS::drawLine(p, pill, badgeFont, Palette::inkSecondary(), badge, Qt::AlignHCenter);
    }

    // Message, at most three lines.
    const double lh = DS::lineHeight(caption);
    // right - x equals messageWidth(width()), so the lines drawn are the ones heightForWidth
    // counted.
    const auto lines = WrapText::layoutLines(QString::fromStdString(strip_.message), caption, right - x, 3);
    for (int i = 0; i < lines.size(); ++i)
        DS::drawLine(p, QRectF(x, kPad + titleH + 1 + i * lh, right - x, lh), caption, Palette::inkSecondary(), lines[i]);

    // The chevron box sits 2 px below the top padding and is 2 px shorter than the title line.
    DS::Symbol::paint(p, QRectF(width() - kPad - chevronWidth(), kPad + 2, chevronWidth(), titleH - 2), chevronWidth(),
                      QStringLiteral("chevron.right"), Palette::inkTertiary());
}

}  // namespace tolvane
