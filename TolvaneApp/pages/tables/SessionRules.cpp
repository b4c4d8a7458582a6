/*
 * Sorts, searches and titles the sessions table, and keeps no state. rows chains the steps. It
 * trims and lower-cases the search, builds a SearchIndex only for a non-empty query, orders every
 * row under the sort, then filters that order by the sub-agent switch and the index. order and
 * SearchIndex are separate so a caller can keep both and rerun only filter.
 */
#include "TolvaneApp/pages/tables/SessionRules.hpp"

#include <QString>

#include <memory>

#include "TolvaneCore/base/Text.hpp"

namespace tolvane::SessionRules {

namespace {
constexpr std::string_view subagentWord = "subagent";
// Never part of UTF-8, so a query (always UTF-8) cannot match across two texts.
constexpr char separator = '\xff';
}  // namespace

bool isSubagent(const SessionRow& row) {
    // substr clamps to the source's length, so a source shorter than the word simply fails to
    // match. A session without a source is never a sub-agent.
    return row.source && std::string_view(*row.source).substr(0, subagentWord.size()) == subagentWord;
}

int64_t subagentCount(const std::vector<SessionRow>& rows) {
    int64_t n = 0;
    for (const SessionRow& row : rows) n += isSubagent(row) ? 1 : 0;
    return n;
}

std::string title(const SessionRow& row) {
    if (!row.title.empty()) return row.title;
    if (isSubagent(row)) {
        // Only the part after the first 9 characters is kept. A 14-character source shows its last
        // 5, and a source of 9 or fewer leaves nothing after the dot.
        const size_t count = Text::characterCount(*row.source);
        return "子代理 · " + (count > 9 ? Text::suffix(*row.source, count - 9) : std::string());
    }
    return "未命名 · " + Text::prefix(row.sid, 8);
}

// Lower-cases ASCII in place while scanning. At the first byte of 0x80 or above it drops that
// partial work and lower-cases the whole original text through QString, so "ABé" is converted
// entirely by Qt.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const QByteArray low =
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toUtf8();
            return std::string(low.constData(), static_cast<size_t>(low.size()));
        }
        if (byte >= 'A' && byte <= 'Z') c = static_cast<char>(byte + ('a' - 'A'));
    }
    return out;
}

std::string query(std::string_view search) { return lowered(Text::trim(search)); }

std::vector<uint32_t> order(const std::vector<SessionRow>& rows, TableRules::SortKey sort) {
    const size_t n = rows.size();
    const bool up = sort.ascending;
    switch (sort.column) {
        // The title and project sort by their raw text, not by the shown title or the project's
        // last path part, so untitled sessions all sort as the empty string.
        case titleColumn: return TableRules::stableOrder(n, up, [&](size_t i) { return std::string_view(rows[i].title); });
        case projectColumn:
            return TableRules::stableOrder(n, up, [&](size_t i) { return std::string_view(rows[i].project); });
        case costColumn: return TableRules::stableOrder(n, up, [&](size_t i) { return rows[i].cost; });
        case tokensColumn: return TableRules::stableOrder(n, up, [&](size_t i) { return rows[i].tokens.total(); });
        case callsColumn: return TableRules::stableOrder(n, up, [&](size_t i) { return rows[i].calls; });
        case lastActiveColumn: return TableRules::stableOrder(n, up, [&](size_t i) { return rows[i].lastTS; });
        default: break;
    }
    std::vector<uint32_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = static_cast<uint32_t>(i);
    return all;
}

// starts_ gets one offset per row plus a final end offset, so row r's block runs from starts_[r]
// to starts_[r+1]. Two rows of 10 and 6 bytes give {0, 10, 16}.
SearchIndex::SearchIndex(const std::vector<SessionRow>& rows) {
    starts_.reserve(rows.size() + 1);
    for (const SessionRow& row : rows) {
        starts_.push_back(text_.size());
        text_ += lowered(row.title);
        // The separator between texts keeps a query from matching the end of one field joined to
        // the start of the next.
        text_ += separator;
        text_ += lowered(row.project);
        for (const std::string& model : row.models) {
            text_ += separator;
            text_ += lowered(model);
        }
        text_ += separator;
        text_ += lowered(row.sid);
    }
    starts_.push_back(text_.size());
}

bool SearchIndex::matches(size_t row, std::string_view query) const {
    if (query.empty()) return true;
    // A row with no block matches nothing instead of reading past starts_.
    if (row + 1 >= starts_.size()) return false;
    const std::string_view block(text_.data() + starts_[row], starts_[row + 1] - starts_[row]);
    return block.find(query) != std::string_view::npos;
}

std::vector<uint32_t> filter(const std::vector<SessionRow>& rows, const std::vector<uint32_t>& order,
                             const SearchIndex* index, std::string_view query, bool showSubagents) {
    std::vector<uint32_t> shown;
    shown.reserve(order.size());
    // Without an index the query is not applied, so only the sub-agent switch filters.
    const bool searching = !query.empty() && index != nullptr;
    for (uint32_t i : order) {
        // An index beyond the current rows is skipped, so an order made from a longer row list
        // cannot read out of range.
        if (i >= rows.size()) continue;
        if (!showSubagents && isSubagent(rows[i])) continue;
        if (searching && !index->matches(i, query)) continue;
        shown.push_back(i);
    }
    return shown;
}

std::vector<uint32_t> rows(const std::vector<SessionRow>& rows, std::string_view search, bool showSubagents,
                           TableRules::SortKey sort) {
    const std::string q = query(search);
    std::unique_ptr<SearchIndex> index;
    if (!q.empty()) index = std::make_unique<SearchIndex>(rows);
    return filter(rows, order(rows, sort), index.get(), q, showSubagents);
}

}  // namespace tolvane::SessionRules
