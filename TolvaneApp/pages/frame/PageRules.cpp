/*
 * Stateless helpers the pages call: the fixed list of ranges, the tool toggle, the money text and
 * the progress bar's value.
 */
#include "TolvaneApp/pages/frame/PageRules.hpp"

#include "TolvaneApp/pages/frame/TableRules.hpp"

namespace tolvane::PageRules {

std::vector<std::pair<TimeRange, QString>> rangeOptions() {
    return {{TimeRange::today, QStringLiteral("今天")},
            {TimeRange::week, QStringLiteral("7 天")},
            {TimeRange::month, QStringLiteral("30 天")},
            {TimeRange::quarter, QStringLiteral("90 天")},
            {TimeRange::all, QStringLiteral("全部")}};
}

std::set<Agent> toggleAgent(const std::set<Agent>& selected, Agent agent, bool on) {
    std::set<Agent> next = selected;
    // Erasing happens only while more than one tool is selected: from {a, b}, switching a off
    // gives {b}, but from {a} it gives {a}. Switching on a tool already selected leaves the set as
    // it is.
    if (on) next.insert(agent);
    else if (next.size() > 1) next.erase(agent);
    return next;
}

QString amountText(const UsageRow& row) {
    // Goes through TableRules::costText so the pages and the tables show the same text.
    return QString::fromStdString(TableRules::costText(row.cost, row.unpricedTokens));
}

double progressFraction(const std::optional<IndexProgress>& progress) { return progress ? progress->fraction() : 0.0; }

}  // namespace tolvane::PageRules
