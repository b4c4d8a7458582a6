#pragma once
// The texts every card shares: dates of day keys, clock times, the ledger kicker, the choice of a copy
// line and the money figure. Dates use the zh-Hans locale and the process's local time zone.
#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "TolvaneCore/share/ShareData.hpp"

namespace tolvane::CardText {

/// The day key (yyyymmdd) in a date `format` ("M 月 d 日", "yyyy.M.d" …). A key that is no real day
/// (the empty record's 0) dates the current day.
QString date(int dayKey, const QString& format);
/// The moment (seconds since 1970) as "HH:mm".
QString clock(double seconds);
/// The small top line of the ledger card.
QString kicker(const ShareData& d);
/// One of `lines` by `index`, wrapping around in both directions; empty for no lines.
QString pick(const std::vector<std::string>& lines, int64_t index);
/// A period's money figure: the cost with "+" when not fully priced, or the token count when amounts are
/// off.
QString figure(const ShareData& d, bool showAmounts);
/// The pricing note of the footers.
QString pricingNote();

}  // namespace tolvane::CardText
