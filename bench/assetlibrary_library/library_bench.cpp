// The library service against plain SQLite statements on one generated store (50,000 items on five
// devices, 300 groups; the cloud device's 3,000 items lie in 100 of them, and a fifth of all items
// share a global persistent id with one other item). Each case has a plain-statement twin doing the
// same reads and writes on the same file in the same run:
// - query: every item sorted by title from the main queue until the completion has read five
//   properties of each result, plain and auto-virtualised (45,000 results); the twin selects the same
//   rows and columns. The main thread's share of the process time is reported as mainQueueShare;
// - reconciliation: the cloud device's full report (3,000 items in 100 groups), unchanged and with 10%
//   of the items played again, until the completion and, when something changed, the change
//   notification have run; the twin reads the device's items, groups, entries, participants and
//   share events and writes the changed rows;
// - delta: 100 items (80 played again, 20 deleted) until completion and notification; the twin reads
//   the items, the groups and share events of the active ones, and writes the changed rows.
// Time is wall time; CPU is the whole process's CPU time, which counts the library's queues too and
// is the figure to compare on a busy machine. The query cases also report the process time of their
// first run (firstRunMs) and the mean of the later ones (laterRunsMs).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "bench/platform_coredata/store_data_set.h"
#include "bench/platform_coredata/store_plain_statements.h"
#include "platform/coredata/sqlite_statement.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

using namespace store_data_set;

constexpr int kSharedCopyPairs = 5000;
constexpr int kCloudGroups = 100;
constexpr int kDeltaActive = 80;
constexpr int kDeltaDeleted = 20;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Removes the generated home at exit.
struct HomeFolder {
    std::string path;
    ~HomeFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct Fixture {
    std::shared_ptr<KZMediaLibrary> library;
    sqlite3* db = nullptr;
    std::vector<ValueDictionary> cloudItems;
    std::vector<Group> cloudGroups;
    int round = 0;
    int changeNotifications = 0;
};

// Made once and never destroyed: the library's queues may still run while the process exits.
Fixture& fixture() {
    static Fixture& f = *[] {
        auto* made = new Fixture;
        Fixture& f = *made;
        DispatchQueue::markMainThread();
        static HomeFolder home{std::filesystem::temp_directory_path().string() + "/mirovo-library-bench-" +
                               std::to_string(getpid())};
        std::filesystem::create_directories(home.path);
        NSSetHomeDirectory(home.path);
        NSUserDefaults::resetStandardUserDefaults();
        registerDevices();

        const NSURL storeURL = KZMediaLibrary::persistentStoreURL(false);
        KZMediaLibrary::ensureWriteableDirectoryExistsForFileURL(storeURL);
        {
            auto model = NSManagedObjectModel::modelWithContentsOfFile(
                NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd"));
            auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
            coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", storeURL, {}, nullptr);
            auto context = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType,
                                                                           DispatchQueue::create("bench.generator"));
            context->performBlockAndWait([&] { context->setPersistentStoreCoordinator(coordinator); });
            DataSet set = writeDataSet(context, {kCloudGroups, true, kSharedCopyPairs});
            f.cloudItems = std::move(set.cloudItems);
            f.cloudGroups = std::move(set.cloudGroups);
        }
        f.library = KZMediaLibrary::init();
        NSNotificationCenter::defaultCenter().addObserver(&f, KZMediaLibraryDidChangeNotification, Value(),
                                                          [&f = f](const NSNotification&) { ++f.changeNotifications; });
        sqlite3_open_v2(storeURL.path().c_str(), &f.db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(f.db, 30000);
        sqliteExecute(f.db, "PRAGMA synchronous=NORMAL");
        return made;
    }();
    return f;
}

// Drops what the main and fetch contexts hold, so each run starts from the store.
void resetContexts(Fixture& f) {
    f.library->mainQueueContext()->reset();
    f.library->fetchQueue()->sync([&] { f.library->fetchQueueContext()->reset(); });
}

// Pumps the main run loop until the condition holds; a run that cannot finish ends the benchmark.
void pumpUntil(benchmark::State& state, const std::function<bool()>& condition) {
    if (!runMainRunLoopUntil(condition, std::chrono::seconds(120))) state.SkipWithError("no completion");
}

const char* const kReadProperties[] = {KZMediaItemPropertyTitle, KZMediaItemPropertyArtist,
                                       KZMediaItemPropertyPlaybackDuration, KZMediaItemPropertyMediaType,
                                       KZMediaItemPropertyAssetFileSize};

KZStringList allDevices() {
    KZStringList ids;
    for (const auto& share : kDeviceShares) ids.push_back(share.identifier);
    return ids;
}

std::size_t presentProperties(const std::vector<KZMediaEntityPtr>& results) {
    std::size_t present = 0;
    for (const auto& entity : results) {
        for (const char* key : kReadProperties) present += entity->valueForProperty(key).isNone() ? 0 : 1;
    }
    return present;
}

// ---- query --------------------------------------------------------------------------------------

// The process time of a case's first run apart from its later ones: the library's first query reads
// every row into its cache, the later ones find them there.
struct RunSplit {
    double first = 0, later = 0;
    int runs = 0;
    void add(double seconds) { (runs++ == 0 ? first : later) += seconds; }
    void report(benchmark::State& state) const {
        state.counters["firstRunMs"] = first * 1e3;
        state.counters["laterRunsMs"] = runs > 1 ? later * 1e3 / (runs - 1) : 0;
    }
};

// Runs the query as the argument says (0 plain, 1 auto-virtualised) until the completion has read the
// results.
void LibraryExecuteQueryAllItems(benchmark::State& state) {
    Fixture& f = fixture();
    const bool virtualised = state.range(0) != 0;
    auto query = KZMediaQuery::queryForAllItemsFromDevices(allDevices(), KZMediaItemPropertyTitle);
    double mainSeconds = 0, allSeconds = 0;
    RunSplit split;
    std::size_t count = 0;
    for (auto _ : state) {
        const double main0 = threadSeconds(), all0 = processSeconds();
        bool done = false;
        auto completion = [&](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
            count = results ? results->size() : 0;
            benchmark::DoNotOptimize(results ? presentProperties(*results) : 0);
            done = true;
        };
        if (virtualised) {
            f.library->executeQuery(query, true, std::nullopt, completion);
        } else {
            f.library->executeQuery(query, completion);
        }
        pumpUntil(state, [&] { return done; });
        mainSeconds += threadSeconds() - main0;
        allSeconds += processSeconds() - all0;
        split.add(processSeconds() - all0);
        state.PauseTiming();
        resetContexts(f);
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(count);
    state.counters["mainQueueShare"] = allSeconds > 0 ? mainSeconds / allSeconds : 0;
    split.report(state);
}

void PlainQueryAllItems(benchmark::State& state) {
    Fixture& f = fixture();
    std::string marks;
    for (int d = 0; d < kDeviceCount; ++d) marks += d ? ", ?" : "?";
    RunSplit split;
    std::size_t count = 0;
    for (auto _ : state) {
        const double all0 = processSeconds();
        {
            // The rows are let go inside the run, as the timing counts them.
            SQLiteStatement select(f.db,
                                   "SELECT Z_PK, title, artist, playbackDuration, mediaType, assetFileSize FROM "
                                   "MediaItem WHERE deviceId IN (" +
                                       marks + ") ORDER BY normalizedTitle, Z_PK");
            for (int d = 0; d < kDeviceCount; ++d) select.bind(d + 1, Value(kDeviceShares[d].identifier));
            std::vector<std::pair<std::int64_t, std::vector<Value>>> rows;
            while (select.step() == SQLITE_ROW) {
                rows.emplace_back(
                    select.columnInteger(0),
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
            count = rows.size();
        }
        split.add(processSeconds() - all0);
    }
    state.counters["items"] = static_cast<double>(count);
    split.report(state);
}

// ---- reports ------------------------------------------------------------------------------------

// The cloud device's full report: every stored item, one in ten of them played again when `changed`. The fixture takes it as the stored state, since either twin stores exactly this.
std::vector<ValueDictionary> nextFullReport(Fixture& f, bool changed) {
    const int round = ++f.round;
    if (changed) {
        for (std::size_t i = 0; i < f.cloudItems.size(); ++i) {
            if ((i + round) % 10 != 3) continue;
            ValueDictionary& item = f.cloudItems[i];
            item[KZMediaItemPropertyPlayCount] = Value(item[KZMediaItemPropertyPlayCount].integerValue() + 1);
            item[KZMediaItemPropertyLastPlayedDate] = Value(day(1200 + round));
            item[KZMediaItemPropertyLastPlayedPosition] = Value(round * 1000 + static_cast<int>(i));
        }
    }
    return f.cloudItems;
}

struct Delta {
    std::vector<ValueDictionary> active;
    std::vector<ValueDictionary> deleted;
};

// 80 items played again and 20 gone, spread over the device; the gone ones leave the fixture's state.
// Each delta deletes some of the cloud device's items; a run that has used them up ends the benchmark.
bool deltaItemsLeft(benchmark::State& state, const Fixture& f) {
    if (f.cloudItems.size() >= kDeltaActive + kDeltaDeleted) return true;
    state.SkipWithError("the cloud device's items are used up: fewer repetitions");
    return false;
}

Delta nextDelta(Fixture& f) {
    const int round = ++f.round;
    Delta delta;
    const std::size_t stride = f.cloudItems.size() / (kDeltaActive + kDeltaDeleted);
    std::vector<std::size_t> gone;
    for (int n = 0; n < kDeltaActive + kDeltaDeleted; ++n) {
        const std::size_t index = n * stride + round % stride;
        ValueDictionary& stored = f.cloudItems[index];
        if (n % 5 == 4) {
            delta.deleted.push_back({{KZMediaItemPropertyPersistentID, stored[KZMediaItemPropertyPersistentID]},
                                     {KZMediaItemPropertyDeviceID, Value(kCloud)}});
            gone.push_back(index);
            continue;
        }
        stored[KZMediaItemPropertyPlayCount] = Value(stored[KZMediaItemPropertyPlayCount].integerValue() + 1);
        stored[KZMediaItemPropertyLastPlayedDate] = Value(day(1200 + round));
        stored[KZMediaItemPropertyLastPlayedPosition] = Value(round * 1000 + n);
        delta.active.push_back(stored);
    }
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) f.cloudItems.erase(f.cloudItems.begin() + *it);
    return delta;
}

std::vector<KZMediaItemPtr> itemsFrom(const std::vector<ValueDictionary>& report) {
    std::vector<KZMediaItemPtr> items;
    items.reserve(report.size());
    for (const auto& properties : report) items.push_back(std::make_shared<KZMediaItem>(properties));
    return items;
}

// The cloud groups with the report's items as members.
std::vector<KZMediaItemGroupPtr> groupsFrom(const Fixture& f, const std::vector<KZMediaItemPtr>& items) {
    std::map<std::string, KZMediaItemPtr> byId;
    for (const auto& item : items) byId[item->persistentId().stringValue()] = item;
    std::vector<KZMediaItemGroupPtr> groups;
    for (const auto& group : f.cloudGroups) {
        std::vector<KZMediaItemPtr> members;
        for (const auto& id : group.memberPersistentIds) {
            if (auto found = byId.find(id); found != byId.end()) members.push_back(found->second);
        }
        groups.push_back(KZMediaItemGroup::mediaItemGroupWithMediaItems(std::move(members), group.properties));
    }
    return groups;
}

// Waits for the completion and, when the run changes something, for the change notification.
void awaitReconciliation(benchmark::State& state, Fixture& f, const bool& completed, int notificationsBefore,
                         bool expectNotification) {
    pumpUntil(state, [&] { return completed && (!expectNotification || f.changeNotifications > notificationsBefore); });
}

// Lets the import task run to its end (what it does after the completion counts too).
void finishImport(Fixture& f) {
    f.library->importQueue()->sync([] {});
}

// ---- the library --------------------------------------------------------------------------------

void LibraryReconcileDevice(benchmark::State& state) {
    Fixture& f = fixture();
    const bool changed = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto items = itemsFrom(nextFullReport(f, changed));
        auto groups = groupsFrom(f, items);
        const int before = f.changeNotifications;
        state.ResumeTiming();
        bool completed = false;
        f.library->reconcileDeviceWithIdentifier(kCloud, items, groups, [&] { completed = true; });
        awaitReconciliation(state, f, completed, before, changed);
        finishImport(f);
        state.PauseTiming();
        if (!changed) {
            // A late notification would have been handed to the main queue by now.
            DispatchQueue::drainMainQueue();
            if (f.changeNotifications != before) state.SkipWithError("an unchanged report changed the store");
        }
        resetContexts(f);
        state.ResumeTiming();
    }
}

void LibraryDelta(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        if (!deltaItemsLeft(state, f)) break;
        std::vector<KZMediaItemPtr> active, deleted;
        {
            // The items are the one copy of the report this twin holds, as the plain twin holds its own.
            const Delta delta = nextDelta(f);
            active = itemsFrom(delta.active);
            deleted = itemsFrom(delta.deleted);
        }
        const int before = f.changeNotifications;
        state.ResumeTiming();
        bool completed = false;
        NSErrorPtr saveError;
        f.library->reconcileChangeWithDeletedItems(deleted, active, {}, {}, [&](const NSErrorPtr& error) {
            saveError = error;
            completed = true;
        });
        awaitReconciliation(state, f, completed, before, true);
        finishImport(f);
        if (saveError) {
            state.SkipWithError("the delta was not stored");
            break;
        }
        state.PauseTiming();
        resetContexts(f);
        state.ResumeTiming();
    }
}

// ---- plain statements ---------------------------------------------------------------------------

// Reads the device's groups with their members' persistent ids and compares them with the report's.
std::size_t plainGroupDifferences(Fixture& f) {
    SQLiteStatement groups(f.db,
                           "SELECT Z_PK, name, persistentId FROM MediaGroup WHERE deviceId = ? ORDER BY name, Z_PK");
    groups.bind(1, Value(kCloud));
    std::map<std::int64_t, std::pair<std::string, std::set<std::string>>> stored;
    while (groups.step() == SQLITE_ROW) stored[groups.columnInteger(0)].first = groups.columnText(2);
    SQLiteStatement entries(f.db,
                            "SELECT e.\"group\", i.persistentId FROM MediaGroupEntry e JOIN MediaGroup g ON g.Z_PK = "
                            "e.\"group\" JOIN MediaItem i ON i.Z_PK = e.item WHERE g.deviceId = ?");
    entries.bind(1, Value(kCloud));
    while (entries.step() == SQLITE_ROW) stored[entries.columnInteger(0)].second.insert(entries.columnText(1));
    std::map<std::string, std::set<std::string>> byPersistentId;
    for (auto& [key, group] : stored) byPersistentId[group.first] = std::move(group.second);
    std::size_t differences = 0;
    for (const auto& group : f.cloudGroups) {
        const std::string id = group.properties.at(KZMediaItemGroupPropertyPersistentID).stringValue();
        const std::set<std::string> members(group.memberPersistentIds.begin(), group.memberPersistentIds.end());
        if (byPersistentId[id] != members) ++differences;
    }
    return differences;
}

// The keys of the rows as one JSON array, for statements that take a list of keys as one parameter.
std::string keysOf(const std::vector<PlainRow>& rows) {
    std::string keys = "[";
    for (const auto& row : rows) keys += (keys.size() > 1 ? "," : "") + std::to_string(row.key);
    return keys + "]";
}

// Reads the share participants and the share events of both directions of the stored items, as the
// cloud device's merge compares them with the report; the report's items have no events, so each
// stored event is a difference.
std::size_t plainShareEventDifferences(Fixture& f, const std::string& keys) {
    SQLiteStatement participants(f.db, "SELECT Z_PK, shareId FROM MediaShareParticipant ORDER BY shareId, Z_PK");
    std::map<std::int64_t, std::string> shareIds;
    while (participants.step() == SQLITE_ROW) shareIds[participants.columnInteger(0)] = participants.columnText(1);
    std::size_t differences = 0;
    for (const char* table : {"MediaShareToEvent", "MediaShareFromEvent"}) {
        SQLiteStatement events(f.db, std::string("SELECT shareItem, shareParticipant FROM ") + table +
                                         " WHERE shareItem IN (SELECT value FROM json_each(?))");
        events.bind(1, Value(keys));
        while (events.step() == SQLITE_ROW) differences += shareIds.count(events.columnInteger(1)) ? 1 : 0;
    }
    return differences;
}

// Reads the groups the stored items lie in and compares them with the groups the report names.
std::size_t plainMembershipDifferences(Fixture& f, const std::vector<PlainRow>& rows,
                                       const std::vector<ValueDictionary>& report) {
    std::map<std::int64_t, std::set<std::string>> stored;
    SQLiteStatement entries(f.db,
                            "SELECT e.item, g.persistentId FROM MediaGroupEntry e LEFT JOIN MediaGroup g ON g.Z_PK = "
                            "e.\"group\" WHERE e.item IN (SELECT value FROM json_each(?))");
    entries.bind(1, Value(keysOf(rows)));
    while (entries.step() == SQLITE_ROW) stored[entries.columnInteger(0)].insert(entries.columnText(1));
    std::map<std::string, std::int64_t> keyById;
    for (const auto& row : rows) keyById[std::get<std::string>(row.values[0])] = row.key;
    std::size_t differences = 0;
    for (const auto& item : report) {
        std::set<std::string> named;
        if (auto ids = item.find(KZMediaItemPropertyGroupIDs); ids != item.end() && ids->second.isArray()) {
            for (const Value& id : *ids->second.asArray()) named.insert(id.stringValue());
        }
        auto key = keyById.find(persistentIdOf(item));
        if (key == keyById.end() || stored[key->second] != named) ++differences;
    }
    return differences;
}

void PlainReconcileDevice(benchmark::State& state) {
    Fixture& f = fixture();
    const bool changed = state.range(0) != 0;
    auto coordinator = f.library->persistentStoreCoordinator();
    for (auto _ : state) {
        state.PauseTiming();
        auto report = nextFullReport(f, changed);
        state.ResumeTiming();
        sqliteExecute(f.db, "BEGIN IMMEDIATE");
        {
            SQLiteStatement select(
                f.db, "SELECT " + selectedColumns() + " FROM MediaItem WHERE deviceId = ? ORDER BY persistentId, Z_PK");
            select.bind(1, Value(kCloud));
            auto rows = readRows(select);
            benchmark::DoNotOptimize(plainShareEventDifferences(f, keysOf(rows)));
            PlainWriter writer(f.db, coordinator);
            mergeIntoPlain(report, rows, writer, true);
            benchmark::DoNotOptimize(plainGroupDifferences(f));
        }
        sqliteExecute(f.db, "COMMIT");
    }
}

void PlainDelta(benchmark::State& state) {
    Fixture& f = fixture();
    auto coordinator = f.library->persistentStoreCoordinator();
    for (auto _ : state) {
        state.PauseTiming();
        if (!deltaItemsLeft(state, f)) break;
        Delta delta = nextDelta(f);
        auto byId = [](const ValueDictionary& a, const ValueDictionary& b) {
            return persistentIdOf(a) < persistentIdOf(b);
        };
        std::sort(delta.active.begin(), delta.active.end(), byId);
        std::set<std::string> deletedIds;
        for (const auto& item : delta.deleted) deletedIds.insert(persistentIdOf(item));
        state.ResumeTiming();
        sqliteExecute(f.db, "BEGIN IMMEDIATE");
        {
            std::string marks;
            const std::size_t total = delta.active.size() + delta.deleted.size();
            for (std::size_t i = 0; i < total; ++i) marks += i ? ", ?" : "?";
            SQLiteStatement select(f.db, "SELECT " + selectedColumns() +
                                             " FROM MediaItem WHERE deviceId = ? AND "
                                             "persistentId IN (" +
                                             marks + ") ORDER BY persistentId, Z_PK");
            select.bind(1, Value(kCloud));
            int index = 2;
            for (const auto& item : delta.active) select.bind(index++, item.at(KZMediaItemPropertyPersistentID));
            for (const auto& item : delta.deleted) select.bind(index++, item.at(KZMediaItemPropertyPersistentID));
            std::vector<PlainRow> activeRows;
            PlainWriter writer(f.db, coordinator);
            for (auto& row : readRows(select)) {
                if (deletedIds.count(std::get<std::string>(row.values[0]))) {
                    writer.remove(row.key);
                } else {
                    activeRows.push_back(std::move(row));
                }
            }
            benchmark::DoNotOptimize(plainMembershipDifferences(f, activeRows, delta.active));
            benchmark::DoNotOptimize(plainShareEventDifferences(f, keysOf(activeRows)));
            mergeIntoPlain(delta.active, activeRows, writer, false);
        }
        sqliteExecute(f.db, "COMMIT");
    }
}

// Each case next to its plain twin, so both meet the machine in the same state.
BENCHMARK(LibraryExecuteQueryAllItems)
    ->ArgName("virtualised")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);
BENCHMARK(PlainQueryAllItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(LibraryReconcileDevice)
    ->ArgName("changed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(10);
BENCHMARK(PlainReconcileDevice)
    ->ArgName("changed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(10);
BENCHMARK(LibraryDelta)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(10);
BENCHMARK(PlainDelta)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(10);

}  // namespace
