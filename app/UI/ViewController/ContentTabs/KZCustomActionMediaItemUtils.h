#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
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

// Placeholder items: media type bit 0x1000000, the asset URL "kzcustomaction://action/<action>" naming the
// action the item's tile leads to.
class KZCustomActionMediaItemUtils {
public:
    static constexpr std::int64_t kMediaType = 0x1000000;

    static bool isCustomActionMediaItem(const KZMediaItemPtr& item);
    static std::optional<std::string> customActionForMediaItem(const KZMediaItemPtr& item);
    static bool isMediaItemUsingCustomAction(const KZMediaItemPtr& item, const std::string& action);
    // The properties of a placeholder: the asset URL and the persistent id (its text) naming the action,
    // the media type, the creation date as last modification and library insertion date, the device and
    // the title (empty when none).
    static ValueDictionary customActionMediaItemPropertiesForAction(const std::string& action, const NSDate& creationDate,
                                                                    const std::string& deviceID,
                                                                    const std::optional<std::string>& title);
    // The tile picture of a placeholder: its title in white on the app's blue, one picture per action.
    static UIImagePtr actionImageForMediaItem(const KZMediaItemPtr& item);
    // Removes the local device's placeholder of the action from the library; the completion hears no error
    // (the library reports none for a change).
    static void deleteCustomActionMediaItemForAction(const std::string& action, std::function<void(const NSErrorPtr&)> completion);
};
