#pragma once
// Timing helpers for the benchmark programs.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <time.h>

namespace tolvane::bench {

/// The best wall time in seconds of `runs` calls of `work`.
template <class F>
double bestSeconds(int runs, F&& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() < best) best = elapsed.count();
    }
    return best;
}

/// The processor time in seconds that this thread spends on `work`, which a busy machine disturbs
/// less than the wall clock.
template <class F>
double threadSeconds(F&& work) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double start = now();
    work();
    return now() - start;
}

/// Megabytes (10^6 bytes) to generate: the first argument, else `fallback`.
inline size_t megabytesArgument(int argc, char** argv, size_t fallback) {
    if (argc > 1) {
        long value = std::strtol(argv[1], nullptr, 10);
        if (value > 0) return static_cast<size_t>(value);
    }
    return fallback;
}

inline double mbPerSecond(double bytes, double seconds) { return bytes / 1e6 / seconds; }

/// The fastest of a few runs of the work over the fastest of as many runs of the baseline, taken in
/// turns, so that a busy machine slows both alike.
inline double cpuRatio(const std::function<void()>& work, const std::function<void()>& baseline, int rounds = 3) {
    double best = 1e300, bestBaseline = 1e300;
    for (int i = 0; i < rounds; ++i) {
        bestBaseline = std::min(bestBaseline, threadSeconds(baseline));
        best = std::min(best, threadSeconds(work));
    }
    return best / bestBaseline;
}

}  // namespace tolvane::bench
