/*
 * Lazily creates four process-wide thread pools, each on its first call, with different priorities
 * and one of them limited to a single thread. toMain hands a closure to the application object's
 * event loop, so it needs a QCoreApplication to exist and runs the work later on that object's
 * thread.
 */
#include "TolvaneApp/model/Background.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tolvane::Background {

namespace {
QThreadPool* makePool(QThread::Priority priority) {
    auto* pool = new QThreadPool;  // deliberately never destroyed: its destructor would join the workers
    pool->setThreadPriority(priority);
    return pool;
}
}  // namespace

QThreadPool& userPool() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static QThreadPool* pool = makePool(QThread::NormalPriority);
    return *pool;
}

QThreadPool& utilityPool() {
    static QThreadPool* pool = makePool(QThread::LowPriority);
    return *pool;
}

QThreadPool& livePool() {
    static QThreadPool* pool = [] {
        QThreadPool* p = makePool(QThread::LowPriority);
        // A single worker thread runs the queued tasks one after another, in the order they were
        // started.
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

QThreadPool& probePool() {
    static QThreadPool* pool = makePool(QThread::NormalPriority);
    return *pool;
}

void toMain(std::function<void()> work) {
    // A queued call is posted even from the main thread itself, so the work never runs inside this
    // call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace tolvane::Background
