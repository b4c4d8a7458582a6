/*
 * Turns the Inputs the notification section gathers into the "系统通知" row's explanation, its
 * optional button and the two hint visibility flags. Every function only reads Inputs, with
 * sandbox mode decided before the permission status, so the same Inputs always give the same text
 * and button.
 */
#include "TolvaneApp/pages/alerts/NotificationRules.hpp"

#include "TolvaneCore/base/Brand.hpp"

namespace tolvane::NotificationRules {

using Status = Notifying::Status;

namespace {
// The brand name is converted using its data pointer and explicit size, so it needs no terminating
// null.
QString brand() { return QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())); }
}  // namespace

QString systemAnswerNote(const std::string& lastError) {
    const QString prefix = QStringLiteral("系统返回：");
    QString answer = QString::fromStdString(lastError);
    // Removing a leading prefix keeps it from appearing twice: "系统返回：X" and plain "X" both come
    // out as "（系统返回：X）".
    if (answer.startsWith(prefix)) answer.remove(0, prefix.size());
    return QStringLiteral("（") + prefix + answer + QStringLiteral("）");
}

QString detail(const Inputs& in) {
    // Sandbox mode is checked first, so it overrides every status.
    if (in.sandbox) return QStringLiteral("演示模式下不发系统通知。");
    switch (in.status) {
        case Status::unavailable:
            if (!in.installed) return QStringLiteral("当前不是以安装好的程序运行（找不到它的桌面入口），无法发系统通知。");
            return QStringLiteral("桌面的通知服务没有应答，无法发系统通知。");
        case Status::notDetermined: return QStringLiteral("还没有向系统申请通知权限。点「允许通知」，系统会弹出授权框。");
        case Status::denied:
            if (in.listed) {
                QString text = QStringLiteral("系统没有允许 ") + brand() + QStringLiteral(" 发通知。点「打开通知设置」，在列表里找到 ") +
                               brand() + QStringLiteral("，打开「允许通知」。改完切回来会自动更新。");
                // The system's answer is added only for a denied status where the app is listed.
                if (in.lastError) text += systemAnswerNote(*in.lastError);
                return text;
            }
            return QStringLiteral("macOS 记下了一次拒绝，但「系统设置 → 通知」的列表里没有 ") + brand() +
                   QStringLiteral("，所以没法在那里打开。这多半是锁屏时申请权限、系统来不及弹框造成的，需要先清掉这次缓存的拒绝，详见 README 的「系统通知」一节。");
        case Status::allowed:
            if (in.testSent) return QStringLiteral("测试通知已发出，应该在屏幕上弹出。没弹出来的话，看下面关于勿扰模式的说明。");
            return QStringLiteral("预警触发时弹出系统通知。关掉后只在这里和面板里显示。");
    }
    // Reached only for a status value outside the four handled ones.
    return {};
}

std::optional<Button> control(const Inputs& in) {
    if (in.sandbox) return std::nullopt;
    // While the switch is off the button is still returned, but disabled.
    const bool enabled = in.switchOn;
    switch (in.status) {
        case Status::unavailable: return std::nullopt;
        case Status::notDetermined:
            return Button{QStringLiteral("允许通知"), DS::ButtonKind::primary, Action::requestPermission, enabled};
        case Status::denied:
            if (in.listed) return Button{QStringLiteral("打开通知设置"), DS::ButtonKind::primary, Action::openSettings, enabled};
            return Button{QStringLiteral("重新检查"), DS::ButtonKind::secondary, Action::recheck, enabled};
        case Status::allowed:
            return Button{in.testSent ? QStringLiteral("再发一条") : QStringLiteral("发一条测试通知"), DS::ButtonKind::secondary,
                          Action::postTest, enabled};
    }
    return std::nullopt;
}

bool showsFocusHint(const Inputs& in) { return in.switchOn && !in.sandbox && in.status == Status::allowed; }

// This depends only on settingsProgram; the whole hint is still hidden unless showsFocusHint
// holds.
bool showsSettingsButton(const Inputs& in) { return in.settingsProgram; }

}  // namespace tolvane::NotificationRules
