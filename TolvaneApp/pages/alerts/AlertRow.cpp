/*
 * Lays out one alert record as a horizontal row. From left to right: the severity mark, a column
 * of title, message and optional footnote, and an optional acknowledge button. The record is moved
 * into record_, so the row shows the record as it was at construction and does not follow later
 * changes to it.
 */
#include "TolvaneApp/pages/alerts/AlertRow.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/SeverityMark.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/pages/alerts/AlertsRules.hpp"

namespace tolvane {

using DS::Palette::Token;

AlertRow::AlertRow(AlertRecord record, bool compact, std::function<void()> acknowledge, QWidget* parent)
    : QWidget(parent), record_(std::move(record)) {
    // Each row is named after its record id, so findChild can reach a particular alert's row.
    setObjectName(QStringLiteral("alert-") + QString::fromStdString(record_.id()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    // The mark sits 1 below the top, level with the title's glyphs.
    auto* markBox = new QVBoxLayout;
    markBox->setContentsMargins(0, 1, 0, 0);
    markBox->addWidget(new DS::SeverityMark(record_.alert.severity, false, this));
    // The stretch pins the mark to the top of a tall row instead of centring it.
    markBox->addStretch(1);
    row->addLayout(markBox);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new TextLine(QString::fromStdString(record_.alert.title), DS::Typo::bodyMedium(), Token::ink, this);
    // The title elides on one line instead of wrapping. With stretch 0 and the trailing stretch,
    // the badge sits right after the title text.
    title->setElide(Qt::ElideRight);
    titleRow->addWidget(title, 0);
    // badge_ stays null unless the record is acknowledged.
    if (record_.acknowledged) {
        badge_ = new DS::DSBadge(QStringLiteral("已知晓"), this);
        titleRow->addWidget(badge_);
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(new WrapText(QString::fromStdString(record_.alert.message),
                                   compact ? DS::Typo::caption() : DS::Typo::body(), Token::inkSecondary, 0, this));
    if (!compact) {
        auto* foot = new WrapText(AlertsRules::footnote(record_), DS::Typo::caption(), Token::inkTertiary, 0, this);
        foot->setObjectName(QStringLiteral("footnote"));
        column->addWidget(foot);
    }
    row->addLayout(column, 1);

    // Converting the std::function to bool tells whether a callback was given; history rows pass
    // an empty one.
    if (AlertsRules::showsAcknowledge(record_, static_cast<bool>(acknowledge))) {
        button_ = new DS::DSButton(QStringLiteral("知道了"), DS::ButtonKind::secondary, DS::ButtonSize::small, this);
        button_->setToolTip(QStringLiteral("这条预警在解除或升级之前不再重复提醒"));
        // The callback moves into the lambda. In AlertsView the press can rebuild the list and
        // delete this row, and the lambda touches nothing after the call.
        connect(button_, &QAbstractButton::clicked, this, [acknowledge = std::move(acknowledge)] { acknowledge(); });
        auto* buttonBox = new QVBoxLayout;
        buttonBox->addWidget(button_);
        // The stretch keeps the button at the top beside the title, not centred on a long message.
        buttonBox->addStretch(1);
        row->addLayout(buttonBox);
    }
}

}  // namespace tolvane
