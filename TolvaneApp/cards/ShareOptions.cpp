/*
 * Converts a ShareStyle to its stored raw name and its Chinese title, and raw names back to
 * styles.
 */
#include "TolvaneApp/cards/ShareOptions.hpp"

namespace tolvane {

std::string_view rawValue(ShareStyle style) {
    switch (style) {
    case ShareStyle::ledger: return "ledger";
    case ShareStyle::receipt: return "receipt";
    case ShareStyle::persona: return "persona";
    case ShareStyle::summary: return "summary";
    }
    // Reached only for a value outside the named cases, which then reads as ledger.
    return "ledger";
}

std::optional<ShareStyle> shareStyleFromRaw(std::string_view text) {
    // The reverse lookup scans `allCases` against `rawValue`, so both directions use the same
    // names. Unknown text gives none.
    for (ShareStyle style : ShareStyleInfo::allCases)
        if (rawValue(style) == text) return style;
    return std::nullopt;
}

std::string_view title(ShareStyle style) {
    switch (style) {
    case ShareStyle::ledger: return "年鉴";
    case ShareStyle::receipt: return "小票";
    case ShareStyle::persona: return "人格";
    case ShareStyle::summary: return "汇总";
    }
    return "年鉴";
}

}  // namespace tolvane
