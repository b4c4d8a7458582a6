/*
 * Lays out the main window as the sidebar, a one-pixel rule and a page area, and keeps that area
 * in step with the model. A section or fatal-error change swaps the page, a notice change opens or
 * updates a single message box, and a sharing change opens or closes a single share dialog.
 * Closing either window reports back to the model, which clears the notice or turns sharing off.
 * Showing the window starts the model.
 */
#include "TolvaneApp/shell/RootView.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/shell/Pages.hpp"
#include "TolvaneApp/shell/ShareSheet.hpp"
#include "TolvaneApp/shell/Sidebar.hpp"
#include "TolvaneCore/accounts/Privacy.hpp"

namespace tolvane {

namespace {
/// The 1-px hairline between the sidebar and the pages.
class VerticalRule : public QWidget {
public:
    explicit VerticalRule(QWidget* parent) : QWidget(parent) {
        setFixedWidth(1);
        DS::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DS::Palette::hairline());
    }
};
}  // namespace

RootView::RootView(AppModel& model, std::function<void()> openPreview, QWidget* parent)
    : QWidget(parent), model_(model), openPreview_(std::move(openPreview)) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    sidebar_ = new Sidebar(model_, this);
    h->addWidget(sidebar_);
    h->addWidget(new VerticalRule(this));
    pageArea_ = new QWidget(this);
    auto* area = new QVBoxLayout(pageArea_);
    area->setContentsMargins(0, 0, 0, 0);
    h->addWidget(pageArea_, 1);
    DS::followAppearance(this);

    connect(&model_, &AppModel::sectionChanged, this, &RootView::showPage);
    connect(&model_, &AppModel::fatalErrorChanged, this, &RootView::showPage);
    connect(&model_, &AppModel::noticeChanged, this, &RootView::showNotice);
    connect(&model_, &AppModel::hideEmailsChanged, this, &RootView::showNotice);
    connect(&model_, &AppModel::sharingChanged, this, &RootView::showSharing);
    showPage();
    showNotice();
    showSharing();
}

void RootView::showPage() {
    // The old page leaves the layout and is hidden at once, but deleteLater destroys it only when
    // control returns to the event loop. This keeps it alive if this call came from inside its own
    // event handling.
    if (page_) {
        pageArea_->layout()->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    // A fatal error takes precedence over the section. With no section set, the overview is built.
    if (model_.fatalError())
        page_ = new FailureView(model_, pageArea_);
    else
        page_ = makePage(model_, model_.section().value_or(Section::overview), pageArea_);
    pageArea_->layout()->addWidget(page_);
}

void RootView::showNotice() {
    const auto& notice = model_.notice();
    // A cleared notice closes the box. WA_DeleteOnClose then deletes it and the QPointer turns
    // null, so the next notice builds a fresh box.
    if (!notice) {
        if (notice_) notice_->close();
        return;
    }
    // Masking is applied again on each call, so a hideEmailsChanged signal rewrites the open box's
    // text with or without addresses.
    const QString text = QString::fromStdString(model_.hideEmails() ? Privacy::maskEmails(*notice) : *notice);
    if (!notice_) {
        notice_ = new QMessageBox(this);
        notice_->setAttribute(Qt::WA_DeleteOnClose);
        notice_->setWindowTitle(QStringLiteral("提示"));
        notice_->setTextFormat(Qt::PlainText);
        notice_->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
        // However the box is dismissed, the model's notice is cleared so it is not shown again.
        connect(notice_, &QMessageBox::finished, this, [this] { model_.setNotice(std::nullopt); });
        notice_->setText(text);
        notice_->open();
        return;
    }
    // While a box is open, a new notice only replaces its text instead of stacking a second box.
    notice_->setText(text);
}

void RootView::showSharing() {
    if (!model_.sharing()) {
        if (share_) share_->close();
        return;
    }
    // At most one share dialog exists; repeated sharing signals leave the open one as it is.
    if (share_) return;
    share_ = makeShareSheet(model_, this);
    share_->setAttribute(Qt::WA_DeleteOnClose);
    share_->setWindowModality(Qt::WindowModal);
    // Any close of the dialog turns the model's sharing off.
    connect(share_, &QDialog::finished, this, [this] { model_.setSharing(false); });
    share_->open();
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This runs on each show event, not only the first.
    model_.start();
    // The preview opens only when the launch option asks for it and a callback was given.
    if (model_.launchOptions().previewPanel && openPreview_) openPreview_();
}

void RootView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), DS::Palette::canvas());
}

}  // namespace tolvane
