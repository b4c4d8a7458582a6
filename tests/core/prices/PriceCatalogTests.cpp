/*
 * Exercises PriceCatalog: the snapshot a default-constructed catalogue holds, reading a compact
 * cache file whose short keys (n, p, i, o, cr, cw, and t with s) fill in defaults, and falling
 * back to the snapshot when that file is unusable. It also covers matching logged model names to
 * keys, picking a tier by context size, and the cost formula. document() assembles test files as
 * text, fromCache() writes one into a folder from freshFolder and loads it, and withModels() also
 * checks that the file was taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/core/TempFiles.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"

using namespace tolvane;
using namespace tolvane::temp_files;
using Rates = ModelPrice::Rates;

namespace {

/// A compact price document with the given model members (id → object text) plus `fillers`
/// plain models, so that the whole document can pass the more-than-19 rule.
std::string document(const std::map<std::string, std::string>& members, int fillers, std::string fetched = "2025-01-02") {
    // Members come first, in the map's sorted order, then fillers. The first flag decides whether
    // a comma precedes each key, so zero members and zero fillers give an empty models object.
    std::string text = R"({"fetched":")" + fetched + R"(","models":{)";
    bool first = true;
    for (const auto& [id, object] : members) {
        text += (first ? "\"" : ",\"") + id + "\":" + object;
        first = false;
    }
    for (int i = 0; i < fillers; ++i) {
        text += (first ? "\"" : ",\"") + ("filler-" + std::to_string(i)) + "\":{\"i\":1,\"o\":2}";
        first = false;
    }
    return text + "}}";
}

/// The catalogue read from a cache file holding `bytes`.
PriceCatalog fromCache(const std::string& bytes) {
    const std::string path = freshFolder("prices") + "/prices.json";
    writeFile(path, bytes);
    return PriceCatalog(path);
}

/// Loads models through a cache file with enough fillers to be accepted.
PriceCatalog withModels(const std::map<std::string, std::string>& members) {
    PriceCatalog c = fromCache(document(members, 20));
    // A rejected cache would show the snapshot's date here, which turns a silent fallback into a
    // visible failure.
    EXPECT_EQ(c.fetched(), "2025-01-02") << "the cache file was not taken";
    return c;
}

void expectRates(const Rates& got, const Rates& want, const std::string& what) {
    EXPECT_DOUBLE_EQ(got.input, want.input) << what;
    EXPECT_DOUBLE_EQ(got.output, want.output) << what;
    EXPECT_DOUBLE_EQ(got.cacheRead, want.cacheRead) << what;
    EXPECT_DOUBLE_EQ(got.cacheWrite, want.cacheWrite) << what;
}

}  // namespace

TEST(PriceSnapshot, TellingRows) {
    struct Row {
        std::string id, name, provider;
        Rates base;
        std::vector<ModelPrice::Tier> tiers;
    };
    const std::vector<Row> rows = {
        {"claude-sonnet-4-5", "Claude Sonnet 4.5 (latest)", "anthropic", {3, 15, 0.3, 3.75}, {}},
        {"claude-sonnet-4-5-20250929", "Claude Sonnet 4.5", "anthropic", {3, 15, 0.3, 3.75}, {}},
        {"claude-haiku-5-5", "Claude Haiku 5.5", "anthropic", {0.1, 0.5, 0.01, 0.125}, {{100000, {0.5, 2.5, 0.05, 0.625}}}},
        {"gemini-2.5-pro", "Gemini 2.5 Pro", "google", {1.25, 10, 0.125, 1.5625}, {{200000, {2.5, 15, 0.25, 3.125}}}},
        {"gpt-5.4-pro", "GPT-5.4 Pro", "openai", {30, 180, 30, 37.5}, {{272000, {60, 270, 60, 75}}}},
        {"gpt-4o", "GPT-4o", "openai", {2.5, 10, 1.25, 3.125}, {}},
        {"text-embedding-3-small", "text-embedding-3-small", "openai", {0.02, 0, 0.02, 0.025}, {}},
    };
    // The embedding row shows the reading defaults inside the snapshot too: cache read equals
    // input, and cache write is 0.02 × 1.25 = 0.025.
    const PriceCatalog c;
    for (const auto& row : rows) {
        auto it = c.models().find(row.id);
        ASSERT_NE(it, c.models().end()) << row.id;
        EXPECT_EQ(it->second.name, row.name);
        EXPECT_EQ(it->second.provider, row.provider) << row.id;
        expectRates(it->second.base, row.base, row.id);
        ASSERT_EQ(it->second.tiers.size(), row.tiers.size()) << row.id;
        for (size_t i = 0; i < row.tiers.size(); ++i) {
            EXPECT_EQ(it->second.tiers[i].size, row.tiers[i].size) << row.id;
            expectRates(it->second.tiers[i].rates, row.tiers[i].rates, row.id + " tier");
        }
    }
}

TEST(PriceCatalogReading, DefaultsAndTiers) {
    struct Case {
        std::string object;
        std::string name, provider;
        Rates base;
        std::vector<ModelPrice::Tier> tiers;
    };
    // Defaults the cases show: a missing name becomes the id and a missing provider stays empty.
    // Cache read falls back to input and cache write to input × 1.25 (2 → 2.5). Non-numeric rates
    // become 0, and non-string name or provider values are ignored.
    const std::vector<Case> cases = {
        {R"({"i":2,"o":8})", "m", "", {2, 8, 2, 2.5}, {}},
        {R"({"n":"Named","p":"openai","i":2,"o":8,"cr":0.5,"cw":3})", "Named", "openai", {2, 8, 0.5, 3}, {}},
        {R"({"n":7,"p":["x"],"i":"3","o":null})", "m", "", {0, 0, 0, 0}, {}},
        {R"({"i":1,"o":12,"t":[{"s":200000,"i":4}]})", "m", "", {1, 12, 1, 1.25}, {{200000, {4, 12, 4, 5}}}},
        {R"({"i":1,"o":12,"t":[{"s":300,"cr":9}]})", "m", "", {1, 12, 1, 1.25}, {{300, {1, 12, 9, 1.25}}}},
        {R"({"i":1,"o":2,"t":[{"s":272000,"i":5},{"i":9},{"s":200000,"i":4},{"s":200000,"i":6}]})", "m", "", {1, 2, 1, 1.25},
         {{200000, {4, 2, 4, 5}}, {200000, {6, 2, 6, 7.5}}, {272000, {5, 2, 5, 6.25}}}},
        {R"({"i":1,"o":2,"t":{"s":5}})", "m", "", {1, 2, 1, 1.25}, {}},
        {R"({"i":1,"o":2,"t":[{"s":5},3]})", "m", "", {1, 2, 1, 1.25}, {}},
        // sizes: a fraction is cut off; NaN-like, out-of-range and non-numbers drop the tier
        {R"({"i":1,"o":2,"t":[{"s":2.9},{"s":1e300},{"s":-1e300},{"s":18446744073709551615},{"s":"7"},{"s":true}]})", "m", "",
         {1, 2, 1, 1.25}, {{2, {1, 2, 1, 1.25}}}},
    };
    // A tier starts from the base rates, overrides only what it names, then re-derives its own
    // defaults from its input, so s 200000 with i 4 gives output 12, cache read 4 and cache write
    // 5. Tiers without s are dropped and the rest sorted by size, with equal sizes kept in written
    // order. A non-array list, or one holding a non-object, gives no tiers. Fractional sizes are
    // truncated (2.9 → 2), while out-of-range, string or boolean sizes drop only that tier.
    for (const auto& c : cases) {
        const PriceCatalog catalog = withModels({{"m", c.object}});
        const ModelPrice& m = catalog.models().at("m");
        EXPECT_EQ(m.name, c.name) << c.object;
        EXPECT_EQ(m.provider, c.provider) << c.object;
        expectRates(m.base, c.base, c.object);
        ASSERT_EQ(m.tiers.size(), c.tiers.size()) << c.object;
        for (size_t i = 0; i < c.tiers.size(); ++i) {
            EXPECT_EQ(m.tiers[i].size, c.tiers[i].size) << c.object;
            expectRates(m.tiers[i].rates, c.tiers[i].rates, c.object + " tier " + std::to_string(i));
        }
    }
}

TEST(PriceCatalogReading, CacheFileIsTakenOnlyWhenUsable) {
    // The snapshot must hold more than 20 models so that a taken 20-model cache can be told apart
    // from a fallback.
    const size_t snapshotSize = PriceCatalog().models().size();
    ASSERT_GT(snapshotSize, 20u);
    const std::string twenty = document({}, 20);
    struct Case {
        std::string what, bytes;
        bool taken;
    };
    // Twenty models is the smallest accepted count. A single model that is not an object rejects
    // the whole file, as do a non-object or missing models member, a top-level array, non-JSON
    // text, a truncated document and an empty file.
    const std::vector<Case> cases = {
        {"20 models", twenty, true},
        {"19 models", document({}, 19), false},
        {"a model that is not an object", document({{"bad", "[1]"}}, 20), false},
        {"models not an object", R"({"fetched":"x","models":[]})", false},
        {"no models", R"({"fetched":"x"})", false},
        {"top level array", "[" + twenty + "]", false},
        {"not JSON", "<html>502</html>", false},
        {"truncated", twenty.substr(0, twenty.size() - 3), false},
        {"empty file", "", false},
    };
    for (const auto& c : cases) {
        const PriceCatalog catalog = fromCache(c.bytes);
        if (c.taken) {
            EXPECT_EQ(catalog.fetched(), "2025-01-02") << c.what;
            EXPECT_EQ(catalog.models().size(), 20u) << c.what;
        } else {
            EXPECT_EQ(catalog.fetched(), "2026-11-13") << c.what;
            EXPECT_EQ(catalog.models().size(), snapshotSize) << c.what;
        }
    }
    const std::string folder = freshFolder("prices-missing");
    EXPECT_EQ(PriceCatalog(folder + "/none.json").models().size(), snapshotSize);
    // A missing file and a folder standing at the path both fall back to the snapshot rather than
    // throwing.
    EXPECT_EQ(PriceCatalog(folder).models().size(), snapshotSize) << "a folder in place of the file";

    // This splices a numeric fetched value before the usual twenty fillers. The models are still
    // taken while fetched() comes back empty, so only the models decide whether the file is
    // usable.
    const PriceCatalog noDate = fromCache(R"({"fetched":3,"models":{)" + document({}, 20).substr(std::string(R"({"fetched":"2025-01-02","models":{)").size()));
    EXPECT_EQ(noDate.fetched(), "");
    EXPECT_EQ(noDate.models().size(), 20u);
}

TEST(PriceCatalogLookup, NameNormalisations) {
    const PriceCatalog c;
    // A key matching verbatim wins. Otherwise the name is lower-cased, leading path segments are
    // dropped, dots and dashes count as equal, and one trailing -latest, -preview or eight-digit
    // date suffix is removed. So a dated name that misses the verbatim key lands on the undated
    // entry.
    const std::vector<std::pair<std::string, std::string>> examples = {
        {"claude-sonnet-4-5", "claude-sonnet-4-5"},
        {"claude-haiku-4-5-20251001", "claude-haiku-4-5-20251001"},  // an exact key wins
        {"Claude-Opus-4-5", "claude-opus-4-5"},
        {"claude-sonnet-4.5", "claude-sonnet-4-5"},
        {"models/gemini-2.5-pro", "gemini-2.5-pro"},
        {"gemini-2-5-pro", "gemini-2.5-pro"},
        {"gpt-5.4-latest", "gpt-5.4"},
        {"claude-sonnet-4-5-20991231", "claude-sonnet-4-5"},
        {"claude-haiku-4.5-20251001", "claude-haiku-4-5"},
        {"OpenAI/GPT-5.4-Preview", "gpt-5.4"},
        {"vertex/models/Gemini-2-5-Pro-20250101", "gemini-2.5-pro"},
    };
    for (const auto& [logged, id] : examples) {
        const ModelPrice* p = c.price(logged);
        ASSERT_NE(p, nullptr) << logged;
        EXPECT_EQ(p, &c.models().at(id)) << logged << " found " << p->name;
    }
    // A five-digit suffix is not a date, only one suffix is stripped, and an unknown version never
    // falls back to a neighbour; each of these gives nullptr.
    for (const char* unknown : {"", "unknown", "claude-sonnet-9", "gpt-5.4-20251", "gpt-5.4-latest-preview", "\xff\xfe"}) {
        EXPECT_EQ(c.price(unknown), nullptr) << unknown;
    }
}

TEST(PriceCatalogLookup, UnicodeLowerCasing) {
    const PriceCatalog c = withModels({{"éclair-1", R"({"i":1})"}});
    // Lower-casing reaches non-ASCII letters and combines with the dot-for-dash rule.
    EXPECT_EQ(c.price("ÉCLAIR-1"), &c.models().at("éclair-1"));
    EXPECT_EQ(c.price("Éclair.1"), &c.models().at("éclair-1"));
}

TEST(ModelPriceRates, PicksTheLargestTierNotAboveTheContext) {
    ModelPrice m;
    m.base = {1, 1, 1, 1};
    m.tiers = {{200000, {2, 2, 2, 2}}, {272000, {3, 3, 3, 3}}, {272000, {4, 4, 4, 4}}};
    // rates() takes the last tier whose size is at most the context. So 199999 stays on base,
    // 200000 and 271999 use the first tier, and 272000 and above use the later of the two equal
    // tiers. Negative contexts and an empty tier list give base.
    const std::vector<std::pair<int64_t, double>> cases = {
        {INT64_MIN, 1}, {0, 1}, {199999, 1}, {200000, 2}, {271999, 2}, {272000, 4}, {10'000'000, 4}, {INT64_MAX, 4},
    };
    for (const auto& [context, input] : cases) EXPECT_EQ(m.rates(context).input, input) << context;
    m.tiers.clear();
    EXPECT_EQ(m.rates(INT64_MAX).input, 1);
}

TEST(PriceCatalogCost, Formula) {
    const PriceCatalog snapshot;
    Tokens t;
    t.input = 1'000'000;
    t.cacheWrite = 1'000'000;
    t.cacheWrite1h = 400'000;
    t.reasoning = 5'000'000;  // part of output, never priced on its own
    // Input 1M × 3 = 3; the 600k writes that are not one-hour × 3.75 = 2.25; the 400k one-hour
    // writes at twice input, 0.4 × 6 = 2.4; total 7.65. So cacheWrite counts all writes and
    // cacheWrite1h is the share priced higher.
    EXPECT_NEAR(*snapshot.cost("claude-sonnet-4-5", t, 0), 7.65, 1e-9);
    EXPECT_NEAR(*snapshot.cost("Claude-Sonnet-4.5-20250929", t, 0), 7.65, 1e-9);
    // An unknown model gives no cost at all, even with nothing to charge.
    EXPECT_EQ(snapshot.cost("no-such-model", t, 0), std::nullopt);
    EXPECT_EQ(snapshot.cost("no-such-model", Tokens{}, 0), std::nullopt);

    const PriceCatalog c = withModels({{"gpt-5.6", R"({"p":"openai","i":4,"cw":5})"},
                                       {"plain", R"({"i":4,"cw":5})"},
                                       {"tiered", R"({"p":"anthropic","i":1,"o":10,"cr":0.1,"t":[{"s":1000,"i":2,"o":20,"cr":0.2}]})"}});
    // These providers price one-hour writes at the plain cache-write price: 4 + 1M × 5 = 9.
    EXPECT_NEAR(*c.cost("gpt-5.6", t, 0), 9.0, 1e-9);
    EXPECT_NEAR(*c.cost("plain", t, 0), 9.0, 1e-9) << "no provider: one-hour writes at the cache-write price";

    Tokens u;
    u.input = 1'000'000;
    u.output = 1'000'000;
    u.cacheRead = 1'000'000;
    u.cacheWrite = 1'000'000;
    u.cacheWrite1h = 1'000'000;
    // Every write here is one-hour and priced at twice input. Context 999 stays below the 1000
    // tier, giving 1 + 10 + 0.1 + 2; at exactly 1000 the tier doubles each term.
    EXPECT_NEAR(*c.cost("tiered", u, 999), 1 + 10 + 0.1 + 2, 1e-9);
    EXPECT_NEAR(*c.cost("tiered", u, 1000), 2 + 20 + 0.2 + 4, 1e-9);
}

TEST(PriceCatalogTiers, ThresholdsOfACatalogWithoutTiersAreEmpty) {
    // Fillers carry no tiers, so no model adds a threshold.
    EXPECT_TRUE(fromCache(document({}, 20)).tierThresholds().empty());
}
