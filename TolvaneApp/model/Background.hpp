#pragma once
#include <QThreadPool>

#include <functional>

namespace tolvane::Background {

/// The process-wide pools of the model's background work. They are never destroyed, so quitting does
/// not wait for a reload, a rescan or a Claude probe still running.
/// Snapshot reloads and share data (normal priority).
QThreadPool& userPool();
/// Indexing passes and live refreshes (low priority).
QThreadPool& utilityPool();
/// The Claude quota probe, which may run for a minute.
QThreadPool& probePool();

/// Queues `work` on the main thread's event loop (first in, first out); callable from any thread.
void toMain(std::function<void()> work);

}  // namespace tolvane::Background
