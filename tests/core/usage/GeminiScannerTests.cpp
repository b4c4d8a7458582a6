/*
 * Exercises GeminiScanner::scan on chat files laid out under tmp/<project>/chats in a fresh
 * folder, both whole JSON documents (.json) and line journals (.jsonl). Helpers write the bytes,
 * return the matching FileTask and build reply records with chosen token counts. Each test then
 * checks the FileScanResult: the events with their keys, models, timestamps and token split, the
 * per-session patches, the error text, replaceExisting and newOffset. Two tests also replay the
 * same records through ChatState::apply to compare the conversation that stays visible with the
 * replies that are counted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TolvaneCore/usage/GeminiScanner.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "tests/core/TestFiles.hpp"
#include "tests/core/usage/JsonSpelling.hpp"
#include "tests/core/usage/LogFixtures.hpp"

using namespace tolvane;
namespace fs = std::filesystem;

namespace {

/// A fresh folder for one test, removed when the test passes.
fs::path sandbox() { return fs::path(testing_files::freshDir()); }

/// Writes a chat file at <dir>/tmp/<project>/chats/<name> and returns its task.
FileTask writeChat(const fs::path& dir, const std::string& name, const std::string& bytes,
                   const std::string& project = "0123456789abcdef0123") {
    // The project folder name becomes the session's project, so tests pass their own name to check
    // how it is shortened.
    const fs::path folder = dir / "tmp" / project / "chats";
    fs::create_directories(folder);
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    FileTask task;
    task.path = path.string();
    task.agent = Agent::gemini;
    task.size = static_cast<int64_t>(bytes.size());
    // A fixed modification time, so tests can expect it wherever a reply's timestamp is missing or
    // garbled.
    task.mtime = 1'700'000'000;
    return task;
}

// Each record ends in a newline, so every line counts as finished.
std::string journal(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// Builds one gemini reply record; only the id and the four counts vary, while the model and
// timestamp stay fixed.
std::string reply(const std::string& id, int input, int cached, int output, int thoughts) {
    return R"({"id":")" + id + R"(","type":"gemini","model":"gemini-x","timestamp":"2025-01-31T10:00:00Z",)" +
           R"("tokens":{"input":)" + std::to_string(input) + R"(,"cached":)" + std::to_string(cached) +
           R"(,"output":)" + std::to_string(output) + R"(,"thoughts":)" + std::to_string(thoughts) + "}}";
}

// Lists each event's session in order, to check which session id the events were filed under.
std::vector<std::string> eventSessions(const FileScanResult& r) {
    std::vector<std::string> out;
    for (const auto& e : r.events) out.push_back(e.session);
    return out;
}

}  // namespace

TEST(GeminiScanner, ChatDocumentGivesOneEventPerReply) {
    const auto dir = sandbox();
    const std::string doc = R"({"sessionId":"S","messages":[)"
                            R"({"id":"u1","type":"user","content":"hi"},)" +
                            reply("g1", 1000, 400, 50, 20) + "]}";
    const FileTask task = writeChat(dir, "session-abc.json", doc);
    const FileScanResult r = GeminiScanner::scan(task);

    EXPECT_EQ(r.task, task);
    // A whole document is read in one pass, so the offset lands at the file size and the result
    // replaces what was stored for the file.
    EXPECT_EQ(r.newOffset, task.size);
    EXPECT_TRUE(r.replaceExisting);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.state);
    EXPECT_FALSE(r.quota);
    ASSERT_EQ(r.events.size(), 1u);
    const UsageEvent& e = r.events[0];
    // The key hashes "g:", the session id and the message id; the user message u1 carries no
    // tokens and gives no event.
    EXPECT_EQ(e.key, fnv1a64("g:S:g1"));
    EXPECT_EQ(e.session, "S");
    EXPECT_EQ(e.model, "gemini-x");
    EXPECT_DOUBLE_EQ(e.timestamp, 1738317600.0);
    // Cached tokens are taken out of input and reported as cache reads, and thoughts are added to
    // output: input 1000 - cached 400 = 600, output 50 + thoughts 20 = 70, and the 20 thoughts
    // also fill the last field.
    EXPECT_EQ(e.tokens, (Tokens{600, 70, 400, 0, 0, 20}));
    ASSERT_EQ(r.sessions.size(), 1u);
    const SessionPatch& p = r.sessions.at("S");
    EXPECT_EQ(p.sid, "S");
    // The project is "gemini:" followed by the first 12 characters of the project folder name.
    EXPECT_EQ(p.project, "gemini:0123456789ab");
    EXPECT_FALSE(p.title);
    EXPECT_FALSE(p.account);
    EXPECT_FALSE(p.parent);
    EXPECT_FALSE(p.source);
}

TEST(GeminiScanner, JournalReplay) {
    const std::string m1 = R"({"id":"m1","type":"user"})";
    const std::string g1 = reply("g1", 10, 0, 1, 0);
    const std::string g2 = reply("g2", 20, 0, 2, 0);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> order;
        std::vector<int64_t> inputs;  // of the events, in order
    };
    // Each case lists the journal lines, the message ids ChatState should still show, and the
    // input tokens of the events the scan gives; the inputs keep every stored reply once even when
    // the history later drops it.
    const std::vector<Case> cases = {
        {"records put one by one", {m1, g1, g2}, {"m1", "g1", "g2"}, {10, 20}},
        {"rewind keeps up to the named message, and the rewound reply's tokens",
         {m1, g1, g2, R"({"$rewindTo":"g1"})"}, {"m1", "g1"}, {10, 20}},
        {"rewind to an unknown id changes nothing", {g1, g2, R"({"$rewindTo":"zz"})"}, {"g1", "g2"}, {10, 20}},
        {"removeIds drops the message and its place, not its tokens",
         {g1, g2, R"({"$patch":{"removeIds":["g1"]}})"}, {"g2"}, {10, 20}},
        {"removeIds that is not all strings counts as none",
         {g1, R"({"$patch":{"removeIds":["g1",5]}})"}, {"g1"}, {10}},
        {"nested updates remove but never store",
         {g1, g2, R"({"$patch":{"updates":[{"removeIds":["g2"]},)" + reply("g3", 30, 0, 3, 0) + "]}}"},
         {"g1"}, {10, 20}},
        {"set replaces every message, not the tokens spent before",
         {g1, m1, R"({"$set":{"sessionId":"S","messages":[)" + g2 + "]}}"}, {"g2"}, {10, 20}},
        {"a later version without tokens keeps the spent ones",
         {g1, R"({"id":"g1","type":"gemini","tokens":null})"}, {"g1"}, {10}},
        {"set without messages keeps them", {g1, R"({"$set":{"messages":"none"}})"}, {"g1"}, {10}},
        {"a message put again keeps its place and takes the new values",
         {g1, g2, reply("g1", 99, 0, 1, 0)}, {"g1", "g2"}, {99, 20}},
        {"messages array with a non-object is ignored",
         {R"({"messages":[)" + g1 + ",3]}", g2}, {"g2"}, {20}},
        {"a message needs a non-empty id and a type",
         {R"({"id":"","type":"gemini","tokens":{"input":5}})", R"({"id":"x","tokens":{"input":5}})",
          R"({"id":7,"type":"gemini","tokens":{"input":5}})", g1},
         {"g1"}, {10}},
        {"short, garbled and non-object lines are skipped", {"{", "[1,2]", "not json", "\"s\"", g1}, {"g1"}, {10}},
    };
    const auto dir = sandbox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same file name, so each scan sees only that case's lines.
        const FileTask task = writeChat(dir, "session-j.jsonl", journal(c.lines));
        const FileScanResult r = GeminiScanner::scan(task);
        EXPECT_FALSE(r.error);
        EXPECT_TRUE(r.replaceExisting);
        std::vector<int64_t> inputs;
        // Only the input count is compared here; the order check below covers which messages
        // survive.
        for (const auto& e : r.events) inputs.push_back(e.tokens.input);
        EXPECT_EQ(inputs, c.inputs);

        // The same records replayed into a chat state directly expose the order.
        GeminiScanner::ChatState chat;
        simdjson::dom::parser parser;
        for (const std::string& line : c.lines) {
            simdjson::dom::element record;
            // Skips the same lines the scan is expected to skip: under two bytes, failing to
            // parse, or not an object.
            if (line.size() < 2 || parser.parse(line).get(record) != simdjson::SUCCESS || !record.is_object()) continue;
            chat.apply(record, 0);
        }
        EXPECT_EQ(chat.order(), c.order);
        // size() is expected to equal the number of messages still shown.
        EXPECT_EQ(chat.size(), c.order.size());
    }
}

TEST(GeminiScanner, JournalKeysFollowTheSessionIdAndUnfinishedLastLineWaits) {
    const auto dir = sandbox();
    // The last reply has no trailing newline, so it is not yet a finished line.
    const std::string bytes = journal({R"({"sessionId":"S9"})", reply("g1", 10, 0, 1, 0)}) + reply("g2", 5, 0, 1, 0);
    const FileScanResult r = GeminiScanner::scan(writeChat(dir, "session-k.jsonl", bytes));
    // Only g1 counts; g2 waits until its line ends.
    ASSERT_EQ(r.events.size(), 1u);
    // The sessionId from the first record, not the file name, goes into the key.
    EXPECT_EQ(r.events[0].key, fnv1a64("g:S9:g1"));
    EXPECT_EQ(r.newOffset, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(eventSessions(r), std::vector<std::string>{"S9"});
}

TEST(GeminiScanner, Fallbacks) {
    const auto dir = sandbox();
    // Message a has no model, timestamp or sessionId, b has a timestamp that does not parse, and c
    // is a user message whose tokens are not counted.
    const std::string doc =
        R"({"messages":[{"id":"a","type":"gemini","tokens":{"input":100,"cached":300,"output":4}},)"
        R"({"id":"b","type":"gemini","model":"m","timestamp":"garbled","tokens":{"input":1}},)"
        R"({"id":"c","type":"user","tokens":{"input":1000}}]})";
    const FileTask task = writeChat(dir, "session-abc.json", doc, "ab");
    const FileScanResult r = GeminiScanner::scan(task);
    ASSERT_EQ(r.events.size(), 2u);
    // Without a sessionId, the file name minus its extension names the session.
    EXPECT_EQ(r.events[0].session, "session-abc");
    EXPECT_EQ(r.events[0].key, fnv1a64("g:session-abc:a"));
    EXPECT_EQ(r.events[0].model, "unknown");
    EXPECT_DOUBLE_EQ(r.events[0].timestamp, task.mtime);
    // Cached exceeds input here, so input clamps at 0 rather than 100 - 300 = -200; cache reads
    // stay 300 and output 4.
    EXPECT_EQ(r.events[0].tokens, (Tokens{0, 4, 300, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(r.events[1].timestamp, task.mtime);
    // A project folder shorter than 12 characters is used whole.
    EXPECT_EQ(r.sessions.at("session-abc").project, "gemini:ab");
}

TEST(GeminiScanner, HugeCountsSaturate) {
    const auto dir = sandbox();
    const std::string doc =
        R"({"messages":[{"id":"a","type":"gemini","tokens":{"input":5,"cached":9223372036854775807,)"
        R"("output":9223372036854775807,"thoughts":9223372036854775807}}]})";
    const FileScanResult r = GeminiScanner::scan(writeChat(dir, "session-h.json", doc));
    ASSERT_EQ(r.events.size(), 1u);
    // 5 - INT64_MAX clamps at 0.
    EXPECT_EQ(r.events[0].tokens.input, 0);
    // Output plus thoughts would overflow int64, so the sum stops at INT64_MAX.
    EXPECT_EQ(r.events[0].tokens.output, INT64_MAX);
}

TEST(GeminiScanner, AbsurdCountersMakeTheReplyUnreadable) {
    // A reply holding a count no tool writes is not put, like a garbled record: a new reply is left
    // out, and a new version of a reply leaves the earlier one in place.
    const auto dir = sandbox();
    // A negative count, one beyond int64, an exponent form beyond int64 and a negative fraction.
    for (const char* absurd : {"-1000", "18446744073709551615", "1e19", "-0.5"}) {
        for (const std::string key : {"input", "cached", "output", "thoughts"}) {
            auto bad = [&](const std::string& id) {
                std::string line = reply(id, 5, 0, 5, 0);
                // Points just past "<key>": the two quotes and the colon add 3 characters to the
                // key's length.
                const size_t at = line.find("\"" + key + "\":") + key.size() + 3;
                // Replaces the number, up to the next comma or closing brace, with the absurd
                // value.
                line.replace(at, line.find_first_of(",}", at) - at, absurd);
                return line;
            };
            // The trace shows the altered line for the failing combination.
            SCOPED_TRACE(bad("g"));
            const std::vector<std::pair<std::string, std::string>> files = {
                {"session-j.jsonl", journal({reply("g1", 100, 0, 10, 0), bad("g1"), bad("g2")})},
                {"session-d.json",
                 R"({"messages":[)" + reply("g1", 100, 0, 10, 0) + "," + bad("g2") + "]}"},
            };
            for (const auto& [name, bytes] : files) {
                const FileScanResult r = GeminiScanner::scan(writeChat(dir, name, bytes));
                EXPECT_FALSE(r.error);
                ASSERT_EQ(r.events.size(), 1u) << name;
                EXPECT_EQ(r.events[0].tokens, (Tokens{100, 10, 0, 0, 0, 0})) << name;
            }
        }
    }
}

TEST(GeminiScanner, UnreadableChats) {
    const auto dir = sandbox();
    // A document that is not an object, or does not parse: the error text, and the file's events go.
    for (const std::string& bytes : {std::string("[1,2]"), std::string("{\"messages\":"), std::string()}) {
        const FileTask task = writeChat(dir, "session-bad.json", bytes);
        const FileScanResult r = GeminiScanner::scan(task);
        // The error is a fixed text followed by the file's path.
        EXPECT_EQ(r.error, "无法解析 " + task.path) << bytes;
        EXPECT_TRUE(r.events.empty());
        EXPECT_TRUE(r.sessions.empty());
        // replaceExisting with no events leaves the file with none stored, and the offset still
        // reaches the size.
        EXPECT_TRUE(r.replaceExisting);
        EXPECT_EQ(r.newOffset, task.size);
    }

    // A chat whose messages carry no tokens: no events, no patch, and still replaces.
    const FileScanResult quiet = GeminiScanner::scan(writeChat(dir, "session-q.json", R"({"messages":[{"id":"u","type":"user"}]})"));
    EXPECT_FALSE(quiet.error);
    EXPECT_TRUE(quiet.events.empty());
    EXPECT_TRUE(quiet.sessions.empty());
    EXPECT_TRUE(quiet.replaceExisting);

    // A missing document reads as unparseable.
    FileTask missing = writeChat(dir, "x.json", "{}");
    // Extending the path after writing leaves the task pointing at no file.
    missing.path += ".gone.json";
    EXPECT_EQ(GeminiScanner::scan(missing).error, "无法解析 " + missing.path);
}

TEST(GeminiScanner, FifoChatIsRefusedWithoutBlocking) {
    const auto dir = sandbox();
    const fs::path folder = dir / "tmp" / "p" / "chats";
    fs::create_directories(folder);
    // Both extensions are tried, since a document and a journal fail in different ways.
    for (const char* name : {"session-f.json", "session-f.jsonl"}) {
        const std::string path = (folder / name).string();
        // A FIFO with no writer would hold a blocking open for reading indefinitely, so the test
        // only returns if scan refuses it.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        FileTask task;
        task.path = path;
        task.agent = Agent::gemini;
        task.size = 1;
        const FileScanResult r = GeminiScanner::scan(task);
        ASSERT_TRUE(r.error) << name;
        if (path.ends_with(".json")) {
            EXPECT_EQ(r.error, "无法解析 " + path);
        } else {
            EXPECT_FALSE(r.replaceExisting);  // a journal that cannot be read keeps the stored events
        }
        EXPECT_TRUE(r.events.empty()) << name;
    }
}

TEST(GeminiScanner, UnreadableJournalKeepsStoredEvents) {
    const auto dir = sandbox();
    // The journal is written and then deleted, and in the second round replaced by a folder of the
    // same name.
    for (const bool isFolder : {false, true}) {
        FileTask task = writeChat(dir, "session-z.jsonl", journal({reply("g1", 10, 0, 1, 0)}));
        fs::remove(task.path);
        if (isFolder) fs::create_directories(task.path);
        const FileScanResult r = GeminiScanner::scan(task);
        ASSERT_TRUE(r.error) << isFolder;
        EXPECT_FALSE(r.error->empty());
        // Unlike an unreadable document, the journal's stored events are not replaced.
        EXPECT_FALSE(r.replaceExisting);
        EXPECT_TRUE(r.events.empty());
        EXPECT_TRUE(r.sessions.empty());
        EXPECT_EQ(r.newOffset, task.size);
        // Removes the folder so the next round can write the file again.
        fs::remove_all(task.path);
    }
}

TEST(GeminiScanner, RepliesThatTheHistoryRewriteDropsStayCounted) {
    // Three replies (300,000 input tokens, 190,000 of them cached), then the chat's history rewritten
    // by a checkpoint, a patch or a rewind: all three calls were made and count, each once. Before,
    // one or two of them did.
    const auto dir = sandbox();
    struct Case {
        const char* fixture;
        std::vector<std::string> shown;  // what the conversation still shows
    };
    const std::vector<Case> cases = {
        {"gemini-checkpoint.jsonl", {"s1", "u3", "g3"}},
        {"gemini-patch.jsonl", {"u3", "g3"}},
        {"gemini-rewind.jsonl", {"u1", "g1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Fixtures holding the same three replies, differing in how the history is rewritten
        // afterwards.
        const std::string bytes = testing_files::logFixture(c.fixture);
        const FileScanResult r = GeminiScanner::scan(writeChat(dir, c.fixture, bytes));
        ASSERT_FALSE(r.error);
        ASSERT_EQ(r.events.size(), 3u);
        int64_t input = 0, cached = 0;
        for (size_t i = 0; i < r.events.size(); ++i) {
            // All three fixtures share one session id, and the replies are g1, g2, g3 in order.
            EXPECT_EQ(r.events[i].key, fnv1a64("g:5a1e2d3c-8f4b-4e61-a2c7-9d0b3e5f7a18:g" + std::to_string(i + 1)));
            EXPECT_EQ(r.events[i].model, "gemini-2.5-pro");
            // Input excludes cached tokens, so adding the cache reads back gives the raw input
            // sent.
            input += r.events[i].tokens.input + r.events[i].tokens.cacheRead;
            cached += r.events[i].tokens.cacheRead;
        }
        EXPECT_EQ(input, 300'000);
        EXPECT_EQ(cached, 190'000);
        EXPECT_EQ(r.events[2].tokens, (Tokens{30'000, 1'000, 70'000, 0, 0, 300}));

        // The conversation itself follows the rewrite.
        GeminiScanner::ChatState chat;
        simdjson::dom::parser parser;
        size_t start = 0;
        // Only newline-ended lines are applied, and each must parse, unlike the tolerant replay
        // above.
        for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
            simdjson::dom::element record;
            ASSERT_EQ(parser.parse(bytes.substr(start, end - start)).get(record), simdjson::SUCCESS);
            chat.apply(record, 0);
        }
        EXPECT_EQ(chat.order(), c.shown);

        // Written with spaces, the journal gives the same.
        const FileScanResult spaced = GeminiScanner::scan(writeChat(dir, c.fixture, testing_json::spacedLines(bytes)));
        ASSERT_EQ(spaced.events.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(spaced.events[i].tokens, r.events[i].tokens);
    }
}
