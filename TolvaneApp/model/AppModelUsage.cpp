// Rescans and snapshot reloads of the app model.
#include <QPointer>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/model/Background.hpp"

namespace tolvane {

UsageFilter AppModel::filter() const { return rangeFilter(range_, agents_, services_.clock(), TimeZone::current()); }

void AppModel::rescan(bool rebuild) {
    // A rebuild asked for while the database opens becomes the start-up's first rescan.
    if (opening_) rebuildWhenOpen_ = rebuildWhenOpen_ || rebuild;
    if (rebuild && ledgerDamaged_ && !store_ && !opening_ && !indexing_) {
        recoverDamagedLedger();
        return;
    }
    if (!indexer_ || !store_ || indexing_) return;
    setIfChanged(indexing_, true, &AppModel::indexingChanged);
    setIfChanged(progress_, std::optional<IndexProgress>(), &AppModel::progressChanged);
    QPointer<AppModel> self(this);
    Background::utilityPool().start([self, store = store_, reader = liveStore_, indexer = indexer_, rebuild,
                                     tiers = prices_.tierThresholds()] {
        if (rebuild) store->reset();
        // The open repairs an incomplete file; one whose repair failed there is tried again here.
        const bool repaired = store->repairPending();
        store->repair();
        store->keepRollupsFor(tiers);
        // Every accepted progress value is queued before the end of the pass, so none can arrive after it.
        auto summary = indexer->run([self](const IndexProgress& p) {
            if (p.filesDone != p.filesTotal && p.filesDone % 16 != 0) return;
            Background::toMain([self, p] {
                if (self) self->setIfChanged(self->progress_, std::optional<IndexProgress>(p), &AppModel::progressChanged);
            });
        });
        // A pass that read nothing refreshes only the statistics. They are read here rather than on the
        // main thread: on a large ledger they take far longer than a frame.
        std::optional<StoreStats> stats;
        // After a repair the figures are read again, as after a rebuild.
        const bool changed = rebuild || repaired;
        if (summary && summary->filesScanned == 0 && !changed) stats = reader->stats();
        Background::toMain([self, summary, stats, changed] {
            if (self) self->finishRescan(summary, stats, changed);
        });
    });
}

void AppModel::recoverDamagedLedger() {
    setIfChanged(indexing_, true, &AppModel::indexingChanged);
    QPointer<AppModel> self(this);
    Background::utilityPool().start([self, path = locations_.databasePath(), now = services_.clock()] {
        std::string failure;  // empty: moved aside, or no longer damaged (it then opens as it is)
        try {
            UsageStore::setAsideDamaged(path, now);
        } catch (const std::exception& e) {
            failure = "无法重建索引：" + std::string(e.what());
        }
        Background::toMain([self, failure] {
            if (self) self->finishRecovery(failure);
        });
    });
}

void AppModel::finishRecovery(const std::string& failure) {
    setIfChanged(indexing_, false, &AppModel::indexingChanged);
    if (!failure.empty()) {
        setNotice(failure);
        return;
    }
    // A fresh ledger takes the damaged one's place; the start runs again and indexes every log.
    ledgerDamaged_ = false;
    if (fatalError_) {
        fatalError_.reset();
        emit fatalErrorChanged();
    }
    start();
}

void AppModel::finishRescan(const std::optional<IndexSummary>& summary, const std::optional<StoreStats>& stats,
                            bool rebuild) {
    setIfChanged(indexing_, false, &AppModel::indexingChanged);
    setIfChanged(progress_, std::optional<IndexProgress>(), &AppModel::progressChanged);
    if (summary) {
        assign(lastSummary_, summary, &AppModel::lastSummaryChanged);
        if (summary->filesScanned > 0 || rebuild)
            reload();
        else if (stats)
            setIfChanged(stats_, *stats, &AppModel::statsChanged);
    }
    refreshLive();
}

void AppModel::reload() {
    if (!store_) return;
    const int64_t generation = ++reloadGeneration_;
    latestReload_->store(generation);
    // The quotas it reads count only while no later quota read began (see refreshAccounts).
    const int64_t quotaGeneration = ++quotaGeneration_;
    auto inputs = std::make_shared<const ReloadInputs>(ReloadInputs{filter(), prices_, days(range_)});
    setIfChanged(loading_, true, &AppModel::loadingChanged);
    QPointer<AppModel> self(this);
    Background::userPool().start([self, store = readStore_, latest = latestReload_, clock = services_.clock, inputs,
                                  generation, quotaGeneration] {
        // A newer reload stops this one where it stands: its result would be dropped anyway.
        const UsageStore::StopWhen superseded([latest, generation] { return latest->load() != generation; });
        auto result = std::make_shared<ReloadResult>(computeReload(*store, *inputs, clock(), TimeZone::current()));
        Background::toMain([self, result, generation, quotaGeneration] {
            if (!self || self->reloadGeneration_ != generation) return;
            self->applyReload(std::move(*result), self->quotaGeneration_ == quotaGeneration);
        });
    });
}

void AppModel::applyReload(ReloadResult result, bool newestQuotas) {
    assign(snapshot_, std::move(result.snapshot), &AppModel::snapshotChanged);
    assign(today_, std::move(result.today), &AppModel::todayChanged);
    setIfChanged(stats_, result.stats, &AppModel::statsChanged);
    if (newestQuotas) setIfChanged(quotas_, std::move(result.quotas), &AppModel::quotasChanged);
    assign(tools_, std::move(result.tools), &AppModel::toolsChanged);
    setIfChanged(loading_, false, &AppModel::loadingChanged);
}

}  // namespace tolvane
