#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// The list prices of one model, in US dollars per million tokens.
struct ModelPrice {
    struct Rates {
        double input = 0;
        double output = 0;
        double cacheRead = 0;
        double cacheWrite = 0;
        friend bool operator==(const Rates&, const Rates&) = default;
    };
    /// The rates that apply to a call whose context is at or above `size` tokens.
    struct Tier {
        int64_t size = 0;
        Rates rates;
        friend bool operator==(const Tier&, const Tier&) = default;
    };

    std::string name;
    std::string provider;  // "anthropic", "openai", "google", or empty
    Rates base;
    std::vector<Tier> tiers;  // ascending by size, equal sizes in source order

    /// The rates of the largest tier whose size is at most `contextAbove` (the later of equal
    /// sizes), else `base`.
    const Rates& rates(int64_t contextAbove) const;
    /// The equivalent cost in US dollars of a call (or the sums of calls) at these rates.
    double cost(const Tokens& tokens, int64_t contextAbove) const;
};

/// The price list: the cached download when there is a usable one, else the embedded snapshot.
/// A plain value; copies may be read from many threads at once.
class PriceCatalog {
public:
    using Models = std::map<std::string, ModelPrice, std::less<>>;
    /// Fetches a URL and returns the whole body; throws an Error on any transport failure.
    using Fetcher = std::function<std::string(const std::string& url)>;

    /// The embedded snapshot.
    PriceCatalog();
    /// The catalogue read from `cachePath` when that file reads, parses and holds more than 19
    /// models; otherwise the embedded snapshot. Never throws.
    explicit PriceCatalog(const std::string& cachePath);

    /// Downloads the public catalogue from the configured HTTPS endpoint, trims it, writes it to
    /// `cachePath` atomically and returns the catalogue read back from it. Blocking: run it off the
    /// UI thread. Throws DownloadError, SQLiteError "价格目录格式不符合预期" when the body is not
    /// usable, or FileSystemError; on any failure the file on disk is unchanged.
    static PriceCatalog refresh(const std::string& cachePath);
    /// The same with the download done by `fetch`, from `endpoint` (the build setting by default);
    /// an endpoint that is not an https:// address fails with DownloadError before any fetch.
    static PriceCatalog refresh(const std::string& cachePath, const Fetcher& fetch,
                                const std::string& endpoint = defaultEndpoint());
    /// The catalogue address the build was configured with.
    static std::string defaultEndpoint();

    /// The compact price document (keys sorted, no white space) built from a downloaded catalogue,
    /// or none when it is not a JSON object or yields 19 models or fewer.
    static std::optional<std::string> trim(std::string_view catalog, std::string_view date);

    /// The entry for a model name as a tool logged it, found through the name normalisations;
    /// nullptr when there is none. The pointer lives as long as this catalogue.
    const ModelPrice* price(std::string_view name) const;

    /// The equivalent cost in US dollars, or none when the model has no entry.
    std::optional<double> cost(std::string_view model, const Tokens& tokens, int64_t contextAbove) const;

    /// The distinct tier sizes of all entries, ascending.
    std::vector<int64_t> tierThresholds() const;

    const Models& models() const { return models_; }
    const std::string& fetched() const { return fetched_; }

private:
    struct Empty {};
    explicit PriceCatalog(Empty) {}
    /// Replaces models and fetched from a compact price document; false (nothing changed) when it
    /// is not an object whose "models" is an object of objects.
    bool load(std::string_view json);

    Models models_;
    std::string fetched_;
};

}  // namespace tolvane
