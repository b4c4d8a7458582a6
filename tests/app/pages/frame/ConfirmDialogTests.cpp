// The confirmation dialog on its own: which keys confirm, that every close reports it is finished, and
// that it goes away once closed.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/pages/frame/ConfirmDialog.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

TEST(ConfirmDialog, KeysAndButtons) {
    enum class Way { returnKey, escape, action, cancel };
    struct Case {
        const char* name;
        bool destructive;
        Way way;
        // How many times confirmed should fire. stillOpen means the press left the dialog up
        // without emitting finished.
        int confirmed;
        bool stillOpen;
    };
    // Return confirms only when the dialog is not destructive; on a destructive one it neither
    // confirms nor closes.
    const std::vector<Case> cases{
        {"Return confirms an ordinary action", false, Way::returnKey, 1, false},
        {"Return does not confirm a destructive one", true, Way::returnKey, 0, true},
        {"Esc cancels", false, Way::escape, 0, false},
        {"the action button confirms", true, Way::action, 1, false},
        {"the cancel button cancels", true, Way::cancel, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.show();
        // The QPointer becomes null when the dialog is deleted, which is how the last check sees
        // that it is gone.
        QPointer<ConfirmDialog> dialog =
            new ConfirmDialog(QStringLiteral("标题"), QStringLiteral("说明"), QStringLiteral("继续"), c.destructive, &owner);
        int confirmed = 0, finished = 0;
        QObject::connect(dialog, &ConfirmDialog::confirmed, [&] { ++confirmed; });
        QObject::connect(dialog, &QDialog::finished, [&] { ++finished; });
        dialog->open();
        // Lets pending events run so that the opened dialog receives the key or click.
        model_testing::drain();
        switch (c.way) {
            case Way::returnKey: QTest::keyClick(dialog, Qt::Key_Return); break;
            case Way::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
            case Way::action: QTest::mouseClick(dialog->actionButton(), Qt::LeftButton); break;
            case Way::cancel: QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton); break;
        }
        // Lets the close and the self-deletion finish before the counters and the pointer are
        // checked.
        model_testing::drain();
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(finished, c.stillOpen ? 0 : 1);
        EXPECT_EQ(!dialog.isNull(), c.stillOpen);  // a closed dialog deletes itself
    }
}

}  // namespace
}  // namespace tolvane
