/*
 * Turns a downloaded price catalogue into the compact price document and stores it as the cache
 * file. trim walks the anthropic, openai and google sections and keeps each model whose cost
 * object has an input price. It renames the price fields to one- and two-letter keys, keeps only
 * tiers of type context, and stamps the document with a date. refresh checks that the endpoint is
 * https, then fetches, trims and writes the result atomically. It then returns the catalogue built
 * by reading that file back through the cache-path constructor.
 */
#include <ctime>

#include <nlohmann/json.hpp>

#include "TolvaneCore/base/BuildConfig.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"
#include "TolvaneCore/platform/HttpsGet.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/base/SQLite.hpp"

namespace tolvane {

using nlohmann::json;

namespace {

// Order matters: trim assigns models by id, so when two providers list the same id the later
// section overwrites the earlier one.
constexpr const char* providers[] = {"anthropic", "openai", "google"};

/// The compact prices of a download's cost or tier object; values are copied as they stand.
json compactPrices(const json& source) {
    // Input and output default to 0 when absent, while cache prices are written only when the
    // source has them.
    json out = json::object();
    auto input = source.find("input");
    out["i"] = input != source.end() ? *input : json(0);
    auto output = source.find("output");
    out["o"] = output != source.end() ? *output : json(0);
    if (auto cr = source.find("cache_read"); cr != source.end()) out["cr"] = *cr;
    if (auto cw = source.find("cache_write"); cw != source.end()) out["cw"] = *cw;
    return out;
}

bool isArrayOfObjects(const json& value) {
    if (!value.is_array()) return false;
    for (const auto& element : value) {
        if (!element.is_object()) return false;
    }
    return true;
}

json contextTiers(const json& cost) {
    json kept = json::array();
    auto tiers = cost.find("tiers");
    // A tiers value that is not an array, or that holds any non-object element, drops every tier
    // of the model, not just the bad ones.
    if (tiers == cost.end() || !isArrayOfObjects(*tiers)) return kept;
    for (const auto& element : *tiers) {
        auto tier = element.find("tier");
        if (tier == element.end() || !tier->is_object()) continue;
        auto type = tier->find("type");
        auto size = tier->find("size");
        // Only tiers whose tier.type is the string "context" are kept, and context tiers without a
        // size are skipped; the size is copied into key s as it stands.
        if (type == tier->end() || !type->is_string() || type->get_ref<const std::string&>() != "context") continue;
        if (size == tier->end()) continue;
        json compact = compactPrices(element);
        compact["s"] = *size;
        kept.push_back(std::move(compact));
    }
    return kept;
}

std::string localDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = {};
    // The stamp is the local calendar date as year-month-day; ten characters plus the terminator
    // fit the 16-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace

std::optional<std::string> PriceCatalog::trim(std::string_view catalog, std::string_view date) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so gives none.
    const json doc = json::parse(catalog.begin(), catalog.end(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    json models = json::object();
    for (const char* provider : providers) {
        auto entry = doc.find(provider);
        if (entry == doc.end() || !entry->is_object()) continue;
        auto list = entry->find("models");
        if (list == entry->end() || !list->is_object()) continue;
        for (const auto& [id, model] : list->items()) {
            if (!model.is_object()) continue;
            auto cost = model.find("cost");
            // A model needs a cost object with an input key; its display name falls back to the id
            // when missing or not a string.
            if (cost == model.end() || !cost->is_object() || !cost->contains("input")) continue;
            json compact = compactPrices(*cost);
            json tiers = contextTiers(*cost);
            if (!tiers.empty()) compact["t"] = std::move(tiers);
            compact["p"] = provider;
            auto name = model.find("name");
            compact["n"] = (name != model.end() && name->is_string()) ? *name : json(id);
            models[id] = std::move(compact);
        }
    }
    // A download yielding 19 kept models or fewer, across all providers, counts as unusable, which
    // matches the more-than-19 rule the cache-path constructor applies on read.
    if (models.size() <= 19) return std::nullopt;
    const json document{{"fetched", std::string(date)}, {"models", std::move(models)}};
    try {
        // dump throws on invalid UTF-8 in copied strings; that case also gives none instead of an
        // exception.
        return document.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::string PriceCatalog::defaultEndpoint() { return build::pricesURL; }

PriceCatalog PriceCatalog::refresh(const std::string& cachePath) {
    return refresh(cachePath, [](const std::string& url) { return HttpsGet::fetch(url); });
}

PriceCatalog PriceCatalog::refresh(const std::string& cachePath, const Fetcher& fetch, const std::string& endpoint) {
    // The scheme check runs before fetch, so a non-https endpoint never reaches the network.
    if (endpoint.rfind("https://", 0) != 0) throw DownloadError("价格目录地址不是 HTTPS：" + endpoint);
    const std::string body = fetch(endpoint);
    auto trimmed = trim(body, localDate());
    if (!trimmed) throw SQLiteError("价格目录格式不符合预期");
    FileSystem::createFolders(FileSystem::parentFolder(cachePath));
    // Parent folders are created first, and the atomic write leaves any existing cache file
    // untouched if it fails.
    FileSystem::writeAtomically(cachePath, *trimmed);
    return PriceCatalog(cachePath);
}

}  // namespace tolvane
