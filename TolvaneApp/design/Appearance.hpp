#pragma once
// The one light-or-dark appearance every token resolves through. Sources, in order: a forced scheme
// (the `--appearance` launch switch), the desktop portal's colour-scheme setting (followed live), the
// lightness of the platform palette read once before ours is installed, and light.
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QDBusVariant;
class QPalette;

namespace tolvane::DS {

enum class Scheme { light, dark };

/// The portal's "color-scheme" value: 1 dark, 2 light, anything else no preference.
std::optional<Scheme> schemeFromPortal(uint32_t value);

/// The first source that has an answer, else light.
Scheme resolveScheme(std::optional<Scheme> forced, std::optional<Scheme> portal,
                     std::optional<Scheme> platformPalette);

/// The application palette for stock widgets, built from the tokens of the given scheme.
QPalette tokenPalette(bool isDark);

class Appearance : public QObject {
    Q_OBJECT
public:
    /// The process's appearance; created on first use and kept for the life of the process.
    static Appearance& instance();
    /// What the tokens resolve with; light until `instance()` learns otherwise.
    static bool currentIsDark();

    bool isDark() const { return scheme_ == Scheme::dark; }
    Scheme scheme() const { return scheme_; }
    /// The desktop's own scheme, whatever is forced: what the desktop's panels are drawn in.
    Scheme desktopScheme() const { return resolveScheme(std::nullopt, portal_, platformPalette_); }

    /// Reads the platform palette (once) and the portal setting, subscribes to portal changes and installs
    /// the token palette. Call once the application object exists.
    void start();
    /// Forces a scheme (nullopt lets the desktop decide again).
    void setForced(std::optional<Scheme> scheme);
    /// A portal value as the portal reports it; public so a test can play the portal.
    void setPortalValue(std::optional<Scheme> scheme);

signals:
    /// The scheme changed; the application palette is already the new one.
    void changed();
    /// The desktop's own scheme changed (also while a forced scheme hides it from `changed`).
    void desktopChanged();

private slots:
    void onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    Appearance() = default;
    void reresolve();

    std::optional<Scheme> forced_;
    std::optional<Scheme> portal_;
    std::optional<Scheme> platformPalette_;
    bool started_ = false;
    Scheme scheme_ = Scheme::light;
};

}  // namespace tolvane::DS
