// The settings page's lines by tables.
#include <gtest/gtest.h>

#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/pages/settings/SettingsRules.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane {
namespace {

// A fixed now in epoch seconds keeps the relative times the same on every run.
constexpr double now = 1'800'000'000;

TEST(SettingsRules, IndexLines) {
    // The expected text is built with the same formatter, so the test does not fix its wording.
    const std::string ago = "上次扫描 " + Fmt::relative(now - 120, now);
    struct Case {
        const char* name;
        StoreStats stats;
        std::optional<IndexSummary> summary;
        std::optional<std::string> coverage, lastScan, errors;
    };
    IndexSummary took;
    took.seconds = 2.04;
    // The StoreStats fields go: files, events, sessions, first day, last day, last scan time,
    // files with errors. The first case shows an empty index gives no lines. Without a summary,
    // the last-scan line has only the time. A summary adds its duration rounded to one decimal, so
    // 2.04 becomes 2.0. The error line appears only when the count is above zero. Without a last
    // day and a scan time, there is no coverage or last-scan line, even with a summary.
    const std::vector<Case> cases{
        {"empty index", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"one day, a scan time without a summary", {3, 12, 2, 20261214, 20261214, now - 120, 0}, std::nullopt,
         "覆盖 20261214 → 20261214", ago, std::nullopt},
        {"a summary of this run, two files with errors", {3, 12, 2, 20261201, 20261214, now - 120, 2}, took,
         "覆盖 20261201 → 20261214", ago + "，用时 2.0 秒", "2 个文件读取时出错（已跳过出错部分）"},
        {"only the first day known", {3, 12, 2, 20261201, std::nullopt, std::nullopt, 0}, took, std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsRules::coverageLine(c.stats), c.coverage);
        EXPECT_EQ(SettingsRules::lastScanLine(c.stats, c.summary, now), c.lastScan);
        EXPECT_EQ(SettingsRules::errorLine(c.stats), c.errors);
    }
    // A rescan that could not write says so, in the words the store gave.
    IndexSummary failed;
    // The store's message is passed through unchanged. A summary without a failure, or no summary
    // at all, gives no line.
    failed.storeFailure = "无法写入索引库 /data/usage.sqlite：database or disk is full (No space left on device)";
    EXPECT_EQ(SettingsRules::storeFailureLine(failed), failed.storeFailure);
    EXPECT_EQ(SettingsRules::storeFailureLine(took), std::nullopt);
    EXPECT_EQ(SettingsRules::storeFailureLine(std::nullopt), std::nullopt);
    EXPECT_EQ(SettingsRules::statsLine({}), "0 个日志文件 · 0 条用量事件 · 0 个会话");
    // Only the event count goes through Fmt::full, while files and sessions are printed raw.
    EXPECT_EQ(SettingsRules::statsLine({12345, 1234567, 4321, {}, {}, {}, 0}),
              "12345 个日志文件 · " + Fmt::full(1234567) + " 条用量事件 · 4321 个会话");
}

TEST(SettingsRules, SourcesFollowTheLocationsAndThePriceHostTheEndpoint) {
    // Rooting the locations at /s makes the expected paths literal. The sources come in the order
    // claude, codex, gemini, each path with its own note.
    const Locations sandbox = Locations::sandbox("/s");
    const auto rows = SettingsRules::sources(sandbox);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (SettingsRules::Source{Agent::claude, "/s/.claude/projects"}));
    EXPECT_EQ(rows[1].path, "/s/.codex/sessions（含 archived_sessions 与 .zst）");
    EXPECT_EQ(rows[2].path, "/s/.gemini/tmp/*/chats · 解析器按公开格式实现，尚未在真实日志上验证");
    // The price line shows only the host of the default catalog endpoint.
    EXPECT_EQ(SettingsRules::priceSource(), "来源 " + Brand::hostOf(PriceCatalog::defaultEndpoint()));
    EXPECT_EQ(SettingsRules::aboutTrailing(), "Tolvane 0.1.0");
    EXPECT_NE(SettingsRules::attribution().find(Brand::website()), std::string::npos);
}

}  // namespace
}  // namespace tolvane
