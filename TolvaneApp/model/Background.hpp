#pragma once
#include <QThreadPool>

#include <functional>

namespace tolvane::Background {

/// The process-wide pools of the model's background work. They are never destroyed, so quitting does
/// not wait for a reload, a rescan or a Claude probe still running.
/// Snapshot reloads and share data (normal priority).
QThreadPool& userPool();
/// Indexing passes (low priority).
QThreadPool& utilityPool();
/// Live refreshes (low priority), one at a time: each merges its alerts into the alert centre, so
/// they must reach it in the order they were started.
QThreadPool& livePool();
/// Outside work that may block for a minute: the Claude quota probe and the price download.
QThreadPool& probePool();

/// Queues `work` on the main thread's event loop (first in, first out); callable from any thread.
void toMain(std::function<void()> work);

}  // namespace tolvane::Background
