/*
 * Holds the cards' fixed colours and a helper that lowers a colour's opacity.
 */
#include "TolvaneApp/cards/CardInk.hpp"

namespace tolvane::CardInk {

QColor paper() { return QColor(252, 249, 247); }
QColor ink() { return QColor(3, 3, 2); }
QColor night() { return QColor(20, 20, 19); }
QColor moon() { return QColor(247, 245, 242); }
QColor counter() { return QColor(237, 234, 228); }
QColor receipt() { return QColor(255, 254, 251); }
QColor receiptInk() { return QColor(26, 25, 22); }
QColor receiptMuted() { return QColor(109, 106, 99); }
QColor receiptRule() { return QColor(189, 184, 174); }
QColor mist() { return QColor(228, 238, 246); }

QColor agent(Agent agent) {
    switch (agent) {
    case Agent::claude: return QColor(42, 120, 214);
    case Agent::codex: return QColor(235, 104, 52);
    case Agent::gemini: return QColor(27, 175, 122);
    }
    // An Agent value outside the three cases gets the same blue as claude.
    return QColor(42, 120, 214);
}

QColor faded(QColor color, double opacity) {
    // Multiplies the existing alpha rather than replacing it: a colour at 0.5 faded by 0.6 ends at
    // 0.3.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

}  // namespace tolvane::CardInk
