/*
 * Builds fonts from logical pixel sizes, converting them to points through the primary screen's
 * logical DPI so that pixelSize() can reverse the conversion. Typo and Icon are fixed presets on
 * the system or serif families, with display weights snapped by displayFace(). lineHeight() and
 * baselineInBox() derive the line box from the pixel size.
 */
#include "TolvaneApp/design/Typography.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tolvane::DS {

namespace {
double logicalDpi() {
    // Without a QGuiApplication or a screen, 96 DPI is assumed. At 96 DPI, 13 px becomes 9.75 pt.
    if (qGuiApp)
        if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
    return 96.0;
}

QFont systemFont(double px, QFont::Weight weight) { return font(px, weight, systemFamilies()); }
}  // namespace

QStringList systemFamilies() { return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")}; }
QStringList serifFamilies() { return {QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif CJK SC")}; }

QFont font(double px, QFont::Weight weight, const QStringList& families) {
    QFont f;
    // The families are tried in list order, so later entries cover the glyphs the earlier ones
    // lack.
    f.setFamilies(families);
    f.setWeight(weight);
    f.setPointSizeF(px * 72.0 / logicalDpi());
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

double pixelSize(const QFont& f) {
    // An explicit pixel size wins. Otherwise the point conversion is reversed, for example 9.75 *
    // 96 / 72 = 13.
    if (f.pixelSize() > 0) return f.pixelSize();
    return f.pointSizeF() * logicalDpi() / 72.0;
}

// For example, pageTitle asks for DemiBold, which is at least Medium and so becomes Bold.
QFont::Weight displayFace(QFont::Weight weight) { return weight < QFont::Medium ? QFont::Normal : QFont::Bold; }

// For example, 13 px gives round(15.86) = 16.
double lineHeight(const QFont& f) { return std::round(pixelSize(f) * 1.22); }

// For example, 13 px in a box centred at y 8 puts the baseline at 12.68.
double baselineInBox(const QRectF& box, const QFont& f) { return box.center().y() + 0.36 * pixelSize(f); }

namespace Typo {
QFont display(double size, QFont::Weight weight) { return font(size, displayFace(weight), serifFamilies()); }

QFont pageTitle() { return display(30, QFont::DemiBold); }
QFont leadNumber() { return display(54, QFont::Normal); }
QFont heroNumber() { return display(34, QFont::DemiBold); }
QFont tileNumber() { return display(26, QFont::DemiBold); }
QFont cardNumber() { return display(20, QFont::DemiBold); }
QFont sectionTitle() { return display(16, QFont::Medium); }
QFont cardTitle() { return systemFont(14, QFont::DemiBold); }
QFont metric() { return systemFont(17, QFont::Normal); }
QFont body() { return systemFont(13, QFont::Normal); }
QFont bodyMedium() { return systemFont(13, QFont::Medium); }
QFont label() { return systemFont(12, QFont::Medium); }
QFont caption() { return systemFont(11, QFont::Normal); }
QFont captionMedium() { return systemFont(11, QFont::Medium); }
QFont overline() { return systemFont(10.5, QFont::DemiBold); }
}  // namespace Typo

namespace Icon {
QFont small() { return systemFont(12, QFont::Normal); }
QFont smallMedium() { return systemFont(12, QFont::Medium); }
QFont regular() { return systemFont(13, QFont::Normal); }
QFont regularSemibold() { return systemFont(13, QFont::DemiBold); }
QFont large() { return systemFont(14, QFont::Normal); }
}  // namespace Icon

}  // namespace tolvane::DS
