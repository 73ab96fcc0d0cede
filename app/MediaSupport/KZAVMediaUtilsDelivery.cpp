/*
 * Answers whether an item can be delivered by download, HLS or progressive download, and works out
 * the bit-rate caps for streaming. The item's container, codecs, size and duration are weighed
 * against the device type, a stored setting or the current connection. Overloads without a
 * settings or reachability argument pass in the shared object and leave the decision to the other
 * overload. Caps keep one convention throughout: positive is a limit in kbit/s, 0 is unlimited and
 * negative is undefined.
 */
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDevice.h"
#include "app/MediaSupport/KZAVMediaUtils.h"

namespace {

constexpr const char* kCloudHLSPlaybackKey = "cloudHLSPlayback";

// Progressive download on a cellular connection: at most ten minutes and 5 MiB.
constexpr double kMaxCellularDurationSeconds = 600;
// MiB here means 1048576 bytes, whereas the kbit/s limits below use 1000 bits.
constexpr double kMaxCellularSizeMiB = 5;
constexpr double kMaxLTEAverageRateKbps = 1000;
constexpr double kMaxCellularAverageRateKbps = 400;

// The item's average bit rate in bits per second; 0 without a duration.
double averageBitrateOfMediaItem(const KZMediaItem& item) {
    const double duration = item.playbackDuration();
    // Written as a negated comparison so that a NaN duration also ends here, along with zero and
    // negative ones.
    if (!(duration > 0)) return 0;
    return std::floor(static_cast<double>(item.assetFileSize()) * 8 / duration);
}

}  // namespace

bool KZAVMediaUtils::isPlaybackSupportedForMediaItem(const KZMediaItem& item, int deliveryType) {
    switch (deliveryType) {
    case KZMediaDeliveryTypeDownload:
    case KZMediaDeliveryTypeProgressiveDownload:
        // The video bit alone selects the rule. Without it the item must be MP3 in an MP3
        // container, so AAC music in MP4 is refused, and so is an MP3 file marked as video.
        if (item.mediaType() & KZMediaTypeAnyVideo)
            return item.matchesContainerTypeAndVideoCodecsAndAudioCodecs(KZContainerFileTypeMP4, KZVideoCodecH264,
                                                                         KZAudioCodecAAC) ||
                   item.matchesContainerTypeAndVideoCodecsAndAudioCodecs(KZContainerFileTypeMOV, KZVideoCodecH264,
                                                                         KZAudioCodecAAC);
        return item.matchesContainerTypeAndAudioCodecs(KZContainerFileTypeMP3, KZAudioCodecMP3);
    case KZMediaDeliveryTypeHLSStream:
        return true;
    default:
        return false;
    }
}

// The codecs may carry further bits, but the container has to be AVI itself; DMF does not count,
// although the composition rule accepts it as AVI family.
bool KZAVMediaUtils::isDownloadRequiredForMediaItem(const KZMediaItem& item) {
    return item.matchesContainerTypeAndVideoCodecsAndAudioCodecs(KZContainerFileTypeAVI, KZVideoCodecMPEG4,
                                                                 KZAudioCodecMP3);
}

bool KZAVMediaUtils::isProgressiveDownloadPreferredForMediaItem(const KZMediaItem& item, unsigned deviceType,
                                                                int maxBitrate) {
    return isProgressiveDownloadPreferredForMediaItem(item, deviceType, maxBitrate,
                                                      *KZApplicationSettings::sharedInstance());
}

bool KZAVMediaUtils::isProgressiveDownloadPreferredForMediaItem(const KZMediaItem& item, unsigned deviceType,
                                                                int /*maxBitrate*/, KZApplicationSettings& settings) {
    // Comes before the device check so that an unplayable item never causes the setting to be
    // written.
    if (!isPlaybackSupportedForMediaItem(item, KZMediaDeliveryTypeProgressiveDownload)) return false;
    if (deviceType == KZDeviceType_Mobile) return true;
    if (deviceType == KZDeviceType_Cloud) {
        // The default has to be stored before the read below, so the first query for a playable
        // cloud item already sees HLS switched on and answers false.
        if (!settings.keyExistsInUserDefaults(kCloudHLSPlaybackKey)) settings.writeBool(true, kCloudHLSPlaybackKey, true);
        return !settings.readBoolForKey(kCloudHLSPlaybackKey);
    }
    return false;
}

bool KZAVMediaUtils::isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(const KZMediaItem& item) {
    return isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(item,
                                                                           *KZReachability::internetReachability());
}

bool KZAVMediaUtils::isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(const KZMediaItem& item,
                                                                                     const Reachability& internet) {
    const NetworkStatus status = internet.currentReachabilityStatus();
    // Wi-Fi is settled before size and duration are read, so an item with neither is still
    // feasible there.
    if (status == ReachableViaWiFi) return true;
    const double duration = item.playbackDuration();
    const std::uint64_t bytes = item.assetFileSize();
    // Unknown length or size means no on cellular, and it keeps the division below away from zero.
    if (!(duration > 0) || bytes == 0) return false;
    const double sizeMiB = static_cast<double>(bytes) / 1048576;
    const double averageKbps = static_cast<double>(bytes) * 8 / duration / 1000;
    const bool smallEnough = duration <= kMaxCellularDurationSeconds && sizeMiB <= kMaxCellularSizeMiB;
    // This return is final for LTE, so the stricter 400 kbit/s limit is not applied. For example,
    // 4 MiB in 40 s averages about 839 kbit/s: feasible on LTE, refused on slower cellular.
    if (currentReachabilityStatusHasLTE(internet)) return smallEnough && averageKbps <= kMaxLTEAverageRateKbps;
    return status == ReachableViaWWAN && smallEnough && averageKbps <= kMaxCellularAverageRateKbps;
}

int KZAVMediaUtils::streamingBitrateCapForCurrentConnectivity() {
    return streamingBitrateCapForCurrentConnectivity(*KZReachability::internetReachability());
}

int KZAVMediaUtils::streamingBitrateCapForCurrentConnectivity(const Reachability& internet) {
    switch (internet.currentReachabilityStatus()) {
    case ReachableViaWiFi:
        return 0;
    case ReachableViaWWAN:
        return currentReachabilityStatusHasLTE(internet) ? 1900 : 800;
    default:
        return -1;
    }
}

int KZAVMediaUtils::streamingBitrateCapForVideoQuality(int quality, unsigned deviceType) {
    static constexpr int desktopServerCaps[] = {900, 900, 1500, 1500, 1500, 2500, 0};
    static constexpr int cloudCaps[] = {800, 800, 1900, 1900, 1900, 3900, 3900};
    static constexpr int phoneCaps[] = {822, 822, 822, 3635, 3635, 3635, 3635};
    // Has to precede the lookups, as each table has exactly seven entries, for qualities 0 to 6.
    if (quality < 0 || quality > 6) return 0;
    switch (deviceType) {
    case KZDeviceType_PC:
        return desktopServerCaps[quality];
    case KZDeviceType_Cloud:
        return cloudCaps[quality];
    case KZDeviceType_Mobile:
        return phoneCaps[quality];
    default:
        return 0;
    }
}

// The thresholds run from high to low and test only a lower bound, so their order matters. The
// phone caps lie just above two of them: 822 exceeds 821 and gives 2, 3635 exceeds 3634 and gives
// 3. Undefined falls back to 2 and unlimited gives 6.
int KZAVMediaUtils::videoQualityForMobileStreamingBitrateCap(int cap) {
    if (cap < 0) return 2;
    if (cap == 0) return 6;
    if (cap > 21227) return 6;
    if (cap > 10691) return 5;
    if (cap > 5421) return 4;
    if (cap > 3634) return 3;
    if (cap > 821) return 2;
    return 1;
}

// Caps at 99 percent of the item's own average rate: 701000 bit/s becomes 701 kbit/s, then 693.99,
// cut to 693. Slower items, and those without a duration, get 0.
int KZAVMediaUtils::chromecastCameraRollBitrateCapForItem(const KZMediaItem& item) {
    const double bitrate = averageBitrateOfMediaItem(item);
    if (bitrate < 701000) return 0;
    const double cap = std::floor(bitrate / 1000) * 0.99;
    // Clamped before the cast, because converting a double beyond the range of int is undefined
    // behaviour.
    return cap >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(cap);
}

// Undefined wins over everything and is returned as -1 whatever the negative input; 0 gives way to
// a real cap, so 0 with 800 is 800, and 800 with 1900 is 800.
int KZAVMediaUtils::combineBitrateCap(int cap, int otherCap) {
    if (cap < 0 || otherCap < 0) return -1;
    if (cap > 0 && otherCap > 0) return cap < otherCap ? cap : otherCap;
    if (cap > 0) return cap;
    if (otherCap > 0) return otherCap;
    return 0;
}

std::string KZAVMediaUtils::bitrateCapDescription(int cap) {
    if (cap == 0) return "Unlimited";
    if (cap < 0) return "Undefined";
    char text[32];
    std::snprintf(text, sizeof text, "%d kbps", cap);
    return text;
}
