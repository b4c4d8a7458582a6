/*
 * Marks menu items as destructive with a dynamic Qt property. When the menu builds each item's
 * style option, it recolours the text of enabled destructive items to the palette's critical
 * colour in the Active and Inactive groups.
 */
#include "TolvaneApp/pages/accounts/DestructiveMenu.hpp"

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane {

namespace {
constexpr const char* destructiveProperty = "destructive";
}

QAction* DestructiveMenu::addDestructiveAction(const QString& text) {
    QAction* action = addAction(text);
    action->setProperty(destructiveProperty, true);
    return action;
}

bool DestructiveMenu::isDestructive(const QAction* action) {
    return action && action->property(destructiveProperty).toBool();
}

QStyleOptionMenuItem DestructiveMenu::itemOption(const QAction* action) const {
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    return option;
}

void DestructiveMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // Disabled destructive items keep the normal disabled look, because the Disabled group is
    // never touched. HighlightedText is not among the roles set, so a highlighted item keeps the
    // highlight's colours.
    if (!isDestructive(action) || !action->isEnabled()) return;
    const QColor critical = DS::Palette::critical();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        for (auto group : {QPalette::Active, QPalette::Inactive}) option->palette.setColor(group, role, critical);
}

}  // namespace tolvane
