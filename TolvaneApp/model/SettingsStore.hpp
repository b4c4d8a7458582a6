#pragma once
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

/// The preferences in QSettings of organisation and application "Tolvane".
class QtSettingsStore final : public SettingsStore {
public:
    std::optional<bool> boolValue(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
};

}  // namespace tolvane
