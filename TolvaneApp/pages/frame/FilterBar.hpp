#pragma once
// The row of filter controls over the models, projects and sessions pages: the range, the three tool
// chips, the progress of a running scan (or a spinner while figures reload) and the scan button. It
// shows and writes the model's range and tool selection, which every page of the main window reads.
#include <QWidget>

#include <vector>

#include "TolvaneApp/design/ButtonStyle.hpp"

class QLabel;

namespace tolvane {

class AppModel;
class Spinner;
class TextLine;
namespace DS {
class AgentChip;
class DSButton;
class DSSegmented;
class ProgressLine;
}  // namespace DS

/// The pages' scan button: the clockwise arrow in `kind`, small, that scans for new session logs.
DS::DSButton* makeScanButton(AppModel& model, DS::ButtonKind kind, QWidget* parent);

class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(AppModel& model, QWidget* parent = nullptr);

    DS::DSSegmented* rangeControl() const { return range_; }
    const std::vector<DS::AgentChip*>& chips() const { return chips_; }
    DS::ProgressLine* progressBar() const { return bar_; }
    TextLine* progressCaption() const { return caption_; }
    Spinner* spinner() const { return spinner_; }
    DS::DSButton* scanButton() const { return scan_; }

private:
    void refreshProgress();

    AppModel& model_;
    DS::DSSegmented* range_ = nullptr;
    std::vector<DS::AgentChip*> chips_;
    DS::ProgressLine* bar_ = nullptr;
    TextLine* caption_ = nullptr;
    Spinner* spinner_ = nullptr;
    DS::DSButton* scan_ = nullptr;
};

}  // namespace tolvane
