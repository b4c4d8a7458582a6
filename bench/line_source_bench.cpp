// Line splitting throughput of the line reader against baselines measured in the same run:
// a raw read() of the same file, a read() plus a newline count (what `wc -l` does), and for the
// compressed reader a bare zstd stream decode of the same archive.
//
// Usage: line_source_bench [megabytes]   (default 256)
#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "TolvaneCore/usage/LineSource.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/SyntheticLogs.hpp"

using namespace tolvane;

namespace {

// Every read() in the three baselines uses this 1 MiB buffer size, so a 256 MB file takes about
// 245 reads per pass.
constexpr size_t chunk = 1 << 20;

// Owns one read-only descriptor for the lifetime of a baseline call. The constructor throws when
// open() fails, so no object ever holds a negative fd.
struct Fd {
    int fd;
    explicit Fd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd < 0) throw std::runtime_error("cannot open " + path);
    }
    ~Fd() { ::close(fd); }
};

// Returns the number of bytes read, which callers add into `sink`. The loop ends on 0 (end of
// file) or -1 (error), so a read error ends it early and silently with a short total.
size_t rawRead(const std::string& path) {
    Fd f(path);
    std::unique_ptr<char[]> buffer(new char[chunk]);
    size_t total = 0;
    ssize_t n;
    while ((n = ::read(f.fd, buffer.get(), chunk)) > 0) total += static_cast<size_t>(n);
    return total;
}

// Counts newline bytes per chunk; a last line without a trailing '\n' adds nothing to the count.
size_t readAndCountNewlines(const std::string& path) {
    Fd f(path);
    std::unique_ptr<char[]> buffer(new char[chunk]);
    size_t lines = 0;
    ssize_t n;
    while ((n = ::read(f.fd, buffer.get(), chunk)) > 0) {
        const char* p = buffer.get();
        const char* end = p + n;
        // Each search restarts one byte past the previous hit and stops when memchr returns null.
        // A newline is a single byte, so none can straddle two chunks.
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
            ++lines;
            ++p;
        }
    }
    return lines;
}

// Returns the total decompressed bytes. Every decoded block is written into the same output buffer
// and discarded, so only decoding is timed and no line splitting is done.
size_t zstdDecodeOnly(const std::string& path) {
    Fd f(path);
    std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    ZSTD_initDStream(stream.get());
    std::unique_ptr<char[]> input(new char[chunk]);
    size_t outSize = ZSTD_DStreamOutSize();
    std::unique_ptr<char[]> output(new char[outSize]);
    size_t total = 0;
    ssize_t n;
    while ((n = ::read(f.fd, input.get(), chunk)) > 0) {
        ZSTD_inBuffer in{input.get(), static_cast<size_t>(n), 0};
        // The decoder is called until it has consumed this chunk's input. Each call starts with an
        // empty output buffer, and only out.pos is added to the total.
        while (in.pos < in.size) {
            ZSTD_outBuffer out{output.get(), outSize, 0};
            size_t status = ZSTD_decompressStream(stream.get(), &out, &in);
            if (ZSTD_isError(status)) throw std::runtime_error("zstd error");
            total += out.pos;
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = bench::megabytesArgument(argc, argv, 256);
    synthetic::ScratchDir dir("tolvane-line-bench");
    const std::string plainPath = dir.path() + "/session.jsonl";
    const std::string zstdPath = dir.path() + "/session.jsonl.zst";

    synthetic::GeneratedLogs stats;
    {
        synthetic::Rng rng(42);
        std::string text;
        // The capacity is the byte target plus 1 MiB: 256,000,000 + 1,048,576 bytes at the
        // default.
        text.reserve(megabytes * 1'000'000 + (1 << 20));
        synthetic::appendClaudeSession(text, rng, megabytes * 1'000'000, "bench-session", "/home/dev/work/bench",
                                       stats);
        synthetic::writeFile(plainPath, text);
        synthetic::writeFile(zstdPath, synthetic::zstdCompress(text));
    }
    // Every MB/s figure below divides this plain size, so the zstd rows are rated in decoded
    // bytes, not archive bytes.
    const double bytes = static_cast<double>(stats.bytes);
    std::printf("line_source_bench: %.1f MB of synthetic JSONL, %lld lines (from page cache)\n", bytes / 1e6,
                static_cast<long long>(stats.lines));

    constexpr int runs = 5;
    // This untimed pass makes the timed runs read from memory, as the header line printed above
    // says.
    rawRead(plainPath);  // warm the page cache
    size_t sink = 0;
    // Summing into `sink` gives each run a result that main reads at its end.
    double tRead = bench::bestSeconds(runs, [&] { sink += rawRead(plainPath); });
    size_t newlines = 0;
    double tCount = bench::bestSeconds(runs, [&] { newlines = readAndCountNewlines(plainPath); });
    size_t lines = 0;
    size_t lineBytes = 0;
    // The counters are reset inside the lambda because bestSeconds runs it several times; only the
    // last run's counts are compared.
    double tPlain = bench::bestSeconds(runs, [&] {
        lines = 0;
        lineBytes = 0;
        LineSource::forEachPlainLine(plainPath, 0, [&](std::string_view line, int64_t) {
            ++lines;
            lineBytes += line.size();
        });
    });
    // The line reader, the newline count and the generator's own tally must all agree, or the
    // timings are not reported.
    if (lines != newlines || static_cast<int64_t>(lines) != stats.lines) {
        std::fprintf(stderr, "line count mismatch: %zu vs %zu vs %lld\n", lines, newlines,
                     static_cast<long long>(stats.lines));
        return 1;
    }

    // The zstd runs take the best of 3, where the plain runs above take the best of 5.
    double tDecode = bench::bestSeconds(3, [&] { sink += zstdDecodeOnly(zstdPath); });
    size_t zstdLines = 0;
    double tZstd = bench::bestSeconds(3, [&] {
        zstdLines = 0;
        LineSource::forEachZstdLine(zstdPath, false, [&](std::string_view, bool) { ++zstdLines; });
    });
    if (zstdLines != lines) {
        std::fprintf(stderr, "zstd line count mismatch: %zu vs %zu\n", zstdLines, lines);
        return 1;
    }

    std::printf("  raw read()                 %8.0f MB/s  (baseline)\n", bench::mbPerSecond(bytes, tRead));
    std::printf("  read() + newline count     %8.0f MB/s  %.2fx the raw read time\n",
                bench::mbPerSecond(bytes, tCount), tCount / tRead);
    std::printf("  plain lines                %8.0f MB/s  %.2fx the raw read time, %.2fx the newline count\n",
                bench::mbPerSecond(bytes, tPlain), tPlain / tRead, tPlain / tCount);
    std::printf("  zstd decode only           %8.0f MB/s  (baseline, decoded bytes)\n",
                bench::mbPerSecond(bytes, tDecode));
    std::printf("  zstd lines                 %8.0f MB/s  %.2fx the decode-only time\n",
                bench::mbPerSecond(bytes, tZstd), tZstd / tDecode);
    // The exit status reads `sink`; it is 1 when no byte was read at all.
    return sink == 0 ? 1 : 0;
}
