#pragma once
// Segmented controls and text tabs over any value type with equality: the options' values are mapped to
// indexes; a selection equal to none of them selects nothing.
#include <memory>
#include <utility>
#include <vector>

#include "TolvaneApp/design/Binding.hpp"
#include "TolvaneApp/design/ChoiceRow.hpp"
#include "TolvaneApp/design/SelectionRules.hpp"

namespace tolvane::DS {

namespace detail {
template <class Row, class T>
Row* makeChoiceRow(std::vector<std::pair<T, QString>> options, Binding<T> selection, bool compact, QWidget* parent) {
    auto shared = std::make_shared<const std::vector<std::pair<T, QString>>>(std::move(options));
    QStringList titles;
    for (const auto& option : *shared) titles << option.second;
    auto current = [shared, get = selection.get]() { return get ? selectedIndex(*shared, get()) : -1; };
    auto pick = [shared, set = selection.set](int index) {
        if (set && index >= 0 && index < static_cast<int>(shared->size())) set((*shared)[static_cast<size_t>(index)].first);
    };
    return new Row(titles, current, pick, compact, parent);
}
}  // namespace detail

template <class T>
DSSegmented* makeSegmented(std::vector<std::pair<T, QString>> options, Binding<T> selection, bool compact,
                           QWidget* parent = nullptr) {
    return detail::makeChoiceRow<DSSegmented>(std::move(options), std::move(selection), compact, parent);
}

template <class T>
DSTextTabs* makeTextTabs(std::vector<std::pair<T, QString>> options, Binding<T> selection, bool compact,
                         QWidget* parent = nullptr) {
    return detail::makeChoiceRow<DSTextTabs>(std::move(options), std::move(selection), compact, parent);
}

}  // namespace tolvane::DS
