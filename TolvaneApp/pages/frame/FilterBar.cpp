/*
 * Builds the filter row and keeps it in step with the AppModel. The range control and each tool
 * chip read and write the model through getter and setter bindings, and the model's change signals
 * tell them to refresh, so a change made anywhere shows here. The progress line, its caption, the
 * spinner and the scan button are all set in one place, refreshProgress, which runs once at
 * construction and again on every change of indexing, progress or loading. makeScanButton is a
 * free function so other pages can get the same button wired to the model's rescan.
 */
#include "TolvaneApp/pages/frame/FilterBar.hpp"

#include <QHBoxLayout>

#include "TolvaneApp/design/AgentToggles.hpp"
#include "TolvaneApp/design/ChoiceBinding.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/ProgressLine.hpp"
#include "TolvaneApp/design/Spinner.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/frame/PageRules.hpp"

namespace tolvane {

using DS::Palette::Token;

DS::DSButton* makeScanButton(AppModel& model, DS::ButtonKind kind, QWidget* parent) {
    auto* scan = new DS::DSButton(QString(), kind, DS::ButtonSize::small, parent);
    scan->setSymbol(QStringLiteral("arrow.clockwise"), DS::Icon::smallMedium());
    scan->setToolTip(QStringLiteral("立即扫描新增的会话日志"));
    scan->setAccessibleName(QStringLiteral("立即扫描新增的会话日志"));
    // The model is captured by pointer and also serves as the connection's context, so the
    // connection is dropped when either the button or the model is destroyed.
    QObject::connect(scan, &QAbstractButton::clicked, &model, [m = &model] { m->rescan(false); });
    return scan;
}

FilterBar::FilterBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("filter-bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    range_ = DS::makeSegmented(PageRules::rangeOptions(),
                               DS::Binding<TimeRange>{[m = &model] { return m->range(); },
                                                      [m = &model](TimeRange r) { m->setRange(r); }},
                               false, this);
    row->addWidget(range_, 0, Qt::AlignVCenter);

    // Each chip writes through toggleAgent, so switching off the last selected tool leaves the
    // selection unchanged, and the chip shows the model's set again on its next refresh.
    for (Agent agent : AgentInfo::allCases) {
        auto* chip = new DS::AgentChip(
            agent,
            DS::Binding<bool>{[m = &model, agent] { return m->agents().count(agent) > 0; },
                              [m = &model, agent](bool on) { m->setAgents(PageRules::toggleAgent(m->agents(), agent, on)); }},
            this);
        // The chip's object name is built from the slug's data and explicit size, so the slug's
        // text need not end in a null.
        chip->setObjectName(QString::fromLatin1(slug(agent).data(), static_cast<qsizetype>(slug(agent).size())));
        chips_.push_back(chip);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);

    bar_ = new DS::ProgressLine(80, Token::ink, this);
    caption_ = new TextLine(QStringLiteral("扫描中"), DS::Typo::caption(), Token::inkSecondary, this);
    spinner_ = new Spinner(this);
    row->addWidget(bar_, 0, Qt::AlignVCenter);
    row->addWidget(caption_, 0, Qt::AlignVCenter);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);

    scan_ = makeScanButton(model, DS::ButtonKind::secondary, this);
    row->addWidget(scan_, 0, Qt::AlignVCenter);

    // Refreshes are driven by the model's signals, not by the controls' own clicks, so a change
    // from another page also updates this row.
    connect(&model, &AppModel::rangeChanged, range_, &DS::ChoiceRow::refresh);
    connect(&model, &AppModel::agentsChanged, this, [this] {
        for (auto* chip : chips_) chip->refresh();
    });
    connect(&model, &AppModel::indexingChanged, this, &FilterBar::refreshProgress);
    connect(&model, &AppModel::progressChanged, this, &FilterBar::refreshProgress);
    connect(&model, &AppModel::loadingChanged, this, &FilterBar::refreshProgress);
    // Sets the first state before any signal arrives.
    refreshProgress();
}

void FilterBar::refreshProgress() {
    const bool indexing = model_.indexing();
    // Loading counts only while not indexing, so the progress line and caption never show together
    // with the spinner.
    const bool loading = !indexing && model_.loading();
    bar_->setFraction(PageRules::progressFraction(model_.progress()));
    bar_->setVisible(indexing);
    caption_->setVisible(indexing);
    spinner_->setVisible(loading);
    // While indexing, the button is disabled, so it cannot start a second scan.
    scan_->setEnabled(!indexing);
}

}  // namespace tolvane
