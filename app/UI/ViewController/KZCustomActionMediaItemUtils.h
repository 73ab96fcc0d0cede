#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/ui_image.h"

// The actions of placeholder items.
inline const char* const kCustomAction_CloudSignIn = "CloudSignIn";
inline const char* const kCustomAction_RecordVideo = "RecordVideo";
inline const char* const kCustomAction_ViewWebVideos = "ViewWebVideos";
inline const char* const kCustomAction_ViewAllVideos = "ViewAllVideos";
inline const char* const kCustomAction_ViewDevices = "ViewDevices";
inline const char* const kCustomAction_WebVideosToday = "WebVideosToday";
inline const char* const kCustomAction_WebVideosYesterday = "WebVideosYesterday";
inline const char* const kCustomAction_WebVideosSunday = "WebVideosSunday";
inline const char* const kCustomAction_WebVideosMonday = "WebVideosMonday";
inline const char* const kCustomAction_WebVideosTuesday = "WebVideosTuesday";
inline const char* const kCustomAction_WebVideosWednesday = "WebVideosWednesday";
inline const char* const kCustomAction_WebVideosThursday = "WebVideosThursday";
inline const char* const kCustomAction_WebVideosFriday = "WebVideosFriday";
inline const char* const kCustomAction_WebVideosSaturday = "WebVideosSaturday";
inline const char* const kCustomAction_WebVideosSpacer = "WebVideosSpacer";

// Placeholder items: ordinary items of the phone's device with the custom-action media type bit and an
// asset URL "kzaction:///<action>" naming the action that the item's tile stands for.
class KZCustomActionMediaItemUtils {
public:
    static constexpr std::int64_t kMediaType = 0x1000000;

    // A media item (no collection) with the custom-action bit.
    static bool isCustomActionMediaItem(const KZMediaEntityPtr& entity);
    static NSURL assetUrlForAction(const std::string& action);
    // The URL's last path component; none for another scheme.
    static std::optional<std::string> actionFromActionUrl(const NSURL& url);
    static std::optional<std::string> customActionForMediaItem(const KZMediaItemPtr& item);
    static bool isMediaItemUsingCustomAction(const KZMediaItemPtr& item, const std::string& action);
    // The properties of a placeholder: the asset URL, its text as persistent id, the media type, the
    // creation date as last modification and library insertion date, the device and the title (empty
    // when none).
    static ValueDictionary customActionMediaItemPropertiesForAction(const std::string& action, const NSDate& creationDate,
                                                                    const std::string& deviceID,
                                                                    const std::optional<std::string>& title);
    // The bundle image of the action's tile; none for the spacer and unknown actions.
    static std::optional<std::string> actionImageNameForMediaItem(const KZMediaItemPtr& item);
    static UIImagePtr actionImageForMediaItem(const KZMediaItemPtr& item);
    // Deletes the phone's placeholder of the action from the library and saves; the completion hears
    // once whether one was deleted and saved.
    static void deleteCustomActionMediaItemForAction(const std::string& action, std::function<void(bool deleted)> completion);
    // Whether the phone's placeholder of "RecordVideo" exists.
    static void recordedVideoCustomActionMediaItem(std::function<void(bool exists)> completion);
};
