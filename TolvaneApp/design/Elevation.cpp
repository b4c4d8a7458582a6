#include "TolvaneApp/design/Elevation.hpp"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "TolvaneApp/design/Appearance.hpp"

namespace tolvane::DS {

std::array<ShadowLayer, 2> shadowLayers(Elevation level, bool isDark) {
    const double f = isDark ? 0.6 : 1.0;
    if (level == Elevation::raised) return {{{0.08 * f, 5, 3}, {0.07 * f, 28, 16}}};
    return {{{0.045 * f, 1.5, 1}, {0.04 * f, 12, 6}}};
}

QMarginsF shadowMargins(Elevation level) {
    double side = 0, top = 0, bottom = 0;
    for (const ShadowLayer& layer : shadowLayers(level, false)) {
        side = std::max(side, layer.radius);
        top = std::max(top, layer.radius - layer.y);
        bottom = std::max(bottom, layer.radius + layer.y);
    }
    return {side, top, side, bottom};
}

namespace {

// One pass of a box blur of radius r over the alpha channel, along rows (step 1) or columns.
void boxBlurPass(std::vector<float>& a, int w, int h, int r, bool rows) {
    if (r <= 0) return;
    const int lines = rows ? h : w, len = rows ? w : h;
    std::vector<float> line(static_cast<size_t>(len));
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return rows ? a[static_cast<size_t>(l) * w + i] : a[static_cast<size_t>(i) * w + l];
        };
        for (int i = 0; i < len; ++i) line[static_cast<size_t>(i)] = at(i);
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            if (i >= 0 && i < len) sum += line[static_cast<size_t>(i)];
        for (int i = 0; i < len; ++i) {
            at(i) = sum * scale;
            const int add = i + r + 1, drop = i - r;
            if (add < len) sum += line[static_cast<size_t>(add)];
            if (drop >= 0) sum -= line[static_cast<size_t>(drop)];
        }
    }
}

}  // namespace

QImage blurredShape(const QPainterPath& shape, double radius, double opacity, double dpr, int& pad) {
    const QRectF bounds = shape.boundingRect();
    const double sigma = radius / 2.0 * dpr;
    const int boxR = std::max(0, static_cast<int>(std::lround(sigma)));
    pad = 3 * boxR + 2;
    const int w = static_cast<int>(std::ceil(bounds.width() * dpr)) + 2 * pad;
    const int h = static_cast<int>(std::ceil(bounds.height() * dpr)) + 2 * pad;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 255));
        p.translate(pad, pad);
        p.scale(dpr, dpr);
        p.translate(-bounds.topLeft());
        p.drawPath(shape);
    }
    std::vector<float> a(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) a[static_cast<size_t>(y) * w + x] = line[x] / 255.0f;
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(a, w, h, boxR, true);
        boxBlurPass(a, w, h, boxR, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int alpha = std::clamp(static_cast<int>(std::lround(a[static_cast<size_t>(y) * w + x] * opacity * 255)), 0, 255);
            line[x] = qRgba(0, 0, 0, alpha);
        }
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

namespace {

QImage blurredRoundedRect(QSizeF size, double corner, double radius, double opacity, double dpr, int& pad) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), size), corner, corner);
    return blurredShape(shape, radius, opacity, dpr, pad);
}

}  // namespace

QImage blurredMask(QSizeF size, double corner, double radius, double opacity, double dpr, int& pad) {
    // Far enough from its ends, every row (and column) of a blurred rounded rectangle is the same: the
    // blur reaches 3 box radii and the corner its own radius. So a large rectangle is blurred small (the
    // same corners, the same fractions of a pixel at its far edges) and stretched by repeating the middle
    // row and column, which costs a copy instead of a blur of every pixel.
    const int boxR = std::max(0, static_cast<int>(std::lround(radius / 2.0 * dpr)));
    const int core = static_cast<int>(std::ceil(corner * dpr)) + 3 * boxR + 2;
    const double wd = size.width() * dpr, hd = size.height() * dpr;
    const double smallW = 2 * core + 1 + (wd - std::floor(wd)), smallH = 2 * core + 1 + (hd - std::floor(hd));
    if (wd < smallW + 8 && hd < smallH + 8) return blurredRoundedRect(size, corner, radius, opacity, dpr, pad);
    const QSizeF small(wd < smallW + 8 ? size.width() : smallW / dpr, hd < smallH + 8 ? size.height() : smallH / dpr);
    const QImage piece = blurredRoundedRect(small, corner, radius, opacity, dpr, pad);
    const int w = static_cast<int>(std::ceil(wd)) + 2 * pad, h = static_cast<int>(std::ceil(hd)) + 2 * pad;
    const int shiftX = w - piece.width(), shiftY = h - piece.height();
    const int middleX = pad + core, middleY = pad + core;
    auto source = [](int at, int middle, int shift, int pieceLength) {
        if (shift == 0 || at <= middle) return at;
        if (at - shift > middle) return std::min(at - shift, pieceLength - 1);
        return middle;
    };
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<int> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) columns[static_cast<size_t>(x)] = source(x, middleX, shiftX, piece.width());
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(piece.constScanLine(source(y, middleY, shiftY, piece.height())));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) to[x] = from[columns[static_cast<size_t>(x)]];
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

namespace {

struct MaskKey {
    int w, h, corner100, radius100, opacity10000, dpr100;
    auto tie() const { return std::tie(w, h, corner100, radius100, opacity10000, dpr100); }
    bool operator==(const MaskKey& o) const { return tie() == o.tie(); }
};

size_t qHash(const MaskKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.w, k.h, k.corner100, k.radius100, k.opacity10000, k.dpr100);
}

struct Mask {
    QImage image;
    int pad = 0;
};

// The masks are as large as the shapes they shade: the cache is bounded by their bytes, the least recently
// drawn going first, so a window resized through many sizes keeps a bounded set of them.
constexpr qsizetype maskCacheBytes = qsizetype(64) << 20;

const Mask& cachedMask(QSizeF size, double corner, const ShadowLayer& layer, double dpr) {
    static QCache<MaskKey, Mask> cache(maskCacheBytes);  // main thread only, like all painting
    static Mask oversized;  // one larger than the whole cache, kept until the next such one
    const MaskKey key{static_cast<int>(std::lround(size.width() * 100)), static_cast<int>(std::lround(size.height() * 100)),
                      static_cast<int>(std::lround(corner * 100)), static_cast<int>(std::lround(layer.radius * 100)),
                      static_cast<int>(std::lround(layer.opacity * 10000)), static_cast<int>(std::lround(dpr * 100))};
    if (const Mask* hit = cache.object(key)) return *hit;
    auto mask = std::make_unique<Mask>();
    mask->image = blurredMask(size, corner, layer.radius, layer.opacity, dpr, mask->pad);
    const qsizetype bytes = mask->image.sizeInBytes();
    if (bytes > cache.maxCost()) {
        oversized = std::move(*mask);
        return oversized;
    }
    Mask* kept = mask.release();
    cache.insert(key, kept, bytes);  // stays until a later insertion needs its room
    return *kept;
}

}  // namespace

void paintShadow(QPainter& painter, const QRectF& shape, double cornerRadius, Elevation level) {
    if (shape.width() <= 0 || shape.height() <= 0) return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const ShadowLayer& layer : shadowLayers(level, Appearance::currentIsDark())) {
        const Mask& mask = cachedMask(shape.size(), cornerRadius, layer, dpr);
        const QPointF topLeft(shape.left() - mask.pad / dpr, shape.top() + layer.y - mask.pad / dpr);
        painter.drawImage(topLeft, mask.image);
    }
}

}  // namespace tolvane::DS
