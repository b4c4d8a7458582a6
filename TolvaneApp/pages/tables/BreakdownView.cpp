/*
 * Builds either the models page or the projects page from one class. The kind picks the object
 * name, the header texts and the grouping of the BreakdownTable. The table and the filter bar are
 * placed in a Page. The widget only keeps pointers to these parts for callers.
 */
#include "TolvaneApp/pages/tables/BreakdownView.hpp"

#include <QVBoxLayout>

#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/tables/BreakdownTable.hpp"
#include "TolvaneApp/pages/frame/DataTable.hpp"
#include "TolvaneApp/pages/frame/FilterBar.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/frame/TableCard.hpp"

namespace tolvane {

namespace {
// Tall enough for the name cell's two lines, the name and its subtitle.
constexpr int nameRowHeight = 42;
}

BreakdownView::BreakdownView(AppModel& model, Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    const bool models = kind == Kind::model;
    setObjectName(models ? QStringLiteral("page-models") : QStringLiteral("page-projects"));
    rows_ = new BreakdownTable(model, kind, this);
    table_ = new DataTable(rows_, nameRowHeight, false);
    filter_ = new FilterBar(model);
    auto* header = new DS::PageHeader(models ? QStringLiteral("模型") : QStringLiteral("项目"),
                                      models ? QStringLiteral("每个模型用了多少、值多少钱。")
                                             : QStringLiteral("按工作目录归集的用量。"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new Page(false, header, tablePageContent({filter_}, table_)));
}

}  // namespace tolvane
