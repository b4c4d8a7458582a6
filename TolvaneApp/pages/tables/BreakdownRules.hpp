#pragma once
// Pure rules of the usage tables by model and by project: the order of the rows under a header's sort,
// the two lines of the name cell and the cache hit rate.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneApp/pages/frame/TableRules.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

namespace tolvane {

/// What the rows of a usage table are grouped by.
enum class BreakdownKind { model, project };

namespace BreakdownRules {

/// The columns, left to right: name, cost, calls, input, output, cache read, cache write, hit rate.
enum Column { nameColumn = 0, costColumn, callsColumn, inputColumn, outputColumn, cacheReadColumn, cacheWriteColumn,
              hitRateColumn, columnCount };

inline constexpr TableRules::SortKey initialSort{costColumn, false};

/// Every column but the hit rate sorts.
inline bool sortable(int column) { return column >= nameColumn && column < hitRateColumn; }

/// Indices into `rows` in display order: by the column's value (the name column by the raw key, the full
/// path of a project), ties in the rows' own order.
std::vector<uint32_t> rows(const std::vector<UsageRow>& rows, TableRules::SortKey sort);

/// The first line of the name cell: the project's last path component ("（未知项目）" for the empty key),
/// or the model's key ("（未知）" for the empty key).
std::string name(BreakdownKind kind, const UsageRow& row);

/// The second line: a project's full path (none for the empty key); the catalogue's name of the model,
/// or "价格表里没有，不计成本" when the catalogue has no price for it.
std::optional<std::string> subtitle(BreakdownKind kind, const UsageRow& row, const PriceCatalog& prices);

/// The share of cache reads in the context tokens as a whole per cent ("90%"), "—" without context.
std::string hitRate(const Tokens& tokens);

}  // namespace BreakdownRules
}  // namespace tolvane
