// The notification control's explanation, button and hint by one table over the inputs.
#include <gtest/gtest.h>

#include "TolvaneApp/pages/alerts/NotificationRules.hpp"

namespace tolvane {
namespace {

namespace N = NotificationRules;
using N::Action;
using N::Button;
using N::Inputs;
using S = Notifying::Status;
using K = DS::ButtonKind;

TEST(NotificationRules, DetailButtonAndHintByState) {
    struct Case {
        Inputs in;
        QString detailStart;
        std::optional<Button> button;
        bool hint;
    };
    const QString allowedText = "预警触发时弹出系统通知。关掉后只在这里和面板里显示。";
    const QString testedText = "测试通知已发出，";
    const std::vector<Case> cases{
        // Sandbox mode: whatever the switch and the status say, no button and no hint.
        {{true, S::unavailable, true, std::nullopt, false, true}, "演示模式下不发系统通知。", std::nullopt, false},
        {{true, S::allowed, true, std::nullopt, true, false}, "演示模式下不发系统通知。", std::nullopt, false},
        // Unavailable: the program is not the installed one, or no notification server answers.
        {{false, S::unavailable, true, std::nullopt, false, true, false},
         "当前不是以安装好的程序运行（找不到它的桌面入口），无法发系统通知。", std::nullopt, false},
        {{false, S::unavailable, true, std::nullopt, false, true, true}, "桌面的通知服务没有应答，无法发系统通知。",
         std::nullopt, false},
        {{true, S::unavailable, true, std::nullopt, false, true, false}, "演示模式下不发系统通知。", std::nullopt, false},
        {{false, S::notDetermined, true, std::nullopt, false, false}, "还没有向系统申请通知权限。",
         Button{"允许通知", K::primary, Action::requestPermission, false}, false},
        {{false, S::denied, true, std::nullopt, false, true}, "系统没有允许 Tolvane 发通知。",
         Button{"打开通知设置", K::primary, Action::openSettings, true}, false},
        {{false, S::denied, false, std::nullopt, false, true}, "macOS 记下了一次拒绝",
         Button{"重新检查", K::secondary, Action::recheck, true}, false},
        {{false, S::allowed, true, std::nullopt, false, true}, allowedText,
         Button{"发一条测试通知", K::secondary, Action::postTest, true}, true},
        {{false, S::allowed, true, std::nullopt, true, true}, testedText,
         Button{"再发一条", K::secondary, Action::postTest, true}, true},
        // Switched off after a test: the explanation stays, the button is disabled, the hint goes.
        {{false, S::allowed, true, std::nullopt, true, false}, testedText,
         Button{"再发一条", K::secondary, Action::postTest, false}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_TRUE(N::detail(c.in).startsWith(c.detailStart)) << i << " " << N::detail(c.in).toStdString();
        // The states a Linux desktop can be in speak of no macOS places (it has no "denied").
        if (c.in.status != S::denied) {
            for (const QString word : {"macOS", ".app", "菜单栏", "专注模式", "右上角"})
                EXPECT_FALSE(N::detail(c.in).contains(word)) << i << " " << N::detail(c.in).toStdString();
        }
        EXPECT_EQ(N::control(c.in), c.button) << i;
        EXPECT_EQ(N::showsFocusHint(c.in), c.hint) << i;
    }
}

TEST(NotificationRules, TheSettingsButtonOnlyWhenAProgramOpensTheSettings) {
    Inputs in{false, S::allowed, true, std::nullopt, false, true};
    for (const bool program : {false, true}) {
        in.settingsProgram = program;
        EXPECT_TRUE(N::showsFocusHint(in));
        EXPECT_EQ(N::showsSettingsButton(in), program);
    }
}

// The service's refusal already begins with "系统返回：": the note says it once.
TEST(NotificationRules, DeniedAndListedNotesTheSystemAnswerOnce) {
    Inputs in{false, S::denied, true, std::nullopt, false, true};
    const QString plain = N::detail(in);
    EXPECT_TRUE(plain.endsWith("改完切回来会自动更新。"));
    for (const std::string error : {"系统返回：未授权", "未授权"}) {
        in.lastError = error;
        EXPECT_EQ(N::detail(in), plain + "（系统返回：未授权）") << error;
    }
    in.listed = false;  // not listed: no note
    EXPECT_FALSE(N::detail(in).contains("（系统返回"));
}

}  // namespace
}  // namespace tolvane
