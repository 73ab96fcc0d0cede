/*
 * Carries a media report into SQLite rows without managed objects. Stored rows are read with the
 * column list from selectedColumns, readRows turns them into PlainRow values, and mergeIntoPlain
 * walks them beside the report and calls insert, update or remove on a PlainWriter. The order of
 * kReportColumns ties it all together: it gives the SELECT order, the index of each value in a row
 * and the parameter order of the INSERT. No transaction is opened or committed here, so that rests
 * with the caller.
 */
#pragma once

// The plain-statement twins' side of the benchmarks on the generated store: the report's columns, the
// rows a report writes, and prepared statements that insert, update and delete them as the store does.

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "bench/platform_coredata/store_data_set.h"
#include "platform/coredata/ns_persistent_store_coordinator.h"
#include "platform/coredata/sqlite_statement.h"

namespace store_data_set {

// Ties a report key to its SQL column; `kind` tells readRows how to read the column back. The two
// folded columns have an empty key because no report supplies them.
struct Column {
    const char* key;
    const char* attribute;
    NSAttributeType kind;
};
// The report's columns, then the store's own: modification date and the folded twins.
inline const Column kReportColumns[] = {
    {KZMediaItemPropertyPersistentID, "persistentId", NSAttributeType::String},
    {KZMediaItemPropertyDeviceID, "deviceId", NSAttributeType::String},
    {KZMediaItemPropertyTitle, "title", NSAttributeType::String},
    {KZMediaItemPropertyArtist, "artist", NSAttributeType::String},
    {KZMediaItemPropertyAlbumTitle, "albumTitle", NSAttributeType::String},
    {KZMediaItemPropertyGenre, "genre", NSAttributeType::String},
    {KZMediaItemPropertyMediaType, "mediaType", NSAttributeType::Integer64},
    {KZMediaItemPropertyPlaybackDuration, "playbackDuration", NSAttributeType::Double},
    {KZMediaItemPropertyAssetFileSize, "assetFileSize", NSAttributeType::Integer64},
    {KZMediaItemPropertyReleaseDate, "releaseDate", NSAttributeType::Date},
    {KZMediaItemPropertyLibraryInsertionDate, "libraryInsertionDate", NSAttributeType::Date},
    {KZMediaItemPropertyLastPlayedDate, "lastPlayedDate", NSAttributeType::Date},
    {KZMediaItemPropertyPlayCount, "playCount", NSAttributeType::Integer64},
    {KZMediaItemPropertyLastPlayedPosition, "lastPlayedPosition", NSAttributeType::Integer64},
    {KZMediaItemPropertyAssetURL, "playbackUrl", NSAttributeType::String},
    {KZMediaItemPropertyArtworkURL, "artworkUrl", NSAttributeType::String},
    {KZMediaItemPropertyShareState, "shareState", NSAttributeType::Integer64},
    {KZMediaItemPropertyVideoWidth, "videoWidth", NSAttributeType::Integer64},
    {KZMediaItemPropertyVideoHeight, "videoHeight", NSAttributeType::Integer64},
    {KZMediaItemPropertyContainerFileType, "containerFileType", NSAttributeType::Integer64},
    {KZMediaItemPropertyLastModificationDate, "lastModificationDate", NSAttributeType::Date},
    {"", "normalizedTitle", NSAttributeType::String},
    {"", "normalizedAlbumTitle", NSAttributeType::String},
};
constexpr std::size_t kColumnCount = sizeof(kReportColumns) / sizeof(kReportColumns[0]);
// With 23 columns this is index 20, and the folded title and album title follow at 21 and 22. The
// last three entries must therefore stay last and in this order. cloudRow, update and
// mergeIntoPlain also use fixed indexes (0, 2, 4, 9, 10, 11), so a column added before those
// shifts them.
constexpr std::size_t kModificationColumn = kColumnCount - 3;

// A value that is not a string, or a string for which normalization returns nothing, gives an
// empty value.
inline StoredValue foldedForm(const Value& text) {
    if (!text.isString()) return std::monostate{};
    auto folded = KZMediaLibraryCDUtils::normalizedStringForPrefixSearch(*text.asString());
    return folded ? StoredValue(*folded) : StoredValue();
}

// Doubles, dates among them, count as equal within 0.001, so 120.25 and 120.2505 cause no update.
// Other values must match exactly and hold the same alternative: an integer never equals a double
// here.
inline bool sameStored(const StoredValue& a, const StoredValue& b) {
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    if (x && y) return std::abs(*x - *y) < 0.001;
    return a == b;
}

// The row a cloud report writes: its values and a modification date from the later of insertion and
// last play (not before the stored one).
inline std::vector<StoredValue> cloudRow(const ValueDictionary& item, const StoredValue& storedModification) {
    // Columns the report lacks stay empty, which insert binds as they are and update takes as
    // "leave the stored value alone".
    std::vector<StoredValue> row(kColumnCount);
    for (std::size_t c = 0; c < kModificationColumn; ++c) {
        auto found = item.find(kReportColumns[c].key);
        if (found != item.end()) row[c] = storedFromValue(found->second);
    }
    // A reference into the row: when the report has no insertion date, the release date is written
    // as the insertion date too, and then counts towards the modification date.
    StoredValue& inserted = row[10];
    if (std::holds_alternative<std::monostate>(inserted)) inserted = row[9];
    StoredValue modified = inserted;
    const StoredValue& played = row[11];
    if (const auto* p = std::get_if<double>(&played)) {
        const auto* m = std::get_if<double>(&modified);
        if (!m || *p > *m) modified = played;
    }
    const auto* stored = std::get_if<double>(&storedModification);
    const auto* m = std::get_if<double>(&modified);
    // Insertion on day 700 and last play on day 1000 give day 1000. If the stored date is day
    // 1100, the column stays empty and update keeps day 1100. With neither date known it stays
    // empty as well.
    if (m && !(stored && *stored > *m)) row[kModificationColumn] = modified;
    return row;
}

// The folded twins of the titles, for a row whose titles are written.
inline void foldTitles(std::vector<StoredValue>& row, const ValueDictionary& item) {
    if (item.count(KZMediaItemPropertyTitle)) row[kModificationColumn + 1] = foldedForm(item.at(KZMediaItemPropertyTitle));
    if (item.count(KZMediaItemPropertyAlbumTitle)) {
        row[kModificationColumn + 2] = foldedForm(item.at(KZMediaItemPropertyAlbumTitle));
    }
}

// `key` is the row's Z_PK; `values` has one slot for each entry of kReportColumns, at the same
// index.
struct PlainRow {
    std::int64_t key;
    std::vector<StoredValue> values;
};

// Writes report items as rows with prepared statements, as the store would.
class PlainWriter {
public:
    PlainWriter(sqlite3* db, NSPersistentStoreCoordinatorPtr coordinator)
        : db_(db),
          coordinator_(std::move(coordinator)),
          removeEntries_(db, "DELETE FROM MediaGroupEntry WHERE item = ?"),
          removeToEvents_(db, "DELETE FROM MediaShareToEvent WHERE shareItem = ?"),
          removeFromEvents_(db, "DELETE FROM MediaShareFromEvent WHERE shareItem = ?"),
          remove_(db, "DELETE FROM MediaItem WHERE Z_PK = ?") {}

    void insert(const ValueDictionary& item) {
        // The INSERT text names every column, so one statement, built on first use, serves all
        // items.
        if (!insert_) {
            std::string columns = "Z_PK", marks = "?";
            for (const auto& column : kReportColumns) {
                columns += std::string(", ") + column.attribute;
                marks += ", ?";
            }
            insert_ = std::make_unique<SQLiteStatement>(db_, "INSERT INTO MediaItem (" + columns + ") VALUES (" + marks + ")");
        }
        static const auto entity = coordinator_->managedObjectModel()->entityNamed("MediaItem");
        // Keys are reserved through the coordinator instead of being left to SQLite's own
        // numbering.
        insert_->bind(1, Value(static_cast<long long>(coordinator_->reservePrimaryKey(*entity))));
        auto row = cloudRow(item, StoredValue());
        foldTitles(row, item);
        // SQLite parameters count from 1 and the first is Z_PK, so column c goes to c + 2. All are
        // bound on each call, empty ones included, so no value carries over from the item before.
        for (std::size_t c = 0; c < kColumnCount; ++c) insert_->bindStored(static_cast<int>(c + 2), row[c]);
        insert_->step();
        insert_->reset();
    }

    void update(const PlainRow& stored, const ValueDictionary& item) {
        auto row = cloudRow(item, stored.values[kModificationColumn]);
        // Folding is done only when a title or album title differs; otherwise columns 21 and 22
        // stay empty and are skipped below.
        if (!sameStored(row[2], stored.values[2]) || !sameStored(row[4], stored.values[4])) foldTitles(row, item);
        std::vector<std::size_t> changed;
        std::string signature;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            // An empty value never overwrites a stored one, so an update cannot clear a column.
            if (std::holds_alternative<std::monostate>(row[c]) || sameStored(row[c], stored.values[c])) continue;
            changed.push_back(c);
            // The changed indexes name the statement: a new title whose folded form also differs
            // gives "2,21,". The comma keeps columns 1 and 2 apart from column 12.
            signature += std::to_string(c) + ",";
        }
        if (changed.empty()) return;
        auto& statement = updates_[signature];
        if (!statement) {
            std::string assignments;
            for (std::size_t c : changed) assignments += (assignments.empty() ? "" : ", ") + std::string(kReportColumns[c].attribute) + " = ?";
            statement = std::make_unique<SQLiteStatement>(db_, "UPDATE MediaItem SET " + assignments + " WHERE Z_PK = ?");
        }
        // Values are bound in the order the assignments were written, which is ascending for a
        // given signature; the key takes the parameter after the last of them.
        int index = 1;
        for (std::size_t c : changed) statement->bindStored(index++, row[c]);
        statement->bind(index, Value(static_cast<long long>(stored.key)));
        statement->step();
        statement->reset();
    }

    void remove(std::int64_t key) {
        // Rows that refer to the item go first and the item itself last, so no entry or share
        // event is left pointing at a deleted key.
        for (SQLiteStatement* statement : {&removeEntries_, &removeToEvents_, &removeFromEvents_, &remove_}) {
            statement->bind(1, Value(static_cast<long long>(key)));
            statement->step();
            statement->reset();
        }
    }

private:
    // Not closed here; the connection must outlive the writer, whose statements run on it.
    sqlite3* db_;
    NSPersistentStoreCoordinatorPtr coordinator_;
    std::unique_ptr<SQLiteStatement> insert_;
    // One UPDATE for each distinct set of changed columns, kept for the writer's lifetime.
    std::map<std::string, std::unique_ptr<SQLiteStatement>> updates_;
    SQLiteStatement removeEntries_, removeToEvents_, removeFromEvents_, remove_;
};

// Z_PK comes first, so table column c is result column c + 1, as readRows expects.
inline std::string selectedColumns() {
    std::string columns = "Z_PK";
    for (const auto& column : kReportColumns) columns += std::string(", ") + column.attribute;
    return columns;
}

inline std::vector<PlainRow> readRows(SQLiteStatement& select) {
    std::vector<PlainRow> rows;
    while (select.step() == SQLITE_ROW) {
        PlainRow row{select.columnInteger(0), std::vector<StoredValue>(kColumnCount)};
        for (std::size_t c = 0; c < kColumnCount; ++c) row.values[c] = select.storedColumn(static_cast<int>(c + 1), kReportColumns[c].kind);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Merges a report sorted by persistent id with rows in the same order: new ones inserted, matched ones
// updated, the rest deleted when `deleteUnreported`.
inline void mergeIntoPlain(const std::vector<ValueDictionary>& report, const std::vector<PlainRow>& rows,
                    PlainWriter& writer, bool deleteUnreported) {
    // `s` only moves forward, so both sides must be in ascending std::string order with unique
    // ids. A repeated id in the report would be inserted the second time, its row having been
    // passed already.
    std::size_t s = 0;
    auto idOf = [](const PlainRow& row) -> const std::string& { return std::get<std::string>(row.values[0]); };
    for (const auto& item : report) {
        const std::string& id = persistentIdOf(item);
        // With rows 10, 20, 30 and a report of 10 and 25, 10 is updated, 20 is passed here (and
        // deleted if asked), 25 is inserted, and 30 is left for the final loop.
        while (s < rows.size() && idOf(rows[s]) < id) {
            if (deleteUnreported) writer.remove(rows[s].key);
            ++s;
        }
        if (s < rows.size() && idOf(rows[s]) == id) {
            writer.update(rows[s++], item);
        } else {
            writer.insert(item);
        }
    }
    // Rows beyond the last reported id; an empty report with `deleteUnreported` removes every row
    // given.
    for (; deleteUnreported && s < rows.size(); ++s) writer.remove(rows[s].key);
}

}  // namespace store_data_set
