/*
 * Serves a by-model or by-project usage table to Qt views. rebuild stores the display order of the
 * current snapshot's rows in shown_. data formats each cell through BreakdownRules, TableRules and
 * Fmt. The constructor fills the order once, then connects both the snapshot and the price
 * catalogue signals to reset, because cost subtitles read the prices.
 */
#include "TolvaneApp/pages/tables/BreakdownTable.hpp"

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/model/Fmt.hpp"

namespace tolvane {

namespace {

// The entries must stay in BreakdownRules::Column order, since data switches on those indices. The
// first header follows the kind, and the name column alone takes a width range.
std::vector<TableColumn> columnsOf(BreakdownKind kind) {
    auto fixed = [](int w) { return TableRules::WidthSpec{w, std::nullopt}; };
    return {
        {kind == BreakdownKind::model ? QStringLiteral("模型") : QStringLiteral("项目"), {160, 220}, true, false},
        {QStringLiteral("成本"), fixed(74), true, true},
        {QStringLiteral("调用"), fixed(62), true, true},
        {QStringLiteral("输入"), fixed(74), true, true},
        {QStringLiteral("输出"), fixed(74), true, true},
        {QStringLiteral("读缓存"), fixed(78), true, true},
        {QStringLiteral("写缓存"), fixed(78), true, true},
        {QStringLiteral("命中率"), fixed(54), false, true},
    };
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

BreakdownTable::BreakdownTable(AppModel& model, BreakdownKind kind, QObject* parent)
    : TableModel(columnsOf(kind), BreakdownRules::initialSort, parent), model_(model), kind_(kind) {
    // Called directly so that shown_ holds an order before any view asks for rows.
    rebuild();
    connect(&model, &AppModel::snapshotChanged, this, &BreakdownTable::reset);
    connect(&model, &AppModel::pricesChanged, this, &BreakdownTable::reset);
}

// Looked up on every call, not cached, so the rows always come from the model's present snapshot;
// the indices in shown_ point into this vector.
const std::vector<UsageRow>& BreakdownTable::source() const {
    return kind_ == BreakdownKind::project ? model_.snapshot().byProject : model_.snapshot().byModel;
}

void BreakdownTable::rebuild() { shown_ = BreakdownRules::rows(source(), sort()); }

const UsageRow* BreakdownTable::rowAt(int row) const { return shownRow(source(), row); }

// A row out of range yields an empty QVariant. Alignment is answered for every column. Only the
// name column answers emphasisRole and subtitleRole. Any other role except display gives nothing.
QVariant BreakdownTable::data(const QModelIndex& index, int role) const {
    const UsageRow* row = rowAt(index.row());
    if (!row) return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment(column));
    if (column == BreakdownRules::nameColumn) {
        if (role == emphasisRole) return true;
        if (role == subtitleRole) {
            // The subtitle depends on model_.prices(), which is why pricesChanged resets the
            // table.
            const auto subtitle = BreakdownRules::subtitle(kind_, *row, model_.prices());
            return subtitle ? QVariant(qs(*subtitle)) : QVariant();
        }
    }
    if (role != Qt::DisplayRole) return {};
    switch (column) {
        case BreakdownRules::nameColumn: return qs(BreakdownRules::name(kind_, *row));
        // The cost text gets the unpriced token count along with the cost.
        case BreakdownRules::costColumn: return qs(TableRules::costText(row->cost, row->unpricedTokens));
        case BreakdownRules::callsColumn: return qs(Fmt::full(row->calls));
        case BreakdownRules::inputColumn: return qs(Fmt::tokens(row->tokens.input));
        case BreakdownRules::outputColumn: return qs(Fmt::tokens(row->tokens.output));
        case BreakdownRules::cacheReadColumn: return qs(Fmt::tokens(row->tokens.cacheRead));
        case BreakdownRules::cacheWriteColumn: return qs(Fmt::tokens(row->tokens.cacheWrite));
        case BreakdownRules::hitRateColumn: return qs(BreakdownRules::hitRate(row->tokens));
        default: return {};
    }
}

}  // namespace tolvane
