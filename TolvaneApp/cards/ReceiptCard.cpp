#include "TolvaneApp/cards/ReceiptCard.hpp"
#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
namespace tolvane::ReceiptCard {
void paint(CardCanvas& canvas, const QRectF& frame, const ShareData&, const ShareOptions&) { canvas.fill(frame, CardInk::counter()); }
}
