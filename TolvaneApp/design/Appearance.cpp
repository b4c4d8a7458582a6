/*
 * Resolves the process-wide light or dark scheme and keeps Qt's application palette in step with
 * it. start reads the platform palette's lightness and the portal's colour-scheme setting over the
 * session bus, then subscribes to portal changes. It then resolves the scheme and installs the
 * token palette and font. Later changes arrive through setForced or the portal signal, and both go
 * through reresolve, which repaints the palette and emits changed only when the resolved scheme
 * differs. desktopScheme ignores the forced value, so setPortalValue can report desktop changes
 * that a forced scheme hides.
 */
#include "TolvaneApp/design/Appearance.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
const char* const portalService = "org.freedesktop.portal.Desktop";
const char* const portalPath = "/org/freedesktop/portal/desktop";
const char* const portalInterface = "org.freedesktop.portal.Settings";
const char* const appearanceNamespace = "org.freedesktop.appearance";
const char* const colorSchemeKey = "color-scheme";
// Bounds the blocking Read at startup, so a missing or slow portal delays launch by at most this
// long.
constexpr int portalTimeoutMs = 400;

// The portal answers Read with a variant inside a variant; newer portals may answer with one level.
std::optional<uint32_t> unwrapUInt(QVariant v) {
    // Peels off at most three QDBusVariant wrappers, stopping at the first value that is not one.
    // Whatever remains must convert to an unsigned integer, or the result is empty.
    for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint value = v.toUInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<Scheme> readPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, "Read");
    call << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    // A blocking call: start waits here for the reply or the timeout. An error reply or an empty
    // argument list counts as no preference.
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const auto value = unwrapUInt(reply.arguments().first());
    return value ? schemeFromPortal(*value) : std::nullopt;
}
}  // namespace

std::optional<Scheme> schemeFromPortal(uint32_t value) {
    if (value == 1) return Scheme::dark;
    if (value == 2) return Scheme::light;
    return std::nullopt;
}

Scheme resolveScheme(std::optional<Scheme> forced, std::optional<Scheme> portal,
                     std::optional<Scheme> platformPalette) {
    // The first present source wins: with nothing forced, portal dark and platform light, the
    // result is dark.
    if (forced) return *forced;
    if (portal) return *portal;
    if (platformPalette) return *platformPalette;
    return Scheme::light;
}

QPalette tokenPalette(bool isDark) {
    using Palette::Token;
    auto c = [isDark](Token t) { return Palette::dynamic(t).resolve(isDark); };
    QPalette p;
    p.setColor(QPalette::Window, c(Token::canvas));
    p.setColor(QPalette::WindowText, c(Token::ink));
    p.setColor(QPalette::Base, c(Token::surface));
    p.setColor(QPalette::AlternateBase, c(Token::canvas));
    p.setColor(QPalette::Text, c(Token::ink));
    p.setColor(QPalette::Button, c(Token::surface));
    p.setColor(QPalette::ButtonText, c(Token::ink));
    p.setColor(QPalette::ToolTipBase, c(Token::overlay));
    p.setColor(QPalette::ToolTipText, c(Token::ink));
    p.setColor(QPalette::PlaceholderText, c(Token::inkTertiary));
    p.setColor(QPalette::Highlight, c(Token::action));
    p.setColor(QPalette::HighlightedText, c(Token::onAction));
    p.setColor(QPalette::Mid, c(Token::fillStrong));
    // Disabled text in all three text roles uses the disabled ink token instead of the enabled
    // colours set above.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c(Token::inkDisabled));
    return p;
}

Appearance& Appearance::instance() {
    // Never destroyed: colours may be resolved while other statics are torn down.
    static Appearance* const appearance = new Appearance();
    return *appearance;
}

bool Appearance::currentIsDark() { return instance().isDark(); }

void Appearance::start() {
    if (started_) return;
    started_ = true;
    // Without a QGuiApplication there is no platform palette to read, so that source stays empty.
    // The palette is read here, before tokenPalette is installed below, because afterwards the
    // window colour would be ours rather than the platform's.
    if (qGuiApp) {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        // A window colour with lightness below one half counts as a dark desktop.
        platformPalette_ = window.lightnessF() < 0.5 ? Scheme::dark : Scheme::light;
    }
    portal_ = readPortal();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The subscription is made only when the bus is connected; otherwise the portal value read
    // above stays fixed.
    if (bus.isConnected())
        bus.connect(portalService, portalPath, portalInterface, "SettingChanged", this,
                    SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    scheme_ = resolveScheme(forced_, portal_, platformPalette_);
    if (qGuiApp) {
        QGuiApplication::setPalette(tokenPalette(isDark()));
        // The stock controls (menus, tooltips, text fields) write in the design's text face too: the
        // platform's default face would take its Chinese glyphs from whatever face the locale prefers
        // (the Japanese forms outside a Chinese locale).
        QGuiApplication::setFont(Typo::body());
    }
    // Emitted even if the scheme is still the default light, so listeners hear once after start.
    emit changed();
}

void Appearance::setForced(std::optional<Scheme> scheme) {
    forced_ = scheme;
    reresolve();
}

void Appearance::setPortalValue(std::optional<Scheme> scheme) {
    // The desktop scheme is captured before and compared after, so desktopChanged fires whether or
    // not a forced scheme lets the visible scheme change.
    const Scheme desktopBefore = desktopScheme();
    portal_ = scheme;
    reresolve();
    if (desktopScheme() != desktopBefore) emit desktopChanged();
}

void Appearance::onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    // The portal signals every setting change; only the colour-scheme key in the appearance
    // namespace is acted on.
    if (ns != QLatin1String(appearanceNamespace) || key != QLatin1String(colorSchemeKey)) return;
    const auto raw = unwrapUInt(value.variant());
    setPortalValue(raw ? schemeFromPortal(*raw) : std::nullopt);
}

void Appearance::reresolve() {
    const Scheme next = resolveScheme(forced_, portal_, platformPalette_);
    // An unchanged result does nothing, so repeated identical inputs neither reinstall the palette
    // nor emit changed.
    if (next == scheme_) return;
    scheme_ = next;
    // Before start the palette is left alone; start installs it itself.
    if (qGuiApp && started_) QGuiApplication::setPalette(tokenPalette(isDark()));
    emit changed();
}

}  // namespace tolvane::DS
