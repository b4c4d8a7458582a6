/*
 * Builds the settings page's descriptive strings from Locations, StoreStats, the last IndexSummary
 * and the PriceCatalog as plain std::string functions. An empty optional means the line is left
 * out, and SettingsView decides from that which index lines to show.
 */
#include "TolvaneApp/pages/settings/SettingsRules.hpp"

#include <charconv>

#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane::SettingsRules {

std::vector<Source> sources(const Locations& locations) {
    // Each path is the tool's base folder from Locations plus a fixed subfolder, followed by a
    // note on what is read there, shown as one text.
    return {{Agent::claude, locations.claudeDir + "/projects"},
            {Agent::codex, locations.codexHome + "/sessions（含 archived_sessions 与 .zst）"},
            {Agent::gemini, locations.geminiHome + "/tmp" + "/*/chats · 解析器按公开格式实现，尚未在真实日志上验证"}};
}

std::string statsLine(const StoreStats& stats) {
    return std::to_string(stats.files) + " 个日志文件 · " + Fmt::full(stats.events) + " 条用量事件 · " +
           std::to_string(stats.sessions) + " 个会话";
}

std::optional<std::string> coverageLine(const StoreStats& stats) {
    // Both ends are needed; a range with only one known day gives no line.
    if (!stats.firstDay || !stats.lastDay) return std::nullopt;
    // The day keys are printed as raw integers, without date formatting.
    return "覆盖 " + std::to_string(*stats.firstDay) + " → " + std::to_string(*stats.lastDay);
}

std::optional<std::string> lastScanLine(const StoreStats& stats, const std::optional<IndexSummary>& summary, double now) {
    if (!stats.lastIndexed) return std::nullopt;
    // The relative time is computed from the now passed in, so it is only as fresh as the caller's
    // call.
    std::string line = "上次扫描 " + Fmt::relative(*stats.lastIndexed, now);
    if (summary) {
        // One decimal with a point whatever the user's locale.
        char digits[64];
        // to_chars is used for one fixed decimal with a point whatever the locale, e.g. 12.0 gives
        // "12.0". If the value does not fit in the buffer, the error branch yields an empty number
        // instead of reading past it.
        const auto end = std::to_chars(digits, digits + sizeof digits, summary->seconds, std::chars_format::fixed, 1);
        line += "，用时 " + std::string(digits, end.ec == std::errc() ? end.ptr : digits) + " 秒";
    }
    return line;
}

std::optional<std::string> errorLine(const StoreStats& stats) {
    // Zero or fewer errors give no line.
    if (stats.fileErrors < 1) return std::nullopt;
    return std::to_string(stats.fileErrors) + " 个文件读取时出错（已跳过出错部分）";
}

std::optional<std::string> storeFailureLine(const std::optional<IndexSummary>& summary) {
    if (!summary) return std::nullopt;
    return summary->storeFailure;
}

std::string pricesLine(const PriceCatalog& prices) {
    // The count is the number of models in the catalogue, and the date is the catalogue's fetched
    // text as stored.
    return std::to_string(prices.models().size()) + " 个模型 · 数据日期 " + prices.fetched();
}

// Only the host of the default endpoint is shown, not the full address.
std::string priceSource() { return "来源 " + Brand::hostOf(PriceCatalog::defaultEndpoint()); }

std::string aboutTrailing() { return std::string(Brand::name) + " " + std::string(Brand::version); }

std::string attribution() {
    return "为同时使用 Claude Code、Codex 和 Gemini CLI 的开发者而做 · " + Brand::website();
}

}  // namespace tolvane::SettingsRules
