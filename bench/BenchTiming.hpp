#pragma once
// Timing helpers for the benchmark programs.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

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

/// Megabytes (10^6 bytes) to generate: the first argument, else `fallback`.
inline size_t megabytesArgument(int argc, char** argv, size_t fallback) {
    if (argc > 1) {
        long value = std::strtol(argv[1], nullptr, 10);
        if (value > 0) return static_cast<size_t>(value);
    }
    return fallback;
}

inline double mbPerSecond(double bytes, double seconds) { return bytes / 1e6 / seconds; }

/// Processor time of `work` on the calling thread, in seconds; a busy machine disturbs it less than the
/// wall clock.
inline double cpuSeconds(const std::function<void()>& work) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double t0 = now();
    work();
    return now() - t0;
}

/// The fastest of a few runs of the work over the fastest of as many runs of the baseline, taken in
/// turns, so that a busy machine slows both alike.
inline double cpuRatio(const std::function<void()>& work, const std::function<void()>& baseline, int rounds = 3) {
    double best = 1e300, bestBaseline = 1e300;
    for (int i = 0; i < rounds; ++i) {
        bestBaseline = std::min(bestBaseline, cpuSeconds(baseline));
        best = std::min(best, cpuSeconds(work));
    }
    return best / bestBaseline;
}

}  // namespace tolvane::bench
