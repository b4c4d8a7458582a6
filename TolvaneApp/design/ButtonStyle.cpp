/*
 * Maps button kinds and sizes to colour tokens, opacity, padding and font as pure functions that
 * hold no widget state.
 */
#include "TolvaneApp/design/ButtonStyle.hpp"

#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

ButtonColors buttonColors(ButtonKind kind, bool pressed) {
    using Palette::Token;
    switch (kind) {
        case ButtonKind::primary: return {Token::onAction, Token::action, std::nullopt};
        case ButtonKind::secondary: return {Token::ink, Token::surface, Token::fillStrong};
        case ButtonKind::ghost:
            // Ghost buttons are clear until pressed, when they take the fill token.
            return {Token::ink, pressed ? std::optional<Token>(Token::fill) : std::nullopt, std::nullopt};
        case ButtonKind::danger: return {Token::critical, Token::surface, Token::fillStrong};
    }
    // Reached only for a value outside the enum's named kinds.
    return {Token::ink, std::nullopt, std::nullopt};
}

double buttonOpacity(bool enabled, bool pressed) {
    if (!enabled) return 0.4;
    return pressed ? 0.75 : 1.0;
}

ButtonPadding buttonPadding(ButtonSize size) {
    return size == ButtonSize::small ? ButtonPadding{12, 5} : ButtonPadding{16, 7};
}

QFont buttonFont(ButtonSize size) { return size == ButtonSize::small ? Typo::label() : Typo::bodyMedium(); }

}  // namespace tolvane::DS
