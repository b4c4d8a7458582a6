/*
 * Computes row layout and marking rules with no widgets involved. These are the ledger row's
 * column spans, a font shrunk to fit a width, the icon, colour and name for each alert severity,
 * and the texts of the e-mail visibility button.
 */
#include "TolvaneApp/design/RowRules.hpp"

#include <algorithm>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
constexpr double rowSpacing = 12, minSpacer = 8, minValueWidth = 64;
constexpr double smallestScale = 0.7, scaleStep = 0.02;
}  // namespace

// Example: a width of 300, a share of 40 and a value of 50 give valueW 64 and valueX 236. The
// share sits at 236 − 12 − 40 = 184. The name is clamped to 184 − 32 = 152 and never exceeds the
// requested nameW or drops below 0.
LedgerColumns ledgerColumns(double width, double nameW, std::optional<double> shareW, double valueW) {
    LedgerColumns c;
    c.valueW = std::max(minValueWidth, valueW);
    c.valueX = width - c.valueW;
    double right = c.valueX;
    if (shareW) {
        c.shareW = *shareW;
        c.shareX = right - rowSpacing - c.shareW;
        right = c.shareX;
    }
    c.nameX = 0;
    c.nameW = std::clamp(right - rowSpacing - minSpacer - rowSpacing, 0.0, nameW);
    return c;
}

QFont fittedFont(const QFont& base, const QString& text, double width) {
    const double px = pixelSize(base);
    QFont f = base;
    // Tries 16 scales, from 1.0 down to 0.70 in 0.02 steps. The tolerance keeps 0.70 in the loop
    // despite the rounding built up by repeated subtraction.
    for (double scale = 1.0; scale >= smallestScale - 1e-9; scale -= scaleStep) {
        f = font(px * scale, static_cast<QFont::Weight>(base.weight()), base.families());
        if (textWidth(f, text) <= width) return f;
    }
    // When nothing fits, the smallest size is returned and the text may still overflow.
    return font(px * smallestScale, static_cast<QFont::Weight>(base.weight()), base.families());
}

SeverityStyle severityStyle(AlertSeverity severity) {
    using Palette::Token;
    // The displayed name comes from title(severity) in every case, including the fallback.
    const std::string_view name = title(severity);
    const QString shown = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    switch (severity) {
        case AlertSeverity::info: return {"info.circle.fill", Token::inkSecondary, shown};
        case AlertSeverity::warning: return {"exclamationmark.triangle.fill", Token::warningText, shown};
        case AlertSeverity::critical: return {"exclamationmark.octagon.fill", Token::critical, shown};
    }
    // Reached only for a value outside the enumerators; it gets the info mark.
    return {"info.circle.fill", Token::inkSecondary, shown};
}

EmailButtonTexts emailButtonTexts(bool addressesHidden, bool labeled) {
    EmailButtonTexts t;
    if (addressesHidden) {
        // Fields in order: symbol, label, tooltip and accessible name, with one set for each
        // visibility state.
        t = {"eye.slash", QString::fromUtf8("已隐藏邮箱"), QString::fromUtf8("显示邮箱"), QString::fromUtf8("显示邮箱")};
    } else {
        t = {"eye", QString::fromUtf8("隐藏邮箱"), QString::fromUtf8("隐藏邮箱（截图、投屏时用）"),
             QString::fromUtf8("隐藏邮箱")};
    }
    // An unlabelled button keeps its symbol, tooltip and accessible name but drops the label.
    if (!labeled) t.label.reset();
    return t;
}

}  // namespace tolvane::DS
