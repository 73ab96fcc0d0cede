#pragma once

#include <sqlite3.h>

#include <string>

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
    std::int64_t columnInteger(int index) const { return sqlite3_column_int64(statement_, index); }
    bool columnIsNull(int index) const { return sqlite3_column_type(statement_, index) == SQLITE_NULL; }
    std::string columnText(int index) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Runs statements without results; false (and the error text) on failure.
bool sqliteExecute(sqlite3* db, const std::string& sql, std::string* errorText = nullptr);
// A name from the model, quoted as an SQL identifier.
std::string quoted(const std::string& identifier);
