/*
 * Implements the model's start-up and its simple property setters. withDefaults fills each service
 * hook the caller left empty, and the constructor only reads a preference and builds the
 * locations. start() opens three database connections on a worker through openStores. finishStart
 * then runs on the main thread and either publishes the failure or builds the indexer, profile
 * manager and alert centre. In the success case it settles the alert rules, loads prices and
 * accounts, runs the first reload and rescan, starts the one-minute timer, and finally runs the
 * actions that whenOpen held back.
 */
#include "TolvaneApp/model/AppModel.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <utility>

#include "TolvaneApp/model/Background.hpp"
#include "TolvaneCore/accounts/ClaudeQuotaProbe.hpp"
#include "TolvaneCore/accounts/FileSecretStore.hpp"
#include "TolvaneCore/accounts/KeychainSecretStore.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane {

namespace {

// 60'000 ms makes the rescan timer fire once a minute.
constexpr int kRescanIntervalMs = 60'000;

/// How a damaged ledger is recovered, after its error; the failure view offers the rebuild.
constexpr const char* damagedLedgerAdvice =
    "重建索引会把损坏的文件改名留作备份（文件名后加 .damaged-<时间>），再从日志重新建立索引。";

// Only empty hooks are replaced, so a caller can supply any subset and keep the rest as defaults.
AppServices withDefaults(AppServices s) {
    if (!s.clock) s.clock = [] { return FastTime::now(); };
    if (!s.mainWindowVisible) s.mainWindowVisible = [] { return false; };
    if (!s.probeClaude) s.probeClaude = [](const Locations& l) { return ClaudeQuotaProbe::run(l); };
    if (!s.downloadPrices) s.downloadPrices = [](const std::string& path) { return PriceCatalog::refresh(path); };
    if (!s.settings) s.settings = std::make_shared<QtSettingsStore>();
    if (!s.platformSecrets)
        s.platformSecrets = [] { return std::make_shared<const KeychainSecretStore>(KeychainSecretStore::defaultService); };
    return s;
}

}  // namespace

AppModel::AppModel(LaunchOptions options, AppServices services, QObject* parent)
    : QObject(parent), options_(std::move(options)), services_(withDefaults(std::move(services))) {
    hideEmails_ = services_.settings->boolValue("hideEmails").value_or(false);
    locations_ = options_.sandboxRoot
                     ? Locations::sandbox(*options_.sandboxRoot)
                     : Locations::system(services_.environment ? *services_.environment : processEnvironment());
    const double now = services_.clock();
    curve_.from = now;
    curve_.to = now;
    accountPool_.setMaxThreadCount(1);  // operations reach the profile manager in call order
}

// The work sent by start() holds only a QPointer and checks it before touching the model, so only
// accountPool_ needs waiting for.
AppModel::~AppModel() { accountPool_.waitForDone(); }

AppModel::OpenedStores AppModel::openStores(const std::string& path) {
    OpenedStores opened;
    try {
        // The writer opens first with Repair::later, and the two readers follow on the same path.
        // If any constructor throws, the partly filled `opened` is dropped and a fresh result
        // carrying only the failure is returned, so no connection survives.
        opened.writer = std::make_shared<UsageStore>(path, StoreAccess::write, UsageStore::Repair::later);
        opened.reader = std::make_shared<UsageStore>(path, StoreAccess::read);
        opened.live = std::make_shared<UsageStore>(path, StoreAccess::read);
    } catch (const DamagedLedger& e) {
        OpenedStores failed;
        // The damaged flag lets the failure view offer a rebuild, and the recovery advice is
        // appended to the error text.
        failed.failure = std::string(e.what()) + "。" + damagedLedgerAdvice;
        failed.damaged = true;
        return failed;
    } catch (const std::exception& e) {
        OpenedStores failed;
        failed.failure = e.what();
        return failed;
    }
    // A repair that fails is tried again by the next rescan.
    opened.writer->repair();
    return opened;
}

void AppModel::start() {
    // After a failed open, store_ stays null and opening_ is false again, so a later call retries.
    if (store_ || opening_) return;
    opening_ = true;
    // The views show their usual loading state until the ledger is open and its first figures arrive.
    setIfChanged(loading_, true, &AppModel::loadingChanged);
    QPointer<AppModel> self(this);
    // The path is computed here and copied into the job, so the worker never reads the model's
    // members.
    Background::userPool().start([self, path = locations_.appSupport + "/usage.sqlite"] {
        // The result sits behind a shared pointer so the main-thread lambda can carry it by copy
        // and finishStart can move out of it.
        auto opened = std::make_shared<OpenedStores>(openStores(path));
        Background::toMain([self, opened] {
            // The result is dropped if the model was destroyed meanwhile.
            if (self) self->finishStart(std::move(*opened));
        });
    });
}

void AppModel::finishStart(OpenedStores opened) {
    opening_ = false;
    // The held actions and the rebuild request are taken out before either branch, so each held
    // action runs exactly once. Later calls to whenOpen see opening_ false and go ahead at once.
    const std::vector<std::function<void()>> waiting = std::exchange(afterOpen_, {});
    const bool rebuild = std::exchange(rebuildWhenOpen_, false);
    if (!opened.writer) {
        setIfChanged(loading_, false, &AppModel::loadingChanged);
        // This is set before the fatal-error signal so its handlers already see it.
        ledgerDamaged_ = opened.damaged;
        setIfChanged(fatalError_, std::optional<std::string>("无法打开索引库：" + opened.failure),
                     &AppModel::fatalErrorChanged);
        for (const auto& action : waiting) action();  // each finds no services and does nothing
        return;
    }
    store_ = std::move(opened.writer);
    readStore_ = std::move(opened.reader);
    liveStore_ = std::move(opened.live);
    indexer_ = std::make_shared<Indexer>(*store_, locations_);
    // Sandbox mode keeps secrets in a file vault under the sandbox root instead of the platform
    // store.
    std::shared_ptr<const SecretStore> secrets =
        sandboxMode() ? std::make_shared<const FileSecretStore>(*options_.sandboxRoot + "/vault")
                      : services_.platformSecrets();
    profileManager_ = std::make_shared<ProfileManager>(locations_, std::move(secrets), services_.profileServices);
    // The launch option's section applies only when it names a known section.
    if (options_.section)
        if (auto page = sectionFromRaw(*options_.section)) setSection(page);
    alertCenter_ = std::make_shared<AlertCenter>(
        options_.snapshotDirectory ? std::nullopt : std::optional<std::string>(locations_.appSupport + "/alerts.json"),
        services_.clock);
    // Rules chosen during the open take precedence and are saved over the file; otherwise the
    // file's rules are loaded.
    const bool rulesChosen = std::exchange(rulesChosen_, false);
    if (rulesChosen)
        saveRules();
    else
        loadRules();
    started_ = true;
    // The notifier's delegate is installed only outside the sandbox, with system notifications
    // enabled and a notifier present.
    if (!sandboxMode() && rules_.systemNotifications && services_.notifier) services_.notifier->installDelegate();
    refreshNotificationStatus();
    // The activation callback is registered at most once, even when start is retried after a
    // failure.
    if (services_.registerActivation && !activationObserved_) {
        QPointer<AppModel> self(this);
        services_.registerActivation([self] {
            if (!self) return;
            // The refresh is queued, so it runs from the event loop rather than inside the
            // activation callback.
            QMetaObject::invokeMethod(
                self.data(), [self] { if (self) self->refreshNotificationStatus(); }, Qt::QueuedConnection);
        });
        activationObserved_ = true;
    }
    assign(prices_, PriceCatalog(locations_.appSupport + "/prices.json"), &AppModel::pricesChanged);
    refreshAccounts();
    reload();
    // `rebuild` carries a rebuild that was asked for while the database opened.
    rescan(rebuild);
    timer_ = new QTimer(this);
    timer_->setInterval(kRescanIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Each tick queues the rescan instead of running it inside the timeout handler.
        QMetaObject::invokeMethod(this, [this] { rescan(false); }, Qt::QueuedConnection);
    });
    timer_->start();
    // The held actions run last, with every service already in place.
    for (const auto& action : waiting) action();
}

bool AppModel::whenOpen(std::function<void()> action) const {
    // The method is const so const operations can queue work; afterOpen_ is mutable for that
    // reason.
    if (!opening_) return false;
    afterOpen_.push_back(std::move(action));
    return true;
}

void AppModel::loadRules() {
    AlertRules::Stored stored = AlertRules::read(locations_.appSupport + "/alert-rules.json");
    setIfChanged(rulesFailure_, std::move(stored.failure), &AppModel::rulesFailureChanged);
    // The read's failure is published either way. The rules are replaced only when they came from
    // the file; otherwise the standard rules the member started with remain.
    if (stored.fromFile) setRules(std::move(stored.rules));
}

// ---- view-set properties ----

void AppModel::setRange(TimeRange value) {
    // An equal value returns before both the signal and the reload.
    if (value == range_) return;
    range_ = value;
    emit rangeChanged();
    // Every real change starts a background reload for the new range.
    reload();
}

void AppModel::setAgents(std::set<Agent> value) {
    if (value == agents_) return;
    agents_ = std::move(value);
    emit agentsChanged();
    // Changing the tool selection reloads the figures, just as a range change does.
    reload();
}

// Like the two setters below it, this signals only when the value really changes.
void AppModel::setNotice(std::optional<std::string> value) { setIfChanged(notice_, std::move(value), &AppModel::noticeChanged); }

void AppModel::setSharing(bool value) { setIfChanged(sharing_, value, &AppModel::sharingChanged); }

void AppModel::setSection(std::optional<Section> value) { setIfChanged(section_, value, &AppModel::sectionChanged); }

}  // namespace tolvane
