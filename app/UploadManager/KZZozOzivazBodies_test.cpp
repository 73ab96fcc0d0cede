/*
 * Checks the init and commit bodies against literal expected values, using items built from
 * property dictionaries instead of a real library. A shared film item supplies the usual
 * properties, and the tests override single ones or start from a nearly empty item to see which
 * keys disappear. Whole-body comparisons also catch keys that should not be there, while the other
 * tests look at single keys. Device values are read at run time, so the expectations hold on
 * whatever device runs them.
 */
#include "app/UploadManager/KZZozOzivazBodies.h"

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_device.h"

namespace {

// The numbers are picked to show rounding: a duration with a fraction of a millisecond, a position
// with a fraction of a second and a release date with a quarter second. There is no global id by
// default, so source_id appears only in tests that add one.
KZMediaItemPtr film(ValueDictionary more = {}) {
    ValueDictionary properties{
        {KZMediaItemPropertyTitle, "Summer"},
        {KZMediaItemPropertyMediaType, 0x200},
        {KZMediaItemPropertyPlaybackDuration, 61.0004},
        {KZMediaItemPropertyLastPlayedPosition, 12.9},
        {KZMediaItemPropertyContainerFileType, 5},
        {KZMediaItemPropertyVideoCodecs, 0x1},
        {KZMediaItemPropertyAudioCodecs, 0x1},
        {KZMediaItemPropertyVideoWidth, 1280},
        {KZMediaItemPropertyVideoHeight, 720},
        {KZMediaItemPropertyReleaseDate, NSDate::dateWithTimeIntervalSince1970(1700000000.25)},
        {KZMediaItemPropertyAssetFileSize, 2500002},
    };
    // Entries passed in replace a default with the same key or are added beside the others.
    for (auto& [key, value] : more) properties[key] = value;
    return KZMediaItem::mediaItemWithProperties(properties);
}

// With no delivery and no content type override, formats and MIME type come from the item's own
// codecs and container 5. The duration 61.0004 s is rounded up to 61001 ms, the position 12.9 s is
// cut to 12000 ms, and the release date keeps its fraction as 1700000000250.
TEST(KZZozOzivazBodies, CommitOfAFilm) {
    KZZozOzivazCommitFields fields{"Summer Days (1).mkv", 3486239792u, 2500002, std::nullopt, std::nullopt};
    const ValueDictionary body = KZZozOzivazBodies::commitBody(*film({{KZMediaItemPropertyGlobalPersistentID, "ioscam://x/1"}}), fields);
    const auto device = UIDevice::currentDevice();
    const ValueDictionary expected{
        {"file_name", "Summer%20Days%20%281%29.mkv"},
        {"title", "Summer"},
        {"hashsum_type", "kzcs1"},
        {"hashsum", 3486239792u},
        {"resume_offset", 12000},
        {"media_type", "video"},
        {"file_size", 2500002},
        {"duration", 61001},
        {"video_format", "h264"},
        {"audio_format", "aac"},
        {"mime_type", "video/x-matroska"},
        {"width", 1280},
        {"height", 720},
        {"source", "ios_camera"},
        {"source_id", "ioscam://x/1"},
        {"create_date", 1700000000250},
        {"capture_info", ValueDictionary{{"make", "Apple"}, {"model", platform(*device)}, {"software", device->systemVersion()}}},
    };
    // Comparing whole values makes an extra key fail as well, such as a location in capture_info,
    // which this film must not produce.
    EXPECT_EQ(Value(body), Value(expected));
}

// The commit names the hardware model the app reports everywhere, the hardware setting included.
TEST(KZZozOzivazBodies, CommitNamesTheReportedHardwareModel) {
    // The standard defaults are shared by the whole process, so both keys are removed again below,
    // before the check; a forced model left behind would leak into other tests that build a commit
    // body.
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, KZForceHwMachineKey);
    defaults->setObject(Value("iPad3,4"), KZHwMachineKey);
    const ValueDictionary body = KZZozOzivazBodies::commitBody(*film(), {"a.mp4", 0, 1, std::nullopt, std::nullopt});
    defaults->removeObjectForKey(KZForceHwMachineKey);
    defaults->removeObjectForKey(KZHwMachineKey);
    EXPECT_EQ(body.at("capture_info")["model"].stringValue(), "iPad3,4");
}

TEST(KZZozOzivazBodies, CommitOptionalFields) {
    // This item knows only its file name. The commit does not borrow that name as a title, unlike
    // the init body, which falls back to it.
    const auto bare = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetFileName, "a.bin"}});
    KZZozOzivazCommitFields fields{"a.bin", 6513249u, 3, std::string("application/x-thing"), std::nullopt};
    const ValueDictionary body = KZZozOzivazBodies::commitBody(*bare, fields);
    // The key is streamed into the message because the failing line is the same for each pass of
    // the loop.
    for (const char* absent : {"title", "media_type", "duration", "video_format", "audio_format", "width", "height", "source",
                               "source_id", "create_date"})
        EXPECT_EQ(body.count(absent), 0u) << absent;
    // The override alone supplies the MIME type here. The resume offset is still sent, as 0,
    // because it is not one of the optional keys.
    EXPECT_EQ(body.at("mime_type").stringValue(), "application/x-thing");
    EXPECT_EQ(body.at("resume_offset").integerValue(), 0);
    EXPECT_EQ(body.at("hashsum").integerValue(), 6513249);

    // A global id that is the download source id of this very name and size is not sent back.
    const auto downloaded = film({{KZMediaItemPropertyGlobalPersistentID, "dnl://2500002/Summer.mkv"}});
    EXPECT_EQ(KZZozOzivazBodies::commitBody(*downloaded, {"Summer.mkv", 0, 2500002, std::nullopt, std::nullopt}).count("source_id"), 0u);
    // One byte more changes the derived id, so the item's id no longer matches it and is sent.
    EXPECT_EQ(KZZozOzivazBodies::commitBody(*downloaded, {"Summer.mkv", 0, 2500003, std::nullopt, std::nullopt}).count("source_id"), 1u);
}

TEST(KZZozOzivazBodies, TranscodedDelivery) {
    // Container 1, video codec 0x1 and audio codec 0x2. The film itself has container 5 and audio
    // codec 0x1, so a value taken from the item by mistake shows up as a Matroska type or as aac.
    const KZZozOzivazDelivery mp4{1, 0x1, 0x2};
    const ValueDictionary body =
        KZZozOzivazBodies::commitBody(*film(), {"Summer.MKV", 0, 100, std::nullopt, mp4});
    // The upper-case extension is replaced as a whole: "Summer.MKV" is cut at its last dot and
    // gets ".mp4".
    EXPECT_EQ(body.at("file_name").stringValue(), "Summer.mp4");
    EXPECT_EQ(body.at("mime_type").stringValue(), "video/mp4");
    EXPECT_EQ(body.at("audio_format").stringValue(), "mp3");
    const struct {
        std::int64_t itemContainer;
        const char* fileName;
        const char* delivered;
    } cases[] = {
        {5, "Summer.mkv", "Summer.mp4"},  // another container
        {0, "Summer.MP4", "Summer.MP4"},  // the extension already names it, in any case
        {0, "Summer", "Summer.mp4"},      // no extension
        {1, "Summer.mkv", "Summer.mkv"},  // the item's own container
    };
    // Only the item's container varies; the delivery stays mp4, so each row exercises another way
    // through the name check.
    for (const auto& c : cases)
        EXPECT_EQ(KZZozOzivazBodies::deliveredFileName(*film({{KZMediaItemPropertyContainerFileType, c.itemContainer}}), c.fileName, mp4),
                  c.delivered) << c.fileName;
}

TEST(KZZozOzivazBodies, Init) {
    EXPECT_EQ(Value(KZZozOzivazBodies::initBody(*film(), "Summer.mkv", std::nullopt, {})),
              Value(ValueDictionary{{"title", "Summer"}, {"file_name", "Summer.mkv"}, {"file_size", 2500002}}));
    const auto untitled = KZMediaItem::mediaItemWithProperties({});
    // The given size 77 is used, and the missing title is filled from the file name. The two group
    // keys and the overwrite id are passed under the app's property names and come out under the
    // body's own.
    const ValueDictionary grouped = KZZozOzivazBodies::initBody(
        *untitled, "clip.mp4", 77,
        {{KZDeviceUploadPropertyReuploadOverwriteID, "old-1"}, {KZZozOzivazShareGroupCountKey, 3}, {KZZozOzivazShareGroupIndexKey, 1}});
    EXPECT_EQ(Value(grouped), Value(ValueDictionary{{"title", "clip.mp4"}, {"file_name", "clip.mp4"}, {"file_size", 77},
                                                    {"overwrite_id", "old-1"}, {"group_count", 3}, {"group_index", 1}}));
}

}  // namespace
