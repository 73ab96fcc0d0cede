// The media store against prepared SQLite statements on one store generated once: 50,000 items on five
// devices with accented titles and 300 groups with entries. Each case has a plain-statement twin that
// does the same reads and writes on the same file in the same run, so the ratio of the two is the
// store's overhead:
// - query: every item sorted by title, wrapped as a store-backed item, five properties read from each;
// - reconciliation: one cloud device's 3,000 items fetched by persistent id and merged with a report
//   (10% changed, 1% new, 1% gone) through the reconciliation property rules, one save;
// - delta: 100 of those items fetched by persistent id, updated through the rules, one save.
// Both twins of a case leave the store in the same state, so the next report applies to either.
// The store's work runs on the calling thread (its queue is entered synchronously), so the CPU times
// of the twins compare even on a busy machine.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "bench/platform_coredata/store_data_set.h"
#include "bench/platform_coredata/store_plain_statements.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/sqlite_statement.h"
#include "platform/foundation/ns_bundle.h"

namespace {

using namespace store_data_set;

constexpr int kDeltaItems = 100;

// Removes the generated store at exit.
struct StoreFile {
    std::string path;
    ~StoreFile() {
        // The empty suffix is the database itself, the other two are SQLite's write-ahead log and
        // its shared-memory index. Removing a file that does not exist is no error here.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    }
};

// The state shared by the store cases and their plain twins: one file, reached through the context
// on one side and through db on the other. cloudItems mirrors the cloud device's rows so that a
// report can be made without reading the store.
struct Fixture {
    std::string path;
    NSPersistentStoreCoordinatorPtr coordinator;
    NSManagedObjectContextPtr context;
    sqlite3* db = nullptr;
    // What the store holds for the cloud device, as reported, sorted by persistent id.
    std::vector<ValueDictionary> cloudItems;
    // Raised before each new item is made, so a number is not given out twice.
    int nextCloudId = 0;
    // Counts the reports of both kinds together; it shifts which items the next report touches and
    // goes into their new values.
    int round = 0;
};

// Built on the first call and then kept for the whole process, so a case starts from the data that
// the cases before it left. The process id in the file name keeps runs at the same time apart.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        registerDevices();
        f.path = std::filesystem::temp_directory_path().string() + "/mirovo-store-bench-" + std::to_string(getpid()) +
                 ".sqlite";
        auto model = NSManagedObjectModel::modelWithContentsOfFile(
            NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd"));
        f.coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
        f.coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", NSURL::fileURLWithPath(f.path), {}, nullptr);
        f.context =
            NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, DispatchQueue::create("bench"));
        // The context has a private queue, so even its set-up goes through a block on that queue.
        f.context->performBlockAndWait([&] { f.context->setPersistentStoreCoordinator(f.coordinator); });
        DataSet set = writeDataSet(f.context);
        f.cloudItems = std::move(set.cloudItems);
        f.nextCloudId = set.nextCloudId;
        // This static is complete before the outer f is, and statics are destroyed in reverse
        // order, so the fixture gives up its context and coordinator before the files are removed.
        static StoreFile file{f.path};
        sqlite3_open_v2(f.path.c_str(), &f.db, SQLITE_OPEN_READWRITE, nullptr);
        // Waits up to 30 seconds for a lock held by the store's own connection, where SQLite would
        // otherwise report the file busy at once.
        sqlite3_busy_timeout(f.db, 30000);
        // The setting holds for this connection only. It decides how often SQLite syncs to disk,
        // so the commit times of the plain twins depend on it.
        sqliteExecute(f.db, "PRAGMA synchronous=NORMAL");
        return f;
    }();
    return f;
}

// Drops the objects the context has registered, so that the next iteration has to fetch them
// again. It also matters to the plain twins: they write to the file without the context knowing,
// and an emptied context has no old values left to show.
void resetContext(Fixture& f) {
    f.context->performBlockAndWait([&] { f.context->reset(); });
}

// ---- query --------------------------------------------------------------------------------------

const char* const kQueryProperties[] = {KZMediaItemPropertyTitle, KZMediaItemPropertyArtist,
                                        KZMediaItemPropertyPlaybackDuration, KZMediaItemPropertyMediaType,
                                        KZMediaItemPropertyAssetFileSize};

void StoreQueryAllItemsByTitle(benchmark::State& state) {
    Fixture& f = fixture();
    auto request = NSFetchRequest::fetchRequestWithEntityName("MediaItem");
    request->setSortDescriptors({*KZMediaLibraryCDUtils::sortDescriptorForEntity("MediaItem", KZMediaItemPropertyTitle, 0)});
    for (auto _ : state) {
        // The items vector lives inside the block, so wrapping the objects and letting go of the
        // wrappers are both timed. The plain twin likewise frees its rows within its timed
        // iteration.
        f.context->performBlockAndWait([&] {
            std::vector<KZMediaItemPtr> items;
            for (const auto& object : f.context->executeFetchRequest(*request)) {
                items.push_back(KZMediaItemCD::initWithManagedObject(object));
            }
            std::size_t present = 0;
            for (const auto& item : items) {
                for (const char* key : kQueryProperties) present += item->valueForProperty(key).isNone() ? 0 : 1;
            }
            // Uses the count, so that the compiler cannot drop the property reads that lead to it.
            benchmark::DoNotOptimize(present);
        });
        state.PauseTiming();
        resetContext(f);
        state.ResumeTiming();
    }
}
BENCHMARK(StoreQueryAllItemsByTitle)->Unit(benchmark::kMillisecond);

void PlainQueryAllItemsByTitle(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Titles that normalise to the same text are ordered by Z_PK, which makes the order the
        // same on every run. The five columns after the key are the properties of
        // kQueryProperties, in that order.
        SQLiteStatement select(f.db, "SELECT Z_PK, title, artist, playbackDuration, mediaType, assetFileSize FROM MediaItem "
                                     "ORDER BY normalizedTitle, Z_PK");
        std::vector<std::pair<std::int64_t, std::vector<Value>>> rows;
        while (select.step() == SQLITE_ROW) {
            rows.emplace_back(select.columnInteger(0),
                              std::vector<Value>{select.column(1, NSAttributeType::String),
                                                 select.column(2, NSAttributeType::String),
                                                 select.column(3, NSAttributeType::Double),
                                                 select.column(4, NSAttributeType::Integer64),
                                                 select.column(5, NSAttributeType::Integer64)});
        }
        std::size_t present = 0;
        for (const auto& row : rows) {
            for (const auto& value : row.second) present += value.isNone() ? 0 : 1;
        }
        benchmark::DoNotOptimize(present);
    }
}
BENCHMARK(PlainQueryAllItemsByTitle)->Unit(benchmark::kMillisecond);

// ---- reports ------------------------------------------------------------------------------------

// The next report of the cloud device: every stored item, 10% with new playback values, 1% gone and
// 1% new. The fixture takes it as the stored state, since either twin stores exactly this.
std::vector<ValueDictionary> nextCloudReport(Fixture& f) {
    // With 3,000 items a report leaves out 30, changes 300 and adds 30, so the device stays at
    // 3,000 however many rounds are run.
    const int round = ++f.round;
    std::vector<ValueDictionary> report;
    for (std::size_t i = 0; i < f.cloudItems.size(); ++i) {
        // In round 1 this leaves out items 49, 149, 249 and so on. Here i + round ends in 0, while
        // a changed item needs it to end in 3, so no item is picked for both.
        if ((i + round) % 100 == 50) continue;
        ValueDictionary item = f.cloudItems[i];
        if ((i + round) % 10 == 3) {
            // The count goes up from the stored value, so a changed item differs from the store in
            // every round. In round 2, item 11 is changed and gets position 2011.
            item[KZMediaItemPropertyPlayCount] = Value(item[KZMediaItemPropertyPlayCount].integerValue() + 1);
            item[KZMediaItemPropertyLastPlayedDate] = Value(day(1200 + round));
            item[KZMediaItemPropertyLastPlayedPosition] = Value(round * 1000 + static_cast<int>(i));
        }
        report.push_back(std::move(item));
    }
    // Taken from the size before the removals, which is why as many items come as go: 3,000 / 100
    // = 30.
    const std::size_t added = f.cloudItems.size() / 100;
    for (std::size_t n = 0; n < added; ++n) {
        // A new id is a stored item's id with the round appended, so it sorts close after that
        // item and the inserts are spread over the device instead of gathering at its end. For n =
        // 2 in round 3 the neighbour is item 221. The round in the suffix keeps the id apart if
        // the same neighbour comes up again later.
        const std::size_t neighbour = (n * 100 + round * 7) % f.cloudItems.size();
        const std::string id = persistentIdOf(f.cloudItems[neighbour]) + "-" + std::to_string(round);
        report.push_back(reportedItem(kCloud, id, ++f.nextCloudId));
    }
    // The new items were appended at the end, and the merge walks report and stored rows side by
    // side, so the report has to be put back in id order.
    std::sort(report.begin(), report.end(), [](const ValueDictionary& a, const ValueDictionary& b) {
        return *a.at(KZMediaItemPropertyPersistentID).asString() < *b.at(KZMediaItemPropertyPersistentID).asString();
    });
    // From here on the mirror is ahead of the store until the caller has merged the report, so
    // each report taken must also be merged.
    f.cloudItems = report;
    return report;
}

// 100 of the cloud device's items played again, spread over the device.
std::vector<ValueDictionary> nextDeltaReport(Fixture& f) {
    const int round = ++f.round;
    std::vector<ValueDictionary> report;
    // For 3,000 items the stride is 30, and in round 31 the entry n = 2 is item 2 * 30 + 31 % 30 =
    // 61. The device must hold at least kDeltaItems items, or the stride would be zero and the
    // remainder undefined.
    const std::size_t stride = f.cloudItems.size() / kDeltaItems;
    for (int n = 0; n < kDeltaItems; ++n) {
        // A reference, so the mirror is updated in place. The ids stay as they are, and with them
        // the order of cloudItems.
        ValueDictionary& stored = f.cloudItems[n * stride + round % stride];
        stored[KZMediaItemPropertyPlayCount] = Value(stored[KZMediaItemPropertyPlayCount].integerValue() + 1);
        stored[KZMediaItemPropertyLastPlayedDate] = Value(day(1200 + round));
        stored[KZMediaItemPropertyLastPlayedPosition] = Value(round * 1000 + n);
        // Carries the two identifying properties and the three playback values only, unlike the
        // full items of a cloud report.
        report.push_back({{KZMediaItemPropertyPersistentID, stored[KZMediaItemPropertyPersistentID]},
                          {KZMediaItemPropertyDeviceID, Value(kCloud)},
                          {KZMediaItemPropertyPlayCount, stored[KZMediaItemPropertyPlayCount]},
                          {KZMediaItemPropertyLastPlayedDate, stored[KZMediaItemPropertyLastPlayedDate]},
                          {KZMediaItemPropertyLastPlayedPosition, stored[KZMediaItemPropertyLastPlayedPosition]}});
    }
    return report;
}

// ---- the store ----------------------------------------------------------------------------------

// Merges a report sorted by persistent id with the stored objects in the same order: new ones
// inserted, matched ones updated, the rest deleted when `deleteUnreported`.
void mergeIntoStore(Fixture& f, const std::vector<ValueDictionary>& report, const NSFetchRequest& request,
                    bool deleteUnreported) {
    const Value tags{ValueDictionary{}};
    // The request must sort by persistent id, ascending, as the report does; otherwise the single
    // pass below would take stored objects for missing ones. The caller must already be on the
    // context's queue.
    auto stored = f.context->executeFetchRequest(request);
    std::size_t s = 0;
    for (const auto& item : report) {
        const std::string& id = persistentIdOf(item);
        std::string storedId;
        // Passes the stored objects that sort before this item. With a, b, d stored and b, c
        // reported: a is passed, b matches, c is inserted because d is already beyond it, and d is
        // left for the loop at the end. If an id is stored twice and reported once, the first
        // object is updated and the second counts as unreported.
        while (s < stored.size() && (storedId = stored[s]->valueForKey("persistentId").stringValue()) < id) {
            if (deleteUnreported) f.context->deleteObject(stored[s]);
            ++s;
        }
        // The index is tested again because the loop above may have stopped at the end of the
        // list, with storedId still holding the last object's id.
        if (s < stored.size() && storedId == id) {
            // The flag given to the rules is true for an object that was already stored and false
            // for one just inserted.
            KZMediaItemCD::updatePropertiesInManagedObject(
                KZMediaLibraryCDUtils::modifiedReconciliationPropertiesFromProperties(item, true, stored[s], tags),
                stored[s]);
            ++s;
        } else {
            auto object = f.context->insertNewObjectForEntityForName("MediaItem");
            KZMediaItemCD::setPropertiesInManagedObject(
                KZMediaLibraryCDUtils::modifiedReconciliationPropertiesFromProperties(item, false, object, tags), object);
        }
    }
    // What is left sorts after the last reported id. With an empty report that is every fetched
    // object.
    for (; deleteUnreported && s < stored.size(); ++s) f.context->deleteObject(stored[s]);
    // One save for the whole merge, to match the single transaction of the plain twin.
    f.context->save();
}

void StoreReconcileDevice(benchmark::State& state) {
    Fixture& f = fixture();
    auto request = NSFetchRequest::fetchRequestWithEntityName("MediaItem");
    request->setPredicate(NSPredicate::predicateWithFormat("%K == %@", {"deviceId", kCloud}));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("persistentId", true)});
    for (auto _ : state) {
        // Making the report is the bench's own work and stays out of the time; fetch, merge and
        // save are what is measured.
        state.PauseTiming();
        auto report = nextCloudReport(f);
        state.ResumeTiming();
        f.context->performBlockAndWait([&] { mergeIntoStore(f, report, *request, true); });
        state.PauseTiming();
        resetContext(f);
        state.ResumeTiming();
    }
}
BENCHMARK(StoreReconcileDevice)->Unit(benchmark::kMillisecond);

void StoreDelta(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto report = nextDeltaReport(f);
        std::sort(report.begin(), report.end(),
                  [](const auto& a, const auto& b) { return persistentIdOf(a) < persistentIdOf(b); });
        state.ResumeTiming();
        f.context->performBlockAndWait([&] {
            // The id list and the request are built inside the timed part, as the plain twin
            // builds and binds its statement there.
            Value::Array ids;
            for (const auto& item : report) ids.push_back(item.at(KZMediaItemPropertyPersistentID));
            NSFetchRequest request("MediaItem");
            request.setPredicate(
                NSPredicate::predicateWithFormat("%K == %@ AND %K IN %@", {"deviceId", kCloud, "persistentId", Value(ids)}));
            request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("persistentId", true)});
            // An item missing from a delta is merely unchanged, so nothing may be deleted.
            mergeIntoStore(f, report, request, false);
        });
        state.PauseTiming();
        resetContext(f);
        state.ResumeTiming();
    }
}
BENCHMARK(StoreDelta)->Unit(benchmark::kMillisecond);

// ---- plain statements ---------------------------------------------------------------------------

void PlainReconcileDevice(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto report = nextCloudReport(f);
        state.ResumeTiming();
        // Takes the write lock before the rows are read, so no other connection can change them
        // between the read and the writes.
        sqliteExecute(f.db, "BEGIN IMMEDIATE");
        {
            SQLiteStatement select(f.db, "SELECT " + selectedColumns() +
                                             " FROM MediaItem WHERE deviceId = ? ORDER BY persistentId, Z_PK");
            select.bind(1, kCloud);
            // The rows are collected before the first write, so the merge works on a finished list
            // and not on a query still running over the table it changes.
            auto rows = readRows(select);
            PlainWriter writer(f.db, f.coordinator);
            // The inner block ends here, so the statement and the writer are destroyed before
            // COMMIT and whatever their destructors do still belongs to the transaction.
            mergeIntoPlain(report, rows, writer, true);
        }
        sqliteExecute(f.db, "COMMIT");
    }
}
BENCHMARK(PlainReconcileDevice)->Unit(benchmark::kMillisecond);

void PlainDelta(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto report = nextDeltaReport(f);
        std::sort(report.begin(), report.end(),
                  [](const auto& a, const auto& b) { return persistentIdOf(a) < persistentIdOf(b); });
        state.ResumeTiming();
        sqliteExecute(f.db, "BEGIN IMMEDIATE");
        {
            std::string marks;
            // Three items give "?, ?, ?". Only the marks become part of the SQL text; the ids
            // themselves are bound.
            for (std::size_t i = 0; i < report.size(); ++i) marks += i ? ", ?" : "?";
            SQLiteStatement select(f.db, "SELECT " + selectedColumns() + " FROM MediaItem WHERE deviceId = ? AND persistentId IN (" +
                                             marks + ") ORDER BY persistentId, Z_PK");
            select.bind(1, kCloud);
            // SQLite counts parameters from 1 and the first is the device, so the 100 ids take
            // parameters 2 to 101.
            for (std::size_t i = 0; i < report.size(); ++i) select.bind(static_cast<int>(i + 2), report[i].at(KZMediaItemPropertyPersistentID));
            auto rows = readRows(select);
            PlainWriter writer(f.db, f.coordinator);
            mergeIntoPlain(report, rows, writer, false);
        }
        sqliteExecute(f.db, "COMMIT");
    }
}
BENCHMARK(PlainDelta)->Unit(benchmark::kMillisecond);

}  // namespace
