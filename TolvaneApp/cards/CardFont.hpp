#pragma once
// The cards' fonts, sized in card points (one point is one logical pixel of the 360 × 450 card). The
// system faces are Noto Sans CJK SC (digits of equal width); the monospaced receipt face is Noto Sans
// Mono CJK SC; display figures use the design system's serif (DejaVu Serif digits, Noto Serif CJK SC).
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::CardFont {

/// Whether a font family is installed (the answer for each family is kept for the process's life).
using FamilyCheck = std::function<bool(const QString& family)>;
bool installed(const QString& family);

/// The first of `candidates` that `exists`; none when there is none.
std::optional<QString> firstInstalled(const QStringList& candidates, const FamilyCheck& exists);

/// The serif Chinese card font: the first installed Song face, else the display font of the same size
/// (regular, also when `medium` was asked for).
QFont zh(double size, bool medium = false, const FamilyCheck& exists = installed);
/// The handwriting-style Chinese font of the receipt note: the first installed Kai face, else the display
/// font of the same size.
QFont hand(double size, const FamilyCheck& exists = installed);

/// The system face at a size and weight.
QFont system(double size, QFont::Weight weight = QFont::Normal);
/// The monospaced system face (receipt text).
QFont mono(double size, QFont::Weight weight = QFont::Normal);
/// The design system's display font (figures).
QFont display(double size, QFont::Weight weight = QFont::Normal);

/// `font` with `tracking` card points added after every character.
QFont tracked(QFont font, double tracking);
/// `font` at `scale` times its size, tracking scaled alike.
QFont scaled(QFont font, double scale);

}  // namespace tolvane::CardFont
