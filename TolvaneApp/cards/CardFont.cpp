/*
 * Builds the cards' fonts through DS::font and DS::Typo. It picks Chinese serif and handwriting
 * families by the first installed candidate and falls back to the display font when none is
 * installed. Installation checks go through installed, which caches each family's answer under a
 * mutex, or through any FamilyCheck a caller passes. tracked and scaled adjust a finished font.
 */
#include "TolvaneApp/cards/CardFont.hpp"

#include <QFontDatabase>

#include <map>
#include <mutex>

#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::CardFont {

namespace {
// Noto Sans CJK SC follows the chosen family in the list DS::font receives.
QFont named(const QString& family, double size, QFont::Weight weight) {
    return DS::font(size, weight, {family, QStringLiteral("Noto Sans CJK SC")});
}
}  // namespace

bool installed(const QString& family) {
    // The font database answers through fontconfig's alias rules each time; the cards ask for the same few
    // families on every card, from any thread.
    static std::mutex guard;
    // Entries are never evicted, so a family's first answer holds for the rest of the process.
    static std::map<QString, bool> known;
    const std::lock_guard lock(guard);
    auto it = known.find(family);
    // hasFamily is asked only on a miss and while the lock is held, so two first queries for one
    // family cannot both insert.
    if (it == known.end()) it = known.emplace(family, QFontDatabase::hasFamily(family)).first;
    return it->second;
}

// Candidates are tried in order, so the list's order is the preference. exists can be any
// predicate and defaults to installed.
std::optional<QString> firstInstalled(const QStringList& candidates, const FamilyCheck& exists) {
    for (const QString& family : candidates)
        if (exists(family)) return family;
    return std::nullopt;
}

QFont zh(double size, bool medium, const FamilyCheck& exists) {
    // With a found family, medium maps to Bold; the fallback display font is always regular.
    if (auto family = firstInstalled({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC")}, exists))
        return named(*family, size, medium ? QFont::Bold : QFont::Normal);
    return DS::Typo::display(size, QFont::Normal);
}

QFont hand(double size, const FamilyCheck& exists) {
    if (auto family = firstInstalled({QStringLiteral("LXGW WenKai"), QStringLiteral("AR PL UKai CN"),
                                      QStringLiteral("AR PL KaitiM GB")},
                                     exists))
        return named(*family, size, QFont::Normal);
    return DS::Typo::display(size, QFont::Normal);
}

QFont system(double size, QFont::Weight weight) { return DS::font(size, weight, DS::systemFamilies()); }

QFont mono(double size, QFont::Weight weight) {
    return DS::font(size, weight, {QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("DejaVu Sans Mono")});
}

QFont display(double size, QFont::Weight weight) { return DS::Typo::display(size, weight); }

QFont tracked(QFont font, double tracking) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont scaled(QFont font, double scale) {
    font.setPointSizeF(font.pointSizeF() * scale);
    // Only absolute tracking is scaled, because it is measured in points; percentage spacing
    // already follows the font size.
    if (font.letterSpacingType() == QFont::AbsoluteSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * scale);
    return font;
}

}  // namespace tolvane::CardFont
