// The accounts page on the real model over a demo sandbox: the page's buttons and the dialogs' buttons are
// clicked as a user would, and the operations change the sandbox's login files for real.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/pages/accounts/AccountsView.hpp"
#include "TolvaneApp/pages/accounts/DestructiveMenu.hpp"
#include "TolvaneApp/pages/accounts/RenameSheet.hpp"
#include "TolvaneApp/pages/frame/SelectableText.hpp"
#include "TolvaneCore/accounts/Privacy.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "tests/app/model/ModelSandbox.hpp"
#include "tests/app/pages/PageClicks.hpp"

namespace tolvane {
namespace {

using namespace model_testing;
using page_testing::click;

// Owns an AccountsView sized 900 by 1400, shown and drained once at construction, plus lookups of
// its children by object name. The page is destroyed with this object.
struct ShownPage {
    explicit ShownPage(AppModel& model) : page(model) {
        page.resize(900, 1400);
        page.show();
        drain();
    }
    AccountsView page;

    // Profile rows are named "profile-" plus the id; this returns null when the row is absent, for
    // example after its profile is deleted.
    QWidget* row(const std::string& id) const {
        return page.findChild<QWidget*>(QString::fromStdString("profile-" + id));
    }
    // Searches only inside that agent's card, so the same button name in another card is not
    // found.
    DS::DSButton* button(Agent agent, const char* name) const {
        return page.card(agent)->findChild<DS::DSButton*>(QString::fromLatin1(name));
    }
    template <class T = ConfirmDialog>
    T* dialog(const char* name) const {
        // Returns the first dialog of that name under the page, whether or not it is visible.
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    /// Waits for the dialog of that name to open.
    template <class T = ConfirmDialog>
    T* await(const char* name) const {
        T* found = nullptr;
        // The assignment inside the lambda keeps the last lookup. On time-out a failure is
        // recorded and the last lookup is returned, which may be null or a hidden dialog.
        EXPECT_TRUE(waitUntil([&] { return (found = dialog<T>(name)) != nullptr && found->isVisible(); })) << name;
        return found;
    }
};

/// Clicks "切换" on the profile's row and "切换" in the confirmation.
void switchFromThePage(ShownPage& shown, const std::string& id) {
    QWidget* row = shown.row(id);
    ASSERT_NE(row, nullptr) << id;
    // click asserts that the button exists and is enabled, so this also fails on an active row,
    // which has no "switch" button.
    click(row->findChild<DS::DSButton*>(QStringLiteral("switch")));
    ConfirmDialog* confirm = shown.await("confirm-switch");
    ASSERT_NE(confirm, nullptr);
    // The action button is the confirmation's own "切换".
    click(confirm->actionButton());
}

QAction* menuAction(QWidget* row, const char* name) {
    auto* menuButton = row->findChild<QToolButton*>(QStringLiteral("menu"));
    // Returns null when the row has no menu button, the button has no menu, or the menu has no
    // action of that name.
    return menuButton && menuButton->menu() ? menuButton->menu()->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

// Returns a copy of the model's profile with that id; when none matches it records a failure and
// returns a default profile.
SavedProfile byID(const AppModel& model, const std::string& id) {
    for (const SavedProfile& p : model.profiles())
        if (p.id == id) return p;
    ADD_FAILURE() << "no profile " << id;
    return {};
}

TEST(AccountsView, ASwitchFromThePageIsBlockedThenForcedAndASecondSwitchRestoresTheLoginByteForByte) {
    StartedModel s;
    AppModel& model = *s.model;
    ShownPage shown(model);
    const std::string authPath = model.locations().codexHome + "/auth.json";
    // The login file's bytes before any switch, used to check the round trip exactly.
    const std::string original = readFileBytes(authPath).bytes;
    // Dereferenced directly: the sandbox starts with an active Codex profile.
    const std::string firstID = *model.activeProfileID(Agent::codex);
    const std::string targetID = "p-codex-2";
    ASSERT_NE(firstID, targetID);

    // Codex runs: the confirmed switch is refused and the alert names the processes.
    (*s.world.processes)[Agent::codex] = {"4242 codex", "4243 codex exec"};
    switchFromThePage(shown, targetID);
    // The refused switch leaves no pending switch behind.
    EXPECT_FALSE(shown.page.pendingSwitch());
    ConfirmDialog* alert = shown.await("blocked");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Codex 还在运行");
    EXPECT_TRUE(alert->message().startsWith("检测到 2 个进程（4242 codex、4243 codex exec）"));
    ASSERT_TRUE(shown.page.blocked());

    // "我先去退出": nothing happens.
    click(alert->cancelButton());
    drain();
    EXPECT_FALSE(shown.page.blocked());
    // Cancelling the refusal sets no notice and leaves the login file unchanged.
    EXPECT_FALSE(model.notice());
    EXPECT_EQ(readFileBytes(authPath).bytes, original);

    // Again, and this time "仍然继续": the switch goes through although Codex runs.
    switchFromThePage(shown, targetID);
    alert = shown.await("blocked");
    ASSERT_NE(alert, nullptr);
    // The action button of the refusal goes ahead anyway.
    click(alert->actionButton());
    // The model's notice is the sign that the switch finished, so the checks after it wait for it.
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.activeProfileID(Agent::codex), targetID);
    EXPECT_NE(readFileBytes(authPath).bytes, original);
    drain();
    // The page follows: the target's row is active, the first one offers "切换".
    EXPECT_EQ(shown.row(targetID)->findChild<DS::DSButton*>(QStringLiteral("switch")), nullptr);

    // Codex has quit: switching back needs no force and restores the first login exactly.
    s.world.processes->clear();
    // The notice is cleared so that the next wait sees the notice of the second switch, not the
    // first.
    model.setNotice(std::nullopt);
    switchFromThePage(shown, firstID);
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.notice(), "已切换到「" + byID(model, firstID).label + "」。新开的会话会用这个账号。");
    // Switching back writes the first login's bytes exactly as they were.
    EXPECT_EQ(readFileBytes(authPath).bytes, original);
    EXPECT_EQ(model.activeProfileID(Agent::codex), firstID);
}

TEST(AccountsView, ClaudeLoginsSwitchFromThePageAndBack) {
    // The sandbox's Claude Code login gets credentials, and its second profile a login of its own.
    const auto prepare = [](StartedModel& m) {
        const Locations places = Locations::sandbox(m.root);
        testing_files::writeFile(places.claudeDir + "/.credentials.json",
                                 R"({"claudeAiOauth":{"accessToken":"at-a","refreshToken":"rt-a","subscriptionType":"max"}})");
        const nlohmann::json account = {{"accountUuid", "demo-claude-a"}, {"emailAddress", "mira.chen@example.com"},
                                        {"organizationUuid", "org-team"}, {"organizationName", "Tidewater Labs"}};
        const nlohmann::json payload = {
            {"credentials", R"({"claudeAiOauth":{"accessToken":"at-b","refreshToken":"rt-b","subscriptionType":"team"}})"},
            {"oauthAccount", account}};
        testing_files::writeFile(m.root + "/vault/p-claude-2", payload.dump());
    };
    StartedModel s({}, StartedModel::Mode::sandbox, prepare);
    AppModel& model = *s.model;
    ShownPage shown(model);
    const std::string credentials = model.locations().claudeDir + "/.credentials.json";
    const std::string before = readFileBytes(credentials).bytes;
    const std::string configuration = readFileBytes(model.locations().claudeJSON).bytes;
    ASSERT_EQ(model.activeProfileID(Agent::claude), "p-claude-1");

    switchFromThePage(shown, "p-claude-2");
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.activeProfileID(Agent::claude), "p-claude-2") << *model.notice();
    // The refresh token of the second profile is now in the live credentials file.
    EXPECT_NE(readFileBytes(credentials).bytes.find("rt-b"), std::string::npos);

    model.setNotice(std::nullopt);
    drain();
    switchFromThePage(shown, "p-claude-1");
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.activeProfileID(Agent::claude), "p-claude-1") << *model.notice();
    // Switching back restores the credentials file byte for byte.
    EXPECT_EQ(readFileBytes(credentials).bytes, before);
    // Claude Code's configuration file holds the same values again (the manager writes it indented).
    EXPECT_EQ(nlohmann::json::parse(readFileBytes(model.locations().claudeJSON).bytes), nlohmann::json::parse(configuration));
}

TEST(AccountsView, ASetAsideRefusedWhileCodexRunsShowsTheSameAlertAndQuittingChangesNothing) {
    StartedModel s;
    AppModel& model = *s.model;
    ShownPage shown(model);
    const std::vector<std::string> running{"1 codex", "2 codex", "3 codex", "4 codex", "5 codex"};
    (*s.world.processes)[Agent::codex] = running;

    // Five Codex processes are running, and the card's "detach" button leads to the same refusal
    // path as a switch.
    click(shown.button(Agent::codex, "detach"));
    ConfirmDialog* confirm = shown.await("confirm-detach");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), "卸下 Codex 的当前账号？");
    EXPECT_EQ(shown.page.pendingDetach(), Agent::codex);
    click(confirm->actionButton());
    ConfirmDialog* alert = shown.await("blocked");
    ASSERT_NE(alert, nullptr);
    // The page passes the whole process list to the rules, so its message equals blockedMessage
    // for all five.
    EXPECT_EQ(alert->message().toStdString(), AccountRules::blockedMessage(running));
    ASSERT_TRUE(shown.page.blocked());
    // The blocked action holds the agent itself, which is what a refused detach stores.
    EXPECT_EQ(std::get<Agent>(shown.page.blocked()->action), Agent::codex);
    click(alert->cancelButton());
    drain();
    EXPECT_FALSE(model.notice());
    // After cancelling, Codex is still logged in and no notice was set.
    EXPECT_TRUE(model.identity(Agent::codex).loggedIn);
}

TEST(AccountsView, EscapeCancelsAndEveryCloseClearsThePendingOperation) {
    StartedModel s;
    ShownPage shown(*s.model);
    const SavedProfile other = byID(*s.model, "p-codex-2");
    QWidget* row = shown.row(other.id);
    ASSERT_NE(row, nullptr);

    click(row->findChild<DS::DSButton*>(QStringLiteral("switch")));
    ConfirmDialog* confirm = shown.await("confirm-switch");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(shown.page.pendingSwitch(), other);
    // Escape closes the confirmation and clears the pending switch just as cancel does.
    QTest::keyClick(confirm, Qt::Key_Escape);
    drain();
    EXPECT_FALSE(shown.page.pendingSwitch());

    // menuAction's result is used without a null check, so a missing menu or action crashes here
    // rather than failing cleanly.
    menuAction(row, "delete")->trigger();
    confirm = shown.await("confirm-delete");
    ASSERT_NE(confirm, nullptr);
    // p-codex-2 is not the active profile, so the message warns that its tokens exist only in this
    // profile.
    EXPECT_EQ(confirm->message(), "这个账号的令牌只存在这份档案里，删除后需要重新登录才能再用。");
    click(confirm->cancelButton());
    drain();
    EXPECT_FALSE(shown.page.pendingDelete());
    EXPECT_FALSE(s.model->notice());
    // The sandbox's three Codex profiles are all still there after the cancel.
    EXPECT_EQ(s.model->profilesFor(Agent::codex).size(), 3u);
}

TEST(AccountsView, TheRowMenuDrawsDeleteInTheCriticalColour) {
    StartedModel s;
    ShownPage shown(*s.model);
    // qobject_cast yields null when the row's menu is not a DestructiveMenu, which the next check
    // catches.
    auto* menu = qobject_cast<DestructiveMenu*>(
        shown.row("p-codex-2")->findChild<QToolButton*>(QStringLiteral("menu"))->menu());
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"改名…", "删除档案…"}));
    const QColor critical = DS::Palette::critical();
    // Only the second entry, the delete action, is drawn with the critical Text colour.
    EXPECT_EQ(menu->itemOption(menu->actions()[1]).palette.color(QPalette::Text), critical);
    EXPECT_NE(menu->itemOption(menu->actions()[0]).palette.color(QPalette::Text), critical);
}

TEST(AccountsView, DeletingTheActiveProfileKeepsTheLoginAndTheSaveButtonSaysSaveAgain) {
    StartedModel s;
    AppModel& model = *s.model;
    ShownPage shown(model);
    const std::string activeID = *model.activeProfileID(Agent::codex);
    // While the login has a profile, the save button reads 更新档案.
    EXPECT_EQ(shown.button(Agent::codex, "save")->text(), "更新档案");

    menuAction(shown.row(activeID), "delete")->trigger();
    ConfirmDialog* confirm = shown.await("confirm-delete");
    ASSERT_NE(confirm, nullptr);
    // Deleting the active profile only removes the profile; the message says the login stays.
    EXPECT_EQ(confirm->message(), "只删除档案，不影响当前登录状态。");
    click(confirm->actionButton());
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    drain();
    EXPECT_EQ(shown.row(activeID), nullptr);
    EXPECT_TRUE(model.identity(Agent::codex).loggedIn);
    // With no profile left for the login, the button reads 保存当前账号 again.
    EXPECT_EQ(shown.button(Agent::codex, "save")->text(), "保存当前账号");

    // Saving the login again from the page makes a profile that holds it.
    model.setNotice(std::nullopt);
    click(shown.button(Agent::codex, "save"));
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    // rfind at position 0 checks that the notice starts with 已保存账号「.
    EXPECT_EQ(model.notice()->rfind("已保存账号「", 0), 0u) << *model.notice();
    EXPECT_TRUE(model.activeProfileID(Agent::codex));
}

TEST(AccountsView, HidingAddressesMasksAtOnceWhileRenameEditsTheRealLabel) {
    StartedModel s;
    AppModel& model = *s.model;
    ShownPage shown(model);
    const SavedProfile profile = byID(model, "p-codex-2");
    // Masking is turned on after the page is shown, so these checks test that the page follows at
    // once.
    model.setHideEmails(true);
    auto* account = shown.page.card(Agent::codex)->findChild<SelectableText*>(QStringLiteral("account"));
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->fullText().toStdString(), Privacy::maskEmails(model.identity(Agent::codex).displayName()));
    auto* label = shown.row(profile.id)->findChild<TextLine*>(QStringLiteral("label"));
    EXPECT_EQ(label->text().toStdString(), Privacy::maskEmails(profile.label));
    EXPECT_NE(label->text().toStdString(), profile.label);

    menuAction(shown.row(profile.id), "rename")->trigger();
    auto* sheet = shown.await<RenameSheet>("rename");
    ASSERT_NE(sheet, nullptr);
    // The rename field holds the real label, not the masked one shown in the row.
    EXPECT_EQ(sheet->field()->text().toStdString(), profile.label);
    EXPECT_EQ(shown.page.renaming(), profile);
    // The surrounding spaces test trimming: the notice and the stored label both read 私人.
    sheet->field()->setText(QStringLiteral("  私人  "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);  // Return is 保存
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.notice(), "已改名为「私人」");
    EXPECT_EQ(byID(model, profile.id).label, "私人");
    // A finished rename clears the page's renaming state.
    EXPECT_FALSE(shown.page.renaming());
}

TEST(AccountsView, ALateRefusalWhosePageIsGoneIsDropped) {
    StartedModel s;
    AppModel& model = *s.model;
    (*s.world.processes)[Agent::codex] = {"7 codex"};
    std::vector<std::optional<std::string>> notices;
    // Records every notice the model announces, to show that the refused switch adds none.
    QObject::connect(&model, &AppModel::noticeChanged, [&] { notices.push_back(model.notice()); });
    {
        // The page lives only in this block, so it is gone before the refusal of its switch
        // arrives.
        ShownPage shown(model);
        shown.page.runSwitch(byID(model, "p-codex-2"), false);
    }
    // Account operations end in the order they were asked for: once the one asked for next has told
    // its notice, the refused switch has ended too.
    model.saveCurrent(Agent::gemini);
    ASSERT_TRUE(waitUntil([&] { return !notices.empty(); }));
    drain();
    // Exactly one notice, the Gemini one, so the refusal neither set a notice nor reached the
    // destroyed page.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].value_or("").rfind("Gemini CLI 的账号切换暂不支持", 0), 0u) << notices[0].value_or("none");
    // The refused switch left Codex on its first profile.
    EXPECT_EQ(model.activeProfileID(Agent::codex), "p-codex-1");
}

TEST(AccountsView, ShowingThePageReadsTheLoginsAgain) {
    StartedModel s;
    AppModel& model = *s.model;
    // The page is made but not shown, so it read the logins before auth.json was removed.
    AccountsView page(model);
    page.resize(900, 1400);
    ASSERT_TRUE(model.identity(Agent::codex).loggedIn);
    ASSERT_EQ(std::remove((model.locations().codexHome + "/auth.json").c_str()), 0);
    // Showing the page makes it read the logins again: the card then reports no login and its save
    // button is disabled.
    page.show();
    drain();
    auto* account = page.card(Agent::codex)->findChild<SelectableText*>(QStringLiteral("account"));
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->fullText(), "没有检测到登录");
    EXPECT_FALSE(page.card(Agent::codex)->findChild<DS::DSButton*>(QStringLiteral("save"))->isEnabled());
}

TEST(AccountsView, TheClaudeQueryIsDisabledInSandboxModeAndRunsOutsideIt) {
    {
        StartedModel s;
        ShownPage shown(*s.model);
        // In sandbox mode the Claude query button exists but is disabled, and Codex has none.
        auto* probe = shown.button(Agent::claude, "probe");
        ASSERT_NE(probe, nullptr);
        EXPECT_FALSE(probe->isEnabled());
        EXPECT_EQ(shown.button(Agent::codex, "probe"), nullptr);
    }
    StartedModel s({}, StartedModel::Mode::system);
    ShownPage shown(*s.model);
    click(shown.button(Agent::claude, "probe"));
    // Right after the click the button shows 查询中… and is disabled, before the query ends.
    EXPECT_EQ(shown.button(Agent::claude, "probe")->text(), "查询中…");
    EXPECT_FALSE(shown.button(Agent::claude, "probe")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !s.model->probingClaude(); }));
    drain();
    // The fake world counted exactly one query; once probing ends, the button's text returns to
    // 查询额度.
    EXPECT_EQ(s.world.probeCalls->load(), 1);
    EXPECT_EQ(shown.button(Agent::claude, "probe")->text(), "查询额度");
}

}  // namespace
}  // namespace tolvane
