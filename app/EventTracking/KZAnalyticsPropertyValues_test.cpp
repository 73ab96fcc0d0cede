/*
 * Checks each naming function against the exact strings that events carry, mostly through tables
 * of inputs and expected names. The source and format tests register devices first, because the
 * items they build refer to devices by identifier. A changed string or a changed order of tests in
 * the naming code shows up here as a failed comparison.
 */
#include "app/EventTracking/KZAnalyticsPropertyValues.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/EventTracking/event_tracker_test_support.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"

namespace {

// Covers the pages 1 to 11 and both forms of missing context: none at all and an empty dictionary.
// Page 4 appears three times, since its name depends on the subpage: none gives "Unknown", 6 and 7
// give the two shared names. Pages 9 and 11 stand for pages without a name.
TEST(AnalyticsPropertyValues, OriginNamesByPage) {
    const struct {
        std::optional<ValueDictionary> context;
        const char* origin;
    } cases[] = {
        {std::nullopt, "Unknown"},
        {ValueDictionary{}, "Unknown"},
        {UIContextInfoWithPage(1), "Recent"},
        {UIContextInfoWithPage(2, 4), "Videos"},
        {UIContextInfoWithPage(3), "Collection"},
        {UIContextInfoWithPage(4), "Unknown"},
        {UIContextInfoWithPage(4, 6), "Shared_To_Me"},
        {UIContextInfoWithPage(4, 7), "Shared_By_Me"},
        {UIContextInfoWithPage(5, 8, 2), "Web"},
        {UIContextInfoWithPage(6), "MediaPicker"},
        {UIContextInfoWithPage(7), "Video_Player"},
        {UIContextInfoWithPage(8), "First_Run"},
        {UIContextInfoWithPage(9, 10), "Unknown"},
        {UIContextInfoWithPage(10), "Camera_Roll"},
        {UIContextInfoWithPage(11), "Unknown"},
    };
    for (const auto& test : cases) {
        // Prints the failing context, as the loop would otherwise not tell which row broke.
        EXPECT_EQ(KZAnalyticsPropertyValueForUserInterfaceOrigin(test.context), test.origin)
            << (test.context ? Value(*test.context).description() : "null");
    }
}

// Each device type has a device of its own, so a wrong name points to one branch of the source
// function. The shared and unshared items on the same cloud device show that the share state is
// looked at before the device.
TEST(AnalyticsPropertyValues, ContentSourcesInTheirOrder) {
    registeredDevice(KZLocalDeviceIdentifier, KZDeviceType_Local);
    registeredDevice("cloud-1", KZDeviceType_Cloud);
    registeredDevice("phone-1", KZDeviceType_Mobile);
    registeredDevice("pc-1", KZDeviceType_PC);
    registeredDevice("facebook", KZDeviceType_Facebook);
    registeredDevice("web", KZDeviceType_Web);
    // Builds an item on the named device with extra properties and asks for its source; only the
    // properties and the context vary between the checks.
    auto sourceOf = [](const std::string& device, ValueDictionary more, const std::optional<ValueDictionary>& context) {
        return KZAnalyticsPropertyValueForContentSource(testItem("i", device, std::move(more)), context);
    };
    // More than one bit is set, so the expected name depends on the state being masked and not
    // compared as a whole.
    const ValueDictionary shared{{KZMediaItemPropertyShareState, Value(4 | 1)}};
    EXPECT_EQ(sourceOf("cloud-1", shared, std::nullopt), "Shared_With_Me");
    EXPECT_EQ(sourceOf("cloud-1", {}, std::nullopt), "Cloud");
    // The same local device gives two names: this file location makes the item a camera roll item,
    // and without it the next check gets "Local_Download".
    EXPECT_EQ(sourceOf(KZLocalDeviceIdentifier, {{KZMediaItemPropertyLocalFileLocation, Value(8)}}, std::nullopt), "Local_Camera");
    EXPECT_EQ(sourceOf(KZLocalDeviceIdentifier, {}, std::nullopt), "Local_Download");
    EXPECT_EQ(sourceOf("phone-1", {}, std::nullopt), "Connected_Mobile");
    EXPECT_EQ(sourceOf("pc-1", {}, std::nullopt), "Connected_PC");
    EXPECT_EQ(sourceOf("facebook", {}, std::nullopt), "Facebook");
    // No device is registered under this identifier, so no type bit matches.
    EXPECT_EQ(sourceOf("nowhere", {}, std::nullopt), "Unknown");
    EXPECT_EQ(KZAnalyticsPropertyValueForContentSource(nullptr, std::nullopt), "Unknown");
    // All rows use the one web device; the context alone decides. Subpage 5 wins without a
    // channel, subpage 8 leaves the choice to channels 1 to 6, and channel 7 has no row and falls
    // back to the search name.
    const std::pair<std::optional<ValueDictionary>, const char*> web[] = {
        {std::nullopt, "Web_Search"},
        {UIContextInfoWithPage(5, 5), "Web_Bookmarks"},
        {UIContextInfoWithPage(5, 8, 1), "Web_DailyTop5"},
        {UIContextInfoWithPage(5, 8, 2), "Web_New&Popular"},
        {UIContextInfoWithPage(5, 8, 3), "Web_SportsVideos"},
        {UIContextInfoWithPage(5, 8, 4), "Web_Entertainment"},
        {UIContextInfoWithPage(5, 8, 5), "Web_MusicVideos"},
        {UIContextInfoWithPage(5, 8, 6), "Web_News&Politics"},
        {UIContextInfoWithPage(5, 8, 7), "Web_Search"},
    };
    for (const auto& [context, expected] : web) EXPECT_EQ(sourceOf("web", {}, context), expected);
}

TEST(AnalyticsPropertyValues, ContentFormatsFromTheAssetElseTheItem) {
    registeredDevice("cloud-1", KZDeviceType_Cloud);
    registeredDevice("facebook", KZDeviceType_Facebook);
    registeredDevice("web", KZDeviceType_Web);
    // Makes an asset from three metadata numbers; 0 serves below as a value without a name.
    auto asset = [](int container, int video, int audio) {
        return std::make_shared<KZAsset>(NSURL::URLWithString("http://127.0.0.1:9/a"),
                                         ValueDictionary{{KZAssetMetadataKeyContainerFileType, Value(container)},
                                                         {KZAssetMetadataKeyVideoCodec, Value(video)},
                                                         {KZAssetMetadataKeyAudioCodec, Value(audio)}},
                                         std::nullopt);
    };
    // Has a file name, a URL and codecs of its own, so a result shows whether the item or the
    // asset answered. The upper-case extension also checks that case does not matter.
    auto cloudItem = testItem("c", "cloud-1",
                                       {{KZMediaItemPropertyAssetFileName, Value("film.MKV")},
                                        {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("hub://cloud-1/video/c"))},
                                        {KZMediaItemPropertyVideoCodecs, Value(0x2)},
                                        {KZMediaItemPropertyAudioCodecs, Value(0x4000000)}});
    // The container is named, so the item is not asked: its mpeg4 codec stays out and the asset's
    // unnamed codecs read "unknown".
    EXPECT_EQ(KZAnalyticsPropertyValueForContentFormat(cloudItem, asset(KZContainerFileTypeMPEGTS, 0, 0)), "hls-unknown-unknown");
    EXPECT_EQ(KZAnalyticsPropertyValueForContentFormat(nullptr, asset(2, 1, 2)), "mov-h264-mp3");
    EXPECT_EQ(KZAnalyticsPropertyValueForContentFormat(cloudItem, nullptr), "mkv-mpeg4-unknown");
    // An asset of an unknown container: the item answers all three parts.
    EXPECT_EQ(KZAnalyticsPropertyValueForContentFormat(cloudItem, asset(0, 1, 1)), "mkv-mpeg4-unknown");
    EXPECT_EQ(KZAnalyticsPropertyValueForContentFormat(nullptr, nullptr), "unknown-unknown-unknown");
    // These items carry neither file name nor codecs; the names come from the device type.
    for (const char* device : {"facebook", "web"}) {
        EXPECT_EQ(KZAnalyticsPropertyValueForContentFormat(testItem("w", device), nullptr), "mp4-h264-aac") << device;
    }
    // Without a file name the container is found from the URL, here from its query and not from
    // its path.
    auto streamed = testItem("s", "cloud-1", {{KZMediaItemPropertyAssetURL,
                                                        Value(NSURL::URLWithString("http://127.0.0.1:9/get?mediaextension=FLV"))}});
    EXPECT_EQ(KZAnalyticsPropertyValueForContentFormat(streamed, nullptr), "flv-unknown-unknown");
}

// Looks up rows 1 and 18 of the trigger table and the numbers just outside, 0 and 19. The -1 shows
// that a negative number is looked up as it is and simply finds no row.
TEST(AnalyticsPropertyValues, NumbersWithoutARowAreUnknown) {
    EXPECT_EQ(KZAnalyticsPropertyValueForKeyFromDictionary(1, KZEventTracker::triggerTable()), "Tile");
    EXPECT_EQ(KZAnalyticsPropertyValueForKeyFromDictionary(18, KZEventTracker::triggerTable()), "Hero");
    for (int number : {0, 19, -1}) EXPECT_EQ(KZAnalyticsPropertyValueForKeyFromDictionary(number, KZEventTracker::triggerTable()), "Unknown");
    EXPECT_EQ(KZAnalyticsPropertyValueForKeyFromDictionary(4, KZEventTracker::shareModeTable()), "YouTube");
}

}  // namespace
