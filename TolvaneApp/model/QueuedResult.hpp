#pragma once
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace tolvane {

/// Hands the future's result to `done` on `receiver`'s thread, always through that thread's event
/// queue: whether the future finished long before this call, finishes during it or later, `done`
/// never runs inside this call, and it does not run once the receiver is gone or when the future is
/// cancelled without a result. Call it on the receiver's thread.
///
/// (`QFuture::then(context, ...)` runs its continuation at once, inside `then`, when the future has
/// already finished: a caller that is not yet in its event loop, and a continuation that quits it,
/// would then lose the quit.)
template <typename T, typename Done>
void deliverResult(QFuture<T> future, QObject* receiver, Done done) {
    // The watcher is connected before it gets the future; it reports a finished future by an event.
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        const QFuture<T> finished = watcher->future();
        if (finished.resultCount() > 0) done(finished.result());
    });
    watcher->setFuture(std::move(future));
}

}  // namespace tolvane
