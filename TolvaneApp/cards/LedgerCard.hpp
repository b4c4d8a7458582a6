#pragma once
// The ledger card, the default share card: one period's big figure, a copy line, the tools' share bar,
// small statistics and the footer, on paper.
#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

#include "TolvaneApp/cards/ShareOptions.hpp"

namespace tolvane {

class CardCanvas;

namespace LedgerCard {

/// The statistics row: (value, label) pairs. Tokens, calls (written like tokens), then the active hours
/// for today or, for other periods, the best day when there is one.
std::vector<std::pair<QString, QString>> stats(const ShareData& d);
/// The widths of the share bar's segments in a bar `width` wide with 2-point gaps: each at least 2.
std::vector<double> shareSegments(const std::vector<ShareData::AgentShare>& shares, double width);
/// The legend texts of the first three shares: "Claude Code 62%".
std::vector<QString> legend(const std::vector<ShareData::AgentShare>& shares);
/// The number of hours of the day with any tokens.
int activeHours(const ShareData& d);

void paint(CardCanvas& canvas, const QRectF& frame, const ShareData& d, const ShareOptions& o);

}  // namespace LedgerCard

}  // namespace tolvane
