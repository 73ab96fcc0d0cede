#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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
    void bindStored(int index, StoredValueRef value);
    void bindStored(int index, const StoredValue& value) { bindStored(index, storedRef(value)); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();
    // The column read back as the given kind (NULL as none).
    Value column(int index, NSAttributeType kind) const;
    StoredValue storedColumn(int index, NSAttributeType kind) const;
    // storedColumn in place: a text holds until the statement steps or resets.
    StoredValueRef storedColumnRef(int index, NSAttributeType kind) const;
    // Whether storedColumn(index, kind) would equal the value, without copying the column.
    bool storedColumnEquals(int index, NSAttributeType kind, StoredValueRef value) const;
    std::int64_t columnInteger(int index) const { return sqlite3_column_int64(statement_, index); }
    bool columnIsNull(int index) const { return sqlite3_column_type(statement_, index) == SQLITE_NULL; }
    std::string columnText(int index) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};

// The prepared statements of one connection by text, each prepared once and reused; the least
// recently used ones beyond a bound are finalised, so texts that vary (IN lists of many lengths) do
// not pile up. A statement in use is reset and unbound when its use ends, so it holds no read
// transaction open afterwards. A text already in use gets a statement of its own for the second use.
class SQLiteStatementCache {
    struct Entry {
        std::unique_ptr<SQLiteStatement> statement;
        std::uint64_t lastUse = 0;
        bool inUse = false;
    };

public:
    class Use {
    public:
        explicit Use(Entry* entry) : statement_(entry->statement.get()), entry_(entry) { entry->inUse = true; }
        explicit Use(std::unique_ptr<SQLiteStatement> own) : statement_(own.get()), own_(std::move(own)) {}
        ~Use() {
            statement_->reset();
            if (entry_) entry_->inUse = false;
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        SQLiteStatement& operator*() const { return *statement_; }
        SQLiteStatement* operator->() const { return statement_; }

    private:
        SQLiteStatement* statement_;
        Entry* entry_ = nullptr;
        std::unique_ptr<SQLiteStatement> own_;
    };

    static constexpr std::size_t kCapacity = 64;

    // The statement for the text on the connection; check ok(): a failed preparation is tried again
    // next time.
    Use statement(sqlite3* db, const std::string& sql);
    std::size_t size() const { return statements_.size(); }
    // Finalises every statement; required before the connection closes.
    void clear() { statements_.clear(); }

private:
    void evictOne();

    std::unordered_map<std::string, Entry> statements_;
    std::uint64_t uses_ = 0;
};

// Runs statements without results; false (and the error text) on failure.
bool sqliteExecute(sqlite3* db, const std::string& sql, std::string* errorText = nullptr);
// A name from the model, quoted as an SQL identifier.
std::string quoted(const std::string& identifier);
// The keys as one JSON array, bound as the one parameter of `IN (SELECT value FROM json_each(?))`, so that
// a statement keeps one text whatever the number of keys.
std::string jsonKeyArray(const std::vector<std::int64_t>& keys);
