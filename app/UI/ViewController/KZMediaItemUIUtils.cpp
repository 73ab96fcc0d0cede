/*
 * Turns a media item's properties into what screens show: date and size texts, icons, a call to
 * action, share names and artwork, and answers about its copies and transfers. Name functions pick
 * a bundle image and image functions load it through the artwork manager's cache. The state kept
 * here is a replaceable clock, guarded by a mutex, and one calendar. Only revirtualizing may
 * answer later, through its completion.
 */
#include "app/UI/ViewController/KZMediaItemUIUtils.h"

#include <mutex>

#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/KZDateFormatterCache.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/TranscodingManager/KZTranscodingManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "platform/foundation/ns_bundle.h"

namespace {

// The low byte holds audio kinds and the next byte video kinds. The recorded-video bit 0x4000 lies
// inside the video byte, so such an item also passes a test against the video mask.
constexpr std::int64_t kItemUIAudioTypes = 0xFF;
constexpr std::int64_t kItemUIVideoTypes = 0xFF00;
constexpr std::int64_t kItemUIRecordedVideo = 0x4000;
constexpr std::int64_t kItemUIPhoto = 0x10000;
constexpr long kInvalidArgumentPOSIXCode = 22;

std::mutex itemUIClockMutex;
std::function<NSDate()>& itemUIClock() {
    static std::function<NSDate()> clock;
    return clock;
}

// The provider runs with the mutex held, and the mutex is not recursive, so a provider must not
// call formattedDate() or setCurrentDateProvider().
NSDate itemUIToday() {
    std::lock_guard lock(itemUIClockMutex);
    return itemUIClock() ? itemUIClock()() : NSDate::date();
}

// No name means no image, and the manager is not asked.
UIImagePtr bundleImageNamed(const std::optional<std::string>& name) {
    return name ? KZArtworkManager::sharedManager()->RAMCachedLocalImageWithName(*name) : nullptr;
}

}  // namespace

// Calendar years are compared, not the distance in time: with today at 1 January 2026, the day
// before comes out as "December 2025".
std::optional<std::string> KZMediaItemUIUtils::formattedDate(const std::optional<NSDate>& date) {
    if (!date) return std::nullopt;
    const NSCalendar& calendar = currentCalendar();
    const bool sameYear = calendar.components(itemUIToday()).year == calendar.components(*date).year;
    auto formatter = KZDateFormatterCache::sharedDateFormatterCache()->dateFormatterWithFormat(sameYear ? "MMMM d" : "MMMM yyyy");
    return formatter->stringFromDate(*date);
}

void KZMediaItemUIUtils::setCurrentDateProvider(std::function<NSDate()> provider) {
    std::lock_guard lock(itemUIClockMutex);
    itemUIClock() = std::move(provider);
}

// Fetched once and kept for the process, so the reference stays valid and later calls share the
// same calendar.
const NSCalendar& KZMediaItemUIUtils::currentCalendar() {
    static const NSCalendar calendar = NSCalendar::currentCalendar();
    return calendar;
}

std::string KZMediaItemUIUtils::formattedSizeForMediaItem(const KZMediaItemPtr& item) {
    return formattedSizeFromBytes(item ? item->assetFileSize() : 0);
}

std::string KZMediaItemUIUtils::formattedSizeFromBytes(std::uint64_t bytes) {
    return KZStorageUIUtils::storageFormattedFromBytes(bytes);
}

// Only a camera-roll item depends on the quality; for others the argument is ignored. A null item
// counts as 0 bytes.
std::uint64_t KZMediaItemUIUtils::estimatedSizeForMediaItem(const KZMediaItemPtr& item, int videoQuality) {
    if (!item) return 0;
    if (isCameraRollItem(item)) return KZTranscodingManager::estimatedFinalSizeForMediaItem(item, videoQuality);
    return item->assetFileSize();
}

std::optional<std::string> KZMediaItemUIUtils::mediaTypeImageNameForMediaItem(const KZMediaItemPtr& item) {
    const std::int64_t type = item ? item->mediaType() : 0;
    // Video is tested before audio because a type can carry both bits: 0x101 has one of each and
    // must get no icon, where the audio test would give it the music one.
    if (type & kItemUIVideoTypes) return std::nullopt;
    if (type & kItemUIAudioTypes) return "icn_overlay_music";
    if (type & kItemUIPhoto) return "icn_overlay_photo";
    return std::nullopt;
}

UIImagePtr KZMediaItemUIUtils::mediaTypeImageForMediaItem(const KZMediaItemPtr& item) {
    return bundleImageNamed(mediaTypeImageNameForMediaItem(item));
}

// The first branch to set a name wins: cloud and local combinations, then mobile, PC, bookmark,
// Facebook and web. The steps from PC on run only when no cloud copy counts, so a bookmarked cloud
// item keeps the cloud icon, while a bookmarked web video shows the bookmark.
std::optional<std::string> KZMediaItemUIUtils::deviceSourceImageNameForMediaItem(const KZMediaItemPtr& item, int imageStyle,
                                                                                 unsigned deviceTypesFilter) {
    if (!item) return std::nullopt;
    unsigned mask = item->deviceTypeMask();
    // The filter only stands in for an empty mask and does not narrow one with bits: a PC item
    // asked with a cloud filter still gets the PC icon.
    if (mask == 0) mask = deviceTypesFilter;
    // A copy that was only shared with the user does not count as a cloud copy. Beside a local
    // copy it leaves the plain local icon; alone it gives no icon unless the item is bookmarked.
    const bool cloud = (mask & KZDeviceType_Cloud) && !isMediaItemSharedOnly(item);
    const bool local = (mask & KZDeviceType_Local) != 0;
    const std::int64_t location = item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
    std::optional<std::string> name;
    if (cloud && !local) {
        name = "icn-overlay-cloud";
    } else if (cloud && local) {
        name = (location & KZMediaLocalFileLocationCameraRoll) ? "icn-overlay-camera-cloud" : "icn-overlay-tablet-cloud";
    } else if (local) {
        // A local copy with neither location bit falls back to the tablet icon, so this branch
        // always sets a name.
        name = (location & KZMediaLocalFileLocationCameraRoll) ? "icn-overlay-cameraroll"
               : (location & KZMediaLocalFileLocationITunes)   ? "icn-overlay-itunes"
                                                               : "icn-overlay-tablet";
    } else if (mask & KZDeviceType_Mobile) {
        name = "icn-overlay-tablet-connect";
    }
    if (!name && !cloud) {
        if ((mask & KZDeviceType_PC) && !(mask & (KZDeviceType_Local | KZDeviceType_Mobile))) {
            name = "icn-overlay-pc";
        } else if (item->isBookmarked()) {
            name = "icn-overlay-bookmark";
        }
    }
    if (!name && !cloud && (mask & KZDeviceType_Facebook) &&
        !(mask & (KZDeviceType_Local | KZDeviceType_Mobile | KZDeviceType_PC))) {
        name = "icn-overlay-facebook";
    }
    if (!name && !cloud && (mask & KZDeviceType_Web) &&
        !(mask & (KZDeviceType_Local | KZDeviceType_Mobile | KZDeviceType_PC | KZDeviceType_Facebook))) {
        name = "icn-overlay-web-videos";
    }
    // Added last, so whichever name was chosen above can turn dark and a missing one stays
    // missing.
    if (name && imageStyle == 1) name = *name + "_dark";
    return name;
}

UIImagePtr KZMediaItemUIUtils::deviceSourceImageForMediaItem(const KZMediaItemPtr& item, int imageStyle,
                                                            unsigned deviceTypesFilter) {
    return bundleImageNamed(deviceSourceImageNameForMediaItem(item, imageStyle, deviceTypesFilter));
}

UIImagePtr KZMediaItemUIUtils::deviceSourceImageForMediaItem(const KZMediaItemPtr& item, int imageStyle) {
    return deviceSourceImageForMediaItem(item, imageStyle, 0);
}

UIImagePtr KZMediaItemUIUtils::deviceSourceImageForMediaItem(const KZMediaItemPtr& item) {
    return deviceSourceImageForMediaItem(item, 0, 0);
}

// The order is the priority: a recorded video that can be shared offers sharing even if it could
// also be resumed.
int KZMediaItemUIUtils::callToActionStateForMediaItem(const KZMediaItemPtr& item) {
    if (item && (item->mediaType() & kItemUIRecordedVideo) && KZMediaActionUtils::canPerformShareActionWithItems({item}))
        return KZMediaItemCallToActionStateShare;
    if (KZMediaActionUtils::canPerformResumePlaybackActionWithMediaItem(item)) return KZMediaItemCallToActionStateResume;
    return KZMediaItemCallToActionStatePlay;
}

void KZMediaItemUIUtils::callToActionImage(std::optional<std::string>* imageName, std::optional<std::string>* text,
                                           const KZMediaItemPtr& item, unsigned controlState) {
    struct CallToAction {
        const char* normal;
        const char* highlighted;
        const char* text;
    };
    static const CallToAction resume{"icon-hero-resume-progress-normal", "icon-hero-resume-progress-highlight",
                                     "RVC_HEROACTION_RESUME"};
    static const CallToAction play{"icon-hero-play-normal", "icon-hero-play-highlight", "RVC_HEROACTION_PLAY"};
    static const CallToAction share{"icon-hero-share-normal", "icon-hero-share-highlight", "RVC_HEROACTION_SHARE"};
    const int state = callToActionStateForMediaItem(item);
    const CallToAction& chosen = state == KZMediaItemCallToActionStateShare    ? share
                                 : state == KZMediaItemCallToActionStateResume ? resume
                                                                               : play;
    // For a control state other than 0 or 1 the caller's image name is left as it was, so it
    // should start empty.
    if (imageName && controlState == 0) *imageName = chosen.normal;
    if (imageName && controlState == 1) *imageName = chosen.highlighted;
    if (text) *text = NSLocalizedString(chosen.text);
}

// The not-shared bit overrules the shared-with-me bit, so an item carrying both gives false.
bool KZMediaItemUIUtils::isMediaItemSharedOnly(const KZMediaItemPtr& item) {
    const std::int64_t state = item ? item->shareState() : 0;
    return (state & KZMediaShareStateSharedWithMe) && !(state & KZMediaShareStateNotShared);
}

bool KZMediaItemUIUtils::isMediaItemSharedOnlyAndOnlyOnCloud(const KZMediaItemPtr& item) {
    return item && item->deviceTypeMask() == KZDeviceType_Cloud && isMediaItemSharedOnly(item);
}

// A filter of exactly one kind settles the question without looking at the item, so shared-with-me
// gives true even for an item without a sender. Other values, 0 included, leave it to the item's
// own state.
bool KZMediaItemUIUtils::shouldUseShareParticipantForMediaItem(const KZMediaItemPtr& item, int shareStateFilter) {
    if (shareStateFilter == KZMediaShareStateSharedByMe) return false;
    if (shareStateFilter == KZMediaShareStateSharedWithMe) return true;
    return isMediaItemSharedOnlyAndOnlyOnCloud(item);
}

KZMediaShareParticipantPtr KZMediaItemUIUtils::firstShareParticipantForMediaItem(const KZMediaItemPtr& item) {
    auto senders = item ? item->sharedFrom() : std::nullopt;
    return senders && !senders->empty() ? senders->front() : nullptr;
}

KZArtworkPtr KZMediaItemUIUtils::shareArtworkForMediaItem(const KZMediaItemPtr& item, int shareStateFilter) {
    if (!item) return nullptr;
    if (shouldUseShareParticipantForMediaItem(item, shareStateFilter)) {
        auto participant = firstShareParticipantForMediaItem(item);
        // No sender means no artwork; the artist's picture is not tried instead.
        if (!participant) return nullptr;
        return artworkForUrl(participant->imageURL(), KZSharedUIUtils::placeholderImageForShareParticipant(participant));
    }
    auto artwork = item->artistArtwork();
    if (!artwork || artwork->URL().absoluteString().empty()) return nullptr;
    // Set on the object the item returned, so others holding that object see the placeholder too.
    artwork->setPlaceholderImage(UIImage::imageNamed("avatar_03"));
    return artwork;
}

KZArtworkPtr KZMediaItemUIUtils::shareArtworkForMediaItem(const KZMediaItemPtr& item) {
    return shareArtworkForMediaItem(item, 0);
}

std::optional<std::string> KZMediaItemUIUtils::sharedByNameForMediaItem(const KZMediaItemPtr& item, int shareStateFilter) {
    if (!item) return std::nullopt;
    if (shouldUseShareParticipantForMediaItem(item, shareStateFilter)) {
        auto participant = firstShareParticipantForMediaItem(item);
        return participant ? participant->displayName() : std::nullopt;
    }
    return shareArtworkForMediaItem(item, 0) ? item->artist() : std::nullopt;
}

std::optional<std::string> KZMediaItemUIUtils::sharedByNameForMediaItem(const KZMediaItemPtr& item) {
    return sharedByNameForMediaItem(item, 0);
}

KZArtworkPtr KZMediaItemUIUtils::artworkForUrl(const NSURL& url, UIImagePtr placeholderImage) {
    return KZArtwork::initByReferencingURL(url, placeholderImage ? std::move(placeholderImage) : UIImage::imageNamed("avatar_01"));
}

std::size_t KZMediaItemUIUtils::sharedToCountForMediaItem(const KZMediaItemPtr& item) {
    auto recipients = item ? item->sharedTo() : std::nullopt;
    return recipients ? recipients->size() : 0;
}

std::vector<KZMediaShareParticipantPtr> KZMediaItemUIUtils::sortedShareRecipientsForMediaItem(const KZMediaItemPtr& item) {
    auto recipients = item ? item->sharedTo() : std::nullopt;
    return KZSharedUIUtils::sortedShareParticipants(recipients.value_or(std::vector<KZMediaShareParticipantPtr>{}));
}

std::vector<KZMediaShareParticipantPtr> KZMediaItemUIUtils::sortedShareSendersForMediaItem(const KZMediaItemPtr& item) {
    auto senders = item ? item->sharedFrom() : std::nullopt;
    return KZSharedUIUtils::sortedShareParticipants(senders.value_or(std::vector<KZMediaShareParticipantPtr>{}));
}

bool KZMediaItemUIUtils::isMediaItemAudioOnly(const KZMediaItemPtr& item) {
    return item && !(item->mediaType() & kItemUIVideoTypes);
}

// Compares the whole location value, unlike the source icon, which tests a bit: a value with a
// second bit set can get a camera-roll icon there but is false here.
bool KZMediaItemUIUtils::isCameraRollItem(const KZMediaItemPtr& item) {
    return item &&
           item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue() == KZMediaLocalFileLocationCameraRoll;
}

bool KZMediaItemUIUtils::isMediaItemOnlyOnHomeNetwork(const KZMediaItemPtr& item) {
    const unsigned mask = item ? item->deviceTypeMask() : 0;
    const unsigned homeNetwork = KZDeviceUIUtils::deviceTypeForHomeNetwork();
    // At least one home-network bit and none outside them. The first half is needed because an
    // empty mask has no bits outside either.
    return (mask & homeNetwork) && !(mask & ~homeNetwork);
}

std::optional<std::string> KZMediaItemUIUtils::containerFileTypeStringForMediaItem(const KZMediaItemPtr& item) {
    if (!item) return std::nullopt;
    auto extension = KZAVMediaUtils::fileExtensionFromContainerType(static_cast<int>(item->containerFileType()));
    if (!extension) return std::nullopt;
    return uppercaseString(*extension);
}

// Adds one entry for each matching member without merging repeats, so a device with two of them is
// listed twice.
std::vector<KZDevicePtr> KZMediaItemUIUtils::devicesWithType(unsigned typeMask, const KZMediaItemPtr& item) {
    std::vector<KZDevicePtr> devices;
    for (const auto& member : KZMediaActionUtils::memberItemsOfMediaItem(item))
        if (member->deviceTypeMask() & typeMask) devices.push_back(member->device());
    return devices;
}

std::string KZMediaItemUIUtils::homeNetworkDeviceNamesStringForMediaItem(const KZMediaItemPtr& item) {
    return KZDeviceUIUtils::deviceNamesStringFromDevices(devicesWithType(KZDeviceUIUtils::deviceTypeForHomeNetwork(), item),
                                                         false);
}

// Not symmetric: only the second item is expanded into its members. Items are compared by pointer,
// not by id or title.
bool KZMediaItemUIUtils::isMediaItemVirtualizedOrEqualToOtherMediaItem(const KZMediaItemPtr& item,
                                                                      const KZMediaItemPtr& other) {
    if (!item || !other) return false;
    if (item == other) return true;
    if (!other->isVirtual()) return false;
    for (const auto& member : KZMediaActionUtils::memberItemsOfMediaItem(other))
        if (member == item) return true;
    return false;
}

bool KZMediaItemUIUtils::doesMediaItemHaveActiveTransfersToDevice(const KZMediaItemPtr& item, const KZDevicePtr& device) {
    if (!item || !device) return false;
    for (const auto& transfer : KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item))
        if (transfer->destinationDevice() == device) return true;
    return false;
}

// The cloud is the source here; a transfer counts once its destination type has the local bit.
bool KZMediaItemUIUtils::isMediaItemDownloadingFromCloud(const KZMediaItemPtr& item) {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    for (const auto& transfer : KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item, cloud, 1))
        if (transfer->destinationDeviceType() & KZDeviceType_Local) return true;
    return false;
}

// The completion runs before this function returns when the id is absent or empty, otherwise from
// the library's query, so a caller must be ready for both. An empty completion is accepted.
void KZMediaItemUIUtils::revirtualizeMediaItem(const KZMediaItemPtr& item, RevirtualizeCompletion completion) {
    auto globalId = item ? item->globalPersistentId() : std::nullopt;
    if (!globalId || globalId->empty()) {
        if (completion) completion(nullptr, NSError::errorWithDomain(NSPOSIXErrorDomain, kInvalidArgumentPOSIXCode));
        return;
    }
    KZMediaLibrary::sharedMediaLibrary()->executeQuery(
        KZMediaQuery::queryForItemsWithGlobalPersistentId(*globalId), true, std::nullopt,
        [completion = std::move(completion)](const std::optional<std::vector<KZMediaEntityPtr>>& results,
                                             const NSErrorPtr& error) {
            // Only the first result is used. An empty result, or a first entry that is not a media
            // item, leaves this null while the query's error is passed on unchanged, so null can
            // arrive without an error.
            KZMediaItemPtr first;
            if (results && !results->empty()) first = std::dynamic_pointer_cast<KZMediaItem>(results->front());
            if (completion) completion(first, error);
        });
}
