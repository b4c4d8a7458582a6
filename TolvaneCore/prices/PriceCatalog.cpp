/*
 * Holds per-model token prices loaded from JSON and computes the cost of a usage record. load
 * validates the whole document before replacing the model map, reading base rates and optional
 * context-size tiers for each entry. The constructors load the built-in snapshot and may replace
 * it with a cached file. price looks a name up as given and, failing that, through a fixed
 * sequence of respellings. cost then picks the rates for the context size and charges per million
 * tokens.
 */
#include "TolvaneCore/prices/PriceCatalog.hpp"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "TolvaneCore/base/JsonBound.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/prices/PriceSnapshot.hpp"

namespace tolvane {

using nlohmann::json;

namespace {

std::optional<double> number(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

/// A tier size as a signed 64-bit integer, a fraction cut off; none when the value is not a number
/// or does not fit (a NaN or out-of-range size must not be converted).
std::optional<int64_t> tierSize(const json& object) {
    auto it = object.find("s");
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto u = it->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        const double d = std::trunc(it->get<double>());
        // 2^63 is exactly representable as a double while INT64_MAX is not, so the upper bound is
        // tested as d >= 2^63.
        constexpr double limit = 9223372036854775808.0;  // 2^63
        if (!std::isfinite(d) || d < -limit || d >= limit) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

/// Reads "i", "o", "cr", "cw" with the given fallbacks for the input and output prices; cache reads
/// fall back to this object's own input price, cache writes to 1.25 times it.
ModelPrice::Rates readRates(const json& object, double inputFallback, double outputFallback) {
    ModelPrice::Rates r;
    r.input = number(object, "i").value_or(inputFallback);
    r.output = number(object, "o").value_or(outputFallback);
    r.cacheRead = number(object, "cr").value_or(r.input);
    r.cacheWrite = number(object, "cw").value_or(1.25 * r.input);
    return r;
}

std::vector<ModelPrice::Tier> readTiers(const json& model, const ModelPrice::Rates& base) {
    std::vector<ModelPrice::Tier> tiers;
    auto it = model.find("t");
    if (it == model.end() || !it->is_array()) return tiers;
    // A single non-object element drops every tier of the model. Elements with a missing or
    // unusable size are merely skipped.
    for (const auto& element : *it) {
        if (!element.is_object()) return {};
    }
    for (const auto& element : *it) {
        auto size = tierSize(element);
        if (!size) continue;
        // A tier without its own input or output price inherits the model's base price, not zero.
        tiers.push_back({*size, readRates(element, base.input, base.output)});
    }
    // Stable, so tiers of equal size keep file order, and rates() then picks the later of them.
    std::stable_sort(tiers.begin(), tiers.end(),
                     [](const ModelPrice::Tier& a, const ModelPrice::Tier& b) { return a.size < b.size; });
    return tiers;
}

std::unique_ptr<icu::RegexPattern> compile(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, status));
    if (U_FAILURE(status)) return nullptr;
    return p;
}

const icu::RegexPattern* datedSuffix() {
    // Compiled once per process. A failed compile leaves null; matchStart then reports no match,
    // so that step is skipped.
    static const auto pattern = compile(u"-\\d{8}$");
    return pattern.get();
}
const icu::RegexPattern* releaseSuffix() {
    static const auto pattern = compile(u"-(latest|preview)$");
    return pattern.get();
}
const icu::RegexPattern* hyphenBetweenDigits() {
    static const auto pattern = compile(u"(?<=\\d)-(?=\\d)");
    return pattern.get();
}

/// Where `pattern` first matches in `text`, or -1.
int32_t matchStart(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
    if (!pattern) return -1;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(text, status));
    if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return -1;
    const int32_t start = m->start(status);
    return U_FAILURE(status) ? -1 : start;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

/// Tries the other spellings of a name that is not a key as it stands, in order, and gives the first
/// entry `find` returns for one of them (null when none has one). Each spelling is made only when the
/// ones before it found nothing.
template <class Find>
const ModelPrice* firstCandidate(std::string_view name, Find find) {
    icu::UnicodeString current =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    current.toLower(icu::Locale::getRoot());
    // Lower-cased with the root locale so the result does not depend on the user's locale.
    if (const ModelPrice* hit = find(utf8(current))) return hit;

    const int32_t slash = current.lastIndexOf(u'/');
    if (slash >= 0) {
        // Drops everything through the last slash: vendor/m-4-1-12345678 becomes m-4-1-12345678.
        current.remove(0, slash + 1);
        if (const ModelPrice* hit = find(utf8(current))) return hit;
    }
    if (const int32_t dated = matchStart(datedSuffix(), current); dated >= 0) {
        // current itself is cut here, so later spellings build on the shortened name:
        // m-4-1-12345678 becomes m-4-1.
        current.truncate(dated);
        if (const ModelPrice* hit = find(utf8(current))) return hit;
    }
    if (const int32_t release = matchStart(releaseSuffix(), current); release >= 0) {
        // The release suffix is dropped only for this lookup; current keeps it for the dot and
        // hyphen spellings.
        if (const ModelPrice* hit = find(utf8(icu::UnicodeString(current, 0, release)))) return hit;
    }
    icu::UnicodeString dashed(current);
    dashed.findAndReplace(u".", u"-");
    // Dots become hyphens: m-4.1 is tried as m-4-1.
    if (const ModelPrice* hit = find(utf8(dashed))) return hit;

    if (const auto* pattern = hyphenBetweenDigits()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(current, status));
        if (U_SUCCESS(status)) {
            // The opposite spelling turns hyphens between digits into dots: m-4-1 is tried as
            // m-4.1. This is the last try, so its result is returned either way.
            const icu::UnicodeString dotted = m->replaceAll(u".", status);
            if (U_SUCCESS(status)) return find(utf8(dotted));
        }
    }
    return nullptr;
}

}  // namespace

const ModelPrice::Rates& ModelPrice::rates(int64_t contextAbove) const {
    const Rates* chosen = &base;
    for (const auto& tier : tiers) {
        // Tiers are ascending, so the last tier whose size does not exceed contextAbove wins. With
        // one tier of 200000, a contextAbove of 200000 or 250000 takes its rates, while 150000
        // keeps the base rates.
        if (tier.size <= contextAbove) chosen = &tier.rates;
    }
    return *chosen;
}

PriceCatalog::PriceCatalog() { load(priceSnapshotJSON()); }

PriceCatalog::PriceCatalog(const std::string& cachePath) : PriceCatalog() {
    const FileBytes file = readFileBytes(cachePath);
    if (file.error != 0) return;
    PriceCatalog cached{Empty{}};
    // The cache replaces the snapshot only when it parses as a whole and has more than 19 models.
    // Otherwise the snapshot loaded by the delegated constructor stays.
    if (cached.load(file.bytes) && cached.models_.size() > 19) *this = std::move(cached);
}

bool PriceCatalog::load(std::string_view text) {
    const json doc = JsonBound::parse(text);
    if (!doc.is_object()) return false;
    auto modelsIt = doc.find("models");
    if (modelsIt == doc.end() || !modelsIt->is_object()) return false;
    // Every model is checked first, so a bad entry leaves models_ and fetched_ as they were.
    for (const auto& [id, model] : modelsIt->items()) {
        if (!model.is_object()) return false;
    }
    Models models;
    for (const auto& [id, model] : modelsIt->items()) {
        ModelPrice entry;
        // Missing base input and output prices read as zero.
        entry.base = readRates(model, 0, 0);
        entry.tiers = readTiers(model, entry.base);
        auto n = model.find("n");
        entry.name = (n != model.end() && n->is_string()) ? n->get<std::string>() : id;
        auto p = model.find("p");
        if (p != model.end() && p->is_string()) entry.provider = p->get<std::string>();
        models.emplace(id, std::move(entry));
    }
    models_ = std::move(models);
    auto f = doc.find("fetched");
    fetched_ = (f != doc.end() && f->is_string()) ? f->get<std::string>() : std::string();
    return true;
}

const ModelPrice* PriceCatalog::price(std::string_view name) const {
    auto find = [this](std::string_view candidate) -> const ModelPrice* {
        auto it = models_.find(candidate);
        return it != models_.end() ? &it->second : nullptr;
    };
    // An exact key wins before any respelling, case folding included.
    if (const ModelPrice* exact = find(name)) return exact;
    return firstCandidate(name, find);
}

std::optional<double> PriceCatalog::cost(std::string_view model, const Tokens& t, int64_t contextAbove) const {
    const ModelPrice* p = price(model);
    if (!p) return std::nullopt;
    return p->cost(t, contextAbove);
}

double ModelPrice::cost(const Tokens& t, int64_t contextAbove) const {
    const Rates& r = rates(contextAbove);
    // For the provider named here, one-hour cache writes cost twice the input rate; for any other
    // provider they use the ordinary cache-write rate.
    const double oneHour = provider == "anthropic" ? 2 * r.input : r.cacheWrite;
    const double cacheWrite1h = static_cast<double>(t.cacheWrite1h);
    // cacheWrite includes the one-hour writes, so they are subtracted and priced separately. Rates
    // are per million tokens: 2000 input tokens at 3.0 cost 0.006.
    return (static_cast<double>(t.input) * r.input + static_cast<double>(t.output) * r.output +
            static_cast<double>(t.cacheRead) * r.cacheRead +
            (static_cast<double>(t.cacheWrite) - cacheWrite1h) * r.cacheWrite + cacheWrite1h * oneHour) /
           1'000'000.0;
}

std::vector<int64_t> PriceCatalog::tierThresholds() const {
    std::vector<int64_t> sizes;
    for (const auto& [id, entry] : models_) {
        for (const auto& tier : entry.tiers) sizes.push_back(tier.size);
    }
    std::sort(sizes.begin(), sizes.end());
    // Sorted and de-duplicated across all models: sizes 200000, 128000, 200000 give 128000,
    // 200000.
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

}  // namespace tolvane
