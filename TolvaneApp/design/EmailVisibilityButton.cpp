/*
 * Keeps the button's face in step with the bound hidden flag. Each click flips the flag through
 * the binding, then refresh reads it back and rewrites the label, symbol, tooltip and accessible
 * name from emailButtonTexts.
 */
#include "TolvaneApp/design/EmailVisibilityButton.hpp"

#include "TolvaneApp/design/RowRules.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

EmailVisibilityButton::EmailVisibilityButton(Binding<bool> hidden, bool labeled, QWidget* parent)
    : DSButton(QString(), labeled ? ButtonKind::secondary : ButtonKind::ghost, ButtonSize::small, parent),
      hidden_(std::move(hidden)), labeled_(labeled) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        // If the binding lacks its getter or its setter, a click leaves the flag alone, but
        // refresh still runs.
        if (hidden_.get && hidden_.set) hidden_.set(!hidden_.get());
        refresh();
    });
    refresh();
}

void EmailVisibilityButton::refresh() {
    const EmailButtonTexts t = emailButtonTexts(hidden_.get ? hidden_.get() : false, labeled_);
    setText(t.label.value_or(QString()));
    setSymbol(t.symbol, Icon::smallMedium());
    setToolTip(t.tooltip);
    setAccessibleName(t.accessibleName);
    updateGeometry();
    update();
}

}  // namespace tolvane::DS
