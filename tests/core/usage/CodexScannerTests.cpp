/*
 * Tests for CodexScanner, which reads a rollout log of JSON lines named by a FileTask and returns
 * a FileScanResult holding usage events, session patches, an optional quota snapshot, a new offset
 * and an encoded state to resume from. The helpers write each log into a fresh folder and build
 * its lines: a session header, turn contexts and token counts whose totals and optional last usage
 * come from five-element TokenVectors. Several tests cut a log, scan the head, then rescan the
 * whole file from the head's newOffset and state. They require the joined events and the final
 * state to equal those of one whole scan. Other tests cover compressed .zst logs, respelled JSON,
 * fixture files, and the scanner's static helpers for metadata, quota, labels, sources, session
 * ids and state decoding.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/usage/CodexScanner.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "tests/core/TestFiles.hpp"
#include "tests/core/usage/JsonSpelling.hpp"
#include "tests/core/usage/LogFixtures.hpp"

using namespace tolvane;
namespace fs = std::filesystem;
using CodexScanner::TokenVector;

namespace {

/// A fresh folder for one test, removed when the test passes.
fs::path sandbox() { return fs::path(testing_files::freshDir()); }

// Writes the bytes over any earlier file and returns a task for them. The size is the byte count
// of what was written and the mtime is a fixed number. Offset and state default to a fresh scan
// from the start. The temporary ofstream is destroyed at the end of its statement, so the file is
// flushed and closed before any scan opens it.
FileTask writeLog(const fs::path& path, const std::string& bytes, int64_t offset = 0,
                  std::optional<std::string> state = std::nullopt) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    FileTask task;
    task.path = path.string();
    task.agent = Agent::codex;
    // The size always matches the bytes written; tests that want a size differing from the file on
    // disk change it after the call.
    task.size = static_cast<int64_t>(bytes.size());
    task.mtime = 1'700'000'000;
    task.offset = offset;
    task.state = std::move(state);
    return task;
}

// Ends every line with a newline, the last one included, so every line counts as complete and
// newOffset can reach the end of the text.
std::string lines(const std::vector<std::string>& ls) {
    std::string out;
    for (const auto& l : ls) out += l + "\n";
    return out;
}

// The vector's five slots map in order to input, cached input, cache-write input, output and
// reasoning output tokens; usageObject and keyText both rely on this order.
std::string usageObject(const TokenVector& v) {
    return R"({"input_tokens":)" + std::to_string(v[0]) + R"(,"cached_input_tokens":)" + std::to_string(v[1]) +
           R"(,"cache_write_input_tokens":)" + std::to_string(v[2]) + R"(,"output_tokens":)" +
           std::to_string(v[3]) + R"(,"reasoning_output_tokens":)" + std::to_string(v[4]) + "}";
}

// The extra text is spliced inside the payload just before its closing brace, so it must begin
// with a comma, as in the forked_from_id callers.
std::string header(const std::string& id, const std::string& extra = "") {
    return R"({"timestamp":"2025-01-31T10:00:00Z","type":"session_meta","payload":{"id":")" + id +
           R"(","cwd":"/work/app","creator_account_id":"acct-1","source":"cli")" + extra + "}}";
}

std::string turnContext(const std::string& model) {
    return R"({"timestamp":"2025-01-31T10:00:01Z","type":"turn_context","payload":{"cwd":"/work/app","model":")" +
           model + R"("}})";
}

// The total is always written and the last usage only when given. A rate-limit object is added as
// the payload's rate_limits only when the text is not empty. The time stamp varies only in tests
// that order snapshots by time.
std::string tokenCount(const TokenVector& total, std::optional<TokenVector> last = std::nullopt,
                       const std::string& rateLimits = "", const std::string& time = "2025-01-31T10:00:02Z") {
    std::string info = R"({"total_token_usage":)" + usageObject(total);
    if (last) info += R"(,"last_token_usage":)" + usageObject(*last);
    info += "}";
    std::string payload = R"({"type":"token_count","info":)" + info;
    if (!rateLimits.empty()) payload += R"(,"rate_limits":)" + rateLimits;
    payload += "}";
    return R"({"timestamp":")" + time + R"(","type":"event_msg","payload":)" + payload + "}";
}

// Builds the text that the tests hash with fnv1a64 to predict an event key. It joins the root, the
// totals and the counted usage with bars, each vector written as a bracketed list with comma-space
// separators. For example, root R with totals and usage {1,0,0,1,0} gives "R|[1, 0, 0, 1, 0]|[1,
// 0, 0, 1, 0]".
std::string keyText(const std::string& root, const TokenVector& t, const TokenVector& u) {
    auto list = [](const TokenVector& v) {
        return "[" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
               std::to_string(v[3]) + ", " + std::to_string(v[4]) + "]";
    };
    return root + "|" + list(t) + "|" + list(u);
}

// Makes every session its own root, so keys in most tests hash the session id itself.
const CodexScanner::RootOf identity = [](const std::string& sid) { return sid; };

std::vector<int64_t> keys(const FileScanResult& r) {
    std::vector<int64_t> out;
    for (const auto& e : r.events) out.push_back(e.key);
    return out;
}

/// Everything of an event, for comparing whole scans with pieced-together ones.
std::string describe(const UsageEvent& e) {
    // The tokens go through their JSON dump, so two descriptions match only when every token field
    // matches, not just the input.
    return std::to_string(e.key) + " " + e.session + " " + e.model + " " + std::to_string(e.timestamp) + " " +
           e.tokens.toJSON().dump();
}

std::vector<std::string> describeAll(const std::vector<UsageEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(describe(e));
    return out;
}

// A rollout file name whose session id, as sessionID reads it, is "path-sid"; the fallback test
// expects that id when no header gives one.
const std::string rolloutName = "rollout-2025-01-31T10-20-30-path-sid.jsonl";

}  // namespace

// A whole scan of a header that names a parent, a turn context and one token count whose last
// usage equals its totals.
TEST(CodexScanner, HeaderTurnContextAndLastUsage) {
    const auto dir = sandbox();
    const std::string bytes = lines({header("S1", R"(,"forked_from_id":"P0")"), turnContext("gpt-x"),
                                     tokenCount({100, 40, 0, 10, 5}, TokenVector{100, 40, 0, 10, 5})});
    const FileTask task = writeLog(dir / rolloutName, bytes);
    // The root callback prefixes the id, which shows that the key and the saved state take the
    // root from the callback, while the event and the patch keep the raw session id.
    const auto r = CodexScanner::scan(task, [](const std::string& sid) { return "root-of-" + sid; });

    EXPECT_EQ(r.task, task);
    EXPECT_FALSE(r.error);
    // A scan from offset zero replaces whatever was stored for the file before, and it reads up to
    // the file's full size.
    EXPECT_TRUE(r.replaceExisting);
    EXPECT_EQ(r.newOffset, task.size);
    ASSERT_EQ(r.events.size(), 1u);
    const UsageEvent& e = r.events[0];
    // The raw usage {100,40,0,10,5} becomes these fields. The 60 is the 100 input tokens minus the
    // 40 cached ones, and the 40 cached appear in a field of their own.
    EXPECT_EQ(e.tokens, (Tokens{60, 10, 40, 0, 0, 5}));
    EXPECT_EQ(e.model, "gpt-x");
    EXPECT_EQ(e.session, "S1");
    EXPECT_DOUBLE_EQ(e.timestamp, 1738317602.0);
    // The key hashes the root with both the thread totals and the counted usage, here the same
    // vector twice.
    EXPECT_EQ(e.key, fnv1a64(keyText("root-of-S1", {100, 40, 0, 10, 5}, {100, 40, 0, 10, 5})));

    ASSERT_EQ(r.sessions.size(), 1u);
    const SessionPatch& p = r.sessions.at("S1");
    EXPECT_EQ(p.project, "/work/app");
    EXPECT_EQ(p.parent, "P0");
    EXPECT_EQ(p.account, "acct-1");
    EXPECT_EQ(p.source, "cli");
    EXPECT_FALSE(p.title);

    ASSERT_TRUE(r.state);
    // The returned state is text; decoding it shows the scanner remembers the session, root,
    // model, account and last totals for a later resume.
    const auto state = CodexScanner::State::decode(*r.state);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->sid, "S1");
    EXPECT_EQ(state->root, "root-of-S1");
    EXPECT_EQ(state->model, "gpt-x");
    EXPECT_EQ(state->account, "acct-1");
    EXPECT_EQ(state->prevTotal, (TokenVector{100, 40, 0, 10, 5}));
}

// Each case lists the token counts of one log and the usages the events must be counted from.
// Without a last usage, an event is the difference from the previous totals.
TEST(CodexScanner, TokenCountDeltas) {
    // INT64_MAX in every slot checks that the largest totals are read and subtracted without
    // overflow.
    const int64_t big = INT64_MAX;
    struct Count {
        TokenVector total;
        std::optional<TokenVector> last;
        // Lets a case entry give only the totals, leaving last usage empty.
        Count(TokenVector t, std::optional<TokenVector> l = std::nullopt) : total(t), last(l) {}
    };
    struct Case {
        const char* name;
        std::vector<Count> counts;
        std::vector<TokenVector> usages;  // the vectors the events were counted from
    };
    // Worked case "the last usage wins": totals 100, then 250 with last usage 7, then 260. The
    // events are 100, then 7 from the last usage rather than 150, then 260−250=10. So the
    // remembered totals still move to 250 when the last usage is used. In "totals that go down"
    // the cached count falls from 40 to 10, and the second totals are counted whole rather than
    // subtracted.
    const std::vector<Case> cases = {
        {"differences of growing totals",
         {{{100, 40, 0, 10, 5}}, {{250, 90, 0, 30, 10}}},
         {{100, 40, 0, 10, 5}, {150, 50, 0, 20, 5}}},
        {"the same totals again count once", {{{100, 40, 0, 10, 5}}, {{100, 40, 0, 10, 5}}}, {{100, 40, 0, 10, 5}}},
        {"the same totals with the same last usage count once",
         {{{100, 40, 0, 10, 5}, TokenVector{60, 0, 0, 6, 1}}, {{100, 40, 0, 10, 5}, TokenVector{60, 0, 0, 6, 1}}},
         {{60, 0, 0, 6, 1}}},
        {"the last usage wins over the difference",
         {{{100, 40, 0, 10, 5}}, {{250, 90, 0, 30, 10}, TokenVector{7, 0, 0, 1, 0}}, {{260, 90, 0, 31, 10}}},
         {{100, 40, 0, 10, 5}, {7, 0, 0, 1, 0}, {10, 0, 0, 1, 0}}},
        {"totals that go down are counted whole",
         {{{100, 40, 0, 10, 5}}, {{120, 10, 0, 20, 5}}},
         {{100, 40, 0, 10, 5}, {120, 10, 0, 20, 5}}},
        {"a zero call leaves no event but moves the totals",
         {{{0, 0, 0, 0, 0}}, {{0, 0, 0, 0, 7}}, {{10, 0, 0, 1, 7}}},
         {{10, 0, 0, 1, 0}}},
        {"the largest totals",
         {{{big, big, big, 1, 0}}, {{big, big, big, 2, big}}},
         {{big, big, big, 1, 0}, {0, 0, 0, 1, big}}},
    };
    const auto dir = sandbox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ls{header("S1")};
        for (const auto& count : c.counts) ls.push_back(tokenCount(count.total, count.last));
        // Each case rewrites the same file name, so every scan starts from offset zero with no
        // saved state.
        const auto r = CodexScanner::scan(writeLog(dir / rolloutName, lines(ls)), identity);
        ASSERT_EQ(r.events.size(), c.usages.size());
        for (size_t i = 0; i < c.usages.size(); ++i) {
            // Expected usages are compared after CodexScanner::tokens, so the cases state raw
            // vectors and leave the split into fields to the scanner. With no turn context, the
            // model is the fallback "unknown".
            EXPECT_EQ(r.events[i].tokens, CodexScanner::tokens(c.usages[i])) << i;
            EXPECT_EQ(r.events[i].model, "unknown");
        }
    }
}

TEST(CodexScanner, AbsurdCountersMakeTheLineUnreadable) {
    // A token count whose totals or last usage hold a count no tool writes is skipped like a garbled
    // line: no event, no quota, and the totals it reports are not remembered.
    const std::string limits = R"({"primary":{"used_percent":50,"window_minutes":300}})";
    const auto dir = sandbox();
    for (const char* absurd : {"-1000", "18446744073709551615", "1e19", "-0.5"}) {
        for (const std::string key : {"input_tokens", "cached_input_tokens", "cache_write_input_tokens",
                                       "output_tokens", "reasoning_output_tokens"}) {
            for (const bool inLast : {false, true}) {
                // The bad line carries both totals and a last usage, plus rate limits, so one test
                // shows that an unreadable token count yields neither an event nor a quota.
                std::string bad = tokenCount({200, 60, 0, 20, 7}, TokenVector{100, 20, 0, 10, 2}, limits);
                // Picks which usage object to damage; searching from there finds the key inside
                // that object and not in the other.
                const size_t usage = bad.find(inLast ? "\"last_token_usage\"" : "\"total_token_usage\"");
                // The search includes the opening quote, so "input_tokens" cannot match inside
                // "cached_input_tokens". Adding the key length plus 3, for two quotes and the
                // colon, lands on the first character of the number.
                const size_t at = bad.find("\"" + key + "\":", usage) + key.size() + 3;
                // Replaces the number up to the next comma or closing brace with the absurd value,
                // leaving the rest of the JSON intact.
                bad.replace(at, bad.find_first_of(",}", at) - at, absurd);
                SCOPED_TRACE(bad);
                const auto r = CodexScanner::scan(
                    writeLog(dir / rolloutName,
                             lines({header("S1"), tokenCount({100, 40, 0, 10, 5}), bad, tokenCount({250, 90, 0, 30, 10})})),
                    identity);
                // Only the good counts before and after count. The third is the difference 250−100
                // per slot, which shows the bad line's totals were not remembered as the previous
                // totals.
                ASSERT_EQ(r.events.size(), 2u);
                EXPECT_EQ(r.events[0].tokens, CodexScanner::tokens({100, 40, 0, 10, 5}));
                EXPECT_EQ(r.events[1].tokens, CodexScanner::tokens({150, 50, 0, 20, 5}));
                EXPECT_FALSE(r.quota);
            }
        }
    }
}

TEST(CodexScanner, LinesAreReadByTheirTypeWhereverTheMarkersLie) {
    const auto dir = sandbox();
    // Four hundred spaces push the markers far from the start of their lines.
    const std::string pad(400, ' ');
    const std::string bytes = lines({
        header("S1"),
        // The token-count marker beyond the first 400 bytes, behind white space: parsed and read.
        R"({"timestamp":"2025-01-31T10:00:02Z",)" + pad + R"("type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)" +
            usageObject({5, 0, 0, 5, 0}) + "}}}",
        // The turn-context marker beyond the first 200 bytes, behind a long compact time stamp: read.
        R"({"timestamp":")" + pad + R"(","type":"turn_context","payload":{"model":"far"}})",
        // The marker is there but the payload is of another type.
        R"({"type":"event_msg","payload":{"type":"agent_message","note":"token_count","info":{"total_token_usage":)" +
            usageObject({7, 0, 0, 7, 0}) + "}}}",
        // A second header does not replace the first.
        header("S2"),
        tokenCount({1, 0, 0, 1, 0}),
    });
    // Of the four candidate lines, only the two real token counts yield events. The second header,
    // S2, does not start a new session in the events or the patches.
    const auto r = CodexScanner::scan(writeLog(dir / rolloutName, bytes), identity);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].tokens.input, 5);
    // The first event comes before any readable turn context, so it keeps the fallback model.
    EXPECT_EQ(r.events[0].model, "unknown");
    EXPECT_EQ(r.events[1].tokens.input, 1);
    EXPECT_EQ(r.events[1].model, "far");
    EXPECT_EQ(r.events[1].session, "S1");
    EXPECT_EQ(r.sessions.count("S2"), 0u);
}

TEST(CodexScanner, FallbacksWithoutAParsedHeader) {
    const auto dir = sandbox();
    struct Case {
        const char* name;
        std::string firstLine;
        std::string sid;
        std::optional<std::string> project, account, parent, model;
    };
    // The first case's first line is really two lines joined by a newline: a header and a turn
    // context, both cut off before their closing braces. The second case has a complete header
    // with no id, so the id falls back to the one sessionID takes from the file name.
    const std::vector<Case> cases = {
        {"garbled header and turn context are scraped",
         R"({"type":"session_meta","payload":{"id":"G1","forked_from_id":"P","cwd":"/w","creator_account_id":"a9",)" "\n" +
             std::string(R"({"type":"turn_context","payload":{"model":"scraped-model",)"),
         "G1", "/w", "a9", std::nullopt, "scraped-model"},
        {"header without an id takes the session id from the file name",
         R"({"type":"session_meta","payload":{"cwd":"/w"}})", "path-sid", "/w", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is followed by one token count, so an event exists whose session and model can
        // be checked.
        const auto r = CodexScanner::scan(writeLog(dir / rolloutName, lines({c.firstLine, tokenCount({3, 0, 0, 1, 0})})), identity);
        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].session, c.sid);
        EXPECT_EQ(r.events[0].model, c.model.value_or("unknown"));
        const SessionPatch& p = r.sessions.at(c.sid);
        EXPECT_EQ(p.project, c.project);
        EXPECT_EQ(p.account, c.account);
        EXPECT_EQ(p.parent, c.parent);
    }

    // Without any header, the events and the patch carry the session id from the file name.
    const auto bare = CodexScanner::scan(writeLog(dir / rolloutName, lines({tokenCount({3, 0, 0, 1, 0})})), identity);
    ASSERT_EQ(bare.events.size(), 1u);
    EXPECT_EQ(bare.events[0].session, "path-sid");
    EXPECT_EQ(bare.sessions.count("path-sid"), 1u);

    // Neither header nor events: no patch at all.
    const auto quiet = CodexScanner::scan(writeLog(dir / rolloutName, lines({turnContext("m")})), identity);
    EXPECT_TRUE(quiet.sessions.empty());
    EXPECT_EQ(CodexScanner::State::decode(*quiet.state)->model, "m");
}

namespace {
/// A rollout that exercises every kind of line, with model changes and quota.
std::vector<std::string> richRollout() {
    // The limits hold a used percent, a window and a reset time, so the whole-scan comparisons
    // also cover the quota.
    const std::string limits =
        R"({"primary":{"used_percent":12.5,"window_minutes":300,"resets_at":1738330000},"plan_type":"plus"})";
    // Four events result: 100, then nothing for the repeated totals, then 150 from 250−100, then
    // 50 from the last usage. The final totals of 20 fall below 300 in every used slot, so they
    // count whole. The repeated count with no last usage is the one that adds no event.
    return {
        header("S1"),
        turnContext("gpt-a"),
        R"({"type":"response_item","payload":{"type":"message","content":"long text"}})",
        tokenCount({100, 40, 0, 10, 5}, std::nullopt, limits),
        tokenCount({100, 40, 0, 10, 5}),
        turnContext("gpt-b"),
        tokenCount({250, 90, 0, 30, 10}, std::nullopt, "", "2025-01-31T11:00:00Z"),
        tokenCount({300, 90, 0, 40, 10}, TokenVector{50, 0, 0, 10, 0}),
        tokenCount({20, 0, 0, 2, 0}),
    };
}
}  // namespace

// Resuming from any byte cut must lose no event and count none twice, including cuts inside a
// line.
TEST(CodexScanner, ResumingAtEveryCutGivesTheWholeScan) {
    const auto dir = sandbox();
    const std::string bytes = lines(richRollout());
    const auto whole = CodexScanner::scan(writeLog(dir / rolloutName, bytes), identity);
    ASSERT_EQ(whole.events.size(), 4u);
    const auto expected = describeAll(whole.events);

    // Cut at every line boundary, in the middle of every line and just before every newline.
    std::vector<size_t> cuts;
    // Every line of lines() ends in a newline, so find never returns npos here and the loop ends
    // exactly at the text's size.
    for (size_t start = 0; start < bytes.size();) {
        const size_t newline = bytes.find('\n', start);
        // Adds three cuts per line: its start, the midpoint between start and newline, and the
        // position of the newline itself, which leaves the line without its terminator.
        cuts.insert(cuts.end(), {start, (start + newline) / 2, newline});
        start = newline + 1;
    }
    cuts.push_back(bytes.size());
    for (const size_t cut : cuts) {
        // The head scan sees a file that ends at the cut, as a log being written would look.
        const auto first = CodexScanner::scan(writeLog(dir / rolloutName, bytes.substr(0, cut)), identity);
        ASSERT_FALSE(first.error);
        const auto second =
            CodexScanner::scan(writeLog(dir / rolloutName, bytes, first.newOffset, first.state), identity);
        ASSERT_FALSE(second.error);
        // The resumed scan replaces stored events only when the head scan consumed nothing, which
        // happens when the cut falls before the first newline.
        EXPECT_EQ(second.replaceExisting, first.newOffset == 0);
        EXPECT_EQ(second.newOffset, static_cast<int64_t>(bytes.size()));
        std::vector<UsageEvent> events = first.events;
        events.insert(events.end(), second.events.begin(), second.events.end());
        ASSERT_EQ(describeAll(events), expected) << "cut at " << cut;
        EXPECT_EQ(second.state, whole.state) << "cut at " << cut;
    }
}

TEST(CodexScanner, ResumingWithoutAUsableStateReadsFromTheStart) {
    const auto dir = sandbox();
    const std::string bytes = lines(richRollout());
    const auto whole = CodexScanner::scan(writeLog(dir / rolloutName, bytes), identity);
    // The offset skips the header and the first turn context, so a scan that honoured it without a
    // state would miss the session id and the model.
    const int64_t offset = static_cast<int64_t>(lines({richRollout()[0], richRollout()[1]}).size());
    // None of these states can be used: a missing one, text that is not JSON, a session id of the
    // wrong type, and totals with three entries instead of five. Each one must make the scan start
    // over from the beginning.
    for (const std::optional<std::string>& state :
         {std::optional<std::string>(), std::optional<std::string>("not json"),
          std::optional<std::string>(R"({"sid":5})"), std::optional<std::string>(R"({"prevTotal":[1,2,3]})")}) {
        SCOPED_TRACE(state.value_or("<none>"));
        const auto r = CodexScanner::scan(writeLog(dir / rolloutName, bytes, offset, state), identity);
        EXPECT_TRUE(r.replaceExisting);
        EXPECT_EQ(r.newOffset, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(describeAll(r.events), describeAll(whole.events));
        EXPECT_EQ(r.state, whole.state);
    }
}

TEST(CodexScanner, CompressedArchiveGivesTheSameEvents) {
    const auto dir = sandbox();
    const std::string bytes = lines(richRollout());
    const auto plain = CodexScanner::scan(writeLog(dir / rolloutName, bytes), identity);
    // The compressed file gets a .zst suffix. Its size, and so the expected newOffset, is the size
    // of the compressed bytes, not of the text.
    const FileTask task = writeLog(dir / (rolloutName + ".zst"), testing_files::zstdFrame(bytes));
    const auto packed = CodexScanner::scan(task, identity);
    EXPECT_FALSE(packed.error);
    EXPECT_TRUE(packed.replaceExisting);
    EXPECT_EQ(packed.newOffset, task.size);
    EXPECT_EQ(describeAll(packed.events), describeAll(plain.events));
    // Besides the events, the sessions, the quota and the state must all match the plain scan.
    EXPECT_EQ(packed.sessions, plain.sessions);
    EXPECT_EQ(packed.quota, plain.quota);
    EXPECT_EQ(packed.state, plain.state);
}

TEST(CodexScanner, CompressedArchiveThatFailsHalfWayKeepsItsEvents) {
    const auto dir = sandbox();
    // A valid frame holding a header and two token counts, followed by bytes that cannot be
    // decompressed.
    const std::string good = testing_files::zstdFrame(lines({header("S1"), tokenCount({10, 0, 0, 1, 0}), tokenCount({20, 0, 0, 2, 0})}));
    const FileTask task = writeLog(dir / (rolloutName + ".zst"), good + "this is not a zstd frame\n");
    const auto r = CodexScanner::scan(task, identity);
    // The events decoded before the failure are kept, along with the session, and the error text
    // names the file path.
    EXPECT_EQ(r.events.size(), 2u);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, "zstd 解压出错：" + task.path);
    // The offset still moves to the end and the scan still replaces the file's events, even though
    // an error is reported.
    EXPECT_EQ(r.newOffset, task.size);
    EXPECT_TRUE(r.replaceExisting);
    EXPECT_EQ(r.sessions.count("S1"), 1u);
}

TEST(CodexScanner, OverlongCompressedLinesFallBackToScraping) {
    const auto dir = sandbox();
    // The filler is over eight million bytes. The test expects the model on the long turn-context
    // line to be found, and the long token count to yield nothing.
    const std::string filler(8'400'000, 'x');
    const std::string bytes = lines({
        header("S1"),
        R"({"type":"turn_context","payload":{"model":"gpt-long","notes":")" + filler + "\"}}",
        // An overlong token count is not counted.
        tokenCount({500, 0, 0, 5, 0}).substr(0, 200) + filler + "\"}}",
        tokenCount({10, 0, 0, 1, 0}),
    });
    // The single event is the last count, with input 10, and it carries the model from the
    // overlong turn context.
    const auto r = CodexScanner::scan(writeLog(dir / (rolloutName + ".zst"), testing_files::zstdFrame(bytes)), identity);
    EXPECT_FALSE(r.error);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].model, "gpt-long");
    EXPECT_EQ(r.events[0].tokens.input, 10);
}

TEST(CodexScanner, ForkRepeatingItsParentGivesTheSameKeys) {
    const auto dir = sandbox();
    const std::vector<std::string> counts = {turnContext("gpt-x"), tokenCount({100, 40, 0, 10, 5}),
                                             tokenCount({250, 90, 0, 30, 10}, TokenVector{150, 50, 0, 20, 5})};
    // The child repeats the parent's lines under its own header that names P as the fork source,
    // then adds one call of its own.
    std::vector<std::string> parentLines{header("P")}, childLines{header("C", R"(,"forked_from_id":"P")")};
    parentLines.insert(parentLines.end(), counts.begin(), counts.end());
    childLines.insert(childLines.end(), counts.begin(), counts.end());
    childLines.push_back(tokenCount({300, 90, 0, 40, 10}));

    // Maps the child to its parent as root, so lines the child copied from its parent hash to the
    // same keys.
    const CodexScanner::RootOf rootOf = [](const std::string& sid) { return sid == "C" ? std::string("P") : sid; };
    const auto parent = CodexScanner::scan(writeLog(dir / "rollout-2025-01-31T10-20-30-P.jsonl", lines(parentLines)), rootOf);
    const auto child = CodexScanner::scan(writeLog(dir / "rollout-2025-01-31T10-20-31-C.jsonl", lines(childLines)), rootOf);
    ASSERT_EQ(parent.events.size(), 2u);
    ASSERT_EQ(child.events.size(), 3u);
    // Equal keys for the copied calls let the store keep them once, even though the events carry
    // the child's session id.
    EXPECT_EQ(keys(child)[0], keys(parent)[0]);
    EXPECT_EQ(keys(child)[1], keys(parent)[1]);
    EXPECT_EQ(child.events[0].session, "C");
    EXPECT_EQ(child.sessions.at("C").parent, "P");

    // readMeta reads only the header of the file, giving the session id and the fork parent.
    const auto meta = CodexScanner::readMeta(dir / "rollout-2025-01-31T10-20-31-C.jsonl");
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta, (CodexScanner::Meta{"C", "P"}));
}

TEST(CodexScanner, ReadMeta) {
    const auto dir = sandbox();
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<CodexScanner::Meta> meta;
    };
    // Each case is checked on a plain file and on the same bytes compressed. The header must be
    // the first line, and a header with no id yields nothing.
    const std::vector<Case> cases = {
        {"parsed header", lines({header("S1"), tokenCount({1, 0, 0, 1, 0})}), CodexScanner::Meta{"S1", std::nullopt}},
        {"garbled header is scraped", R"({"type":"session_meta","payload":{"id":"S2","forked_from_id":"P2")" "\n",
         CodexScanner::Meta{"S2", "P2"}},
        {"loose marker with the payload type elsewhere", R"({"payload":{"id":"S3"},"type": "session_meta"})" "\n",
         CodexScanner::Meta{"S3", std::nullopt}},
        {"first line of another kind", lines({turnContext("m"), header("S4")}), std::nullopt},
        {"header without any id", R"({"type":"session_meta","payload":{}})" "\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileTask plain = writeLog(dir / "plain.jsonl", c.bytes);
        EXPECT_EQ(CodexScanner::readMeta(plain.path), c.meta);
        const FileTask packed = writeLog(dir / "packed.jsonl.zst", testing_files::zstdFrame(c.bytes));
        EXPECT_EQ(CodexScanner::readMeta(packed.path), c.meta);
    }
    // A path that does not exist yields no metadata rather than an error.
    EXPECT_EQ(CodexScanner::readMeta((dir / "missing.jsonl").string()), std::nullopt);
}

TEST(CodexScanner, QuotaFromRateLimits) {
    const auto dir = sandbox();
    // The older snapshot comes second in the file but has the earlier time stamp; the newer one
    // has two windows, a plan and a reached-limit type.
    const std::string older = R"({"primary":{"used_percent":10,"window_minutes":300},"plan_type":"plus"})";
    const std::string newer =
        R"({"primary":{"used_percent":42.5,"window_minutes":300,"resets_at":1738330000.5},)"
        R"("secondary":{"used_percent":7,"window_minutes":10080},"plan_type":"pro","rate_limit_reached_type":"primary"})";
    // A token count before the header: its snapshot takes the account the header brings later.
    const std::string bytes = lines({
        tokenCount({1, 0, 0, 1, 0}, std::nullopt, newer, "2025-01-31T12:00:00Z"),
        tokenCount({2, 0, 0, 2, 0}, std::nullopt, older, "2025-01-31T11:00:00Z"),
        header("S1"),
    });
    const auto r = CodexScanner::scan(writeLog(dir / rolloutName, bytes), identity);
    // The snapshot from the line with the later time stamp wins, whatever the order in the file.
    // It takes the account from the header that comes after both counts.
    ASSERT_TRUE(r.quota);
    const QuotaSnapshot& q = *r.quota;
    EXPECT_EQ(q.agent, Agent::codex);
    EXPECT_EQ(q.account, "acct-1");
    EXPECT_EQ(q.plan, "pro");
    EXPECT_EQ(q.note, "已触发限额：primary");
    // The observation time is the later line's time stamp in epoch seconds.
    EXPECT_DOUBLE_EQ(q.observedAt, 1738324800.0);
    ASSERT_EQ(q.windows.size(), 2u);
    // The primary window takes its label from windowLabel for 300 minutes and keeps the fractional
    // reset time. The secondary window has no reset time, so that field stays empty.
    EXPECT_EQ(q.windows[0], (QuotaWindow{"5 小时", 42.5, 300, 1738330000.5}));
    EXPECT_EQ(q.windows[1], (QuotaWindow{"每周", 7, 10080, std::nullopt}));

    simdjson::dom::parser parser;
    struct Case {
        const char* json;
        std::optional<size_t> windows;
        const char* firstLabel;
    };
    // Rows, in order: a window without used_percent gives no snapshot; non-numeric percents give
    // none; a primary with only a percent gets the fallback label; a non-object primary is skipped
    // and the secondary keeps its fallback label despite a string window; an out-of-range window
    // still counts but its label is not checked.
    const std::vector<Case> cases = {
        {R"({"secondary":{"window_minutes":300}})", std::nullopt, ""},
        {R"({"primary":{"used_percent":"12"},"secondary":{"used_percent":true}})", std::nullopt, ""},
        {R"({"primary":{"used_percent":3}})", 1, "主窗口"},
        {R"({"primary":"x","secondary":{"used_percent":3,"window_minutes":"300"}})", 1, "次窗口"},
        {R"({"primary":{"used_percent":3,"window_minutes":1e300}})", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Parses each JSON by itself and passes it to quota with a fixed account and time, apart
        // from any log.
        const auto snapshot = CodexScanner::quota(parser.parse(std::string(c.json)).value(), "a", 5);
        ASSERT_EQ(snapshot.has_value(), c.windows.has_value());
        if (!snapshot) continue;
        EXPECT_EQ(snapshot->windows.size(), *c.windows);
        EXPECT_FALSE(snapshot->note);
        EXPECT_FALSE(snapshot->plan);
        if (c.firstLabel) {
            EXPECT_EQ(snapshot->windows[0].label, c.firstLabel);
        }
    }
}

TEST(CodexScanner, WindowLabels) {
    // Going by the expected labels, 300, 1440 and 10080 minutes have names of their own. Other
    // multiples of 1440, zero included, are given in days, and other multiples of 60 in hours,
    // negative ones included. The rest are given in minutes, and a missing length takes the
    // fallback label.
    const std::vector<std::pair<std::optional<int64_t>, std::string>> cases = {
        {300, "5 小时"}, {1440, "每日"},  {10080, "每周"}, {2880, "2 天"},         {0, "0 天"},
        {120, "2 小时"}, {90, "90 分钟"}, {-60, "-1 小时"}, {std::nullopt, "主窗口"},
    };
    for (const auto& [minutes, label] : cases) EXPECT_EQ(CodexScanner::windowLabel(minutes, "主窗口"), label);
}

TEST(CodexScanner, DescribeSource) {
    simdjson::dom::parser parser;
    // A string source is kept as is. A subagent string is appended after a colon. In a subagent
    // object, a string under "other" wins, or else a key name is used, "a" in the test. An empty
    // or numeric subagent gives the bare word. Other shapes give nothing.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"("cli")", "cli"},
        {R"({"subagent":"review"})", "subagent:review"},
        {R"({"subagent":{"other":"triage","a":1}})", "subagent:triage"},
        {R"({"subagent":{"other":3,"b":1,"a":2}})", "subagent:a"},
        {R"({"subagent":{}})", "subagent"},
        {R"({"subagent":7})", "subagent"},
        {R"({"mode":"x"})", std::nullopt},
        {"5", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(CodexScanner::describeSource(parser.parse(json).value()), expected) << json;
    EXPECT_EQ(CodexScanner::describeSource(std::nullopt), std::nullopt);
}

TEST(CodexScanner, SessionIDFromPath) {
    // Within a rollout name, the session id is the text after the time stamp, with .jsonl or
    // .jsonl.zst removed. If nothing follows the time stamp, or the name is not a rollout name,
    // the stem is used, and a .zst before .jsonl is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/s/2025/01/31/rollout-2025-01-31T10-20-30-abc.jsonl.zst", "abc"},
        {"rollout-2025-01-31T10-20-30-abc.jsonl", "abc"},
        {"/s/rollout-2025-01-31T10-20-30-.jsonl", "rollout-2025-01-31T10-20-30-"},
        {"/s/rollout-x.jsonl", "rollout-x"},
        {"/s/notes.jsonl", "notes"},
        {"/s/notes.zst.jsonl", "notes.zst"},
    };
    for (const auto& [path, sid] : cases) EXPECT_EQ(CodexScanner::sessionID(path), sid) << path;
}

TEST(CodexScanner, StateRoundTripAndStrictDecoding) {
    CodexScanner::State s;
    // A default state encodes as an empty object, so a state with no fields set still round-trips.
    EXPECT_EQ(s.encode(), "{}");
    s.sid = "S";
    s.root = "R";
    // A model holding quotes checks that encoding escapes strings.
    s.model = "gpt \"q\"";
    s.account = "a";
    // The totals span the whole int64 range, including a negative, to show that encode and decode
    // keep any 64-bit value.
    s.prevTotal = TokenVector{INT64_MAX, -1, 0, 3, 4};
    s.tokenCounts = true;
    s.historyStart = 12;
    ASSERT_TRUE(s.encode());
    EXPECT_EQ(CodexScanner::State::decode(*s.encode()), s);

    // Null members and unknown members are accepted. Wrong types are rejected: a prevTotal that is
    // not five integers within int64, a non-integer historyStart, a non-bool tokenCounts,
    // non-object JSON and empty text.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"sid":null,"model":"m","other":[1]})", true},
        {R"({"sid":5})", false},
        {R"({"root":{}})", false},
        {R"({"prevTotal":[1,2,3,4]})", false},
        {R"({"prevTotal":[1,2,3,4,5.5]})", false},
        {R"({"prevTotal":[1,2,3,4,18446744073709551615]})", false},
        {R"({"prevTotal":"1,2,3,4,5"})", false},
        {R"({"tokenCounts":null,"historyStart":null})", true},
        {R"({"tokenCounts":1})", false},
        {R"({"historyStart":"4"})", false},
        {R"({"historyStart":4.5})", false},
        {R"([])", false},
        {"", false},
    };
    for (const auto& [text, readable] : cases)
        EXPECT_EQ(CodexScanner::State::decode(text).has_value(), readable) << text;
    EXPECT_EQ(CodexScanner::State::decode(R"({"sid":null,"model":"m"})")->model, "m");
}

TEST(CodexScanner, UnreadablePlainLogChangesNothing) {
    const auto dir = sandbox();
    const std::string saved = R"({"sid":"S1","prevTotal":[1,0,0,1,0]})";
    // Covers a fresh scan and a resume from offset 40 with a saved state.
    for (const int64_t offset : {int64_t{0}, int64_t{40}}) {
        SCOPED_TRACE(offset);
        FileTask task = writeLog(dir / rolloutName, "", offset, offset ? std::optional(saved) : std::nullopt);
        // A size beyond the empty file makes the task look as if the log has grown, so the scan
        // tries to read it.
        task.size = 100;
        fs::remove(task.path);
        fs::create_directories(task.path);  // a folder where the log was
        // Opening a folder as a log fails, and the result must leave everything as it was. The
        // offset and the state come back unchanged, and stored events are replaced only on a scan
        // from zero.
        const auto r = CodexScanner::scan(task, identity);
        ASSERT_TRUE(r.error);
        EXPECT_FALSE(r.error->empty());
        EXPECT_EQ(r.newOffset, offset);
        EXPECT_EQ(r.replaceExisting, offset == 0);
        EXPECT_EQ(r.state, task.state);
        EXPECT_TRUE(r.events.empty());
        EXPECT_TRUE(r.sessions.empty());
        // Removes the folder so the next case can write a file at the same path.
        fs::remove_all(task.path);
    }
}

TEST(CodexScanner, EverySpellingOfARolloutCounts) {
    // The rollout as Codex writes it, and the same lines with white space, with escaped names and
    // values, or with the members in another order, give the same events, state and session.
    const std::vector<std::string> compact = richRollout();
    const auto dir = sandbox();
    const auto expected = CodexScanner::scan(writeLog(dir / rolloutName, lines(compact)), identity);
    ASSERT_EQ(expected.events.size(), 4u);

    auto each = [&](auto respell) {
        std::vector<std::string> out;
        for (const std::string& line : compact) out.push_back(respell(line));
        return lines(out);
    };
    // Moves the payload member to the front. For example, {"t":1,"payload":{}} becomes
    // {"payload":{},"t":1}. The first substring runs from "payload" up to just before the closing
    // brace, and the second from after the opening brace up to the comma. Lines without a payload
    // member are left as they are.
    auto payloadFirst = [](std::string line) {
        // {"timestamp":…,"type":…,"payload":{…}} becomes {"payload":{…},"timestamp":…,"type":…}
        const size_t payload = line.find(",\"payload\":");
        if (payload == std::string::npos) return line;
        return "{" + line.substr(payload + 1, line.size() - payload - 2) + "," + line.substr(1, payload - 1) + "}";
    };
    const std::vector<std::pair<const char*, std::string>> spellings = {
        {"spaces after every separator", each([](const std::string& l) { return testing_json::spaced(l); })},
        {"escaped type values",
         each([](const std::string& l) {
             return testing_json::escapedOnce(testing_json::escapedOnce(l, "\"token_count\""), "\"turn_context\"");
         })},
        {"escaped session header type", each([](const std::string& l) { return testing_json::escapedOnce(l, "\"session_meta\""); })},
        {"the payload first", each(payloadFirst)},
    };
    for (const auto& [name, text] : spellings) {
        SCOPED_TRACE(name);
        const auto r = CodexScanner::scan(writeLog(dir / rolloutName, text), identity);
        ASSERT_FALSE(r.error);
        EXPECT_EQ(describeAll(r.events), describeAll(expected.events)) << text;
        EXPECT_EQ(r.state, expected.state);
        EXPECT_EQ(r.sessions.size(), 1u);
        // Only the presence of the quota is compared, not its contents.
        EXPECT_EQ(r.quota.has_value(), expected.quota.has_value());
    }
    // The session header of another spelling is still found before scanning.
    writeLog(dir / rolloutName, testing_json::spaced(header("S9", R"(,"forked_from_id":"P")")) + "\n");
    EXPECT_EQ(CodexScanner::readMeta((dir / rolloutName).string()), (CodexScanner::Meta{"S9", std::string("P")}));
}

namespace {
// A negative cut scans the whole fixture; any other value scans just its first cut bytes.
FileScanResult scanFixture(const fs::path& dir, const std::string& name, int64_t cut = -1) {
    const std::string bytes = testing_files::logFixture(name);
    return CodexScanner::scan(writeLog(dir / rolloutName, cut < 0 ? bytes : bytes.substr(0, static_cast<size_t>(cut))),
                              identity);
}

/// The input tokens of the calls that the store keeps from these events (one per key).
int64_t inputTotal(const std::vector<UsageEvent>& events) {
    std::map<int64_t, int64_t> calls;
    // A later event with the same key overwrites an earlier one, so a call seen twice counts once.
    // Input plus cacheRead gives back the raw input count, for example 12,000 plus 15,000 for
    // 27,000.
    for (const auto& e : events) calls[e.key] = e.tokens.input + e.tokens.cacheRead;
    int64_t sum = 0;
    for (const auto& [key, input] : calls) sum += input;
    return sum;
}
}  // namespace

TEST(CodexScanner, UsageRecordsCountWhenTheRolloutHasNoTokenCounts) {
    const auto dir = sandbox();
    // Only the per-response records: each one is a call (it counted nothing before).
    const auto records = scanFixture(dir, "codex-usage-records.jsonl");
    ASSERT_FALSE(records.error);
    ASSERT_EQ(records.events.size(), 2u);
    // With no token counts, each record is counted as a call of its own.
    EXPECT_EQ(records.events[0].tokens, CodexScanner::tokens({12000, 8000, 0, 300, 120}));
    EXPECT_EQ(records.events[1].tokens, CodexScanner::tokens({15000, 11000, 0, 500, 200}));
    EXPECT_EQ(records.events[0].model, "gpt-5.2-codex");
    EXPECT_EQ(records.events[0].session, "019b8e21-4c5d-7a3e-9f10-2b6c8d4e0a57");
    EXPECT_EQ(records.sessions.size(), 1u);

    // Records beside token counts: the token counts count, as before, and the records add nothing.
    const auto both = scanFixture(dir, "codex-usage-records-and-counts.jsonl");
    ASSERT_EQ(both.events.size(), 2u);
    EXPECT_EQ(inputTotal(both.events), 27000);
    // The second key hashes the thread totals of 27,000 input with the response's own 15,000
    // usage, the same pair the record's key is built from.
    EXPECT_EQ(both.events[1].key, fnv1a64(keyText("019b8e21-4c5d-7a3e-9f10-2b6c8d4e0a57", {27000, 19000, 0, 800, 320},
                                                  {15000, 11000, 0, 500, 200})));
    EXPECT_TRUE(both.quota);
    // A record carrying the thread's totals has the key of its response's token count.
    EXPECT_EQ(records.events[1].key, both.events[1].key);

    // Resumed at every line: each call counts once, in either kind of rollout.
    for (const std::string name : {"codex-usage-records.jsonl", "codex-usage-records-and-counts.jsonl"}) {
        const std::string bytes = testing_files::logFixture(name);
        const auto whole = scanFixture(dir, name);
        // Cuts at each line boundary after the first line, so each head scan includes the header.
        for (size_t cut = bytes.find('\n') + 1; cut < bytes.size(); cut = bytes.find('\n', cut) + 1) {
            const auto first = scanFixture(dir, name, static_cast<int64_t>(cut));
            const auto second = CodexScanner::scan(writeLog(dir / rolloutName, bytes, first.newOffset, first.state), identity);
            std::vector<UsageEvent> events = first.events;
            events.insert(events.end(), second.events.begin(), second.events.end());
            // Only the per-key input totals are compared, because records and token counts may
            // split events differently across a resume.
            EXPECT_EQ(inputTotal(events), inputTotal(whole.events)) << name << " cut at " << cut;
        }
    }
}

TEST(CodexScanner, SubAgentReplayOfItsParentCountsNothing) {
    // The sub-agent's rollout begins with its parent's header and call (5,000 input), before the line
    // its own header names; only its own call (6,000 input) counts. It counted 11,000 before.
    const auto dir = sandbox();
    const std::string bytes = testing_files::logFixture("codex-subagent-replay.jsonl");
    const auto r = scanFixture(dir, "codex-subagent-replay.jsonl");
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.events.size(), 1u);
    // Only the sub-agent's own call of 6,000 input is counted; the replayed parent call adds no
    // event.
    EXPECT_EQ(r.events[0].tokens.input, 6000);
    EXPECT_EQ(r.events[0].model, "gpt-5.2-codex-mini");
    EXPECT_EQ(r.events[0].session, "019b8e30-aaaa-7bbb-8ccc-9dddeeeeffff");
    const SessionPatch& patch = r.sessions.at("019b8e30-aaaa-7bbb-8ccc-9dddeeeeffff");
    EXPECT_EQ(patch.source, "subagent:thread_spawn");
    // The sub-agent's patch has no fork parent, only a subagent source.
    EXPECT_FALSE(patch.parent);

    // Resumed after any line, the saved state still knows where the sub-agent's own lines begin.
    for (size_t cut = bytes.find('\n') + 1; cut < bytes.size(); cut = bytes.find('\n', cut) + 1) {
        const auto first = scanFixture(dir, "codex-subagent-replay.jsonl", static_cast<int64_t>(cut));
        const auto second = CodexScanner::scan(writeLog(dir / rolloutName, bytes, first.newOffset, first.state), identity);
        std::vector<UsageEvent> events = first.events;
        events.insert(events.end(), second.events.begin(), second.events.end());
        EXPECT_EQ(describeAll(events), describeAll(r.events)) << "cut at " << cut;
    }

    // Lines without numbers, or a header without a start, count as before.
    std::string unnumbered = bytes;
    // Removes every ordinal member up to and including the comma after it, so no line carries its
    // number.
    for (size_t at; (at = unnumbered.find("\"ordinal\":")) != std::string::npos;)
        unnumbered.erase(at, unnumbered.find(',', at) + 1 - at);
    // Without line numbers the replay cannot be told apart, so both calls count again.
    EXPECT_EQ(CodexScanner::scan(writeLog(dir / rolloutName, unnumbered), identity).events.size(), 2u);
}
