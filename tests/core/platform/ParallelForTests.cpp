/*
 * Checks parallelFor and parallelPipeline from the outside. Each item must run exactly once even
 * when items throw. Distinct worker threads must stay within parallelThreads(count), and items
 * must be able to overlap. The pipeline must hand every item to its consumer in ascending order
 * within its producer, window and batch limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TolvaneCore/platform/ParallelFor.hpp"

using namespace tolvane;

TEST(ParallelFor, RunsEveryItemOnceAndSurvivesThrowingItems) {
    // Zero, one, two, seven and five hundred items cover the empty call, a single item, fewer
    // items than threads and many items per thread.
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
            // Items 0, 3, 6, … throw a standard exception and 5, 10, 20, … throw an int.
            // parallelFor must still return normally and reach every other item, so neither kind
            // may escape or stop the loop.
            if (i % 3 == 0) throw std::runtime_error("item failed");
            if (i % 5 == 0) throw 42;
        });
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << "item " << i << " of " << count;
        // The distinct thread ids gathered under the mutex count the threads that actually ran
        // items.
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

TEST(ParallelPipeline, ConsumesEveryItemInOrderWithinItsLimits) {
    struct Case {
        size_t count, producers, window, maxBatch;
    };
    for (const Case c : {Case{0, 4, 8, 8}, Case{1, 4, 8, 8}, Case{300, 1, 1, 1}, Case{300, 2, 3, 2}, Case{300, 64, 5, 100},
                         Case{300, 3, 16, 4}}) {
        SCOPED_TRACE(testing::Message() << c.count << " items, " << c.producers << " producers, window " << c.window
                                        << ", batches of " << c.maxBatch);
        std::mutex lock;
        size_t producing = 0, mostProducing = 0;  // produce calls running at once
        // producing counts produce calls in flight, produced counts finished ones, and
        // consumedItems is one past the last consumed index. So produced + producing −
        // consumedItems is the number of items started but not yet consumed.
        size_t produced = 0, consumedItems = 0, mostInHand = 0;
        std::vector<size_t> order;
        size_t largestBatch = 0;
        parallelPipeline(
            c.count, c.producers, c.window, c.maxBatch,
            [&](size_t i) {
                {
                    std::lock_guard guard(lock);
                    mostProducing = std::max(mostProducing, ++producing);
                    // For example, 3 finished, 1 running and 2 consumed gives 2 in hand, which
                    // must never exceed the window.
                    mostInHand = std::max(mostInHand, produced + producing - consumedItems);
                }
                std::this_thread::yield();
                std::lock_guard guard(lock);
                --producing;
                ++produced;
                // The throw comes after the counters are updated, so they stay balanced. Items 0,
                // 7, 14, … still have to reach the consumer for the order check to pass.
                if (i % 7 == 0) throw std::runtime_error("item failed");
            },
            [&](size_t first, size_t last) {
                std::lock_guard guard(lock);
                largestBatch = std::max(largestBatch, last - first);
                for (size_t i = first; i < last; ++i) order.push_back(i);
                consumedItems = last;
            });
        std::vector<size_t> expected(c.count);
        for (size_t i = 0; i < c.count; ++i) expected[i] = i;
        // Equality with 0..count−1 shows each item was consumed once, in ascending order, with no
        // gaps; that is also what makes setting consumedItems to last valid.
        EXPECT_EQ(order, expected);
        EXPECT_LE(mostProducing, c.producers);
        EXPECT_LE(mostInHand, c.window);
        EXPECT_LE(largestBatch, c.maxBatch);
    }
}
