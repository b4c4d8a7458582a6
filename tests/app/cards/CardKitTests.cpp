// The card kit: copy-line choice, kicker and date texts, fonts, the frame's size and colours, the footer
// and the QR badge.
#include <gtest/gtest.h>

#include <QDate>
#include <QPainter>

#include <climits>

#include "CardFixtures.hpp"
#include "TolvaneApp/cards/CardFont.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneApp/cards/QRCode.hpp"
#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneCore/base/Brand.hpp"

using namespace tolvane;
using namespace tolvane::card_testing;

// pick wraps the index into the list size in both directions. For example -4 lands on "c", and 7
// mod 3 = 1 lands on "b". INT64_MIN and INT64_MAX both land on "b" (-2^63 ≡ 1 and 2^63-1 ≡ 1 mod
// 3), so the extremes must not overflow.
TEST(CardText, PickWrapsTheIndexBothWays) {
    const std::vector<std::string> three{"a", "b", "c"};
    struct Case { int64_t index; const char* want; };
    for (const Case& c : {Case{0, "a"}, Case{3, "a"}, Case{-1, "c"}, Case{-4, "c"}, Case{7, "b"},
                          Case{INT64_MIN, "b"}, Case{INT64_MAX, "b"}})
        EXPECT_EQ(CardText::pick(three, c.index), QString::fromUtf8(c.want)) << c.index;
    // An empty list yields an empty string instead of dividing by a size of zero.
    EXPECT_EQ(CardText::pick({}, 5), QString());
}

TEST(CardText, KickerByPeriod) {
    struct Case { ShareData d; const char* want; };
    // With no start day, the week kicker uses the end day for both ends ("12/3 – 12/3").
    ShareData weekWithoutStart(SharePeriod::week, 20251203, std::nullopt);
    // With no first day, the all-time kicker carries no date at all. Once firstDay is set, it
    // reads "2025.3.1 至今".
    ShareData allWithoutFirst(SharePeriod::all, 20251203, std::nullopt);
    ShareData allWithFirst = allWithoutFirst;
    allWithFirst.firstDay = 20250301;
    const std::vector<Case> cases{
        {ShareData(SharePeriod::today, 20251203, 20251203), "12 月 3 日 · 我和 AI 的今天"},
        {ShareData(SharePeriod::week, 20251203, 20251201), "12/1 – 12/3 · 我和 AI 的这一周"},
        {weekWithoutStart, "12/3 – 12/3 · 我和 AI 的这一周"},
        {ShareData(SharePeriod::month, 20251203, 20251201), "12 月 · 我和 AI 的这个月"},
        {ShareData(SharePeriod::year, 20251203, 20250101), "2025 · 我和 AI 的这一年"},
        {allWithoutFirst, "我和 AI 的全部时光"},
        {allWithFirst, "2025.3.1 至今 · 我和 AI"},
    };
    for (const Case& c : cases) EXPECT_EQ(CardText::kicker(c.d), QString::fromUtf8(c.want));
}

// Day keys are yyyymmdd integers, formatted with the given pattern.
TEST(CardText, DatesAndClockTimes) {
    EXPECT_EQ(CardText::date(20250301, QStringLiteral("yyyy.MM.dd")), QStringLiteral("2025.03.01"));
    // The empty record's key 0, or any key that is no day, dates the current day instead of failing.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy.M.d"));
    // 20251340 has month 13, and -5 is negative; neither is a real day.
    for (int key : {0, 20251340, -5}) EXPECT_EQ(CardText::date(key, QStringLiteral("yyyy.M.d")), today) << key;
    EXPECT_EQ(CardText::clock(1764752400), QStringLiteral("09:00"));  // TZ=UTC
    // 1764802799.9 is 22:59:59.9 UTC. The clock truncates to the minute and does not round up to
    // 23:00.
    EXPECT_EQ(CardText::clock(1764802799.9), QStringLiteral("22:59"));
}

TEST(CardText, MoneyFigureCarriesPlusOnlyWhenNotFullyPriced) {
    ShareData d(SharePeriod::week, 20251203, 20251201);
    d.cost = 12.5;
    d.tokens = 54'321;
    EXPECT_EQ(CardText::figure(d, true), QStringLiteral("$12.50"));
    d.fullyPriced = false;
    EXPECT_EQ(CardText::figure(d, true), QStringLiteral("$12.50+"));
    EXPECT_EQ(CardText::figure(d, false), QStringLiteral("5.43 万"));
}

// firstInstalled returns the first listed family that the predicate accepts. With nothing
// installed, the Song, Kai and hand faces all fall back to the display font at the same pixel
// size.
TEST(CardFont, SongAndKaiFacesFallBackToTheDisplayFont) {
    const auto none = [](const QString&) { return false; };
    const auto only = [](QString name) { return [name](const QString& f) { return f == name; }; };
    EXPECT_EQ(CardFont::firstInstalled({"A", "B", "C"}, only("B")), std::optional<QString>("B"));
    EXPECT_EQ(CardFont::firstInstalled({"A"}, none), std::nullopt);

    const QFont display = DS::Typo::display(19, QFont::Normal);
    for (const QFont& f : {CardFont::zh(19, false, none), CardFont::zh(19, true, none), CardFont::hand(19, none)}) {
        EXPECT_EQ(f.families(), display.families());
        EXPECT_EQ(f.weight(), QFont::Normal);  // medium is not kept by the fallback
        EXPECT_DOUBLE_EQ(DS::pixelSize(f), 19);
    }
    // When the serif face is installed, the bold request is kept.
    const QFont song = CardFont::zh(36, true, only("Noto Serif CJK SC"));
    EXPECT_EQ(song.families().value(0), QStringLiteral("Noto Serif CJK SC"));
    EXPECT_EQ(song.weight(), QFont::Bold);
}

// Each of the four styles is rendered twice, once with a full bundle and once with an empty one.
// The cards are 360×450 points, exported at scale 3 to 1080×1350 with no alpha channel. Both
// opposite corners must show the style's own background colour.
TEST(ShareCard, EveryStyleIsExactlyTheExportSizeOnItsOwnBackground) {
    struct Case { ShareStyle style; QColor background; };
    for (const Case& c : {Case{ShareStyle::ledger, CardInk::paper()}, Case{ShareStyle::receipt, CardInk::counter()},
                          Case{ShareStyle::persona, CardInk::night()}, Case{ShareStyle::summary, CardInk::mist()}})
        for (const ShareBundle& bundle : {busyBundle(), ShareBundle{}}) {
            const QImage image = renderCard(bundle, optionsFor(c.style, SharePeriod::week));
            EXPECT_EQ(image.size(), QSize(1080, 1350));
            EXPECT_FALSE(image.hasAlphaChannel());
            EXPECT_EQ(image.pixelColor(0, 0), c.background) << rawValue(c.style);
            EXPECT_EQ(image.pixelColor(1079, 1349), c.background) << rawValue(c.style);
        }
}

TEST(ShareCard, LooksTheSameInTheLightAndDarkAppearance) {
    for (ShareStyle style : ShareStyleInfo::allCases) {
        const ShareOptions options = optionsFor(style, SharePeriod::today);
        DS::Appearance::instance().setForced(DS::Scheme::light);
        const QImage light = renderCard(busyBundle(), options, 1);
        DS::Appearance::instance().setForced(DS::Scheme::dark);
        const QImage dark = renderCard(busyBundle(), options, 1);
        // The forced scheme is cleared again, so that later tests see the normal appearance.
        DS::Appearance::instance().setForced(std::nullopt);
        EXPECT_EQ(light, dark) << rawValue(style);
    }
}

// A bundle without the chosen period falls back to periodRecord's empty record (day 0, no start).
// That record still draws "$0.00" and the month kicker.
TEST(ShareCard, AMissingPeriodDrawsTheEmptyRecordNotAnEmptyPicture) {
    ShareBundle bundle = busyBundle();
    bundle.data.erase(SharePeriod::month);
    const auto log = drawn(bundle, optionsFor(ShareStyle::ledger, SharePeriod::month));
    EXPECT_TRUE(find(log, QStringLiteral("$0.00")));
    EXPECT_TRUE(contains(log, QStringLiteral("我和 AI 的这个月")));
    EXPECT_EQ(periodRecord(bundle, SharePeriod::month), ShareData(SharePeriod::month, 0, std::nullopt));
}

TEST(ShareCard, TextIsPlacedInCardPointsWhateverTheDevice) {
    // A preview on a 144-dpi screen and the exported image must lay the card out alike.
    const ShareBundle bundle = busyBundle();
    const ShareOptions options = optionsFor(ShareStyle::ledger, SharePeriod::week);
    std::vector<DrawnText> exported, onScreen;
    renderCard(bundle, options, 3, &exported);
    QImage screen(360, 450, QImage::Format_RGB32);
    // 5669 dots per metre × 0.0254 m per inch ≈ 144 dpi.
    screen.setDotsPerMeterX(5669);  // 144 dpi
    screen.setDotsPerMeterY(5669);
    QPainter painter(&screen);
    paintCard(painter, bundle, options, &onScreen);
    painter.end();
    // Both paths must log the same runs in the same order. Their boxes must agree in card points:
    // within half a point for position, and within one point for width.
    ASSERT_EQ(exported.size(), onScreen.size());
    for (size_t i = 0; i < exported.size(); ++i) {
        EXPECT_EQ(exported[i].text, onScreen[i].text);
        EXPECT_NEAR(exported[i].box.left(), onScreen[i].box.left(), 0.5) << exported[i].text.toStdString();
        EXPECT_NEAR(exported[i].box.width(), onScreen[i].box.width(), 1.0) << exported[i].text.toStdString();
        EXPECT_NEAR(exported[i].box.top(), onScreen[i].box.top(), 0.5) << exported[i].text.toStdString();
    }
}

// All four on/off combinations are tried. The pricing note follows showAmounts. The scan text and
// the website host follow showQRCode.
TEST(CardFooter, NoteAndBadgeFollowTheOptions) {
    const QString note = CardText::pricingNote();
    const QString scan = QStringLiteral("扫码下载");
    struct Case { bool amounts, qr; };
    for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        const auto log = drawn(busyBundle(), optionsFor(ShareStyle::ledger, SharePeriod::week, c.amounts, c.qr));
        EXPECT_EQ(find(log, note).has_value(), c.amounts) << c.amounts << c.qr;
        EXPECT_EQ(find(log, scan).has_value(), c.qr) << c.amounts << c.qr;
        EXPECT_EQ(find(log, QString::fromStdString(Brand::websiteHost())).has_value(), c.qr);
        const auto name = find(log, QStringLiteral("Tolvane"));
        ASSERT_TRUE(name);
        // 24 card points from the left edge, whatever the options.
        EXPECT_DOUBLE_EQ(name->box.left(), 24);  // the name stays at the leading edge
    }
}

TEST(QRBadge, EncodesTheReservedAddressAndIsDrawnOnlyWhenAsked) {
    const std::string site = Brand::website();
    EXPECT_TRUE(Brand::websiteHost().ends_with(".example") || Brand::websiteHost().ends_with("example.org") ||
                Brand::websiteHost().ends_with("example.com"))
        << site;  // a reserved name, never someone else's site
    const QImage qr = QRCode::image(QString::fromStdString(site));
    ASSERT_FALSE(qr.isNull());
    // The smallest QR symbol is 21 modules wide, and the image adds at least one module of border
    // on each side.
    EXPECT_GE(qr.width(), 21 + 2);
    EXPECT_EQ(qr.width(), qr.height());
    // An empty text gives a null image instead of a badge.
    EXPECT_TRUE(QRCode::image(QString()).isNull());

    // Dark pixels inside the badge's tile (bottom right of the content box) only with the badge on.
    auto darkPixels = [](bool qrOn) {
        const QImage image = renderCard(busyBundle(), optionsFor(ShareStyle::ledger, SharePeriod::week, true, qrOn));
        int dark = 0;
        // The 46-point tile ends at card point (336, 430). Its bounds are multiplied by 3 to reach
        // image pixels at the export scale.
        for (int y = (430 - 46) * 3; y < 430 * 3; ++y)
            for (int x = (336 - 46) * 3; x < 336 * 3; ++x) dark += qGray(image.pixel(x, y)) < 60;
        return dark;
    };
    // The tile covers 46 × 46 × 9 = 19,044 pixels, and more than a fifth of them (3,808) must be
    // dark.
    EXPECT_GT(darkPixels(true), 46 * 46 * 9 / 5);
    EXPECT_EQ(darkPixels(false), 0);
}
