#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TolvaneCore/platform/ParallelFor.hpp"

using namespace tolvane;

TEST(ParallelFor, RunsEveryItemOnceAndSurvivesThrowingItems) {
    for (size_t count : {0u, 1u, 2u, 7u, 500u}) {
        std::vector<std::atomic<int>> calls(count);
        std::mutex lock;
        std::set<std::thread::id> threads;
        parallelFor(count, [&](size_t i) {
            calls[i].fetch_add(1);
            {
                std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
            }
            if (i % 3 == 0) throw std::runtime_error("item failed");
            if (i % 5 == 0) throw 42;
        });
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << "item " << i << " of " << count;
        EXPECT_LE(threads.size(), parallelThreads(count));
    }
    EXPECT_EQ(parallelThreads(0), 1u);
    EXPECT_EQ(parallelThreads(1), 1u);
    EXPECT_GE(parallelThreads(1000), 1u);
}

TEST(ParallelFor, ItemsRunAtTheSameTime) {
    const size_t threads = parallelThreads(64);
    if (threads < 2) GTEST_SKIP() << "one processor";
    // Every thread waits until all threads hold an item: this only finishes when they run together.
    std::atomic<size_t> arrived{0};
    parallelFor(threads, [&](size_t) {
        arrived.fetch_add(1);
        while (arrived.load() < threads) std::this_thread::yield();
    });
    EXPECT_EQ(arrived.load(), threads);
}
