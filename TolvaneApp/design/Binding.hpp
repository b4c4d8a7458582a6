#pragma once
// A two-way binding to a value the caller owns: the control reads it when it draws and writes it when the
// user changes it. The app model's properties are bound by passing a getter and a setter.
#include <functional>

namespace tolvane::DS {

template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

}  // namespace tolvane::DS
