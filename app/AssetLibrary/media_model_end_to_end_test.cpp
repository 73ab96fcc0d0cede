// Items on two devices, filtered in memory by a standard query, merged into one virtual item that reads
// and writes by its rules, and one copy turned into a playable asset through its device.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"

namespace {

using namespace media_test;

// The steps build on each other: the position written through the merged item is checked again
// when the drive's copy is resolved at the end.
TEST(MediaModelEndToEnd, QueryMergeWriteAndResolve) {
    DeviceRegistration devices;
    auto phone = devices.add(std::make_shared<ScriptedDevice>("e2e.phone", KZDeviceType_Local));
    auto drive = devices.add(std::make_shared<ScriptedDevice>("e2e.drive", KZDeviceType_Ruzizo));
    devices.add(std::make_shared<ScriptedDevice>("e2e.elsewhere", KZDeviceType_Cloud));
    AssetFactoryInstallation assets;

    NSURL driveURL = NSURL::URLWithString("http://127.0.0.1:9/drive/holiday.mkv");
    auto item = [](ValueDictionary properties) { return KZMediaItem::mediaItemWithProperties(properties); };
    // Three of the four items share one global ID, but the copy on e2e.elsewhere must not reach
    // the merge. The song has no global ID.
    std::vector<KZMediaItemPtr> all{
        item({{KZMediaItemPropertyPersistentID, "p1"},
              {KZMediaItemPropertyGlobalPersistentID, "g-holiday"},
              {KZMediaItemPropertyDeviceID, "e2e.phone"},
              {KZMediaItemPropertyMediaType, 0x4000},
              {KZMediaItemPropertyTitle, "Holiday"},
              {KZMediaItemPropertyAssetURL, NSURL::URLWithString("file://localhost/tmp/holiday.mov")},
              {KZMediaItemPropertyContainerFileType, 2},
              {KZMediaItemPropertyPlayCount, 2}}),
        item({{KZMediaItemPropertyPersistentID, "d7"},
              {KZMediaItemPropertyGlobalPersistentID, "g-holiday"},
              {KZMediaItemPropertyDeviceID, "e2e.drive"},
              {KZMediaItemPropertyMediaType, 0x100},
              {KZMediaItemPropertyTitle, "holiday.mkv"},
              {KZMediaItemPropertyAssetURL, driveURL},
              {KZMediaItemPropertyContainerFileType, 5},
              {KZMediaItemPropertyVideoCodecs, 0x1},
              {KZMediaItemPropertyAudioCodecs, 0x4},
              {KZMediaItemPropertyPlayCount, 5}}),
        item({{KZMediaItemPropertyPersistentID, "p2"},
              {KZMediaItemPropertyDeviceID, "e2e.phone"},
              {KZMediaItemPropertyMediaType, 0x1},
              {KZMediaItemPropertyTitle, "Song"}}),
        item({{KZMediaItemPropertyPersistentID, "c1"},
              {KZMediaItemPropertyGlobalPersistentID, "g-holiday"},
              {KZMediaItemPropertyDeviceID, "e2e.elsewhere"},
              {KZMediaItemPropertyMediaType, 0x100}}),
    };

    // Any video from the phone or the drive.
    auto query = KZMediaQuery::queryForItemsWithMediaTypeFromDevices(0xFF00, {"e2e.phone", "e2e.drive"}, 0,
                                                                     KZMediaItemPropertyTitle);
    // The query is not run against a library; its predicates are applied to each item directly.
    // The types 0x4000 and 0x100 share bits with 0xFF00 and pass, while the song's 0x1 doesn't.
    // Item c1 has a fitting type but fails on its device.
    std::vector<KZMediaItemPtr> matched;
    for (const auto& candidate : all) {
        if (candidate->matchesAllFilterPredicates(query->filterPredicates())) matched.push_back(candidate);
    }
    ASSERT_EQ(matched.size(), 2u);
    EXPECT_EQ(matched[0]->persistentId(), Value("p1"));
    EXPECT_EQ(matched[1]->persistentId(), Value("d7"));

    // The copies of one global id become one virtual item.
    std::map<std::string, std::vector<KZMediaItemPtr>> byGlobalId;
    // Dereferencing needs a global ID on each matched item. The song, which lacks one, has been
    // filtered out by now.
    for (const auto& copy : matched) byGlobalId[*copy->globalPersistentId()].push_back(copy);
    ASSERT_EQ(byGlobalId.size(), 1u);
    auto merged = KZMediaItemVirtual::virtualMediaItemFromItems(byGlobalId["g-holiday"], {});
    // The merged item must satisfy the same predicates as its copies, so that it can be filtered
    // like an ordinary item.
    EXPECT_TRUE(merged->matchesAllFilterPredicates(query->filterPredicates()));
    EXPECT_EQ(merged->title(), "Holiday");                    // the phone's title ranks before the drive's
    EXPECT_EQ(merged->containerFileType(), 2);                // ordinary values from the phone's copy
    // Play counts are added up over the copies: 2 on the phone and 5 on the drive.
    EXPECT_EQ(merged->playCount(), 7);
    EXPECT_EQ(merged->deviceTypeMask(), static_cast<unsigned>(KZDeviceType_Local | KZDeviceType_Ruzizo));
    EXPECT_TRUE(KZMediaItem::isLocalItem(*merged));

    // The setter gets the new total of 8 but must not write it to each copy, or the sum would be
    // 16. Only the difference of 1 is added, and since the drive's copy stays at 5, the phone's
    // share is now 3.
    merged->setPlayCount(merged->playCount() + 1);
    // Unlike the play count, the position is written as it is and also reaches the drive's copy.
    merged->setLastPlayedPosition(42);
    EXPECT_EQ(merged->playCount(), 8);
    EXPECT_EQ(all[1]->lastPlayedPosition(), 42);
    EXPECT_EQ(all[1]->playCount(), 5);

    // The phone goes away: the merged item now reads from the drive's copy.
    phone->setState(KZDeviceState_Disconnected);
    EXPECT_EQ(merged->title(), "holiday.mkv");
    EXPECT_EQ(merged->containerFileType(), 5);
    EXPECT_EQ(merged->playCount(), 5);

    // The drive's copy resolves through the drive, which hands out a signed URL.
    NSURL signedURL = NSURL::URLWithString("http://127.0.0.1:9/drive/holiday.mkv?token=t");
    // The reply has to be complete before the resolve call, which asks the drive for it.
    drive->reply.properties = ValueDictionary{{KZMediaItemPropertyAssetURL, signedURL}};
    drive->reply.deliveryType = 1;
    drive->reply.bitRate = 4000;
    // Carries the result over to this thread if the callback runs on another. It can be set only
    // once, so a second callback would throw.
    std::promise<KZPlayableAssetResolution> resolved;
    all[1]->resolvePlayableAssetForMaxBitrate(0, nullptr, 0, [&](const KZPlayableAssetResolution& result) {
        resolved.set_value(result);
    });
    auto future = resolved.get_future();
    // A bounded wait, so that a callback that never comes fails the test; get() alone would block
    // for good.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    KZPlayableAssetResolution result = future.get();
    ASSERT_FALSE(result.error);
    ASSERT_TRUE(result.asset);
    // The drive must be asked about its own copy, not about the merged item.
    EXPECT_EQ(drive->askedItem.lock(), all[1]);
    EXPECT_EQ(result.asset->URL(), signedURL);
    // This is the 42 that was set through the merged item; the drive's reply contains no position.
    EXPECT_DOUBLE_EQ(result.position, 42);
    EXPECT_EQ(result.bitRate, 4000);
    auto asset = assets.made().at(0);
    EXPECT_EQ(asset->kind, KZAssetClassKind::FFmpeg);  // by the URL's extension
    EXPECT_EQ(asset->loads, 1);
    // The reply brought only a URL, so these values come from the drive's item: file type 5 and
    // media type 0x100, not the phone's 2 and 0x4000.
    EXPECT_EQ(asset->metadata.at(KZAssetMetadataKeyContainerFileType), Value(5));
    EXPECT_EQ(asset->metadata.at(KZAssetMetadataKeyVideoCodec), Value(0x1));
    EXPECT_EQ(asset->metadata.at(KZAssetMetadataKeyAudioCodec), Value(0x4));
    EXPECT_EQ(asset->metadata.at(KZAssetMetadataKeyMediaType), Value(0x100));
}

}  // namespace
