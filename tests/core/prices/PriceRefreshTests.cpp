/*
 * Tests PriceCatalog::trim, which turns a downloaded catalogue of providers and their costed
 * models into the compact sorted document the cache reader expects. It also tests
 * PriceCatalog::refresh, which fetches through an injected function, trims the result, writes the
 * cache file and returns the reloaded catalogue. The failure cases check that a refused or failed
 * refresh throws and leaves the existing file and its folder exactly as they were. HttpsGet::fetch
 * must refuse anything but an https URL.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/core/TempFiles.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"
#include "TolvaneCore/platform/HttpsGet.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/base/SQLite.hpp"

using namespace tolvane;
using namespace tolvane::temp_files;
using nlohmann::json;

namespace {

/// A download in the public catalogue's shape: `fillers` plain openai models plus `extra`
/// providers' members merged in.
json download(int fillers, const json& extra = json::object()) {
    json doc = {{"openai", {{"id", "openai"}, {"models", json::object()}}}};
    for (int i = 0; i < fillers; ++i) {
        doc["openai"]["models"]["f-" + std::to_string(i)] = {{"name", "F"}, {"cost", {{"input", 1}, {"output", 2}}}};
    }
    for (const auto& [provider, body] : extra.items()) {
        // Extra models are merged one by one into their provider's models, so an extra entry for
        // the filler provider adds to the twenty fillers instead of replacing them.
        for (const auto& [id, model] : body["models"].items()) doc[provider]["models"][id] = model;
    }
    return doc;
}

json trimmed(const json& doc) {
    auto out = PriceCatalog::trim(doc.dump(), "2030-01-31");
    // A rejected download becomes a JSON null, which the callers' is_object check turns into a
    // failure.
    if (!out) return nullptr;
    return json::parse(*out);
}

std::string thrownText(const std::function<void()>& f) {
    // Only Error is caught, so any other exception leaves the test and fails it; a call that
    // returns normally yields the marker text.
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(PriceTrim, KeepsThreeProvidersAndWritesTheCompactForm) {
    // Kept models map to short keys: name to n (the id when absent or not a string), provider to
    // p, and cost input, output, cache_read and cache_write to i, o, cr and cw. Non-numeric cost
    // values are copied unchanged, as the as-is model shows.
    const json extra = {
        {"anthropic", {{"models", {{"a1", {{"name", "A One"}, {"cost", {{"input", 3}, {"output", 15}, {"cache_read", 0.3}, {"cache_write", 3.75}}}}}}}}},
        {"openai", {{"models", {
            {"shared", {{"name", "From OpenAI"}, {"cost", {{"input", 1}}}}},
            {"tiered", {{"cost", {{"input", 1}, {"output", 2}, {"tiers", json::array({
                {{"tier", {{"type", "context"}, {"size", 272000}}}, {"input", 2}, {"cache_read", 0.2}},
                {{"tier", {{"type", "time"}, {"size", 5}}}, {"input", 9}},
                {{"tier", {{"type", "context"}}}, {"input", 9}},
                {{"input", 9}},
            })}}}}},
            {"odd-tiers", {{"cost", {{"input", 1}, {"tiers", json::array({{{"tier", {{"type", "context"}, {"size", 1}}}}, 7})}}}}},
            {"as-is", {{"name", 5}, {"cost", {{"input", "1.5"}, {"output", nullptr}}}}},
            {"no-input", {{"cost", {{"output", 1}}}}},
            {"no-cost", {{"name", "x"}}},
            {"cost-array", {{"cost", json::array()}}},
        }}}},
        {"google", {{"models", {{"shared", {{"name", "From Google"}, {"cost", {{"input", 2}, {"output", 4}}}}}}}}},
        {"mistral", {{"models", {{"m1", {{"cost", {{"input", 1}}}}}}}}},
    };
    const json out = trimmed(download(20, extra));
    ASSERT_TRUE(out.is_object());
    EXPECT_EQ(out["fetched"], "2030-01-31");
    const json& m = out["models"];
    EXPECT_EQ(m["a1"], json::parse(R"({"cr":0.3,"cw":3.75,"i":3,"n":"A One","o":15,"p":"anthropic"})"));
    // An id listed by two kept providers takes one provider's entry whole, here the one priced 2
    // and 4, never a mix of both.
    EXPECT_EQ(m["shared"], json::parse(R"({"i":2,"n":"From Google","o":4,"p":"google"})"));
    // Only context tiers with a size survive; the time tier, the sizeless tier and the entry
    // without a tier object are dropped. A missing tier output is written as 0, while a missing
    // cache write is left out.
    EXPECT_EQ(m["tiered"], json::parse(R"({"i":1,"n":"tiered","o":2,"p":"openai","t":[{"cr":0.2,"i":2,"o":0,"s":272000}]})"));
    // A tier list holding a non-object loses its t key altogether, and a missing model output is
    // written as 0.
    EXPECT_EQ(m["odd-tiers"], json::parse(R"({"i":1,"n":"odd-tiers","o":0,"p":"openai"})"));
    EXPECT_EQ(m["as-is"], json::parse(R"({"i":"1.5","n":"as-is","o":null,"p":"openai"})"));
    // Models without input, without a cost object, with a non-object cost, or under a provider
    // outside the kept three are left out.
    for (const char* skipped : {"no-input", "no-cost", "cost-array", "m1"}) EXPECT_FALSE(m.contains(skipped)) << skipped;
    EXPECT_EQ(m.size(), 20u + 5u);

    // compact, keys sorted: the text is exactly what a sorted dump gives
    const std::string text = *PriceCatalog::trim(download(20, extra).dump(), "2030-01-31");
    // nlohmann::json keeps object keys sorted and dump() without indent writes no spaces, so this
    // equality shows the text is compact and sorted.
    EXPECT_EQ(text, out.dump());
    EXPECT_NE(text.find(R"("tiered":{"i":1,"n":"tiered","o":2,"p":"openai","t":[{"cr":0.2,"i":2,"o":0,"s":272000}]})"), std::string::npos);
}

TEST(PriceTrim, RejectsWhatIsNotACatalogue) {
    EXPECT_EQ(PriceCatalog::trim("<html><body>502 Bad Gateway</body></html>", "d"), std::nullopt);
    EXPECT_EQ(PriceCatalog::trim("", "d"), std::nullopt);
    EXPECT_EQ(PriceCatalog::trim("[]", "d"), std::nullopt);
    // The download must hold more than 19 models, the same threshold the cache reader applies.
    EXPECT_EQ(PriceCatalog::trim(download(19).dump(), "d"), std::nullopt);
    EXPECT_NE(PriceCatalog::trim(download(20).dump(), "d"), std::nullopt);
    json providerNotObject = download(20);
    providerNotObject["google"] = "x";
    providerNotObject["anthropic"] = {{"models", json::array()}};
    // A provider that is not an object, or whose models is an array, is skipped without rejecting
    // the download.
    EXPECT_NE(PriceCatalog::trim(providerNotObject.dump(), "d"), std::nullopt);
}

TEST(PriceTrim, TrimmedDocumentReadsBackWithItsPrices) {
    const json extra = {{"google", {{"models", {{"g", {{"name", "G"}, {"cost", {{"input", 1.25}, {"output", 10}, {"cache_read", 0.125},
        {"tiers", json::array({{{"tier", {{"type", "context"}, {"size", 200000}}}, {"input", 2.5}, {"output", 15}}})}}}}}}}}}};
    const std::string folder = freshFolder("trim-read");
    writeFile(folder + "/prices.json", *PriceCatalog::trim(download(20, extra).dump(), "2030-01-31"));
    const PriceCatalog c(folder + "/prices.json");
    ASSERT_EQ(c.fetched(), "2030-01-31");
    const ModelPrice& g = c.models().at("g");
    EXPECT_EQ(g.provider, "google");
    // Absent fields take the reader's defaults after trimming, so cache write becomes 1.25 × 1.25
    // = 1.5625.
    EXPECT_EQ(g.base, (ModelPrice::Rates{1.25, 10, 0.125, 1.5625}));
    ASSERT_EQ(g.tiers.size(), 1u);
    EXPECT_EQ(g.tiers[0].size, 200000);
    // The tier's cache read follows the tier's own input 2.5 rather than the base 0.125, and its
    // cache write is 2.5 × 1.25 = 3.125.
    EXPECT_EQ(g.tiers[0].rates, (ModelPrice::Rates{2.5, 15, 2.5, 3.125}));
}

TEST(PriceRefresh, WritesTheCacheAndReturnsTheReloadedCatalogue) {
    const std::string root = freshFolder("refresh-ok");
    const std::string path = root + "/new/folder/prices.json";
    std::string asked;
    const json extra = {{"anthropic", {{"models", {{"claude-x", {{"name", "X"}, {"cost", {{"input", 7}, {"output", 9}}}}}}}}}};
    const PriceCatalog c = PriceCatalog::refresh(
        path,
        [&](const std::string& url) {
            asked = url;
            return download(20, extra).dump();
        },
        "https://catalogue.test/api.json");
    EXPECT_EQ(asked, "https://catalogue.test/api.json");
    EXPECT_TRUE(std::regex_match(c.fetched(), std::regex(R"(\d{4}-\d{2}-\d{2})"))) << c.fetched();
    EXPECT_EQ(c.models().size(), 21u);
    EXPECT_EQ(c.models().at("claude-x").base.input, 7);
    // Reloading the path gives the same date, so the returned catalogue matches what was written;
    // the folder must hold no leftover temporary file.
    EXPECT_EQ(PriceCatalog(path).fetched(), c.fetched());
    EXPECT_EQ(folderEntries(root + "/new/folder"), std::vector<std::string>{"prices.json"});
}

TEST(PriceRefresh, EveryFailureLeavesTheCacheFileAsItWas) {
    struct Case {
        std::string what;
        std::string endpoint;
        PriceCatalog::Fetcher fetch;
        std::string expectedText;  // empty: only that something was thrown
    };
    // Malformed and too-small downloads share one format message, and a transport error's own text
    // passes through. Non-https endpoints must throw before their fetcher runs, since those
    // fetchers record a failure.
    const std::vector<Case> cases = {
        {"html body", "https://c.test/api.json", [](const std::string&) { return std::string("<html>503</html>"); },
         "价格目录格式不符合预期"},
        {"too few models", "https://c.test/api.json", [](const std::string&) { return download(19).dump(); },
         "价格目录格式不符合预期"},
        {"transport failure", "https://c.test/api.json",
         [](const std::string&) -> std::string { throw DownloadError("Could not resolve host: c.test"); },
         "Could not resolve host: c.test"},
        {"plain http endpoint", "http://c.test/api.json",
         [](const std::string&) -> std::string { ADD_FAILURE() << "fetched a non-https endpoint"; return ""; }, ""},
        {"file endpoint", "file:///etc/hostname",
         [](const std::string&) -> std::string { ADD_FAILURE() << "fetched a file endpoint"; return ""; }, ""},
    };
    for (const auto& c : cases) {
        const std::string folder = freshFolder("refresh-fail");
        const std::string path = folder + "/prices.json";
        const std::string before = download(25).dump();
        writeFile(path, before);
        const std::string text = thrownText([&] { PriceCatalog::refresh(path, c.fetch, c.endpoint); });
        EXPECT_NE(text, "<nothing thrown>") << c.what;
        if (!c.expectedText.empty()) {
            EXPECT_EQ(text, c.expectedText) << c.what;
        }
        // Each failure must leave the earlier 25-model file unchanged byte for byte and add
        // nothing beside it.
        EXPECT_EQ(readFile(path), before) << c.what;
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"prices.json"}) << c.what;
    }
    try {
        // With no file present, a bare {} body is reported as SQLiteError carrying the same format
        // message.
        PriceCatalog::refresh(freshFolder("refresh-fail") + "/p.json", [](const std::string&) { return std::string("{}"); },
                              "https://c.test/api.json");
        FAIL() << "nothing thrown";
    } catch (const SQLiteError& e) {
        EXPECT_STREQ(e.what(), "价格目录格式不符合预期");
    }
}

TEST(PriceRefresh, FileSystemFailuresAreThrownAndKeepTheOldFile) {
    const std::string good = download(20).dump();
    auto fetch = [&](const std::string&) { return good; };

    // the folder cannot be created: a file stands where a folder is needed
    const std::string root = freshFolder("refresh-fs");
    writeFile(root + "/blocker", "x");
    // A file where a folder is needed makes folder creation fail with FileSystemError.
    EXPECT_THROW(PriceCatalog::refresh(root + "/blocker/prices.json", fetch, "https://c.test/api.json"), FileSystemError);

    // the file cannot be replaced: a non-empty folder stands at its path
    std::filesystem::create_directories(root + "/prices.json/inside");
    // A non-empty folder at the cache path cannot be replaced; it must survive untouched, and no
    // stray file may appear beside it.
    EXPECT_THROW(PriceCatalog::refresh(root + "/prices.json", fetch, "https://c.test/api.json"), FileSystemError);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/prices.json/inside"));
    EXPECT_EQ(folderEntries(root), (std::vector<std::string>{"blocker", "prices.json"}));
}

TEST(HttpsGet, RefusesEverythingButHttpsWithoutConnecting) {
    // Every URL, including an empty one and an upper-case scheme, throws DownloadError, so the
    // scheme check is case-sensitive.
    for (const char* url : {"file:///etc/hostname", "http://127.0.0.1:9/api.json", "ftp://example.test/x", "", "HTTPS://x"}) {
        EXPECT_THROW(HttpsGet::fetch(url), DownloadError) << url;
    }
    EXPECT_TRUE(PriceCatalog::defaultEndpoint().rfind("https://", 0) == 0);
}
