/*
 * Turns an item, an asset or a UI context into the names that analytics events carry. The four
 * functions keep no state between calls and do not depend on each other; a caller picks the one
 * for the property it is filling. Missing input is an ordinary case here: a null item, an absent
 * context or an unmatched number ends in an unknown name, so a result is never empty for lack of
 * data.
 */
#include "app/EventTracking/KZAnalyticsPropertyValues.h"

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/MediaPlayer/KZAsset.h"

namespace {

// Whole-value fallback; the format function uses lower-case "unknown" for its parts instead.
const char* const kUnknown = "Unknown";

}  // namespace

std::string KZAnalyticsPropertyValueForUserInterfaceOrigin(const std::optional<ValueDictionary>& uiContextInfo) {
    if (!uiContextInfo) return kUnknown;
    switch (UIContextPage(*uiContextInfo)) {
    case KZUIContextPageRecent:
        return "Recent";
    case KZUIContextPageVideos:
        return "Videos";
    case KZUIContextPageCollections:
        return "Collection";
    case KZUIContextPageShared:
        // The subpage matters for this page alone. The shared page with neither 6 nor 7 gives
        // "Unknown", not a general shared name.
        switch (UIContextSubpage(*uiContextInfo)) {
        case 6:
            return "Shared_To_Me";
        case 7:
            return "Shared_By_Me";
        default:
            return kUnknown;
        }
    case KZUIContextPageWebVideos:
        return "Web";
    case KZUIContextPageMediaPicker:
        return "MediaPicker";
    case KZUIContextPagePlayer:
        return "Video_Player";
    case KZUIContextPageFirstRun:
        return "First_Run";
    case KZUIContextPageNewCameraRollVideos:
        return "Camera_Roll";
    default:
        return kUnknown;
    }
}

// The first match wins, so the order of the tests is part of the result: an item shared with the
// user reports "Shared_With_Me" even when its device is a cloud one.
std::string KZAnalyticsPropertyValueForContentSource(const std::shared_ptr<KZMediaItem>& item,
                                                     const std::optional<ValueDictionary>& uiContextInfo) {
    if (!item) return kUnknown;
    if (item->shareState() & KZMediaShareStateSharedWithMe) return "Shared_With_Me";
    const KZDevicePtr device = item->device();
    // An item without a device gets no type bits, fails each test below and ends as "Unknown".
    const unsigned types = device ? device->type() : 0;
    if (types & KZDeviceType_Local) return KZMediaItem::isCameraRollItem(*item) ? "Local_Camera" : "Local_Download";
    if (types & KZDeviceType_Mobile) return "Connected_Mobile";
    if (types & KZDeviceType_PC) return "Connected_PC";
    if (types & KZDeviceType_Cloud) return "Cloud";
    if (types & KZDeviceType_Facebook) return "Facebook";
    if (types & KZDeviceType_Web) {
        if (!uiContextInfo) return "Web_Search";
        // Tested before the channel, so a bookmark page is "Web_Bookmarks" whatever channel its
        // context names.
        if (UIContextSubpage(*uiContextInfo) == 5) return "Web_Bookmarks";
        static const KZAnalyticsValueTable channels{
            {1, "Web_DailyTop5"},     {2, "Web_New&Popular"}, {3, "Web_SportsVideos"},
            {4, "Web_Entertainment"}, {5, "Web_MusicVideos"}, {6, "Web_News&Politics"},
        };
        // Channel 2 gives "Web_New&Popular"; a channel without a row, such as 7, counts as a
        // search.
        auto it = channels.find(static_cast<std::int64_t>(UIContextChannel(*uiContextInfo)));
        return it == channels.end() ? "Web_Search" : it->second;
    }
    return kUnknown;
}

std::string KZAnalyticsPropertyValueForKeyFromDictionary(std::int64_t number, const KZAnalyticsValueTable& table) {
    auto it = table.find(number);
    return it == table.end() ? kUnknown : it->second;
}

std::string KZAnalyticsPropertyValueForContentFormat(const std::shared_ptr<KZMediaItem>& item,
                                                     const std::shared_ptr<KZAsset>& asset) {
    std::optional<std::string> file, video, audio;
    // Each part stays empty when the helper has no name for it, and the last line then fills it
    // in.
    if (asset) {
        const int containerType = asset->containerFileType();
        file = containerType == KZContainerFileTypeMPEGTS ? std::optional<std::string>("hls")
                                                          : KZMediaAPIHelper::hubFileFormatForKZContainerFileType(containerType);
        video = KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(asset->videoCodec());
        audio = KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(asset->audioCodec());
    }
    // The item answers for all three parts or for none. An asset whose container has no name loses
    // its codec names too when there is an item, so the parts never mix two sources; without an
    // item the asset's codecs stay.
    if (item && (!asset || !file)) {
        const KZDevicePtr device = item->device();
        const unsigned types = device ? device->type() : 0;
        // Items of these devices get fixed names, and their own file name and codecs are not read.
        if (types & (256 | KZDeviceType_Facebook | KZDeviceType_Web)) {
            file = KZMediaAPIHelper::hubFileFormatForKZContainerFileType(KZContainerFileTypeMP4);
            video = KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(KZVideoCodecH264);
            audio = KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(KZAudioCodecAAC);
        } else {
            // Held in a local because its address is passed on below; an item without a URL passes
            // null and is judged by file name alone.
            const NSURL url = item->assetURL();
            file = KZMediaAPIHelper::hubFileFormatForKZContainerFileType(
                KZAsset::inferContainerFileTypeFromFileName(item->assetFileName().value_or(""), url ? &url : nullptr));
            video = KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(item->videoCodecs());
            audio = KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(item->audioCodecs());
        }
    }
    return file.value_or("unknown") + "-" + video.value_or("unknown") + "-" + audio.value_or("unknown");
}
