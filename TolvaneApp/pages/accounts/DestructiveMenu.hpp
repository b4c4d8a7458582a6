#pragma once
// A pop-up menu whose destructive items (a delete, say) draw their text in the critical colour, as a
// destructive role reads elsewhere in the app; a highlighted item keeps the highlight's colours.
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace tolvane {

class DestructiveMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
    /// Adds an item in the destructive role.
    QAction* addDestructiveAction(const QString& text);
    static bool isDestructive(const QAction* action);
    /// The style option the menu paints `action` with.
    QStyleOptionMenuItem itemOption(const QAction* action) const;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

}  // namespace tolvane
