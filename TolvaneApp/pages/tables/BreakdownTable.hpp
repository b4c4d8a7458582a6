#pragma once
// The item model of a usage table: the snapshot's rows by model or by project under the current sort,
// rebuilt whenever the snapshot or the price catalogue changes.
#include <vector>

#include "TolvaneApp/pages/tables/BreakdownRules.hpp"
#include "TolvaneApp/pages/frame/TableModel.hpp"

namespace tolvane {

class AppModel;

class BreakdownTable : public TableModel {
    Q_OBJECT
public:
    BreakdownTable(AppModel& model, BreakdownKind kind, QObject* parent = nullptr);

    BreakdownKind kind() const { return kind_; }
    /// The row shown at `row`, or null.
    const UsageRow* rowAt(int row) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    void rebuild() override;

private:
    const std::vector<UsageRow>& source() const;

    AppModel& model_;
    BreakdownKind kind_;
};

}  // namespace tolvane
