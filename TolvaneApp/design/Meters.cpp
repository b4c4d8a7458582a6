/*
 * Paints the quota meter, the sparkline, the monogram tile and the colour dot, taking levels,
 * widths and bar heights from MeterRules. The quota meter lays out its header in two passes. First
 * the percentage and reset time go in from the right edge, then the label is elided into what
 * remains before the triangle. Each widget registers with followAppearance when constructed and
 * reads Palette colours at paint time.
 */
#include "TolvaneApp/design/Meters.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/MeterRules.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
constexpr double headerSpacing = 4, rowGap = 4, barHeight = 5, triangleSize = 9;
// These repeat the sparkline numbers in MeterRules. sizeHint (through sparkWidth) and the bar
// positions here line up only while both sets agree.
constexpr double sparkFrame = 22, sparkBarWidth = 5, sparkSpacing = 3, sparkRadius = 1.5;

QString qs(const std::string& s) { return QString::fromStdString(s); }
// The taller of the two caption styles, because the label and the percentage share one baseline.
double headerHeight() { return std::max(lineHeight(Typo::caption()), lineHeight(Typo::captionMedium())); }
}  // namespace

QuotaMeter::QuotaMeter(QuotaWindow window, bool compact, std::function<QString(double)> relativeTime, QWidget* parent)
    : QWidget(parent), window_(std::move(window)), compact_(compact), relativeTime_(std::move(relativeTime)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(meterAccessibleName(qs(window_.label), window_.usedPercent));
    followAppearance(this);
}

void QuotaMeter::setWindow(QuotaWindow window) {
    window_ = std::move(window);
    setAccessibleName(meterAccessibleName(qs(window_.label), window_.usedPercent));
    update();
}

double QuotaMeter::fillWidth() const { return meterFill(window_.usedPercent, width()); }

QSize QuotaMeter::sizeHint() const {
    return {160, static_cast<int>(std::ceil(headerHeight() + rowGap + barHeight))};
}

QSize QuotaMeter::minimumSizeHint() const {
    return {60, static_cast<int>(std::ceil(headerHeight() + rowGap + barHeight))};
}

void QuotaMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = window_.usedPercent;
    const QRectF header(0, 0, width(), headerHeight());
    const double baseline = baselineInBox(header, Typo::caption());

    // Right to left: percentage, then the reset time.
    const QString percent = qs(meterPercentText(u));
    // right holds the left edge of the leftmost item on the right side, and the label must end
    // before it.
    double right = width() - textWidth(Typo::captionMedium(), percent);
    drawLineAt(p, right, baseline, Typo::captionMedium(), Palette::ink(), percent);
    // The reset time is skipped in compact mode, when the window has no reset moment, or when no
    // formatter was passed.
    if (!compact_ && window_.resetsAt && relativeTime_) {
        const QString reset = relativeTime_(*window_.resetsAt) + QString::fromUtf8("重置");
        right -= headerSpacing + textWidth(Typo::caption(), reset);
        drawLineAt(p, right, baseline, Typo::caption(), Palette::inkTertiary(), reset);
    }
    // Left to right: label, then the triangle; the label gives way first.
    const double symbolRoom = meterShowsSymbol(u) ? headerSpacing + triangleSize : 0;
    // The label gets what is left after the spacing, the triangle when shown and 8 px of slack.
    // Clamping at 0 means a crowded header elides the label completely instead of passing a
    // negative width.
    const double labelRoom = std::max(0.0, right - headerSpacing - symbolRoom - 8);
    const QString label = QFontMetricsF(Typo::caption()).elidedText(qs(window_.label), Qt::ElideRight, labelRoom + 0.5);
    drawLineAt(p, 0, baseline, Typo::caption(), Palette::inkSecondary(), label);
    if (meterShowsSymbol(u)) {
        // Placed after the elided label's real width, not after labelRoom, so the triangle sits
        // right beside the text.
        const double x = textWidth(Typo::caption(), label) + headerSpacing;
        Symbol::paint(p, QRectF(x, header.top(), triangleSize, header.height()), triangleSize,
                      "exclamationmark.triangle.fill", Palette::critical());
    }

    const QRectF track(0, header.bottom() + rowGap, width(), barHeight);
    // The track is drawn first and the fill over it. Both use half the bar height as corner
    // radius, which gives rounded pill ends.
    fillRounded(p, track, barHeight / 2, Palette::fill());
    fillRounded(p, QRectF(track.left(), track.top(), fillWidth(), barHeight), barHeight / 2,
                Palette::color(meterLevel(u)));
}

Sparkline::Sparkline(std::vector<double> values, QColor color, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), color_(std::move(color)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString());
    followAppearance(this);
}

void Sparkline::setValues(std::vector<double> values) {
    values_ = std::move(values);
    updateGeometry();
    update();
}

QSize Sparkline::sizeHint() const {
    return {static_cast<int>(std::ceil(sparkWidth(values_.size()))), static_cast<int>(sparkFrame)};
}

void Sparkline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::vector<SparkBar> bars = sparkBars(values_);
    double x = 0;
    for (const SparkBar& bar : bars) {
        p.setOpacity(bar.opacity);
        // Each bar rises from the bottom edge by its height. x steps by width plus spacing, the
        // same pitch sparkWidth uses.
        fillRounded(p, QRectF(x, height() - bar.height, sparkBarWidth, bar.height), sparkRadius, color_);
        x += sparkBarWidth + sparkSpacing;
    }
}

AgentGlyph::AgentGlyph(Agent agent, double size, QWidget* parent) : QWidget(parent), agent_(agent), size_(size) {
    // The fixed size is the side rounded up, so a size of 20.5 gives a 21 px widget whose tile is
    // painted 20.5 wide.
    setFixedSize(sizeHint());
    followAppearance(this);
}

QSize AgentGlyph::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void AgentGlyph::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void AgentGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painter opacity covers both the tint and the monogram, so the whole tile dims together.
    p.setOpacity(opacity_);
    const QRectF tile(0, 0, size_, size_);
    fillRounded(p, tile, glyphCornerRadius(size_), Palette::agentTint(agent_));
    drawLine(p, tile, Typo::display(glyphFontSize(size_), QFont::Bold), Palette::agent(agent_), monogram(agent_),
             Qt::AlignHCenter);
}

AgentDot::AgentDot(Agent agent, double size, QWidget* parent) : QWidget(parent), agent_(agent), size_(size) {
    setFixedSize(sizeHint());
    followAppearance(this);
}

QSize AgentDot::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void AgentDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintAgentDot(p, QRectF(0, 0, size_, size_), agent_);
}

void paintAgentDot(QPainter& painter, const QRectF& dot, Agent agent) {
    // The radius scales with the square's width at 0.3 of it, so a 10 px dot gets 3 px corners.
    fillRounded(painter, dot, dotCornerRadius(dot.width()), Palette::agent(agent));
}

}  // namespace tolvane::DS
