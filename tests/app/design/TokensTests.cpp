/*
 * Checks the design tokens and their rendering helpers against fixed values: every palette colour
 * in light and dark, agent colours and tints, appearance switching and scheme resolution, shadow
 * layers and margins, font faces, sizes and digit widths, symbol names, and the stretched shadow
 * mask. DynamicColor holds a light and a dark colour with their alphas, and resolve picks one by a
 * dark flag; Palette's plain accessors follow the Appearance singleton, so the test that forces a
 * scheme puts light back before it ends. The font tests depend on the fonts installed where they
 * run and name DejaVu Serif and Noto Sans CJK SC.
 */
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/Typography.hpp"

using namespace tolvane;
using namespace tolvane::DS;
using Palette::Token;

namespace {
// Builds the expected QRgb from a 0xRRGGBB value and an alpha in 0..1 by rounding alpha × 255, so
// resolve is expected to round alpha the same way.
QRgb rgba(uint32_t rgb, double alpha) { return qRgba((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, qRound(alpha * 255)); }
}  // namespace

TEST(DesignTokens, EveryPaletteTokenInLightAndDark) {
    struct Row { Token token; uint32_t light; double la; uint32_t dark; double da; };
    const Row rows[] = {
        {Token::canvas, 0xFCF9F7, 1, 0x141413, 1},          {Token::surface, 0xFFFFFF, 1, 0x1F1F1D, 1},
        {Token::overlay, 0xFFFFFF, 1, 0x262624, 1},         {Token::ink, 0x030302, 1, 0xF7F5F2, 1},
        {Token::inkSecondary, 0x030302, 0.64, 0xF7F5F2, 0.68}, {Token::inkTertiary, 0x030302, 0.56, 0xF7F5F2, 0.5},
        {Token::inkDisabled, 0x030302, 0.28, 0xF7F5F2, 0.3}, {Token::hairline, 0x030302, 0.09, 0xFFFFFF, 0.1},
        {Token::fill, 0x030302, 0.045, 0xFFFFFF, 0.07},     {Token::fillStrong, 0x030302, 0.085, 0xFFFFFF, 0.12},
        {Token::action, 0x030302, 1, 0xF7F5F2, 1},          {Token::onAction, 0xFCF9F7, 1, 0x141413, 1},
        {Token::tintCream, 0xFFF3E7, 1, 0x2B241B, 1},       {Token::tintPeach, 0xFCE8E0, 1, 0x2E201B, 1},
        {Token::good, 0x3F8850, 1, 0x5FB873, 1},            {Token::warning, 0xB8860B, 1, 0xE0B341, 1},
        {Token::critical, 0xBB433A, 1, 0xE66960, 1},        {Token::goodText, 0x2E7542, 1, 0x5FB873, 1},
        {Token::warningText, 0x8A6200, 1, 0xE0B341, 1},     {Token::gridline, 0x030302, 0.07, 0xFFFFFF, 0.08},
    };
    // Fails as soon as Palette gains a token that has no row here.
    ASSERT_EQ(std::size(rows), size_t(Palette::tokenCount));
    for (const Row& r : rows) {
        const DynamicColor c = Palette::dynamic(r.token);
        SCOPED_TRACE(static_cast<int>(r.token));
        // Compares the stored fields, in the order light, dark, light alpha, dark alpha, and then
        // both resolved colours, so the data and the conversion are each covered.
        EXPECT_EQ(c, (DynamicColor{r.light, r.dark, r.la, r.da}));
        EXPECT_EQ(c.resolve(false).rgba(), rgba(r.light, r.la));
        EXPECT_EQ(c.resolve(true).rgba(), rgba(r.dark, r.da));
    }
}

TEST(DesignTokens, ToolColoursAndTints) {
    struct Row { Agent agent; DynamicColor color, tint; };
    // Agent rows give only the two colours and rely on DynamicColor's remaining fields taking
    // their defaults.
    const Row rows[] = {{Agent::claude, {0x2A78D6, 0x3987E5}, {0xE3EEFB, 0x16263B}},
                        {Agent::codex, {0xEB6834, 0xD95926}, {0xFCE8E0, 0x3A2218}},
                        {Agent::gemini, {0x1BAF7A, 0x199E70}, {0xE2F3E5, 0x16302A}}};
    for (const Row& r : rows) {
        EXPECT_EQ(Palette::agentDynamic(r.agent), r.color);
        EXPECT_EQ(Palette::agentTintDynamic(r.agent), r.tint);
    }
    // Codex's tint equals the peach token in light but not in dark, so the two must stay separate
    // values.
    const DynamicColor codexTint = Palette::agentTintDynamic(Agent::codex), peach = Palette::dynamic(Token::tintPeach);
    EXPECT_EQ(codexTint.resolve(false), peach.resolve(false));
    EXPECT_NE(codexTint.resolve(true), peach.resolve(true));
}

TEST(DesignTokens, TokensFollowTheAppearanceWhenItChanges) {
    Appearance& appearance = Appearance::instance();
    int changes = 0;
    // The lambda captures locals of this test, so the connection is dropped before it returns.
    auto connection = QObject::connect(&appearance, &Appearance::changed, [&] { ++changes; });
    appearance.setForced(Scheme::light);
    const QColor light = Palette::ink();
    appearance.setForced(Scheme::dark);
    // Palette::ink() must read the current scheme on each call rather than keep a value from first
    // use.
    EXPECT_EQ(Palette::ink(), Palette::dynamic(Token::ink).resolve(true));
    EXPECT_NE(Palette::ink(), light);
    // At least one, which allows the first setForced to emit or not depending on the scheme before
    // it.
    EXPECT_GE(changes, 1);
    // Restores light so later tests in the same process start from the same scheme.
    appearance.setForced(Scheme::light);
    QObject::disconnect(connection);
}

TEST(DesignTokens, AppearanceSourcesInOrder) {
    // Only 1 and 2 map to a scheme; any other portal value, 0 included, gives no answer.
    EXPECT_EQ(schemeFromPortal(1), Scheme::dark);
    EXPECT_EQ(schemeFromPortal(2), Scheme::light);
    EXPECT_EQ(schemeFromPortal(0), std::nullopt);
    EXPECT_EQ(schemeFromPortal(7), std::nullopt);
    // resolveScheme takes the first of its three arguments that is present and falls back to light
    // when all are empty.
    EXPECT_EQ(resolveScheme(Scheme::light, Scheme::dark, Scheme::dark), Scheme::light);
    EXPECT_EQ(resolveScheme(std::nullopt, Scheme::dark, Scheme::light), Scheme::dark);
    EXPECT_EQ(resolveScheme(std::nullopt, std::nullopt, Scheme::dark), Scheme::dark);
    EXPECT_EQ(resolveScheme(std::nullopt, std::nullopt, std::nullopt), Scheme::light);
}

TEST(DesignTokens, ShadowLevels) {
    const auto card = shadowLayers(Elevation::card, true), raised = shadowLayers(Elevation::raised, true);
    // With the flag true the opacities are 0.027 and 0.024 for the card and 0.048 and 0.042 for
    // raised; with it false, layers compare whole as opacity and two further numbers.
    EXPECT_NEAR(card[0].opacity, 0.027, 1e-12);
    EXPECT_NEAR(card[1].opacity, 0.024, 1e-12);
    EXPECT_NEAR(raised[0].opacity, 0.048, 1e-12);
    EXPECT_NEAR(raised[1].opacity, 0.042, 1e-12);
    EXPECT_EQ(shadowLayers(Elevation::card, false)[1], (ShadowLayer{0.04, 12, 6}));
    EXPECT_EQ(shadowLayers(Elevation::raised, false)[0], (ShadowLayer{0.08, 5, 3}));
    // QMarginsF is left, top, right, bottom, so both shadows extend further below the shape than
    // above it.
    EXPECT_EQ(shadowMargins(Elevation::card), QMarginsF(12, 6, 12, 18));
    EXPECT_EQ(shadowMargins(Elevation::raised), QMarginsF(28, 12, 28, 44));
}

TEST(DesignFonts, DisplayFacesFollowTheWeightRule) {
    struct Row { QFont::Weight asked; bool bold; };
    const Row rows[] = {{QFont::Normal, false}, {QFont::Medium, true}, {QFont::DemiBold, true}, {QFont::Bold, true}};
    for (const Row& r : rows) {
        // QFontInfo reports the face actually matched: asking for Normal must keep the regular
        // face, while Medium or heavier must land on a face of at least Bold.
        const QFontInfo info(Typo::display(20, r.asked));
        EXPECT_EQ(info.weight() >= QFont::Bold, r.bold) << r.asked << " gave " << info.styleName().toStdString();
        EXPECT_EQ(info.family(), "DejaVu Serif");
    }
    EXPECT_EQ(QFontInfo(Typo::sectionTitle()).weight(), QFont::Bold);  // medium takes the bold face
    EXPECT_EQ(QFontInfo(Typo::leadNumber()).weight(), QFont::Normal);
}

TEST(DesignFonts, SizesAreLogicalPixels) {
    struct Row { QFont font; double px; };
    const Row rows[] = {{Typo::pageTitle(), 30}, {Typo::body(), 13}, {Typo::overline(), 10.5}, {Icon::large(), 14},
                        {Typo::display(13.44, QFont::Bold), 13.44}};
    for (const Row& r : rows) {
        // pixelSize reads the size the font was built with and is checked exactly, while the
        // matched size is whole pixels, hence 0.5 tolerance for 10.5 and 13.44.
        EXPECT_NEAR(pixelSize(r.font), r.px, 1e-9);
        EXPECT_NEAR(QFontInfo(r.font).pixelSize(), r.px, 0.5);
    }
}

TEST(DesignFonts, DigitsAdvanceEquallyInEveryNumberFont) {
    const QFont fonts[] = {Typo::leadNumber(), Typo::heroNumber(), Typo::tileNumber(), Typo::cardNumber(),
                           Typo::metric(),     Typo::body(),       Typo::bodyMedium(), Typo::caption(),
                           Typo::captionMedium(), Typo::label(),   Typo::display(13.44, QFont::Bold)};
    for (const QFont& f : fonts) {
        const QFontMetricsF m(f);
        SCOPED_TRACE(QFontInfo(f).family().toStdString());
        // Equal advances for 1 and 8, and for 1111 and 0000, mean every listed font has digits of
        // one width, so numbers in columns line up.
        EXPECT_DOUBLE_EQ(m.horizontalAdvance("1"), m.horizontalAdvance("8"));
        EXPECT_DOUBLE_EQ(m.horizontalAdvance("1111"), m.horizontalAdvance("0000"));
    }
}

// Once the appearance starts, the stock controls (menus, tooltips) draw Chinese with the simplified
// Chinese glyph forms of the design's text face, whatever face the locale would pick (the tests run in
// the C locale, where the platform's default face takes the Japanese forms).
TEST(DesignFonts, StockControlsWriteChineseInTheDesignFace) {
    // start() must run before the application font is read.
    Appearance::instance().start();
    // Draws the three characters at 24 px in black on white so two fonts can be compared pixel for
    // pixel, which catches a change of glyph forms that font names would not.
    auto draw = [](QFont font) {
        font.setPixelSize(24);
        QImage image(120, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(4, 30, QStringLiteral("直骨删"));
        return image;
    };
    QFont simplified;
    simplified.setFamilies({QStringLiteral("Noto Sans CJK SC")});
    EXPECT_EQ(draw(QGuiApplication::font()), draw(simplified));
    // The application font is also expected at 13 px, the body size checked above.
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).pixelSize(), 13);
}

TEST(DesignSymbols, EverySymbolTheControlsUseExists) {
    for (const char* name : {"info.circle.fill", "exclamationmark.triangle.fill", "exclamationmark.octagon.fill", "eye",
                             "eye.slash", "minus", "plus"})
        EXPECT_TRUE(Symbol::exists(name)) << name;
    // An unknown name must report false.
    EXPECT_FALSE(Symbol::exists("no.such.symbol"));
}

TEST(DesignTokens, ALargeShadowIsTheSmallOneStretchedPixelForPixel) {
    // The stretched mask of a large rounded rectangle matches blurring the whole shape, within one step of
    // alpha, for whole and fractional sizes at one and two device pixels per point.
    const struct {
        QSizeF size;
        double corner, radius, dpr;
    } cases[] = {
        {{300, 200}, 16, 12, 1}, {{940, 420.5}, 16, 28, 1}, {{120.25, 333}, 10, 5, 2}, {{64, 900}, 16, 12, 1.5},
        {{30, 20}, 8, 12, 1},  // too small to stretch: blurred whole
    };
    for (const auto& c : cases) {
        int pad = 0, wholePad = 0;
        // pad is an out-parameter filled by each helper; equal pads and sizes must hold before the
        // pixel loop, which would otherwise compare mismatched images.
        const QImage stretched = blurredMask(c.size, c.corner, c.radius, 0.5, c.dpr, pad);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), c.size), c.corner, c.corner);
        const QImage whole = blurredShape(shape, c.radius, 0.5, c.dpr, wholePad);
        ASSERT_EQ(pad, wholePad);
        ASSERT_EQ(stretched.size(), whole.size()) << c.size.width() << "x" << c.size.height();
        // worst keeps the largest alpha difference over all pixels; more than 1 fails.
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(stretched.pixel(x, y)) - qAlpha(whole.pixel(x, y))));
        EXPECT_LE(worst, 1) << c.size.width() << "x" << c.size.height() << " at " << c.dpr;
    }
}
