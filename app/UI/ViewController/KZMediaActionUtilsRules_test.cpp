#include <gtest/gtest.h>

#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/action_test_world.h"

namespace {

using action_test::ActionTestWorld;
using Entities = KZMediaActionUtils::Entities;
using Rules = KZMediaActionUtils;

class MediaActionRulesTest : public ::testing::Test {
protected:
    KZMediaItemPtr phoneItem(const std::string& title, int location, ValueDictionary extra = {}) {
        extra[KZMediaItemPropertyLocalFileLocation] = location;
        return world.item(world.phone, title, std::move(extra));
    }
    void queueTransfer(const KZMediaItemPtr& item, const KZDevicePtr& destination) {
        world.transfers.manager->enqueueTransfer(
            std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeUpload, item, item->device(), destination));
    }

    ActionTestWorld world{"media-action-rules"};
};

// The answers the rules give for typical items, the phone always and the cloud connected.
TEST_F(MediaActionRulesTest, TheWorkedExamples) {
    auto imported = phoneItem("imported", 1);
    auto music = phoneItem("music", 4, {{KZMediaItemPropertyPlayCount, 1}});
    auto camera = phoneItem("camera", 8, {{KZMediaItemPropertyPlayCount, 3}});
    auto own = world.item(world.cloud, "own");
    auto sharedToMe = world.item(world.cloud, "sharedToMe", {{KZMediaItemPropertyShareState, 4}, {KZMediaItemPropertyFlags, 2}});
    world.addSender(sharedToMe, "sender@example.org");
    auto web = world.item(world.webVideo, "web");

    const std::vector<KZDevicePtr> onPhone{world.phone};
    const std::vector<KZDevicePtr> onCloud{world.cloud};
    const Rules::DeviceIDs none;
    const Rules::DeviceIDs phoneId{KZLocalDeviceIdentifier};

    EXPECT_TRUE(Rules::canUploadMediaEntity(imported));
    EXPECT_FALSE(Rules::canDownloadMediaEntity(imported));
    EXPECT_TRUE(Rules::canDeleteMediaEntity(imported, onPhone));

    EXPECT_FALSE(Rules::canUploadMediaEntity(music));
    EXPECT_FALSE(Rules::canDeleteMediaEntity(music, onPhone));
    EXPECT_EQ(Rules::removableDeviceIDsForMediaItem(music), phoneId);

    EXPECT_TRUE(Rules::canUploadMediaEntity(camera));
    EXPECT_FALSE(Rules::canDeleteMediaEntity(camera, onPhone));
    EXPECT_EQ(Rules::removableDeviceIDsForMediaItem(camera), none);

    EXPECT_TRUE(Rules::canDownloadMediaEntity(own));
    EXPECT_TRUE(Rules::canDeleteMediaEntity(own, onCloud));
    EXPECT_TRUE(Rules::canShareMediaEntity(own));
    EXPECT_TRUE(Rules::canAddMediaEntityToCollection(own));
    EXPECT_FALSE(Rules::canUnshareMediaEntity(own));
    EXPECT_FALSE(Rules::canMarkMediaEntityAsWatched(own));

    EXPECT_TRUE(Rules::canMarkMediaEntityAsWatched(sharedToMe));
    EXPECT_TRUE(Rules::canBlockSenderForMediaEntity(sharedToMe));
    EXPECT_TRUE(Rules::canAddMediaEntityToCollection(sharedToMe));
    for (bool saveToMyCloud : {true, false}) {
        NSUserDefaults::standardUserDefaults()->setBool(saveToMyCloud, "enableSaveToMyCloud");
        EXPECT_EQ(Rules::canCopyMediaEntityToMyCloud(sharedToMe), saveToMyCloud);
        EXPECT_EQ(Rules::canUploadMediaEntity(sharedToMe), !saveToMyCloud);
    }

    EXPECT_TRUE(Rules::canBookmarkMediaEntity(web));
    EXPECT_TRUE(Rules::canShareMediaEntity(web));
    world.webVideo->setState(KZDeviceState_Reachable);
    EXPECT_FALSE(Rules::canBookmarkMediaEntity(web));
}

TEST_F(MediaActionRulesTest, CollectionsTakeOnlyDownloadAndAddToCollection) {
    auto downloadable = world.collection(world.cloud, "cloud", {world.item(world.cloud, "c")});
    auto empty = world.collection(world.cloud, "empty", {});
    auto onDesktop = world.collection(world.desktop, "desktop", {world.item(world.desktop, "d")});
    for (const auto& collection : {downloadable, onDesktop}) {
        EXPECT_FALSE(Rules::canShareMediaEntity(collection));
        EXPECT_FALSE(Rules::canUnshareMediaEntity(collection));
        EXPECT_FALSE(Rules::canDeleteMediaEntity(collection, {world.cloud, world.desktop}));
        EXPECT_FALSE(Rules::canTransferMediaEntity(collection, world.drive));
        EXPECT_FALSE(Rules::canUploadMediaEntity(collection));
        EXPECT_FALSE(Rules::canReUploadMediaEntity(collection, 6));
        EXPECT_TRUE(Rules::canDownloadMediaEntity(collection));
    }
    EXPECT_FALSE(Rules::canDownloadMediaEntity(empty));
    EXPECT_TRUE(Rules::canAddMediaEntityToCollection(downloadable));
    EXPECT_FALSE(Rules::canAddMediaEntityToCollection(onDesktop));
    EXPECT_TRUE(Rules::canPerformRenameCollectionWithGroup(downloadable));
    EXPECT_TRUE(Rules::canPerformDeleteCollectionWithGroups({onDesktop, downloadable}));
    EXPECT_FALSE(Rules::canPerformDeleteCollectionWithGroups({onDesktop}));
    world.cloud->setState(KZDeviceState_Reachable);
    EXPECT_FALSE(Rules::canAddMediaEntityToCollection(downloadable));
    EXPECT_FALSE(Rules::canPerformRenameCollectionWithGroup(downloadable));
    EXPECT_FALSE(Rules::canPerformDeleteCollectionWithGroups({downloadable}));
}

TEST_F(MediaActionRulesTest, UploadsWithTheCloudConnectedOrNotAndRunningTransfers) {
    const struct {
        int cloudState;
        bool transferRunning;
        bool upload;
        bool reupload;
    } cases[] = {
        {KZDeviceState_Connected, false, true, false},
        {KZDeviceState_Connected, true, false, false},
        {KZDeviceState_Disconnected, false, true, false},
        {KZDeviceState_Disconnected, true, false, false},
    };
    for (const auto& c : cases) {
        world.transfers.manager = std::make_shared<StandInTransferManager>();
        KZDeviceMediaTransferManager::setSharedManager(world.transfers.manager);
        world.cloud->setState(c.cloudState);
        world.cloud->script.answers["canReUploadMediaItem"] = [](const KZMediaItemPtr&) { return true; };
        auto camera = phoneItem("camera", 8);
        if (c.transferRunning) queueTransfer(camera, world.cloud);
        EXPECT_EQ(Rules::canUploadMediaEntity(camera), c.upload) << c.cloudState << " " << c.transferRunning;
        EXPECT_EQ(Rules::canReUploadMediaEntity(camera, 6), c.cloudState == KZDeviceState_Connected && !c.transferRunning);
        EXPECT_EQ(Rules::isMediaEntityUploadableToCloud(camera), true);
    }
    // A transfer to another device does not stand in the way.
    world.cloud->setState(KZDeviceState_Connected);
    auto imported = phoneItem("imported", 1);
    queueTransfer(imported, world.desktop);
    EXPECT_TRUE(Rules::canUploadMediaEntity(imported));
    EXPECT_FALSE(Rules::canTransferMediaEntity(imported, world.desktop));
}

TEST_F(MediaActionRulesTest, VirtualItemsAndTheirDeviceHelpers) {
    auto music = phoneItem("song", 4, {{KZMediaItemPropertyPlayCount, 2}, {KZMediaItemPropertyGlobalPersistentID, "g1"}});
    auto cloudCopy = world.item(world.cloud, "song", {{KZMediaItemPropertyPlayCount, 2}, {KZMediaItemPropertyGlobalPersistentID, "g1"}});
    auto both = ActionTestWorld::virtualItem({music, cloudCopy});
    EXPECT_TRUE(Rules::canDeleteMediaItem(both, {world.cloud}));
    EXPECT_FALSE(Rules::canDeleteMediaItem(both, {world.phone}));
    EXPECT_EQ(Rules::deletableDeviceIDsForMediaItem(both), (Rules::DeviceIDs{"world.cloud"}));
    EXPECT_EQ(Rules::deletableDeviceIDsForMediaItem(music), (Rules::DeviceIDs{KZLocalDeviceIdentifier}));
    EXPECT_EQ(Rules::removableDeviceIDsForMediaItem(both), (Rules::DeviceIDs{KZLocalDeviceIdentifier}));
    EXPECT_EQ(Rules::allDeviceIDsForMediaItem(both), (Rules::DeviceIDs{KZLocalDeviceIdentifier, "world.cloud"}));
    EXPECT_EQ(Rules::virtualizedMediaItem(both, KZDeviceType_Cloud), cloudCopy);
    EXPECT_EQ(Rules::virtualizedMediaItem(both, KZDeviceType_Local), music);
    EXPECT_EQ(Rules::virtualizedMediaItem(both, KZDeviceType_Local | KZDeviceType_Cloud), nullptr);
    EXPECT_TRUE(Rules::canPerformRenameActionWithItem(both)) << "one copy takes a new title";

    const struct {
        const char* what;
        KZMediaItemPtr item;
    } notRemovable[] = {
        {"camera roll, played", phoneItem("camera", 8, {{KZMediaItemPropertyPlayCount, 5}})},
        {"never played", phoneItem("fresh", 1)},
        {"cloud only, played", world.item(world.cloud, "played", {{KZMediaItemPropertyPlayCount, 5}})},
    };
    for (const auto& c : notRemovable) EXPECT_TRUE(Rules::removableDeviceIDsForMediaItem(c.item).empty()) << c.what;
}

TEST_F(MediaActionRulesTest, ListRules) {
    auto shareable = world.item(world.cloud, "shareable", {{KZMediaItemPropertyShareState, 2}});
    auto music = phoneItem("music", 4);
    auto collection = world.collection(world.cloud, "collection", {shareable});
    world.cloud->script.answers["canShareMediaItem"] = [&](const KZMediaItemPtr& item) { return item == shareable; };
    const struct {
        const char* what;
        Entities entities;
        bool share;
        bool unshare;
    } lists[] = {
        {"only collections", {collection}, false, false},
        {"one shareable among others", {music, shareable}, true, false},
        {"shareable and shared by me", {shareable}, true, true},
        {"empty", {}, false, false},
    };
    for (const auto& c : lists) {
        EXPECT_EQ(Rules::canPerformShareActionWithItems(c.entities), c.share) << c.what;
        EXPECT_EQ(Rules::canPerformUnshareActionWithItems(c.entities), c.unshare) << c.what;
    }

    auto imported = phoneItem("imported", 1);
    EXPECT_TRUE(Rules::canPerformTransferActionWithItems({imported}));
    EXPECT_FALSE(Rules::canPerformTransferActionWithItems({}));
    world.desktop->setState(KZDeviceState_Reachable);
    world.drive->setState(KZDeviceState_Reachable);
    EXPECT_FALSE(Rules::canPerformTransferActionWithItems({imported})) << "no home-network device is connected";
    EXPECT_TRUE(Rules::canPerformTransferActionWithItems({imported}, "world.server"));
    EXPECT_FALSE(Rules::canPerformTransferActionWithItems({imported}, "no.such.device"));

    EXPECT_TRUE(Rules::canPerformUploadActionWithItems({imported}));
    EXPECT_FALSE(Rules::canPerformUploadActionWithItems({imported, music}));
    EXPECT_TRUE(Rules::canPerformDownloadActionWithItems({shareable, collection}));
    EXPECT_TRUE(Rules::canPerformDeleteActionWithItems({imported}, {world.phone}));
    EXPECT_FALSE(Rules::canPerformDeleteActionWithItems({imported, music}, {world.phone}));
    EXPECT_TRUE(Rules::canPerformCollectionActionWithItems({world.item(world.cloud, "own"), collection}));
    EXPECT_FALSE(Rules::canPerformCollectionActionWithItems({shareable})) << "shared by me alone, on the cloud alone";
    EXPECT_TRUE(Rules::canPerformDownloadCollectionWithGroups({world.collection(world.cloud, "none", {}), collection}));
    EXPECT_TRUE(Rules::canPerformDeleteFromCollectionWithEntities({music, shareable}, collection));
    EXPECT_FALSE(Rules::canPerformDeleteFromCollectionWithEntities({music}, collection));

    auto resumed = phoneItem("resumed", 1, {{KZMediaItemPropertyLastPlayedPosition, 12.5}});
    EXPECT_TRUE(Rules::canPerformResumePlaybackActionWithMediaItem(resumed));
    EXPECT_FALSE(Rules::canPerformResumePlaybackActionWithMediaItem(imported));
    EXPECT_EQ(Rules::itemSubsetOfEntitySet({collection, imported, music}), (Entities{imported, music}));
    EXPECT_FALSE(Rules::canShareMediaEntity(nullptr));
    EXPECT_FALSE(Rules::canPerformRenameActionWithItem(collection));
}

}  // namespace
