// Account operations and the Claude quota probe of the app model.
#include <QPointer>

#include "TolvaneApp/model/AccountTexts.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/model/Background.hpp"
#include "TolvaneCore/accounts/AccountReader.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

namespace tolvane {

// Identities and profiles are read synchronously on the calling thread, while the quota read goes
// to the live pool; with no profile manager the profile list becomes empty.
void AppModel::refreshAccounts() {
    setIfChanged(identities_, AccountReader(locations_).currentIdentities(), &AppModel::identitiesChanged);
    setIfChanged(profiles_, profileManager_ ? profileManager_->list() : std::vector<SavedProfile>(),
                 &AppModel::profilesChanged);
    // The quotas keep the last reload's until a fresh read comes from the ledger's reader.
    if (!liveStore_) return;
    // Each call bumps quotaGeneration_, and reload() bumps it too, so only the newest quota read's
    // result is applied and an older one that finishes later is dropped.
    const int64_t generation = ++quotaGeneration_;
    // The queued callbacks check this guarded pointer, so a model destroyed while the worker runs
    // is never touched.
    QPointer<AppModel> self(this);
    Background::livePool().start([self, store = liveStore_, generation] {
        // The vector is held through a shared pointer so the main-thread callback can move out of
        // it instead of copying it again.
        auto quotas = std::make_shared<std::vector<QuotaSnapshot>>(store->quotas());
        Background::toMain([self, quotas, generation] {
            // A result is applied only if the model still exists and no later quota read or reload
            // has started since this one.
            if (self && self->quotaGeneration_ == generation)
                self->setIfChanged(self->quotas_, std::move(*quotas), &AppModel::quotasChanged);
        });
    });
}

AccountIdentity AppModel::identity(Agent agent) const { return AccountTexts::identity(identities_, agent); }

std::vector<SavedProfile> AppModel::profilesFor(Agent agent) const { return AccountTexts::profilesFor(profiles_, agent); }

std::optional<std::string> AppModel::activeProfileID(Agent agent) const {
    return AccountTexts::activeProfileID(identities_, profiles_, agent);
}

std::optional<QuotaSnapshot> AppModel::quotaFor(Agent agent) const { return AccountTexts::newestQuota(quotas_, agent); }

namespace {
/// How one profile operation ended.
struct Outcome {
    std::optional<std::string> message;  // the success text or the error's description
    std::optional<Agent> blockedAgent;   // set when the tool's processes refused the operation
    std::vector<std::string> processes;
};
}  // namespace

void AppModel::perform(ProfileOperation operation, ProcessesRunning blocked) {
    // When whenOpen returns true, the same operation is replayed once the database opens, so
    // nothing runs now; without a profile manager the request is dropped without a notice.
    if (whenOpen([this, operation, blocked] { perform(operation, blocked); }) || !profileManager_) return;
    QPointer<AppModel> self(this);
    // The operation runs on the account pool, off the main thread, and may throw; every outcome is
    // sent back through Background::toMain.
    accountPool_.start([self, manager = profileManager_, operation = std::move(operation), blocked = std::move(blocked)] {
        Outcome outcome;
        try {
            // On success the operation's return value becomes the notice text.
            outcome.message = operation(*manager);
        } catch (const ProfileError& e) {
            outcome.message = e.what();
            // Only a processesRunning error records the blocked agent and its process list; any
            // other error contributes just its description.
            if (e.kind() == ProfileError::Kind::processesRunning) {
                outcome.blockedAgent = e.agent();
                outcome.processes = e.processes();
            }
        } catch (const std::exception& e) {
            outcome.message = e.what();
        }
        Background::toMain([self, outcome, blocked] {
            if (!self) return;
            // The blocked callback replaces the notice only when both the error kind and the
            // callback are present; otherwise the success text or the error's description is
            // shown. Accounts are refreshed in every case, failures included.
            if (outcome.blockedAgent && blocked)
                blocked(*outcome.blockedAgent, outcome.processes);
            else
                self->setNotice(outcome.message);
            self->refreshAccounts();
        });
    });
}

void AppModel::saveCurrent(Agent agent) {
    // No blocked callback is given, so a processesRunning error here shows up as a plain notice.
    perform([agent](ProfileManager& m) { return AccountTexts::saved(m.saveCurrent(agent)); });
}

void AppModel::switchTo(const SavedProfile& profile, bool force, ProcessesRunning blocked) {
    perform([id = profile.id, force](ProfileManager& m) { return AccountTexts::switched(m.switchTo(id, force)); },
            std::move(blocked));
}

void AppModel::detach(Agent agent, bool force, ProcessesRunning blocked) {
    perform([agent, force](ProfileManager& m) { return AccountTexts::detached(agent, m.detachCurrent(agent, force)); },
            std::move(blocked));
}

void AppModel::deleteProfile(const SavedProfile& profile) {
    // The whole profile is captured because the deletion text is built from it after del has
    // removed it.
    perform([profile](ProfileManager& m) {
        m.del(profile.id);
        return AccountTexts::deleted(profile);
    });
}

void AppModel::renameProfile(const SavedProfile& profile, const std::string& name) {
    std::string label = AccountTexts::trimmedLabel(name);
    // A name that trims to nothing renames nothing and shows no notice.
    if (label.empty()) return;
    perform([id = profile.id, label](ProfileManager& m) {
        m.rename(id, label);
        return AccountTexts::renamed(label);
    });
}

void AppModel::probeClaudeQuota() {
    // A probe runs only when none is already running and a store exists; a call made while the
    // database opens is replayed later.
    if (whenOpen([this] { probeClaudeQuota(); }) || probingClaude_ || !store_) return;
    setIfChanged(probingClaude_, true, &AppModel::probingClaudeChanged);
    QPointer<AppModel> self(this);
    // The probe can block for about 70 s, so it runs on the probe pool rather than the account
    // pool.
    Background::probePool().start([self, store = store_, locations = locations_, probe = services_.probeClaude] {
        const auto snapshot = probe(locations);
        // The snapshot is saved on the worker before the main thread is told, so the
        // refreshAccounts that follows can read it back.
        if (snapshot) store->saveQuota(*snapshot);
        Background::toMain([self, found = snapshot.has_value()] {
            if (!self) return;
            self->setIfChanged(self->probingClaude_, false, &AppModel::probingClaudeChanged);
            // Only a failed probe gives a notice; a successful one shows up as the refreshed
            // quotas.
            if (!found) self->setNotice(std::string(AccountTexts::probeFailed));
            self->refreshAccounts();
        });
    });
}

}  // namespace tolvane
