#pragma once
// Pure rules of the sessions table: the shown title, sub-agent sessions, the search query and its
// matching, and the rows in display order. The search index and the sort order are kept apart so that
// the table can reuse them: a keystroke only walks the sorted order through the index.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneApp/pages/frame/TableRules.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

namespace tolvane::SessionRules {

/// The columns, left to right: session, project, models, cost, tokens, calls, last active.
enum Column { titleColumn = 0, projectColumn, modelsColumn, costColumn, tokensColumn, callsColumn, lastActiveColumn,
              columnCount };

inline constexpr TableRules::SortKey initialSort{lastActiveColumn, false};

/// Every column but the models sorts.
inline bool sortable(int column) { return column >= titleColumn && column < columnCount && column != modelsColumn; }

/// A session a sub-agent ran: its source begins with "subagent".
bool isSubagent(const SessionRow& row);
int64_t subagentCount(const std::vector<SessionRow>& rows);

/// The title, else "子代理 · " and the source after its first 9 characters for a sub-agent session,
/// else "未命名 · " and the first 8 characters of the session id (characters are graphemes).
std::string title(const SessionRow& row);

/// The text lower-cased as Unicode defines it (ASCII text takes a fast path with the same result).
std::string lowered(std::string_view text);

/// The search as it is matched: spaces and tabs trimmed at both ends, then lower-cased.
std::string query(std::string_view search);

/// Indices of all rows in display order under `sort` (the title and project by their raw text in
/// code-point order); ties keep the rows' own order.
std::vector<uint32_t> order(const std::vector<SessionRow>& rows, TableRules::SortKey sort);

/// The lower-cased texts a search looks at (title, project, every model, session id), one contiguous
/// block per row.
class SearchIndex {
public:
    explicit SearchIndex(const std::vector<SessionRow>& rows);
    /// Whether the lower-cased `query` occurs in one of the row's texts; the empty query matches all.
    bool matches(size_t row, std::string_view query) const;

private:
    std::string text_;  // the texts of a row joined by the byte 0xFF, rows one after another
    std::vector<size_t> starts_;
};

/// The rows of `order` that are shown: sub-agent sessions only when `showSubagents`, and only those
/// matching `query` (already lower-cased and trimmed). `index` may be null when the query is empty.
std::vector<uint32_t> filter(const std::vector<SessionRow>& rows, const std::vector<uint32_t>& order,
                             const SearchIndex* index, std::string_view query, bool showSubagents);

/// The rows shown for a search text, the sub-agent switch and a sort, in display order.
std::vector<uint32_t> rows(const std::vector<SessionRow>& rows, std::string_view search, bool showSubagents,
                           TableRules::SortKey sort);

}  // namespace tolvane::SessionRules
