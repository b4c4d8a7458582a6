// Throughput of the Gemini CLI chat scanner on one thread, over synthetic chat documents and journals,
// against a ceiling measured in the same run on the same files: parsing them with simdjson's DOM
// parser only (the whole document, or every journal line), without replaying the chat.
//
// Then the chat shapes that load the replay rather than the parser (patches, updates, removals and
// rewinds), each at two sizes four times apart: the time against a parse of the same bytes, and the
// larger chat's time against the smaller's (about 4x when the replay grows with the chat), in processor
// time of the thread.
//
// Usage: gemini_scan_bench [megabytes]   (default 32)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <simdjson.h>

#include "TolvaneCore/usage/GeminiScanner.hpp"
#include "TolvaneCore/usage/LineSource.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/SyntheticLogs.hpp"

using namespace tolvane;

namespace {

/// Parses a chat document with simdjson; false when it cannot be read or does not parse.
bool parseDocument(simdjson::dom::parser& parser, const std::string& path) {
    simdjson::padded_string bytes;
    simdjson::dom::element root;
    return simdjson::padded_string::load(path).get(bytes) == simdjson::SUCCESS &&
           parser.parse(bytes).get(root) == simdjson::SUCCESS;
}

/// Parses every line of a chat journal with simdjson; the number of lines that do not parse.
size_t parseJournal(simdjson::dom::parser& parser, const std::string& path) {
    size_t failed = 0;
    LineSource::forEachPlainLine(path, 0, [&](std::string_view line, int64_t) {
        simdjson::dom::element root;
        if (parser.parse(line.data(), line.size(), false).get(root) != simdjson::SUCCESS) ++failed;
    });
    return failed;
}

FileTask chatTask(const std::string& path) { return FileTask{path, Agent::gemini, 1, 0, 0, std::nullopt}; }

struct ReplayRun {
    const char* name;
    synthetic::GeminiReplayShape shape;
};

/// Times each replay shape at `messages` and four times as many; false when a scan disagrees with
/// what the generator kept.
bool benchReplayShapes(const std::string& chats, size_t messages) {
    using Shape = synthetic::GeminiReplayShape;
    const ReplayRun runs[] = {
        {".json  replies only", Shape::documentOnly},
        {".json  one patch, 10 updates per reply", Shape::documentUpdates},
        {".jsonl 10 empty patches per reply", Shape::journalEmptyPatches},
        {".jsonl 5 rewinds per reply to the last", Shape::journalRewindsToLast},
        {".jsonl half the replies removed, 1 each", Shape::journalRemovals},
        {".jsonl 5 replies put and rewound per reply", Shape::journalPutAndRewind},
    };
    std::printf("  replay shapes at %zu and %zu replies: scan time / parse time, and the larger scan's time / the "
                "smaller's\n",
                messages, 4 * messages);
    simdjson::dom::parser parser;
    synthetic::Rng rng(11);
    for (const ReplayRun& run : runs) {
        const bool document = run.shape == Shape::documentOnly || run.shape == Shape::documentUpdates;
        std::string paths[2];
        synthetic::GeneratedLogs stats[2];
        for (int big = 0; big < 2; ++big) {
            const size_t count = big ? 4 * messages : messages;
            paths[big] = chats + "/replay-" + std::to_string(count) + (document ? ".json" : ".jsonl");
            synthetic::writeFile(paths[big], synthetic::geminiReplayChat(run.shape, count, rng, stats[big]));
        }
        // Processor time of this thread; the four timings take turns, so that a busy machine slows them
        // alike, and each keeps its best.
        double parse[2] = {1e300, 1e300}, scan[2] = {1e300, 1e300};
        for (int round = 0; round < 15; ++round) {
            for (int big = 0; big < 2; ++big) {
                size_t failed = 0, events = 0;
                parse[big] = std::min(parse[big], bench::threadSeconds([&] {
                    failed = document ? (parseDocument(parser, paths[big]) ? 0 : 1) : parseJournal(parser, paths[big]);
                }));
                scan[big] = std::min(scan[big], bench::threadSeconds([&] {
                    events = GeminiScanner::scan(chatTask(paths[big])).events.size();
                }));
                if (failed != 0 || static_cast<int64_t>(events) != stats[big].usageLines) {
                    std::fprintf(stderr, "mismatch in %s: %zu unparsable, %zu events of %lld\n", run.name, failed,
                                 events, static_cast<long long>(stats[big].usageLines));
                    return false;
                }
            }
        }
        std::printf("  %-44s %6.0f KB %6.2fx  %6.0f KB %6.2fx   4x size: %5.2fx time\n", run.name,
                    static_cast<double>(stats[0].bytes) / 1e3, scan[0] / parse[0],
                    static_cast<double>(stats[1].bytes) / 1e3, scan[1] / parse[1], scan[1] / scan[0]);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = bench::megabytesArgument(argc, argv, 32);
    synthetic::ScratchDir dir("tolvane-gemini-bench");
    const std::string chats = dir.path() + "/tmp/0123456789abcdef/chats";
    std::filesystem::create_directories(chats);

    // Half the bytes as chat documents, half as journals, in chats of about 256 KB.
    synthetic::Rng rng(5);
    synthetic::GeneratedLogs docs, journals;
    std::vector<std::string> docPaths, journalPaths;
    const size_t target = megabytes * 1'000'000 / 2;
    for (size_t i = 0; static_cast<size_t>(docs.bytes) < target; ++i) {
        std::string sid;
        synthetic::appendUUID(sid, rng);
        docPaths.push_back(chats + "/session-" + std::to_string(i) + ".json");
        synthetic::writeFile(docPaths.back(), synthetic::geminiChatDocument(rng, 60, sid, docs));
    }
    for (size_t i = 0; static_cast<size_t>(journals.bytes) < target; ++i) {
        std::string sid, text;
        synthetic::appendUUID(sid, rng);
        synthetic::appendGeminiJournal(text, rng, 256'000, sid, journals);
        journalPaths.push_back(chats + "/session-" + std::to_string(i) + ".jsonl");
        synthetic::writeFile(journalPaths.back(), text);
    }
    std::printf("gemini_scan_bench: %.1f MB of %zu chat documents, %.1f MB of %zu journals (%lld lines), "
                "from page cache, one thread\n",
                static_cast<double>(docs.bytes) / 1e6, docPaths.size(), static_cast<double>(journals.bytes) / 1e6,
                journalPaths.size(), static_cast<long long>(journals.lines));

    constexpr int runs = 3;
    size_t events = 0;
    size_t errors = 0;
    auto scanAll = [&](const std::vector<std::string>& paths) {
        events = errors = 0;
        for (const std::string& path : paths) {
            const FileScanResult r = GeminiScanner::scan(chatTask(path));
            events += r.events.size();
            errors += r.error ? 1 : 0;
        }
    };

    simdjson::dom::parser parser;
    size_t failed = 0;
    const double tParseDocs = bench::bestSeconds(runs, [&] {
        failed = 0;
        for (const std::string& path : docPaths) failed += parseDocument(parser, path) ? 0 : 1;
    });
    const double tScanDocs = bench::bestSeconds(runs, [&] { scanAll(docPaths); });
    const size_t docEvents = events, docErrors = errors;

    const double tParseJournals = bench::bestSeconds(runs, [&] {
        for (const std::string& path : journalPaths) failed += parseJournal(parser, path);
    });
    const double tScanJournals = bench::bestSeconds(runs, [&] { scanAll(journalPaths); });

    if (failed != 0 || docErrors != 0 || errors != 0 || static_cast<int64_t>(docEvents) != docs.usageLines ||
        static_cast<int64_t>(events) != journals.usageLines) {
        std::fprintf(stderr, "mismatch: %zu unparsable, %zu/%zu scan errors, %zu events of %lld, %zu of %lld\n",
                     failed, docErrors, errors, docEvents, static_cast<long long>(docs.usageLines), events,
                     static_cast<long long>(journals.usageLines));
        return 1;
    }

    const double docBytes = static_cast<double>(docs.bytes), journalBytes = static_cast<double>(journals.bytes);
    std::printf("  .json:  simdjson load+parse     %8.0f MB/s  (ceiling)\n", bench::mbPerSecond(docBytes, tParseDocs));
    std::printf("  .json:  GeminiScanner.scan      %8.0f MB/s\n", bench::mbPerSecond(docBytes, tScanDocs));
    std::printf("  .json:  scan time / parse       %8.2fx\n", tScanDocs / tParseDocs);
    std::printf("  .jsonl: lines + simdjson        %8.0f MB/s  (ceiling)\n",
                bench::mbPerSecond(journalBytes, tParseJournals));
    std::printf("  .jsonl: GeminiScanner.scan      %8.0f MB/s\n", bench::mbPerSecond(journalBytes, tScanJournals));
    std::printf("  .jsonl: scan time / parse       %8.2fx\n", tScanJournals / tParseJournals);
    return benchReplayShapes(chats, 2'000) ? 0 : 1;
}
