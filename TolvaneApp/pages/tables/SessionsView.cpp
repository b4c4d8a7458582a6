/*
 * Builds the sessions page and keeps the selection on the same session through each model reset.
 * The search field and the sub-agent check box feed the SessionTable directly, and a snapshot
 * change reloads it. Around each reset the view sets restoring_ and stores the current column.
 * Afterwards it reselects the session by id and refreshes both labels.
 */
#include "TolvaneApp/pages/tables/SessionsView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/design/ControlStyle.hpp"
#include "TolvaneApp/pages/frame/DataTable.hpp"
#include "TolvaneApp/pages/frame/FilterBar.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/frame/SearchField.hpp"
#include "TolvaneApp/pages/tables/SessionTable.hpp"
#include "TolvaneApp/pages/frame/TableCard.hpp"

namespace tolvane {

namespace {
constexpr int rowHeight = 30;
}

SessionsView::SessionsView(AppModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page-sessions"));
    // Captures a pointer to the model and reads the snapshot's sessions on each call, so the table
    // always sees the current snapshot.
    rows_ = new SessionTable([m = &model]() -> const std::vector<SessionRow>& { return m->snapshot().sessions; }, this);
    table_ = new DataTable(rows_, rowHeight, true);
    filter_ = new FilterBar(model);

    auto* searchRow = new QWidget;
    auto* h = new QHBoxLayout(searchRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* field = new SearchField(QStringLiteral("搜索标题、项目、模型"), searchRow);
    search_ = field->lineEdit();
    subagents_ = new QCheckBox(searchRow);
    subagents_->setFont(DS::Typo::body());
    subagents_->setStyle(new ControlStyle(subagents_));
    count_ = new TextLine(QString(), DS::Typo::caption(), DS::Palette::Token::inkTertiary, searchRow);
    h->addWidget(field, 1, Qt::AlignVCenter);
    h->addWidget(subagents_, 0, Qt::AlignVCenter);
    h->addStretch(1);
    h->addWidget(count_, 0, Qt::AlignVCenter);

    connect(search_, &QLineEdit::textChanged, rows_, &SessionTable::setSearch);
    connect(subagents_, &QCheckBox::toggled, rows_, &SessionTable::setShowSubagents);
    // Runs before the reset. From here until rowsReset, selection changes are not recorded, and
    // the current cell's column is kept for the reselect.
    connect(rows_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        restoring_ = true;
        if (table_->currentIndex().isValid()) currentColumn_ = table_->currentIndex().column();
    });
    connect(rows_, &QAbstractItemModel::modelReset, this, &SessionsView::rowsReset);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SessionsView::selectionChanged);
    connect(&model, &AppModel::snapshotChanged, rows_, &SessionTable::reload);

    auto* header = new DS::PageHeader(QStringLiteral("会话"), QStringLiteral("每次对话的花费，找出最贵的那几个。"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new Page(false, header, tablePageContent({filter_, searchRow}, table_)));
    // Called once by hand because the table's first reload ran before these connections existed;
    // it fills the labels.
    rowsReset();
}

void SessionsView::rowsReset() {
    // The selected session stays selected wherever it moved, with the same current cell.
    if (selectedId_)
        if (const auto row = rows_->rowOf(*selectedId_))
            table_->selectionModel()->setCurrentIndex(rows_->index(*row, currentColumn_),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Cleared only after the reselect, so the setCurrentIndex above cannot overwrite selectedId_.
    restoring_ = false;
    // The sub-agent count covers all sessions, so this label stays the same while searching.
    subagents_->setText(QStringLiteral("显示子代理会话（%1）").arg(rows_->subagentCount()));
    count_->setText(QStringLiteral("%1 个会话").arg(rows_->rowCount()));
}

// Records the session of the first selected row, or none when nothing is selected. It does nothing
// while a reset is being restored.
void SessionsView::selectionChanged() {
    if (restoring_) return;
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    const SessionRow* session = rows.isEmpty() ? nullptr : rows_->sessionAt(rows.first().row());
    selectedId_ = session ? std::optional<int64_t>(session->id) : std::nullopt;
}

}  // namespace tolvane
