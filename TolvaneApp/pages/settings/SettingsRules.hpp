#pragma once
// Pure rules of the settings page: the tools' source folders and the lines that describe the index,
// the price catalogue and the product.
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"
#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

namespace tolvane::SettingsRules {

/// One tool's source row: the tool and the folder its logs are read from, with what is read there.
struct Source {
    Agent agent;
    std::string path;
    friend bool operator==(const Source&, const Source&) = default;
};
std::vector<Source> sources(const Locations& locations);

/// "F 个日志文件 · E 条用量事件 · S 个会话" (the events grouped).
std::string statsLine(const StoreStats& stats);
/// "覆盖 first → last" with the raw day keys; none unless both days are known.
std::optional<std::string> coverageLine(const StoreStats& stats);
/// "上次扫描 <relative>", with "，用时 %.1f 秒" when this run has a rescan summary; none before any scan.
std::optional<std::string> lastScanLine(const StoreStats& stats, const std::optional<IndexSummary>& summary, double now);
/// "N 个文件读取时出错（已跳过出错部分）"; none without errors.
std::optional<std::string> errorLine(const StoreStats& stats);

/// The last rescan's failure to write the ledger (naming the database and the system's reason); none when
/// it stored everything or before any rescan of this run.
std::optional<std::string> storeFailureLine(const std::optional<IndexSummary>& summary);

/// "N 个模型 · 数据日期 X".
std::string pricesLine(const PriceCatalog& prices);
/// "来源 " and the host of the catalogue's download address.
std::string priceSource();
/// "Tolvane 0.1.0".
std::string aboutTrailing();
/// The product's line of credit, with its web address.
std::string attribution();

inline constexpr const char* sourcesTrailing = "只读本机文件，不经过任何代理或网关";
inline constexpr const char* indexNote =
    "索引只是原始日志的缓存。CLI 清理掉旧会话后，这里的历史用量仍然保留；重建索引会丢掉这部分。";
inline constexpr const char* pricesNote =
    "成本按官方 API 标价折算（含缓存读写与长上下文加价档）。刷新只发一个不带任何个人信息的请求。";
inline constexpr const char* aboutNote = "令牌档案存放在系统密钥环；本应用不上传任何用量、会话内容或账号信息。";
inline constexpr const char* rebuildTitle = "重建索引？";
inline constexpr const char* rebuildMessage =
    "会清空索引并重新扫描全部日志（原始日志不受影响）。已被 CLI 清理掉的历史会话用量将无法恢复。";

}  // namespace tolvane::SettingsRules
