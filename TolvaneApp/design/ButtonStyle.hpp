#pragma once
// The capsule button's kinds and sizes as pure rules: colours by kind and pressed state, opacity by
// enabled and pressed state, paddings and font by size.
#include <QFont>

#include <optional>

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane::DS {

enum class ButtonKind { primary, secondary, ghost, danger };
enum class ButtonSize { regular, small };

struct ButtonColors {
    Palette::Token label;
    std::optional<Palette::Token> background;  // none: clear
    std::optional<Palette::Token> border;      // a 1 px border inside the capsule's edge
    friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};

ButtonColors buttonColors(ButtonKind kind, bool pressed);
/// Enabled: 0.75 while pressed, else 1. Disabled: 0.4 whatever the pressed state.
double buttonOpacity(bool enabled, bool pressed);

struct ButtonPadding {
    double horizontal;
    double vertical;
};
ButtonPadding buttonPadding(ButtonSize size);
QFont buttonFont(ButtonSize size);

}  // namespace tolvane::DS
