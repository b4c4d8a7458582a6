#pragma once
#include <atomic>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TolvaneApp/model/AppServices.hpp"
#include "TolvaneApp/model/LaunchOptions.hpp"
#include "TolvaneApp/model/LiveCurve.hpp"
#include "TolvaneApp/model/LiveRefresh.hpp"
#include "TolvaneApp/model/Notifying.hpp"
#include "TolvaneApp/model/Section.hpp"
#include "TolvaneApp/model/ShareBundle.hpp"
#include "TolvaneApp/model/SnapshotReload.hpp"
#include "TolvaneApp/model/UsageSnapshot.hpp"
#include "TolvaneCore/accounts/AccountIdentity.hpp"
#include "TolvaneCore/accounts/ProfileManager.hpp"
#include "TolvaneCore/accounts/SavedProfile.hpp"
#include "TolvaneCore/alerts/AlertCenter.hpp"
#include "TolvaneCore/alerts/AlertRules.hpp"
#include "TolvaneCore/alerts/UsageBaseline.hpp"
#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

class QTimer;

namespace tolvane {

/// The highest severity among the records; none for an empty list.
std::optional<AlertSeverity> topSeverity(const std::vector<AlertRecord>& records);
/// The records nobody has seen or acknowledged yet, in their order.
std::vector<AlertRecord> unseenAlerts(const std::vector<AlertRecord>& records);

/// The app's single state object: it owns the usage database, the indexer, the profile manager and
/// the alert centre, runs the start-up, the 60-second rescan, the snapshot reloads and the account
/// operations, and publishes everything the views show. It lives on the main thread; every property
/// is read and written there. A property of a type with equality signals only a real change; the
/// snapshot, today's summary, the tool figures, the curve and the price catalogue signal every
/// assignment.
///
/// Background work copies its inputs (and shared references to the services) on the main thread,
/// runs on a thread pool, and hands its result back through the main thread's event queue, where it
/// is dropped when the model is gone or a newer run of the same operation has started.
class AppModel : public QObject {
    Q_OBJECT

public:
    /// The work of one profile operation: the success message, or a thrown error.
    using ProfileOperation = std::function<std::string(ProfileManager&)>;
    /// Told the tool and its running processes ("pid name") when a switch or a setting-aside is refused.
    using ProcessesRunning = std::function<void(Agent, std::vector<std::string>)>;

    /// Sets every property to its initial value, reads the "hideEmails" preference and builds the
    /// locations (the sandbox's when the options name one). Opens nothing.
    explicit AppModel(LaunchOptions options = LaunchOptions::current(), AppServices services = {},
                      QObject* parent = nullptr);
    /// Waits for an account operation in flight; other background work is abandoned.
    ~AppModel() override;

    /// Opens the database on a background worker (and completes a file that a first index cut short
    /// left without its indexes there) and returns at once; `loading` holds meanwhile. When the open
    /// succeeds the services, the first reload and rescan and the timer start on the main thread; when
    /// it fails, `fatalError` tells why. Does nothing while the database opens or once it is open;
    /// after a failure the next call tries again.
    ///
    /// Work asked for while the database opens waits for it where the choice would otherwise be lost
    /// (a rebuild, the alert settings, which replace the saved ones, the mute, account operations,
    /// the Claude probe, share data); reloads, rescans, live refreshes and quota reads do nothing, as
    /// the open's own start-up runs them with the latest range and selection.
    void start();

    // ---- usage ----
    /// One background indexing pass (after emptying the index when `rebuild`); nothing before start-up
    /// or while a pass runs.
    void rescan(bool rebuild);
    /// Recomputes the usage figures in the background; the newest reload's result wins.
    void reload();
    /// The filter of the current range and tool selection.
    UsageFilter filter() const;

    // ---- live curve and alerts ----
    /// Rebuilds the live curve and runs one alert cycle in the background (one refresh at a time);
    /// only the newest refresh's result is applied. Nothing before start-up.
    void refreshLive();
    /// Acknowledges the record's alert in the alert centre and re-reads the active alerts.
    void acknowledge(const AlertRecord& record);
    /// Mutes notifications for `hours` from now, or ends the mute when none.
    void mute(std::optional<double> hours);
    /// Deletes the resolved alerts.
    void clearAlertHistory();
    /// Marks every active alert seen now and re-reads the active alerts; nothing without unseen alerts.
    void markAlertsSeen();
    /// The highest severity among the active alerts; none without any.
    std::optional<AlertSeverity> topSeverity() const;
    /// The active alerts not yet seen nor acknowledged, in their order.
    std::vector<AlertRecord> unseenAlerts() const;

    // ---- prices, share data, notifications ----
    /// Downloads the price catalogue in the background unless a download runs; on success the new
    /// prices replace the old and the figures are reloaded. The outcome is told in `notice`.
    void refreshPrices();
    /// The share statistics of every period as of one moment, built in the background; the future
    /// finishes there (continue with a QFutureWatcher or `deliverResult`). Empty at once without a database.
    QFuture<ShareBundle> loadShareBundle() const;
    /// Re-reads the notification permission and listing; in sandbox mode only marks them unavailable.
    void refreshNotificationStatus();
    /// Asks for notification permission, then re-reads permission and listing.
    void requestNotificationPermission();

    // ---- accounts ----
    /// Re-reads the current logins, the saved profiles and (with a database) the quota observations.
    void refreshAccounts();
    AccountIdentity identity(Agent agent) const;
    std::vector<SavedProfile> profilesFor(Agent agent) const;
    std::optional<std::string> activeProfileID(Agent agent) const;
    std::optional<QuotaSnapshot> quotaFor(Agent agent) const;
    void saveCurrent(Agent agent);
    void switchTo(const SavedProfile& profile, bool force, ProcessesRunning blocked = {});
    void detach(Agent agent, bool force, ProcessesRunning blocked = {});
    void deleteProfile(const SavedProfile& profile);
    void renameProfile(const SavedProfile& profile, const std::string& name);
    /// Runs `claude` once in the background for Claude Code's quota windows and stores them.
    void probeClaudeQuota();

    // ---- properties ----
    TimeRange range() const { return range_; }
    void setRange(TimeRange value);
    const std::set<Agent>& agents() const { return agents_; }
    void setAgents(std::set<Agent> value);
    const Snapshot& snapshot() const { return snapshot_; }
    const TodaySummary& today() const { return today_; }
    const std::map<Agent, ToolSummary>& tools() const { return tools_; }
    const StoreStats& stats() const { return stats_; }
    const std::vector<AccountIdentity>& identities() const { return identities_; }
    const std::vector<SavedProfile>& profiles() const { return profiles_; }
    const std::vector<QuotaSnapshot>& quotas() const { return quotas_; }
    const PriceCatalog& prices() const { return prices_; }
    bool indexing() const { return indexing_; }
    const std::optional<IndexProgress>& progress() const { return progress_; }
    const std::optional<IndexSummary>& lastSummary() const { return lastSummary_; }
    bool loading() const { return loading_; }
    bool refreshingPrices() const { return refreshingPrices_; }
    bool probingClaude() const { return probingClaude_; }
    const std::optional<std::string>& fatalError() const { return fatalError_; }
    /// The start failed on a damaged ledger of ours, which a rebuild (`rescan(true)`) recovers: the file
    /// is moved aside and the start runs again on a fresh one. Set before `fatalErrorChanged` is emitted.
    bool ledgerDamaged() const { return ledgerDamaged_; }
    const std::optional<std::string>& notice() const { return notice_; }
    void setNotice(std::optional<std::string> value);
    const AlertRules& rules() const { return rules_; }
    void setRules(AlertRules value);
    /// Why the saved alert settings could not be used ("<path>：<reason>") while the standard ones stand
    /// in; none once settings are saved (the unusable file is then kept aside beside the new one).
    const std::optional<std::string>& rulesFailure() const { return rulesFailure_; }
    const std::vector<AlertRecord>& activeAlerts() const { return activeAlerts_; }
    const std::vector<AlertRecord>& alertHistory() const { return alertHistory_; }
    const std::optional<UsageBaseline>& baseline() const { return baseline_; }
    std::optional<double> mutedUntil() const { return mutedUntil_; }
    CurveRange curveRange() const { return curveRange_; }
    void setCurveRange(CurveRange value);
    Notifying::Status notificationStatus() const { return notificationStatus_; }
    bool notificationListed() const { return notificationListed_; }
    const CurveData& curve() const { return curve_; }
    bool sharing() const { return sharing_; }
    void setSharing(bool value);
    bool hideEmails() const { return hideEmails_; }
    void setHideEmails(bool value);
    std::optional<Section> section() const { return section_; }
    void setSection(std::optional<Section> value);
    const Locations& locations() const { return locations_; }
    const LaunchOptions& launchOptions() const { return options_; }
    /// The notification service the model posts through; none when notifications are unavailable.
    const std::shared_ptr<Notifying>& notifier() const { return services_.notifier; }

    // ---- internal state, readable for the app's own checks and tests ----
    bool started() const { return started_; }
    /// True from a start() until its database open has succeeded or failed.
    bool opening() const { return opening_; }
    int64_t reloadGeneration() const { return reloadGeneration_; }
    int64_t liveGeneration() const { return liveGeneration_; }
    bool hasServices() const { return store_ && indexer_ && profileManager_ && alertCenter_; }
    /// 1 once the rescan timer runs.
    int timerCount() const { return timer_ ? 1 : 0; }
    /// True once the activation callback is registered.
    bool observingActivation() const { return activationObserved_; }

signals:
    void rangeChanged();
    void agentsChanged();
    void snapshotChanged();
    void todayChanged();
    void toolsChanged();
    void statsChanged();
    void identitiesChanged();
    void profilesChanged();
    void quotasChanged();
    void pricesChanged();
    void indexingChanged();
    void progressChanged();
    void lastSummaryChanged();
    void loadingChanged();
    void refreshingPricesChanged();
    void probingClaudeChanged();
    void fatalErrorChanged();
    void noticeChanged();
    void rulesChanged();
    void rulesFailureChanged();
    void activeAlertsChanged();
    void alertHistoryChanged();
    void baselineChanged();
    void mutedUntilChanged();
    void curveRangeChanged();
    void notificationStatusChanged();
    void notificationListedChanged();
    void curveChanged();
    void sharingChanged();
    void hideEmailsChanged();
    void sectionChanged();

private:
    /// The three connections of the usage database opened by a background worker, or why they are not.
    struct OpenedStores {
        std::shared_ptr<UsageStore> writer, reader, live;
        std::string failure;
        bool damaged = false;  ///< the failure is a damaged ledger of ours
    };
    /// Opens the connections of the ledger at `path` and completes a file left incomplete, on the
    /// calling (background) thread; when one cannot be opened, none is kept.
    static OpenedStores openStores(const std::string& path);

    using Signal = void (AppModel::*)();
    template <class T>
    void setIfChanged(T& member, T value, Signal signal) {
        if (member == value) return;
        member = std::move(value);
        emit(this->*signal)();
    }
    template <class T>
    void assign(T& member, T value, Signal signal) {
        member = std::move(value);
        emit(this->*signal)();
    }

    /// The start-up's part on the main thread once the database open has ended.
    void finishStart(OpenedStores opened);
    /// While the database opens: keeps `action` for the end of the open (it runs on success and on
    /// failure) and returns true. Otherwise false, and the caller goes on at once.
    bool whenOpen(std::function<void()> action) const;
    void shareInto(std::shared_ptr<QPromise<ShareBundle>> promise) const;
    void perform(ProfileOperation operation, ProcessesRunning blocked = {});
    /// The rebuild of a damaged ledger: moves it aside on a worker, then starts again.
    void recoverDamagedLedger();
    void finishRecovery(const std::string& failure);
    void finishRescan(const std::optional<IndexSummary>& summary, const std::optional<StoreStats>& stats,
                      bool rebuild);
    /// Applies a reload's figures, and its quotas when no quota read began after it (an older read
    /// never replaces a newer one).
    void applyReload(ReloadResult result, bool newestQuotas);
    void loadRules();
    void saveRules();
    void applyLive(LiveResult result);
    void readNotificationStatus();
    bool sandboxMode() const { return options_.sandboxRoot.has_value(); }
    bool snapshotMode() const { return options_.snapshotDirectory.has_value(); }

    LaunchOptions options_;
    AppServices services_;

    TimeRange range_ = TimeRange::week;
    std::set<Agent> agents_{AgentInfo::allCases.begin(), AgentInfo::allCases.end()};
    Snapshot snapshot_;
    TodaySummary today_;
    std::map<Agent, ToolSummary> tools_;
    StoreStats stats_;
    std::vector<AccountIdentity> identities_;
    std::vector<SavedProfile> profiles_;
    std::vector<QuotaSnapshot> quotas_;
    PriceCatalog prices_;
    bool indexing_ = false;
    std::optional<IndexProgress> progress_;
    std::optional<IndexSummary> lastSummary_;
    bool loading_ = false;
    bool refreshingPrices_ = false;
    bool probingClaude_ = false;
    std::optional<std::string> fatalError_;
    bool ledgerDamaged_ = false;
    std::optional<std::string> notice_;
    AlertRules rules_ = AlertRules::standard();
    std::optional<std::string> rulesFailure_;
    std::vector<AlertRecord> activeAlerts_;
    std::vector<AlertRecord> alertHistory_;
    std::optional<UsageBaseline> baseline_;
    std::optional<double> mutedUntil_;
    CurveRange curveRange_ = CurveRange::day;
    Notifying::Status notificationStatus_ = Notifying::Status::unavailable;
    bool notificationListed_ = true;
    CurveData curve_;
    bool sharing_ = false;
    bool hideEmails_ = false;
    std::optional<Section> section_ = Section::overview;
    Locations locations_;

    std::shared_ptr<UsageStore> store_;      ///< the writer: indexing, quota probes, rebuilds
    std::shared_ptr<UsageStore> readStore_;  ///< a reader of its own for reloads and share data
    std::shared_ptr<UsageStore> liveStore_;  ///< a reader for live refreshes, alerts, statistics and quotas
    /// The newest reload's generation, read by running reloads to stop once they are superseded.
    std::shared_ptr<std::atomic<int64_t>> latestReload_ = std::make_shared<std::atomic<int64_t>>(0);
    /// Counts quota reads (refreshAccounts' and every reload's); only the newest one's result is shown.
    int64_t quotaGeneration_ = 0;
    std::shared_ptr<Indexer> indexer_;
    std::shared_ptr<ProfileManager> profileManager_;
    std::shared_ptr<AlertCenter> alertCenter_;
    QTimer* timer_ = nullptr;
    bool activationObserved_ = false;
    bool started_ = false;
    bool opening_ = false;
    bool rebuildWhenOpen_ = false;  ///< a rebuild asked for while the database opens
    bool rulesChosen_ = false;      ///< alert settings chosen while the database opens
    /// Work held back while the database opens (see start()); a const operation may add to it.
    mutable std::vector<std::function<void()>> afterOpen_;
    int64_t reloadGeneration_ = 0;
    int64_t liveGeneration_ = 0;

    /// Account operations rewrite several files: the model's destruction waits for them.
    QThreadPool accountPool_;
};

}  // namespace tolvane
