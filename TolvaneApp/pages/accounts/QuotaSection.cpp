/*
 * Builds the rule rows of one quota window and binds every control to the model's alert rules.
 * Each getter re-reads the window's Quota from model_.rules() through quotaOf. Each setter copies
 * that Quota, changes one field and writes the whole rules back with withQuota and setRules, so no
 * control holds its own copy of the value. refresh() is how the controls catch up after a write:
 * it re-runs every switch's and chip's binding and recomputes the dimming and the steppers'
 * disabled state.
 */
#include "TolvaneApp/pages/accounts/QuotaSection.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/DSStepper.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/ToggleSwitch.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/alerts/RuleEditorRules.hpp"
#include "TolvaneApp/pages/alerts/RuleRow.hpp"

namespace tolvane {

namespace R = RuleEditorRules;
using Quota = AlertRules::Quota;

namespace {
// sizeHint adds each padding on both sides. A caption 30 wide with a 16 line height gives a 46 by
// 24 chip.
constexpr double chipHPad = 8, chipVPad = 4;
}  // namespace

// `selected` is asked on every paint and refresh, so the chip's look follows the model and not a
// checked state; the button is not made checkable here.
ThresholdChip::ThresholdChip(int64_t percent, std::function<bool()> selected, QWidget* parent)
    : QAbstractButton(parent), percent_(percent), selected_(std::move(selected)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached by Tab only, so a mouse press does not move focus onto the chip.
    setFocusPolicy(Qt::TabFocus);
    setText(R::chipText(percent));
    DS::followAppearance(this);
    refresh();
}

void ThresholdChip::refresh() {
    // The accessible name carries the selection, so it goes stale until refresh() runs after a
    // threshold write.
    setAccessibleName(R::chipAccessibleName(percent_, isSelected()));
    update();
}

QSize ThresholdChip::sizeHint() const {
    const QFont f = DS::Typo::captionMedium();
    return {static_cast<int>(std::ceil(DS::textWidth(f, text()) + 2 * chipHPad)),
            static_cast<int>(std::ceil(DS::lineHeight(f) + 2 * chipVPad))};
}

// Presses count only inside the capsule, not in the rectangle's corners.
bool ThresholdChip::hitButton(const QPoint& pos) const { return DS::capsuleContains(rect(), pos); }

void ThresholdChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isSelected();
    if (isDown()) p.setOpacity(0.75);
    const QRectF r = rect();
    // The radius comes from the rect, so the ends stay fully round at any chip height.
    DS::fillRounded(p, r, DS::capsuleRadius(r), on ? DS::Palette::action() : DS::Palette::fill());
    DS::drawLine(p, r, DS::Typo::captionMedium(), on ? DS::Palette::onAction() : DS::Palette::inkSecondary(), text(),
                 Qt::AlignHCenter);
}

QuotaSection::QuotaSection(AppModel& model, QuotaWindowKind kind, QWidget* parent)
    : QWidget(parent), model_(model), kind_(kind) {
    setObjectName(kind == QuotaWindowKind::fiveHour ? QStringLiteral("quota-fiveHour") : QStringLiteral("quota-weekly"));
    // Both lambdas capture `this`, so they and every binding built from them are valid only while
    // the section lives.
    auto quota = [this] { return R::quotaOf(model_.rules(), kind_); };
    auto write = [this](Quota q) { model_.setRules(R::withQuota(model_.rules(), kind_, std::move(q))); };
    // Each switch is recorded in switches_ so refresh() can make it re-read its binding.
    auto makeSwitch = [this](DS::Binding<bool> binding, const QString& name) {
        auto* s = new DS::ToggleSwitch(std::move(binding), name, this);
        switches_.push_back(s);
        return s;
    };

    // 1: the window's switch.
    const QString title = R::windowTitle(kind);
    auto* enabled = makeSwitch({[quota] { return quota().enabled; },
                                [quota, write](bool on) {
                                    Quota q = quota();
                                    q.enabled = on;
                                    write(q);
                                }},
                               title);
    // This row is rows_[0], the one refresh() never dims, so a window that is off can still be
    // switched back on.
    rows_.push_back(new RuleRow(title, R::windowExplanation(kind), enabled, false, nullptr, this));

    // 2: the threshold chips.
    auto* chipRow = new QWidget(this);
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(4);
    for (int64_t percent : R::thresholdChips()) {
        auto* chip = new ThresholdChip(
            percent, [quota, percent] {
                const auto t = quota().thresholds;
                // A chip is selected while its percent appears anywhere in the window's thresholds
                // list.
                return std::find(t.begin(), t.end(), percent) != t.end();
            },
            chipRow);
        connect(chip, &QAbstractButton::clicked, this, [quota, write, percent] {
            Quota q = quota();
            // The chip's look changes only once something calls refresh() and the getter re-reads
            // the written thresholds.
            q.thresholds = R::toggleThreshold(q.thresholds, percent);
            write(q);
        });
        chips_.push_back(chip);
        chipLayout->addWidget(chip);
    }
    rows_.push_back(new RuleRow(QStringLiteral("到这些百分比时提醒"), QStringLiteral("每跨过一档提醒一次；窗口重置后重新计。"), nullptr,
                                true, chipRow, this));

    // 3: the repeated reminder.
    repeat_ = makeSwitch({[quota] { return R::repeatOn(quota()); },
                          [this, quota, write](bool on) { write(R::withRepeatOn(kind_, quota(), on)); }},
                         QStringLiteral("持续提醒"));
    auto* steppers = new QWidget(this);
    auto* stepperLayout = new QHBoxLayout(steppers);
    stepperLayout->setContentsMargins(0, 0, 0, 0);
    stepperLayout->setSpacing(8);
    const R::StepperRange levelRange = R::levelRange();
    // Steppers work in doubles. The setter rounds through wholeNumber before storing, so
    // repeatFrom always holds a whole number.
    level_ = new DS::DSStepper({[quota] { return static_cast<double>(quota().repeatFrom); },
                                [quota, write](double v) {
                                    Quota q = quota();
                                    q.repeatFrom = R::wholeNumber(v);
                                    write(q);
                                }},
                               levelRange.lower, levelRange.upper, levelRange.step, R::levelText, false, steppers);
    const R::StepperRange intervalRange = R::intervalRange(kind);
    // The shown value comes from intervalValue for this window kind, not straight from
    // repeatMinutes. The label applies the same whole-number rounding before formatting.
    interval_ = new DS::DSStepper({[this, quota] { return R::intervalValue(kind_, quota()); },
                                   [quota, write](double v) {
                                       Quota q = quota();
                                       q.repeatMinutes = R::wholeNumber(v);
                                       write(q);
                                   }},
                                  intervalRange.lower, intervalRange.upper, intervalRange.step,
                                  [](double v) { return R::interval(R::wholeNumber(v)); }, false, steppers);
    stepperLayout->addWidget(level_);
    stepperLayout->addWidget(interval_);
    rows_.push_back(new RuleRow(QStringLiteral("持续提醒"), QStringLiteral("用量到这条线以上后反复提醒，直到额度重置或你点「知道了」。"),
                                repeat_, true, steppers, this));

    // 4: the early warning by pace.
    auto* pace = makeSwitch({[quota] { return quota().pace; },
                             [quota, write](bool on) {
                                 Quota q = quota();
                                 q.pace = on;
                                 write(q);
                             }},
                            QStringLiteral("消耗过快"));
    rows_.push_back(new RuleRow(QStringLiteral("消耗过快"), QStringLiteral("照当前速度会在重置之前用完时，提前提醒。"), pace, true,
                                nullptr, this));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    for (RuleRow* row : rows_) v->addWidget(row);
    refresh();
}

void QuotaSection::refresh() {
    const Quota q = R::quotaOf(model_.rules(), kind_);
    // Starting at index 1 skips the window's own switch row. Rows two to four dim whenever the
    // window's quota is off.
    for (size_t i = 1; i < rows_.size(); ++i) rows_[i]->setDimmed(!q.enabled);
    for (auto* s : switches_) s->refresh();
    for (auto* chip : chips_) chip->refresh();
    // Both steppers share one rule, so they are enabled and disabled together.
    level_->setDisabled(R::repeatSteppersDisabled(q));
    interval_->setDisabled(R::repeatSteppersDisabled(q));
}

}  // namespace tolvane
