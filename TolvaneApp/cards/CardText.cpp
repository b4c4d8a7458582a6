/*
 * Formats the strings the cards share from ShareData: dates of day keys in the Chinese locale,
 * clock times, the ledger kicker for each period, a copy line picked by index and the headline
 * figure.
 */
#include "TolvaneApp/cards/CardText.hpp"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane::CardText {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QString date(int dayKey, const QString& format) {
    // A key packs the date as decimal digits: key/10000 is the year, the next two digits the month
    // and the last two the day.
    QDate day(dayKey / 10000, dayKey / 100 % 100, dayKey % 100);
    // Zero, negative or impossible keys, such as month 13 or day 0, fall back to the current date.
    if (dayKey <= 0 || !day.isValid()) day = QDate::currentDate();
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China).toString(day, format);
}

QString clock(double seconds) {
    return QDateTime::fromSecsSinceEpoch(FastTime::wholeSeconds(seconds)).toString(QStringLiteral("HH:mm"));
}

QString kicker(const ShareData& d) {
    switch (d.period) {
    case SharePeriod::today: return date(d.today, QStringLiteral("M 月 d 日")) + QStringLiteral(" · 我和 AI 的今天");
    case SharePeriod::week:
        // A week without fromDay starts and ends on today.
        return date(d.fromDay.value_or(d.today), QStringLiteral("M/d")) + QStringLiteral(" – ") +
               date(d.today, QStringLiteral("M/d")) + QStringLiteral(" · 我和 AI 的这一周");
    case SharePeriod::month: return date(d.today, QStringLiteral("M 月")) + QStringLiteral(" · 我和 AI 的这个月");
    case SharePeriod::year: return date(d.today, QStringLiteral("yyyy")) + QStringLiteral(" · 我和 AI 的这一年");
    case SharePeriod::all:
        // Without a first day, the all-time kicker carries no date.
        if (!d.firstDay) return QStringLiteral("我和 AI 的全部时光");
        return date(*d.firstDay, QStringLiteral("yyyy.M.d")) + QStringLiteral(" 至今 · 我和 AI");
    }
    return {};
}

QString pick(const std::vector<std::string>& lines, int64_t index) {
    if (lines.empty()) return {};
    const auto n = static_cast<int64_t>(lines.size());
    // Adding n before the second modulo maps negative indices: with 3 lines, index −1 picks the
    // last line and index 7 the second.
    return q(lines[static_cast<size_t>(((index % n) + n) % n)]);
}

QString figure(const ShareData& d, bool showAmounts) {
    if (!showAmounts) return q(Fmt::tokens(d.tokens));
    // A trailing "+" is added when the period is not fully priced.
    return q(Fmt::cost(d.cost)) + (d.fullyPriced ? QString() : QStringLiteral("+"));
}

QString pricingNote() { return QStringLiteral("按 API 标价折算 · 非实际账单"); }

}  // namespace tolvane::CardText
