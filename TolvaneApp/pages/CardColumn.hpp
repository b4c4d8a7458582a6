#pragma once
// The column of raised cards under a page's header: cards 20 apart as the eye measures them, from
// surface to surface (each card widget already keeps room for its shadow around its surface).
class QVBoxLayout;
class QWidget;

namespace tolvane {

/// Installs the column on `content` and returns it; add the cards in order.
QVBoxLayout* makeCardColumn(QWidget* content);

}  // namespace tolvane
