// The real app on a demo sandbox, without a system tray: its windows, the sidebar's navigation, the
// panel's actions, the notice and the share dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScrollArea>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <fstream>

#include "TolvaneApp/shell/App.hpp"
#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/Spinner.hpp"
#include "TolvaneApp/shell/PanelParts.hpp"
#include "TolvaneApp/shell/Pages.hpp"
#include "TolvaneApp/shell/RootView.hpp"
#include "TolvaneApp/shell/ShellRules.hpp"
#include "TolvaneApp/shell/Sidebar.hpp"
#include "TolvaneApp/shell/ToolPanelCard.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/pages/frame/ConfirmDialog.hpp"
#include "TolvaneApp/shell/PanelView.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using model_testing::FakeWorld;
using model_testing::waitUntil;

// Launches the whole App on a fresh demo sandbox with fake services. It waits until the model has
// either failed or finished indexing and loading with calls today, so each test starts from a
// settled state. The quits field counts calls to the quit hook.
struct RunningApp {
    FakeWorld world;
    std::string root;
    int quits = 0;
    std::unique_ptr<App> app;

    /// `cutLedger` with `breakDatabase`: the ledger is cut short instead (a damaged file of ours).
    explicit RunningApp(bool breakDatabase = false, bool tray = false, bool cutLedger = false) {
        // The demo's usage is laid out against the fake world's clock.
        root = model_testing::demoSandbox(world.now);
        auto options = model_testing::sandboxOptions(root);
        if (breakDatabase && cutLedger) {
            // Three 4096-byte pages of the database file are kept, giving a ledger the app can
            // open but finds damaged.
            std::filesystem::resize_file(Locations::sandbox(root).databasePath(), 3 * 4096);
        } else if (breakDatabase) {
            // The app's data folder is a file: the database cannot open.
            const Locations l = Locations::sandbox(root);
            // Removing the data folder and writing a plain file in its place makes the database
            // fail to open.
            std::filesystem::remove_all(l.appSupport);
            std::ofstream(l.appSupport) << "not a folder";
        }
        // The quit hook only counts, so pressing quit leaves the process and the test running;
        // tray chooses between a popup panel and an ordinary panel window.
        app = std::make_unique<App>(options, world.services(), App::Hooks{[this] { ++quits; }, tray});
        app->launch();
        if (breakDatabase) {
            // The database opens on a worker: its failure arrives after the windows are up.
            EXPECT_FALSE(model().fatalError());
            EXPECT_TRUE(waitUntil([&] { return model().fatalError().has_value(); }));
        } else {
            // Waiting for calls today keeps tests from reading an empty day before the demo's log
            // is indexed.
            EXPECT_TRUE(waitUntil([&] { return !model().indexing() && !model().loading() && model().today().total.calls > 0; }));
        }
        model_testing::drain();  // the live refresh and the account reads have arrived as well
    }
    // With quit-on-last-window-closed off, the windows closing as the App is destroyed do not make
    // Qt quit the application shared by later tests.
    ~RunningApp() { QApplication::setQuitOnLastWindowClosed(false); }
    AppModel& model() { return app->model(); }
    // Null while the main window is closed.
    RootView* root_view() { return qobject_cast<RootView*>(app->window(QStringLiteral("main"))); }
    PanelView* panel() { return app->panel(); }
};

TEST(AppWindows, LaunchShowsTheMainWindowAndThePanelWindow) {
    RunningApp r;
    EXPECT_TRUE(r.model().started());
    QWidget* main = r.app->window(QStringLiteral("main"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->objectName(), QStringLiteral("main"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Tolvane"));
    EXPECT_EQ(main->minimumSize(), QSize(1040, 680));
    // Opening an open window returns that same window instead of a second one.
    EXPECT_EQ(r.app->openWindow(QStringLiteral("main")), main);
    // Without a tray the panel stands in an ordinary window whose title is not the product name.
    EXPECT_FALSE(r.app->hasTray());
    ASSERT_TRUE(r.app->panelHost()->isVisible());
    // The title carries today's cost after the product name.
    EXPECT_TRUE(r.app->panelHost()->windowTitle().startsWith(QStringLiteral("Tolvane · $")));
    // The tray follows the model's alerts (the demo's usage may raise some).
    EXPECT_EQ(r.app->trayIconName().toStdString(),
              ShellRules::trayIconName(r.model().topSeverity(), r.model().mutedUntil(), FastTime::now()));

    main->close();
    // Closing destroys the main window, so the lookup becomes null, and opening it again builds a
    // new one.
    EXPECT_TRUE(waitUntil([&] { return r.app->window(QStringLiteral("main")) == nullptr; }));
    QWidget* again = r.app->openWindow(QStringLiteral("main"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    // Windows other than the main one open by name too.
    EXPECT_TRUE(r.app->openWindow(QStringLiteral("panel-preview"))->windowTitle() == QStringLiteral("面板预览"));
}

TEST(AppWindows, SidebarSwitchesPagesAfresh) {
    RunningApp r;
    Sidebar* sidebar = r.root_view()->sidebar();
    QStringList titles;
    for (SidebarRow* row : sidebar->rows()) titles << row->text();
    // The seven sections appear in this order, and overview is checked at start.
    EXPECT_EQ(titles, (QStringList{"概览", "模型", "项目", "会话", "预警", "账号", "设置"}));
    EXPECT_TRUE(sidebar->row(Section::overview)->isChecked());
    EXPECT_EQ(r.root_view()->page()->objectName(), QStringLiteral("page-overview"));

    sidebar->row(Section::models)->click();
    EXPECT_EQ(r.model().section(), Section::models);
    EXPECT_TRUE(sidebar->row(Section::models)->isChecked());
    EXPECT_FALSE(sidebar->row(Section::overview)->isChecked());
    // QPointer avoids a dangling pointer if the old page is deleted; switching away and back must
    // give a new page, not the one shown before.
    QPointer<QWidget> models = r.root_view()->page();
    EXPECT_EQ(models->objectName(), QStringLiteral("page-models"));
    sidebar->row(Section::projects)->click();
    sidebar->row(Section::models)->click();
    EXPECT_NE(r.root_view()->page(), models.data());

    // The sandbox run shows its marker, and the sidebar's figures come from the demo's usage.
    EXPECT_NE(sidebar->sandboxMarker(), nullptr);
    EXPECT_NE(sidebar->costText(), QStringLiteral("$0.00"));
    EXPECT_TRUE(sidebar->tokenText().endsWith(QStringLiteral(" token")));
}

TEST(AppWindows, AFailedStartShowsTheFailureView) {
    RunningApp r(true);
    // The section is switched before the check, and the failure view still replaces the page while
    // the sidebar keeps the chosen row checked.
    r.model().setSection(Section::accounts);
    ASSERT_TRUE(r.model().fatalError().has_value());
    auto* failure = qobject_cast<FailureView*>(r.root_view()->page());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->message().toStdString(), *r.model().fatalError());
    EXPECT_TRUE(r.root_view()->sidebar()->row(Section::accounts)->isChecked());
    // A failed start shows a zero cost in both the tray text and the panel window's title.
    EXPECT_EQ(r.app->trayText(), QStringLiteral("$0.00"));
    EXPECT_EQ(r.app->panelHost()->windowTitle(), QStringLiteral("Tolvane · $0.00"));
}

TEST(AppWindows, APanelShowsTheFailureAndTheWindowOffersTheRebuildOfADamagedLedger) {
    // The two breaks in RunningApp: a data folder that is a file, then a ledger cut short.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a damaged ledger" : "a data folder that is a file");
        RunningApp r(true, false, damaged);
        PanelView* panel = r.panel();
        // The panel shows the failure, not a day without usage.
        EXPECT_TRUE(panel->failureBlock()->isVisibleTo(panel));
        EXPECT_EQ(panel->failureText()->text().toStdString(), *r.model().fatalError());
        EXPECT_FALSE(panel->figures()->isVisibleTo(panel));
        EXPECT_FALSE(panel->curveSlot()->isVisibleTo(panel));
        EXPECT_FALSE(panel->toolList()->isVisibleTo(panel));
        EXPECT_FALSE(panel->scanButton()->isVisibleTo(panel));
        auto* failure = qobject_cast<FailureView*>(r.root_view()->page());
        ASSERT_NE(failure, nullptr);
        // Only the damaged ledger offers a rebuild; the blocked data folder does not.
        ASSERT_EQ(failure->rebuildButton() != nullptr, damaged);
        if (!damaged) continue;

        // The rebuild, once confirmed, recovers: the pages and the panel's figures come back.
        qobject_cast<QAbstractButton*>(failure->rebuildButton())->click();
        // The rebuild asks first, through a confirm dialog found by its object name under the
        // failure view.
        auto* confirm = failure->findChild<ConfirmDialog*>(QStringLiteral("confirm-rebuild"));
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->message().toStdString(), FailureView::rebuildMessage);
        confirm->actionButton()->click();
        EXPECT_TRUE(waitUntil([&] {
            return r.model().started() && !r.model().indexing() && !r.model().loading() && r.model().today().total.calls > 0;
        }));
        // Pending events are processed so the root view and the panel have reacted to the
        // recovered model before they are checked.
        QApplication::processEvents();
        EXPECT_FALSE(r.model().fatalError());
        EXPECT_EQ(qobject_cast<FailureView*>(r.root_view()->page()), nullptr);
        EXPECT_FALSE(panel->failureBlock()->isVisibleTo(panel));
        EXPECT_TRUE(panel->figures()->isVisibleTo(panel));
        EXPECT_TRUE(panel->toolList()->isVisibleTo(panel));
        EXPECT_NE(panel->figures()->costText(), QStringLiteral("$0.00"));
    }
}

TEST(AppWindows, BringingTheMainWindowForwardRestoresOnlyAMinimisedWindow) {
    RunningApp r;
    QWidget* main = r.app->window(QStringLiteral("main"));
    // A maximised window stays maximised when asked forward while it is already showing.
    main->showMaximized();
    ASSERT_TRUE(main->isMaximized());
    EXPECT_EQ(r.app->openWindow(QStringLiteral("main")), main);
    EXPECT_TRUE(main->isMaximized());

    // Minimising keeps the maximised flag, so bringing the window forward from the panel restores
    // it maximised.
    main->setWindowState(main->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(main->isMinimized());
    r.panel()->openMainButton()->click();
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isMaximized());
    EXPECT_TRUE(main->isVisible());

    // A window minimised from its normal state comes back with neither state flag set.
    main->showNormal();
    main->setWindowState(Qt::WindowMinimized);
    r.app->openWindow(QStringLiteral("main"));
    EXPECT_EQ(main->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
}

TEST(AppWindows, AnotherStartWithoutATrayBringsThePanelsWindowForwardAndANotificationTheMainWindow) {
    RunningApp r;
    r.app->window(QStringLiteral("main"))->close();
    ASSERT_TRUE(waitUntil([&] { return r.app->window(QStringLiteral("main")) == nullptr; }));
    r.app->panelHost()->hide();
    // Without a tray, activation shows the panel's window and leaves the closed main window
    // closed; the main window needs showMainWindow.
    r.app->activate();
    EXPECT_TRUE(r.app->panelHost()->isVisible());
    EXPECT_EQ(r.app->window(QStringLiteral("main")), nullptr);
    r.app->showMainWindow();
    ASSERT_NE(r.app->window(QStringLiteral("main")), nullptr);
    EXPECT_TRUE(r.app->window(QStringLiteral("main"))->isVisible());
}

TEST(AppWindows, AnotherStartWithATrayOpensTheMainWindowAgain) {
    RunningApp r(false, true);
    ASSERT_TRUE(r.app->hasTray());
    r.app->window(QStringLiteral("main"))->close();
    ASSERT_TRUE(waitUntil([&] { return r.app->window(QStringLiteral("main")) == nullptr; }));
    // With a tray, activation opens the main window again.
    r.app->activate();
    ASSERT_NE(r.app->window(QStringLiteral("main")), nullptr);
    EXPECT_TRUE(r.app->window(QStringLiteral("main"))->isVisible());
}

TEST(AppWindows, ThePopupOpensAtItsFinalSizeInsideTheScreenWithItsListScrolling) {
    RunningApp r(false, true);
    QWidget* popup = r.app->panelHost();
    ASSERT_TRUE(popup->windowFlags() & Qt::Popup);
    // Opened twice, so the second placement is checked as well as the first.
    for (int open = 0; open < 2; ++open) {
        r.app->togglePanel();
        ASSERT_TRUE(popup->isVisible());
        const QRect area = popup->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(popup->geometry())) << "open " << open;
        // Placed from its final size: the list does not grow once the popup is shown. Content that
        // arrives later (an alert strip) may still resize it, and it stays inside the screen.
        const int listHeight = r.panel()->toolList()->height();
        QApplication::processEvents();
        EXPECT_EQ(r.panel()->toolList()->height(), listHeight) << "open " << open;
        EXPECT_TRUE(area.contains(popup->geometry())) << "open " << open;
        // A list capped below the cards' height shows its scroll bar; the small default offscreen
        // screen caps it (the test runs again on a tall screen, tests/app/shell/tall-screen.json).
        const QScrollArea* list = r.panel()->toolList();
        // The scroll bar is visible exactly when the list's content is taller than its viewport;
        // on a screen under 700 high the cap always forces scrolling.
        EXPECT_LE(list->height(), r.panel()->listCap());
        const bool scrolls = list->widget()->height() > list->viewport()->height();
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), scrolls);
        if (popup->screen()->availableGeometry().height() < 700) {
            EXPECT_TRUE(scrolls);
        }
        r.app->togglePanel();
        EXPECT_FALSE(popup->isVisible());
    }
}

TEST(AppWindows, ThePopupsListIsCappedByTheScreenItOpensOn) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Skipped unless the platform offers at least two screens.
    if (screens.size() < 2) GTEST_SKIP() << "needs two screens (tests/app/shell/two-screens.json)";
    RunningApp r(false, true);
    QWidget* popup = r.app->panelHost();
    for (QScreen* screen : screens) {
        // Without the tray icon's place the popup opens at the pointer (the offscreen platform reads
        // the pointer from the primary screen's cursor).
        QCursor::setPos(QGuiApplication::primaryScreen(), screen->geometry().center());
        r.app->togglePanel();
        ASSERT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->screen(), screen);
        // The cap follows that screen's available height, not the primary screen's.
        EXPECT_EQ(r.panel()->listCap(), ShellRules::panelListCap(screen->availableGeometry().height()));
        EXPECT_LE(r.panel()->toolList()->height(), r.panel()->listCap());
        EXPECT_TRUE(screen->availableGeometry().contains(popup->geometry()));
        r.app->togglePanel();
    }
}

TEST(AppWindows, TheTrayArtIsRepaintedWhenTheDesktopSchemeChanges) {
    RunningApp r;
    DS::Appearance& appearance = DS::Appearance::instance();
    const auto before = appearance.desktopScheme();
    const auto other = before == DS::Scheme::dark ? DS::Scheme::light : DS::Scheme::dark;
    // The icon's cache key changes when new art is set, and only then.
    const qint64 key = r.app->panelHost()->windowIcon().cacheKey();
    // Forcing the current scheme keeps the app's own look fixed while the desktop's scheme, fed
    // through the portal value, changes.
    appearance.setForced(before);  // the app keeps its look; the desktop's panel changes
    appearance.setPortalValue(other);
    EXPECT_NE(r.app->panelHost()->windowIcon().cacheKey(), key);
    // Both overrides are cleared so the shared Appearance singleton is as before for later tests.
    appearance.setPortalValue(std::nullopt);
    appearance.setForced(std::nullopt);
    EXPECT_EQ(appearance.desktopScheme(), before);
}

TEST(AppWindows, NewFiguresKeepTheTrayArtAndRenewTheText) {
    RunningApp r;
    QWidget* host = r.app->panelHost();
    const qint64 key = host->windowIcon().cacheKey();
    const QString name = r.app->trayIconName();
    // Clearing the title first proves the change signal writes it again.
    host->setWindowTitle(QString());
    emit r.model().todayChanged();
    // The same symbol on the same desktop: the art is not painted again, the title is written afresh.
    ASSERT_EQ(r.app->trayIconName(), name);
    // An unchanged icon name means the art is not repainted.
    EXPECT_EQ(host->windowIcon().cacheKey(), key);
    EXPECT_TRUE(host->windowTitle().startsWith(QStringLiteral("Tolvane · $")));
}

TEST(AppWindows, PanelActions) {
    RunningApp r;
    PanelView* panel = r.panel();
    EXPECT_EQ(panel->width(), 376);
    EXPECT_EQ(panel->headerLabel()->text(), QStringLiteral("今天 · 演示数据"));
    EXPECT_NE(panel->figures()->costText(), QStringLiteral("$0.00"));
    // The demo gives three tool cards, Claude first.
    ASSERT_EQ(panel->cards().size(), 3u);
    EXPECT_EQ(panel->cards()[0]->agent(), Agent::claude);
    EXPECT_LE(panel->toolList()->height(), panel->listCap());

    // The chosen section survives closing the main window and opening it again from the panel.
    r.model().setSection(Section::sessions);
    r.app->window(QStringLiteral("main"))->close();
    EXPECT_TRUE(waitUntil([&] { return r.app->window(QStringLiteral("main")) == nullptr; }));
    panel->openMainButton()->click();
    ASSERT_NE(r.app->window(QStringLiteral("main")), nullptr);
    EXPECT_EQ(r.model().section(), Section::sessions);
    panel->accountsButton()->click();
    EXPECT_EQ(r.model().section(), Section::accounts);
    // The quit hook only counts, so the app and panel stay usable for the scan below.
    panel->quitButton()->click();
    EXPECT_EQ(r.quits, 1);

    // While a scan runs the spinner replaces the scan button, and they swap back once indexing
    // ends.
    panel->scanButton()->click();
    EXPECT_TRUE(r.model().indexing());
    EXPECT_TRUE(panel->spinner()->isVisibleTo(panel));
    EXPECT_FALSE(panel->scanButton()->isVisibleTo(panel));
    EXPECT_TRUE(waitUntil([&] { return !r.model().indexing(); }));
    EXPECT_FALSE(panel->spinner()->isVisibleTo(panel));
    EXPECT_TRUE(panel->scanButton()->isVisibleTo(panel));
}

TEST(AppWindows, NoticeIsMaskedAndClearedByItsButton) {
    RunningApp r;
    // Emails are hidden first, so the notice's text must not show the address.
    r.model().setHideEmails(true);
    r.model().setNotice(std::string("已切换到「mira@example.com」"));
    QMessageBox* box = r.root_view()->noticeBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(box->text().indexOf(QStringLiteral("mira@example.com")), -1);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("好"));
    // The box's single button clears the model's notice.
    box->buttons().front()->click();
    EXPECT_TRUE(waitUntil([&] { return !r.model().notice().has_value(); }));
    // A new notice after the first was cleared raises a new box with the new text.
    r.model().setNotice(std::string("again"));
    EXPECT_TRUE(waitUntil([&] { return r.root_view()->noticeBox() != nullptr; }));
    EXPECT_EQ(r.root_view()->noticeBox()->text(), QStringLiteral("again"));
}

TEST(AppWindows, ShareButtonOpensTheDialogAndClosingClearsSharing) {
    RunningApp r;
    // The share button sets the model's sharing state and opens the dialog.
    r.root_view()->sidebar()->shareButton()->click();
    EXPECT_TRUE(r.model().sharing());
    QDialog* dialog = r.root_view()->shareDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Rejecting the dialog clears sharing again.
    dialog->reject();
    EXPECT_FALSE(r.model().sharing());
}

TEST(AppWindows, AlertStripOpensTheAlertsPage) {
    RunningApp r;
    PanelView* panel = r.panel();
    // Whether an alert appears depends on the demo's usage, so the test checks the hidden strip
    // and skips when there is none.
    if (r.model().activeAlerts().empty()) {
        EXPECT_FALSE(panel->alertStrip()->isVisibleTo(panel));
        GTEST_SKIP() << "the demo sandbox raised no alert";
    }
    EXPECT_TRUE(panel->alertStrip()->isVisibleTo(panel));
    // The strip switches to the alerts section and shows the main window.
    panel->alertStrip()->click();
    EXPECT_EQ(r.model().section(), Section::alerts);
    EXPECT_TRUE(r.app->window(QStringLiteral("main"))->isVisible());
}

}  // namespace
}  // namespace tolvane
