#include "TolvaneApp/pages/frame/Page.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "TolvaneApp/design/ControlStyle.hpp"

namespace tolvane {

Page::Page(bool scrolls, QWidget* header, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("page-column"));
    auto* v = new QVBoxLayout(column_);
    v->setContentsMargins(28, 40, 28, 24);
    v->setSpacing(spacing);
    v->addWidget(header);
    // A page that does not scroll gives a content that grows vertically (a table) all the height left;
    // any other content keeps its height at the top.
    const bool fills = !scrolls && (content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag);
    v->addWidget(content, fills ? 1 : 0);
    if (!fills) v->addStretch(1);

    if (scrolls) {
        scrollArea_ = new QScrollArea(this);
        scrollArea_->setFrameShape(QFrame::NoFrame);
        scrollArea_->setWidgetResizable(true);
        scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The thin token-drawn bar of the tables, not the platform style's heavy one.
        scrollArea_->verticalScrollBar()->setStyle(new ControlStyle(scrollArea_));
        // The page area's canvas shows through: neither the viewport nor the column paints a background.
        scrollArea_->viewport()->setAutoFillBackground(false);
        scrollArea_->setAutoFillBackground(false);
        column_->setAutoFillBackground(false);
        scrollArea_->setWidget(column_);
        outer->addWidget(scrollArea_);
    } else {
        column_->setParent(this);
        outer->addWidget(column_);
    }
}

}  // namespace tolvane
