// The price refresh, the share data, the e-mail masking setting and the notification status of the
// app model.
#include <QPointer>
#include <QPromise>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/model/Background.hpp"
#include "TolvaneApp/model/QueuedResult.hpp"
#include "TolvaneCore/base/Text.hpp"
#include "TolvaneCore/share/ShareBuilder.hpp"

namespace tolvane {

void AppModel::refreshPrices() {
    // Only one download runs at a time; a call made while one is pending is ignored.
    if (refreshingPrices_) return;
    setIfChanged(refreshingPrices_, true, &AppModel::refreshingPricesChanged);
    QPointer<AppModel> self(this);
    Background::probePool().start([self, download = services_.downloadPrices,
                                   path = locations_.appSupport + "/prices.json"] {
        // A null catalogue marks a failed download, and failure then holds the exception's text.
        std::shared_ptr<PriceCatalog> catalog;
        std::string failure;
        try {
            catalog = std::make_shared<PriceCatalog>(download(path));
        } catch (const std::exception& e) {
            failure = e.what();
        }
        Background::toMain([self, catalog, failure] {
            if (!self) return;
            if (catalog) {
                self->assign(self->prices_, *catalog, &AppModel::pricesChanged);
                self->setNotice("价格表已更新（" + Text::digits(static_cast<int64_t>(catalog->models().size())) +
                                " 个模型，" + catalog->fetched() + "）");
                // Costs are computed again with the new prices; rescan(false) is not a rebuild, it
                // only keeps the summary tables for the new tiers.
                self->reload();
                self->rescan(false);  // keeps the summary tables for the new price tiers
            } else {
                self->setNotice("价格表更新失败：" + failure);
            }
            // The busy flag is cleared on both the success and the failure path.
            self->setIfChanged(self->refreshingPrices_, false, &AppModel::refreshingPricesChanged);
        });
    });
}

QFuture<ShareBundle> AppModel::loadShareBundle() const {
    // With no store and no open in progress the database will not open, so a ready empty bundle is
    // returned without any work.
    if (!store_ && !opening_) return QtFuture::makeReadyFuture(ShareBundle{});
    auto promise = std::make_shared<QPromise<ShareBundle>>();
    QFuture<ShareBundle> future = promise->future();
    promise->start();
    // The shared promise outlives this call; the work is either queued for when the database opens
    // or started at once.
    if (!whenOpen([this, promise] { shareInto(promise); })) shareInto(promise);
    return future;
}

// Empty when the database did not open.
void AppModel::shareInto(std::shared_ptr<QPromise<ShareBundle>> promise) const {
    // A missing read store finishes the future with an empty bundle, so callers never wait
    // forever.
    if (!readStore_) {
        promise->addResult(ShareBundle{});
        promise->finish();
        return;
    }
    Background::userPool().start([promise, store = readStore_, prices = prices_, clock = services_.clock] {
        const double now = clock();  // one moment for every period, so today is part of the week
        ShareBundle bundle;
        // One bundle entry is built for each SharePeriod case, all from the same moment.
        for (SharePeriod period : SharePeriodInfo::allCases)
            bundle.data.emplace(period, ShareBuilder::build(*store, prices, period, now));
        promise->addResult(std::move(bundle));
        promise->finish();
    });
}

void AppModel::setHideEmails(bool value) {
    setIfChanged(hideEmails_, value, &AppModel::hideEmailsChanged);
    // The setting is stored even when the value did not change.
    services_.settings->setBool("hideEmails", hideEmails_);  // written on every assignment
}

void AppModel::refreshNotificationStatus() {
    // In sandbox mode the notifier is never asked and the listed flag is left unchanged.
    if (sandboxMode()) {
        setIfChanged(notificationStatus_, Notifying::Status::unavailable, &AppModel::notificationStatusChanged);
        return;
    }
    readNotificationStatus();
}

void AppModel::requestNotificationPermission() {
    // Without a notifier the status is simply read as unavailable; the granted flag from the
    // request is ignored and the status is read again.
    if (!services_.notifier) return readNotificationStatus();
    deliverResult(services_.notifier->requestPermission(), this, [this](bool) { readNotificationStatus(); });
}

// Without a notification service the status is unavailable and the listing stays as it is.
void AppModel::readNotificationStatus() {
    // The local shared pointer is captured so the notifier stays alive until its status arrives.
    const std::shared_ptr<Notifying> notifier = services_.notifier;
    if (!notifier) {
        setIfChanged(notificationStatus_, Notifying::Status::unavailable, &AppModel::notificationStatusChanged);
        return;
    }
    deliverResult(notifier->status(), this, [this, notifier](Notifying::Status status) {
        setIfChanged(notificationStatus_, status, &AppModel::notificationStatusChanged);
        // The listed flag is read only after the status has arrived, on the callback's thread.
        setIfChanged(notificationListed_, notifier->isListedInSettings(), &AppModel::notificationListedChanged);
    });
}

}  // namespace tolvane
