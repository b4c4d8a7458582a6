// The persona card: kicker, hour bars, statistics, the project gate and what it draws.
#include <gtest/gtest.h>

#include "CardFixtures.hpp"
#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneApp/cards/PersonaCard.hpp"
#include "TolvaneCore/share/ShareCopy.hpp"

using namespace tolvane;
using namespace tolvane::card_testing;

// The kicker names "today" for today and the year for year; week, month and all name the record's
// month.
TEST(PersonaCard, KickerShowsTheMonthExceptForTodayAndYear) {
    struct Case { SharePeriod period; const char* want; };
    for (const Case& c : {Case{SharePeriod::today, "今天 · 我的 AI 协作人格"}, Case{SharePeriod::week, "12 月 · 我的 AI 协作人格"},
                          Case{SharePeriod::month, "12 月 · 我的 AI 协作人格"}, Case{SharePeriod::year, "2025 年 · 我的 AI 协作人格"},
                          Case{SharePeriod::all, "12 月 · 我的 AI 协作人格"}})
        EXPECT_EQ(PersonaCard::kicker(busyRecord(c.period)), QString::fromUtf8(c.want));
}

TEST(PersonaCard, HourBarHeights) {
    // An all-zero day must not divide by its zero maximum: every bar gets the minimum height of 2.
    std::array<int64_t, 24> hours{};
    for (double h : PersonaCard::hourBarHeights(hours)) EXPECT_EQ(h, 2);  // a quiet day: every bar 2 high
    hours[14] = 4000;
    hours[9] = 2000;
    hours[3] = 1;
    // Heights scale by the busiest hour: 4000 maps to 40 and 2000 to 20, while 1 would scale to
    // 0.01 and is raised to the minimum of 2.
    const auto heights = PersonaCard::hourBarHeights(hours);
    EXPECT_EQ(heights[14], 40);
    EXPECT_EQ(heights[9], 20);
    EXPECT_EQ(heights[3], 2);
    EXPECT_EQ(heights[0], 2);
}

TEST(PersonaCard, Stats) {
    using Pairs = std::vector<std::pair<QString, QString>>;
    // A cost of 12.5 with amounts on is expected as "$12.50+", with two decimals and a "+" while
    // not fully priced.
    ShareData today = busyRecord(SharePeriod::today);
    today.cost = 12.5;
    ShareData week = busyRecord(SharePeriod::week);
    struct Case { ShareData d; bool amounts; Pairs want; };
    // With amounts off, the first stat becomes the token count, and week shows active days out of
    // the period's days instead of online hours.
    const std::vector<Case> cases{
        {today, true, {{"$12.50+", "等价成本"}, {"3 小时", "在线"}, {"连续 2 天", "没停过"}}},
        {week, false, {{"1.54 亿", "token"}, {"3 / 3 天", "都在"}, {"连续 2 天", "没停过"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(PersonaCard::stats(c.d, c.amounts), c.want);
}

// A project is named only when showProjects is on and the record has a topProject; either one
// missing gives nullopt.
TEST(PersonaCard, NamesTheTopProjectOnlyWhenAllowed) {
    ShareData withTop = busyRecord(SharePeriod::month);
    ShareData withoutTop = withTop;
    withoutTop.topProject.reset();
    ShareOptions on = optionsFor(ShareStyle::persona, SharePeriod::month);
    on.showProjects = true;
    // optionsFor leaves showProjects off, so this is the "not allowed" case.
    const ShareOptions off = optionsFor(ShareStyle::persona, SharePeriod::month);
    EXPECT_EQ(PersonaCard::projectName(withTop, on), std::optional<std::string>("orbit"));
    EXPECT_EQ(PersonaCard::projectName(withTop, off), std::nullopt);
    EXPECT_EQ(PersonaCard::projectName(withoutTop, on), std::nullopt);
}

TEST(PersonaCard, AxisMarksThePeakHourOnlyWhenThereIsOne) {
    ShareBundle bundle = busyBundle();
    const auto log = drawn(bundle, optionsFor(ShareStyle::persona, SharePeriod::week));
    const auto peak = find(log, QStringLiteral("14 点最忙"));
    ASSERT_TRUE(peak);
    // The peak label is centred on the card's middle, (24 + 336) / 2 = 180, not on the bar of hour
    // 14.
    EXPECT_NEAR(peak->box.center().x(), 180, 0.5);
    // joined concatenates the runs, so the persona title is found even when it is wrapped over
    // several runs.
    EXPECT_TRUE(joined(log).contains(
        QString::fromStdString(ShareCopy::persona(bundle.data.at(SharePeriod::week), std::nullopt).title)));

    // A default bundle has no busiest hour, so no peak label is drawn, but the axis still runs
    // from 24 to 336.
    const auto empty = drawn(ShareBundle{}, optionsFor(ShareStyle::persona, SharePeriod::week));
    EXPECT_FALSE(contains(empty, QStringLiteral("最忙")));
    const auto zero = find(empty, QStringLiteral("0 点")), last = find(empty, QStringLiteral("23 点"));
    ASSERT_TRUE(zero && last);
    EXPECT_NEAR(zero->box.left(), 24, 0.01);
    EXPECT_NEAR(last->box.right(), 336, 0.5);
}

// With the project named, a long name lengthens the persona line: it shrinks, or is cut with "…", so that
// its last line always ends at least 12 above the hour bars; a short line keeps its size and reads whole.
TEST(PersonaCard, TheCopyKeepsClearOfTheHourBars) {
    // The long name has hyphens where it may break, the 160 x's have no break point, and the
    // repeated Chinese phrase makes a very long name without spaces.
    const std::string longName = "a-project-with-a-rather-long-name-indeed";
    const std::string unbroken(160, 'x');
    std::string chinese;
    for (int i = 0; i < 12; ++i) chinese += "一个名字很长的项目";
    // whole means the copy must read complete at size 16, cut means it must end in "…", and either
    // accepts a smaller size or a cut.
    enum class Expect { whole, either, cut };
    struct Case {
        std::string project;
        int lineIndex;
        bool qr;
        Expect expect;
    };
    const std::vector<Case> cases{
        {"orbit", 0, true, Expect::whole},       {"orbit", 1, false, Expect::whole},
        {longName, 0, true, Expect::either},     {longName, 1, true, Expect::either},
        {longName + "-" + longName, 1, true, Expect::either},
        {unbroken, 0, true, Expect::cut},        {unbroken, 1, false, Expect::cut},
        {chinese, 1, true, Expect::cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project + " line " + std::to_string(c.lineIndex));
        ShareBundle bundle = busyBundle();
        // Every period's record gets the project, so whichever record the card draws from carries
        // it.
        for (auto& [period, d] : bundle.data) d.topProject = ShareData::TopProject{c.project, 0.8};
        // Amounts stay on, and c.qr decides whether the QR code takes room at the bottom.
        ShareOptions options = optionsFor(ShareStyle::persona, SharePeriod::month, true, c.qr);
        options.showProjects = true;
        options.lineIndex = c.lineIndex;
        const auto log = drawn(bundle, options);
        const SharePersona persona = ShareCopy::persona(bundle.data.at(SharePeriod::month), c.project);
        // The expected copy is picked the same way the card picks it, through ShareCopy::persona
        // and CardText::pick with the same lineIndex.
        const QString copy = CardText::pick(persona.lines, c.lineIndex);

        std::vector<DrawnText> lines;  // the copy's runs: pieces of the line, the last maybe cut with "…"
        for (const DrawnText& t : log) {
            // A trailing "…" is dropped before matching, so a cut last run still counts as part of
            // the copy.
            const QString piece = t.text.endsWith(QStringLiteral("…")) ? t.text.chopped(1) : t.text;
            if (!piece.isEmpty() && copy.contains(piece)) lines.push_back(t);
        }
        ASSERT_FALSE(lines.empty());
        const auto zero = find(log, QStringLiteral("0 点"));
        ASSERT_TRUE(zero);
        // The bars' top is derived from the "0 点" axis label: its top, minus a 5 gap, minus the
        // bar area's height.
        const double barsTop = zero->box.top() - 5 - PersonaCard::barAreaHeight;
        for (const DrawnText& t : lines) EXPECT_LE(t.box.bottom(), barsTop - PersonaCard::copyGap + 0.01) << t.text.toStdString();

        QString read;
        for (const DrawnText& t : lines) read += t.text;
        // Spaces are ignored in the comparison, because wrapping may add or drop them at line
        // breaks.
        const bool whole = QString(read).remove(QLatin1Char(' ')) == QString(copy).remove(QLatin1Char(' '));
        if (c.expect == Expect::whole) {
            EXPECT_TRUE(whole) << read.toStdString();
            EXPECT_EQ(lines.front().size, 16);
        }
        if (c.expect == Expect::cut) {
            EXPECT_FALSE(whole);
        }
        // Any copy that does not read whole, including the either cases, must show its cut with a
        // final "…".
        if (!whole) {
            EXPECT_TRUE(lines.back().text.endsWith(QStringLiteral("…"))) << lines.back().text.toStdString();
        }
    }
}
