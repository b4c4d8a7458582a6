#pragma once
#include <QString>

#include <optional>
#include <string>

namespace tolvane {

/// The app's user preferences (a Boolean per key).
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    /// None when the key was never written.
    virtual std::optional<bool> boolValue(const std::string& key) const = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
};

/// The preferences in QSettings of organisation and application "Tolvane", or in the INI file given.
/// QSettings reads its file whole with a blocking open, so the file is used only while it is missing or
/// a regular file within the size cap of files read whole: a pipe or a huge file in its place reads as
/// no preferences and is never written, instead of hanging or filling the app's memory.
class QtSettingsStore final : public SettingsStore {
public:
    QtSettingsStore();
    explicit QtSettingsStore(QString iniFile);
    std::optional<bool> boolValue(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;

private:
    bool usable() const;

    std::optional<QString> iniFile_;  ///< none: Qt's own place for the organisation and application
};

}  // namespace tolvane
