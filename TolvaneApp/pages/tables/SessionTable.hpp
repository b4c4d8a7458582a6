#pragma once
// The item model of the sessions table: the snapshot's sessions filtered by the search and the
// sub-agent switch, in the order of the current sort. The sorted order and the search index are kept
// for the snapshot they were made from, so a keystroke only walks the sorted order; texts that are
// costly to format are kept per session once shown.
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TolvaneApp/pages/tables/SessionRules.hpp"
#include "TolvaneApp/pages/frame/TableModel.hpp"

namespace tolvane {

class SessionTable : public TableModel {
    Q_OBJECT
public:
    using Source = std::function<const std::vector<SessionRow>&()>;
    /// `source` gives the current sessions (the snapshot's); call `reload()` whenever they change.
    explicit SessionTable(Source source, QObject* parent = nullptr);

    /// The sessions changed: everything is derived from them again.
    void reload();
    void setSearch(const QString& search);
    void setShowSubagents(bool show);
    bool showSubagents() const { return showSubagents_; }
    /// Sub-agent sessions among all sessions, whatever the search and the switch.
    int64_t subagentCount() const { return subagentCount_; }

    /// The session shown at `row`, or null.
    const SessionRow* sessionAt(int row) const;
    /// The display row of the session with `id`, or none when it is not shown.
    std::optional<int> rowOf(int64_t id) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    void rebuild() override;

private:
    QString text(const SessionRow& row, uint32_t source, int column) const;

    Source source_;
    std::string query_;
    bool showSubagents_ = false;
    int64_t subagentCount_ = 0;
    std::vector<uint32_t> order_;  // every session under the current sort
    std::optional<TableRules::SortKey> orderedBy_;
    std::unique_ptr<SessionRules::SearchIndex> index_;
    mutable std::unordered_map<uint32_t, QString> dates_;
};

}  // namespace tolvane
