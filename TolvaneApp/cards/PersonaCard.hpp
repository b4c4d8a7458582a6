#pragma once
#include <QRectF>

#include "TolvaneApp/cards/ShareOptions.hpp"

namespace tolvane {
class CardCanvas;
namespace PersonaCard {
void paint(CardCanvas& canvas, const QRectF& frame, const ShareData& d, const ShareOptions& o);
}
}  // namespace tolvane
