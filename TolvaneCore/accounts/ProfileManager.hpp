#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaneCore/accounts/AccountIdentity.hpp"
#include "TolvaneCore/accounts/AccountReader.hpp"
#include "TolvaneCore/accounts/ClaudeKeychain.hpp"
#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/accounts/SavedProfile.hpp"
#include "TolvaneCore/accounts/SecretStore.hpp"

namespace tolvane {

/// Keeps named profiles of the logins of Claude Code and Codex and switches a tool from one login to
/// another. A profile is an entry of profiles.json plus its payload (the tool's whole login) in the
/// secret store under the profile's id. Gemini CLI logins are never saved or switched.
///
/// saveCurrent, switchTo, detachCurrent, rename and del hold one lock from start to end; list and
/// activeProfileID read the index without it. Every failure is a ProfileError (or an OSError of a folder
/// that cannot be made), whose text is shown to the user.
class ProfileManager {
  public:
    /// The live login of one tool: whose it is (always logged in, with an identity key) and its payload.
    struct Live {
        AccountIdentity identity;
        std::string payload;
    };

    /// "pid name" of each running process of a tool.
    using ProcessLister = std::function<std::vector<std::string>(Agent)>;

    /// What the manager reaches outside the files; each left empty takes the real one.
    struct Services {
        /// Claude Code's own keychain item; none: the current user's, through the default security program.
        std::optional<ClaudeKeychain> claudeKeychain;
        /// None: AccountReader::runningProcesses.
        ProcessLister runningProcesses;
        /// Seconds since 1970; none: the system clock.
        std::function<double()> clock;
    };

    ProfileManager(Locations locations, std::shared_ptr<const SecretStore> secrets, Services services = {});

    /// All saved profiles in creation order; empty when profiles.json is missing or cannot be read or
    /// decoded.
    std::vector<SavedProfile> list() const;

    /// Stores the tool's current login in its profile (refreshing it) or in a new one. Throws notLoggedIn
    /// when the tool holds no login.
    SavedProfile saveCurrent(Agent agent, const std::optional<std::string>& label = std::nullopt);

    /// Saves the tool's current login into its own profile, then makes the profile `id` the tool's login.
    /// Unless `force`, refuses with processesRunning while the tool runs.
    SwitchReport switchTo(const std::string& id, bool force);

    /// Saves the tool's current login into its profile, then logs the tool out. The profile, or none when
    /// the tool held no login (it is logged out all the same).
    std::optional<SavedProfile> detachCurrent(Agent agent, bool force);

    /// Gives the profile a new label; an unknown id changes nothing.
    void rename(const std::string& id, const std::string& label);

    /// Removes the profile from the index, then its payload from the secret store.
    void del(const std::string& id);

    /// The first profile of the tool whose identity key equals the identity's.
    std::optional<std::string> activeProfileID(Agent agent, const AccountIdentity& identity) const;

    const Locations locations;
    const std::shared_ptr<const SecretStore> secrets;
    const AccountReader reader;

    /// The text of the io error raised instead of overwriting an index that does not decode.
    static constexpr const char* brokenIndexText = "profiles.json 无法解析，为避免覆盖已中止";

  private:
    friend struct ProfileManagerTestAccess;

    struct Captured {
        SavedProfile profile;
        bool isNew = false;
    };
    enum class IndexState { missing, ok, broken };
    struct Index {
        IndexState state = IndexState::missing;
        std::vector<SavedProfile> profiles;
    };
    using ConfigChange = std::function<void(nlohmann::ordered_json&)>;

    std::string indexPath() const;
    Index loadIndex() const;
    /// The index for an operation that changes it; throws io when the file exists but does not decode.
    std::vector<SavedProfile> loadIndexForChange() const;
    void saveIndex(const std::vector<SavedProfile>& profiles) const;
    /// saveIndex; when it fails, the vault entry of a profile that `captured` made new is removed again
    /// (the index never named it), and the failure goes on.
    void saveIndexKeeping(const std::vector<SavedProfile>& profiles, const std::optional<Captured>& captured) const;
    std::optional<Captured> captureLive(Agent agent, const std::optional<std::string>& label,
                                        std::vector<SavedProfile>& profiles);
    void refuseWhileRunning(Agent agent) const;
    double now() const;

    // The tool-facing steps: reading, writing and clearing the tools' own stores.
    std::optional<Live> readLive(Agent agent) const;
    void writeLive(Agent agent, std::string_view payload) const;
    void clearLive(Agent agent) const;
    void updateClaudeJSON(const ConfigChange& change) const;

    std::optional<Live> readCodexLive() const;
    std::optional<Live> readClaudeLive() const;
    void writeCodexLive(const nlohmann::json& payload) const;
    void writeClaudeLive(const nlohmann::json& payload) const;
    void clearClaudeLive() const;

    ClaudeKeychain keychain_;
    ProcessLister runningProcesses_;
    std::function<double()> clock_;
    std::mutex lock_;
};

}  // namespace tolvane
