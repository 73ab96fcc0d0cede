#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ArtworkSupport/KZArtwork.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/foundation/ns_calendar.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_image.h"

// The call to action of an item tile.
enum KZMediaItemCallToActionState : int {
    KZMediaItemCallToActionStateResume = 1,
    KZMediaItemCallToActionStatePlay = 2,
    KZMediaItemCallToActionStateShare = 3,
};

// What screens show of media items: dates, sizes, icons, the call to action, share artwork and names,
// item and transfer tests. Class operations only, on the main thread.
class KZMediaItemUIUtils {
public:
    // "MMMM d" for a date of this year, "MMMM yyyy" for another; null without a date.
    static std::optional<std::string> formattedDate(const std::optional<NSDate>& date);
    // The clock that tells today's year (tests fix it); an empty one brings back the system's.
    static void setCurrentDateProvider(std::function<NSDate()> provider);
    static const NSCalendar& currentCalendar();

    static std::string formattedSizeForMediaItem(const KZMediaItemPtr& item);
    static std::string formattedSizeFromBytes(std::uint64_t bytes);
    // A camera-roll item's transcoded size at the quality; any other item's asset file size.
    static std::uint64_t estimatedSizeForMediaItem(const KZMediaItemPtr& item, int videoQuality);

    static std::optional<std::string> mediaTypeImageNameForMediaItem(const KZMediaItemPtr& item);
    static UIImagePtr mediaTypeImageForMediaItem(const KZMediaItemPtr& item);
    // The name of the small icon that tells where the item lives; style 1 is the dark variant; a mask of
    // 0 takes the filter instead.
    static std::optional<std::string> deviceSourceImageNameForMediaItem(const KZMediaItemPtr& item, int imageStyle,
                                                                        unsigned deviceTypesFilter);
    static UIImagePtr deviceSourceImageForMediaItem(const KZMediaItemPtr& item, int imageStyle, unsigned deviceTypesFilter);
    static UIImagePtr deviceSourceImageForMediaItem(const KZMediaItemPtr& item, int imageStyle);
    static UIImagePtr deviceSourceImageForMediaItem(const KZMediaItemPtr& item);

    static int callToActionStateForMediaItem(const KZMediaItemPtr& item);
    // The image name for control state 0 or 1 only, the text for every state.
    static void callToActionImage(std::optional<std::string>* imageName, std::optional<std::string>* text,
                                  const KZMediaItemPtr& item, unsigned controlState);

    static bool isMediaItemSharedOnly(const KZMediaItemPtr& item);
    static bool isMediaItemSharedOnlyAndOnlyOnCloud(const KZMediaItemPtr& item);
    static bool shouldUseShareParticipantForMediaItem(const KZMediaItemPtr& item, int shareStateFilter);
    static KZMediaShareParticipantPtr firstShareParticipantForMediaItem(const KZMediaItemPtr& item);
    static KZArtworkPtr shareArtworkForMediaItem(const KZMediaItemPtr& item, int shareStateFilter);
    static KZArtworkPtr shareArtworkForMediaItem(const KZMediaItemPtr& item);
    static std::optional<std::string> sharedByNameForMediaItem(const KZMediaItemPtr& item, int shareStateFilter);
    static std::optional<std::string> sharedByNameForMediaItem(const KZMediaItemPtr& item);
    // An artwork of the URL with the placeholder, or "avatar_01" without one.
    static KZArtworkPtr artworkForUrl(const NSURL& url, UIImagePtr placeholderImage);
    static std::size_t sharedToCountForMediaItem(const KZMediaItemPtr& item);
    static std::vector<KZMediaShareParticipantPtr> sortedShareRecipientsForMediaItem(const KZMediaItemPtr& item);
    static std::vector<KZMediaShareParticipantPtr> sortedShareSendersForMediaItem(const KZMediaItemPtr& item);

    static bool isMediaItemAudioOnly(const KZMediaItemPtr& item);
    static bool isMediaItemNotReadyInCloud(const KZMediaItemPtr&) { return false; }
    static bool isCameraRollItem(const KZMediaItemPtr& item);
    static bool isMediaItemOnlyOnHomeNetwork(const KZMediaItemPtr& item);
    static std::optional<std::string> containerFileTypeStringForMediaItem(const KZMediaItemPtr& item);
    // The devices of the members whose mask shares a bit with the given one, in member order.
    static std::vector<KZDevicePtr> devicesWithType(unsigned typeMask, const KZMediaItemPtr& item);
    static std::string homeNetworkDeviceNamesStringForMediaItem(const KZMediaItemPtr& item);
    static bool isMediaItemVirtualizedOrEqualToOtherMediaItem(const KZMediaItemPtr& item, const KZMediaItemPtr& other);

    static bool doesMediaItemHaveActiveTransfersToDevice(const KZMediaItemPtr& item, const KZDevicePtr& device);
    static bool isMediaItemDownloadingFromCloud(const KZMediaItemPtr& item);

    // The item's copies merged again through the library; POSIX error 22 at once without a global id.
    using RevirtualizeCompletion = std::function<void(const KZMediaItemPtr& item, const NSErrorPtr& error)>;
    static void revirtualizeMediaItem(const KZMediaItemPtr& item, RevirtualizeCompletion completion);
};
