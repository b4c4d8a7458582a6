// Throughput of the Gemini CLI chat scanner on one thread, over synthetic chat documents and journals,
// against a ceiling measured in the same run on the same files: parsing them with simdjson's DOM
// parser only (the whole document, or every journal line), without replaying the chat.
//
// Usage: gemini_scan_bench [megabytes]   (default 32)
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
    auto task = [](const std::string& path) {
        return FileTask{path, Agent::gemini, 1, 0, 0, std::nullopt};
    };
    size_t events = 0;
    size_t errors = 0;
    auto scanAll = [&](const std::vector<std::string>& paths) {
        events = errors = 0;
        for (const std::string& path : paths) {
            const FileScanResult r = GeminiScanner::scan(task(path));
            events += r.events.size();
            errors += r.error ? 1 : 0;
        }
    };

    simdjson::dom::parser parser;
    size_t failed = 0;
    const double tParseDocs = bench::bestSeconds(runs, [&] {
        failed = 0;
        for (const std::string& path : docPaths) {
            simdjson::padded_string bytes;
            simdjson::dom::element root;
            if (simdjson::padded_string::load(path).get(bytes) != simdjson::SUCCESS ||
                parser.parse(bytes).get(root) != simdjson::SUCCESS)
                ++failed;
        }
    });
    const double tScanDocs = bench::bestSeconds(runs, [&] { scanAll(docPaths); });
    const size_t docEvents = events, docErrors = errors;

    const double tParseJournals = bench::bestSeconds(runs, [&] {
        for (const std::string& path : journalPaths) {
            LineSource::forEachPlainLine(path, 0, [&](std::string_view line, int64_t) {
                simdjson::dom::element root;
                if (parser.parse(line.data(), line.size(), false).get(root) != simdjson::SUCCESS) ++failed;
            });
        }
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
    return 0;
}
