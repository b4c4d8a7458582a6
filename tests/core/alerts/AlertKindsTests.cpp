/*
 * Checks the alert vocabulary: exact lookups of alert kinds, severities and quota window kinds
 * from their raw forms, their titles, how a quota window is classed, and how a UsageAlert goes to
 * JSON and back, including which members may be absent and which forms make the whole decode fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TolvaneCore/alerts/AlertKinds.hpp"

using namespace tolvane;
using nlohmann::json;

TEST(AlertKind, RawValuesAreExact) {
    EXPECT_EQ(alertKindFromRaw("longRun"), AlertKind::longRun);
    EXPECT_EQ(alertKindFromRaw("quotaPace"), AlertKind::quotaPace);
    // Lookup is whole-string and case-sensitive: a different case, a prefix such as "quota" or the
    // empty string all give an empty optional.
    for (const char* bad : {"longrun", "Spike", "", "quota"}) EXPECT_FALSE(alertKindFromRaw(bad)) << bad;
    // Every case in allCases must come back from its own rawValue, so a kind added without a
    // matching raw string fails here.
    for (AlertKind k : AlertKindInfo::allCases) EXPECT_EQ(alertKindFromRaw(rawValue(k)), k);
    EXPECT_EQ(title(AlertKind::projects), "同时消耗的项目过多");
    EXPECT_EQ(title(AlertKind::quotaThreshold), "额度提醒");
}

TEST(AlertSeverity, RangeAndOrder) {
    // -1 and 3 fall outside the accepted range; the comparisons below need the enum ordered info <
    // warning < critical.
    EXPECT_FALSE(alertSeverityFromRaw(3));
    EXPECT_FALSE(alertSeverityFromRaw(-1));
    EXPECT_EQ(alertSeverityFromRaw(2), AlertSeverity::critical);
    EXPECT_GT(AlertSeverity::critical, AlertSeverity::warning);
    EXPECT_GT(AlertSeverity::warning, AlertSeverity::info);
    EXPECT_EQ(title(AlertSeverity::warning), "注意");
}

TEST(QuotaWindowKind, LengthDecidesElseTheLabel) {
    struct Case {
        const char* label;
        std::optional<int64_t> minutes;
        QuotaWindowKind expected;
    };
    // A known length wins over the label: 1440 minutes is still fiveHour, 1441 is weekly, and the
    // weekly label with 300 minutes reads as fiveHour; only without a length does the label
    // decide, and more text after the weekly label still reads as weekly.
    const Case cases[] = {
        {"x", 1440, QuotaWindowKind::fiveHour},
        {"x", 1441, QuotaWindowKind::weekly},
        {"每周", 300, QuotaWindowKind::fiveHour},
        {"每周 (含超额)", std::nullopt, QuotaWindowKind::weekly},
        {"5 小时", std::nullopt, QuotaWindowKind::fiveHour},
    };
    for (const auto& c : cases) {
        QuotaWindow w{c.label, 10, c.minutes, std::nullopt};
        EXPECT_EQ(QuotaWindowKindInfo::of(w), c.expected) << c.label << " " << c.minutes.value_or(-1);
    }
    EXPECT_EQ(quotaWindowKindFromRaw("weekly"), QuotaWindowKind::weekly);
    EXPECT_FALSE(quotaWindowKindFromRaw("Weekly"));
    EXPECT_EQ(title(QuotaWindowKind::fiveHour), "5 小时额度");
}

namespace {
// Fills both optional members, agent and window, and gives value a fraction (85.5) so the round
// trip shows doubles come back exactly.
UsageAlert sampleAlert() {
    return UsageAlert{"quota:2:主窗口:2833339:85", AlertKind::quotaThreshold, AlertSeverity::warning,
                      "Codex 主窗口额度 85%", "Codex 的主窗口额度已用 85%。", Agent::codex, 85.5, 85,
                      QuotaWindowKind::weekly};
}
}  // namespace

TEST(UsageAlert, JSONRoundTripAndAbsentMembers) {
    auto full = sampleAlert();
    auto j = full.toJSON();
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["agent"], 2);
    EXPECT_EQ((*j)["window"], "weekly");
    auto back = UsageAlert::fromJSON(*j);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);

    UsageAlert bare{"spike", AlertKind::spike, AlertSeverity::critical, "用量突增", "m", std::nullopt, 3e7, 2e7,
                    std::nullopt};
    auto bj = bare.toJSON();
    ASSERT_TRUE(bj);
    // Absent optionals are left out of the JSON rather than written as null.
    EXPECT_FALSE(bj->contains("agent"));
    EXPECT_FALSE(bj->contains("window"));
    (*bj)["agent"] = nullptr;
    (*bj)["window"] = nullptr;
    (*bj)["extra"] = "ignored";
    // Reading back treats explicit nulls as absent and ignores the unknown "extra" member.
    auto bareBack = UsageAlert::fromJSON(*bj);
    ASSERT_TRUE(bareBack);
    EXPECT_EQ(*bareBack, bare);

    auto other = full;
    other.message += "!";
    EXPECT_NE(other, full);
}

// Each row breaks one member of a valid alert; an out-of-range, mistyped or unknown value, a
// fractional severity included, makes fromJSON return nothing rather than a partial alert.
TEST(UsageAlert, UnreadableForms) {
    const json good = *sampleAlert().toJSON();
    const std::pair<const char*, json> changes[] = {
        {"severity", 3},   {"severity", -1},     {"severity", "1"}, {"kind", "longrun"}, {"agent", 4},
        {"agent", 0},      {"window", "daily"},  {"value", "85"},   {"title", 7},        {"severity", 1.5},
    };
    for (const auto& [key, value] : changes) {
        json j = good;
        j[key] = value;
        EXPECT_FALSE(UsageAlert::fromJSON(j)) << key << "=" << value.dump();
    }
    // Apart from agent and window, every member is required.
    for (const char* key : {"id", "kind", "severity", "title", "message", "value", "threshold"}) {
        json j = good;
        j.erase(key);
        EXPECT_FALSE(UsageAlert::fromJSON(j)) << "without " << key;
    }
    json whole = good;
    whole["value"] = 85;  // a number without fraction is still a value
    EXPECT_TRUE(UsageAlert::fromJSON(whole));
}

// NaN and infinity have no JSON form, so toJSON gives nothing for the whole alert; a is reset
// between checks so each case breaks one number only.
TEST(UsageAlert, NonFiniteNumbersAreNotWritten) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto a = sampleAlert();
        a.value = bad;
        EXPECT_FALSE(a.toJSON());
        a = sampleAlert();
        a.threshold = bad;
        EXPECT_FALSE(a.toJSON());
    }
}
