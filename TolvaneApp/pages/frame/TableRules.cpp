/*
 * Stateless rules behind the tables: the next sort after a header click, the column width layout
 * and the cost text. columnWidths splits the width between fixed and flexible columns, and
 * costText formats an amount through Fmt.
 */
#include "TolvaneApp/pages/frame/TableRules.hpp"

#include <cmath>

#include "TolvaneApp/model/Fmt.hpp"

namespace tolvane::TableRules {

SortKey nextSort(SortKey current, int clicked, bool sortable) {
    if (!sortable) return current;
    // Example: with the sort on column 2 ascending, a click on 2 gives column 2 descending, and a
    // click on 4 gives column 4 ascending.
    if (clicked == current.column) return {clicked, !current.ascending};
    return {clicked, true};
}

std::vector<int> columnWidths(const std::vector<WidthSpec>& columns, int available) {
    std::vector<int> widths(columns.size());
    long fixed = 0, mins = 0, ideals = 0;
    std::vector<size_t> flexible;
    for (size_t i = 0; i < columns.size(); ++i) {
        const WidthSpec& c = columns[i];
        // A negative minimum counts as 0, here and everywhere below.
        const int min = std::max(0, c.min);
        if (!c.ideal) {
            widths[i] = min;
            fixed += min;
            continue;
        }
        flexible.push_back(i);
        mins += min;
        // An ideal below the minimum counts as the minimum.
        ideals += std::max(min, *c.ideal);
    }
    if (flexible.empty()) return widths;
    const long room = available - fixed;
    // When the flexible columns' minimums do not fit, they all get those minimums, and the total
    // may exceed `available`.
    if (room <= mins) {
        for (size_t i : flexible) widths[i] = std::max(0, columns[i].min);
        return widths;
    }
    // Below the ideal widths every column gives up the same share of its slack; above, every column
    // grows in proportion to its ideal width.
    long placed = 0;
    for (size_t i : flexible) {
        const double min = std::max(0, columns[i].min);
        const double ideal = std::max(min, static_cast<double>(*columns[i].ideal));
        double w;
        // Example: a fixed column of 40 and flexible columns {min 50, ideal 100} and {min 50,
        // ideal 200} in 240 give room 200, mins 100 and ideals 300, so the share is 100/200 = 0.5
        // and the widths are 75 and 125. In 640 the room is 600, so the widths are 100·600/300 =
        // 200 and 400.
        if (room <= ideals)
            w = ideals == mins ? min : min + (ideal - min) * static_cast<double>(room - mins) / static_cast<double>(ideals - mins);
        else
            w = ideals == 0 ? static_cast<double>(room) / static_cast<double>(flexible.size())
                            : ideal * static_cast<double>(room) / static_cast<double>(ideals);
        widths[i] = static_cast<int>(std::floor(w));
        placed += widths[i];
    }
    // The floor truncations leave a rest of a few pixels, which goes to the first flexible column
    // so the widths add up to the room.
    widths[flexible.front()] += static_cast<int>(room - placed);  // the rounding rest goes to the first
    return widths;
}

std::string costText(double cost, int64_t unpricedTokens) {
    // Example: a cost of 0 with 5 unpriced tokens gives "—", and a cost of 1.2 with 5 unpriced
    // tokens gives Fmt::cost(1.2) followed by "+".
    if (cost == 0 && unpricedTokens >= 1) return "—";
    return Fmt::cost(cost) + (unpricedTokens != 0 ? "+" : "");
}

}  // namespace tolvane::TableRules
