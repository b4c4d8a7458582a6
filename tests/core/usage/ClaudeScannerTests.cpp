/*
 * Tests ClaudeScanner, which reads a JSONL session log from a byte offset and returns a
 * FileScanResult. The result holds usage events with hashed deduplication keys, one SessionPatch
 * per session with title and project, the offset to resume from, and an error when the file cannot
 * be read. The helpers write each log to a fresh directory under projects/-u-app/s1.jsonl, so the
 * session id is s1 and the slug is -u-app, and scan it with a fixed file time. Lines are
 * classified from raw bytes before parsing, which is why many cases vary spacing, member order and
 * escapes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <simdjson.h>

#include "TolvaneCore/usage/ClaudeScanner.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "tests/core/TestFiles.hpp"
#include "tests/core/usage/JsonSpelling.hpp"
#include "tests/core/usage/LogFixtures.hpp"

using namespace tolvane;
using namespace tolvane::testing_files;

namespace {

// Used as an event's time when its line's timestamp does not parse.
constexpr double fileMtime = 1234.5;

/// An assistant line that begins with the parent uuid, with `members` spliced into the top level
/// and `messageMembers` into the message.
std::string assistantLine(const std::string& usage, const std::string& members = "",
                          const std::string& messageMembers = "\"id\":\"msg_1\",") {
    // The type member comes last, after the message, so the scanner must find such a line by its
    // usage marker rather than a leading type member. The timestamp parses to 1700000000, and
    // messageMembers supplies the id that the key prefers.
    return "{\"parentUuid\":\"p-0\",\"isSidechain\":false," + members + "\"message\":{" + messageMembers +
           "\"model\":\"claude-sonnet-4-5\",\"role\":\"assistant\",\"usage\":" + usage +
           "},\"type\":\"assistant\",\"timestamp\":\"2023-11-14T22:13:20Z\"}";
}

const std::string smallUsage = R"({"input_tokens":3,"output_tokens":4})";

struct Log {
    std::string dir;
    std::string path;
};

// The default relative path yields session s1 with slug -u-app.
Log writeLog(const std::string& text, const std::string& relative = "projects/-u-app/s1.jsonl") {
    Log log{freshDir(), ""};
    log.path = log.dir + "/" + relative;
    writeFile(log.path, text);
    return log;
}

FileScanResult scanFile(const std::string& path, int64_t offset = 0) {
    return ClaudeScanner::scan(FileTask{path, Agent::claude, 0, fileMtime, offset, std::nullopt});
}

FileScanResult scanText(const std::string& text, int64_t offset = 0) {
    return scanFile(writeLog(text).path, offset);
}

// Parses a usage object on its own and calls ClaudeScanner::tokens directly. value() throws on bad
// JSON or an empty result, which fails the test.
Tokens tokensOf(const std::string& usageJSON) {
    simdjson::dom::parser parser;
    simdjson::dom::element usage = parser.parse(usageJSON).value();
    return ClaudeScanner::tokens(usage).value();
}

std::optional<SessionPatch> patchOf(const FileScanResult& r) {
    auto it = r.sessions.find("s1");
    if (it == r.sessions.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// With a cache_creation breakdown, the fourth counter is the sum of its 5m and 1h parts, 8 + 7 =
// 15, taken over the flat cache_creation_input_tokens of 10, and the 1h part fills cacheWrite1h.
// Without the breakdown the flat count is taken. thinking_tokens become reasoning, two maximal
// parts clamp at the int64 end, and members of the wrong type read as zero.
TEST(ClaudeScannerTokens, CountersFromUsage) {
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* usage;
        Tokens expected;
    };
    const std::vector<Case> cases = {
        {R"({"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":100,"cache_creation_input_tokens":20,
            "cache_creation":{"ephemeral_5m_input_tokens":5,"ephemeral_1h_input_tokens":15}})",
         {10, 5, 100, 20, 15, 0}},
        {R"({"cache_creation_input_tokens":10,"cache_creation":{"ephemeral_5m_input_tokens":8,"ephemeral_1h_input_tokens":7}})",
         {0, 0, 0, 15, 7, 0}},
        {R"({"cache_creation_input_tokens":10})", {0, 0, 0, 10, 0, 0}},
        {R"({"output_tokens":50,"output_tokens_details":{"thinking_tokens":30}})", {0, 50, 0, 0, 0, 30}},
        {R"({"cache_creation":{"ephemeral_5m_input_tokens":9223372036854775807,"ephemeral_1h_input_tokens":9223372036854775807}})",
         {0, 0, 0, big, big, 0}},
        {R"({"input_tokens":"12","cache_creation":[1]})", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokensOf(c.usage), c.expected) << c.usage;
}

// A line counts only if its type is exactly assistant, its model is present and not "<synthetic>",
// its usage is an object with some nonzero counter whose sum does not overflow, and the line is a
// complete object. Every other line is skipped without setting an error.
TEST(ClaudeScannerLines, ClassificationOnRawBytes) {
    const std::string usage = R"({"input_tokens":1})";
    struct Case {
        const char* name;
        std::string line;
        size_t events;
    };
    const std::vector<Case> cases = {
        {"assistant line found by its usage marker", assistantLine(usage), 1},
        {"the same line of type user", [&] {
             std::string l = assistantLine(usage);
             // 18 is the length of "type":"assistant" with its quotes.
             l.replace(l.find("\"type\":\"assistant\""), 18, "\"type\":\"user\"");
             return l;
         }(),
         0},
        {"usage member written with a space", [&] {
             std::string l = assistantLine(usage);
             // 8 is the length of "usage": with its quotes.
             l.replace(l.find("\"usage\":"), 8, "\"usage\": ");
             return l;
         }(),
         1},
        {"type-first assistant line needs no marker",
         R"({"type":"assistant","message":{"id":"a","model":"m","usage" : {"output_tokens":2}}})", 1},
        {"type member with a space falls back to the marker",
         R"({"type": "assistant","message":{"id":"a","model":"m","usage":{"output_tokens":2}}})", 1},
        {"longer type name is skipped", R"({"type":"assistantX","message":{"id":"a","model":"m","usage":{"output_tokens":2}}})", 0},
        {"synthetic model", R"({"type":"assistant","message":{"id":"a","model":"<synthetic>","usage":{"output_tokens":2}}})", 0},
        {"missing model", R"({"type":"assistant","message":{"id":"a","usage":{"output_tokens":2}}})", 0},
        {"usage not an object", R"({"type":"assistant","message":{"id":"a","model":"m","usage":[1]}})", 0},
        {"all counters zero", R"({"type":"assistant","message":{"id":"a","model":"m","usage":{"output_tokens":0}}})", 0},
        {"cut-off line", R"({"type":"assistant","message":{"id":"a","model":"m","usage":{"output_tokens":2})", 0},
        {"not an object", R"(["usage":{"output_tokens":2}])", 0},
        {"counters whose sum overflows",
         R"({"type":"assistant","message":{"id":"a","model":"m","usage":{"input_tokens":9223372036854775807,"output_tokens":1}}})",
         0},
    };
    for (const Case& c : cases) {
        FileScanResult r = scanText(c.line + "\n");
        EXPECT_EQ(r.events.size(), c.events) << c.name;
        EXPECT_FALSE(r.error) << c.name;
    }
}

TEST(ClaudeScannerLines, AbsurdCountersMakeTheLineUnreadable) {
    // Each place a counter is read, holding a count no tool writes. The line is skipped like a garbled
    // one (its "cwd" is not taken either); the next line is read as usual.
    const std::vector<std::string> usages = {
        R"({"input_tokens":X,"output_tokens":5})",
        R"({"output_tokens":X})",
        R"({"output_tokens":5,"cache_read_input_tokens":X})",
        R"({"output_tokens":5,"cache_creation_input_tokens":X})",
        R"({"output_tokens":5,"cache_creation":{"ephemeral_5m_input_tokens":X}})",
        R"({"output_tokens":5,"cache_creation":{"ephemeral_1h_input_tokens":X}})",
        R"({"output_tokens":5,"output_tokens_details":{"thinking_tokens":X}})",
    };
    const std::string good = assistantLine(R"({"input_tokens":7,"output_tokens":2})", R"("cwd":"/good",)",
                                           R"("id":"msg_2",)");
    // The four values are negative, beyond int64, in exponent form and fractional. Each must
    // reject the whole line rather than be clamped or truncated.
    for (const char* absurd : {"-1000", "18446744073709551615", "1e19", "-0.5"}) {
        for (std::string usage : usages) {
            usage.replace(usage.find('X'), 1, absurd);
            SCOPED_TRACE(usage);
            const FileScanResult r = scanText(assistantLine(usage, R"("cwd":"/bad",)") + "\n" + good + "\n");
            ASSERT_EQ(r.events.size(), 1u);
            // Only the good line's event remains, keyed by its message id msg_2.
            EXPECT_EQ(r.events[0].key, fnv1a64("m:msg_2"));
            EXPECT_EQ(r.events[0].tokens, (Tokens{7, 2, 0, 0, 0, 0}));
            // The bad line's cwd was dropped along with it.
            EXPECT_EQ(patchOf(r)->project, "/good");
        }
    }
    // An iteration entry with such a counter is skipped alone, like any entry that fails a test.
    const FileScanResult r = scanText(assistantLine(
        R"({"input_tokens":3,"iterations":[{"type":"tool","model":"m2","input_tokens":-1000},)"
        R"({"type":"tool","model":"m3","input_tokens":4}]})") + "\n");
    // The main call of msg_1 comes first. The bad entry at index 0 gives nothing, but the next
    // entry keeps its own index in the key, it1.
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].tokens.input, 3);
    EXPECT_EQ(r.events[1].model, "m3");
    EXPECT_EQ(r.events[1].key, fnv1a64("m:msg_1:it1"));
}

// Key text prefers the message id as m:, then the requestId as r:, then the line uuid as u:, and
// last the log path and event time as u:path#time; an empty id counts as absent. A whole time is
// written with .0 and a fractional one keeps its .25. An unparsable timestamp falls back to the
// file time, 1234.5.
TEST(ClaudeScannerEvents, FieldsAndDeduplicationKeys) {
    const std::string usage = R"({"input_tokens":10,"output_tokens":5})";
    struct Case {
        const char* name;
        std::string line;
        std::string keyText;  // "<path>" stands for the log's path
        double timestamp;
    };
    const std::vector<Case> cases = {
        {"message id", assistantLine(usage, R"("requestId":"req_9","uuid":"u-1",)"), "m:msg_1", 1700000000},
        {"request id", assistantLine(usage, R"("requestId":"req_9","uuid":"u-1",)", ""), "r:req_9", 1700000000},
        {"uuid", assistantLine(usage, R"("uuid":"u-1",)", R"("id":"",)"), "u:u-1", 1700000000},
        {"path and whole time", assistantLine(usage, "", ""), "u:<path>#1700000000.0", 1700000000},
        {"path and fractional time",
         R"({"type":"assistant","timestamp":"2023-11-14T22:13:20.25Z","message":{"model":"m","usage":{"input_tokens":1}}})",
         "u:<path>#1700000000.25", 1700000000.25},
        {"path and file time when the time stamp does not parse",
         R"({"type":"assistant","timestamp":"yesterday","message":{"model":"m","usage":{"input_tokens":1}}})",
         "u:<path>#1234.5", fileMtime},
    };
    for (const Case& c : cases) {
        Log log = writeLog(c.line + "\n");
        FileScanResult r = scanFile(log.path);
        ASSERT_EQ(r.events.size(), 1u) << c.name;
        std::string keyText = c.keyText;
        // 6 is the length of "<path>".
        if (size_t at = keyText.find("<path>"); at != std::string::npos) keyText.replace(at, 6, log.path);
        EXPECT_EQ(r.events[0].key, fnv1a64(keyText)) << c.name << ": " << keyText;
        EXPECT_EQ(r.events[0].timestamp, c.timestamp) << c.name;
        EXPECT_EQ(r.events[0].session, "s1") << c.name;
    }
}

// In the first line only entry 1 counts. The message entry, the entry without a model, the one
// with an empty type and the one with zero tokens give nothing, and msg_1's own usage is all zero.
// An entry's event is keyed by the message key plus :it and the entry's index, and takes the
// line's time. In the second line one entry is not an object, so the whole iterations list is
// dropped and only msg_2's main call counts.
TEST(ClaudeScannerEvents, IterationsAddCalls) {
    const std::string iterations =
        R"({"input_tokens":0,"iterations":[{"type":"message","model":"m1","input_tokens":5},)"
        R"({"type":"compaction","model":"m2","input_tokens":7,"output_tokens":1},)"
        R"({"type":"compaction","input_tokens":7},{"type":"","model":"m3","input_tokens":7},)"
        R"({"type":"compaction","model":"m4","input_tokens":0}]})";
    FileScanResult r = scanText(assistantLine(iterations) + "\n" +
                                assistantLine(R"({"output_tokens":1,"iterations":[{"type":"x","model":"m5","input_tokens":2},3]})",
                                              "", "\"id\":\"msg_2\",") +
                                "\n");
    ASSERT_EQ(r.events.size(), 2u);  // main call of msg_1 is all zero; msg_2's iterations are not all objects
    EXPECT_EQ(r.events[0].key, fnv1a64("m:msg_1:it1"));
    EXPECT_EQ(r.events[0].model, "m2");
    EXPECT_EQ(r.events[0].tokens, (Tokens{7, 1, 0, 0, 0, 0}));
    EXPECT_EQ(r.events[0].timestamp, 1700000000);
    EXPECT_EQ(r.events[1].key, fnv1a64("m:msg_2"));
    EXPECT_EQ(r.events[1].model, "claude-sonnet-4-5");
}

// Ranks run last-prompt 0, summary 1, ai-title 2, custom-title 3. A higher rank replaces a lower
// one, an equal one replaces only if later, and an empty title changes nothing. Whitespace,
// escaped newlines included, folds to single spaces and is trimmed, and past 72 characters the
// title is cut to 72 plus an ellipsis. A 262,144-character title line is skipped while a 262,100
// one is read, and title-only logs give a patch with no project and no events.
TEST(ClaudeScannerSession, Titles) {
    auto typed = [](const std::string& type, const std::string& member, const std::string& text) {
        return "{\"type\":\"" + type + "\",\"" + member + "\":\"" + text + "\"}\n";
    };
    auto summary = [&](const std::string& t) { return typed("summary", "summary", t); };
    auto lastPrompt = [&](const std::string& t) { return typed("last-prompt", "lastPrompt", t); };
    auto custom = [&](const std::string& t) { return typed("custom-title", "customTitle", t); };
    auto ai = [&](const std::string& t) { return typed("ai-title", "aiTitle", t); };
    const std::string longText(80, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> title;
        int64_t rank;
    };
    const std::vector<Case> cases = {
        {"highest rank wins", summary("A") + lastPrompt("B") + custom("C") + summary("D"), "C", 3},
        {"later of equal rank wins", summary("A") + summary("D"), "D", 1},
        {"last prompt replaces last prompt", lastPrompt("B") + lastPrompt("E"), "E", 0},
        {"last prompt after a summary is ignored", summary("A") + lastPrompt("B"), "A", 1},
        {"ai title over summary", summary("A") + ai("F") + summary("G"), "F", 2},
        {"empty title changes nothing", custom("C") + custom(""), "C", 3},
        {"folded into one line", custom("  Fix\\n  the   bug  "), "Fix the bug", 3},
        {"cut with an ellipsis", custom(longText), std::string(72, 'x') + "…", 3},
        {"longer type name is no title", typed("summaryX", "summary", "S"), std::nullopt, 0},
        {"long title line is skipped", summary(std::string(262'144, 'y')), std::nullopt, 0},
        {"title line just under the limit", summary(std::string(262'100, 'y')), std::string(72, 'y') + "…", 1},
        {"unparsable title line", "{\"type\":\"summary\",\"summary\":\"A\"\n", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        FileScanResult r = scanText(c.text);
        std::optional<SessionPatch> patch = patchOf(r);
        ASSERT_EQ(patch.has_value(), c.title.has_value()) << c.name;
        if (!patch) continue;
        EXPECT_EQ(patch->title, c.title) << c.name;
        EXPECT_EQ(patch->titleRank, c.rank) << c.name;
        EXPECT_FALSE(patch->project) << c.name;
        EXPECT_TRUE(r.events.empty()) << c.name;
    }
}

// A <synthetic> line sets nothing, while an all-zero line still sets the project. The first cwd
// wins, and a relocated line replaces it for good. Without any cwd the project falls back to the
// slug from the path, but only when the log gave an event. This scanner never fills account,
// parent or source.
TEST(ClaudeScannerSession, Project) {
    const std::string zeroWithCwd =
        R"({"type":"assistant","cwd":"/w/zero","message":{"id":"z","model":"m","usage":{"input_tokens":0}}})" "\n";
    const std::string syntheticWithCwd =
        R"({"type":"assistant","cwd":"/w/syn","message":{"id":"s","model":"<synthetic>","usage":{"input_tokens":9}}})" "\n";
    const std::string withCwd = assistantLine(smallUsage, R"("cwd":"/w/first",)") + "\n";
    const std::string laterCwd = assistantLine(smallUsage, R"("cwd":"/w/later",)", "\"id\":\"msg_3\",") + "\n";
    const std::string noCwd = assistantLine(smallUsage) + "\n";
    const std::string relocated = R"({"type":"relocated","relocatedCwd":"/w/moved"})" "\n";
    struct Case {
        const char* name;
        std::string text;
        bool patch;
        std::optional<std::string> project;
        size_t events;
    };
    const std::vector<Case> cases = {
        {"synthetic line sets nothing", syntheticWithCwd, false, std::nullopt, 0},
        {"all-zero line still sets the project", zeroWithCwd, true, "/w/zero", 0},
        {"first cwd wins", withCwd + laterCwd, true, "/w/first", 2},
        {"relocation replaces, later cwd does not", withCwd + relocated + laterCwd, true, "/w/moved", 2},
        {"slug when no cwd", noCwd, true, "-u-app", 1},
        {"no slug without events", "{}\n", false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        FileScanResult r = scanText(c.text);
        EXPECT_EQ(r.events.size(), c.events) << c.name;
        std::optional<SessionPatch> patch = patchOf(r);
        ASSERT_EQ(patch.has_value(), c.patch) << c.name;
        if (patch) {
            EXPECT_EQ(patch->project, c.project) << c.name;
            EXPECT_EQ(patch->sid, "s1");
            EXPECT_FALSE(patch->account || patch->parent || patch->source);
        }
        EXPECT_EQ(r.sessions.size(), c.patch ? 1u : 0u);
    }

    // Resumed at an offset, the slug is not used.
    Log log = writeLog("{}\n" + noCwd);
    FileScanResult resumed = scanFile(log.path, 3);
    ASSERT_EQ(resumed.events.size(), 1u);
    ASSERT_TRUE(patchOf(resumed));
    EXPECT_FALSE(patchOf(resumed)->project);
    // Outside a projects folder there is no slug either.
    Log loose = writeLog(noCwd, "tmp/x/abc.jsonl");
    FileScanResult r = scanFile(loose.path);
    // The session id is the file name without .jsonl.
    ASSERT_EQ(r.sessions.count("abc"), 1u);
    EXPECT_FALSE(r.sessions.at("abc").project);
    EXPECT_EQ(r.events.at(0).session, "abc");
}

// The session id is the first part after projects/<slug>/, so a file under s1/sub belongs to s1.
// The slug is the part after the last projects folder. Empty path parts are skipped, and only a
// .jsonl extension is removed.
TEST(ClaudeScannerSession, SessionIDFromPath) {
    struct Case {
        const char* path;
        const char* sid;
        const char* slug;
    };
    const std::vector<Case> cases = {
        {"/u/.claude/projects/-u-app/s1.jsonl", "s1", "-u-app"},
        {"/u/.claude/projects/-u-app/s1/sub/a.jsonl", "s1", "-u-app"},
        {"/tmp/x/abc.jsonl", "abc", ""},
        {"/u//.claude/projects//-u-app//s2.jsonl", "s2", "-u-app"},
        {"/a/projects/p/s3/projects/q.jsonl", "q", ""},  // the last "projects" has too few parts after it
        {"/a/projects/-p/s4.log", "s4.log", "-p"},
        {"/tmp/x/name.tar.jsonl", "name.tar", ""},
    };
    for (const Case& c : cases) {
        ClaudeScanner::SessionRef ref = ClaudeScanner::sessionID(c.path);
        EXPECT_EQ(ref.sid, c.sid) << c.path;
        EXPECT_EQ(ref.slug, c.slug) << c.path;
    }
}

// A missing file and a directory both fail to read. The offset comes back unchanged,
// replaceExisting is set only for a scan from 0, and the result carries a non-empty error and
// nothing else.
TEST(ClaudeScannerFailure, UnreadableLogGivesNothing) {
    std::string dir = freshDir();
    struct Case {
        std::string path;
        int64_t offset;
    };
    for (const Case& c : {Case{dir + "/projects/p/missing.jsonl", 0}, Case{dir, 500}}) {
        FileScanResult r = scanFile(c.path, c.offset);
        EXPECT_EQ(r.newOffset, c.offset) << c.path;
        EXPECT_EQ(r.replaceExisting, c.offset == 0) << c.path;
        ASSERT_TRUE(r.error) << c.path;
        EXPECT_FALSE(r.error->empty());
        EXPECT_TRUE(r.events.empty());
        EXPECT_TRUE(r.sessions.empty());
        EXPECT_FALSE(r.state || r.quota);
        EXPECT_EQ(r.task.path, c.path);
    }
}

TEST(ClaudeScannerResume, PiecesGiveTheSameEventsAsTheWhole) {
    // A log cut at any byte and resumed from the returned offset yields the same events as one scan.
    const std::string text =
        assistantLine(R"({"input_tokens":10,"output_tokens":5})", R"("cwd":"/w/a",)") + "\n" +
        R"({"type":"summary","summary":"First"})" "\n\n" +
        R"({"type":"user","message":{"usage":{"input_tokens":3}}})" "\n" +
        assistantLine(R"({"input_tokens":1,"iterations":[{"type":"t","model":"m2","output_tokens":4}]})", "",
                      "\"id\":\"msg_2\",") + "\r\n" +
        "garbage line\n" +
        R"({"type":"assistant","timestamp":"2024-01-01T00:00:00.5Z","message":{"model":"m","usage":{"output_tokens":6}}})" "\n" +
        R"({"type":"relocated","relocatedCwd":"/w/b"})" "\n" +
        assistantLine(R"({"cache_read_input_tokens":7})", R"("requestId":"req_4",)", "") + "\n";
    // Five events come from this text: msg_1, msg_2 and its iteration, the line with only a
    // timestamp, and req_4. The user line, the empty line and the garbage line give none, and the
    // CRLF ending is taken as a line end.
    Log log = writeLog(text);
    FileScanResult whole = scanFile(log.path);
    ASSERT_FALSE(whole.error);
    ASSERT_EQ(whole.newOffset, static_cast<int64_t>(text.size()));
    ASSERT_EQ(whole.events.size(), 5u);

    // Compares key, time, model and the first three counters, in event order.
    auto signature = [](const std::vector<UsageEvent>& events) {
        std::vector<std::tuple<int64_t, double, std::string, int64_t, int64_t, int64_t>> out;
        for (const UsageEvent& e : events) {
            out.emplace_back(e.key, e.timestamp, e.model, e.tokens.input, e.tokens.output, e.tokens.cacheRead);
        }
        return out;
    };
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        writeFile(log.path, text.substr(0, cut));
        FileScanResult first = scanFile(log.path);
        writeFile(log.path, text);
        FileScanResult rest = scanFile(log.path, first.newOffset);
        // newOffset never passes the cut, so a line cut midway is left for the second scan to read
        // whole.
        ASSERT_LE(first.newOffset, static_cast<int64_t>(cut));
        ASSERT_TRUE(first.replaceExisting);
        // A resumed scan adds to the stored events; only a scan from offset 0 replaces them.
        if (first.newOffset > 0) {
            ASSERT_FALSE(rest.replaceExisting) << cut;
        }
        ASSERT_EQ(rest.newOffset, whole.newOffset) << cut;
        std::vector<UsageEvent> joined = first.events;
        joined.insert(joined.end(), rest.events.begin(), rest.events.end());
        ASSERT_EQ(signature(joined), signature(whole.events)) << "cut at " << cut;
    }
}

TEST(ClaudeScannerLines, EverySpellingOfALineCounts) {
    // The compact lines Claude Code writes, and the same lines written with white space, with the
    // type member elsewhere or with escaped characters, give the same events, titles and project.
    const std::string typeFirst =
        R"({"type":"assistant","message":{"id":"msg_t","model":"m","usage":{"input_tokens":2,"output_tokens":1}},"cwd":"/w/a"})";
    const std::string typeLast = assistantLine(R"({"input_tokens":5,"cache_read_input_tokens":7})");
    const std::string title = R"({"type":"custom-title","customTitle":"Named","sessionId":"s1"})";
    const std::string relocated = R"({"type":"relocated","relocatedCwd":"/w/b"})";
    const std::string compact = typeFirst + "\n" + typeLast + "\n" + title + "\n" + relocated + "\n";
    // The compact spelling is the reference that every other spelling must match.
    const FileScanResult expected = scanText(compact);
    ASSERT_EQ(expected.events.size(), 2u);
    ASSERT_TRUE(patchOf(expected) && patchOf(expected)->title == "Named" && patchOf(expected)->project == "/w/b");

    using testing_json::escapedOnce;
    using testing_json::spaced;
    // spacedLines and escapedOnce come from JsonSpelling. In the type-last spelling the title and
    // relocated lines also carry their type last.
    const std::vector<std::pair<const char*, std::string>> spellings = {
        {"spaces after every separator", testing_json::spacedLines(compact)},
        {"tabs and spaces around colons", testing_json::spacedLines(compact, "\t ")},
        {"the type member last",
         R"({"message":{"id":"msg_t","model":"m","usage":{"input_tokens":2,"output_tokens":1}},"cwd":"/w/a","type":"assistant"})"
         "\n" + typeLast + "\n" + R"({"customTitle":"Named","type":"custom-title"})" "\n" +
             R"({"relocatedCwd":"/w/b", "type" : "relocated"})" "\n"},
        {"escaped type values and member names",
         escapedOnce(typeFirst, "\"assistant\"") + "\n" + escapedOnce(typeLast, "\"usage\"") + "\n" +
             escapedOnce(title, "\"custom-title\"") + "\n" + escapedOnce(relocated, "\"type\"") + "\n"},
    };
    // Events must match in order, with the same keys and counters.
    for (const auto& [name, text] : spellings) {
        SCOPED_TRACE(name);
        const FileScanResult r = scanText(text);
        ASSERT_EQ(r.events.size(), expected.events.size()) << text;
        for (size_t i = 0; i < r.events.size(); ++i) {
            EXPECT_EQ(r.events[i].key, expected.events[i].key);
            EXPECT_EQ(r.events[i].tokens, expected.events[i].tokens);
        }
        EXPECT_EQ(patchOf(r)->title, "Named");
        EXPECT_EQ(patchOf(r)->project, "/w/b");
    }
    // A line of another type stays unread in any spelling.
    EXPECT_TRUE(scanText(spaced(R"({"type":"user","message":{"usage":{"input_tokens":3}}})") + "\n").events.empty());
}

TEST(ClaudeScannerLines, TranscriptWrittenWithSpacesCounts) {
    // A transcript as Python's json.dumps writes it (the compact spelling counted all three calls; this
    // one counted none).
    Log log = writeLog(logFixture("claude-spaced.jsonl"));
    const FileScanResult r = scanFile(log.path);
    ASSERT_FALSE(r.error);
    // Three events keyed by their message ids, with the title and project read from the spaced
    // lines, as the compact spelling would give.
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[0].key, fnv1a64("m:msg_spaced_1"));
    EXPECT_EQ(r.events[0].tokens, (Tokens{1200, 80, 5000, 300, 0, 0}));
    EXPECT_EQ(r.events[1].key, fnv1a64("m:msg_spaced_2"));
    EXPECT_EQ(r.events[1].tokens.input, 700);
    EXPECT_EQ(r.events[2].key, fnv1a64("m:msg_spaced_3"));
    EXPECT_EQ(patchOf(r)->title, "Spaced transcript");
    EXPECT_EQ(patchOf(r)->project, "/home/dev/app");
}
