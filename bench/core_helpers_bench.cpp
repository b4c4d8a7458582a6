// Per-line cost of the helpers the scanners call on every log line (parseISO, fnv1a64,
// scrapeString), as ratios against a plain memchr line scan over the same bytes in the same run; and
// the cost of price lookups of logged model names that are not catalogue keys as they stand, as a
// ratio against lookups of exact keys.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/base/JsonAccess.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"

using namespace tolvane;

namespace {

constexpr int kLines = 200000;
constexpr int kRounds = 7;

// Rollout-like JSON lines with varying numbers, about 300 bytes each.
std::string makeLog() {
    std::string log;
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    char line[512];
    for (int i = 0; i < kLines; ++i) {
        const int n = std::snprintf(
            line, sizeof line,
            R"({"timestamp":"2025-%02d-%02dT%02d:%02d:%02d.%03dZ","type":"event_msg","payload":{"type":"token_count",)"
            R"("info":{"total_token_usage":{"input_tokens":%llu,"cached_input_tokens":%llu,"output_tokens":%llu,)"
            R"("reasoning_output_tokens":%llu,"total_tokens":%llu},"model":"gpt-5-codex","note":"a \"quoted\" word"}}})"
            "\n",
            static_cast<int>(1 + next() % 12), static_cast<int>(1 + next() % 28),
            static_cast<int>(next() % 24), static_cast<int>(next() % 60), static_cast<int>(next() % 60),
            static_cast<int>(next() % 1000), static_cast<unsigned long long>(next() % 200000),
            static_cast<unsigned long long>(next() % 100000), static_cast<unsigned long long>(next() % 20000),
            static_cast<unsigned long long>(next() % 5000), static_cast<unsigned long long>(next() % 300000));
        log.append(line, static_cast<size_t>(n));
    }
    return log;
}

// Splits the bytes into lines with memchr and hands each line to `work`, which returns a number
// folded into the checksum so the optimiser keeps the work.
template <class Work>
uint64_t eachLine(std::string_view bytes, Work work) {
    uint64_t sum = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl ? nl : end;
        sum += work(std::string_view(p, static_cast<size_t>(stop - p)));
        p = stop + 1;
    }
    return sum;
}

template <class Work>
double bestSeconds(std::string_view bytes, Work work, uint64_t& sink) {
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        sink += eachLine(bytes, work);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Seconds for `rounds` passes of price lookups over `names`, best of kRounds.
double bestLookupSeconds(const PriceCatalog& catalog, const std::vector<std::string>& names, int rounds,
                         uint64_t& sink) {
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            for (const auto& name : names) sink += catalog.price(name) != nullptr;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main() {
    const std::string log = makeLog();
    uint64_t sink = 0;

    const double baseline = bestSeconds(
        log, [](std::string_view line) { return line.size(); }, sink);
    const double iso = bestSeconds(
        log,
        [](std::string_view line) {
            // The timestamp sits right after {"timestamp":" in these lines.
            auto ts = FastTime::parseISO(line.substr(14));
            return static_cast<uint64_t>(ts ? *ts : 0);
        },
        sink);
    const double hash = bestSeconds(
        log, [](std::string_view line) { return static_cast<uint64_t>(fnv1a64(line)); }, sink);
    const double hashKey = bestSeconds(
        log, [](std::string_view line) { return static_cast<uint64_t>(fnv1a64(line.substr(14, 40))); }, sink);
    const double scrapeNear = bestSeconds(
        log,
        [](std::string_view line) {
            auto value = scrapeString(line, "type");
            return value ? value->size() : 0;
        },
        sink);
    const double scrapeFar = bestSeconds(
        log,
        [](std::string_view line) {
            auto value = scrapeString(line, "note");
            return value ? value->size() : 0;
        },
        sink);

    std::printf("core helpers, %d lines of %.0f bytes on average, best of %d rounds\n", kLines,
                static_cast<double>(log.size()) / kLines, kRounds);
    std::printf("ratio against the memchr line scan alone (1.00 = no extra cost):\n");
    std::printf("  parseISO per line              %6.2f\n", iso / baseline);
    std::printf("  fnv1a64 of the whole line      %6.2f\n", hash / baseline);
    std::printf("  fnv1a64 of a 40-byte key       %6.2f\n", hashKey / baseline);
    std::printf("  scrapeString \"type\" (near)     %6.2f\n", scrapeNear / baseline);
    std::printf("  scrapeString \"note\" (line end) %6.2f\n", scrapeFar / baseline);

    // Logged names found through a normalisation (case, provider prefix, date, release suffix, dots),
    // each with the exact key it finds, and one name with no entry at all.
    const PriceCatalog catalog;
    const std::vector<std::string> logged = {"Claude-Sonnet-4-5",        "anthropic/claude-opus-4-1",
                                             "claude-sonnet-4-5-20990101", "gemini-3.5-flash-latest",
                                             "claude-opus-4.5",          "<synthetic>"};
    const std::vector<std::string> exact = {"claude-sonnet-4-5", "claude-opus-4-1",  "claude-sonnet-4-5",
                                            "gemini-3.5-flash",  "claude-opus-4-5", "gpt-5-codex"};
    constexpr int kLookupRounds = 2000;
    const double exactLookups = bestLookupSeconds(catalog, exact, kLookupRounds, sink);
    const double loggedLookups = bestLookupSeconds(catalog, logged, kLookupRounds, sink);
    std::printf("price lookups of %zu logged names, ratio against exact keys: %.2f\n", logged.size(),
                loggedLookups / exactLookups);
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
    return 0;
}
