// Screenshots of the settings and accounts pages, the account dialogs, the notification row and the alerts
// page's header once muted, in light and dark, from a demo sandbox: written only when TOLVANE_PAGE_SHOTS
// names a folder (otherwise the test skips).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QToolButton>

#include <cstdio>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/pages/accounts/AccountsView.hpp"
#include "TolvaneApp/pages/alerts/AlertsView.hpp"
#include "TolvaneApp/pages/alerts/NotificationSection.hpp"
#include "TolvaneApp/pages/alerts/RulesCard.hpp"
#include "TolvaneApp/pages/accounts/RenameSheet.hpp"
#include "TolvaneApp/pages/settings/SettingsView.hpp"
#include "tests/app/RecordingNotifier.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using namespace model_testing;

// Saves the widget's grab as folder/name-light.png or folder/name-dark.png. A null widget fails
// the check before anything is grabbed, which covers a dialog that never opened.
void save(QWidget* widget, const QString& folder, const QString& name, DS::Scheme scheme) {
    const QString path = QStringLiteral("%1/%2-%3.png")
                             .arg(folder, name, scheme == DS::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    ASSERT_NE(widget, nullptr) << name.toStdString();
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// Sets both the forced design scheme and the application palette, so the pages made after this
// call are drawn in that scheme.
void useScheme(DS::Scheme scheme) {
    DS::Appearance::instance().setForced(scheme);
    QApplication::setPalette(DS::tokenPalette(scheme == DS::Scheme::dark));
}

/// A page at the screenshots' size, shown.
template <class Page>
std::unique_ptr<Page> shown(AppModel& model, int width, int height) {
    auto page = std::make_unique<Page>(model);
    page->resize(width, height);
    // The background is filled from the palette so the saved image carries the scheme's page
    // colour.
    page->setAutoFillBackground(true);
    page->show();
    return page;
}

/// The folder TOLVANE_PAGE_SHOTS names, made; empty when it names none.
QString shotsFolder() {
    const QString folder = qEnvironmentVariable("TOLVANE_PAGE_SHOTS");
    // mkpath creates the folder and any missing parents; the tests still assert that it exists
    // before writing.
    if (!folder.isEmpty()) QDir().mkpath(folder);
    return folder;
}

TEST(PageShots, SettingsAndAccountsInLightAndDark) {
    const QString folder = shotsFolder();
    if (folder.isEmpty()) GTEST_SKIP() << "TOLVANE_PAGE_SHOTS names no folder";
    ASSERT_TRUE(QDir(folder).exists());
    // One started model serves both schemes, so the state left by the light pass carries into the
    // dark pass.
    StartedModel s;
    for (const DS::Scheme scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        useScheme(scheme);
        auto settingsPage = shown<SettingsView>(*s.model, 900, 1000);
        SettingsView& settings = *settingsPage;
        auto page = shown<AccountsView>(*s.model, 900, 1350);
        AccountsView& accounts = *page;
        drain();
        save(&settings, folder, "settings", scheme);
        save(&accounts, folder, "accounts", scheme);

        // The last stored Codex profile is the target for the switch, delete, blocked, menu and
        // rename shots.
        const SavedProfile other = s.model->profilesFor(Agent::codex).back();
        accounts.askSwitch(other);
        drain();
        // Each dialog is looked up by object name after its ask call, saved, and then rejected
        // before the next one is asked for.
        save(accounts.findChild<QDialog*>("confirm-switch"), folder, "confirm-switch", scheme);
        accounts.findChild<QDialog*>("confirm-switch")->reject();
        accounts.askDelete(other);
        drain();
        save(accounts.findChild<QDialog*>("confirm-delete"), folder, "confirm-delete", scheme);
        accounts.findChild<QDialog*>("confirm-delete")->reject();

        (*s.world.processes)[Agent::codex] = {"4242 codex", "4243 codex --resume", "5001 node codex-mcp",
                                              "5002 codex exec", "5003 codex", "5004 codex"};
        // With six Codex process lines in the fake world, runSwitch with false as its second
        // argument is refused. The refusal dialog appears later, hence the wait for the "blocked"
        // dialog.
        accounts.runSwitch(other, false);
        ASSERT_TRUE(waitUntil([&] { return accounts.findChild<QDialog*>("blocked") != nullptr; }));
        drain();
        save(accounts.findChild<QDialog*>("blocked"), folder, "blocked", scheme);
        accounts.findChild<QDialog*>("blocked")->reject();
        // The process list is cleared so the rest of this pass and the dark pass are not refused.
        s.world.processes->clear();

        // The row is found by the name "profile-" plus the profile id, and its menu button inside
        // it by the name "menu".
        auto* menuButton = accounts.findChild<QWidget*>(QString::fromStdString("profile-" + other.id))
                               ->findChild<QToolButton*>(QStringLiteral("menu"));
        // Opens the menu just under the button's bottom-left corner, converted to global
        // coordinates, so it is visible and can be grabbed.
        menuButton->menu()->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
        drain();
        save(menuButton->menu(), folder, "row-menu", scheme);
        menuButton->menu()->hide();

        accounts.askRename(other);
        drain();
        save(accounts.findChild<QDialog*>("rename"), folder, "rename", scheme);
        accounts.findChild<QDialog*>("rename")->reject();
        settings.askRebuild();
        drain();
        // rebuildDialog() hands over the settings page's confirmation after askRebuild, for saving
        // and then rejecting.
        save(settings.rebuildDialog(), folder, "confirm-rebuild", scheme);
        settings.rebuildDialog()->reject();
        drain();
    }
    // Codex logged out, with hidden addresses: disabled buttons, the dimmed glyph, masked labels.
    std::remove((s.model->locations().codexHome + "/auth.json").c_str());
    // After auth.json is removed, the addresses are also masked; a fresh AccountsView per scheme
    // then shows the logged-out card.
    s.model->setHideEmails(true);
    for (const DS::Scheme scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        useScheme(scheme);
        auto accounts = shown<AccountsView>(*s.model, 900, 1300);
        drain();
        save(accounts.get(), folder, "accounts-logged-out", scheme);
    }
    // Leaves the light scheme forced for whatever runs next in the process.
    useScheme(DS::Scheme::light);
}

// The alerts page's notification row outside sandbox mode: allowed with its do-not-disturb hint (with and
// without a settings program to open), and unavailable for each of its two causes.
TEST(PageShots, NotificationRowInLightAndDark) {
    const QString folder = shotsFolder();
    if (folder.isEmpty()) GTEST_SKIP() << "TOLVANE_PAGE_SHOTS names no folder";
    ASSERT_TRUE(QDir(folder).exists());
    // Runs in system mode, where the recording notifier's fields decide the status the model
    // reads.
    StartedModel s({}, StartedModel::Mode::system);
    auto& notifier = *s.world.notifier;
    const struct {
        const char* name;
        Notifying::Status status;
        bool installed, settingsProgram;
    } states[] = {
        {"notify-allowed", Notifying::Status::allowed, true, true},
        {"notify-allowed-no-settings", Notifying::Status::allowed, true, false},
        {"notify-no-server", Notifying::Status::unavailable, true, true},
        {"notify-not-installed", Notifying::Status::unavailable, false, true},
    };
    for (const DS::Scheme scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        useScheme(scheme);
        for (const auto& state : states) {
            // Status, installed flag and settings program are set on the recording notifier;
            // refreshNotificationStatus then re-reads them and settle runs before a page is made.
            notifier.currentStatus = state.status;
            notifier.isInstalled = state.installed;
            notifier.settingsProgram = state.settingsProgram;
            s.model->refreshNotificationStatus();
            s.settle();
            // A new page per state, so the rules card is built from the status just set; only that
            // card is saved.
            auto page = shown<AlertsView>(*s.model, 940, 1560);
            drain();
            save(page->rulesCard(), folder, QString::fromUtf8(state.name), scheme);
        }
    }
}

// The top of the alerts page after "静音 4 小时": the button shows "已静音" whole.
TEST(PageShots, AlertsHeaderMutedInLightAndDark) {
    const QString folder = shotsFolder();
    if (folder.isEmpty()) GTEST_SKIP() << "TOLVANE_PAGE_SHOTS names no folder";
    ASSERT_TRUE(QDir(folder).exists());
    StartedModel s;
    for (const DS::Scheme scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        useScheme(scheme);
        auto page = shown<AlertsView>(*s.model, 940, 700);
        AlertsView& alerts = *page;
        drain();
        // Emits aboutToShow without opening the menu, so whatever the menu does before showing has
        // happened, and then triggers its second action.
        emit alerts.muteMenu()->aboutToShow();
        alerts.muteMenu()->actions().at(1)->trigger();
        drain();
        const QString path = QStringLiteral("%1/alerts-muted-%2.png")
                                 .arg(folder, scheme == DS::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // Only the top 150 pixels of the 940-wide page are kept, which is the header with the mute
        // button.
        EXPECT_TRUE(alerts.grab(QRect(0, 0, 940, 150)).save(path)) << path.toStdString();
        // mute(std::nullopt) resets the mute before the next scheme's page is made.
        s.model->mute(std::nullopt);
    }
    useScheme(DS::Scheme::light);
}

}  // namespace
}  // namespace tolvane
