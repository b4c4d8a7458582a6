/*
 * Turns colour tokens into concrete QColors. Each token maps to a DynamicColor holding a light and
 * a dark sRGB value with alphas. Every accessor resolves against Appearance::currentIsDark() at
 * call time, so a repaint after an appearance change picks up the other set. The tool (agent)
 * colours and their tile tints follow the same light/dark scheme through their own switches.
 */
#include "TolvaneApp/design/Palette.hpp"

#include "TolvaneApp/design/Appearance.hpp"

namespace tolvane::DS {

// The bytes are taken as red, green and blue from high to low and each scaled to 0…1. For example,
// 0xFF8000 gives 1.0, about 0.502 and 0.
QColor srgb(uint32_t rgb, double alpha) {
    return QColor::fromRgbF(static_cast<float>(((rgb >> 16) & 0xFF) / 255.0),
                            static_cast<float>(((rgb >> 8) & 0xFF) / 255.0),
                            static_cast<float>((rgb & 0xFF) / 255.0), static_cast<float>(alpha));
}

QColor DynamicColor::resolve(bool isDark) const {
    return isDark ? srgb(dark, darkAlpha) : srgb(light, lightAlpha);
}

namespace Palette {

namespace {
// Values shared by several tokens: the ink-based tokens vary only in alpha, and action and
// onAction reuse the ink and canvas pairs.
constexpr uint32_t inkRGB = 0x030302, inkDarkRGB = 0xF7F5F2, canvasRGB = 0xFCF9F7, canvasDarkRGB = 0x141413;
}

DynamicColor dynamic(Token token) {
    switch (token) {
        case Token::canvas: return {canvasRGB, canvasDarkRGB};
        case Token::surface: return {0xFFFFFF, 0x1F1F1D};
        case Token::overlay: return {0xFFFFFF, 0x262624};
        case Token::ink: return {inkRGB, inkDarkRGB};
        // The secondary, tertiary and disabled inks keep the ink's hue and differ only in alpha,
        // with separate alphas for light and dark.
        case Token::inkSecondary: return {inkRGB, inkDarkRGB, 0.64, 0.68};
        case Token::inkTertiary: return {inkRGB, inkDarkRGB, 0.56, 0.5};
        case Token::inkDisabled: return {inkRGB, inkDarkRGB, 0.28, 0.3};
        // On dark, hairline, the fills and the gridline use white at low alpha, while on light
        // they use ink at low alpha.
        case Token::hairline: return {inkRGB, 0xFFFFFF, 0.09, 0.1};
        case Token::fill: return {inkRGB, 0xFFFFFF, 0.045, 0.07};
        case Token::fillStrong: return {inkRGB, 0xFFFFFF, 0.085, 0.12};
        case Token::action: return {inkRGB, inkDarkRGB};
        case Token::onAction: return {canvasRGB, canvasDarkRGB};
        case Token::tintCream: return {0xFFF3E7, 0x2B241B};
        case Token::tintPeach: return {0xFCE8E0, 0x2E201B};
        case Token::good: return {0x3F8850, 0x5FB873};
        case Token::warning: return {0xB8860B, 0xE0B341};
        case Token::critical: return {0xBB433A, 0xE66960};
        case Token::goodText: return {0x2E7542, 0x5FB873};
        case Token::warningText: return {0x8A6200, 0xE0B341};
        case Token::gridline: return {inkRGB, 0xFFFFFF, 0.07, 0.08};
    }
    // Reached only for a value outside the enumerators; it falls back to plain ink.
    return {inkRGB, inkDarkRGB};
}

DynamicColor agentDynamic(Agent agent) {
    switch (agent) {
        case Agent::claude: return {0x2A78D6, 0x3987E5};
        case Agent::codex: return {0xEB6834, 0xD95926};
        case Agent::gemini: return {0x1BAF7A, 0x199E70};
    }
    return {0x2A78D6, 0x3987E5};
}

DynamicColor agentTintDynamic(Agent agent) {
    switch (agent) {
        case Agent::claude: return {0xE3EEFB, 0x16263B};
        case Agent::codex: return {0xFCE8E0, 0x3A2218};
        case Agent::gemini: return {0xE2F3E5, 0x16302A};
    }
    return {0xE3EEFB, 0x16263B};
}

// Appearance is read on every call, so a colour kept from an earlier call does not follow a later
// switch.
QColor color(Token token) { return dynamic(token).resolve(Appearance::currentIsDark()); }

QColor canvas() { return color(Token::canvas); }
QColor surface() { return color(Token::surface); }
QColor overlay() { return color(Token::overlay); }
QColor ink() { return color(Token::ink); }
QColor inkSecondary() { return color(Token::inkSecondary); }
QColor inkTertiary() { return color(Token::inkTertiary); }
QColor inkDisabled() { return color(Token::inkDisabled); }
QColor hairline() { return color(Token::hairline); }
QColor fill() { return color(Token::fill); }
QColor fillStrong() { return color(Token::fillStrong); }
QColor action() { return color(Token::action); }
QColor onAction() { return color(Token::onAction); }
QColor tintCream() { return color(Token::tintCream); }
QColor tintPeach() { return color(Token::tintPeach); }
QColor good() { return color(Token::good); }
QColor warning() { return color(Token::warning); }
QColor critical() { return color(Token::critical); }
QColor goodText() { return color(Token::goodText); }
QColor warningText() { return color(Token::warningText); }
QColor gridline() { return color(Token::gridline); }

// Tool colours resolve the same way as tokens, against the current appearance at call time.
QColor agent(Agent a) { return agentDynamic(a).resolve(Appearance::currentIsDark()); }
QColor agentTint(Agent a) { return agentTintDynamic(a).resolve(Appearance::currentIsDark()); }

}  // namespace Palette
}  // namespace tolvane::DS
