/*
 * Checks the SQLite wrapper against a real database. SQLiteDB and prepare throw SQLiteError whose
 * text starts with a fixed prefix or carries SQLite's reason, and ends with the offending SQL cut
 * to a set length. prepare compiles only the first statement. Statement::bind maps each SqlValue
 * kind to a SQLite type and leaves unlisted slots NULL. A Statement still steps after its SQLiteDB
 * object is gone. The two helpers give each test a fresh database path and turn a thrown
 * SQLiteError into its text, so every case compares strings.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "TolvaneCore/base/SQLite.hpp"

using namespace tolvane;

namespace {
// The folder is keyed by process id, and any leftover file is removed, so each test opens a
// database that does not exist yet.
std::string tempPath(const std::string& name) {
    auto dir = std::filesystem::path(testing::TempDir()) / ("sqlite-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto p = dir / name;
    std::filesystem::remove(p);
    return p.string();
}

// Only SQLiteError is caught; any other exception escapes and fails the test. The sentinel lets a
// check tell "nothing thrown" apart from any real message.
std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const SQLiteError& e) {
        return e.what();
    }
    return "<nothing thrown>";
}
}  // namespace

TEST(SQLiteDB, OpenInMissingFolderThrows) {
    auto text = thrownText([] { SQLiteDB db("/nonexistent-dir-tolvane/x/usage.sqlite"); });
    // rfind at position 0 is a starts-with check; the next line makes sure some reason follows the
    // prefix.
    EXPECT_EQ(text.rfind("打开数据库失败：", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("打开数据库失败：").size());
}

TEST(SQLiteDB, ExecAndPrepareErrorTexts) {
    SQLiteDB db(":memory:");
    const std::string shortSQL = "SELEC 1";
    auto text = thrownText([&] { db.exec(shortSQL); });
    EXPECT_NE(text.find(" — SELEC 1"), std::string::npos) << text;
    // A short statement is quoted whole, so the message ends with exactly the SQL that failed.
    EXPECT_EQ(text.substr(text.size() - shortSQL.size()), shortSQL);

    const std::string longSQL = "BOGUS " + std::string(200, 'x');
    text = thrownText([&] { db.exec(longSQL); });
    // exec quotes at most 120 characters: the 206-character statement appears as its first 120
    // after the separator.
    EXPECT_EQ(text.substr(text.find(" — ") + std::string(" — ").size()), longSQL.substr(0, 120));

    text = thrownText([&] { db.prepare("SELECT * FROM missing_table " + std::string(300, ' ')); });
    EXPECT_NE(text.find("no such table"), std::string::npos) << text;
    // prepare cuts at 160 rather than 120: the 329-character statement, mostly trailing spaces, is
    // quoted as 160 characters.
    EXPECT_EQ(text.substr(text.find(" — ") + std::string(" — ").size()).size(), 160u);

    // Empty SQL and SQL holding only a comment compile to no statement, and prepare still throws.
    EXPECT_NE(thrownText([&] { db.prepare(""); }), "<nothing thrown>");
    EXPECT_NE(thrownText([&] { db.prepare("-- only a comment"); }), "<nothing thrown>");
}

TEST(SQLiteDB, PrepareCompilesOnlyTheFirstStatement) {
    SQLiteDB db(":memory:");
    db.exec("CREATE TABLE t(x)");
    // Stepping runs only the first INSERT, so the count below is 1, not 2.
    auto st = db.prepare("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)");
    EXPECT_EQ(sqlite3_step(st.stmt()), SQLITE_DONE);
    auto count = db.prepare("SELECT count(*) FROM t");
    ASSERT_EQ(sqlite3_step(count.stmt()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(count.stmt(), 0), 1);
}

TEST(Statement, BindsEachKindAndRebindClears) {
    SQLiteDB db(":memory:");
    auto st = db.prepare("SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), typeof(?5), ?2, ?4, ?5, ?6");
    // The list binds to ?1 through ?6 in order; bool and int32_t both end up as SQLite integers.
    st.bind({SqlValue(), int64_t{5}, 2.5, std::string("t"), true, int32_t{7}});
    ASSERT_EQ(sqlite3_step(st.stmt()), SQLITE_ROW);
    const char* types[] = {"null", "integer", "real", "text", "integer"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt(), i)), types[i]) << i;
    EXPECT_EQ(sqlite3_column_int64(st.stmt(), 5), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt(), 6)), "t");
    EXPECT_EQ(sqlite3_column_int64(st.stmt(), 7), 1);
    EXPECT_EQ(sqlite3_column_int64(st.stmt(), 8), 7);  // every integer width binds as an integer

    // A plain int also binds. The three-byte string holds a NUL, and reading it back as a C string
    // stops there, so only "a" shows.
    st.bind({SqlValue(), 1, 1.0, std::string("a\0b", 3)});
    ASSERT_EQ(sqlite3_step(st.stmt()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt(), 6)), "a");
    EXPECT_EQ(sqlite3_column_type(st.stmt(), 7), SQLITE_NULL);  // not reached by the second list
    EXPECT_EQ(sqlite3_column_type(st.stmt(), 8), SQLITE_NULL);
}

TEST(Statement, OutlivesItsConnectionObject) {
    const auto path = tempPath("outlive.sqlite");
    std::optional<Statement> st;
    {
        SQLiteDB db(path);
        db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (42);");
        // The statement is moved out of the scope that owns the connection; stepping it afterwards
        // must still find the table and row.
        st.emplace(db.prepare("SELECT x FROM t"));
    }
    ASSERT_EQ(sqlite3_step(st->stmt()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st->stmt(), 0), 42);
}
