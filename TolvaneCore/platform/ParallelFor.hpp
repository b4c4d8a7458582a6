#pragma once
#include <cstddef>
#include <cstdint>

#include "TolvaneCore/base/FunctionRef.hpp"

namespace tolvane {

/// The number of threads `parallelFor` uses for `count` work items: one per processor core the process
/// may run on, at most one per item, at least one.
size_t parallelThreads(size_t count);

/// Calls `work(i)` once for every i in [0, count) on a small pool of threads (the calling thread
/// included) and returns when every call has finished. The threads take the indices in ascending
/// order, one at a time, so the items at the front of a list start first and each item runs on one
/// thread. An exception thrown by `work` is swallowed: `work` reports its own failures. When no
/// extra thread can be started, the calling thread does all the work. At most `maxThreads` threads
/// (at least one) work at once.
void parallelFor(size_t count, FunctionRef<void(size_t index)> work, size_t maxThreads = SIZE_MAX);

}  // namespace tolvane

namespace tolvane {

/// Calls `produce(i)` once for every i in [0, count) on the pool of `parallelFor` (at most
/// `producers` threads of it), and hands the produced items, in index order, to
/// `consume(first, last)` on one thread of its own: each call covers the consecutive items
/// [first, last) (at most `maxBatch` of them, all that are ready), and every index is consumed
/// exactly once. An item starts only when fewer than `window` items (at
/// least 1) are produced, being produced or being consumed, so a slow consumer holds the producers
/// back instead of letting finished items pile up. Exceptions of either function are swallowed.
/// Returns when every item has been consumed.
void parallelPipeline(size_t count, size_t producers, size_t window, size_t maxBatch,
                      FunctionRef<void(size_t index)> produce, FunctionRef<void(size_t first, size_t last)> consume);

}  // namespace tolvane
