#pragma once
#include <QRectF>

#include "TolvaneApp/cards/ShareOptions.hpp"
#include "TolvaneApp/model/ShareBundle.hpp"

namespace tolvane {
class CardCanvas;
namespace SummaryCard {
void paint(CardCanvas& canvas, const QRectF& frame, const ShareBundle& bundle, const ShareOptions& o);
}
}  // namespace tolvane
