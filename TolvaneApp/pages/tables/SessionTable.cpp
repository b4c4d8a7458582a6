/*
 * Serves the sessions table to Qt views from the rows that the caller's function returns. rebuild
 * keeps the sorted order per sort key and the search index per row list, then filters that order
 * into shown_. reload clears both caches and the date texts and recounts sub-agents inside one
 * model reset, so it must run whenever the rows change. Search and switch changes go through reset
 * only when the value really differs.
 */
#include "TolvaneApp/pages/tables/SessionTable.hpp"

#include <QStringList>

#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane {

namespace {

using namespace SessionRules;

// The entries follow SessionRules::Column order; text and data switch on those indices.
std::vector<TableColumn> sessionColumns() {
    auto fixed = [](int w) { return TableRules::WidthSpec{w, std::nullopt}; };
    return {
        {QStringLiteral("会话"), {180, 250}, true, false},
        {QStringLiteral("项目"), {80, 115}, true, false},
        {QStringLiteral("模型"), {90, 120}, false, false},
        {QStringLiteral("成本"), fixed(68), true, true},
        {QStringLiteral("Token"), fixed(72), true, true},
        {QStringLiteral("调用"), fixed(46), true, true},
        {QStringLiteral("最后活跃"), fixed(100), true, false},
    };
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SessionTable::SessionTable(Source source, QObject* parent)
    : TableModel(sessionColumns(), SessionRules::initialSort, parent), source_(std::move(source)) {
    reload();
}

void SessionTable::reload() {
    // Clearing orderedBy_ forces rebuild to sort again. The index and the cached dates describe
    // the old rows, so they go too.
    beginResetModel();
    orderedBy_.reset();
    index_.reset();
    dates_.clear();
    // Counted over all rows, so the number does not follow the search or the switch.
    subagentCount_ = SessionRules::subagentCount(source_());
    rebuild();
    endResetModel();
}

void SessionTable::setSearch(const QString& search) {
    const QByteArray utf8 = search.toUtf8();
    // The search is normalised before the comparison, so "Foo " after "foo" gives the same query
    // and causes no reset.
    std::string q = SessionRules::query(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    if (q == query_) return;
    query_ = std::move(q);
    reset();
}

void SessionTable::setShowSubagents(bool show) {
    if (show == showSubagents_) return;
    showSubagents_ = show;
    reset();
}

void SessionTable::rebuild() {
    const auto& rows = source_();
    // order_ is sorted again only when the sort differs from the one it was made under; a new
    // query or switch reuses it.
    if (orderedBy_ != sort()) {
        order_ = SessionRules::order(rows, sort());
        orderedBy_ = sort();
    }
    // Built on the first non-empty query and kept across later queries until reload clears it.
    if (!query_.empty() && !index_) index_ = std::make_unique<SessionRules::SearchIndex>(rows);
    shown_ = SessionRules::filter(rows, order_, index_.get(), query_, showSubagents_);
}

const SessionRow* SessionTable::sessionAt(int row) const { return shownRow(source_(), row); }

// A linear scan of the shown rows comparing the session's id, not its index.
std::optional<int> SessionTable::rowOf(int64_t id) const {
    const auto& rows = source_();
    for (size_t r = 0; r < shown_.size(); ++r)
        if (shown_[r] < rows.size() && rows[shown_[r]].id == id) return static_cast<int>(r);
    return std::nullopt;
}

QString SessionTable::text(const SessionRow& row, uint32_t source, int column) const {
    switch (column) {
        case titleColumn: return qs(SessionRules::title(row));
        case projectColumn: return qs(Fmt::project(row.project));
        case modelsColumn: {
            QStringList models;
            for (const std::string& m : row.models) models << qs(m);
            return models.join(QStringLiteral(", "));
        }
        case costColumn: return qs(TableRules::costText(row.cost, row.unpricedTokens));
        case tokensColumn: return qs(Fmt::tokens(row.tokens.total()));
        case callsColumn: return qs(Text::digits(row.calls));
        case lastActiveColumn: {
            // A date takes a formatter of its own: keep each session's once it has been shown.
            auto it = dates_.find(source);
            // Keyed by the index into the source rows, not by the display row, so a cached date
            // stays correct across sorting and filtering until reload clears it.
            if (it == dates_.end()) it = dates_.emplace(source, qs(Fmt::dateTime(row.lastTS))).first;
            return it->second;
        }
        default: return {};
    }
}

QVariant SessionTable::data(const QModelIndex& index, int role) const {
    const SessionRow* row = sessionAt(index.row());
    if (!row) return {};
    const int column = index.column();
    switch (role) {
        // Passes the source index of the shown row so text can key the date cache by session.
        case Qt::DisplayRole: return text(*row, shown_[static_cast<size_t>(index.row())], column);
        case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(column));
        case Qt::ToolTipRole:
            // The title's tooltip joins the agent's display name and the session id; the project's
            // tooltip gives the full path.
            if (column == titleColumn) return qs(std::string(displayName(row->agent)) + " · " + row->sid);
            if (column == projectColumn) return qs(row->project);
            return {};
        case agentRole: return column == titleColumn ? QVariant(static_cast<int>(row->agent)) : QVariant();
        // Only the models and last-active columns give the secondary ink; every other column gives
        // no value.
        case inkRole:
            return column == modelsColumn || column == lastActiveColumn
                       ? QVariant(static_cast<int>(DS::Palette::Token::inkSecondary))
                       : QVariant();
        default: return {};
    }
}

}  // namespace tolvane
