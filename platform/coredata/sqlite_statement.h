#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/coredata/ns_managed_object_model.h"
#include "platform/coredata/stored_value.h"
#include "platform/foundation/value.h"

// A prepared statement; values from outside are only ever bound, never spliced into the text.
class SQLiteStatement {
public:
    SQLiteStatement(sqlite3* db, const std::string& sql);
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    // Binds 1-based; none, null, arrays and dictionaries bind NULL; dates bind their seconds since 1970;
    // URLs their absolute string; booleans 0 or 1.
    void bind(int index, const Value& value);
    void bindStored(int index, const StoredValue& value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();
    // The column read back as the given kind (NULL as none).
    Value column(int index, NSAttributeType kind) const;
    StoredValue storedColumn(int index, NSAttributeType kind) const;
    // Whether storedColumn(index, kind) would equal the value, without copying the column.
    bool storedColumnEquals(int index, NSAttributeType kind, const StoredValue& value) const;
    std::int64_t columnInteger(int index) const { return sqlite3_column_int64(statement_, index); }
    bool columnIsNull(int index) const { return sqlite3_column_type(statement_, index) == SQLITE_NULL; }
    std::string columnText(int index) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};

// The prepared statements of one connection by text, each prepared once and reused. A statement in
// use is reset and unbound when its use ends, so it holds no read transaction open afterwards. One
// use of a text at a time.
class SQLiteStatementCache {
public:
    class Use {
    public:
        explicit Use(SQLiteStatement* statement) : statement_(statement) {}
        ~Use() {
            if (statement_) statement_->reset();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        SQLiteStatement& operator*() const { return *statement_; }
        SQLiteStatement* operator->() const { return statement_; }

    private:
        SQLiteStatement* statement_;
    };

    // The statement for the text on the connection; check ok(): a failed preparation is tried again
    // next time.
    Use statement(sqlite3* db, const std::string& sql);
    // Finalises every statement; required before the connection closes.
    void clear() { statements_.clear(); }

private:
    std::unordered_map<std::string, std::unique_ptr<SQLiteStatement>> statements_;
};

// Runs statements without results; false (and the error text) on failure.
bool sqliteExecute(sqlite3* db, const std::string& sql, std::string* errorText = nullptr);
// A name from the model, quoted as an SQL identifier.
std::string quoted(const std::string& identifier);
