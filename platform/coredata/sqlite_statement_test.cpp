/*
 * Checks that cached statements come back clean and stay bounded in number, first on an in-memory
 * table of 1, 2 and 3, then through a managed object context whose store file a second connection
 * changes. A use gives its statement back when its scope ends, so the inner braces decide what is
 * in use at each point.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/coredata/sqlite_statement.h"
#include "platform/coredata/test_models.h"

using namespace coredata_test;

namespace {

class StatementCacheTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_TRUE(sqliteExecute(db_, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
    }
    void TearDown() override {
        // sqlite3_close refuses with SQLITE_BUSY while a prepared statement remains, and the
        // connection would leak.
        cache_.clear();
        sqlite3_close(db_);
    }

    // Steps on from wherever the statement stands: one already on the row 1 yields 2 and 3.
    std::vector<std::int64_t> all(SQLiteStatement& statement) {
        std::vector<std::int64_t> values;
        while (statement.step() == SQLITE_ROW) values.push_back(statement.columnInteger(0));
        return values;
    }

    sqlite3* db_ = nullptr;
    SQLiteStatementCache cache_;
};

TEST_F(StatementCacheTest, ReusedStatementsStartAfreshAndVaryingTextsStayBounded) {
    {
        auto first = cache_.statement(db_, "SELECT n FROM t WHERE n >= ? ORDER BY n");
        first->bind(1, Value(2));
        ASSERT_EQ(first->step(), SQLITE_ROW);
    }
    // The half-read, bound statement comes back reset and unbound.
    auto again = cache_.statement(db_, "SELECT n FROM t WHERE n >= ? ORDER BY n");
    // With the parameter back at NULL, n >= NULL holds for no row. A leftover binding of 2 would
    // still give rows.
    EXPECT_TRUE(all(*again).empty());
    // 128 different texts against a capacity of 64 force evictions while the oldest entry is in
    // use.
    for (std::size_t i = 0; i < SQLiteStatementCache::kCapacity * 2; ++i) {
        auto varying = cache_.statement(db_, "SELECT n FROM t WHERE n <= " + std::to_string(i));
        // The table ends at 3: i = 0 finds no row, i = 2 finds two, and from 3 on the count stays
        // 3.
        EXPECT_EQ(all(*varying).size(), std::min<std::size_t>(i, 3));
    }
    EXPECT_LE(cache_.size(), SQLiteStatementCache::kCapacity);
    // The statement in use survived the evictions.
    again->reset();
    // SQLite refuses to bind a statement that has been stepped and not reset, hence the reset
    // before.
    again->bind(1, Value(3));
    EXPECT_EQ(all(*again), (std::vector<std::int64_t>{3}));
}

TEST_F(StatementCacheTest, ASecondUseOfATextInUseGetsItsOwnStatement) {
    const std::string sql = "SELECT n FROM t ORDER BY n";
    auto outer = cache_.statement(db_, sql);
    ASSERT_EQ(outer->step(), SQLITE_ROW);
    {
        auto inner = cache_.statement(db_, sql);
        EXPECT_NE(&*inner, &*outer);
        EXPECT_EQ(all(*inner), (std::vector<std::int64_t>{1, 2, 3}));
    }
    // Running inner to its end has not moved outer, which still stands on its first row.
    EXPECT_EQ(outer->columnInteger(0), 1);
    EXPECT_EQ(all(*outer), (std::vector<std::int64_t>{2, 3}));
}

// A count reads one row and leaves its statement unfinished; the next count must not keep reading
// the snapshot that statement held.
TEST(FetchStatements, CountsAndFetchesSeeRowsAddedByAnotherConnection) {
    const std::string path = freshStorePath("CountsAndFetchesSeeRowsAddedByAnotherConnection");
    auto coordinator = openStore(libraryModel(), path);
    ASSERT_TRUE(coordinator);
    auto context = privateContext(coordinator);
    NSFetchRequest sorted("Item");
    sorted.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("title", true)});
    on(context, [&] {
        context->insertNewObjectForEntityForName("Item")->setValue("b", "title");
        ASSERT_TRUE(context->save());
        EXPECT_EQ(context->countForFetchRequest(NSFetchRequest("Item")), 1u);
        EXPECT_EQ(titles(context->executeFetchRequest(sorted)), (std::vector<std::string>{"b"}));
    });
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_TRUE(sqliteExecute(db, "INSERT INTO Item (Z_PK, title) VALUES (100, 'a')"));
    sqlite3_close(db);
    on(context, [&] {
        EXPECT_EQ(context->countForFetchRequest(NSFetchRequest("Item")), 2u);
        EXPECT_EQ(titles(context->executeFetchRequest(sorted)), (std::vector<std::string>{"a", "b"}));
    });
}

}  // namespace
