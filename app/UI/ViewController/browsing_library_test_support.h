#pragma once

// A real media library in a temporary home for the browsing screens' tests, with scripted devices in
// the registry, items stored through the library's own inserts and saves, and a recording grid.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/ui_test_environment.h"

namespace browsing_test {

struct LibraryInstaller : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

// Runs the main run loop until the condition holds or five seconds have passed.
inline bool pumpUntil(const std::function<bool()>& condition, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
    return true;
}

// A device that counts the refreshes it is asked for.
class RefreshCountingDevice : public media_test::ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;
    void beginRefreshWithOptions(int) override { refreshes.push_back("all"); }
    void beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int) override {
        refreshes.push_back(group->name().value_or("?"));
    }
    std::vector<std::string> refreshes;
};

// What the grid heard of a section.
class RecordingGrid : public KZMediaItemsCollectionViewSectionDelgate {
public:
    void mediaItemsChangedInSection(KZMediaItemsCollectionViewSection&) override { ++changes; }
    void mediaItemsUpdatedInSection(const std::vector<KZMediaItemPtr>& items, KZMediaItemsCollectionViewSection&) override {
        updates.push_back(items);
    }
    void didFinishRequeryMediaItemsInSection(KZMediaItemsCollectionViewSection&) override { ++finished; }
    void didChangeGroupInQueryDescriptorInSection(KZMediaItemsCollectionViewSection&) override { ++groupChanges; }

    int changes = 0;
    std::vector<std::vector<KZMediaItemPtr>> updates;
    int finished = 0;
    int groupChanges = 0;
};

inline std::string entityName(const KZMediaEntityPtr& entity) {
    if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) return item->title().value_or("?");
    if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) return "[" + group->name().value_or("?") + "]";
    return "?";
}

inline std::vector<std::string> names(const std::optional<std::vector<KZMediaEntityPtr>>& entities) {
    std::vector<std::string> result;
    if (entities)
        for (const auto& entity : *entities) result.push_back(entityName(entity));
    return result;
}

// The library of one test, shared while the world lives, with a phone, a cloud and a desktop device.
// Inserts items into the library and saves; the stored items in order.
inline std::vector<KZMediaItemPtr> storeItems(const std::shared_ptr<KZMediaLibrary>& library, const std::vector<ValueDictionary>& items) {
    std::vector<KZMediaItemPtr> stored;
    bool done = false;
    library->insertItemsWithProperties(items, [&](const std::vector<KZMediaItemPtr>& made, const NSErrorPtr&) {
        stored = made;
        library->saveWithCompletion([&](const NSErrorPtr& error) {
            EXPECT_FALSE(error);
            done = true;
        });
    });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return stored;
}

class LibraryWorld {
public:
    explicit LibraryWorld(const std::string& name) : environment(name) {
        library = KZMediaLibrary::init();
        LibraryInstaller::install(library);
        phone = devices.add(std::make_shared<RefreshCountingDevice>("world.phone", KZDeviceType_Local));
        cloud = devices.add(std::make_shared<RefreshCountingDevice>("world.cloud", KZDeviceType_Cloud));
        desktop = devices.add(std::make_shared<RefreshCountingDevice>("world.desktop", KZDeviceType_PC));
    }
    ~LibraryWorld() {
        UITestEnvironment::drainMainRunLoop();
        LibraryInstaller::install(nullptr);
    }

    // Stores items (title, device, media type, extra values) and saves; the stored items in order.
    std::vector<KZMediaItemPtr> store(const std::vector<ValueDictionary>& items) { return storeItems(library, items); }
    ValueDictionary item(const std::string& title, const KZDevicePtr& device, int mediaType, int day,
                         ValueDictionary extra = {}) {
        extra[KZMediaItemPropertyTitle] = title;
        extra[KZMediaItemPropertyPersistentID] = "pid." + title;
        extra[KZMediaItemPropertyDeviceID] = device->identifier();
        extra[KZMediaItemPropertyMediaType] = mediaType;
        extra[KZMediaItemPropertyLibraryInsertionDate] = Value(NSDate::dateWithTimeIntervalSince1970(day * 86400.0));
        return extra;
    }
    // Hands the items and groups to the library as a device's report and waits for its change.
    void reconcile(const std::vector<KZMediaItemPtr>& items, const std::vector<KZMediaItemGroupPtr>& groups) {
        bool done = false;
        library->reconcileChangeWithDeletedItems({}, items, {}, groups, [&](auto&&...) { done = true; });
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        UITestEnvironment::drainMainRunLoop();
    }
    static KZMediaItemGroupPtr group(const KZDevicePtr& device, const std::string& name, std::vector<KZMediaItemPtr> items,
                                     int day = 1) {
        return KZMediaItemGroup::mediaItemGroupWithMediaItems(
            std::move(items), {{KZMediaItemGroupPropertyName, name},
                               {KZMediaItemGroupPropertyPersistentID, "gid." + name},
                               {KZMediaItemGroupPropertyDeviceID, device->identifier()},
                               {KZMediaItemGroupPropertyLibraryInsertionDate,
                                Value(NSDate::dateWithTimeIntervalSince1970(day * 86400.0))}});
    }
    void save() {
        bool done = false;
        library->saveWithCompletion([&](const NSErrorPtr&) { done = true; });
        EXPECT_TRUE(pumpUntil([&] { return done; }));
    }

    UITestEnvironment environment;
    std::shared_ptr<KZMediaLibrary> library;
    media_test::DeviceRegistration devices;
    std::shared_ptr<RefreshCountingDevice> phone, cloud, desktop;
};

}  // namespace browsing_test
