#pragma once
// The button that hides or shows e-mail addresses: an eye (or crossed eye), with a text when labelled.
// It is bound to the "addresses hidden" flag (the app model's hideEmails); a click writes the opposite of
// the current value. Call refresh() when the flag changes elsewhere.
#include "TolvaneApp/design/Binding.hpp"
#include "TolvaneApp/design/DSButton.hpp"

namespace tolvane::DS {

class EmailVisibilityButton : public DSButton {
    Q_OBJECT
public:
    EmailVisibilityButton(Binding<bool> hidden, bool labeled, QWidget* parent = nullptr);

    /// Re-reads the flag: symbol, text, tooltip and accessible name.
    void refresh();

private:
    Binding<bool> hidden_;
    bool labeled_;
};

}  // namespace tolvane::DS
