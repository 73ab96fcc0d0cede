#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/ui_view_controller.h"

class KZMediaItem;

// Video quality levels.
enum KZVideoQuality : int {
    KZVideoQualityNone = -1,
    KZVideoQualityLowest = 0,
    KZVideoQualityLow = 1,
    KZVideoQualityMedium = 2,
    KZVideoQualityStandard = 3,
    KZVideoQualityEnhanced = 4,
    KZVideoQualityHigh = 5,
    KZVideoQualityHighest = 6,
};

// One scale of video quality for uploads, re-uploads, quick shares and streaming choices: the level of
// an item from its frame height (or, for camera videos of unknown size, its bit rate), the levels a
// cloud copy can be re-uploaded at, and the level of a quick share by message.
class KZVideoQualityUtils {
public:
    static int videoQualityTargetForSingleReUpload() { return KZVideoQualityHighest; }
    // The setting uploadQualityForCameraVideos.
    static int videoQualityTargetForMultiselectReUpload();

    // Bits per second from the asset file size and the playback duration; 0 without a duration.
    static long videoBitrateForMediaItem(const KZMediaItem& item);
    // By frame height (the width is not used): below 320 low, then standard, enhanced from 480, high from
    // 720, highest from 1080; none for a height that is not a number.
    static int videoQualityForVideoSize(float width, float height);
    // By bit rate: below 525000 low, then standard, enhanced from 2450000, high from 7000000, highest from
    // 14000000.
    static int videoQualityForBitrate(long bitrate);
    // By the video size when it is known; else by the bit rate for camera videos; else none.
    static int videoQualityForMediaItem(const std::shared_ptr<KZMediaItem>& item);
    // The level of a combined item's cloud copy on a screen that prefers cloud copies, else the item's.
    static int videoQualityForMediaItem(const std::shared_ptr<KZMediaItem>& item, const UIViewControllerPtr& screen);
    // Recent, and all videos of the Videos tab.
    static bool shouldPreferCloudItemPresentedInViewController(const UIViewControllerPtr& screen);
    // The localised name of a level; none outside the scale.
    static std::optional<std::string> videoQualityDescription(int level);

    // The re-upload ladder's levels above the cloud copy's, up to the target: only for a combined item
    // with a cloud copy and a camera-roll copy.
    static std::vector<int> availableVideoQualitiesForReuploadOfCloudMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                               int targetVideoQuality);
    static bool canReUploadMediaItem(const std::shared_ptr<KZMediaItem>& item, int targetVideoQuality);
    // A combined item with a camera-roll copy whose cloud copy lies below the level.
    static bool isCloudVideoQualityForItem(const std::shared_ptr<KZMediaItem>& item, int lowerThenVideoQuality);
    static bool isCloudItemQualityLowerForItem(const std::shared_ptr<KZMediaItem>& item);
    // A combined item's cloud copy; null for other items.
    static std::shared_ptr<KZMediaItem> cloudMediaItemFromVirtualItem(const std::shared_ptr<KZMediaItem>& item);

    // Quick shares by message, from the settings and the Wi-Fi network.
    static bool shouldUploadVideoInLowResolution();
    static int availableVideoQualityForSMSQuickShare();
    // The same from given inputs.
    static bool shouldUploadVideoInLowResolution(bool smsQuickShareEnabled, bool wifiAvailable, int uploadQualityForCameraVideos);
    static int availableVideoQualityForSMSQuickShare(bool smsQuickShareEnabled, bool wifiAvailable, int uploadQualityForCameraVideos);
};
