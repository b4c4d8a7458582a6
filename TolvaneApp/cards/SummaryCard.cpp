#include "TolvaneApp/cards/SummaryCard.hpp"
#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
namespace tolvane::SummaryCard {
void paint(CardCanvas& canvas, const QRectF& frame, const ShareBundle&, const ShareOptions&) { canvas.fill(frame, CardInk::mist()); }
}
