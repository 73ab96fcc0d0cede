// A selection taken through the actions a user picks for it: what the set offers, the prompts before
// an upload, the upload and download queued, and a delete reaching both devices and Recent.

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/action_test_world.h"
#include "tests/support/stand_in_reachability.h"

namespace {

using action_test::ActionTestWorld;
using FlowEntities = KZMediaEntityActionSet::Entities;
using Actions = KZMediaActionUtils;

// Typed as 64 bits because the products outgrow 32: 4096 * 1048576 is 4294967296, one more than a
// 32-bit unsigned value can hold.
constexpr std::uint64_t kFlowMiB = 1048576;

// Sets up a device that is online only over cellular, with ample room on both the phone and the
// cloud, so the cellular warning is the only prompt that should appear.
class MediaActionFlowTest : public ::testing::Test {
protected:
    MediaActionFlowTest() {
        // Both monitors answer cellular, the local Wi-Fi one included, so no check can find Wi-Fi
        // and skip the warning.
        KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::Cellular; }),
                                          standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::Cellular; }));
        KZDeviceStorageManager::Environment environment;
        // Far more than the 20 MiB items used below, so the checks for low storage on the phone
        // let them through.
        environment.fileSystemFreeSpace = [] { return std::optional<std::uint64_t>(4096 * kFlowMiB); };
        KZDeviceStorageManager::setEnvironment(environment);
        NSUserDefaults::standardUserDefaults()->setBool(true, "promptNonWifiTransfers");
        // Leaves 1024 - 10 = 1014 MiB free in the cloud, enough for the 20 MiB upload.
        world.cloud->maximumStorage = 1024 * kFlowMiB;
        world.cloud->usedStorageBytes = 10 * kFlowMiB;
    }
    // The storage environment and the user default are shared by the whole process, so they are
    // put back for the tests that follow.
    ~MediaActionFlowTest() override {
        KZDeviceStorageManager::setEnvironment({});
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("promptNonWifiTransfers");
    }

    ActionTestWorld world{"media-action-flow"};
};

// The stages build on each other: the queued upload stays at index 0 of the requests while the
// download joins it at index 1, and the delete stage reuses the same items.
TEST_F(MediaActionFlowTest, ASelectionUploadedDownloadedAndDeleted) {
    const ValueDictionary sized{{KZMediaItemPropertyAssetFileSize, Value(static_cast<long long>(20 * kFlowMiB))}};
    // A copy, so that the local file location is added for the phone's file and not for the cloud
    // item.
    ValueDictionary onPhone = sized;
    onPhone[KZMediaItemPropertyLocalFileLocation] = 1;
    auto file = world.item(world.phone, "Beach", onPhone);
    auto cloudOnly = world.item(world.cloud, "Concert", sized);
    auto trips = world.collection(world.cloud, "Trips", {world.item(world.cloud, "Lake")});
    auto selection = KZMediaEntityActionSet::actionSetWithEntities({file, cloudOnly, trips});

    // What the selection offers.
    EXPECT_EQ(selection->canUpload(), KZMediaEntityActionAvailabilitySome);
    // Only the file is on the phone and missing from the cloud, hence "Some" above: one of the
    // three entities qualifies.
    EXPECT_EQ(selection->entitiesToUpload(), (FlowEntities{file}));
    EXPECT_EQ(selection->canDownload(), KZMediaEntityActionAvailabilitySome);
    EXPECT_EQ(selection->entitiesToDownload(), (FlowEntities{cloudOnly, trips}));
    // Asked about the phone alone, only the file qualifies. With the cloud added, the cloud item
    // joins it, but the collection still stays out.
    EXPECT_EQ(selection->canDeleteFromDevices({world.phone}), KZMediaEntityActionAvailabilitySome);
    EXPECT_EQ(selection->entitiesToDeleteFromDevices({world.phone, world.cloud}), (FlowEntities{file, cloudOnly}));
    EXPECT_EQ(selection->canTransferToDevices({world.desktop, world.server, world.drive}), KZMediaEntityActionAvailabilitySome);
    EXPECT_EQ(selection->subActionSets().size(), 2u) << "the loose items, then the collection";

    // Upload: the cellular warning accepted, then the room checks, then the walk.
    int reports = 0;
    FlowEntities uploaded, skipped;
    // Counts its reports, so a completion that came twice would be noticed.
    const auto upload = [&] {
        Actions::uploadMediaEntities(selection, [&](const FlowEntities& s, const FlowEntities& k) {
            ++reports;
            uploaded = s;
            skipped = k;
        });
    };
    const Actions::Items toUpload{file};
    // Each check starts the next one from its proceed callback, so the upload runs only after all
    // three have passed. The other callbacks fail the test, since neither refusal nor lack of room
    // is expected.
    Actions::promptForReachabilityIfNeeded(
        "Cellular", "Upload over cellular data?", NSLocalizedString("SH_CANCEL"), NSLocalizedString("SH_OK"),
        [&] {
            Actions::promptForLowLocalStorageIfNeededForCameraMediaItems(
                toUpload,
                [&] { Actions::promptForCloudStorageIfNeededForMediaItems(toUpload, upload, [] { ADD_FAILURE() << "cloud full"; }); },
                [] { ADD_FAILURE() << "phone full"; });
        },
        [] { ADD_FAILURE() << "declined"; });
    ActionTestWorld::pump();
    // Exactly one alert: the room checks have not started yet, because they wait for this answer.
    ASSERT_EQ(ActionTestWorld::alerts().size(), 1u);
    EXPECT_EQ(ActionTestWorld::alerts()[0]->title(), "Cellular");
    EXPECT_TRUE(world.transfers.requests.empty()) << "nothing queued before the user answers";
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_OK"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return reports > 0; }));
    // Pumps once more after the first report, so that a second one would show in the count below.
    ActionTestWorld::pump();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(uploaded, (FlowEntities{file}));
    // What cannot be uploaded is reported as skipped, in the order of the selection, rather than
    // as an error.
    EXPECT_EQ(skipped, (FlowEntities{cloudOnly, trips}));
    ASSERT_EQ(world.transfers.requests.size(), 1u);
    EXPECT_EQ(world.transfers.requests[0].item, file);
    EXPECT_EQ(world.transfers.requests[0].destination, world.cloud);
    EXPECT_TRUE(ActionTestWorld::alerts().empty());
    // The queue has changed since the set was made, so the set is refreshed before it is asked
    // again.
    selection->refreshEntities();
    EXPECT_EQ(selection->canUpload(), KZMediaEntityActionAvailabilityNone) << "the queued upload stands in the way of another";

    // Download: room on the phone, so it is queued at once.
    int downloads = 0;
    // This check looks only at storage, so no cellular warning comes up here. The 20 MiB item fits
    // into the 4096 MiB free and the first callback runs.
    Actions::promptForLowLocalStorageIfNeededForDownloadingMediaEntities(
        {cloudOnly}, [&] { ++downloads; Actions::downloadMediaItem(cloudOnly); }, [] { ADD_FAILURE() << "phone full"; });
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return downloads > 0; }));
    ASSERT_EQ(world.transfers.requests.size(), 2u);
    EXPECT_EQ(world.transfers.requests[1].item, cloudOnly);
    EXPECT_EQ(world.transfers.requests[1].destination, world.phone);

    // Delete from both devices and from Recent: a song kept in both places, the file and the cloud item.
    auto songOnPhone = world.item(world.phone, "Song",
                                  {{KZMediaItemPropertyLocalFileLocation, 4},
                                   {KZMediaItemPropertyPlayCount, 3},
                                   {KZMediaItemPropertyFlags, 1},
                                   {KZMediaItemPropertyGlobalPersistentID, "song"}});
    // Shares the global ID "song" with the phone's copy, and the two are joined into one virtual
    // item below.
    auto songInCloud = world.item(world.cloud, "Song", {{KZMediaItemPropertyGlobalPersistentID, "song"}});
    auto song = ActionTestWorld::virtualItem({songOnPhone, songInCloud});
    auto doomed = KZMediaEntityActionSet::actionSetWithEntities({song, file, cloudOnly, trips});
    // Drops the calls recorded by the earlier stages, so the list checked at the end holds only
    // what the delete caused.
    world.calls.clear();
    int deletes = 0;
    FlowEntities deleted, kept, failed;
    // The flag after the option includes Recent. The callback gets the deleted, skipped and failed
    // entities separately, along with the errors.
    Actions::deleteMediaEntities(doomed, {world.phone, world.cloud}, KZMediaDeleteOptionDeleteFromAll, true,
                                 [&](const FlowEntities& s, const FlowEntities& k, const FlowEntities& f,
                                     const std::vector<NSErrorPtr>& errors) {
                                     ++deletes;
                                     deleted = s;
                                     kept = k;
                                     failed = f;
                                     EXPECT_TRUE(errors.empty());
                                 });
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return deletes > 0; }));
    ActionTestWorld::pump();
    EXPECT_EQ(deletes, 1);
    // The song appears once although it has two copies, because the result lists the entities of
    // the set and not their copies.
    EXPECT_EQ(deleted, (FlowEntities{song, file, cloudOnly}));
    EXPECT_EQ(kept, (FlowEntities{trips}));
    EXPECT_TRUE(failed.empty());
    // The count started at 3, so zero shows that the removal from Recent reached the copy inside
    // the virtual item.
    EXPECT_EQ(songOnPhone->playCount(), 0) << "Recent no longer lists the phone's copy";
    // The calls go to several devices in no fixed order. Once sorted they run cloud, phone,
    // webVideo, with "Concert" ahead of "Song".
    std::sort(world.calls.begin(), world.calls.end());
    EXPECT_EQ(world.calls, (std::vector<std::string>{
                               "cloud.deleteEntities Concert from root item=delete_from_all collection=remove_from_collection",
                               "cloud.deleteEntities Song from root item=delete_from_all collection=remove_from_collection",
                               "phone.deleteMediaItem Beach",
                               "webVideo.setBookmarked Song NO",
                           }));
}

}  // namespace
