// card_gallery <folder> [sandbox root]: renders every card style for every share period, from a demo
// sandbox (a fresh one in a temporary folder unless a root is given) and from an empty bundle, to PNG files
// at export size: <style>-<period>[-tokens].png, the same with figures and names at the edge of what fits
// (crowded-…) and from an empty bundle (empty-…). Runs headless.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneCLI/demo/DemoSeed.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/share/ShareBuilder.hpp"

using namespace tolvane;

namespace {

ShareBundle sandboxBundle(const std::string& root, double now) {
    const Locations locations = Locations::sandbox(root);
    UsageStore store(locations.databasePath());
    const PriceCatalog prices(locations.pricesCachePath());
    ShareBundle bundle;
    for (SharePeriod period : SharePeriodInfo::allCases)
        bundle.data.emplace(period, ShareBuilder::build(store, prices, period, now));
    return bundle;
}

bool write(const QString& folder, const QString& name, const ShareBundle& bundle, const ShareOptions& options) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!renderCard(bundle, options).save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool writeAll(const QString& folder, const QString& prefix, const ShareBundle& bundle) {
    for (ShareStyle style : ShareStyleInfo::allCases)
        for (SharePeriod period : SharePeriodInfo::allCases) {
            if (style == ShareStyle::summary && period != SharePeriod::week) continue;  // it ignores the period
            const QString name = prefix + QString::fromLatin1(rawValue(style).data()) + QLatin1Char('-') +
                                 QString::fromLatin1(rawValue(period).data());
            ShareOptions options;
            options.style = style;
            options.period = period;
            options.showProjects = true;
            if (!write(folder, name, bundle, options)) return false;
            options.showAmounts = options.showQRCode = false;
            options.lineIndex = 1;
            if (!write(folder, name + QStringLiteral("-tokens"), bundle, options)) return false;
        }
    return true;
}

// Figures and names at the edge of what fits: huge amounts, long model and project names, every hour busy.
ShareBundle crowdedBundle(const ShareBundle& from) {
    ShareBundle bundle = from;
    for (auto& [period, d] : bundle.data) {
        d.cost = 123'456'789.5;
        d.fullyPriced = false;
        d.tokens = 987'654'321'000;
        d.calls = 123'456'789;
        d.items.push_back({"claude-an-extraordinarily-long-model-name-20251203", 1'234'567, 99'999.99, 5'000'000, true});
        if (d.items.size() > 5) d.items.erase(d.items.begin(), d.items.end() - 5);
        for (size_t h = 0; h < d.hours.size(); ++h) d.hours[h] = static_cast<int64_t>(1000 + 37 * h * h);
        d.peakHour = 23;
        d.topProject = ShareData::TopProject{"customer-portal-backend-migration-experiment-for-the-quarterly-platform-review-with-a-rather-long-name", 0.8};
        d.lateShare = 0;  // the persona that names the project
    }
    return bundle;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("card-gallery");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    try {
        const double now = FastTime::now();
        QTemporaryDir scratch;
        std::string root = argc > 2 ? std::string(argv[2]) : scratch.path().toStdString() + "/sandbox";
        if (argc <= 2) cli::DemoSeed::run(root, now, TimeZone::current());
        const ShareBundle demo = sandboxBundle(root, now);
        if (!writeAll(folder, QString(), demo)) return 1;
        if (!writeAll(folder, QStringLiteral("crowded-"), crowdedBundle(demo))) return 1;
        if (!writeAll(folder, QStringLiteral("empty-"), ShareBundle{})) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
