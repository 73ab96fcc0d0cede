// A grid section showing the newest 2,000 of the phone's 50,000 items, in one run:
// - InPlaceUpdate: one shown item renamed and saved; timed is the section's handling of the change
//   notification (the change test finds that item, no query runs) with the item's tile updated;
// - Requery: the same descriptor queried again from the library until the section has its items.
// The first should take at most a tenth of the second. Time is wall time on the main thread.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZLocalDevice.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/registered_test_devices.h"

namespace {

// Scene fills a library once, shows its newest items in a section and stays alive for both
// benchmarks. Its two timed methods, renameShownItem and requery, start some work and then pump
// the main run loop until a counter moves past the value it had before. Those counters are raised
// by Grid, the section's delegate, and by the observer of the library's change notification. The
// seconds they return are reported as manual time, so the benchmark library's own clock plays no
// part in the result.
constexpr int kLibraryItems = 50000;
constexpr unsigned kShownItems = 2000;

// Tests the condition first, so it returns at once when there is nothing to wait for. It gives up
// with false after five minutes.
bool pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The 1 ms limit gets the condition tested again even when nothing arrives on the loop.
        NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    }
    return true;
}

// Deriving from the library gives access to setSharedMediaLibrary; no Installer is ever created.
struct Installer : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

class Grid : public KZMediaItemsCollectionViewSectionDelgate {
public:
    void mediaItemsChangedInSection(KZMediaItemsCollectionViewSection&) override {}
    void mediaItemsUpdatedInSection(const std::vector<KZMediaItemPtr>& items, KZMediaItemsCollectionViewSection&) override {
        // One tile takes every updated item, so the cost of refreshing a cell is included without
        // a real collection view.
        for (const auto& item : items) tile->setMediaItem(item);
        updated += items.size();
    }
    void didFinishRequeryMediaItemsInSection(KZMediaItemsCollectionViewSection&) override { ++finished; }
    void didChangeGroupInQueryDescriptorInSection(KZMediaItemsCollectionViewSection&) override {}
    std::shared_ptr<KZMediaItemTileCollectionViewCell> tile =
        std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(KZMediaItemCellFromNib(kMediaItemTileCollectionViewCellReuseIdentifier));
    // Counts items, not calls: one call with three items adds 3.
    std::size_t updated = 0;
    int finished = 0;
};

// The library and the section showing its newest items, made once.
struct Scene {
    Scene() {
        // The process id gives each run its own home folder, which scene() removes at exit.
        home = std::filesystem::temp_directory_path() / ("grid-section-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("MIROVO_HOME", home.c_str(), 1);
        library = KZMediaLibrary::init();
        Installer::install(library);
        phone = std::make_shared<KZLocalDevice>();
        registerTestDevice(KZDeviceManager::deviceManager(), phone);
        // Ten batches of 5,000, each saved before the next begins; the last one covers items
        // 45,000 to 49,999.
        for (int batch = 0; batch < kLibraryItems / 5000; ++batch) {
            // The insertion date is 1,000 + i seconds, so a higher number is a newer item and the
            // newest 2,000 are clips 48,000 to 49,999.
            std::vector<ValueDictionary> items;
            for (int i = batch * 5000; i < (batch + 1) * 5000; ++i)
                items.push_back({{KZMediaItemPropertyTitle, Value("Clip " + std::to_string(i))},
                                 {KZMediaItemPropertyPersistentID, Value("pid." + std::to_string(i))},
                                 {KZMediaItemPropertyDeviceID, Value(phone->identifier())},
                                 {KZMediaItemPropertyMediaType, Value(0x100)},
                                 {KZMediaItemPropertyLibraryInsertionDate, Value(NSDate::dateWithTimeIntervalSince1970(1000.0 + i))}});
            // Captured by reference in the completions, so the wait below must end before this
            // goes out of scope. Saving starts inside the insert's completion, when the items are
            // in.
            bool saved = false;
            library->insertItemsWithProperties(items, [&](const std::vector<KZMediaItemPtr>&, const NSErrorPtr&) {
                library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
            });
            pumpUntil([&] { return saved; });
        }
        auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
        descriptor->setMaxItems(kShownItems);
        section = std::make_shared<KZMediaItemsCollectionViewSection>(descriptor);
        // The delegate comes before the first query, because requery() waits for its finished
        // count to rise.
        section->setDelegate(grid);
        // Fills the section so that there is an item to rename. The observer is added after this,
        // so the inserts above never reach the timed handler.
        requery();
        // Every change reaches the section as the grid hands it over; the handler's time is kept.
        observer = NSNotificationCenter::defaultCenter().addObserverForName(
            KZMediaLibraryDidChangeNotification, Value(), nullptr, [this](const NSNotification& n) {
                const auto start = std::chrono::steady_clock::now();
                section->requeryMediaItemsWithMediaLibraryDidChangeNotification(&n);
                // Holds the latest notification's time only; each new one overwrites it.
                handled = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                ++changes;
            });
    }
    // Renames one shown item and saves; the seconds the section took over the change.
    double renameShownItem() {
        // Item 1,000 of the 2,000. A new title leaves the insertion date alone.
        auto shown = std::dynamic_pointer_cast<KZMediaItem>(section->mediaItems()->at(kShownItems / 2));
        // The running number makes every title differ from the one before, so each save carries a
        // real change.
        shown->setValue("Renamed clip " + std::to_string(++renames), KZMediaItemPropertyTitle);
        const int before = changes;
        bool saved = false;
        library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
        // Waits for both the save's completion and the notification, whichever order they come in.
        pumpUntil([&] { return saved && changes > before; });
        // Only the handler's own time; saving and waiting for the notification are left out.
        return handled;
    }
    double requery() {
        const int before = grid->finished;
        const auto start = std::chrono::steady_clock::now();
        section->requeryMediaItems();
        // Waits for a finish newer than the count taken above, and for no query to be still
        // running.
        pumpUntil([&] { return grid->finished > before && !section->queryInProgress(); });
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::filesystem::path home;
    std::shared_ptr<KZMediaLibrary> library;
    KZDevicePtr phone;
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    KZMediaItemsCollectionViewSectionPtr section;
    NSObjectPtr observer;
    double handled = 0;
    int changes = 0;
    int renames = 0;
};

// The scene lives on the heap and is never deleted, so the exit handler can still ask it for the
// folder to remove.
Scene& scene() {
    static Scene* made = [] {
        auto* fresh = new Scene();
        std::atexit([] { std::filesystem::remove_all(scene().home); });
        return fresh;
    }();
    return *made;
}

void InPlaceUpdate(benchmark::State& state) {
    Scene& s = scene();
    // The scene outlives a single call of this function, so only the updates since this point
    // count.
    const std::size_t before = s.grid->updated;
    for (auto _ : state) state.SetIterationTime(s.renameShownItem());
    // Comes to 1 when every rename updated exactly one item, which shows that the timed path did
    // its work.
    state.counters["updated"] = static_cast<double>(s.grid->updated - before) / static_cast<double>(state.iterations());
}
BENCHMARK(InPlaceUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);

void Requery(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) state.SetIterationTime(s.requery());
    // Shows that the query really filled the section: 2,000 when it reached its limit.
    state.counters["shown"] = static_cast<double>(s.section->mediaItems()->size());
}
BENCHMARK(Requery)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
