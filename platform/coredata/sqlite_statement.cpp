/*
 * Wraps SQLite prepared statements, converting typed values to parameters and columns back to
 * typed values, and keeps a cache of statements keyed by their SQL text. A statement is bound,
 * stepped, read while it stands on a row, then reset before its next run. Parameter indexes count
 * from 1 but column indexes from 0, as in SQLite itself. A failed prepare leaves a null statement
 * handle instead of throwing.
 */
#include "platform/coredata/sqlite_statement.h"

#include <cstring>

SQLiteStatement::SQLiteStatement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK)
        statement_ = nullptr;
}

// Finalizing a null handle does nothing, so a failed prepare needs no check here.
SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(statement_); }

// Booleans are stored as 1 or 0 and dates as seconds since 1970 in a double; column() reverses
// both.
void SQLiteStatement::bind(int index, const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool:
        sqlite3_bind_int64(statement_, index, value.boolValue() ? 1 : 0);
        break;
    case Value::Type::Integer:
        sqlite3_bind_int64(statement_, index, value.integerValue());
        break;
    case Value::Type::Double:
        sqlite3_bind_double(statement_, index, value.doubleValue());
        break;
    case Value::Type::Date:
        sqlite3_bind_double(statement_, index, value.asDate()->timeIntervalSince1970());
        break;
    case Value::Type::String:
    case Value::Type::URL: {
        std::string text = value.stringValue();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because
        // text is destroyed at the end of this case.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Type::Data: {
        const NSData& data = *value.asData();
        sqlite3_bind_blob(statement_, index, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        // Types without a case above are stored as NULL, and no error is raised.
        sqlite3_bind_null(statement_, index);
    }
}

void SQLiteStatement::bindStored(int index, StoredValueRef value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) sqlite3_bind_int64(statement_, index, *i);
    else if (const auto* d = std::get_if<double>(&value)) sqlite3_bind_double(statement_, index, *d);
    else if (const auto* s = std::get_if<std::string_view>(&value))
        sqlite3_bind_text(statement_, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(statement_, index);
}

StoredValue SQLiteStatement::storedColumn(int index, NSAttributeType kind) const {
    return storedCopy(storedColumnRef(index, kind));
}

// A returned string_view points into memory owned by SQLite, so it must be used or copied before
// the statement is stepped, reset or finalized.
StoredValueRef SQLiteStatement::storedColumnRef(int index, NSAttributeType kind) const {
    // As storedColumnEquals: one column call, then the value's own accessors.
    sqlite3_value* column = sqlite3_column_value(statement_, index);
    if (sqlite3_value_type(column) == SQLITE_NULL) return std::monostate{};
    switch (kind) {
    case NSAttributeType::String: {
        const unsigned char* text = sqlite3_value_text(column);
        if (!text) return std::string_view();
        // The size is read after the text call, since that call may convert the value to UTF-8 and
        // change its byte count.
        return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(column)));
    }
    case NSAttributeType::Double:
    case NSAttributeType::Date: return sqlite3_value_double(column);
    case NSAttributeType::Integer64:
    case NSAttributeType::Boolean: return std::int64_t(sqlite3_value_int64(column));
    }
    return std::monostate{};
}

// Compares in place, without building a string. SQL NULL equals only monostate, and the
// alternative held must fit the kind: a double 3.0 against an Integer64 column holding 3 gives
// false.
bool SQLiteStatement::storedColumnEquals(int index, NSAttributeType kind, StoredValueRef value) const {
    // One column call, then the value's own accessors, which skip the per-call statement checks; the
    // statement is only ever used on one thread at a time.
    sqlite3_value* column = sqlite3_column_value(statement_, index);
    if (sqlite3_value_type(column) == SQLITE_NULL) return std::holds_alternative<std::monostate>(value);
    switch (kind) {
    case NSAttributeType::String: {
        const auto* text = std::get_if<std::string_view>(&value);
        if (!text) return false;
        const unsigned char* bytes = sqlite3_value_text(column);
        const auto size = static_cast<std::size_t>(sqlite3_value_bytes(column));
        // Comparing sizes first keeps memcmp within both buffers.
        return bytes && size == text->size() && std::memcmp(bytes, text->data(), size) == 0;
    }
    case NSAttributeType::Double:
    case NSAttributeType::Date: {
        const auto* number = std::get_if<double>(&value);
        return number && *number == sqlite3_value_double(column);
    }
    case NSAttributeType::Integer64:
    case NSAttributeType::Boolean: {
        const auto* number = std::get_if<std::int64_t>(&value);
        return number && *number == sqlite3_value_int64(column);
    }
    }
    return false;
}

int SQLiteStatement::step() { return sqlite3_step(statement_); }

void SQLiteStatement::reset() {
    if (!statement_) return;
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the old bindings, so without this a parameter left unbound in the next
    // run would reuse its previous value.
    sqlite3_clear_bindings(statement_);
}

std::string SQLiteStatement::columnText(int index) const {
    const unsigned char* text = sqlite3_column_text(statement_, index);
    int size = sqlite3_column_bytes(statement_, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

Value SQLiteStatement::column(int index, NSAttributeType kind) const {
    // This must come first because SQLite's typed getters turn NULL into 0 or 0.0, which would
    // look like real data.
    if (columnIsNull(index)) return Value();
    switch (kind) {
    case NSAttributeType::String:
        return columnText(index);
    case NSAttributeType::Integer64:
        return Value(static_cast<long long>(sqlite3_column_int64(statement_, index)));
    case NSAttributeType::Double:
        return sqlite3_column_double(statement_, index);
    case NSAttributeType::Boolean:
        return sqlite3_column_int64(statement_, index) != 0;
    case NSAttributeType::Date:
        return NSDate::dateWithTimeIntervalSince1970(sqlite3_column_double(statement_, index));
    }
    return Value();
}

SQLiteStatementCache::Use SQLiteStatementCache::statement(sqlite3* db, const std::string& sql) {
    auto it = statements_.find(sql);
    // A statement holds one cursor and one set of bindings, so a nested request for the same SQL
    // gets its own uncached statement.
    if (it != statements_.end() && it->second.inUse) return Use(std::make_unique<SQLiteStatement>(db, sql));
    if (it == statements_.end()) {
        // Evicting before inserting keeps the new entry from being chosen. If every entry is in
        // use nothing is evicted, and the cache grows past kCapacity.
        if (statements_.size() >= kCapacity) evictOne();
        it = statements_.emplace(sql, Entry{}).first;
    }
    Entry& entry = it->second;
    // A statement that failed to prepare is tried again on the next request.
    if (!entry.statement || !entry.statement->ok()) entry.statement = std::make_unique<SQLiteStatement>(db, sql);
    entry.lastUse = ++uses_;
    return Use(&entry);
}

// Scans for the unused entry with the smallest lastUse: with 5 (in use), 7 and 9, the entry with 7
// goes.
void SQLiteStatementCache::evictOne() {
    auto oldest = statements_.end();
    for (auto it = statements_.begin(); it != statements_.end(); ++it) {
        if (!it->second.inUse && (oldest == statements_.end() || it->second.lastUse < oldest->second.lastUse)) oldest = it;
    }
    if (oldest != statements_.end()) statements_.erase(oldest);
}

bool sqliteExecute(sqlite3* db, const std::string& sql, std::string* errorText) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // SQLite may fail without supplying a message, hence the fallback to the result code's generic
    // text. On success errorText is left untouched.
    if (rc != SQLITE_OK && errorText) *errorText = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

std::string quoted(const std::string& identifier) { return "\"" + identifier + "\""; }

std::string jsonKeyArray(const std::vector<std::int64_t>& keys) {
    std::string text = "[";
    // The size exceeds 1 once a key follows the bracket, so 3 and 7 give [3,7] and an empty list
    // gives [].
    for (std::int64_t key : keys) text.append(text.size() > 1 ? "," : "").append(std::to_string(key));
    return text.append("]");
}
