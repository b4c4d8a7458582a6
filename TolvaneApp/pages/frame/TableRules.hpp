#pragma once
// Pure rules shared by the usage and sessions tables: the sort a header click leads to, the stable order
// of rows under one sort key, the widths of fixed and flexible columns, and the money text of a row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::TableRules {

/// The column the rows are ordered by and the direction.
struct SortKey {
    int column = 0;
    bool ascending = true;
    friend bool operator==(const SortKey&, const SortKey&) = default;
};

/// The sort after a click on `clicked`: a column not sortable changes nothing, the sorted column flips its
/// direction, any other sortable column becomes the key in ascending order.
SortKey nextSort(SortKey current, int clicked, bool sortable);

/// A column's width: fixed at `min` when there is no ideal width, else at least `min`, `ideal` when the
/// room allows and growing without limit.
struct WidthSpec {
    int min = 0;
    std::optional<int> ideal;
};

/// The widths of the columns in `available` pixels: fixed columns keep their width; flexible columns
/// share what is left, in proportion to their ideal widths above it and between their minimum and ideal
/// widths below it, never below the minimum. The widths fill `available` exactly whenever a flexible
/// column exists and the minimums fit.
std::vector<int> columnWidths(const std::vector<WidthSpec>& columns, int available);

/// The money text of a row: "—" when the cost is 0 and some tokens are unpriced, else the cost followed
/// by "+" when any token is unpriced.
std::string costText(double cost, int64_t unpricedTokens);

/// Indices 0..n-1 ordered by `keyOf(i)` (any type with `<`), ascending or descending; rows with equal
/// keys keep their index order in both directions. Texts given as std::string_view compare by bytes,
/// which for UTF-8 is code-point order.
template <class KeyOf>
std::vector<uint32_t> stableOrder(size_t n, bool ascending, KeyOf&& keyOf) {
    using Key = decltype(keyOf(size_t{}));
    std::vector<std::pair<Key, uint32_t>> keyed;
    keyed.reserve(n);
    for (size_t i = 0; i < n; ++i) keyed.emplace_back(keyOf(i), static_cast<uint32_t>(i));
    if (ascending)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    std::vector<uint32_t> order;
    order.reserve(n);
    for (const auto& k : keyed) order.push_back(k.second);
    return order;
}

}  // namespace tolvane::TableRules
