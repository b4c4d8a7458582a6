#pragma once
// The column of raised cards under a page's header: cards 20 apart as the eye measures them, from
// surface to surface (each card widget already keeps room for its shadow around its surface).
class QVBoxLayout;
class QWidget;

namespace tolvane {

/// Installs the column on `content` and returns it; add the cards in order with addCard.
QVBoxLayout* makeCardColumn(QWidget* content);

/// Adds a card whose height follows its width: the page scrolls by the height the cards take at the
/// page's width, not by the height they would take at their narrowest.
void addCard(QVBoxLayout* column, QWidget* card);

}  // namespace tolvane
