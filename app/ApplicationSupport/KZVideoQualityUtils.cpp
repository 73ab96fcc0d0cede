#include "app/ApplicationSupport/KZVideoQualityUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "platform/foundation/ns_bundle.h"

namespace {

// The levels a re-upload can reach, in order (0 and 2 are not on it).
const std::vector<int>& reuploadLadder() {
    static const std::vector<int> ladder{KZVideoQualityLow, KZVideoQualityStandard, KZVideoQualityEnhanced,
                                         KZVideoQualityHigh, KZVideoQualityHighest};
    return ladder;
}

// The cloud copy of a combined item whose local copy is a camera-roll item; null otherwise.
std::shared_ptr<KZMediaItem> cloudCopyOfCameraRollItem(const std::shared_ptr<KZMediaItem>& item) {
    auto combined = std::dynamic_pointer_cast<KZMediaItemVirtual>(item);
    if (!combined) return nullptr;
    auto cloud = combined->cloudMediaItem();
    auto local = combined->localMediaItem();
    if (!cloud || !local || !KZMediaItem::isCameraRollItem(*local)) return nullptr;
    return cloud;
}

}  // namespace

int KZVideoQualityUtils::videoQualityTargetForMultiselectReUpload() {
    return KZApplicationSettings::sharedInstance()->uploadQualityForCameraVideos();
}

long KZVideoQualityUtils::videoBitrateForMediaItem(const KZMediaItem& item) {
    const double duration = item.playbackDuration();
    if (!(duration > 0)) return 0;
    // A file's size and duration come from outside: a rate past what a long holds counts as the most.
    const float rate = static_cast<float>(static_cast<double>(item.assetFileSize()) * 8 / duration);
    if (!(rate < static_cast<float>(std::numeric_limits<long>::max()))) return std::numeric_limits<long>::max();
    return static_cast<long>(rate);
}

int KZVideoQualityUtils::videoQualityForVideoSize(float, float height) {
    if (std::isnan(height)) return KZVideoQualityNone;
    if (height < 320) return KZVideoQualityLow;
    if (height < 480) return KZVideoQualityStandard;
    if (height < 720) return KZVideoQualityEnhanced;
    if (height < 1080) return KZVideoQualityHigh;
    return KZVideoQualityHighest;
}

int KZVideoQualityUtils::videoQualityForBitrate(long bitrate) {
    if (bitrate < 525000) return KZVideoQualityLow;
    if (bitrate < 2450000) return KZVideoQualityStandard;
    if (bitrate < 7000000) return KZVideoQualityEnhanced;
    if (bitrate < 14000000) return KZVideoQualityHigh;
    return KZVideoQualityHighest;
}

int KZVideoQualityUtils::videoQualityForMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    if (!item) return KZVideoQualityNone;
    const CGSize size = item->videoSize();
    if (size.width > 0 && size.height > 0) return videoQualityForVideoSize(size.width, size.height);
    if (!KZMediaItem::isCameraRollItem(*item) && item->mediaSource() != std::optional<std::string>("ios_camera")) {
        return KZVideoQualityNone;
    }
    return videoQualityForBitrate(videoBitrateForMediaItem(*item));
}

int KZVideoQualityUtils::videoQualityForMediaItem(const std::shared_ptr<KZMediaItem>& item, const UIViewControllerPtr& screen) {
    if (auto combined = std::dynamic_pointer_cast<KZMediaItemVirtual>(item);
        combined && shouldPreferCloudItemPresentedInViewController(screen)) {
        if (auto cloud = combined->cloudMediaItem()) return videoQualityForMediaItem(cloud);
    }
    return videoQualityForMediaItem(item);
}

bool KZVideoQualityUtils::shouldPreferCloudItemPresentedInViewController(const UIViewControllerPtr& screen) {
    const ValueDictionary context = firstAvailableUIContextInfo(screen);
    const auto page = UIContextPage(context);
    return page == KZUIContextPageRecent || (page == KZUIContextPageVideos && UIContextSubpage(context) == 1);
}

std::optional<std::string> KZVideoQualityUtils::videoQualityDescription(int level) {
    static const char* const keys[] = {"VIDEO_QUALITY_NONE",     "VIDEO_QUALITY_LOWEST",   "VIDEO_QUALITY_LOW",
                                       "VIDEO_QUALITY_MEDIUM",   "VIDEO_QUALITY_STANDARD", "VIDEO_QUALITY_ENHANCED",
                                       "VIDEO_QUALITY_HIGH",     "VIDEO_QUALITY_HIGHEST"};
    if (level < KZVideoQualityNone || level > KZVideoQualityHighest) return std::nullopt;
    return NSLocalizedString(keys[level + 1]);
}

std::vector<int> KZVideoQualityUtils::availableVideoQualitiesForReuploadOfCloudMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                                         int targetVideoQuality) {
    auto cloud = cloudCopyOfCameraRollItem(item);
    if (!cloud || targetVideoQuality == KZVideoQualityNone) return {};
    const auto& ladder = reuploadLadder();
    auto current = std::find(ladder.begin(), ladder.end(), videoQualityForMediaItem(cloud));
    auto target = std::find(ladder.begin(), ladder.end(), targetVideoQuality);
    if (current == ladder.end() || target == ladder.end() || target <= current) return {};
    return std::vector<int>(current + 1, target + 1);
}

bool KZVideoQualityUtils::canReUploadMediaItem(const std::shared_ptr<KZMediaItem>& item, int targetVideoQuality) {
    return !availableVideoQualitiesForReuploadOfCloudMediaItem(item, targetVideoQuality).empty();
}

bool KZVideoQualityUtils::isCloudVideoQualityForItem(const std::shared_ptr<KZMediaItem>& item, int lowerThenVideoQuality) {
    auto cloud = cloudCopyOfCameraRollItem(item);
    return cloud && videoQualityForMediaItem(cloud) < lowerThenVideoQuality;
}

bool KZVideoQualityUtils::isCloudItemQualityLowerForItem(const std::shared_ptr<KZMediaItem>& item) {
    return isCloudVideoQualityForItem(item, videoQualityForMediaItem(item));
}

std::shared_ptr<KZMediaItem> KZVideoQualityUtils::cloudMediaItemFromVirtualItem(const std::shared_ptr<KZMediaItem>& item) {
    auto combined = std::dynamic_pointer_cast<KZMediaItemVirtual>(item);
    return combined ? combined->cloudMediaItem() : nullptr;
}

bool KZVideoQualityUtils::shouldUploadVideoInLowResolution(bool smsQuickShareEnabled, bool wifiAvailable,
                                                           int uploadQualityForCameraVideos) {
    return smsQuickShareEnabled && (!wifiAvailable || uploadQualityForCameraVideos == KZVideoQualityLow);
}

int KZVideoQualityUtils::availableVideoQualityForSMSQuickShare(bool smsQuickShareEnabled, bool wifiAvailable,
                                                               int uploadQualityForCameraVideos) {
    if (!smsQuickShareEnabled) return uploadQualityForCameraVideos;
    return shouldUploadVideoInLowResolution(true, wifiAvailable, uploadQualityForCameraVideos) ? KZVideoQualityLow
                                                                                               : KZVideoQualityStandard;
}

bool KZVideoQualityUtils::shouldUploadVideoInLowResolution() {
    auto settings = KZApplicationSettings::sharedInstance();
    return shouldUploadVideoInLowResolution(settings->smsQuickShareEnabled(), KZReachability::wifiAvailable(),
                                            settings->uploadQualityForCameraVideos());
}

int KZVideoQualityUtils::availableVideoQualityForSMSQuickShare() {
    auto settings = KZApplicationSettings::sharedInstance();
    return availableVideoQualityForSMSQuickShare(settings->smsQuickShareEnabled(), KZReachability::wifiAvailable(),
                                                 settings->uploadQualityForCameraVideos());
}
