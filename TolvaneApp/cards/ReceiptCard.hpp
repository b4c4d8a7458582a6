#pragma once
// The receipt card: one period's usage as a shop receipt lying on a counter, with a torn bottom edge.
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <string_view>

#include "TolvaneApp/cards/ShareOptions.hpp"

namespace tolvane {

class CardCanvas;

namespace ReceiptCard {

/// The date line under the title: "营业时间 HH:mm – HH:mm" for today with both times, else the date range
/// "yyyy.M.d – M.d", or "截至 yyyy.M.d" without a first day.
QString subtitle(const ShareData& d);
/// A model name without one leading "claude-" or, failing that, "gemini-".
QString itemDisplayName(std::string_view name);

/// The price column of one item line; `muted` for "未定价".
struct ItemPrice {
    QString text;
    bool muted = false;
    friend bool operator==(const ItemPrice&, const ItemPrice&) = default;
};
ItemPrice itemPrice(const ShareData::Item& item, bool showAmounts);
/// "$" and the cost with two decimals, no grouping, and "+" when not fully priced.
QString total(const ShareData& d);

/// The torn edge filling `rect`: teeth 8 apart with their tips 4 from their start, cut at the right edge.
QPainterPath zigzag(const QRectF& rect);

void paint(CardCanvas& canvas, const QRectF& frame, const ShareData& d, const ShareOptions& o);

}  // namespace ReceiptCard

}  // namespace tolvane
