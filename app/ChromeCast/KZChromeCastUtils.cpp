/*
 * Decides whether a media item can be cast and converts device types and orientations to the
 * receiver's words and numbers. Both isCastableMediaItem overloads meet in the longer one: an
 * installed check takes over the decision together with the handler, otherwise castabilityError
 * applies the rules and its result reaches the handler before the call returns. The installed
 * check is the only state kept between calls, and castabilityMutex guards it. The two device type
 * conversions search one table, which keeps them inverse to each other.
 */
#include "app/ChromeCast/KZChromeCastUtils.h"

#include <mutex>
#include <utility>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/MediaSupport/KZAVMediaUtils.h"

namespace {

std::mutex castabilityMutex;
// Hands out a reference, so callers hold castabilityMutex for as long as they use it.
KZChromeCastUtils::Check& installedCastabilityCheck() {
    static KZChromeCastUtils::Check check;
    return check;
}

constexpr std::int64_t kCastContainerMP4 = 1;
constexpr std::int64_t kCastContainerMP3 = 7;
constexpr std::int64_t kCastContainerWEBM = 12;
constexpr std::int64_t kCastVideoH264 = 1;
constexpr std::int64_t kCastAudioAAC = 1;
constexpr std::int64_t kCastAudioMP3 = 2;
constexpr unsigned kCastCloudBit = 4;

const std::pair<unsigned, const char*> kCastDeviceTypeWords[] = {
    {2, "pc"}, {4, "cloud"}, {8, "mobile"}, {16, "ruzizo"}, {512, "facebook"}, {1024, "tessolanweb"},
};

// The order decides which code wins: a music-library item gets -3 whatever its codecs, and -4 is
// reached only by an item whose container and codecs already passed.
NSErrorPtr castabilityError(const KZMediaItem& item, bool allowTranscoding) {
    if (KZMediaItem::isLocalITunesMediaItem(item)) return NSError::errorWithDomain("KZChromeCast", -3);
    const std::int64_t container = item.containerFileType();
    const bool fromCloud = item.deviceTypeMask() & kCastCloudBit;
    bool castable = false;
    if (item.mediaType() & 0xff00) {
        // A codec field of 0 counts as unknown and is let through. WEBM with codecs 8 and 16 must
        // match H.264 and AAC instead, and ends in -2.
        if (container == kCastContainerMP4 || container == kCastContainerWEBM)
            castable = item.videoCodecs() == 0 || item.audioCodecs() == 0 ||
                       item.matchesContainerTypeAndVideoCodecsAndAudioCodecs(container, kCastVideoH264, kCastAudioAAC);
        else
            castable = fromCloud && allowTranscoding;
    } else {
        castable = item.matchesContainerTypeAndAudioCodecs(kCastContainerMP3, kCastAudioMP3) ||
                   item.matchesContainerTypeAndAudioCodecs(kCastContainerMP4, kCastAudioAAC);
    }
    if (!castable) return NSError::errorWithDomain("KZChromeCast", -2);
    const bool cameraRoll = KZMediaItem::isLocalItem(item) && KZMediaItem::isCameraRollItem(item);
    // The track lookup stands last, so it runs only for camera-roll items with the setting on.
    if (KZApplicationSettings::sharedInstance()->checkCameraRollOrientationForChromecast() && cameraRoll && !fromCloud &&
        KZAVMediaUtils::orientationOfFirstVideoTrackForMediaItem(item) != 1)
        return NSError::errorWithDomain("KZChromeCast", -4);
    return nullptr;
}

}  // namespace

void KZChromeCastUtils::isCastableMediaItem(const std::shared_ptr<KZMediaItem>& item, CastableHandler handler) {
    isCastableMediaItem(item, true, std::move(handler));
}

void KZChromeCastUtils::isCastableMediaItem(const std::shared_ptr<KZMediaItem>& item, bool allowTranscoding, CastableHandler handler) {
    Check check;
    {
        std::lock_guard lock(castabilityMutex);
        check = installedCastabilityCheck();
    }
    // Runs on the copy after the lock is released, so a check may itself call setCastabilityCheck
    // without deadlock.
    if (check) {
        check(item, std::move(handler));
        return;
    }
    const NSErrorPtr error = item ? castabilityError(*item, allowTranscoding) : NSError::errorWithDomain("KZChromeCast", -2);
    if (handler) handler(error);
}

void KZChromeCastUtils::setCastabilityCheck(Check check) {
    std::lock_guard lock(castabilityMutex);
    installedCastabilityCheck() = std::move(check);
}

std::optional<std::string> KZChromeCastUtils::chromeCastDeviceTypeFromDeviceType(unsigned type) {
    for (const auto& [value, word] : kCastDeviceTypeWords)
        if (value == type) return std::string(word);
    return std::nullopt;
}

unsigned KZChromeCastUtils::deviceTypeFromChromeCastDeviceType(const std::string& word) {
    for (const auto& [value, text] : kCastDeviceTypeWords)
        if (word == text) return value;
    return 0;
}

std::optional<int> KZChromeCastUtils::chromeCastOrientationFromKZOrientation(int orientation) {
    if (orientation >= 1 && orientation <= 4) return orientation - 1;
    return std::nullopt;
}
