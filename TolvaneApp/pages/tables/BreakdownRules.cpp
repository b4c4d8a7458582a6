/*
 * Turns the by-model or by-project usage rows into display order and cell texts, and keeps no
 * state. rows returns indices into the caller's list rather than copies of the rows. name,
 * subtitle and hitRate each format one row at a time.
 */
#include "TolvaneApp/pages/tables/BreakdownRules.hpp"

#include <cstdio>
#include <string_view>

#include "TolvaneApp/model/Fmt.hpp"

namespace tolvane::BreakdownRules {

// Each sortable column picks its key through TableRules::stableOrder. Any other column, such as
// the hit rate, falls through to the identity order 0..n-1, so the result is always a full set of
// valid indices.
std::vector<uint32_t> rows(const std::vector<UsageRow>& list, TableRules::SortKey sort) {
    const size_t n = list.size();
    const bool up = sort.ascending;
    // Takes a pointer to a Tokens member so the four token columns share one lambda:
    // &Tokens::cacheRead sorts by list[i].tokens.cacheRead.
    auto byTokens = [&](int64_t Tokens::*field) {
        return TableRules::stableOrder(n, up, [&](size_t i) { return list[i].tokens.*field; });
    };
    switch (sort.column) {
        case nameColumn:
            // A row with no keys sorts by an empty string_view instead of reading front() of an
            // empty vector.
            return TableRules::stableOrder(n, up, [&](size_t i) {
                return list[i].keys.empty() ? std::string_view() : std::string_view(list[i].keys.front());
            });
        case costColumn: return TableRules::stableOrder(n, up, [&](size_t i) { return list[i].cost; });
        case callsColumn: return TableRules::stableOrder(n, up, [&](size_t i) { return list[i].calls; });
        case inputColumn: return byTokens(&Tokens::input);
        case outputColumn: return byTokens(&Tokens::output);
        case cacheReadColumn: return byTokens(&Tokens::cacheRead);
        case cacheWriteColumn: return byTokens(&Tokens::cacheWrite);
        default: break;
    }
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    return order;
}

std::string name(BreakdownKind kind, const UsageRow& row) {
    const std::string key = row.key();
    if (kind == BreakdownKind::project) return Fmt::project(key);
    return key.empty() ? "（未知）" : key;
}

std::optional<std::string> subtitle(BreakdownKind kind, const UsageRow& row, const PriceCatalog& prices) {
    const std::string key = row.key();
    if (kind == BreakdownKind::project) return key.empty() ? std::nullopt : std::optional<std::string>(key);
    if (const ModelPrice* price = prices.price(key)) return price->name;
    return "价格表里没有，不计成本";
}

// cacheHitRate gives a fraction, so 0.9 prints as "90%" with no decimals; a missing rate gives the
// dash.
std::string hitRate(const Tokens& tokens) {
    const std::optional<double> rate = tokens.cacheHitRate();
    if (!rate) return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", *rate * 100);
    return text;
}

}  // namespace tolvane::BreakdownRules
