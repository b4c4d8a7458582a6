#pragma once
// The tray panel: today's figures, the lead alert, the live curve, one card per tool and the footer's
// actions. A fixed 376-wide column whose tool list scrolls when the screen is too short for it. It
// follows the model's signals; its widgets are kept between openings.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "TolvaneApp/model/AppModel.hpp"

class QScrollArea;

namespace tolvane {

namespace DS {
class DSButton;
class EmailVisibilityButton;
class SectionLabel;
}  // namespace DS
class AlertStripButton;
class HeaderFigures;
class ShadowedColumn;
class Spinner;
class ToolPanelCard;
class WrapText;

/// What the panel asks of the app around it.
struct PanelActions {
    /// Opens (or brings forward) the main window and activates the application.
    std::function<void()> openMain;
    /// Ends the application.
    std::function<void()> quit;
};

class PanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 376;
    static constexpr int curveHeight = 118;

    PanelView(AppModel& model, PanelActions actions, QWidget* parent = nullptr);

    // The parts, for the app's checks and tests.
    HeaderFigures* figures() const { return figures_; }
    DS::SectionLabel* headerLabel() const { return headerLabel_; }
    AlertStripButton* alertStrip() const { return strip_; }
    QWidget* curveSlot() const { return curveSlot_; }
    QScrollArea* toolList() const { return list_; }
    const std::vector<ToolPanelCard*>& cards() const { return cards_; }
    DS::DSButton* openMainButton() const { return openMain_; }
    DS::DSButton* accountsButton() const { return accounts_; }
    DS::DSButton* scanButton() const { return scan_; }
    Spinner* spinner() const { return spinner_; }
    DS::DSButton* quitButton() const { return quit_; }
    /// The failure shown in place of the figures, the curve and the tool cards when the model could not
    /// start (the main window's failure view in short); hidden otherwise.
    QWidget* failureBlock() const { return failure_; }
    WrapText* failureText() const { return failureText_; }
    /// The tool list's cap under the screen the panel is on.
    int listCap() const;
    /// Gives the tool list its height: its natural height up to the cap, and the window its size.
    void fitList();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildStrip();
    QWidget* buildCurve();
    QWidget* buildList();
    QWidget* buildFooter();
    QWidget* buildFailure();
    void updateFailure();
    void openAccounts();
    void updateFigures();
    void updateStrip();
    void updateScan();

    AppModel& model_;
    PanelActions actions_;
    DS::SectionLabel* headerLabel_ = nullptr;
    DS::EmailVisibilityButton* emailButton_ = nullptr;
    HeaderFigures* figures_ = nullptr;
    QWidget* stripHolder_ = nullptr;
    AlertStripButton* strip_ = nullptr;
    QWidget* curveSlot_ = nullptr;
    QWidget* curveHolder_ = nullptr;
    QWidget* failure_ = nullptr;
    WrapText* failureText_ = nullptr;
    QScrollArea* list_ = nullptr;
    ShadowedColumn* listContent_ = nullptr;
    std::vector<ToolPanelCard*> cards_;
    DS::DSButton* openMain_ = nullptr;
    DS::DSButton* accounts_ = nullptr;
    DS::DSButton* scan_ = nullptr;
    Spinner* spinner_ = nullptr;
    DS::DSButton* quit_ = nullptr;
};

}  // namespace tolvane
