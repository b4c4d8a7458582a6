// The receipt card: its date line, item names and prices, total, torn edge, and what it prints.
#include <gtest/gtest.h>

#include "CardFixtures.hpp"
#include "TolvaneApp/cards/ReceiptCard.hpp"

using namespace tolvane;
using namespace tolvane::card_testing;

// For today with a last timestamp, the subtitle shows opening hours; without it, or for a week, it
// shows a date range; for all, it shows an end date only.
TEST(ReceiptCard, Subtitle) {
    ShareData todayWithTimes = busyRecord(SharePeriod::today);
    ShareData todayWithoutTimes = todayWithTimes;
    // Clearing lastTS alone turns the today subtitle from opening hours into a one-day date range.
    todayWithoutTimes.lastTS.reset();
    ShareData weekWithTimes = busyRecord(SharePeriod::week);  // times only count for today
    ShareData allTime = busyRecord(SharePeriod::all);
    struct Case { ShareData d; const char* want; };
    for (const Case& c : {Case{todayWithTimes, "营业时间 09:00 – 23:00"}, Case{todayWithoutTimes, "2025.12.3 – 12.3"},
                          Case{weekWithTimes, "2025.12.1 – 12.3"}, Case{allTime, "截至 2025.12.3"}})
        EXPECT_EQ(ReceiptCard::subtitle(c.d), QString::fromUtf8(c.want));
}

// Only one known prefix is removed, and only at the start: "my-claude-x" keeps its text,
// "claude-gemini-x" loses just "claude-", and "claude-" alone becomes empty.
TEST(ReceiptCard, ItemDisplayNameDropsOneKnownPrefix) {
    struct Case { const char* name; const char* want; };
    for (const Case& c : {Case{"claude-sonnet-4-5", "sonnet-4-5"}, Case{"my-claude-x", "my-claude-x"},
                          Case{"gemini-2.5-pro", "2.5-pro"}, Case{"claude-gemini-x", "gemini-x"}, Case{"gpt-5", "gpt-5"},
                          Case{"claude-", ""}})
        EXPECT_EQ(ReceiptCard::itemDisplayName(c.name), QString::fromUtf8(c.want)) << c.name;
}

TEST(ReceiptCard, ItemPriceAndTotal) {
    using P = ReceiptCard::ItemPrice;
    struct Case { ShareData::Item item; bool amounts; P want; };
    // Prices have two decimals and no grouping; an unpriced item costing zero reads "未定价" with the
    // second flag set, and with amounts off the item's 50,000 tokens read "5.00 万".
    const std::vector<Case> cases{
        {{"a", 1, 1234.5, 10, true}, true, {"1234.50", false}},    // two decimals, no grouping
        {{"b", 1, 0, 50'000, false}, true, {"未定价", true}},
        {{"c", 1, 0.004, 50'000, false}, true, {"0.00", false}},  // a cost above 0 is shown even unpriced
        {{"d", 1, 0, 0, true}, true, {"0.00", false}},
        {{"b", 1, 0, 50'000, false}, false, {"5.00 万", false}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReceiptCard::itemPrice(c.item, c.amounts), c.want) << c.item.name;

    ShareData d = busyRecord(SharePeriod::week);
    // The receipt total keeps two decimals and no grouping, unlike the ledger's rounded "$1,235+",
    // and keeps the "+" while not fully priced.
    EXPECT_EQ(ReceiptCard::total(d), QStringLiteral("$1234.50+"));
    d.fullyPriced = true;
    // Fully priced at zero cost, the total is "$0.00" with no "+".
    d.cost = 0;
    EXPECT_EQ(ReceiptCard::total(d), QStringLiteral("$0.00"));
}

TEST(ReceiptCard, ZigzagTeethStayInsideTheirRect) {
    // Widths 300 and 301 check teeth that do and do not divide evenly; 5 and 8 are narrower than
    // two teeth.
    for (double width : {300.0, 301.0, 5.0, 8.0}) {
        const QRectF rect(30, 100, width, 6);
        const QPainterPath path = ReceiptCard::zigzag(rect);
        ASSERT_GE(path.elementCount(), 3);
        // The path starts at the rect's bottom-left corner.
        EXPECT_EQ(QPointF(path.elementAt(0)), rect.bottomLeft());
        for (int i = 0; i < path.elementCount(); ++i) {
            EXPECT_GE(path.elementAt(i).x, rect.left()) << width;
            EXPECT_LE(path.elementAt(i).x, rect.right()) << width;
        }
        EXPECT_DOUBLE_EQ(path.elementAt(path.elementCount() - 2).x, rect.right()) << width;  // cut at the edge
        // Only widths of at least 16 hold two whole teeth, so elements 1 and 3 exist as tooth
        // points to measure.
        if (width >= 16) {
            EXPECT_DOUBLE_EQ(path.elementAt(3).x - path.elementAt(1).x, 8);  // teeth 8 apart
        }
    }
}

TEST(ReceiptCard, PrintsTotalAndPricingRemarkOnlyWithAmounts) {
    const auto withAmounts = drawn(busyBundle(), optionsFor(ShareStyle::receipt, SharePeriod::today));
    EXPECT_TRUE(find(withAmounts, QStringLiteral("$1234.50+")));
    EXPECT_TRUE(find(withAmounts, QStringLiteral("按 API 标价折算")));
    EXPECT_TRUE(find(withAmounts, QStringLiteral("非实际账单")));
    const auto unpriced = find(withAmounts, QStringLiteral("未定价"));
    ASSERT_TRUE(unpriced);
    EXPECT_NEAR(unpriced->box.right(), 312, 0.5);  // the price column ends at the receipt's inner edge

    // Both flags off: no amounts and no QR, so there is no total line, no pricing remark and no
    // scan prompt.
    const auto tokensOnly = drawn(busyBundle(), optionsFor(ShareStyle::receipt, SharePeriod::today, false, false));
    EXPECT_FALSE(find(tokensOnly, QStringLiteral("合计")));
    EXPECT_TRUE(find(tokensOnly, QStringLiteral("谢谢惠顾")));
    EXPECT_TRUE(find(tokensOnly, QStringLiteral("400 万")));  // the unpriced item's tokens
    EXPECT_FALSE(contains(tokensOnly, QStringLiteral("扫码")));
}

TEST(ReceiptCard, ALongModelNameIsShortenedInTheMiddle) {
    ShareBundle bundle = busyBundle();
    // The name starts with "claude-", which is dropped for display, so the drawn text starts with
    // "an-extra"; the middle is cut so that the tail "1203" stays.
    bundle.data.at(SharePeriod::week).items = {
        {"claude-an-extraordinarily-long-model-name-that-never-ends-20251203", 7, 12.25, 100, true}};
    const auto log = drawn(bundle, optionsFor(ShareStyle::receipt, SharePeriod::week));
    const auto name = std::find_if(log.begin(), log.end(), [](const DrawnText& t) { return t.text.startsWith("an-extra"); });
    ASSERT_NE(name, log.end());
    EXPECT_TRUE(name->text.contains(QStringLiteral("…")));
    EXPECT_TRUE(name->text.endsWith(QStringLiteral("1203")));
    const auto calls = find(log, QStringLiteral("×7"));
    const auto price = find(log, QStringLiteral("12.25"));
    ASSERT_TRUE(calls && price);
    // Columns keep their order without overlap: name, then call count, then price, with the price
    // right-aligned at 312.
    EXPECT_LT(name->box.right(), calls->box.left());
    EXPECT_LT(calls->box.right(), price->box.left());
    EXPECT_NEAR(price->box.right(), 312, 0.5);
}

TEST(ReceiptCard, AnEmptyRecordPrintsZeros) {
    const auto log = drawn(ShareBundle{}, optionsFor(ShareStyle::receipt, SharePeriod::month));
    EXPECT_TRUE(find(log, QStringLiteral("$0.00")));
    // An empty month record prints exactly two runs reading "0", and no call counts since it has
    // no items.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const DrawnText& t) { return t.text == QStringLiteral("0"); }), 2);
    EXPECT_FALSE(contains(log, QStringLiteral("×")));
}
