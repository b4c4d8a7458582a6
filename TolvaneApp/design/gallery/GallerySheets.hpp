#pragma once
// The gallery's sheets: one widget per group of controls, on the canvas colour.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace tolvane::DS::Gallery {

struct Sheet {
    QString name;
    std::function<QWidget*()> build;
};

std::vector<Sheet> sheets();

}  // namespace tolvane::DS::Gallery
