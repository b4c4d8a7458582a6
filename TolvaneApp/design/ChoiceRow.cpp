/*
 * Draws segmented controls and text tabs, one widget per row. ChoiceRow places a transparent
 * OptionHit button over each rectangle from the subclass's optionRects, to handle clicks, focus
 * and checked state. The selection itself is read back through currentIndex rather than held by
 * the buttons. Choosing calls pick, then animates the selection marker from its old place to the
 * new option along a spring curve. DSSegmented paints a pill on a capsule track. DSTextTabs paints
 * an underline and reports a text baseline for BaselineRow.
 */
#include "TolvaneApp/design/ChoiceRow.hpp"

#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/SelectionRules.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
// Damping ratio handed to springProgress; each subclass supplies its own spring response.
constexpr double damping = 0.85;
constexpr int animationMs = 300;

// A transparent checkable button over one option: clicks, focus and the selected state for assistive
// technologies; the row paints everything.
class OptionHit : public QAbstractButton {
public:
    OptionHit(const QString& title, bool capsule, QWidget* parent) : QAbstractButton(parent), capsule_(capsule) {
        setCheckable(true);
        setText(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    bool hitButton(const QPoint& pos) const override {
        return capsule_ ? capsuleContains(rect(), pos) : rect().contains(pos);
    }
    // Left empty so a click does not flip the checked state; refresh sets that state from the
    // row's selection.
    void nextCheckState() override {}  // the row's selection decides

private:
    bool capsule_;
};

// Linear interpolation of position and size: t of 0 gives a, and 1 gives b.
QRectF lerp(const QRectF& a, const QRectF& b, double t) {
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}
}  // namespace

ChoiceRow::ChoiceRow(QStringList titles, std::function<int()> current, std::function<void(int)> pick, bool compact,
                     double springResponse, bool capsuleHits, QWidget* parent)
    : QWidget(parent), titles_(std::move(titles)), compact_(compact), current_(std::move(current)),
      pick_(std::move(pick)), springResponse_(springResponse) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(animationMs);
    // Each animation tick only repaints; markerRect computes the in-between rectangle at paint
    // time.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    for (int i = 0; i < titles_.size(); ++i) {
        auto* hit = new OptionHit(titles_[i], capsuleHits, this);
        connect(hit, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        hits_.push_back(hit);
    }
    followAppearance(this);
}

void ChoiceRow::choose(int index) {
    // The marker is captured before pick changes the selection, so the animation starts from the
    // old position. With no previous selection there is nothing to animate from, and the marker
    // simply appears.
    const std::optional<QRectF> from = markerRect();
    if (pick_) pick_(index);
    const int now = currentIndex();
    if (from && now >= 0) {
        animationFrom_ = *from;
        animationTarget_ = now;
        animation_.stop();
        animation_.start();
    }
    refresh();
}

void ChoiceRow::refresh() {
    const int selected = currentIndex();
    // Checked states mirror currentIndex; when the selection matches no option, none is checked.
    for (size_t i = 0; i < hits_.size(); ++i) hits_[i]->setChecked(static_cast<int>(i) == selected);
    updateGeometry();
    // The selected title's font can change widths, so the hit buttons are repositioned even when
    // the widget's size is unchanged.
    resizeEvent(nullptr);
    update();
}

std::optional<QRectF> ChoiceRow::markerRect() const {
    const int selected = currentIndex();
    const std::vector<QRectF> rects = optionRects();
    if (selected < 0 || selected >= static_cast<int>(rects.size())) return std::nullopt;
    const QRectF target = markerFor(rects[static_cast<size_t>(selected)]);
    // Unless an animation toward this option is running, the marker sits on its target. A
    // selection changed elsewhere therefore jumps.
    if (animation_.state() != QAbstractAnimation::Running || animationTarget_ != selected) return target;
    // The animation value, which runs from 0 to 1, is turned back into elapsed seconds: halfway
    // through 300 ms gives t = 0.15.
    const double t = animation_.currentValue().toDouble() * animationMs / 1000.0;
    // At the end the progress is forced to 1, so the marker lands exactly on its target.
    const double p = animation_.currentValue().toDouble() >= 1.0 ? 1.0 : springProgress(t, springResponse_, damping);
    return lerp(animationFrom_, target, p);
}

void ChoiceRow::resizeEvent(QResizeEvent*) {
    const std::vector<QRectF> rects = optionRects();
    for (size_t i = 0; i < hits_.size() && i < rects.size(); ++i) hits_[i]->setGeometry(rects[i].toAlignedRect());
}

// --- DSSegmented ---------------------------------------------------------------------------------------

namespace {
constexpr double trackPadding = 3, segmentSpacing = 2;
double segmentHPad(bool compact) { return compact ? 8 : 12; }
double segmentVPad(bool compact) { return compact ? 3 : 5; }
}  // namespace

DSSegmented::DSSegmented(QStringList titles, std::function<int()> current, std::function<void(int)> pick,
                         bool compact, QWidget* parent)
    : ChoiceRow(std::move(titles), std::move(current), std::move(pick), compact, 0.18, true, parent) {
    refresh();
}

std::vector<QRectF> DSSegmented::optionRects() const {
    const int selected = currentIndex();
    // Every segment is as tall as a line in the selected font, so the height does not change with
    // the selection.
    const double h = lineHeight(segmentFont(compact_, true)) + 2 * segmentVPad(compact_);
    std::vector<QRectF> rects;
    double x = trackPadding;
    for (int i = 0; i < titles_.size(); ++i) {
        // Each width is measured in that option's own font, selected or not, and rounded up before
        // padding. A 37.4 px title in regular mode is 38 + 24 = 62 wide.
        const double w = std::ceil(textWidth(segmentFont(compact_, i == selected), titles_[i])) + 2 * segmentHPad(compact_);
        rects.emplace_back(x, trackPadding, w, h);
        x += w + segmentSpacing;
    }
    return rects;
}

QSize DSSegmented::sizeHint() const {
    const std::vector<QRectF> rects = optionRects();
    const double h = lineHeight(segmentFont(compact_, true)) + 2 * segmentVPad(compact_) + 2 * trackPadding;
    // An empty row is just the two track paddings wide.
    const double w = rects.empty() ? 2 * trackPadding : rects.back().right() + trackPadding;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void DSSegmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track is drawn at its natural size, not at the widget's current size.
    const QRectF track(0, 0, sizeHint().width(), sizeHint().height());
    fillRounded(p, track, capsuleRadius(track), Palette::fill());
    // The pill is shadowed, filled and outlined in that order, so the outline sits above the fill.
    if (const auto pill = markerRect()) {
        paintShadow(p, *pill, capsuleRadius(*pill), Elevation::card);
        fillRounded(p, *pill, capsuleRadius(*pill), Palette::surface());
        strokeInside(p, *pill, capsuleRadius(*pill), Palette::hairline());
    }
    const int selected = currentIndex();
    const std::vector<QRectF> rects = optionRects();
    for (int i = 0; i < titles_.size(); ++i) {
        const bool on = i == selected;
        drawLine(p, rects[static_cast<size_t>(i)], segmentFont(compact_, on), Palette::color(choiceColor(on)),
                 titles_[i], Qt::AlignHCenter);
    }
}

// --- DSTextTabs ----------------------------------------------------------------------------------------

namespace {
constexpr double underlineHeight = 1.5, underlineGap = 3;
double tabSpacing(bool compact) { return compact ? 12 : 18; }
}  // namespace

DSTextTabs::DSTextTabs(QStringList titles, std::function<int()> current, std::function<void(int)> pick,
                       bool compact, QWidget* parent)
    : ChoiceRow(std::move(titles), std::move(current), std::move(pick), compact, 0.2, false, parent) {
    refresh();
}

std::vector<QRectF> DSTextTabs::optionRects() const {
    const int selected = currentIndex();
    const double h = lineHeight(tabFont(compact_, true)) + underlineGap + underlineHeight;
    std::vector<QRectF> rects;
    double x = 0;
    for (int i = 0; i < titles_.size(); ++i) {
        const double w = std::ceil(textWidth(tabFont(compact_, i == selected), titles_[i]));
        rects.emplace_back(x, 0, w, h);
        x += w + tabSpacing(compact_);
    }
    return rects;
}

QRectF DSTextTabs::markerFor(const QRectF& r) const {
    // The underline occupies the bottom underlineHeight of the option's rectangle.
    return {r.left(), r.bottom() - underlineHeight, r.width(), underlineHeight};
}

QSize DSTextTabs::sizeHint() const {
    const std::vector<QRectF> rects = optionRects();
    const double h = lineHeight(tabFont(compact_, true)) + underlineGap + underlineHeight;
    return {static_cast<int>(std::ceil(rects.empty() ? 0 : rects.back().right())), static_cast<int>(std::ceil(h))};
}

double DSTextTabs::lastBaseline() const {
    const QFont font = tabFont(compact_, true);
    // Tabs have one line of text at the top, so the baseline is that of a single line box in the
    // selected font.
    return baselineInBox(QRectF(0, 0, 1, lineHeight(font)), font);
}

void DSTextTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int selected = currentIndex();
    const std::vector<QRectF> rects = optionRects();
    for (int i = 0; i < titles_.size(); ++i) {
        const bool on = i == selected;
        const QRectF r = rects[static_cast<size_t>(i)];
        // The title gets the rectangle minus the gap and the underline, so the text never overlaps
        // the marker.
        drawLine(p, QRectF(r.left(), r.top(), r.width(), r.height() - underlineGap - underlineHeight),
                 tabFont(compact_, on), Palette::color(choiceColor(on)), titles_[i], Qt::AlignHCenter);
    }
    if (const auto line = markerRect()) p.fillRect(*line, Palette::ink());
}

}  // namespace tolvane::DS
