#include "TolvaneApp/cards/PersonaCard.hpp"
#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
namespace tolvane::PersonaCard {
void paint(CardCanvas& canvas, const QRectF& frame, const ShareData&, const ShareOptions&) { canvas.fill(frame, CardInk::night()); }
}
