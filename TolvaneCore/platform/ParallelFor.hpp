#pragma once
#include <cstddef>

#include "TolvaneCore/base/FunctionRef.hpp"

namespace tolvane {

/// The number of threads `parallelFor` uses for `count` work items: one per processor core the process
/// may run on, at most one per item, at least one.
size_t parallelThreads(size_t count);

/// Calls `work(i)` once for every i in [0, count) on a small pool of threads (the calling thread
/// included) and returns when every call has finished. The threads take the indices in ascending
/// order, one at a time, so the items at the front of a list start first and each item runs on one
/// thread. An exception thrown by `work` is swallowed: `work` reports its own failures. When no
/// extra thread can be started, the calling thread does all the work.
void parallelFor(size_t count, FunctionRef<void(size_t index)> work);

}  // namespace tolvane
