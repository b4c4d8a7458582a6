// The Gemini CLI chat replay against a plain reference replay of the same records, on random chats
// that rewind, patch, update, remove and put ids again; and the replay's cost as chats grow.
#include <gtest/gtest.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/base/JsonAccess.hpp"
#include "TolvaneCore/usage/GeminiScanner.hpp"
#include "tests/core/TestFiles.hpp"

using namespace tolvane;
using simdjson::dom::element;

namespace {

GeminiScanner::Message chatMessage(const GeminiScanner::ChatState& chat, const std::string& id) {
    const GeminiScanner::Message* m = chat.find(id);
    return m ? *m : GeminiScanner::Message{"absent", -1, {}};
}

/// The replay done the plain way: the order as a list, searched and filtered on every change.
/// Message values come from a chat state holding that one message, so only the bookkeeping of
/// order, rewinds, patches and removals is compared.
struct ReferenceChat {
    std::optional<std::string> sessionId;
    std::vector<std::string> order;
    std::map<std::string, GeminiScanner::Message> messages;
    /// Every reply that was put with tokens, by the order it first was, with its latest such version.
    std::vector<std::string> spentOrder;
    std::map<std::string, GeminiScanner::Message> spent;

    static bool allOf(element record, std::string_view key, bool (element::*is)() const noexcept,
                      simdjson::dom::array& array) {
        if (record[key].get(array) != simdjson::SUCCESS) return false;
        for (element item : array)
            if (!(item.*is)()) return false;
        return true;
    }

    void put(element message, double fallbackTS) {
        GeminiScanner::ChatState one;
        one.put(message, fallbackTS);
        const std::vector<std::string> ids = one.order();
        if (ids.empty()) return;
        if (!messages.contains(ids[0])) order.push_back(ids[0]);
        messages[ids[0]] = chatMessage(one, ids[0]);
        element tokens;
        if (Json::str(message, "type") == std::optional<std::string_view>("gemini") &&
            message["tokens"].get(tokens) == simdjson::SUCCESS && tokens.is_object()) {
            if (!spent.contains(ids[0])) spentOrder.push_back(ids[0]);
            spent[ids[0]] = messages[ids[0]];
        }
    }

    void patch(element q) {
        simdjson::dom::array array;
        if (allOf(q, "updates", &element::is_object, array))
            for (element update : array) patch(update);
        if (allOf(q, "removeIds", &element::is_string, array))
            for (element id : array) messages.erase(std::string(id.get_string().value_unsafe()));
        std::erase_if(order, [&](const std::string& id) { return !messages.contains(id); });
    }

    void apply(element record, double fallbackTS) {
        simdjson::dom::array array;
        if (const auto sid = Json::str(record, "sessionId")) sessionId = std::string(*sid);
        if (allOf(record, "messages", &element::is_object, array))
            for (element m : array) put(m, fallbackTS);
        if (const auto set = Json::objectElement(record, "$set")) {
            if (const auto sid = Json::str(*set, "sessionId")) sessionId = std::string(*sid);
            if (allOf(*set, "messages", &element::is_object, array)) {
                messages.clear();
                order.clear();
                for (element m : array) put(m, fallbackTS);
            }
        }
        if (const auto target = Json::str(record, "$rewindTo")) {
            const auto at = std::find(order.begin(), order.end(), *target);
            if (at != order.end()) {
                for (auto later = at + 1; later != order.end(); ++later) messages.erase(*later);
                order.erase(at + 1, order.end());
            }
        }
        if (const auto q = Json::objectElement(record, "$patch")) patch(*q);
        if (record["id"].error() == simdjson::SUCCESS && record["type"].error() == simdjson::SUCCESS)
            put(record, fallbackTS);
    }
};

/// Random records over a pool of ids (ten letters by default), so that ids come back, are rewound
/// to, removed twice and named by unknown rewinds; now and then a member of the wrong type.
class RecordMaker {
public:
    explicit RecordMaker(uint32_t seed, int idPool = 10) : rng_(seed), idPool_(idPool) {}

    std::string record() {
        std::vector<std::string> members;
        if (chance(0.08)) members.push_back(R"("sessionId":")" + pick({"S1", "S2", ""}) + "\"");
        if (chance(0.15)) members.push_back(R"("messages":)" + messageList(chance(0.1)));
        if (chance(0.04)) {
            std::string set = R"("$set":{)";
            set += chance(0.5) ? R"("sessionId":"S3",)" : "";
            set += R"("messages":)" + (chance(0.2) ? std::string("\"none\"") : messageList(false)) + "}";
            members.push_back(set);
        }
        if (chance(0.15)) members.push_back(R"("$rewindTo":")" + id() + "\"");
        if (chance(0.25)) members.push_back(R"("$patch":)" + patch(0));
        if (chance(0.5)) members.push_back(messageMembers());
        std::shuffle(members.begin(), members.end(), rng_);
        std::string out = "{";
        for (size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
        return out + "}";
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string pick(std::initializer_list<const char*> options) { return *(options.begin() + below(int(options.size()))); }
    std::string id() {
        if (chance(0.03)) return "";
        if (chance(0.05)) return "unknown";
        return idPool_ == 10 ? std::string(1, char('a' + below(10))) : "i" + std::to_string(below(idPool_));
    }

    std::string messageMembers() {
        std::string out = chance(0.03) ? R"("id":7)" : R"("id":")" + id() + "\"";
        if (!chance(0.04)) out += R"(,"type":")" + pick({"gemini", "gemini", "user", "info"}) + "\"";
        if (chance(0.7)) out += R"(,"model":")" + pick({"gemini-x", "gemini-y"}) + "\"";
        if (chance(0.7)) out += R"(,"timestamp":")" + pick({"2025-01-31T10:00:00Z", "2025-02-01T08:30:00.5Z", "garbled"}) + "\"";
        if (chance(0.8)) {
            out += R"(,"tokens":{"input":)" + std::to_string(below(1000)) + R"(,"cached":)" + std::to_string(below(300)) +
                   R"(,"output":)" + std::to_string(below(100)) + R"(,"thoughts":)" + std::to_string(below(50)) + "}";
        }
        return out;
    }

    std::string messageList(bool withStray) {
        std::string out = "[";
        const int count = below(5);
        for (int i = 0; i < count; ++i) out += (i ? ",{" : "{") + messageMembers() + "}";
        if (withStray) out += count ? ",3" : "3";
        return out + "]";
    }

    std::string patch(int depth) {
        std::vector<std::string> members;
        if (depth < 3 && chance(0.5)) {
            std::string updates = R"("updates":[)";
            const int count = below(4);
            for (int i = 0; i < count; ++i) {
                updates += i ? "," : "";
                updates += chance(0.2) ? "{" + messageMembers() + "}" : patch(depth + 1);
            }
            if (chance(0.05)) updates += count ? ",5" : "5";
            members.push_back(updates + "]");
        }
        if (chance(0.6)) {
            std::string removeIds = R"("removeIds":[)";
            const int count = below(4);
            for (int i = 0; i < count; ++i) removeIds += (i ? ",\"" : "\"") + id() + "\"";
            if (chance(0.05)) removeIds += count ? ",5" : "5";
            members.push_back(removeIds + "]");
        }
        std::string out = "{";
        for (size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
        return out + "}";
    }

    std::mt19937 rng_;
    int idPool_;
};

/// The events a scan should give for a replayed chat, from the reference.
std::vector<UsageEvent> referenceEvents(const ReferenceChat& chat, const std::string& fileSid) {
    const std::string sid = chat.sessionId.value_or(fileSid);
    std::vector<UsageEvent> out;
    for (const std::string& id : chat.spentOrder) {
        const GeminiScanner::Message& m = chat.spent.at(id);
        if (m.tokens.isZero()) continue;
        out.push_back(UsageEvent{fnv1a64("g:" + sid + ":" + id), sid, m.ts, m.model, m.tokens});
    }
    return out;
}

using EventFields = std::tuple<int64_t, std::string, double, std::string, Tokens>;

std::vector<EventFields> fields(const std::vector<UsageEvent>& events) {
    std::vector<EventFields> out;
    for (const UsageEvent& e : events) out.emplace_back(e.key, e.session, e.timestamp, e.model, e.tokens);
    return out;
}

std::string replyText(size_t i) {
    return R"({"id":"m)" + std::to_string(i) + R"(","type":"gemini","tokens":{"input":5,"output":1}})";
}

std::string lines(size_t count, const std::function<std::string(size_t)>& line) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += line(i) + "\n";
    return out;
}

std::string list(size_t count, const std::function<std::string(size_t)>& item) {
    std::string out = "[";
    for (size_t i = 0; i < count; ++i) out += (i ? "," : "") + item(i);
    return out + "]";
}

/// Chats of `n` messages whose records each change little but used to cost a pass over the chat.
struct ReplayShape {
    const char* name;
    const char* extension;
    std::function<std::string(size_t n)> bytes;
    size_t (*events)(size_t n);
};

const std::vector<ReplayShape>& replayShapes() {
    static const std::vector<ReplayShape> shapes = {
        {"a document patch with ten updates per message", ".json",
         [](size_t n) {
             return R"({"messages":)" + list(n, replyText) + R"(,"$patch":{"updates":)" +
                    list(10 * n, [](size_t) { return std::string("{}"); }) + "}}";
         },
         [](size_t n) { return n; }},
        {"a document patch whose updates remove half the messages", ".json",
         [](size_t n) {
             return R"({"messages":)" + list(n, replyText) + R"(,"$patch":{"updates":)" +
                    list(n / 2, [](size_t i) { return R"({"removeIds":["m)" + std::to_string(2 * i) + R"("]})"; }) + "}}";
         },
         [](size_t n) { return n; }},
        {"a journal with ten empty patches per message", ".jsonl",
         [](size_t n) { return lines(n, replyText) + lines(10 * n, [](size_t) { return std::string(R"({"$patch":{}})"); }); },
         [](size_t n) { return n; }},
        {"a journal that removes the first half, one patch each", ".jsonl",
         [](size_t n) {
             return lines(n, replyText) +
                    lines(n / 2, [](size_t i) { return R"({"$patch":{"removeIds":["m)" + std::to_string(i) + R"("]}})"; });
         },
         [](size_t n) { return n; }},
        {"a journal with five rewinds per message to the last one", ".jsonl",
         [](size_t n) {
             const std::string rewind = R"({"$rewindTo":"m)" + std::to_string(n - 1) + R"("})";
             return lines(n, replyText) + lines(5 * n, [&](size_t) { return rewind; });
         },
         [](size_t n) { return n; }},
        {"a journal that puts and rewinds away three replies per message", ".jsonl",
         [](size_t n) {
             const std::string rewind = R"({"$rewindTo":"m)" + std::to_string(n - 1) + R"("})";
             return lines(n, replyText) + lines(3 * n, [&](size_t i) { return replyText(n + i) + "\n" + rewind; });
         },
         [](size_t n) { return 4 * n; }},
    };
    return shapes;
}

/// While it lives, freed memory stays with the process's heap instead of going back to the system.
/// The allocator otherwise returns blocks above its thresholds (a few MB, raised by the sizes it has
/// seen) on every free, so a larger result comes back as fresh pages on every run while a smaller
/// one is reused: the timings then compare page faults with none, and a page fault costs tens of
/// microseconds on a loaded virtual machine.
class HeapKeepsFreedMemory {
public:
    HeapKeepsFreedMemory() {
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    }
    ~HeapKeepsFreedMemory() {
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, 128 << 10);  // the allocator's defaults
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        malloc_trim(0);
#endif
    }
    HeapKeepsFreedMemory(const HeapKeepsFreedMemory&) = delete;
    HeapKeepsFreedMemory& operator=(const HeapKeepsFreedMemory&) = delete;
};

FileTask chatTask(const std::string& path, std::string_view bytes) {
    testing_files::writeFile(path, bytes);
    return FileTask{path, Agent::gemini, static_cast<int64_t>(bytes.size()), 1'700'000'000, 0, std::nullopt};
}


/// Replays the chat of `records` into a chat state and through a scan, against the reference.
void expectPlainReplay(const std::vector<std::string>& records, const std::string& path, const std::string& fileSid) {
    simdjson::dom::parser parser;
    GeminiScanner::ChatState chat;
    ReferenceChat reference;
    std::string bytes;
    for (const std::string& text : records) {
        element record;
        ASSERT_EQ(parser.parse(text).get(record), simdjson::SUCCESS) << text;
        chat.apply(record, 5);
        reference.apply(record, 5);
        bytes += text + "\n";
    }
    ASSERT_EQ(chat.sessionId, reference.sessionId);
    ASSERT_EQ(chat.order(), reference.order) << bytes;
    for (const std::string& id : reference.order) ASSERT_EQ(chatMessage(chat, id), reference.messages.at(id)) << id;

    const FileScanResult r = GeminiScanner::scan(chatTask(path, bytes));
    ASSERT_FALSE(r.error);
    ReferenceChat replayed;
    for (const std::string& text : records) {
        element record;
        ASSERT_EQ(parser.parse(text).get(record), simdjson::SUCCESS);
        replayed.apply(record, 1'700'000'000);
    }
    EXPECT_EQ(fields(r.events), fields(referenceEvents(replayed, fileSid)));
    EXPECT_EQ(r.sessions.size(), r.events.empty() ? 0u : 1u);
}

}  // namespace

TEST(GeminiReplay, MatchesThePlainReplayOnRandomChats) {
    const std::string folder = testing_files::freshDir() + "/tmp/p/chats";
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RecordMaker maker(seed);
        const bool document = seed % 4 == 0;
        std::vector<std::string> records;
        for (int i = 0, count = document ? 1 : 80; i < count; ++i) records.push_back(maker.record());
        const std::string sid = "session-" + std::to_string(seed);
        expectPlainReplay(records, folder + "/" + sid + (document ? ".json" : ".jsonl"), sid);
    }
}

TEST(GeminiReplay, MatchesThePlainReplayOnLongChatsOfManyIds) {
    // Thousands of ids, most of them rewound or removed soon after they spent tokens: the ledger of
    // spent replies grows far beyond its first size and must keep each id's place and latest tokens.
    const std::string folder = testing_files::freshDir() + "/tmp/p/chats";
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RecordMaker maker(seed, 1'500);
        std::vector<std::string> records;
        for (int i = 0; i < 5'000; ++i) records.push_back(maker.record());
        const std::string sid = "session-long-" + std::to_string(seed);
        expectPlainReplay(records, folder + "/" + sid + ".jsonl", sid);
    }
}

TEST(GeminiReplay, CostGrowsWithTheChatNotItsSquare) {
    // Replays that cost a pass over the chat per record take 16 times as long at four times the
    // size. Processor time of this thread, best of a few runs taken in turns, keeps a busy machine
    // from deciding; the bound leaves room for caches. Both sizes reuse the memory of their earlier
    // runs (the first round takes it from the system), so the kernel's cost of fresh pages, which
    // the allocator would otherwise impose on the larger chat only, does not decide either.
    const HeapKeepsFreedMemory keep;
    const std::string folder = testing_files::freshDir() + "/tmp/p/chats";
    constexpr size_t small = 2'000, large = 4 * small;
    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    for (const ReplayShape& shape : replayShapes()) {
        SCOPED_TRACE(shape.name);
        const FileTask tasks[2] = {chatTask(folder + "/session-small" + shape.extension, shape.bytes(small)),
                                   chatTask(folder + "/session-large" + shape.extension, shape.bytes(large))};
        double best[2] = {1e300, 1e300};
        for (int round = 0; round < 4; ++round) {
            for (int big = 0; big < 2; ++big) {
                const double start = cpuNow();
                const FileScanResult r = GeminiScanner::scan(tasks[big]);
                best[big] = std::min(best[big], cpuNow() - start);
                ASSERT_EQ(r.events.size(), shape.events(big ? large : small));
            }
            if (best[1] > 1.0) break;  // far too slow already
        }
        std::printf("  %-62s %7.1f ms, 4x the size %7.1f ms (%.1fx)\n", shape.name, best[0] * 1e3, best[1] * 1e3,
                    best[1] / best[0]);
        EXPECT_LT(best[1], 8 * best[0] + 0.05);
        // The largest of them, 8,000 messages with 80,000 updates in about 750 KB, used to take 20 s.
        if (&shape == &replayShapes().front()) {
            EXPECT_LT(best[1], 1.0);
        }
    }
}
