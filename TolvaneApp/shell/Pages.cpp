#include "TolvaneApp/shell/Pages.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/pages/AlertsView.hpp"
#include "TolvaneApp/pages/OverviewView.hpp"
#include "TolvaneApp/shell/ShellRules.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextViews.hpp"

namespace tolvane {

using DS::Palette::Token;

QWidget* makePage(AppModel& model, Section section, QWidget* parent) {
    if (section == Section::overview) return new OverviewView(model, parent);
    if (section == Section::alerts) return new AlertsView(model, parent);
    return new PlaceholderPage(section, parent);
}

PlaceholderPage::PlaceholderPage(Section section, QWidget* parent) : QWidget(parent), section_(section) {
    setObjectName(QStringLiteral("page-") + QString::fromLatin1(rawValue(section).data(), static_cast<qsizetype>(rawValue(section).size())));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(28, 28, 28, 28);
    v->setSpacing(12);
    v->addWidget(new DS::PageHeader(QString::fromStdString(ShellRules::pageTitle(section)), std::nullopt, nullptr, this));
    v->addWidget(new TextLine(QStringLiteral("这一页还在制作中。"), DS::Typo::body(), Token::inkSecondary, this));
    v->addStretch(1);
}

FailureView::FailureView(const QString& message, QWidget* parent) : QWidget(parent), message_(message) {
    setObjectName(QStringLiteral("failure"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(40, 40, 40, 40);
    v->setSpacing(10);
    v->addStretch(1);
    QFont big = DS::Icon::large();
    big.setPixelSize(40);
    v->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), big, Token::inkSecondary, this), 0, Qt::AlignHCenter);
    auto* title = new TextLine(QStringLiteral("无法启动"), DS::Typo::sectionTitle(), Token::ink, this);
    v->addWidget(title, 0, Qt::AlignHCenter);
    // The message (a path may be long) wraps within 420 px, centred as one block; a row of its own
    // gives the text the width its height is computed for.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* text = new WrapText(message, DS::Typo::body(), Token::inkSecondary, 0, this);
    text->setFixedWidth(static_cast<int>(std::ceil(std::min(420.0, DS::textWidth(DS::Typo::body(), message)))));
    row->addWidget(text);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
}

}  // namespace tolvane
