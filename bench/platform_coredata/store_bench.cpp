// The object store against prepared SQLite statements on one media store generated once: 50,000
// items on five devices with accented titles. Each case has a plain-statement twin doing the same
// reads and writes on the same file, so the ratio of the two is the store's overhead.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/sqlite_statement.h"
#include "platform/coredata/string_folding.h"
#include "platform/foundation/ns_bundle.h"

namespace {

constexpr int kItems = 50000;
constexpr int kDevices = 5;

struct Fixture {
    std::string path;
    NSPersistentStoreCoordinatorPtr coordinator;
    NSManagedObjectContextPtr context;
    sqlite3* db = nullptr;
    int round = 0;
};

std::string titleFor(int i) {
    static const char* const words[] = {"Été", "Ärger", "noël", "Über", "café", "Zoë", "año", "Ωmega", "piñata", "crème"};
    return std::string(words[i % 10]) + " " + std::to_string(i * 7919 % kItems) + " " + words[(i / 10) % 10];
}

Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        f.path = std::filesystem::temp_directory_path().string() + "/mirovo-coredata-bench-" + std::to_string(getpid()) + ".sqlite";
        auto model = NSManagedObjectModel::modelWithContentsOfFile(
            NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd"));
        f.coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
        f.coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", NSURL::fileURLWithPath(f.path), {}, nullptr);
        f.context = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType,
                                                                   DispatchQueue::create("bench"));
        f.context->performBlockAndWait([&] {
            f.context->setPersistentStoreCoordinator(f.coordinator);
            for (int i = 0; i < kItems; ++i) {
                auto item = f.context->insertNewObjectForEntityForName("MediaItem");
                std::string title = titleFor(i);
                item->setValue(title, "title");
                item->setValue(foldedString(title, NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch), "normalizedTitle");
                item->setValue("device" + std::to_string(i % kDevices), "deviceId");
                item->setValue("p" + std::to_string(i), "persistentId");
                item->setValue("Artist " + std::to_string(i % 300), "artist");
                item->setValue(static_cast<long long>(i) * 1000003, "assetFileSize");
                item->setValue(180.5 + i % 100, "playbackDuration");
                item->setValue(1 << (i % 4), "mediaType");
            }
            f.context->save();
            f.context->reset();
        });
        sqlite3_open_v2(f.path.c_str(), &f.db, SQLITE_OPEN_READWRITE, nullptr);
        return f;
    }();
    return f;
}

void StoreFetchAllSortedByTitle(benchmark::State& state) {
    Fixture& f = fixture();
    NSFetchRequest request("MediaItem");
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("normalizedTitle", true)});
    for (auto _ : state) {
        f.context->performBlockAndWait([&] {
            auto items = f.context->executeFetchRequest(request);
            std::size_t sum = 0;
            for (auto& item : items) {
                for (const char* key : {"title", "artist", "assetFileSize", "playbackDuration", "mediaType"})
                    sum += item->valueForKey(key).isNone() ? 0 : 1;
            }
            benchmark::DoNotOptimize(sum);
            f.context->reset();
        });
    }
}
BENCHMARK(StoreFetchAllSortedByTitle)->Unit(benchmark::kMillisecond);

void PlainSelectAllSortedByTitleColumns(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        SQLiteStatement select(f.db, "SELECT Z_PK, title, artist, assetFileSize, playbackDuration, mediaType FROM "
                                     "MediaItem ORDER BY normalizedTitle, Z_PK");
        std::size_t sum = 0;
        while (select.step() == SQLITE_ROW) {
            sum += select.columnText(1).size() + select.columnText(2).size();
            sum += static_cast<std::size_t>(select.column(3, NSAttributeType::Integer64).integerValue() & 1);
            sum += static_cast<std::size_t>(select.column(4, NSAttributeType::Double).doubleValue()) & 1;
            sum += static_cast<std::size_t>(select.column(5, NSAttributeType::Integer64).integerValue());
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PlainSelectAllSortedByTitleColumns)->Unit(benchmark::kMillisecond);

// One device's items fetched by persistent id order, 10% changed, 1% new, 1% deleted, one save.
void StoreDeviceReconciliationWork(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        int round = ++f.round;
        f.context->performBlockAndWait([&] {
            NSFetchRequest request("MediaItem");
            request.setPredicate(NSPredicate::predicateWithFormat("%K == %@", {"deviceId", "device1"}));
            request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("persistentId", true)});
            request.setFetchLimit(3000);
            auto items = f.context->executeFetchRequest(request);
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i % 10 == 0) items[i]->setValue(static_cast<long long>(round * 10 + i), "playCount");
                if (i % 100 == 1) f.context->deleteObject(items[i]);
            }
            for (int i = 0; i < 30; ++i) {
                auto item = f.context->insertNewObjectForEntityForName("MediaItem");
                item->setValue("device1", "deviceId");
                item->setValue("n" + std::to_string(round) + "-" + std::to_string(i), "persistentId");
            }
            f.context->save();
            f.context->reset();
        });
    }
}
BENCHMARK(StoreDeviceReconciliationWork)->Unit(benchmark::kMillisecond);

void PlainDeviceReconciliationWork(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        int round = ++f.round;
        sqliteExecute(f.db, "BEGIN IMMEDIATE");
        SQLiteStatement select(f.db, "SELECT Z_PK, title, artist, assetFileSize, playbackDuration, mediaType, persistentId "
                                     "FROM MediaItem WHERE deviceId = ? ORDER BY persistentId LIMIT 3000");
        select.bind(1, "device1");
        std::vector<std::int64_t> keys;
        while (select.step() == SQLITE_ROW) keys.push_back(select.columnInteger(0));
        SQLiteStatement update(f.db, "UPDATE MediaItem SET playCount = ? WHERE Z_PK = ?");
        SQLiteStatement remove(f.db, "DELETE FROM MediaItem WHERE Z_PK = ?");
        SQLiteStatement insert(f.db, "INSERT INTO MediaItem (Z_PK, deviceId, persistentId) VALUES (?, ?, ?)");
        auto entity = f.coordinator->managedObjectModel()->entityNamed("MediaItem");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i % 10 == 0) {
                update.bind(1, Value(static_cast<long long>(round * 10 + i)));
                update.bind(2, Value(static_cast<long long>(keys[i])));
                update.step();
                update.reset();
            }
            if (i % 100 == 1) {
                remove.bind(1, Value(static_cast<long long>(keys[i])));
                remove.step();
                remove.reset();
            }
        }
        for (int i = 0; i < 30; ++i) {
            insert.bind(1, Value(static_cast<long long>(f.coordinator->reservePrimaryKey(*entity))));
            insert.bind(2, "device1");
            insert.bind(3, "m" + std::to_string(round) + "-" + std::to_string(i));
            insert.step();
            insert.reset();
        }
        sqliteExecute(f.db, "COMMIT");
    }
}
BENCHMARK(PlainDeviceReconciliationWork)->Unit(benchmark::kMillisecond);

}  // namespace
