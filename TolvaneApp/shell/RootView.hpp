#pragma once
// The main window: the sidebar, a hairline rule and the page of the selected section (or the start-up
// failure). It also shows the outcome notice and the share dialog while the model asks for them.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "TolvaneApp/model/AppModel.hpp"

#include <QDialog>
#include <QMessageBox>

namespace tolvane {

class Sidebar;

class RootView : public QWidget {
    Q_OBJECT
public:
    /// `openPreview` opens the panel preview window (used with "--preview-panel").
    RootView(AppModel& model, std::function<void()> openPreview, QWidget* parent = nullptr);

    Sidebar* sidebar() const { return sidebar_; }
    /// The widget in the page area: a page or the failure view.
    QWidget* page() const { return page_; }
    QMessageBox* noticeBox() const { return notice_; }
    QDialog* shareDialog() const { return share_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showPage();
    void showNotice();
    void showSharing();

    AppModel& model_;
    std::function<void()> openPreview_;
    Sidebar* sidebar_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QWidget* page_ = nullptr;
    QPointer<QMessageBox> notice_;
    QPointer<QDialog> share_;
};

}  // namespace tolvane
