#pragma once
// One tool's card in the panel: login, plan, today's and the week's figures, quota meters and saved
// profiles; a dimmed one-line card for a tool that is not in use. Rebuilt from ToolCardState whenever
// the model's values for the tool change.
#include <functional>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/shell/CardFrame.hpp"
#include "TolvaneApp/shell/ToolCardState.hpp"

namespace tolvane {

class ToolPanelCard : public CardFrame {
    Q_OBJECT
public:
    ToolPanelCard(AppModel& model, Agent agent, std::function<void()> openAccounts, QWidget* parent = nullptr);
    const ToolCardState& state() const { return state_; }
    Agent agent() const { return agent_; }
    /// Derives the state again and rebuilds the children when it changed.
    void refresh();

private:
    void build();
    QWidget* buildActive();
    QWidget* buildInactive();

    AppModel& model_;
    Agent agent_;
    std::function<void()> openAccounts_;
    ToolCardState state_;
    QWidget* body_ = nullptr;
    bool built_ = false;
};

}  // namespace tolvane
