#pragma once
// The settings page: where the logs come from, what the index holds (with "立即扫描", and "重建索引…"
// behind a confirmation), the price catalogue with its refresh, and a card about the product. It shows
// the model's values and keeps none of its own.
#include <QPointer>
#include <QWidget>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/frame/ConfirmDialog.hpp"

class QVBoxLayout;

namespace tolvane {


class TextLine;
namespace DS {
class DSButton;
class ProgressLine;
}

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(AppModel& model, QWidget* parent = nullptr);

    /// "重建索引…": opens the rebuild confirmation.
    void askRebuild();
    /// Whether the rebuild confirmation is open.
    bool confirmRebuild() const { return !rebuildDialog_.isNull(); }
    ConfirmDialog* rebuildDialog() const { return rebuildDialog_; }

private:
    QWidget* sourcesCard();
    QWidget* indexCard();
    QWidget* pricesCard();
    QWidget* aboutCard();
    void refreshIndex();
    void refreshPrices();

    AppModel& model_;
    QPointer<ConfirmDialog> rebuildDialog_;

    QWidget* indexLines_ = nullptr;
    QVBoxLayout* indexLinesLayout_ = nullptr;
    DS::DSButton* scan_ = nullptr;
    DS::DSButton* rebuild_ = nullptr;
    DS::ProgressLine* bar_ = nullptr;
    TextLine* pricesLine_ = nullptr;
    DS::DSButton* refreshPrices_ = nullptr;
};

}  // namespace tolvane
