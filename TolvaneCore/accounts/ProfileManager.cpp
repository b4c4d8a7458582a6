/*
 * Keeps saved profiles in profiles.json under appSupport and their payloads in the secret store,
 * keyed by profile id. Each changing operation takes the lock, loads the index through
 * loadIndexForChange, edits the vector in memory and writes it back atomically. captureLive stores
 * the tool's live login into a matching or new profile before anything replaces or clears it.
 * saveIndexKeeping removes a newly written secret again when the index that would name it cannot
 * be saved.
 */
#include "TolvaneCore/accounts/ProfileManager.hpp"

#include <sys/random.h>

#include <cstdint>
#include <random>

#include "TolvaneCore/accounts/AtomicFile.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

namespace tolvane {

namespace {

/// The upper-case text of a random (version 4) UUID.
std::string newProfileID() {
    // Fills 16 bytes from getrandom, resuming after short reads; an error or a zero return stops
    // the loop.
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
    }
    // When getrandom could not supply every byte, all 16 bytes are redrawn from
    // std::random_device.
    if (filled < sizeof bytes) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<uint8_t>(device());
    }
    // Sets the version nibble to 4 and the two variant bits to 10, the layout RFC 4122 gives
    // random UUIDs.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

/// The first profile of the tool that belongs to the account with this key.
SavedProfile* matching(std::vector<SavedProfile>& profiles, Agent agent, const std::string& identityKey) {
    // Only the first match counts; a later duplicate with the same tool and key is never returned.
    for (auto& p : profiles) {
        if (p.agent == agent && p.identityKey == identityKey) return &p;
    }
    return nullptr;
}

SavedProfile* withID(std::vector<SavedProfile>& profiles, const std::string& id) {
    for (auto& p : profiles) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

}  // namespace

// Each service left empty falls back to the current user's keychain item,
// AccountReader::runningProcesses or FastTime::now.
ProfileManager::ProfileManager(Locations locations_, std::shared_ptr<const SecretStore> secrets_,
                               Services services)
    : locations(std::move(locations_)),
      secrets(std::move(secrets_)),
      reader(locations),
      keychain_(services.claudeKeychain ? std::move(*services.claudeKeychain)
                                        : ClaudeKeychain(locations, ClaudeKeychain::currentUserName())),
      runningProcesses_(services.runningProcesses ? std::move(services.runningProcesses)
                                                  : ProcessLister([](Agent agent) {
                                                        return AccountReader::runningProcesses(agent);
                                                    })),
      clock_(services.clock ? std::move(services.clock) : std::function<double()>(FastTime::now)) {}

std::string ProfileManager::indexPath() const {
    return locations.appSupport + "/profiles.json";
}

double ProfileManager::now() const {
    return clock_();
}

ProfileManager::Index ProfileManager::loadIndex() const {
    const FileBytes file = readFileBytes(indexPath());
    // A missing file is an empty index that may be written; a read error and undecodable text both
    // count as broken.
    if (file.missing()) return {IndexState::missing, {}};
    if (file.error != 0) return {IndexState::broken, {}};
    auto profiles = ProfileIndex::decode(file.bytes);
    if (!profiles) return {IndexState::broken, {}};
    return {IndexState::ok, std::move(*profiles)};
}

std::vector<SavedProfile> ProfileManager::loadIndexForChange() const {
    Index index = loadIndex();
    // Writing over an index that does not decode would orphan every saved login it lists.
    if (index.state == IndexState::broken) throw ProfileError::io(brokenIndexText);
    return std::move(index.profiles);
}

void ProfileManager::saveIndex(const std::vector<SavedProfile>& profiles) const {
    // The folder is made owner-only (0700) and the file is written atomically with mode 0600.
    makeFolders(locations.appSupport, 0700);
    AtomicFile::write(ProfileIndex::encode(profiles), indexPath(), 0600);
}

void ProfileManager::saveIndexKeeping(const std::vector<SavedProfile>& profiles,
                                      const std::optional<Captured>& captured) const {
    try {
        saveIndex(profiles);
    } catch (...) {
        // The index does not name the new profile: its token must not stay in the vault.
        if (captured && captured->isNew) {
            try {
                secrets->del(captured->profile.id);
            } catch (...) {
            }
        }
        throw;
    }
}

void ProfileManager::refuseWhileRunning(Agent agent) const {
    auto processes = runningProcesses_(agent);
    if (!processes.empty()) throw ProfileError::processesRunning(agent, std::move(processes));
}

std::optional<ProfileManager::Captured> ProfileManager::captureLive(Agent agent,
                                                                    const std::optional<std::string>& label,
                                                                    std::vector<SavedProfile>& profiles) {
    std::optional<Live> live = readLive(agent);
    // No login, or a login whose owner has no identity key, captures nothing and changes neither
    // the vault nor the vector.
    if (!live || !live->identity.identityKey) return std::nullopt;
    const AccountIdentity& identity = live->identity;
    const double stamp = now();
    const bool labelGiven = label && !label->empty();

    // An existing profile gets the fresh payload and time. Plan and email are replaced only when
    // the live identity knows them, organization is kept, and the label changes only when a
    // non-empty one is given.
    if (SavedProfile* existing = matching(profiles, agent, *identity.identityKey)) {
        secrets->write(existing->id, live->payload);
        existing->savedAt = stamp;
        if (identity.plan) existing->plan = identity.plan;
        if (identity.email) existing->email = identity.email;
        if (labelGiven) existing->label = *label;
        return Captured{*existing, false};
    }

    SavedProfile profile;
    profile.id = newProfileID();
    profile.agent = agent;
    profile.label = labelGiven ? *label : identity.displayName();
    profile.email = identity.email;
    profile.plan = identity.plan;
    profile.organization = identity.organization;
    profile.identityKey = *identity.identityKey;
    profile.savedAt = stamp;
    // The secret is written before the profile joins the vector, so the caller must save through
    // saveIndexKeeping; otherwise a failed save would leave the secret unnamed in the vault.
    secrets->write(profile.id, live->payload);
    profiles.push_back(profile);
    return Captured{std::move(profile), true};
}

std::vector<SavedProfile> ProfileManager::list() const {
    return loadIndex().profiles;
}

SavedProfile ProfileManager::saveCurrent(Agent agent, const std::optional<std::string>& label) {
    std::lock_guard guard(lock_);
    auto profiles = loadIndexForChange();
    auto captured = captureLive(agent, label, profiles);
    if (!captured) throw ProfileError::notLoggedIn(agent);
    saveIndexKeeping(profiles, captured);
    return std::move(captured->profile);
}

SwitchReport ProfileManager::switchTo(const std::string& id, bool force) {
    std::lock_guard guard(lock_);
    auto profiles = loadIndexForChange();
    const SavedProfile* found = withID(profiles, id);
    if (found == nullptr) throw ProfileError::corrupt("档案不存在");
    // Copied because captureLive may push_back into `profiles`, which can invalidate `found`.
    const SavedProfile target = *found;
    if (!force) refuseWhileRunning(target.agent);

    const std::optional<std::string> payload = secrets->read(target.id);
    if (!payload) throw ProfileError::corrupt("找不到 " + target.label + " 的令牌");

    // The tool's current login goes into its own profile (secret and index) before the tool is touched.
    const auto outgoing = captureLive(target.agent, std::nullopt, profiles);
    saveIndexKeeping(profiles, outgoing);
    // The live login already is the target and its payload was just refreshed, so the tool is left
    // alone and no outgoing profile is reported.
    if (outgoing && outgoing->profile.id == target.id) return SwitchReport{target, std::nullopt, false};

    writeLive(target.agent, *payload);
    // Looked up again by id for the same reason as the copy above; lastActivated is stored with a
    // second index write.
    SavedProfile* activated = withID(profiles, target.id);
    if (activated != nullptr) activated->lastActivated = now();
    saveIndex(profiles);

    SwitchReport report;
    report.activated = activated != nullptr ? *activated : target;
    if (outgoing) {
        report.outgoing = outgoing->profile;
        report.outgoingWasNew = outgoing->isNew;
    }
    return report;
}

std::optional<SavedProfile> ProfileManager::detachCurrent(Agent agent, bool force) {
    std::lock_guard guard(lock_);
    if (!force) refuseWhileRunning(agent);
    auto profiles = loadIndexForChange();
    auto captured = captureLive(agent, std::nullopt, profiles);
    saveIndexKeeping(profiles, captured);
    // The tool is logged out even when nothing was captured, and only after any capture has been
    // saved.
    clearLive(agent);
    if (!captured) return std::nullopt;
    return std::move(captured->profile);
}

void ProfileManager::rename(const std::string& id, const std::string& label) {
    std::lock_guard guard(lock_);
    auto profiles = loadIndexForChange();
    SavedProfile* profile = withID(profiles, id);
    // An unknown id returns without writing; any label, empty included, is stored.
    if (profile == nullptr) return;
    profile->label = label;
    saveIndex(profiles);
}

void ProfileManager::del(const std::string& id) {
    std::lock_guard guard(lock_);
    auto profiles = loadIndexForChange();
    std::erase_if(profiles, [&](const SavedProfile& p) { return p.id == id; });
    // The index is written before the secret is removed, so if that removal throws, the index
    // already no longer names the profile; an unknown id still rewrites the index.
    saveIndex(profiles);
    secrets->del(id);
}

std::optional<std::string> ProfileManager::activeProfileID(Agent agent,
                                                           const AccountIdentity& identity) const {
    if (!identity.identityKey) return std::nullopt;
    // Reads without the lock; a missing or broken index yields no profiles, so the result is none.
    auto profiles = loadIndex().profiles;
    const SavedProfile* profile = matching(profiles, agent, *identity.identityKey);
    if (profile == nullptr) return std::nullopt;
    return profile->id;
}

}  // namespace tolvane
