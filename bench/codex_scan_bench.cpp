// Throughput of the Codex log scanner on one thread, over synthetic rollout logs, against ceilings
// measured in the same run on the same logs: for plain logs, splitting them into lines only; for
// zstd archives, decoding them only (no line splitting) and decoding them into lines.
//
// Usage: codex_scan_bench [megabytes]   (default 128)
#include <zstd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "TolvaneCore/usage/CodexScanner.hpp"
#include "TolvaneCore/usage/LineSource.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/SyntheticLogs.hpp"

using namespace tolvane;

namespace {

// An unopenable file yields an empty string, because the stream iterator is at its end at once.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Writes a zstd copy of each log next to it and returns the copies' paths.
std::vector<std::string> compressCopies(const std::vector<std::string>& files) {
    std::vector<std::string> out;
    for (const std::string& path : files) {
        // Each archive holds a plain log's full bytes, so decoding the archives must give back
        // exactly the plain total and the same lines; main checks both.
        synthetic::writeFile(path + ".zst", synthetic::zstdCompress(readAll(path)));
        out.push_back(path + ".zst");
    }
    return out;
}

/// Decodes an archive in 1 MiB reads into one reused output buffer; returns the decoded size.
size_t decodeOnly(const std::string& path, ZSTD_DStream* stream, std::vector<char>& in, std::vector<char>& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    // Resetting the stream lets the single DStream created in main decode every archive in turn,
    // across all runs.
    ZSTD_initDStream(stream);
    size_t decoded = 0;
    size_t got = 0;
    // Reads at most in.size() bytes per call, which is 1 MiB as main sizes it. The loop ends when
    // fread returns 0, at end of file or on a read error.
    while ((got = std::fread(in.data(), 1, in.size(), file)) > 0) {
        ZSTD_inBuffer input{in.data(), got, 0};
        // One read chunk can decode to more than out.size() bytes, so this loop keeps calling
        // until the chunk is consumed. Each call overwrites the same output buffer, because only
        // the count of decoded bytes is kept.
        while (input.pos < input.size) {
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            const size_t rc = ZSTD_decompressStream(stream, &output, &input);
            if (ZSTD_isError(rc)) throw std::runtime_error("zstd decode failed");
            // Summing output.pos over every call gives the decompressed size that main compares
            // with the plain bytes.
            decoded += output.pos;
        }
    }
    std::fclose(file);
    return decoded;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = bench::megabytesArgument(argc, argv, 128);
    synthetic::ScratchDir dir("tolvane-codex-bench");
    // Same file-count rule as the target size: at least 8 files, or megabytes / 4. For example,
    // 128 MB gives 32 files of about 4 MB each.
    synthetic::GeneratedLogs logs = synthetic::writeCodexSessions(dir.path() + "/sessions", megabytes * 1'000'000,
                                                                  std::max<size_t>(8, megabytes / 4), 11);
    // The archives are written before any timing, so compression never counts in the figures.
    const std::vector<std::string> archives = compressCopies(logs.files);
    const double bytes = static_cast<double>(logs.bytes);
    std::printf("codex_scan_bench: %.1f MB in %zu synthetic Codex rollouts, %lld lines, %lld calls "
                "(one per %.1f KB), plain and zstd copies, from page cache, one thread\n",
                bytes / 1e6, logs.files.size(), static_cast<long long>(logs.lines),
                static_cast<long long>(logs.usageLines), bytes / 1e3 / static_cast<double>(logs.usageLines));

    constexpr int runs = 3;
    // Returns each session id unchanged.
    const CodexScanner::RootOf rootOf = [](const std::string& sid) { return sid; };
    auto task = [](const std::string& path) {
        return FileTask{path, Agent::codex, 0, 0, 0, std::nullopt};
    };

    // Plain logs.
    size_t lines = 0;
    auto splitAll = [&] {
        lines = 0;
        for (const std::string& path : logs.files)
            LineSource::forEachPlainLine(path, 0, [&](std::string_view, int64_t) { ++lines; });
    };
    // Warms the cache for the plain logs only. The archives are read for the first time by the
    // decode-only pass.
    splitAll();  // warm the page cache
    const double tSplit = bench::bestSeconds(runs, splitAll);

    size_t events = 0;
    size_t errors = 0;
    // Shared by the plain and archive passes. It resets both counters, so after each timing they
    // hold the figures of that pass's last run.
    auto scanAll = [&](const std::vector<std::string>& paths) {
        events = errors = 0;
        for (const std::string& path : paths) {
            const FileScanResult r = CodexScanner::scan(task(path), rootOf);
            events += r.events.size();
            errors += r.error ? 1 : 0;
        }
    };
    const double tScan = bench::bestSeconds(runs, [&] { scanAll(logs.files); });
    // Copied here because the archive scan reuses and resets events and errors.
    const size_t plainEvents = events;
    const size_t plainErrors = errors;

    // Archives.
    ZSTD_DStream* stream = ZSTD_createDStream();
    // The input buffer is 1 MiB. The output buffer is ZSTD_DStreamOutSize(), zstd's recommended
    // output size for one streaming decompression call.
    std::vector<char> in(1 << 20), out(ZSTD_DStreamOutSize());
    size_t decoded = 0;
    const double tDecode = bench::bestSeconds(runs, [&] {
        decoded = 0;
        for (const std::string& path : archives) decoded += decodeOnly(path, stream, in, out);
    });
    // Freed once the decode-only pass ends, since the later zstd passes decode through LineSource.
    ZSTD_freeDStream(stream);

    size_t zstdLines = 0;
    const double tZstdSplit = bench::bestSeconds(runs, [&] {
        zstdLines = 0;
        for (const std::string& path : archives)
            LineSource::forEachZstdLine(path, false, [&](std::string_view, bool) { ++zstdLines; });
    });
    const double tZstdScan = bench::bestSeconds(runs, [&] { scanAll(archives); });

    // Requires both scans to be free of errors, the plain events to equal the usage lines, the
    // archive events to equal the plain events, both line counts to equal the generated lines, and
    // the decoded total to equal the plain bytes. Comparing these byte counts as doubles is exact
    // below 2^53.
    if (plainErrors != 0 || errors != 0 || static_cast<int64_t>(plainEvents) != logs.usageLines ||
        events != plainEvents || static_cast<int64_t>(lines) != logs.lines || zstdLines != lines ||
        static_cast<double>(decoded) != bytes) {
        std::fprintf(stderr,
                     "mismatch: %zu/%zu scan errors, %zu and %zu events of %lld, %zu and %zu lines of %lld, "
                     "%zu bytes decoded\n",
                     plainErrors, errors, plainEvents, events, static_cast<long long>(logs.usageLines), lines,
                     zstdLines, static_cast<long long>(logs.lines), decoded);
        return 1;
    }

    std::printf("  plain: split into lines      %8.0f MB/s  (ceiling)\n", bench::mbPerSecond(bytes, tSplit));
    std::printf("  plain: CodexScanner.scan     %8.0f MB/s  %.0f events/s\n", bench::mbPerSecond(bytes, tScan),
                static_cast<double>(plainEvents) / tScan);
    std::printf("  plain: scan time / split     %8.2fx\n", tScan / tSplit);
    // Rates for the archives divide uncompressed bytes, so they sit on the same scale as the plain
    // rates.
    std::printf("  zstd:  decode only           %8.0f MB/s  (ceiling, uncompressed bytes)\n",
                bench::mbPerSecond(bytes, tDecode));
    std::printf("  zstd:  decode into lines     %8.0f MB/s\n", bench::mbPerSecond(bytes, tZstdSplit));
    std::printf("  zstd:  CodexScanner.scan     %8.0f MB/s\n", bench::mbPerSecond(bytes, tZstdScan));
    // This ratio includes line splitting and scanning on top of decoding. The next ratio isolates
    // the scanner against decoding into lines.
    std::printf("  zstd:  scan time / decode    %8.2fx\n", tZstdScan / tDecode);
    std::printf("  zstd:  scan time / lines     %8.2fx\n", tZstdScan / tZstdSplit);
    return 0;
}
