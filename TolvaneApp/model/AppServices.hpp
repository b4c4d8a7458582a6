#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TolvaneApp/model/Notifying.hpp"
#include "TolvaneApp/model/SettingsStore.hpp"
#include "TolvaneCore/accounts/ProfileManager.hpp"
#include "TolvaneCore/accounts/SecretStore.hpp"
#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"

namespace tolvane {

/// Everything the model reaches outside its own process state. Each member left empty takes the
/// real one (see AppModel's constructor), so the app passes nothing and tests replace what they must.
struct AppServices {
    /// Seconds since 1970; may be called from any thread.
    std::function<double()> clock;
    /// The notification service; none: notifications are unavailable.
    std::shared_ptr<Notifying> notifier;
    /// True while a visible, non-minimised window titled with the product name is open.
    std::function<bool()> mainWindowVisible;
    /// Registers a callback for each activation of the application (called on the main thread).
    std::function<void(std::function<void()>)> registerActivation;
    /// Reads Claude Code's quota windows by running `claude`; blocks for up to about 70 s.
    std::function<std::optional<QuotaSnapshot>(const Locations&)> probeClaude;
    /// Downloads the price catalogue into the cache file and returns it; throws on failure.
    std::function<PriceCatalog(const std::string& cachePath)> downloadPrices;
    /// The user preferences.
    std::shared_ptr<SettingsStore> settings;
    /// The saved-login store outside sandbox mode.
    std::function<std::shared_ptr<const SecretStore>()> platformSecrets;
    /// The profile manager's own outside services (Claude Code's keychain item, process list, clock).
    ProfileManager::Services profileServices;
    /// The environment for the real locations; none: the process environment.
    std::optional<std::map<std::string, std::string>> environment;
};

}  // namespace tolvane
