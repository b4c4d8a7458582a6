#include <gtest/gtest.h>

#include "TolvaneCLI/CliArgs.hpp"
#include "TolvaneCLI/HelpText.hpp"
#include "TolvaneCLI/TextCells.hpp"
#include "TolvaneCore/base/Text.hpp"

using namespace tolvane::cli;

TEST(TextCells, PadCountsWideScalarsTwice) {
    struct Case {
        std::string text;
        size_t width;
        bool left;
        std::string expected;
    };
    const Case cases[] = {
        {"调用", 9, false, "     调用"},
        {"Codex", 12, true, "Codex       "},
        {std::string(40, 'x'), 34, true, std::string(40, 'x')},  // never cut
        {"", 3, true, "   "},
    };
    for (const auto& c : cases) EXPECT_EQ(pad(c.text, c.width, c.left), c.expected) << c.text;

    const std::pair<const char*, size_t> widths[] = {
        {"\u2E80", 1}, {"\u2E81", 2}, {"\u26A0\uFE0F", 3}, {"…·→", 3}, {"abc", 3}, {"合计", 4}, {"😀", 2},
    };
    for (const auto& [text, width] : widths) EXPECT_EQ(displayWidth(text), width) << text;
}

TEST(TextCells, GroupedNumbers) {
    EXPECT_EQ(fmt(1234567), "1,234,567");
    EXPECT_EQ(fmt(0), "0");
    EXPECT_EQ(fmt(-1234), "-1,234");
}

TEST(TextCells, CharactersAndPathComponents) {
    EXPECT_EQ(tolvane::Text::characterCount("e\u0301👨‍👩‍👧x"), 3u);
    EXPECT_EQ(tolvane::Text::prefix("ab👨‍👩‍👧cd", 3), "ab👨‍👩‍👧");
    EXPECT_EQ(tolvane::Text::suffix("ab👨‍👩‍👧cd", 3), "👨‍👩‍👧cd");
    EXPECT_EQ(tolvane::Text::suffix("ab", 5), "ab");
    EXPECT_EQ(tolvane::Text::lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(tolvane::Text::lastPathComponent("/a/b"), "b");
    EXPECT_EQ(tolvane::Text::lastPathComponent(""), "");
    EXPECT_EQ(format("%.1f%%", 12.25), "12.2%");
}

TEST(CliArgs, OptionRules) {
    CliArgs a({"--db", "a", "--db", "b", "--by", "--json", "--days=3", "--root"});
    EXPECT_EQ(a.option("--db"), "a");
    EXPECT_EQ(a.option("--by"), "--json");
    EXPECT_TRUE(a.flag("--json"));
    EXPECT_FALSE(a.option("--days"));
    EXPECT_FALSE(a.option("--root"));  // its only occurrence is the last element
    EXPECT_FALSE(a.flag("--JSON"));
}

TEST(CliArgs, DecimalParse) {
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"+3", 3},       {"3", 3},          {"-2", -2},        {"0", 0},
        {"3d", {}},      {" 3", {}},        {"3 ", {}},        {"", {}},
        {"0x10", {}},    {"+", {}},         {"99999999999999999999", {}},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseDecimal(text), expected) << text;
}

TEST(HelpText, ExactLines) {
    const std::string help = helpText();
    EXPECT_EQ(help.rfind("Tolvane 0.1.0 — AI 编程工具用量与账号管家\n", 0), 0u);
    EXPECT_NE(help.find("\n  tolvane-cli scan [--reset]            增量扫描本机会话日志\n"), std::string::npos);
    EXPECT_EQ(help.find("procs"), std::string::npos);
    EXPECT_EQ(help.substr(help.rfind('\n') + 1),
              "通用选项：--db PATH 指定索引库；--root DIR 把所有数据目录指到一个沙盒目录（测试用）");
}
