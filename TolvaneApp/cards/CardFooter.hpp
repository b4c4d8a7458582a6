#pragma once
// The bottom row of the ledger, persona and summary cards (the product's name, the pricing note, the QR
// badge) and the QR badge on its own (the receipt places it itself).
#include <QRectF>
#include <QString>

#include "TolvaneApp/cards/ShareOptions.hpp"

namespace tolvane {

class CardCanvas;

namespace CardFooter {

/// Height of the footer row for these options.
double height(const ShareOptions& options);
/// Draws the footer with its bottom edge on `area`'s bottom, across its width.
void paint(CardCanvas& canvas, const QRectF& area, const ShareOptions& options, bool dark, const QString& note);

}  // namespace CardFooter

namespace QRBadge {

/// Height of the badge: the 46-point code tile.
inline constexpr double height = 46;
/// Draws the badge with its right edge at `right` and its bottom at `bottom`.
void paint(CardCanvas& canvas, double right, double bottom, bool dark);

}  // namespace QRBadge

}  // namespace tolvane
