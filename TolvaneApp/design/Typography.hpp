#pragma once
// Text and icon fonts, sized in logical pixels. System fonts are Noto Sans CJK SC (Latin, digits and
// Chinese; its digits are of equal width); display fonts are DejaVu Serif for Latin and digits with
// Noto Serif CJK SC for Chinese.
#include <QFont>
#include <QRectF>
#include <QStringList>

namespace tolvane::DS {

QStringList systemFamilies();
QStringList serifFamilies();

/// A font of `px` logical pixels (fractions allowed) in the given weight and families.
QFont font(double px, QFont::Weight weight, const QStringList& families);
/// The logical pixel size a font of ours was made with.
double pixelSize(const QFont& font);

/// The face a display font takes for a weight: only Regular and Bold serif faces exist, so anything
/// below Medium is Regular and Medium and heavier are Bold.
QFont::Weight displayFace(QFont::Weight weight);

/// Line box of one line of text: a height close to 1.22 em and the baseline placed so that Latin
/// capitals and Chinese characters sit optically centred in a box.
double lineHeight(const QFont& font);
double baselineInBox(const QRectF& box, const QFont& font);

namespace Typo {
QFont display(double size, QFont::Weight weight);

QFont pageTitle();
QFont leadNumber();
QFont heroNumber();
QFont tileNumber();
QFont cardNumber();
QFont sectionTitle();
QFont cardTitle();
QFont metric();
QFont body();
QFont bodyMedium();
QFont label();
QFont caption();
QFont captionMedium();
QFont overline();
}  // namespace Typo

namespace Icon {
QFont small();
QFont smallMedium();
QFont regular();
QFont regularSemibold();
QFont large();
}  // namespace Icon

}  // namespace tolvane::DS
