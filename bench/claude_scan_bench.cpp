// Throughput of the Claude Code log scanner on one thread, over synthetic session logs, against two
// ceilings measured in the same run on the same files: splitting them into lines only, and parsing
// every line with simdjson's DOM parser.
//
// Usage: claude_scan_bench [megabytes]   (default 256)
#include <cstdio>
#include <string>

#include <simdjson.h>

#include "TolvaneCore/usage/ClaudeScanner.hpp"
#include "TolvaneCore/usage/LineSource.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/SyntheticLogs.hpp"

using namespace tolvane;

// Generates the logs, then times three passes over the same files: line splitting, simdjson on
// every line, and the scanner. It prints throughput only if every pass counted what the generator
// reports, so a scanner that drops or duplicates calls stops the run instead of printing a rate.
int main(int argc, char** argv) {
    const size_t megabytes = bench::megabytesArgument(argc, argv, 256);
    synthetic::ScratchDir dir("tolvane-claude-bench");
    // The byte target is megabytes × 1,000,000, spread over at least 8 files, or over megabytes /
    // 4 files when that is more. For example, 256 MB gives 64 files of about 4 MB each.
    synthetic::GeneratedLogs logs =
        synthetic::writeClaudeProjects(dir.path() + "/projects", megabytes * 1'000'000, std::max<size_t>(8, megabytes / 4), 7);
    // Every MB/s figure below divides this generated size, so all three passes are rated on the
    // same bytes.
    const double bytes = static_cast<double>(logs.bytes);
    // The per-call figure is bytes per usage line. For example, 256 MB holding 100,000 calls
    // prints one per 2.6 KB.
    std::printf("claude_scan_bench: %.1f MB in %zu synthetic Claude Code logs, %lld lines, %lld calls "
                "(one per %.1f KB), from page cache, one thread\n",
                bytes / 1e6, logs.files.size(), static_cast<long long>(logs.lines),
                static_cast<long long>(logs.usageLines), bytes / 1e3 / static_cast<double>(logs.usageLines));

    constexpr int runs = 3;
    size_t lines = 0;
    auto splitAll = [&] {
        // Reset at the start of each run, so the count compared after timing comes from a single
        // pass rather than the sum of all runs.
        lines = 0;
        for (const std::string& path : logs.files) {
            LineSource::forEachPlainLine(path, 0, [&](std::string_view, int64_t) { ++lines; });
        }
    };
    // This untimed first pass brings the files into the page cache, so every timed run, including
    // the parse and scan passes, reads from memory as the header line states.
    splitAll();  // warm the page cache
    double tSplit = bench::bestSeconds(runs, splitAll);

    // One parser is reused for every line, so its buffers are allocated once and allocation stays
    // out of this ceiling.
    simdjson::dom::parser parser;
    size_t parsed = 0;
    size_t failed = 0;
    double tParse = bench::bestSeconds(runs, [&] {
        parsed = failed = 0;
        for (const std::string& path : logs.files) {
            LineSource::forEachPlainLine(path, 0, [&](std::string_view line, int64_t) {
                simdjson::dom::element root;
                // Passing false tells simdjson not to copy the line into a padded buffer of its
                // own, so the line's bytes are parsed in place.
                if (parser.parse(line.data(), line.size(), false).get(root) == simdjson::SUCCESS) {
                    ++parsed;
                } else {
                    ++failed;
                }
            });
        }
    });

    size_t events = 0;
    size_t errors = 0;
    double tScan = bench::bestSeconds(runs, [&] {
        events = errors = 0;
        for (const std::string& path : logs.files) {
            // Each file is scanned whole as a fresh task. An error counts once per file, however
            // many lines it affects.
            FileScanResult r = ClaudeScanner::scan(FileTask{path, Agent::claude, 0, 0, 0, std::nullopt});
            events += r.events.size();
            errors += r.error ? 1 : 0;
        }
    });

    // Any parse failure, scan error, or difference between events and usage lines or between split
    // lines and generated lines exits with 1 before a rate is printed.
    if (failed != 0 || errors != 0 || static_cast<int64_t>(events) != logs.usageLines ||
        static_cast<int64_t>(lines) != logs.lines) {
        std::fprintf(stderr, "mismatch: %zu unparsable lines, %zu scan errors, %zu events of %lld, %zu lines of %lld\n",
                     failed, errors, events, static_cast<long long>(logs.usageLines), lines,
                     static_cast<long long>(logs.lines));
        return 1;
    }

    std::printf("  split into lines        %8.0f MB/s  (ceiling 1)\n", bench::mbPerSecond(bytes, tSplit));
    std::printf("  simdjson every line     %8.0f MB/s  (ceiling 2)\n", bench::mbPerSecond(bytes, tParse));
    std::printf("  ClaudeScanner.scan      %8.0f MB/s  %.0f events/s\n", bench::mbPerSecond(bytes, tScan),
                static_cast<double>(events) / tScan);
    // Above 1 means scanning costs more than splitting. For example, a 0.5 s scan against a 0.1 s
    // split prints 5.00x.
    std::printf("  scan time / split time  %8.2fx\n", tScan / tSplit);
    std::printf("  scan time / parse time  %8.2fx\n", tScan / tParse);
    return 0;
}
