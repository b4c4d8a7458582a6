#pragma once
// The summary card: today, this week, this month and this year on one ledger, figures growing with the
// period.
#include <QRectF>
#include <QString>

#include <array>
#include <utility>

#include "TolvaneApp/cards/ShareOptions.hpp"
#include "TolvaneApp/model/ShareBundle.hpp"

namespace tolvane {

class CardCanvas;

namespace SummaryCard {

/// The fixed rows: period and figure size, in this order whatever the options' period.
inline constexpr std::array<std::pair<SharePeriod, double>, 4> rows{{{SharePeriod::today, 22}, {SharePeriod::week, 26},
                                                                      {SharePeriod::month, 32}, {SharePeriod::year, 42}}};

/// A row's figure: the period's money figure or tokens, or "—" when the bundle lacks the period.
QString figure(const ShareBundle& bundle, SharePeriod period, bool showAmounts);
/// The day the kicker dates the card: today's record's day, else the day of `now` in the local zone.
int stampDay(const ShareBundle& bundle, double now);

void paint(CardCanvas& canvas, const QRectF& frame, const ShareBundle& bundle, const ShareOptions& o);

}  // namespace SummaryCard

}  // namespace tolvane
