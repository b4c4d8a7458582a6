#include "TolvaneCore/platform/ParallelFor.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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

void parallelFor(size_t count, FunctionRef<void(size_t index)> work, size_t maxThreads) {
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
    const size_t extra = std::min(parallelThreads(count), std::max<size_t>(maxThreads, 1)) - 1;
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

namespace tolvane {

void parallelPipeline(size_t count, size_t producers, size_t window, size_t maxBatch,
                      FunctionRef<void(size_t index)> produce, FunctionRef<void(size_t first, size_t last)> consume) {
    if (count == 0) return;
    window = std::max<size_t>(window, 1);
    maxBatch = std::max<size_t>(maxBatch, 1);
    auto consumeSafely = [&](size_t first, size_t last) noexcept {
        try {
            consume(first, last);
        } catch (...) {
            // The consumer reports its own failures.
        }
    };
    auto produceSafely = [&](size_t i) noexcept {
        try {
            produce(i);
        } catch (...) {
            // Each item reports its own failures.
        }
    };

    std::mutex lock;
    std::condition_variable startable, consumable;
    std::vector<bool> ready(count, false);
    size_t consumed = 0;  // items whose consume call has returned

    auto consumer = [&]() noexcept {
        size_t next = 0;
        while (next < count) {
            size_t last = next;
            {
                std::unique_lock hold(lock);
                consumable.wait(hold, [&] { return ready[next]; });
                while (last < count && ready[last] && last - next < maxBatch) ++last;
            }
            consumeSafely(next, last);
            {
                std::lock_guard hold(lock);
                consumed = last;
            }
            startable.notify_all();
            next = last;
        }
    };
    std::jthread writer;
    try {
        writer = std::jthread(consumer);
    } catch (...) {
        // No thread for the consumer: this thread makes and consumes every item in turn.
        for (size_t i = 0; i < count; ++i) {
            produceSafely(i);
            consumeSafely(i, i + 1);
        }
        return;
    }
    // The items are taken in ascending order, so every item before one that waits here has started
    // and will be ready: the consumer always moves on.
    parallelFor(
        count,
        [&](size_t i) {
            {
                std::unique_lock hold(lock);
                startable.wait(hold, [&] { return i < consumed + window; });
            }
            produceSafely(i);
            {
                std::lock_guard hold(lock);
                ready[i] = true;
            }
            consumable.notify_one();
        },
        producers);
    // The writer joins when it goes out of scope, after the last item has been consumed.
}

}  // namespace tolvane
