// The alerts page's notification control against a fake notification server on a session bus of the
// test's own: the test post from the page reaches the server with its title and body, and without a
// server the row explains that notifications are unavailable and offers no button.
#include <gtest/gtest.h>

#include <QApplication>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/notify/Notifier.hpp"
#include "TolvaneApp/pages/alerts/AlertsView.hpp"
#include "TolvaneApp/pages/alerts/NotificationSection.hpp"
#include "TolvaneApp/pages/alerts/RuleRow.hpp"
#include "TolvaneApp/pages/alerts/RulesCard.hpp"
#include "tests/app/model/ModelSandbox.hpp"
#include "tests/app/notify/FakeNotificationServer.hpp"

namespace tolvane {
namespace {

/// The model started outside sandbox mode on a demo home folder, posting through a real notifier.
struct SystemModel {
    model_testing::FakeWorld world;
    std::unique_ptr<AppModel> model;
    SystemModel() {
        world.home = model_testing::demoSandbox(world.now);
        AppServices services = world.services();
        Notifier::Options options;
        options.askLogind = false;
        options.installed = [] { return true; };  // as if run from where it was installed
        services.notifier = std::make_shared<Notifier>(options);
        model = std::make_unique<AppModel>(model_testing::systemOptions(), services);
        model->start();
        EXPECT_TRUE(model_testing::waitUntil([&] { return !model->indexing() && !model->loading(); }));
        model_testing::drain();
    }
};

TEST(AlertsNotify, TheTestPostReachesTheServer) {
    if (!testing_dbus::privateSessionBus()) GTEST_SKIP() << "needs a session bus of its own (scripts/with-session-bus.sh)";
    testing_dbus::FakeNotificationServer server;
    ASSERT_TRUE(server.registered());
    SystemModel s;
    AlertsView view(*s.model);
    view.resize(940, 1560);
    view.show();
    NotificationSection* section = view.rulesCard()->notificationSection();
    ASSERT_TRUE(testing_dbus::waitUntil([&] { return s.model->notificationStatus() == Notifying::Status::allowed; }));
    ASSERT_EQ(section->button()->text(), "发一条测试通知");
    section->button()->click();
    const UsageAlert expected = Notifying::testAlert();
    auto testCalls = [&] {
        int n = 0;
        for (const QDBusMessage& call : server.calls("Notify"))
            if (call.arguments().value(3).toString() == QString::fromStdString(expected.title) &&
                call.arguments().value(4).toString() == QString::fromStdString(expected.message))
                ++n;
        return n;
    };
    EXPECT_TRUE(testing_dbus::waitUntil([&] { return testCalls() == 1; }));
    EXPECT_EQ(section->button()->text(), "再发一条");
    EXPECT_TRUE(section->row()->detail().startsWith("测试通知已发出"));
}

TEST(AlertsNotify, WithoutAServerTheRowSaysSo) {
    if (!testing_dbus::privateSessionBus()) GTEST_SKIP() << "needs a session bus of its own (scripts/with-session-bus.sh)";
    SystemModel s;
    AlertsView view(*s.model);
    view.show();
    model_testing::drain();
    NotificationSection* section = view.rulesCard()->notificationSection();
    EXPECT_EQ(s.model->notificationStatus(), Notifying::Status::unavailable);
    EXPECT_EQ(section->row()->detail(), "桌面的通知服务没有应答，无法发系统通知。");  // installed, no server
    EXPECT_FALSE(section->button()->isVisibleTo(&view));
    EXPECT_FALSE(section->focusHint()->isVisibleTo(&view));
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
