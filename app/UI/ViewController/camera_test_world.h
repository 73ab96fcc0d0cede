#pragma once

// The camera roll of a test in a folder of its own, imported into the library of an action test world
// by an importer of its own (installed as the camera's importer), and the movie a camera records.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/UI/ViewController/KZCameraRollUIUtils.h"
#include "platform/device/al_assets_library.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/action_test_world.h"
#include "tests/support/export_fixtures.h"

namespace camera_test {

// Runs the main run loop until the condition holds or the seconds have passed.
inline bool pumpUntil(const std::function<bool()>& condition, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
    return true;
}

// An eleven-second movie as a camera records it.
inline std::string recordingFixture() {
    return exportFixture("recording.mov", "160x120", 11, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A world with the camera roll in a folder of its own, imported into the world's library by an
// importer of its own.
class CameraWorld {
public:
    explicit CameraWorld(const std::string& name) : world(name) {
        // A folder no earlier world used: a camera roll's folder watch may outlive its world for a moment.
        static int worlds = 0;
        folder = (std::filesystem::path(testing::TempDir()) /
                  ("camera-roll-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++worlds)))
                     .string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        NSUserDefaults::standardUserDefaults()->setObject(Value(folder), ALAssetsLibraryFolderDefaultsKey);
        KZAssetsLibraryImporter::Environment environment;
        environment.assetsLibrary = std::make_shared<ALAssetsLibrary>(folder);
        environment.mediaLibrary = world.library;
        importer = KZAssetsLibraryImporter::importerWithEnvironment(environment);
        KZCameraRollUIUtils::setCameraRollImporter(importer);
    }
    ~CameraWorld() {
        waitIdle();
        // The observer counts into this world, which is gone once the destructor returns.
        NSNotificationCenter::defaultCenter().removeObserver(changeObserver.get());
        KZCameraRollUIUtils::setCameraRollImporter(nullptr);
        UITestEnvironment::drainMainRunLoop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::remove_all(folder + "-captures", ignored);  // where the tests' stand-in cameras record
    }
    // Waits until no import, picture or library work of the world is left: the importer's queues empty
    // (their completions reach views), then a round trip through the library's own queues.
    void waitIdle() {
        pumpUntil([&] {
            const auto& pictures = importer->thumbnailQueue();
            return importer->accessQueue()->operationCount() == 0 && importer->importQueue()->operationCount() == 0 &&
                   (pictures->isSuspended() || pictures->operationCount() == 0) && !importer->isSyncing();
        });
        bool settled = false;
        world.library->importQueue()->async([&] {
            world.library->fetchQueue()->async([&] { DispatchQueue::main()->async([&] { settled = true; }); });
        });
        pumpUntil([&] { return settled; });
    }
    bool grantAccess() {
        importer->queueAuthorizationCheck();
        return pumpUntil([&] { return importer->accessGranted(); });
    }
    // Recorded videos of the phone in the camera roll, as an import reports them.
    void reconcileCameraRoll(int count, bool initialImport) {
        std::vector<KZMediaItemPtr> items;
        for (int i = 0; i < count; ++i)
            items.push_back(world.item(world.phone, "clip " + std::to_string(i),
                                       {{KZMediaItemPropertyMediaType, 0x4000},
                                        {KZMediaItemPropertyLocalFileLocation, KZMediaLocalFileLocationCameraRoll},
                                        {KZMediaItemPropertyPersistentID, "camera." + std::to_string(i)},
                                        {KZMediaItemPropertyLibraryInsertionDate, Value(NSDate::dateWithTimeIntervalSince1970(1000.0 + i))}}));
        Value tags = initialImport ? Value(ValueDictionary{{KZMediaOperationTagsInitialImportKey, Value(true)}}) : Value();
        const std::size_t before = changes;
        world.library->reconcileItems(items, KZMediaQuery::recordedVideosQuerySortedBy(KZMediaItemPropertyLibraryInsertionDate), tags);
        EXPECT_TRUE(pumpUntil([&] { return changes > before; }));
    }

    action_test::ActionTestWorld world;
    std::string folder;
    std::shared_ptr<KZAssetsLibraryImporter> importer;
    std::size_t changes = 0;
    NSObjectPtr changeObserver = NSNotificationCenter::defaultCenter().addObserverForName(
        KZMediaLibraryDidChangeNotification, Value(), nullptr, [this](const NSNotification&) { ++changes; });
};

}  // namespace camera_test
