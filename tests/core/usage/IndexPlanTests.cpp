/*
 * Tests Indexer's planning step and its helpers: plan and planRun take each found log (path,
 * agent, size, mtime) with the stored FileRecord for that path and produce FileTasks saying where
 * to start reading, which state to resume with, and in what order. planRun also sets aside
 * unchanged logs that would resume but have no stored fingerprint, and counts found files that
 * were already known. rootOf walks the session fork chain, codexTitles reads thread titles from a
 * session index file, and IndexProgress::fraction turns counts into a done fraction.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/usage/Indexer.hpp"
#include "tests/core/TestFiles.hpp"

using namespace tolvane;
using namespace tolvane::testing_files;

namespace {

// A stored record with id 1 and no fingerprint; the state defaults to none.
UsageStore::FileRecord stored(int64_t size, double mtime, int64_t offset, std::optional<std::string> state = {}) {
    UsageStore::FileRecord r;
    r.id = 1;
    r.size = size;
    r.mtime = mtime;
    r.offset = offset;
    r.state = std::move(state);
    return r;
}

}  // namespace

TEST(IndexPlan, DecidesWhatToReadOfEachFile) {
    // The quarter second makes sub-second differences in the cases below matter.
    constexpr double t = 1'750'000'000.25;
    struct Case {
        const char* name;
        const char* path;
        Agent agent;
        int64_t size;
        double mtime;
        std::optional<UsageStore::FileRecord> known;
        int64_t offset;  // -1: no task
        const char* state;
    };
    const auto none = std::nullopt;
    // Equal size with mtime within a millisecond gives no task; any other change resumes a plain
    // log at its stored offset with its state; a log shrunk below the offset, a non-positive
    // offset, a .zst archive or a gemini .json chat starts again at 0 without state.
    const Case cases[] = {
        {"new file", "/c/new.jsonl", Agent::claude, 700, t, none, 0, nullptr},
        {"same size, time within a millisecond", "/c/a.jsonl", Agent::claude, 1000, t + 0.0005,
         stored(1000, t, 1000), -1, nullptr},
        {"same size, earlier within a millisecond", "/c/a.jsonl", Agent::claude, 1000, t - 0.0005,
         stored(1000, t, 1000), -1, nullptr},
        {"same size, touched", "/c/a.jsonl", Agent::claude, 1000, t + 0.002, stored(1000, t, 1000), 1000, nullptr},
        {"grown log resumes with its state", "/x/rollout-a.jsonl", Agent::codex, 1500, t + 5,
         stored(1000, t, 1000, "{\"sid\":\"a\"}"), 1000, "{\"sid\":\"a\"}"},
        {"shrunk below the offset", "/c/a.jsonl", Agent::claude, 800, t + 5, stored(1000, t, 1000), 0, nullptr},
        {"stored offset 0", "/c/a.jsonl", Agent::claude, 1500, t + 5, stored(1000, t, 0), 0, nullptr},
        {"negative stored offset", "/c/a.jsonl", Agent::claude, 1500, t + 5, stored(1000, t, -3), 0, nullptr},
        {"grown archive", "/x/rollout-a.jsonl.zst", Agent::codex, 1500, t + 5, stored(1000, t, 1000, "{}"), 0,
         nullptr},
        {"changed chat", "/g/chats/session-1.json", Agent::gemini, 1500, t + 5, stored(1000, t, 1000), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, UsageStore::FileRecord> known;
        if (c.known) known[c.path] = *c.known;
        // One found file per case, planned against at most one stored record.
        auto tasks = Indexer::plan({Indexer::Found{c.path, c.agent, c.size, c.mtime}}, known);
        ASSERT_EQ(tasks.size(), c.offset < 0 ? 0u : 1u);
        if (c.offset < 0) continue;
        std::optional<std::string> state;
        if (c.state != nullptr) state = c.state;
        // The task carries the found size and mtime, not the stored ones.
        EXPECT_EQ(tasks[0], (FileTask{c.path, c.agent, c.size, c.mtime, c.offset, state}));
    }
}

TEST(IndexPlan, LargestRemainderFirstAndStable) {
    constexpr double t = 1'750'000'000;
    std::vector<Indexer::Found> found = {
        {"/a", Agent::claude, 1010, t + 1},  // resumes at 1000: 10 left
        {"/b", Agent::claude, 500, t},
        {"/c", Agent::codex, 700, t + 1},  // resumes at 200: 500 left
        {"/d", Agent::claude, 300, t + 1},  // touched, nothing new: 0 left
    };
    std::map<std::string, UsageStore::FileRecord> known = {
        {"/a", stored(1000, t, 1000)}, {"/c", stored(600, t, 200)}, {"/d", stored(300, t, 300)}};
    std::vector<std::string> order;
    for (const FileTask& task : Indexer::plan(found, known)) order.push_back(task.path);
    // Ordered by bytes left, 500, 500, 10 and 0; /b is new and reads from 0, and its tie with /c
    // keeps their input order.
    EXPECT_EQ(order, (std::vector<std::string>{"/b", "/c", "/a", "/d"}));
}

TEST(IndexPlan, UnchangedLogsThatResumeButHaveNoFingerprintAreListedAtTheirReadPosition) {
    constexpr double t = 1'750'000'000;
    auto withFingerprint = [](UsageStore::FileRecord r) {
        r.fingerprint = 42;
        return r;
    };
    const std::vector<Indexer::Found> found = {
        {"/c/a.jsonl", Agent::claude, 1000, t},           // listed at 1000
        {"/c/b.jsonl", Agent::claude, 1000, t},           // has one
        {"/c/e.jsonl", Agent::claude, 1000, t},           // read position 0: read from its start anyway
        {"/c/f.jsonl", Agent::claude, 1500, t + 1},       // grown: a task
        {"/x/rollout-a.jsonl.zst", Agent::codex, 900, t},  // read whole when it changes
        {"/g/chats/session-1.json", Agent::gemini, 800, t},
        {"/c/new.jsonl", Agent::claude, 10, t},
    };
    const std::map<std::string, UsageStore::FileRecord> known = {
        {"/c/a.jsonl", stored(1000, t, 1000)},           {"/c/b.jsonl", withFingerprint(stored(1000, t, 1000))},
        {"/c/e.jsonl", stored(1000, t, 0)},              {"/c/f.jsonl", stored(1000, t, 1000)},
        {"/x/rollout-a.jsonl.zst", stored(900, t, 900)}, {"/g/chats/session-1.json", stored(800, t, 800)},
        {"/c/gone.jsonl", stored(5, t, 5)},
    };
    // planRun returns the tasks, the unfingerprinted list and the count of known files found.
    const Indexer::Plan plan = Indexer::planRun(found, known);
    ASSERT_EQ(plan.unfingerprinted.size(), 1u);
    // The listed entry is a task at its read position, without state.
    EXPECT_EQ(plan.unfingerprinted[0], (FileTask{"/c/a.jsonl", Agent::claude, 1000, t, 1000, std::nullopt}));
    std::vector<std::string> tasks;
    for (const FileTask& task : plan.tasks) tasks.push_back(task.path);
    // Only the grown log and the new one become tasks; the unchanged files give none, whether or
    // not they are listed.
    EXPECT_EQ(tasks, (std::vector<std::string>{"/c/f.jsonl", "/c/new.jsonl"}));
    // Six of the seven found paths have a stored record; /c/gone.jsonl is stored but not found and
    // does not count.
    EXPECT_EQ(plan.knownFound, 6u);
}

TEST(IndexPlan, RootOfFollowsTheForkChain) {
    const std::map<std::string, std::string> chain = {{"A", "B"}, {"B", "C"}, {"self", "self"}};
    EXPECT_EQ(Indexer::rootOf(chain, "A"), "C");
    EXPECT_EQ(Indexer::rootOf(chain, "C"), "C");
    // An id with no parent entry is its own root.
    EXPECT_EQ(Indexer::rootOf(chain, "unknown"), "unknown");
    EXPECT_EQ(Indexer::rootOf(chain, "self"), "self");

    // Parents that name each other: 64 links are followed, an even number, so the walk ends where it began.
    const std::map<std::string, std::string> loop = {{"P", "Q"}, {"Q", "P"}};
    EXPECT_EQ(Indexer::rootOf(loop, "P"), "P");
    EXPECT_EQ(Indexer::rootOf(loop, "Q"), "Q");
    // A chain of 70 sessions: s0 -> s1 -> ... -> s70 stops 64 links up.
    std::map<std::string, std::string> longChain;
    auto name = [](int i) { return std::string("s").append(std::to_string(i)); };
    for (int i = 0; i < 70; ++i) longChain[name(i)] = name(i + 1);
    EXPECT_EQ(Indexer::rootOf(longChain, "s0"), "s64");
}

TEST(IndexPlan, CodexTitlesFromTheSessionIndex) {
    const std::string dir = freshDir();
    const std::string path = dir + "/session_index.jsonl";
    // A title line of exactly `bytes` bytes.
    auto lineOf = [](const char* id, size_t bytes, char fill) {
        std::string line = std::string("{\"id\":\"").append(id).append("\",\"thread_name\":\"");
        // Pads the title so that the closing quote and brace bring the line to the exact length.
        line.append(bytes - line.size() - 2, fill);
        return line.append("\"}");
    };
    const std::string longLine = lineOf("s3", 65'536, 'x');
    const std::string edgeLine = lineOf("s4", 65'535, 'y');
    // The prefix for id s4, plus the closing quote and brace, take 28 bytes, leaving 65,507 title
    // bytes.
    const std::string edgeTitle(65'535 - 28, 'y');
    writeFile(path,
              "{\"id\":\"s1\",\"thread_name\":\"A\",\"updated_at\":\"2025-01-01T00:00:00Z\"}\n"
              "{\"id\":\"s2\",\"thread_name\":\"Two\"}\n"
              "{\"id\":\"s1\",\"thread_name\":\"B\"}\n"
              "{\"id\":\"s2\"}\n"                       // no title: the earlier one stays
              "{\"id\":\"\",\"thread_name\":\"no id\"}\n"
              "{\"id\":7,\"thread_name\":\"numeric id\"}\n"
              "[\"s5\",\"array\"]\n"
              "not json\n"
              "{\"id\":\"s6\",\"thread_name\":\"\"}\n" +
                  longLine + "\n" + edgeLine + "\n" +
                  "{\"id\":\"s7\",\"thread_name\":\"unfinished last line\"}");
    auto titles = Indexer::codexTitles(path);
    // Later lines replace earlier titles (s1 becomes B). A line with no title, an empty or
    // non-string id, a non-object or unparseable line, an empty title, a 65,536-byte line and an
    // unfinished last line add nothing, while the 65,535-byte line is kept.
    EXPECT_EQ(titles, (std::map<std::string, std::string>{{"s1", "B"}, {"s2", "Two"}, {"s4", edgeTitle}}));
    // A missing file or a folder gives an empty map rather than an error.
    EXPECT_TRUE(Indexer::codexTitles(dir + "/missing.jsonl").empty());
    EXPECT_TRUE(Indexer::codexTitles(dir).empty());  // a folder where the file should be
}

TEST(IndexProgress, Fraction) {
    struct Case {
        IndexProgress progress;
        double fraction;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, 1.0},      // no tasks
        {{0, 4, 0, 0}, 0.0},      // tasks with nothing to read, none finished
        {{3, 4, 0, 0}, 0.75},     // ... three of four finished
        {{4, 4, 0, 0}, 1.0},
        {{1, 4, 250, 1000}, 0.25},
        {{4, 4, 1000, 1000}, 1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.progress.fraction(), c.fraction);
}
