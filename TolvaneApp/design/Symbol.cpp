/*
 * Loads symbol SVGs from the Qt resource tree on first use and paints them as single-colour
 * squares. renderer() registers the resource bundle once, then keeps one renderer per name, and
 * exists() and paint() share that lookup. paint() turns the requested side into device pixels,
 * asks tinted() for a raster of that name, size and colour, and draws it centred in the box. Both
 * caches are function statics with no locking, so every call must come from the thread that
 * paints.
 */
#include "TolvaneApp/design/Symbol.hpp"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "TolvaneApp/design/Typography.hpp"

// Kept at global scope because Q_INIT_RESOURCE cannot be expanded inside a namespace.
static void initSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace tolvane::DS::Symbol {

namespace {
QString resourcePath(const QString& name) { return QStringLiteral(":/tolvane/symbols/") + name + QStringLiteral(".svg"); }

QSvgRenderer* renderer(const QString& name) {
    // The comma expression registers the resources exactly once, on the first lookup, before any
    // resource path is tested.
    static bool initialised = (initSymbolResources(), true);
    (void)initialised;
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;  // main thread only
    auto it = renderers.find(name);
    if (it == renderers.end()) {
        std::unique_ptr<QSvgRenderer> r;
        // A missing file leaves a null pointer, and so does an SVG that fails to parse; the null
        // is stored too, so an unknown name is probed only once and later calls return null at
        // once.
        if (QFile::exists(resourcePath(name))) r = std::make_unique<QSvgRenderer>(resourcePath(name));
        if (r && !r->isValid()) r.reset();
        it = renderers.emplace(name, std::move(r)).first;
    }
    return it->second.get();
}

struct TintKey {
    QString name;
    int px;
    QRgb rgba;
    // std::tie orders by name, then pixel size, then colour, which gives std::map the strict
    // ordering it needs.
    bool operator<(const TintKey& o) const { return std::tie(name, px, rgba) < std::tie(o.name, o.px, o.rgba); }
};

const QImage& tinted(const QString& name, int px, const QColor& color, QSvgRenderer& svg) {
    static std::map<TintKey, QImage> cache;  // main thread only, like all painting
    const TintKey key{name, px, color.rgba()};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // Past 256 entries the whole cache is emptied rather than trimmed. References handed out
    // earlier are valid only until a later miss clears the map.
    if (cache.size() > 256) cache.clear();
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, px, px));
        // SourceIn keeps the artwork's alpha and replaces its colours with `color`, so any artwork
        // becomes a silhouette in a single tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    return cache.emplace(key, std::move(image)).first->second;
}
}  // namespace

bool exists(const QString& name) { return renderer(name) != nullptr; }

double side(const QFont& font) { return std::round(pixelSize(font) * 1.08); }

void paint(QPainter& painter, const QRectF& box, double sidePx, const QString& name, const QColor& color) {
    QSvgRenderer* svg = renderer(name);
    if (!svg || sidePx <= 0) return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The raster is made at device resolution. For example, side 14 at a device pixel ratio of 2
    // gives a 28 px image, and the result is never below 1 px.
    const int px = std::max(1, static_cast<int>(std::lround(sidePx * dpr)));
    const QImage& image = tinted(name, px, color, *svg);
    // The target stays in logical units, centred on the box whatever the box's size, so the
    // device-resolution image is scaled back down when drawn.
    const QRectF target(box.center().x() - sidePx / 2, box.center().y() - sidePx / 2, sidePx, sidePx);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

}  // namespace tolvane::DS::Symbol
