// The library service against plain SQLite statements on one generated store (50,000 items on five
// devices, 300 groups; the cloud device's 3,000 items lie in 100 of them, and a fifth of all items
// share a global persistent id with one other item). Each case has a plain-statement twin doing the
// same reads and writes on the same file in the same run:
// - query: every item sorted by title from the main queue until the completion has read five
//   properties of each result, plain and auto-virtualised (45,000 results); the twin selects the same
//   rows and columns. The main thread's share of the process time is reported as mainQueueShare.
// Time is wall time; CPU is the whole process's CPU time, which counts the library's queues too and
// is the figure to compare on a busy machine.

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

// Runs the query as the argument says (0 plain, 1 auto-virtualised) until the completion has read the
// results.
void LibraryExecuteQueryAllItems(benchmark::State& state) {
    Fixture& f = fixture();
    const bool virtualised = state.range(0) != 0;
    auto query = KZMediaQuery::queryForAllItemsFromDevices(allDevices(), KZMediaItemPropertyTitle);
    double mainSeconds = 0, allSeconds = 0;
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
        state.PauseTiming();
        resetContexts(f);
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(count);
    state.counters["mainQueueShare"] = allSeconds > 0 ? mainSeconds / allSeconds : 0;
}
BENCHMARK(LibraryExecuteQueryAllItems)->ArgName("virtualised")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MeasureProcessCPUTime()->Iterations(5);

void PlainQueryAllItems(benchmark::State& state) {
    Fixture& f = fixture();
    std::string marks;
    for (int d = 0; d < kDeviceCount; ++d) marks += d ? ", ?" : "?";
    std::size_t count = 0;
    for (auto _ : state) {
        SQLiteStatement select(f.db, "SELECT Z_PK, title, artist, playbackDuration, mediaType, assetFileSize FROM "
                                     "MediaItem WHERE deviceId IN (" + marks + ") ORDER BY normalizedTitle, Z_PK");
        for (int d = 0; d < kDeviceCount; ++d) select.bind(d + 1, Value(kDeviceShares[d].identifier));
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
        count = rows.size();
    }
    state.counters["items"] = static_cast<double>(count);
}
BENCHMARK(PlainQueryAllItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5);

}  // namespace
