#include "TolvaneApp/shell/ShareSheet.hpp"

#include <QVBoxLayout>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/design/TextViews.hpp"

namespace tolvane {

QDialog* makeShareSheet(AppModel& model, QWidget* parent) {
    (void)model;
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("share"));
    dialog->setWindowTitle(QStringLiteral("分享用量卡片"));
    auto* v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(12);
    v->addWidget(new TextLine(QStringLiteral("分享用量卡片"), DS::Typo::cardTitle(), DS::Palette::Token::ink, dialog));
    v->addWidget(new TextLine(QStringLiteral("这一页还在制作中。"), DS::Typo::body(), DS::Palette::Token::inkSecondary, dialog));
    auto* close = new DS::DSButton(QStringLiteral("关闭"), DS::ButtonKind::secondary, DS::ButtonSize::regular, dialog);
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
    v->addWidget(close, 0, Qt::AlignRight);
    return dialog;
}

}  // namespace tolvane
