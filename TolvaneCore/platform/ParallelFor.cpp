#include "TolvaneCore/platform/ParallelFor.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tolvane {

namespace {

/// Processor cores this process may run on: the online cores, fewer when the process is pinned to
/// some of them (taskset, a container's cpuset).
size_t usableCores() {
    size_t cores = std::max<size_t>(std::thread::hardware_concurrency(), 1);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int count = CPU_COUNT(&allowed);
        if (count > 0) cores = std::min(cores, static_cast<size_t>(count));
    }
    return cores;
}

}  // namespace

size_t parallelThreads(size_t count) { return std::max<size_t>(std::min(usableCores(), count), 1); }

void parallelFor(size_t count, FunctionRef<void(size_t index)> work) {
    if (count == 0) return;
    std::atomic<size_t> next{0};
    auto drain = [&]() noexcept {
        for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                work(i);
            } catch (...) {
                // Each item reports its own failures; nothing may leave a worker thread.
            }
        }
    };
    const size_t extra = parallelThreads(count) - 1;
    std::vector<std::jthread> helpers;
    try {
        helpers.reserve(extra);
        for (size_t t = 0; t < extra; ++t) helpers.emplace_back(drain);
    } catch (...) {
        // Fewer threads than wished: the ones that started and this thread share the work.
    }
    drain();
    // The jthreads join when `helpers` goes out of scope, after every item has finished.
}

}  // namespace tolvane
