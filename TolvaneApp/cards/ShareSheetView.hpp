#pragma once
// The share dialog: a live preview of one card on the left; on the right the period, the style, what the
// card may show, a new copy line, and the ways out (copy the picture, save it as a PNG file, hand a PNG
// file on through the share menu). It loads the share statistics once per showing and recombines them
// with the options freely.
#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "TolvaneApp/cards/ShareExport.hpp"
#include "TolvaneApp/cards/ShareOptions.hpp"
#include "TolvaneApp/model/ShareBundle.hpp"

class QCheckBox;

namespace tolvane {

class Spinner;
class WrapText;
namespace DS {
class DSButton;
class DSSegmented;
class DSTextTabs;
}  // namespace DS

/// The card shown at 360 × 450 with rounded corners, a hairline and the raised shadow around it, or a
/// spinner until the statistics arrive. The card picture is made once per change of the card.
class CardPreview : public QWidget {
    Q_OBJECT
public:
    explicit CardPreview(QWidget* parent = nullptr);
    void setCard(const std::optional<ShareBundle>& bundle, const ShareOptions& options);
    Spinner* spinner() const { return spinner_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Spinner* spinner_ = nullptr;
    QImage card_;
    std::optional<ShareOptions> drawn_;  ///< the options of `card_` (the statistics never change once loaded)
};

class ShareSheetView : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        /// Asks where to save the picture, starting from the default file name; none when cancelled.
        /// A save dialog that asks before replacing a file when empty.
        std::function<std::optional<QString>(QWidget* parent, const QString& fileName)> askSavePath;
        /// What the share menu does with the file; the desktop's when empty.
        std::shared_ptr<ShareExport::Launcher> launcher;
    };

    /// `loadBundle` gives the statistics of every period (the model's `loadShareBundle`); it is called
    /// once, when the dialog is first shown.
    ShareSheetView(std::function<QFuture<ShareBundle>()> loadBundle, QWidget* parent = nullptr, Hooks hooks = {});

    const ShareOptions& options() const { return options_; }
    const std::optional<ShareBundle>& bundle() const { return bundle_; }
    const std::optional<QString>& status() const { return status_; }

    /// Sets the card's options (what the controls do); the preview follows.
    void setOptions(const ShareOptions& options);

    void copyImage();
    void saveImage();
    /// Writes the card into the share folder and opens the share menu under the share button.
    void share();

    CardPreview* preview() const { return preview_; }
    DS::DSTextTabs* periodTabs() const { return periodTabs_; }
    QWidget* styleSection() const { return styleSection_; }
    DS::DSSegmented* styleControl() const { return styleControl_; }
    QCheckBox* amountsBox() const { return amounts_; }
    QCheckBox* projectsBox() const { return projects_; }
    QCheckBox* qrBox() const { return qr_; }
    DS::DSButton* nextLineButton() const { return nextLine_; }
    WrapText* warningText() const { return warning_; }
    WrapText* statusText() const { return statusLine_; }
    DS::DSButton* copyButton() const { return copy_; }
    DS::DSButton* saveButton() const { return save_; }
    DS::DSButton* shareButton() const { return share_; }
    /// The share menu last opened, if still open.
    QWidget* shareMenu() const { return menu_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildControls();
    void refresh();

    std::function<QFuture<ShareBundle>()> loadBundle_;
    Hooks hooks_;
    ShareOptions options_;
    std::optional<ShareBundle> bundle_;
    std::optional<QString> status_;
    QFutureWatcher<ShareBundle> watcher_;
    bool loadStarted_ = false;

    CardPreview* preview_ = nullptr;
    DS::DSTextTabs* periodTabs_ = nullptr;
    QWidget* styleSection_ = nullptr;
    DS::DSSegmented* styleControl_ = nullptr;
    QCheckBox* amounts_ = nullptr;
    QCheckBox* projects_ = nullptr;
    QCheckBox* qr_ = nullptr;
    DS::DSButton* nextLine_ = nullptr;
    WrapText* warning_ = nullptr;
    DS::DSButton* copy_ = nullptr;
    DS::DSButton* save_ = nullptr;
    DS::DSButton* share_ = nullptr;
    WrapText* statusLine_ = nullptr;
    QPointer<QWidget> menu_;
};

}  // namespace tolvane
