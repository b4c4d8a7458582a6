/*
 * Builds the usage-curve card: on each refresh it pulls a fresh CurveData from its source,
 * creates, updates or deletes the UsageCurve child depending on whether the window holds tokens,
 * then lays out and repaints. rows() is the single source for the four row rectangles; place()
 * positions the selector and chart from it, and paintEvent draws the title, bucket caption,
 * empty-state text, legend and footer into the same rectangles. naturalSize() adds up the same
 * widths and heights that rows() and paintEvent use, so the minimum size matches what is drawn.
 */
#include "TolvaneApp/curve/CurveCard.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/ChoiceBinding.hpp"
#include "TolvaneApp/design/Meters.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/SelectionRules.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/AppModel.hpp"

namespace tolvane {

namespace {

// Vertical gap between the four rows; rows() and naturalSize() each count it three times.
constexpr double rowSpacing = 8;
constexpr double headerSpacing = 8;
constexpr double legendSpacing = 12;
constexpr double legendDot = 7;
constexpr double legendDotGap = 4;
constexpr double footerMinimumGap = 8;

// The header caption: the range's bucket text after a "每 " prefix, measured in naturalSize and
// drawn in paintEvent with the same string.
QString bucketCaption(CurveRange range) { return QStringLiteral("每 ") + QString::fromStdString(std::string(bucketText(range))); }

// Width of one legend entry without the trailing spacing; naturalSize and paintEvent both step by
// it, so measured and drawn positions agree.
double legendEntryWidth(Agent agent) {
    return legendDot + legendDotGap + std::ceil(DS::textWidth(DS::Typo::caption(), DS::agentDisplayName(agent)));
}

// Selector segments in CurveRangeInfo::allCases order, each labelled with the range's title.
std::vector<std::pair<CurveRange, QString>> rangeOptions() {
    std::vector<std::pair<CurveRange, QString>> options;
    for (CurveRange range : CurveRangeInfo::allCases) options.emplace_back(range, QString::fromStdString(std::string(title(range))));
    return options;
}

}  // namespace

// Delegates to the generic constructor with lambdas that read and write the model, so the card
// itself only sees a source function and a binding.
CurveCard::CurveCard(AppModel& model, double height, QWidget* parent)
    : CurveCard([m = &model] { return m->curve(); },
                DS::Binding<CurveRange>{[m = &model] { return m->curveRange(); },
                                        [m = &model](CurveRange r) { m->setCurveRange(r); }},
                height, parent) {
    // Either signal re-reads both the curve and the selector, since a range change also changes
    // the curve data.
    connect(&model, &AppModel::curveChanged, this, &CurveCard::refresh);
    connect(&model, &AppModel::curveRangeChanged, this, &CurveCard::refresh);
}

CurveCard::CurveCard(std::function<CurveData()> curve, DS::Binding<CurveRange> range, double height, QWidget* parent)
    : QWidget(parent), source_(std::move(curve)), height_(height) {
    // The selector must exist before rebuild(), because rebuild calls place() and headerHeight(),
    // which both read its size hint.
    selector_ = DS::makeSegmented(rangeOptions(), std::move(range), true, this);
    DS::followAppearance(this);
    rebuild();
}

void CurveCard::refresh() {
    selector_->refresh();
    rebuild();
}

void CurveCard::rebuild() {
    // An empty source function yields an empty curve, which takes the no-usage path below.
    curve_ = source_ ? source_() : CurveData{};
    // The chart lives only while the window has tokens; an existing chart is reused through
    // setData so its hover state is kept.
    if (curve_.totalTokens != 0) {
        if (chart_) chart_->setData(curve_);
        else {
            chart_ = new UsageCurve(curve_, height_, this);
            chart_->show();
        }
    } else if (chart_) {
        // Deleting through the QPointer leaves chart_ null, which rows(), place() and paintEvent
        // read as the empty state.
        delete chart_.data();  // the hovered bucket goes with it
    }
    setAccessibleName(QString::fromStdString(Curve::accessibleName(curve_)));
    // The natural size depends on the curve's range caption and agents, so the parent layout has
    // to ask again.
    updateGeometry();
    place();
    update();
}

double CurveCard::textLineHeight() const { return std::ceil(DS::lineHeight(DS::Typo::caption())); }

double CurveCard::headerHeight() const {
    // Taller of the title line and the selector, so the selector never overflows the header row.
    return std::ceil(std::max(DS::lineHeight(DS::Typo::cardTitle()), static_cast<double>(selector_->sizeHint().height())));
}

std::array<QRectF, 4> CurveCard::rows() const {
    const double w = width();
    // Without a chart the body keeps the chart's height, so the empty card keeps the same height
    // as a full one.
    const double body = chart_ ? chart_->height() : std::ceil(height_);
    const QRectF header(0, 0, w, headerHeight());
    const QRectF bodyRect(0, header.bottom() + rowSpacing, w, body);
    const QRectF legend(0, bodyRect.bottom() + rowSpacing, w, textLineHeight());
    const QRectF footer(0, legend.bottom() + rowSpacing, w, textLineHeight());
    return {header, bodyRect, legend, footer};
}

QSize CurveCard::naturalSize() const {
    // Header width is title, gap, bucket caption, gap and selector, in the order paintEvent lays
    // them out.
    const double header = std::ceil(DS::textWidth(DS::Typo::cardTitle(), QStringLiteral("消耗曲线"))) + headerSpacing +
                          std::ceil(DS::textWidth(DS::Typo::caption(), bucketCaption(curve_.range))) + headerSpacing +
                          selector_->sizeHint().width();
    double legend = 0;
    // Spacing goes only between entries: the first adds none because legend is still 0, e.g. two
    // entries of 60 and 50 give 60 + 12 + 50 = 122.
    for (Agent agent : curve_.agents) legend += legendEntryWidth(agent) + (legend > 0 ? legendSpacing : 0);
    const double width = std::max(header, legend);
    // Header, chart body, legend line and footer line plus three row gaps, the same sum rows()
    // builds.
    const double height = headerHeight() + textLineHeight() * 2 + std::ceil(height_) + 3 * rowSpacing;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// At least 320 wide; the height comes entirely from naturalSize since 0 never raises it.
QSize CurveCard::sizeHint() const { return naturalSize().expandedTo(QSize(320, 0)); }

/// The header and the legend at their natural widths, which the card never squeezes.
QSize CurveCard::minimumSizeHint() const { return naturalSize(); }

void CurveCard::resizeEvent(QResizeEvent*) { place(); }

void CurveCard::place() {
    const auto r = rows();
    const QSize s = selector_->sizeHint();
    // Right-aligned in the header row and centred vertically on it; the +1 offsets the integer
    // conversion of the right edge.
    selector_->setGeometry(static_cast<int>(r[0].right() - s.width() + 1), static_cast<int>(r[0].center().y() - s.height() / 2.0),
                           s.width(), s.height());
    if (chart_) chart_->setGeometry(r[1].toRect());
}

void CurveCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto r = rows();
    const QFont caption = DS::Typo::caption();

    // Header: the title and the bucket length; the selector is a child on the right.
    const QFont titleFont = DS::Typo::cardTitle();
    const QString title = QStringLiteral("消耗曲线");
    const double titleWidth = std::ceil(DS::textWidth(titleFont, title));
    DS::drawLine(p, r[0], titleFont, DS::Palette::ink(), title);
    DS::drawLine(p, r[0].adjusted(titleWidth + headerSpacing, 0, 0, 0), caption, DS::Palette::inkTertiary(),
                 bucketCaption(curve_.range));

    // With no chart the body row shows the centred no-usage text instead.
    if (!chart_)
        DS::drawLine(p, r[1], caption, DS::Palette::inkTertiary(), QStringLiteral("这段时间没有用量"), Qt::AlignHCenter);

    // Legend: a dot and the name per tool present, at natural size.
    double x = 0;
    for (Agent agent : curve_.agents) {
        const QRectF dot(x, r[2].center().y() - legendDot / 2, legendDot, legendDot);
        DS::paintAgentDot(p, dot, agent);
        DS::drawLine(p, r[2].adjusted(x + legendDot + legendDotGap, 0, 0, 0), caption, DS::Palette::inkSecondary(),
                     DS::agentDisplayName(agent));
        // The step matches legendEntryWidth plus spacing, mirroring the sum in naturalSize.
        x += legendEntryWidth(agent) + legendSpacing;
    }

    // Footer: the peak on the left (shortened when room runs out), the total on the right.
    const QFont totalFont = DS::Typo::captionMedium();
    const QString total = QString::fromStdString(Curve::totalText(curve_));
    const double totalWidth = std::ceil(DS::textWidth(totalFont, total));
    DS::drawLine(p, r[3], totalFont, DS::Palette::ink(), total, Qt::AlignRight);
    if (const auto peak = Curve::peakText(curve_)) {
        // The peak gets whatever the total leaves, e.g. a 380-wide row with a 90-wide total leaves
        // 282; a negative room is clamped to 0 so the peak elides to nothing.
        const double room = r[3].width() - totalWidth - footerMinimumGap;
        const QString shown = QFontMetricsF(caption).elidedText(QString::fromStdString(*peak), Qt::ElideRight, std::max(0.0, room));
        DS::drawLine(p, r[3], caption, DS::Palette::inkTertiary(), shown);
    }
}

}  // namespace tolvane
