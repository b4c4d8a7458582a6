#pragma once
// The column of raised cards under a page's header: each card's surface on the column's edges (the room
// a card widget keeps around its surface for its shadow lies outside the column) and the cards 20 apart
// from surface to surface.
class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace tolvane {

/// Installs the column on `content` and returns it; add the cards in order with addCard.
QVBoxLayout* makeCardColumn(QWidget* content);

/// Adds a card whose height follows its width: the page scrolls by the height the cards take at the
/// page's width, not by the height they would take at their narrowest.
void addCard(QVBoxLayout* column, QWidget* card);

/// Adds a raised widget (one that keeps the card shadow's room around its surface) to `layout` so that
/// its surface, not its widget, fills the cell: the surface lines up with its neighbours' edges.
void addRaised(QBoxLayout* layout, QWidget* raised, int stretch = 0);

}  // namespace tolvane
