#include <gtest/gtest.h>

#include "TolvaneCLI/ReportLines.hpp"

using namespace tolvane;
using namespace tolvane::cli;

TEST(ReportLines, AccountLines) {
    AccountIdentity none{Agent::codex};
    EXPECT_EQ(accountLine(none), "Codex        (未登录)                           -              ");
    AccountIdentity full{Agent::claude, true, "a@example.org", "Claude Max 20x", "k", std::nullopt, "通过官网订阅"};
    EXPECT_EQ(accountLine(full),
              "Claude Code  a@example.org                      Claude Max 20x 通过官网订阅");
}

TEST(ReportLines, QuotaLines) {
    QuotaSnapshot s{Agent::codex, "abcde", std::string("pro"), 1797249600.0,
                    {QuotaWindow{"5 小时", 37.4, 300, 1797256800.0}, QuotaWindow{"每周", 58, {}, {}}}, {}};
    auto lines = quotaLines(s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Codex · ChatGPT Pro", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" · 账号 abcde… · 观测于 "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("  5 小时    已用 37%  重置 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "  每周      已用 58%  重置 -");

    QuotaSnapshot longAccount{Agent::claude, "0123456789abcdef", std::nullopt, 0, {}, {}};
    EXPECT_NE(quotaLines(longAccount)[0].find("Claude Code · - · 账号 01234567… · "), std::string::npos);
}

TEST(ReportLines, AlertLines) {
    UsageBaseline empty;
    auto lines = alertLines(AlertRules::rules(AlertRules::Preset::strict), empty, {});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "基线（近 14 天）：高峰小时 数据不足 · 平日 数据不足 · 0 个活跃小时 / 0 个活跃日");
    EXPECT_EQ(lines[1], "规则：严格");
    EXPECT_EQ(lines[2], "当前没有预警");

    AlertRules custom;
    custom.spike.enabled = !custom.spike.enabled;
    UsageBaseline known;
    known.peakHour = 123456;
    known.typicalDay = 5000;
    known.activeHours = 30;
    known.activeDays = 6;
    UsageAlert alert;
    alert.severity = AlertSeverity::critical;
    alert.title = "标题";
    alert.message = "正文";
    lines = alertLines(custom, known, {alert});
    EXPECT_EQ(lines[0], "基线（近 14 天）：高峰小时 12.3 万 · 平日 5000 · 30 个活跃小时 / 6 个活跃日");
    EXPECT_EQ(lines[1], "规则：自定义");
    EXPECT_EQ(lines[2], "[紧急] 标题\n    正文");
}

TEST(ReportLines, ProcessLines) {
    EXPECT_EQ(procsLine(Agent::claude, {}), "Claude Code: 0 个进程在运行");
    EXPECT_EQ(procsLine(Agent::codex, {"12 codex", "34 codex"}), "Codex: 2 个进程在运行（12 codex、34 codex…）");
    std::vector<std::string> eight;
    for (int i = 1; i <= 8; ++i) eight.push_back(std::to_string(i) + " gemini");
    EXPECT_EQ(procsLine(Agent::gemini, eight),
              "Gemini CLI: 8 个进程在运行（1 gemini、2 gemini、3 gemini、4 gemini、5 gemini、6 gemini…）");
}
