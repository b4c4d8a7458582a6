#pragma once
// The cards' own colours: fixed sRGB values that never follow the app's light or dark appearance.
#include <QColor>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane::CardInk {

QColor paper();         // the ledger card's background
QColor ink();           // text on the light cards
QColor night();         // the persona card's background
QColor moon();          // text on the dark card
QColor counter();       // what the receipt lies on
QColor receipt();       // the receipt paper
QColor receiptInk();
QColor receiptMuted();
QColor receiptRule();
QColor mist();          // the summary card's background
QColor agent(Agent agent);

/// `color` at `opacity` (0 to 1).
QColor faded(QColor color, double opacity);

}  // namespace tolvane::CardInk
