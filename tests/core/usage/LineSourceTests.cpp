/*
 * Tests LineSource's three readers. forEachPlainLine splits a plain file from a byte offset into
 * complete, non-empty lines, passes the offset just past each newline and returns where reading
 * can resume. forEachZstdLine decodes zstd frames into lines, caps each line at maxLineBytes and
 * flags the cut ones; it can stop after the first line and throws ReadError once decoding passes a
 * size limit. firstLine reads only the first line of a plain or compressed file. The helpers
 * collect callback output into vectors, and expectedPlainLines splits text on its own so that
 * large reads can be checked against it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "TolvaneCore/usage/LineSource.hpp"
#include "tests/core/TestFiles.hpp"

using namespace tolvane;
using namespace tolvane::testing_files;

namespace {

// Holds all that one forEachPlainLine call hands back: each line, the absolute offset just past
// its newline, and the returned resume offset.
struct PlainRead {
    std::vector<std::string> lines;
    std::vector<int64_t> endOffsets;
    int64_t result = -1;
};

PlainRead readPlain(const std::string& path, int64_t from) {
    PlainRead r;
    r.result = LineSource::forEachPlainLine(path, from, [&](std::string_view line, int64_t end) {
        r.lines.emplace_back(line);
        r.endOffsets.push_back(end);
    });
    return r;
}

// truncated is true when the reader cut the line at maxLineBytes.
struct ZstdLine {
    std::string text;
    bool truncated;
};

std::vector<ZstdLine> readZstd(const std::string& path, bool stopAfterFirstLine = false) {
    std::vector<ZstdLine> lines;
    LineSource::forEachZstdLine(path, stopAfterFirstLine,
                                [&](std::string_view line, bool truncated) { lines.push_back({std::string(line), truncated}); });
    return lines;
}

/// Lines of `text` split the plain way: complete, non-empty lines from `from` on.
std::vector<std::string> expectedPlainLines(const std::string& text, size_t from) {
    // A line is pushed only when its newline is reached and it is non-empty (i > begin), and text
    // after the last newline is dropped. For example, "a\n\nb\nc" from 0 gives "a" and "b".
    std::vector<std::string> lines;
    size_t begin = from;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        if (i > begin) lines.push_back(text.substr(begin, i - begin));
        begin = i + 1;
    }
    return lines;
}

/// About `bytes` of text with lines of random length, a few of them longer than a read chunk.
std::string mixedText(size_t bytes, unsigned seed) {
    // The fixed seed gives the same text on every run. About one line in 16 is up to 3,000,000
    // bytes long and the rest are under 400, and about one in eight is followed by an empty line.
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < bytes) {
        size_t length = rng() % 16 == 0 ? rng() % 3'000'000 : rng() % 400;
        for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + rng() % 26));
        text += rng() % 8 == 0 ? "\n\n" : "\n";
    }
    return text;
}

}  // namespace

TEST(LineSourcePlain, SplitsFromOffset) {
    struct Case {
        const char* name;
        std::string content;
        int64_t from;
        std::vector<std::string> lines;
        std::vector<int64_t> ends;
        int64_t result;
    };
    // In "a\n\nb\nc", a ends at 2, the empty line is skipped, b ends at 5, and the unfinished c
    // leaves the result at 5. The next case resumes there and gets c ending at 7. An offset past
    // the end returns the file size, a negative one reads from 0, and offset 3 inside "hello"
    // yields "lo".
    const std::vector<Case> cases = {
        {"empty lines skipped, unfinished last line left", "a\n\nb\nc", 0, {"a", "b"}, {2, 5}, 5},
        {"resumed once the line is finished", "a\n\nb\nc\n", 5, {"c"}, {7}, 7},
        {"offset at the end", "a\nb\n", 4, {}, {}, 4},
        {"offset beyond the end", "a\nb\n", 90, {}, {}, 4},
        {"empty file", "", 0, {}, {}, 0},
        {"carriage return kept", "x\r\n", 0, {"x\r"}, {3}, 3},
        {"no newline after the offset", "a\nbcd", 2, {}, {}, 2},
        {"negative offset reads from the start", "a\nb\n", -7, {"a", "b"}, {2, 4}, 4},
        {"offset inside a line", "hello\nworld\n", 3, {"lo", "world"}, {6, 12}, 12},
    };
    std::string dir = freshDir();
    for (const Case& c : cases) {
        std::string path = dir + "/log.jsonl";
        writeFile(path, c.content);
        PlainRead r = readPlain(path, c.from);
        EXPECT_EQ(r.lines, c.lines) << c.name;
        EXPECT_EQ(r.endOffsets, c.ends) << c.name;
        EXPECT_EQ(r.result, c.result) << c.name;
    }
}

TEST(LineSourcePlain, LinesAcrossChunkBoundariesArriveWhole) {
    // Lines of every size, some longer than one read chunk, from offsets that split lines.
    std::string dir = freshDir();
    std::string path = dir + "/big.jsonl";
    // The tail has no newline, so it is never delivered and the result must be the offset just
    // past the last newline.
    std::string text = mixedText(9'000'000, 7) + "tail-without-newline";
    writeFile(path, text);
    // Offset 1 and a third of the size start inside lines, so the first line delivered is the rest
    // of a line.
    for (size_t from : {size_t{0}, size_t{1}, text.size() / 3}) {
        PlainRead r = readPlain(path, static_cast<int64_t>(from));
        std::vector<std::string> expected = expectedPlainLines(text, from);
        ASSERT_EQ(r.lines.size(), expected.size()) << from;
        EXPECT_TRUE(r.lines == expected) << from;
        EXPECT_EQ(r.result, static_cast<int64_t>(text.rfind('\n') + 1)) << from;
        // Each end offset must point just past a newline with the line's text directly before it,
        // which shows the offsets are absolute positions in the file.
        for (size_t i = 0; i < r.lines.size(); ++i) {
            ASSERT_EQ(text[static_cast<size_t>(r.endOffsets[i]) - 1], '\n');
            ASSERT_EQ(text.compare(static_cast<size_t>(r.endOffsets[i]) - 1 - r.lines[i].size(), r.lines[i].size(),
                                   r.lines[i]),
                      0);
        }
    }
}

TEST(LineSourcePlain, UnreadableFileThrowsBeforeAnyLine) {
    std::string dir = freshDir();
    const std::string fifo = dir + "/fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A missing path, a directory and a FIFO must each throw, and calls staying 0 shows the
    // failure comes before any line.
    for (const std::string& path : {dir + "/missing.jsonl", dir, fifo}) {
        int calls = 0;
        EXPECT_THROW(LineSource::forEachPlainLine(path, 0, [&](std::string_view, int64_t) { ++calls; }),
                     std::system_error)
            << path;
        EXPECT_EQ(calls, 0);
    }
}

TEST(LineSourceZstd, DecodesLinesAndCapsLongOnes) {
    const std::string mib8(LineSource::maxLineBytes, 'x');
    const std::string kib300 = std::string(300 * 1024, 'q') + "end";
    struct Case {
        const char* name;
        std::string compressed;
        bool stopAfterFirstLine;
        std::vector<std::pair<std::string, bool>> lines;
    };
    // One byte over the cap arrives as exactly mib8 with truncated set, and the rest of that line
    // is dropped. A line of exactly the cap is not flagged. Concatenated frames join "tw" and "o"
    // into one line. With stopAfterFirstLine, a leading newline gives no line at all, because
    // empty lines are skipped.
    const std::vector<Case> cases = {
        {"last line without newline", zstdFrame("a\n\nb\r\nc"), false, {{"a", false}, {"b\r", false}, {"c", false}}},
        {"line one byte too long", zstdFrame(mib8 + "y\nnext\n"), false, {{mib8, true}, {"next", false}}},
        {"line of exactly the cap", zstdFrame(mib8 + "\nnext"), false, {{mib8, false}, {"next", false}}},
        {"line spanning batches", zstdFrame("head\n" + kib300 + "\nafter\n"), false,
         {{"head", false}, {kib300, false}, {"after", false}}},
        {"two frames", zstdFrame("one\ntw") + zstdFrame("o\nthree\n"), false,
         {{"one", false}, {"two", false}, {"three", false}}},
        {"first line only", zstdFrame("first\nsecond\n"), true, {{"first", false}}},
        {"first line only, file begins with a newline", zstdFrame("\nsecond\n"), true, {}},
        {"first line only, long line", zstdFrame(kib300 + "\nsecond\n"), true, {{kib300, false}}},
        {"empty archive", zstdFrame(""), false, {}},
    };
    std::string dir = freshDir();
    for (const Case& c : cases) {
        std::string path = dir + "/rollout.jsonl.zst";
        writeFile(path, c.compressed);
        std::vector<ZstdLine> got = readZstd(path, c.stopAfterFirstLine);
        ASSERT_EQ(got.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].text == c.lines[i].first) << c.name << " line " << i << " size " << got[i].text.size();
            EXPECT_EQ(got[i].truncated, c.lines[i].second) << c.name << " line " << i;
        }
    }
}

TEST(LineSourceZstd, ArchiveCutHalfWayGivesTheDecodedLines) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "{\"line\":" + std::to_string(i * 7919 % 100003) + "}\n";
    std::string compressed = zstdFrame(text);
    std::string dir = freshDir();
    std::string path = dir + "/cut.jsonl.zst";
    // Only half the compressed bytes are kept. Reading must not throw: every line but the last
    // matches, and the last is a prefix of its full line.
    writeFile(path, compressed.substr(0, compressed.size() / 2));
    std::vector<ZstdLine> got;
    ASSERT_NO_THROW(got = readZstd(path));
    ASSERT_GT(got.size(), 100u);
    ASSERT_LT(got.size(), 20000u);
    std::vector<std::string> all = expectedPlainLines(text, 0);
    for (size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(got[i].text, all[i]) << i;
    EXPECT_EQ(all[got.size() - 1].rfind(got.back().text, 0), 0u);  // the cut line arrives as far as it got
}

TEST(LineSourceZstd, StopsOncePastTheDecodedLimit) {
    // Lines around a long run of empty lines, so that the limit falls in a later decoded batch.
    const std::string text = "one\ntwo\n" + std::string(600'000, '\n') + "three\nfour\n";
    const uint64_t size = text.size();
    struct Case {
        const char* name;
        std::string decoded;
        uint64_t limit;
        std::vector<std::string> lines;
        bool stopped;
    };
    const std::vector<Case> cases = {
        {"limit at the decoded size", text, size, {"one", "two", "three", "four"}, false},
        {"one byte short: the line cut by the limit is dropped", text, size - 1, {"one", "two", "three"}, true},
        {"limit inside the second line", text, 6, {"one"}, true},
        {"nothing allowed", text, 0, {}, true},
        {"empty archive with nothing allowed", "", 0, {}, false},
    };
    const std::string dir = freshDir();
    const std::string path = dir + "/rollout.jsonl.zst";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, zstdFrame(c.decoded));
        std::vector<std::string> got;
        std::optional<std::string> error;
        try {
            LineSource::forEachZstdLine(path, false, [&](std::string_view line, bool) { got.emplace_back(line); },
                                        c.limit);
        } catch (const LineSource::ReadError& e) {
            error = e.what();
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(error, c.stopped ? std::optional<std::string>("zstd 解压后内容过大，已停止读取：" + path)
                                   : std::nullopt);
    }

    // By default: 64 times the compressed size plus 1 GiB.
    constexpr uint64_t gib = uint64_t{1} << 30;
    // The limit is 64 times the compressed size plus 1 GiB: 0 and negative sizes give 1 GiB alone,
    // and 512 KiB times 64 adds 32 MiB. INT64_MAX saturates at UINT64_MAX instead of wrapping.
    EXPECT_EQ(LineSource::zstdDecodedLimit(0), gib);
    EXPECT_EQ(LineSource::zstdDecodedLimit(-1), gib);
    EXPECT_EQ(LineSource::zstdDecodedLimit(512 << 10), (uint64_t{32} << 20) + gib);
    EXPECT_EQ(LineSource::zstdDecodedLimit(INT64_MAX), UINT64_MAX);
}

TEST(LineSourceZstd, ErrorTexts) {
    std::string dir = freshDir();
    std::string plain = dir + "/plain.jsonl.zst";
    writeFile(plain, "{\"not\":\"compressed\"}\n");
    std::string missing = dir + "/missing.jsonl.zst";
    struct Case {
        std::string path;
        std::string text;
    };
    // A plain file named .zst must give the decode-error text and a missing file the open-error
    // text. ADD_FAILURE catches the case where nothing is thrown.
    for (const Case& c : {Case{plain, "zstd 解压出错：" + plain}, Case{missing, "无法打开 " + missing}}) {
        try {
            readZstd(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const LineSource::ReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(LineSource, FifoWithoutWriterIsNotWaitedFor) {
    std::string dir = freshDir();
    const std::string fifo = dir + "/fifo.jsonl.zst";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The test finishing at all shows that neither reader blocks waiting for a writer on a FIFO.
    // Both report nothing.
    EXPECT_EQ(LineSource::firstLine(fifo), std::nullopt);
    EXPECT_TRUE(readZstd(fifo).empty());
}

TEST(LineSourceFirstLine, PlainAndCompressed) {
    std::string dir = freshDir();
    const std::string mib9(9 << 20, 'z');
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> bytes;  // none: no file
        std::optional<std::string> expected;
    };
    // A plain file beginning with a newline gives an empty first line, but the compressed reader
    // skips empty lines and gives nullopt. An empty, undecodable or missing file gives nullopt
    // rather than throwing. A long compressed line is cut to the cap.
    const std::vector<Case> cases = {
        {"plain", "a.jsonl", "{\"a\":1}\nsecond\n", "{\"a\":1}"},
        {"plain without newline", "b.jsonl", "only", "only"},
        {"plain beginning with a newline", "c.jsonl", "\nsecond\n", ""},
        {"plain empty", "d.jsonl", "", std::nullopt},
        {"plain missing", "e.jsonl", std::nullopt, std::nullopt},
        {"compressed", "f.jsonl.zst", zstdFrame("head\nrest\n"), "head"},
        {"compressed beginning with a newline", "g.jsonl.zst", zstdFrame("\nrest\n"), std::nullopt},
        {"compressed undecodable", "h.jsonl.zst", std::string("garbage\n"), std::nullopt},
        {"compressed missing", "i.jsonl.zst", std::nullopt, std::nullopt},
        {"compressed long line", "j.jsonl.zst", zstdFrame(mib9 + "\n"), mib9.substr(0, LineSource::maxLineBytes)},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.file;
        if (c.bytes) writeFile(path, *c.bytes);
        std::optional<std::string> got = LineSource::firstLine(path);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_TRUE(*got == *c.expected) << c.name << " size " << got->size();
        }
    }
    // A long plain first line is read only a little past the cap.
    std::string path = dir + "/long.jsonl";
    // A plain first line is not cut at exactly the cap: it must be at least the cap, under 256 KiB
    // past it, and all 'z'.
    writeFile(path, mib9 + "\n");
    std::optional<std::string> got = LineSource::firstLine(path);
    ASSERT_TRUE(got);
    EXPECT_GE(got->size(), LineSource::maxLineBytes);
    EXPECT_LT(got->size(), LineSource::maxLineBytes + (256 << 10));
    EXPECT_EQ(got->find_first_not_of('z'), std::string::npos);
}
