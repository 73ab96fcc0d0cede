// The artwork road: the importers bring a document-folder movie, a music-library video with a cover and a
// camera-roll movie into the library, next to a video downloaded to the phone whose artwork is a web image.
// Each item's artwork reaches its asker with one change notification. After a relaunch (a process of its
// own on the same home), with the document-folder and music-library files gone and no web server, the
// artworks of those and of the downloaded item come from the file cache.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <unistd.h>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZSandboxImporter.h"
#include "app/AssetLibrary/KZiTunesImporter.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "platform/device/al_assets_library.h"
#include "platform/device/mp_media_library.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/child_checks.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/media_fixtures.h"

namespace {

namespace fs = std::filesystem;

const char* const kDownloadedID = "downloaded-video";

// The home of this test process; the relaunches, processes of their own, inherit its name.
std::string homePath() {
    static const char* const kVariable = "MIROVO_ARTWORK_ROAD_HOME";
    if (!std::getenv(kVariable))
        setenv(kVariable, (testing::TempDir() + "/mirovo-artwork-road-" + std::to_string(getpid())).c_str(), 1);
    return std::getenv(kVariable);
}
std::string musicFolder() { return homePath() + "/Music"; }
std::string cameraRollFolder() { return homePath() + "/Pictures"; }
std::string documentFile() { return homePath() + "/Documents/holiday.mov"; }

void enterHome() {
    NSSetHomeDirectory(homePath());
    NSUserDefaults::resetStandardUserDefaults();
    DispatchQueue::markMainThread();
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    MPMediaLibrary::setDefaultMediaLibrary(std::make_shared<MPMediaLibrary>(musicFolder()));
}

std::map<std::string, KZMediaItemPtr> itemsByKind(const std::shared_ptr<KZMediaLibrary>& library) {
    std::map<std::string, KZMediaItemPtr> items;
    NSErrorPtr error;
    auto query = KZMediaQuery::queryForAllItemsFromDevice(KZLocalDeviceIdentifier, KZMediaItemPropertyPersistentID);
    for (const auto& entity : library->executeQuery(*query, &error).value_or(std::vector<KZMediaEntityPtr>{})) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        const std::int64_t location = item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
        if (location == KZMediaLocalFileLocationAppSandboxImports) items["document"] = item;
        if (location == KZMediaLocalFileLocationITunes) items["music"] = item;
        if (location == KZMediaLocalFileLocationCameraRoll) items["camera"] = item;
        if (location == KZMediaLocalFileLocationAppSandboxDownloads) items["downloaded"] = item;
    }
    return items;
}

struct AskedArtwork {
    KZArtworkPtr artwork;
    std::shared_ptr<int> changes = std::make_shared<int>(0);
};

// Asks every item's artwork at the size and counts each artwork's change notifications.
std::map<std::string, AskedArtwork> askArtworks(const std::map<std::string, KZMediaItemPtr>& items, ChildChecks& checks) {
    std::map<std::string, AskedArtwork> asked;
    for (const auto& [kind, item] : items) {
        AskedArtwork entry{item->artwork()};
        checks.check(entry.artwork && entry.artwork->URL(), kind + ": no artwork URL");
        if (!entry.artwork) continue;
        NSNotificationCenter::defaultCenter().addObserver(entry.changes.get(), KZArtworkDidChangeNotification, Value(entry.artwork),
                                                          [changes = entry.changes](const NSNotification&) { ++*changes; });
        checks.check(entry.artwork->imageWithSize({120, 120}) == entry.artwork->placeholderImage(), kind + ": not the placeholder first");
        asked[kind] = entry;
    }
    return asked;
}

void expectDelivered(const std::map<std::string, AskedArtwork>& asked, const KZArtworkManagerPtr& manager, ChildChecks& checks) {
    for (const auto& [kind, entry] : asked) {
        checks.check(runMainRunLoopUntil([changes = entry.changes] { return *changes >= 1; }, std::chrono::seconds(60)), kind + ": no change notification");
    }
    // Nothing more arrives after everything has settled.
    for (int round = 0; round < 3; ++round) {
        bool idle = false;
        manager->ioQueue()->async([&] { DispatchQueue::main()->async([&] { idle = true; }); });
        runMainRunLoopUntil([&] { return idle; });
    }
    for (const auto& [kind, entry] : asked) {
        checks.check(*entry.changes == 1, kind + ": " + std::to_string(*entry.changes) + " change notifications");
        UIImagePtr image = entry.artwork->imageWithSize({120, 120});
        checks.check(image && image != entry.artwork->placeholderImage() && image->pixelWidth() > 0, kind + ": no loaded image");
    }
}

[[noreturn]] void firstLaunch() {
    fs::remove_all(homePath());
    fs::create_directories(homePath());
    enterHome();
    ChildChecks checks;
    copyMediaFixtureTo(MediaFixture::MOV, documentFile());
    copyMediaFixtureTo(MediaFixture::M4VWithCover, musicFolder() + "/clip.m4v");
    copyMediaFixtureTo(MediaFixture::MOV, cameraRollFolder() + "/IMG_0001.MOV");
    const std::string served = homePath() + "/served";
    writeTestImage(served + "/poster.jpg", 300, 200);
    LoopbackFileServer server(served);

    auto library = KZMediaLibrary::init();
    checks.check(library != nullptr, "no library");
    if (!library) checks.exit();

    // The importers fill the library.
    auto clock = std::make_shared<KZSteppedImporterClock>(2.0e9);
    auto documents = KZSandboxImporter::importerWithClock(clock, library);
    auto music = KZiTunesImporter::importerWithLibrary(library);
    music->startSync(false);
    KZAssetsLibraryImporter::Environment rollEnvironment;
    rollEnvironment.assetsLibrary = std::make_shared<ALAssetsLibrary>(cameraRollFolder());
    rollEnvironment.mediaLibrary = library;
    rollEnvironment.canExportToContainerType = [](std::int64_t) { return false; };
    auto cameraRoll = KZAssetsLibraryImporter::importerWithEnvironment(rollEnvironment);
    cameraRoll->requestLibrarySync();
    // A video downloaded to the phone, its artwork still the web image.
    bool inserted = false;
    library->insertItemWithProperties(
        {{KZMediaItemPropertyPersistentID, Value(kDownloadedID)},
         {KZMediaItemPropertyDeviceID, Value(KZLocalDeviceIdentifier)},
         {KZMediaItemPropertyMediaType, Value(static_cast<long long>(KZMediaTypeMovie))},
         {KZMediaItemPropertyLocalFileLocation, Value(static_cast<long long>(KZMediaLocalFileLocationAppSandboxDownloads))},
         {KZMediaItemPropertyArtworkURL, Value(NSURL::URLWithString(server.urlFor("poster.jpg")))}},
        [&](const KZMediaItemPtr&, const NSErrorPtr&) { library->saveWithCompletion([&](const NSErrorPtr&) { inserted = true; }); });
    const bool imported = runMainRunLoopUntil(
        [&] {
            clock->advance(0.5);
            return inserted && itemsByKind(library).size() == 4;
        },
        std::chrono::seconds(60));
    checks.check(imported, "the library holds " + std::to_string(itemsByKind(library).size()) + " of 4 kinds");
    if (!imported) checks.exit();

    // The real download manager fetches the web image from the loopback server.
    auto downloads = std::make_shared<KZDownloadManager>();
    KZArtworkManager::Environment environment;
    environment.downloadManager = downloads;
    environment.cameraRollImporter = cameraRoll;
    environment.mediaLibrary = library;
    auto manager = KZArtworkManager::managerWithEnvironment(environment);
    KZArtworkManager::setSharedManager(manager);

    auto asked = askArtworks(itemsByKind(library), checks);
    expectDelivered(asked, manager, checks);
    checks.check(runMainRunLoopUntil([&] { return downloads->downloads().empty(); }), "the finished download stayed");
    // The app's termination writes the user defaults, and with them the map of downloaded images.
    NSUserDefaults::standardUserDefaults()->synchronize();
    checks.exit();
}

[[noreturn]] void relaunch() {
    enterHome();
    ChildChecks checks;
    // The sources are gone and nothing serves the web image any more.
    fs::remove(documentFile());
    fs::remove(musicFolder() + "/clip.m4v");
    auto library = KZMediaLibrary::init();
    checks.check(library != nullptr, "no library");
    if (!library) checks.exit();
    auto downloads = std::make_shared<KZDownloadManager>();
    KZArtworkManager::Environment environment;
    environment.downloadManager = downloads;
    environment.mediaLibrary = library;
    auto manager = KZArtworkManager::managerWithEnvironment(environment);
    KZArtworkManager::setSharedManager(manager);

    auto items = itemsByKind(library);
    items.erase("camera");
    std::string kinds;
    for (const auto& [kind, item] : items) kinds += kind + " ";
    checks.check(items.size() == 3, "the library lost items, it holds: " + kinds);
    auto asked = askArtworks(items, checks);
    expectDelivered(asked, manager, checks);
    checks.check(downloads->downloads().empty(), "the web image was downloaded again");
    checks.exit();
}

TEST(ArtworkRoad, ArtworksReachTheirAskersAndComeFromTheFileCacheAfterARelaunch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = homePath();  // named here, so both launches inherit the name
    EXPECT_EXIT(firstLaunch(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(relaunch(), testing::ExitedWithCode(0), "");
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}  // namespace
