// A first launch as a new user makes it: videos already in the music folder before the app starts are
// in the library once it has started, and a document-folder item resolves through the phone's device
// to a playable asset. Each launch runs in a process of its own (the shared library opens once).

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/UI/Application/KZAppDelegate.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "platform/device/mp_media_library.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/child_checks.h"
#include "tests/support/tagged_media_files.h"
#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

// A failed query counts as 0, so a wait built on this function goes on polling until its time runs
// out. The query must not be null.
std::size_t storedCount(const KZMediaQueryPtr& query) {
    NSErrorPtr error;
    auto results = KZMediaLibrary::sharedMediaLibrary()->executeQuery(*query, &error);
    return results ? results->size() : 0;
}

// Expects the music and document folders, their files and the defaults to be in place already; the
// test body prepares them. It ends through checks.exit().
[[noreturn]] void launchAsANewUser() {
    KZInstallPlayerScreens();
    auto delegate = std::make_shared<KZAppDelegate>();
    auto app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
    delegate->applicationDidFinishLaunchingWithOptions(*app, {});
    app->setApplicationState(UIApplicationState::Active);  // as the system activates a launched app
    ChildChecks checks;
    auto manager = KZDeviceManager::deviceManager();
    checks.check(manager->deviceDiscoveryEnabled(), "discovery off");
    checks.check(manager->localDevice() && manager->localDevice()->identifier() == KZLocalDeviceIdentifier,
                 "no local device in the manager");
    // The import goes on after the launch call returns, so the main run loop is turned for up to
    // 20 seconds. The count must be exactly 1, for the single file before.m4v.
    const bool musicImported = runMainRunLoopUntil(
        [] { return storedCount(KZMediaQuery::allITunesImportedMediaItemsQuerySortedBy(KZMediaItemPropertyPersistentID)) == 1; },
        std::chrono::seconds(20));
    checks.check(musicImported, "the music folder's video is not in the library");

    KZMediaItemPtr documentItem;
    // The wait's own result is not needed: documentItem stays null if the time runs out, and the
    // check below reports that.
    runMainRunLoopUntil(
        [&] {
            NSErrorPtr error;
            auto results = KZMediaLibrary::sharedMediaLibrary()->executeQuery(
                *KZMediaQuery::allAppSandboxMediaItemsQuerySortedBy(KZMediaItemPropertyPersistentID), &error);
            // An empty result, or a first object that is not a KZMediaItem, leaves the pointer
            // null and the polling continues.
            if (results && !results->empty()) documentItem = std::dynamic_pointer_cast<KZMediaItem>(results->front());
            return documentItem != nullptr;
        },
        std::chrono::seconds(20));
    checks.check(documentItem != nullptr, "the document folder's video is not in the library");
    if (documentItem) {
        // Asks for the manager's own device object, not merely for a device with the same
        // identifier.
        checks.check(documentItem->resolvingDevice() == manager->localDevice(), "the item does not resolve through the phone");
        // The callback shares ownership of this result, so its copy has a place to go however the
        // waiting function proceeds.
        auto resolved = std::make_shared<KZPlayableAssetResolution>();
        std::atomic<bool> answered{false};
        documentItem->resolvePlayableAssetForMaxBitrate(0, nullptr, 0, [resolved, &answered](const KZPlayableAssetResolution& r) {
            *resolved = r;
            // Set after the copy: once the waiting loop reads true from the atomic, the whole
            // resolution is visible to it, whichever thread answered.
            answered = true;
        });
        checks.check(runMainRunLoopUntil([&] { return answered.load(); }, std::chrono::seconds(20)), "no asset answer");
        // The message is built even when the check passes, so the conditional keeps description()
        // from being called on a null error.
        checks.check(!resolved->error, "asset error: " + (resolved->error ? resolved->error->description() : ""));
        checks.check(resolved->asset != nullptr, "no playable asset");
        checks.check(resolved->deliveryType == 1, "delivery type " + std::to_string(resolved->deliveryType));
    }
    checks.exit();
}

TEST(LaunchLocalDevice, MusicFolderAndDocumentFolderItemsAfterAFirstLaunch) {
    // In this style the child runs the body again up to EXPECT_EXIT, so the folders, files and
    // defaults below exist in its process before the app launches.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DispatchQueue::markMainThread();
    TemporaryHome home("launch-local-device");
    const std::string music = home.path() + "/Music";
    fs::create_directories(music);
    fs::create_directories(home.path() + "/Documents");
    // Asserted, because without the files the launch would only run into its 20-second waits and
    // report a missing import instead of the real cause.
    ASSERT_TRUE(writeTaggedMediaFile(music + "/before.m4v", TaggedMediaKind::Video, {{"title", "Before start"}}));
    ASSERT_TRUE(writeTaggedMediaFile(home.path() + "/Documents/doc.mp4", TaggedMediaKind::Video, {{"title", "Document"}}));
    // Points the media library at the music folder, which has to happen before the launch that
    // imports from it.
    NSUserDefaults::standardUserDefaults()->setObject(Value(music), MPMediaLibraryFolderDefaultsKey);
    NSUserDefaults::standardUserDefaults()->synchronize();
    EXPECT_EXIT(launchAsANewUser(), testing::ExitedWithCode(0), "");
}

}  // namespace
