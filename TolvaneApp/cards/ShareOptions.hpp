#pragma once
// What selects and tunes a share card: its style and the options the share dialog sets.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "TolvaneCore/share/ShareData.hpp"

namespace tolvane {

enum class ShareStyle { ledger, receipt, persona, summary };

namespace ShareStyleInfo {
inline constexpr std::array<ShareStyle, 4> allCases{ShareStyle::ledger, ShareStyle::receipt, ShareStyle::persona,
                                                    ShareStyle::summary};
}
/// "ledger", "receipt", "persona", "summary"; also the style's id.
std::string_view rawValue(ShareStyle style);
std::optional<ShareStyle> shareStyleFromRaw(std::string_view text);
/// "年鉴", "小票", "人格", "汇总".
std::string_view title(ShareStyle style);

struct ShareOptions {
    ShareStyle style = ShareStyle::ledger;
    /// Ignored by the summary card, which shows several periods.
    SharePeriod period = SharePeriod::week;
    /// Off: token counts replace the money figures and the pricing note is hidden.
    bool showAmounts = true;
    /// Only the persona card reads it: it may name the top project.
    bool showProjects = false;
    bool showQRCode = true;
    /// Which copy line a card shows; any integer wraps around the candidates.
    int64_t lineIndex = 0;
    friend bool operator==(const ShareOptions&, const ShareOptions&) = default;
};

}  // namespace tolvane
