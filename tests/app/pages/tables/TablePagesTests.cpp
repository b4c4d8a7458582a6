// The models, projects and sessions pages on the real model over a demo sandbox: header clicks sort,
// the search and the sub-agent switch filter, the selection follows its session, a cell copies. With
// TOLVANE_PAGE_SHOTS naming a folder, the pages are also saved there as PNG in light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/pages/tables/BreakdownTable.hpp"
#include "TolvaneApp/pages/tables/BreakdownView.hpp"
#include "TolvaneApp/pages/frame/DataTable.hpp"
#include "TolvaneApp/pages/tables/SessionTable.hpp"
#include "TolvaneApp/pages/tables/SessionsView.hpp"
#include "TolvaneApp/pages/frame/TableCard.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using model_testing::StartedModel;

/// The main window's page area at its opening size.
constexpr QSize pageSize{995, 800};

// Clicks the middle of a header section, as a user would. x is the section's position in the
// viewport plus half its width, y is half the header's height; for example, a section at 120 that
// is 80 wide is clicked at (160, h/2). The event goes to the header's viewport, so the header's
// own sort handling runs.
void clickHeader(DataTable* table, int section) {
    QHeaderView* header = table->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Reads the rows top to bottom by key, so a test can compare the whole shown order before and
// after a click.
std::vector<std::string> keysShown(const BreakdownTable& rows) {
    std::vector<std::string> keys;
    for (int r = 0; r < rows.rowCount(); ++r) keys.push_back(rows.rowAt(r)->key());
    return keys;
}

// Reads the rows by session id rather than by row index, because a sort moves rows but leaves
// their ids alone.
std::vector<int64_t> idsShown(const SessionTable& rows) {
    std::vector<int64_t> ids;
    for (int r = 0; r < rows.rowCount(); ++r) ids.push_back(rows.sessionAt(r)->id);
    return ids;
}

/// The sessions page on the model over a demo sandbox, shown at the page area's size.
struct ShownSessions {
    // Declared before the page so that it is built first and destroyed last: the page keeps a
    // reference to the model and must not outlive it.
    StartedModel s;
    SessionsView page{*s.model};
    // Resizes and shows the page, so header sections and cell rectangles have real geometry for
    // the mouse clicks the tests send.
    ShownSessions() {
        page.resize(pageSize);
        page.show();
    }
};

// The models page. A first click on a sortable header sorts ascending and a second click on it
// sorts descending. A click on the hit-rate header keeps both the rows and the sort indicator as
// they were.
TEST(BreakdownView, HeaderClicksSortAndTheHitRateHeaderDoesNot) {
    StartedModel s;
    BreakdownView page(*s.model, BreakdownKind::model);
    page.resize(pageSize);
    page.show();
    auto* rows = page.tableModel();
    // At least three rows, so that a sort can show an order and does not pass trivially.
    ASSERT_GE(rows->rowCount(), 3);
    // The snapshot's order is cost descending: the page starts there.
    EXPECT_EQ(keysShown(*rows)[0], s.model->snapshot().byModel[0].key());
    EXPECT_EQ(page.table()->horizontalHeader()->sortIndicatorSection(), BreakdownRules::costColumn);

    // A first click on a column other than the sorted one gives ascending order, checked front to
    // back.
    clickHeader(page.table(), BreakdownRules::callsColumn);
    std::vector<int64_t> calls;
    for (int r = 0; r < rows->rowCount(); ++r) calls.push_back(rows->rowAt(r)->calls);
    EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
    // A second click on the same column flips it to descending, checked with reverse iterators.
    clickHeader(page.table(), BreakdownRules::callsColumn);
    calls.clear();
    for (int r = 0; r < rows->rowCount(); ++r) calls.push_back(rows->rowAt(r)->calls);
    EXPECT_TRUE(std::is_sorted(calls.rbegin(), calls.rend()));
    // The order after the descending sort. The hit-rate click must leave it unchanged.
    const auto before = keysShown(*rows);

    clickHeader(page.table(), BreakdownRules::hitRateColumn);
    EXPECT_EQ(keysShown(*rows), before);
    auto* header = page.table()->horizontalHeader();
    // The indicator still shows the calls column, descending, from the second click; the hit-rate
    // click did not take it.
    EXPECT_EQ(header->sortIndicatorSection(), BreakdownRules::callsColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The breakdown tables take no selection, unlike the sessions table further down.
    EXPECT_EQ(page.table()->selectionMode(), QAbstractItemView::NoSelection);
}

// The page is built but never shown: only model data is read here, not geometry. The display role
// gives Fmt::project of the key, and the subtitle role gives the full key.
TEST(BreakdownView, ProjectsShowTheLastComponentOverTheFullPath) {
    StartedModel s;
    BreakdownView page(*s.model, BreakdownKind::project);
    auto* rows = page.tableModel();
    ASSERT_GT(rows->rowCount(), 0);
    const QModelIndex name = rows->index(0, BreakdownRules::nameColumn);
    const std::string key = rows->rowAt(0)->key();
    EXPECT_EQ(name.data().toString().toStdString(), Fmt::project(key));
    EXPECT_EQ(name.data(subtitleRole).toString().toStdString(), key);
}

TEST(SessionsView, TypingFiltersAndCountsTheRows) {
    ShownSessions shown;
    SessionsView& page = shown.page;
    auto* rows = page.tableModel();
    const int all = rows->rowCount();
    ASSERT_GT(all, 2);
    // The count label and the sub-agent switch both carry numbers: the label the number of rows
    // shown, the switch the model's sub-agent count.
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("%1 个会话").arg(all));
    EXPECT_EQ(page.subagentSwitch()->text(), QStringLiteral("显示子代理会话（%1）").arg(rows->subagentCount()));

    // A session's project name, typed in upper case with blanks around it.
    const SessionRow* first = rows->sessionAt(0);
    const QString project = QString::fromStdString(Fmt::project(first->project));
    // Typed in upper case with spaces on both sides. Some rows must still match, so the search has
    // to trim the text and ignore case.
    QTest::keyClicks(page.searchEdit(), QStringLiteral("  ") + project.toUpper() + QStringLiteral(" "));
    const int found = rows->rowCount();
    EXPECT_GT(found, 0);
    // Fewer than all rows: the data must hold sessions of another project for this to hold, which
    // is why the test first asserts more than two rows.
    EXPECT_LT(found, all);
    for (int r = 0; r < found; ++r)
        EXPECT_NE(QString::fromStdString(rows->sessionAt(r)->project).toLower().indexOf(project.toLower()), -1);
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("%1 个会话").arg(found));

    // setText replaces the typed text at once. A text matching no session empties the table, and
    // the label then shows zero.
    page.searchEdit()->setText(QStringLiteral("nothing-matches-this"));
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("0 个会话"));
    // Clearing the search brings back the full count, so the filter is applied to all sessions
    // each time and not to the last result.
    page.searchEdit()->clear();
    EXPECT_EQ(rows->rowCount(), all);
}

// The sessions page opens sorted by last activity, newest first, checked with reverse iterators.
TEST(SessionsView, StartsNewestFirstAndSortsByHeader) {
    ShownSessions shown;
    SessionsView& page = shown.page;
    auto* rows = page.tableModel();
    auto lastTimes = [&] {
        std::vector<double> t;
        for (int r = 0; r < rows->rowCount(); ++r) t.push_back(rows->sessionAt(r)->lastTS);
        return t;
    };
    auto times = lastTimes();
    EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
    clickHeader(page.table(), SessionRules::lastActiveColumn);  // the sorted column flips
    times = lastTimes();
    // After the flip the last-active times run oldest first.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

    // Another sortable column starts ascending on its first click.
    clickHeader(page.table(), SessionRules::costColumn);
    std::vector<double> costs;
    for (int r = 0; r < rows->rowCount(); ++r) costs.push_back(rows->sessionAt(r)->cost);
    EXPECT_TRUE(std::is_sorted(costs.begin(), costs.end()));
    // The order by cost. The click on the models column, which does not sort, must leave it
    // unchanged.
    const auto order = idsShown(*rows);
    clickHeader(page.table(), SessionRules::modelsColumn);  // not sortable
    EXPECT_EQ(idsShown(*rows), order);
    // The sort indicator stays on the cost column.
    EXPECT_EQ(page.table()->horizontalHeader()->sortIndicatorSection(), SessionRules::costColumn);
}

TEST(SessionsView, SelectionFollowsItsSessionAndCopiesTheCurrentCell) {
    ShownSessions shown;
    SessionsView& page = shown.page;
    auto* rows = page.tableModel();
    auto* table = page.table();
    ASSERT_GT(rows->rowCount(), 3);
    // A copy of the row, so its id and project stay fixed while the table re-sorts and filters
    // under it.
    const SessionRow chosen = *rows->sessionAt(2);
    // The centre of row 2's project cell, in viewport coordinates as visualRect gives them.
    // Clicking there also makes that cell the current cell used by Copy later.
    const QPoint at = table->visualRect(rows->index(2, SessionRules::projectColumn)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    // An ASSERT, because each later step depends on this selection.
    ASSERT_EQ(page.selectedId(), chosen.id);

    // The newest session first moves the chosen row; the selection goes with it.
    clickHeader(table, SessionRules::lastActiveColumn);
    // The chosen session's new row after the sort, looked up by id.
    const auto row = rows->rowOf(chosen.id);
    ASSERT_TRUE(row.has_value());
    // The row must have moved, or the following check would not show that the selection followed
    // its session.
    EXPECT_NE(*row, 2);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(*row, {}));

    // Hidden by a search, it is selected again when it comes back.
    page.searchEdit()->setText(QStringLiteral("nothing-matches-this"));
    // While its row is filtered out, the page still reports the chosen session as selected.
    EXPECT_EQ(page.selectedId(), chosen.id);
    page.searchEdit()->clear();
    // Once the search is cleared, the chosen session's row is selected again wherever it now sits.
    EXPECT_TRUE(table->selectionModel()->isRowSelected(*rows->rowOf(chosen.id), {}));

    // Focus goes to the table so the copy key sequence reaches it. The copied text is the current
    // cell's display text, here the project cell.
    table->setFocus();
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Fmt::project(chosen.project));

    // Arrow keys move the selection to the next session.
    QTest::keyClick(table, Qt::Key_Down);
    // The session one row below the chosen one in the current order. It is checked for null before
    // its id is read.
    const SessionRow* next = rows->sessionAt(*rows->rowOf(chosen.id) + 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(page.selectedId(), next->id);
}

// A single hand-built row, read through a lambda. What each column shows is checked without any
// page.
TEST(SessionTable, CellTexts) {
    std::vector<SessionRow> rows(1);
    SessionRow& r = rows[0];
    r.id = 7;
    r.agent = Agent::codex;
    r.sid = "0199aa-77";
    r.project = "/home/me/shop";
    r.models = {"gpt-6", "gpt-6-mini"};
    r.calls = 1234;
    r.unpricedTokens = 10;
    r.tokens.input = 12345;
    // The lambda returns the local vector by reference on every call, so the table reads whatever
    // the vector holds now. The vector is declared before the table and so outlives it.
    SessionTable table([&]() -> const std::vector<SessionRow>& { return rows; });
    auto cell = [&](int column, int role = Qt::DisplayRole) { return table.index(0, column).data(role).toString(); };
    EXPECT_EQ(cell(SessionRules::callsColumn), QStringLiteral("1234"));  // no grouping, unlike the usage tables
    // No cost is set and 10 tokens are unpriced, so the cost cell shows a dash rather than an
    // amount.
    EXPECT_EQ(cell(SessionRules::costColumn), QStringLiteral("—"));
    // 12345 input tokens shown in units of ten thousand: 12345 / 10000 = 1.2345, shown to two
    // places as 1.23.
    EXPECT_EQ(cell(SessionRules::tokensColumn), QStringLiteral("1.23 万"));
    EXPECT_EQ(cell(SessionRules::modelsColumn), QStringLiteral("gpt-6, gpt-6-mini"));
    // With no name the title is a fallback text plus the sid. Here the display keeps eight of the
    // sid's nine characters, while the tooltip shows the agent and the full sid.
    EXPECT_EQ(cell(SessionRules::titleColumn), QStringLiteral("未命名 · 0199aa-7"));
    EXPECT_EQ(cell(SessionRules::titleColumn, Qt::ToolTipRole), QStringLiteral("Codex · 0199aa-77"));
    // The project cell shows the path's last component, and the tooltip the full path.
    EXPECT_EQ(cell(SessionRules::projectColumn), QStringLiteral("shop"));
    EXPECT_EQ(cell(SessionRules::projectColumn, Qt::ToolTipRole), QStringLiteral("/home/me/shop"));
    // The rows change under the table: a reload shows them, an out-of-range row gives nothing.
    rows.clear();
    EXPECT_FALSE(table.index(0, 0).data().isValid());
    table.reload();
    EXPECT_EQ(table.rowCount(), 0);
}

// The filter bar, the search row and the table card stand as far apart as the page frame's header and
// content.
TEST(TablePages, ContentPartsStandTwentyApartLikeTheFrame) {
    StartedModel s;
    BreakdownView models(*s.model, BreakdownKind::model);
    BreakdownView projects(*s.model, BreakdownKind::project);
    SessionsView sessions(*s.model);
    // The three pages are cast to QWidget* so the initializer list has a single element type.
    for (QWidget* page : {static_cast<QWidget*>(&models), static_cast<QWidget*>(&projects), static_cast<QWidget*>(&sessions)}) {
        SCOPED_TRACE(page->objectName().toStdString());
        page->resize(pageSize);
        page->show();
        // Lets pending show and layout events run, so the geometries read below are the laid-out
        // ones.
        QCoreApplication::processEvents();
        auto* card = page->findChild<TableCard*>();
        ASSERT_NE(card, nullptr);
        // The card's parent is the content widget. The content's parent holds the frame's column
        // layout, whose first item is the header.
        QWidget* content = card->parentWidget();
        QLayout* column = content->parentWidget()->layout();  // the frame's column: header, then content
        const QRect header = column->itemAt(0)->widget()->geometry();
        // QRect::bottom() is top + height − 1, hence the − 1. For example, a header bottom of 59
        // and a content top of 80 give 80 − 59 − 1 = 20.
        EXPECT_EQ(content->geometry().top() - header.bottom() - 1, 20);
        std::vector<QRectF> parts;  // as drawn: the table card by its surface
        for (int i = 0; i < content->layout()->count(); ++i) {
            QWidget* w = content->layout()->itemAt(i)->widget();
            // The card is measured by its drawn surface rather than its widget geometry. The
            // surface is moved by the card's position into the content's coordinates, so all parts
            // share one frame.
            parts.push_back(w == card ? card->surfaceRect().translated(card->pos()) : QRectF(w->geometry()));
        }
        // The sessions page has three parts (filter bar, search row, card) and the breakdown pages
        // two.
        ASSERT_EQ(parts.size(), page == &sessions ? 3u : 2u);
        EXPECT_EQ(parts.front().top(), 0);
        // QRectF::bottom() is top + height with no − 1, so the gap between parts is a plain
        // difference.
        for (size_t i = 1; i < parts.size(); ++i) EXPECT_EQ(parts[i].top() - parts[i - 1].bottom(), 20) << i;
    }
}

TEST(TablePages, ScreenshotsWhenAsked) {
    const QString folder = qEnvironmentVariable("TOLVANE_PAGE_SHOTS");
    // Without the variable the test is skipped, not failed, so normal runs write no files.
    if (folder.isEmpty()) GTEST_SKIP() << "TOLVANE_PAGE_SHOTS names no folder";
    // mkpath creates any missing parent folders and returns false if it cannot.
    ASSERT_TRUE(QDir().mkpath(folder));
    StartedModel s;
    BreakdownView models(*s.model, BreakdownKind::model);
    BreakdownView projects(*s.model, BreakdownKind::project);
    SessionsView sessions(*s.model);
    // Row 2 is selected so the sessions shot shows a selected row.
    sessions.table()->selectRow(2);
    const std::vector<std::pair<const char*, QWidget*>> pages{{"models", &models}, {"projects", &projects}, {"sessions", &sessions}};
    for (const DS::Scheme scheme : {DS::Scheme::light, DS::Scheme::dark}) {
        // Both the forced appearance and the application palette switch with the scheme. Each page
        // also gets the palette and auto-fill, so grab() paints the page's own background.
        DS::Appearance::instance().setForced(scheme);
        QApplication::setPalette(DS::tokenPalette(scheme == DS::Scheme::dark));
        for (const auto& [name, page] : pages) {
            page->setAutoFillBackground(true);
            page->setPalette(DS::tokenPalette(scheme == DS::Scheme::dark));
            page->resize(pageSize);
            page->show();
            // Pending work is drained before the grab, so the image shows the finished layout.
            model_testing::drain();
            // The file is named folder/page-scheme.png, for example models-dark.png.
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, QString::fromLatin1(name),
                                                                     scheme == DS::Scheme::dark ? "dark" : "light");
            EXPECT_TRUE(page->grab().save(path)) << path.toStdString();
        }
    }
    // Light is restored so later tests in the same process do not inherit the dark appearance.
    DS::Appearance::instance().setForced(DS::Scheme::light);
    QApplication::setPalette(DS::tokenPalette(false));
}

}  // namespace
}  // namespace tolvane
