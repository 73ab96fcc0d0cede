#include "framework/wrapper/vx_media_handler_vortane.h"

#include <algorithm>
#include <cctype>

#include "framework/clientkit/client_sink.h"
#include "framework/clientkit/qz_client_player.h"
#include "framework/clientkit/qz_client_view.h"
#include "framework/clientkit/videolayer/video_layer_wrapper.h"
#include "framework/wrapper/vx_player_notifications.h"
#include "framework/wrapper/vx_player_utils.h"
#include "framework/wrapper/vx_text.h"
#include "platform/dispatch/queue.h"

namespace {

// Lengths of about 22.9 days stand for an unknown length.
constexpr uint32_t kSpecialLengthFirst = 1981341000;
constexpr uint32_t kSpecialLengthLast = 1981343000;

// The statistics the handler watches, with their user-info numbers.
const char* const kWatchedStatistics[] = {
    "Lost30",
    "Source#",
    "Source#.Stream#",
    "Source#.Stream#.Renderer.Surround",
    "Source#.Stream#.Renderer.Channels",
    "Source#.Stream#.Renderer.CodecFourCC",
    "Source#.Stream#.Renderer.CodecText",
    "Source#.Stream#.Renderer.CodecName",
    "Source#.Stream#.Renderer.Codec",
    "Source#.SecurityLevel",
};


bool ArraysHoldLower(const ValueArray& arrays, const std::string& lower)
{
    for (const Value& entry : arrays)
        if (const ValueArray* inner = entry.asArray())
            for (const Value& text : *inner)
                if (text.isString() && VXLowercased(*text.asString()) == lower)
                    return true;
    return false;
}

std::mutex g_liveMutex;
std::vector<std::weak_ptr<VXMediaHandlerVortane>>& LiveHandlers()
{
    static std::vector<std::weak_ptr<VXMediaHandlerVortane>> handlers;
    return handlers;
}

}  // namespace

const VXMediaHandlerClass& VXMediaHandlerVortane::handlerClass()
{
    static const VXMediaHandlerClass handlerClass{
        "VXMediaHandlerVortane",
        [](const VXMetaURL& metaURL) { return classCanOpen(metaURL); },
        [](std::weak_ptr<VXMediaHandlerOwner> owner) -> std::shared_ptr<VXMediaHandlerProtocol> {
            return initWithOwner(std::move(owner));
        },
        {},
    };
    return handlerClass;
}

std::shared_ptr<VXMediaHandlerVortane> VXMediaHandlerVortane::initWithOwner(std::weak_ptr<VXMediaHandlerOwner> owner)
{
    auto handler = std::make_shared<VXMediaHandlerVortane>(std::move(owner));
    handler->mObserverSelf = handler;
    std::lock_guard lock(g_liveMutex);
    LiveHandlers().push_back(handler);
    return handler;
}

std::vector<std::shared_ptr<VXMediaHandlerVortane>> VXMediaHandlerVortane::liveHandlers()
{
    std::lock_guard lock(g_liveMutex);
    std::vector<std::shared_ptr<VXMediaHandlerVortane>> live;
    for (const auto& weak : LiveHandlers())
        if (auto handler = weak.lock())
            live.push_back(handler);
    return live;
}

VXMediaHandlerVortane::VXMediaHandlerVortane(std::weak_ptr<VXMediaHandlerOwner> owner)
    : VXMediaHandlerBase(std::move(owner)), mClientView(std::make_shared<QZClientView>(CGRect{{0, 0}, {0, 0}}))
{
}

VXMediaHandlerVortane::~VXMediaHandlerVortane()
{
    destroy();
    std::lock_guard lock(g_liveMutex);
    auto& live = LiveHandlers();
    live.erase(std::remove_if(live.begin(), live.end(), [](const auto& weak) { return weak.expired(); }), live.end());
}

bool VXMediaHandlerVortane::classCanOpen(const VXMetaURL& metaURL)
{
    const auto scheme = metaURL.scheme();
    if (scheme && !scheme->empty() && VXLowercased(*scheme) == "https")
        return false;
    if (!VXPlayerUtils::infoPlistForEngine("Vortane", &metaURL))
        return false;
    if (scheme && *scheme == "rtsp" && isOnlyQuickTimeExtension(metaURL.extension()))
        return false;
    return !isProbablyQuicktimePlayable(metaURL);
}

bool VXMediaHandlerVortane::isOnlyQuickTimeExtension(const std::string& extension)
{
    const std::string lower = VXLowercased(extension);
    return ArraysHoldLower(VXPlayerUtils::getFromTypesOf("CFBundleDocumentTypes", "CFBundleTypeExtensions", "QuickTime"),
                           lower) &&
           !ArraysHoldLower(VXPlayerUtils::getFromTypesOf("CFBundleDocumentTypes", "CFBundleTypeExtensions", "Vortane"),
                            lower);
}

bool VXMediaHandlerVortane::isProbablyQuicktimePlayable(const VXMetaURL& metaURL)
{
    const auto mimeType = metaURL.mimeType();
    if (!mimeType)
        return false;
    const std::string lower = VXLowercased(*mimeType);
    if (lower == "audio/mp4" || lower == "video/mp4" || lower == "video/quicktime")
        return true;
    return VXLowercased(metaURL.extension()) == "3gp";
}

std::shared_ptr<NSObject> VXMediaHandlerVortane::openWith(const VXMetaURLPtr& metaURL,
                                                          const std::shared_ptr<NSObject>& sender)
{
    mOpenSender = sender;
    const bool changed = !mMetaURL || !metaURL || mMetaURL->absoluteString() != metaURL->absoluteString();
    mMetaURL = metaURL;
    if (changed)
        mTitle.reset();
    syncPlayState();
    postNotificationName(VXPlayerMediaDidOpenNotification);
    if (changed)
        postNotificationName(VXPlayerURLDidChangeNotification);
    if (mClientPlayer || createClientPlayer()) {
        openCurrentURL();
        return shared_from_this();
    }
    return nullptr;
}

void VXMediaHandlerVortane::openCurrentURL()
{
    if (!mClientPlayer || !mMetaURL)
        return;
    const auto url = mMetaURL->URL();
    if (!url)
        return;
    std::optional<std::string> mimeType = mMetaURL->mimeType();
    if (mimeType && *mimeType == "text/html")
        mimeType.reset();
    mClientPlayer->openWithURL(*url, mimeType);
}

bool VXMediaHandlerVortane::createClientPlayer()
{
    if (mClientPlayer)
        return true;
    mClientPlayer = QZClientPlayer::initInView(mClientView, mObserverSelf);
    if (!mClientPlayer)
        return false;
    mCanPlayerRecord = true;
    addClientPlayerObservers();
    applyEQSettings();
    updateLumbrelSettings();
    return true;
}

void VXMediaHandlerVortane::addClientPlayerObservers()
{
    mAudioChannels = 0;
    mCodecType = -1;
    mHighSecurityLevel = false;
    {
        std::lock_guard lock(mStatisticsMutex);
        mMapStatisticNameToSourceInfo.clear();
        mMapStatisticNameToStreamInfo.clear();
    }
    for (unsigned long i = 0; i < std::size(kWatchedStatistics); ++i)
        mClientPlayer->addObserver(mObserverSelf, kWatchedStatistics[i], i);
}

void VXMediaHandlerVortane::removeClientPlayerObservers()
{
    removeLoggingObservers();
    for (unsigned long i = std::size(kWatchedStatistics); i-- > 0;)
        mClientPlayer->removeObserver(mObserverSelf, kWatchedStatistics[i], i);
    std::lock_guard lock(mStatisticsMutex);
    mMapStatisticNameToSourceInfo.clear();
    mMapStatisticNameToStreamInfo.clear();
    mAudioChannels = 0;
    mCodecType = -1;
    mHighSecurityLevel = false;
}

void VXMediaHandlerVortane::closeClientPlayer()
{
    if (!mClientPlayer)
        return;
    removeClientPlayerObservers();
    mClientPlayer.reset();
}

std::shared_ptr<NSObject> VXMediaHandlerVortane::reopen()
{
    if (!mMetaURL)
        return nullptr;
    return openWith(mMetaURL, mOpenSender.lock());
}

void VXMediaHandlerVortane::closeOpened()
{
    stopOpening();
    closeClientPlayer();
    syncPlayState();
    VXMediaHandlerBase::closeOpened();
}

void VXMediaHandlerVortane::destroy()
{
    closeOpened();
    if (mClientView) {
        mClientView->removeFromSuperview();
        mClientView.reset();
    }
    VXMediaHandlerBase::destroy();
}

void VXMediaHandlerVortane::setLayer(VideoLayerWrapper* layer)
{
    if (mClientView)
        mClientView->setVideoLayer(static_cast<QZVideoLayerTarget*>(layer));
}

void VXMediaHandlerVortane::syncPlayState()
{
    updatePlayState(mClientPlayer ? mClientPlayer->contentState() : kPlayStateNotLoaded);
}

bool VXMediaHandlerVortane::updatePlayState(int32_t state)
{
    if (!VXMediaHandlerBase::updatePlayState(state))
        return false;
    if (state == kPlayStatePlaying) {
        if (isVisualMedia())
            updateVideoSettings();
        std::weak_ptr<NSObject> weak = weak_from_this();
        DispatchQueue::main()->async([weak] {
            if (auto handler = std::dynamic_pointer_cast<VXMediaHandlerVortane>(weak.lock()))
                handler->updateViewBools();
        });
    }
    return true;
}

void VXMediaHandlerVortane::stopOtherVortaneMedia()
{
    for (const auto& other : liveHandlers()) {
        if (other.get() == this)
            continue;
        const int32_t state = other->playState();
        if (state == kPlayStateContacting || state == kPlayStateBuffering || state == kPlayStatePlaying || state > 5)
            other->stop();
    }
}

void VXMediaHandlerVortane::play()
{
    if (!mMetaURL)
        return;
    stopOtherVortaneMedia();
    updateLumbrelSettings();
    if (mClientPlayer)
        mClientPlayer->play();
}

void VXMediaHandlerVortane::pause()
{
    if (mClientPlayer)
        mClientPlayer->pause();
}

void VXMediaHandlerVortane::stop()
{
    if (!mClientPlayer)
        return;
    const int32_t state = playState();
    if (state != kPlayStateNotLoaded && state != kPlayStateStopped && mMetaURL)
        mMetaURL->setLastStoppedAtTime(elapsedTime());
    mClientPlayer->stop();
    reset();
}

double VXMediaHandlerVortane::elapsedTime() const
{
    return mClientPlayer ? mClientPlayer->position() / 1000.0 : 0;
}

bool VXMediaHandlerVortane::setElapsedTime(double seconds)
{
    if (!mClientPlayer)
        return false;
    return mClientPlayer->setPosition(static_cast<uint32_t>(seconds * 1000));
}

double VXMediaHandlerVortane::duration() const
{
    if (mClientPlayer) {
        if (mClientPlayer->isLive())
            return -1;
        const uint32_t length = mClientPlayer->length();
        if (length >= kSpecialLengthFirst && length <= kSpecialLengthLast)
            return -2;
        return length / 1000.0;
    }
    return mMetaURL ? mMetaURL->duration() : 0;
}

bool VXMediaHandlerVortane::canSeekFrom(double* from, double* to) const
{
    if (!from || !to)
        return false;
    *from = 0;
    *to = 0;
    const int32_t state = playState();
    if (state == kPlayStateNotLoaded || state == kPlayStateStopped || !mClientPlayer)
        return false;
    unsigned long start = 0, end = 0;
    const bool answer = mClientPlayer->canSeekFrom(&start, &end);
    *from = start / 1000.0;
    *to = end / 1000.0;
    return answer && duration() != -2;
}

bool VXMediaHandlerVortane::hasBufferedFrom(double* from, double* to, double* max) const
{
    if (!from || !to || !max)
        return false;
    *from = *to = *max = 0;
    if (playState() == kPlayStateNotLoaded || !mClientPlayer)
        return false;
    unsigned long start = 0, end = 0, most = 0;
    const bool answer = mClientPlayer->hasBufferedFrom(&start, &end, &most);
    *from = start / 1000.0;
    *to = end / 1000.0;
    *max = most / 1000.0;
    return answer;
}

bool VXMediaHandlerVortane::startSeeking() { return mClientPlayer && mClientPlayer->startSeeking(); }

void VXMediaHandlerVortane::stopSeeking()
{
    if (mClientPlayer)
        mClientPlayer->stopSeeking();
}

double VXMediaHandlerVortane::encodedBitrate() const
{
    return mClientPlayer ? static_cast<double>(mClientPlayer->clipBandwidth()) : 0;
}

float VXMediaHandlerVortane::volume() const
{
    return mClientPlayer ? static_cast<float>(mClientPlayer->volume()) : static_cast<float>(mVolume);
}

void VXMediaHandlerVortane::setVolume(float volume)
{
    mVolume = static_cast<uint16_t>(volume);
    if (mClientPlayer)
        mClientPlayer->setVolume(mVolume);
}

bool VXMediaHandlerVortane::isMuted() const { return mClientPlayer ? mClientPlayer->isMuted() : mIsMuted.load(); }

void VXMediaHandlerVortane::mute(bool muted)
{
    mIsMuted = muted;
    if (mClientPlayer)
        mClientPlayer->mute(muted);
}

std::optional<std::string> VXMediaHandlerVortane::errorString() const
{
    std::lock_guard lock(mErrorMutex);
    return errString;
}

bool VXMediaHandlerVortane::authenticateForUser(const std::string& user, const std::string& password)
{
    return mClientPlayer && mClientPlayer->authenticateForUser(user, password);
}

bool VXMediaHandlerVortane::respondsTo(Operation operation) const
{
    switch (operation) {
    case Operation::GoToURL:
    case Operation::RequestUpgrade:
    case Operation::AddedStatistic:
        return false;
    default:
        return true;
    }
}

void VXMediaHandlerVortane::onVisualStateChanged(bool) { postNotificationName(VXPlayerVisualStateDidChangeNotification); }

void VXMediaHandlerVortane::onIdealSizeChanged(CGSize) { postNotificationName(VXPlayerMediaIdealSizeDidChangeNotification); }

void VXMediaHandlerVortane::onLengthChanged(uint32_t)
{
    if (mMetaURL)
        mMetaURL->setDuration(duration());
    postNotificationName(VXPlayerMediaDurationDidChangeNotification);
}

void VXMediaHandlerVortane::onTracksChanged() { postNotificationName(VXPlayerTracksDidChangeNotification); }

void VXMediaHandlerVortane::onTrackStarted(uint16_t)
{
    if (mMetaURL)
        mMetaURL->setLastOpenedIndex(currentlyOpenIndex());
    postNotificationName(VXPlayerTrackDidStartNotification);
}

void VXMediaHandlerVortane::onContacting(const std::string&) {}

void VXMediaHandlerVortane::onBuffering(uint16_t percent, uint32_t) { setBufferProgress(percent / 100.0f); }

void VXMediaHandlerVortane::onContentStateChangedFrom(int32_t, int32_t) { syncPlayState(); }

void VXMediaHandlerVortane::onContentConcluded() { postNotificationName(VXPlayerMediaDidConcludeNotification); }

void VXMediaHandlerVortane::onStatusChanged(const std::string&) {}

void VXMediaHandlerVortane::onVolumeChanged(uint16_t volume)
{
    if (mVolume.exchange(volume) == volume)
        return;
    postNotificationName(VXPlayerVolumeDidChangeNotification);
}

void VXMediaHandlerVortane::onMuteChanged(bool muted)
{
    if (mIsMuted.exchange(muted) == muted)
        return;
    postNotificationName(VXPlayerMuteDidChangeNotification);
}

void VXMediaHandlerVortane::onEncodedBitrateChanged(double)
{
    postNotificationName(VXPlayerMediaEncodedBitrateDidChangeNotification);
}

void VXMediaHandlerVortane::onErrorOccurred(const std::string& error, const std::string&, const Value::Dictionary&)
{
    {
        std::lock_guard lock(mErrorMutex);
        errString = error;
    }
    postNotificationName(VXPlayerMediaErrorOccurredNotification);
}

bool VXMediaHandlerVortane::requestAuthenticationFrom(const std::optional<std::string>& server,
                                                      const std::optional<std::string>& realm, bool isProxyServer)
{
    auto ownerObject = owner();
    return ownerObject && ownerObject->requestAuthenticationFrom(server.value_or(""), realm.value_or(""), isProxyServer);
}

void VXMediaHandlerVortane::onDeletedStatistic(const std::string& name, unsigned long userInfo)
{
    // Observers are told after the maps are let go: one that asks the handler again must not
    // find the lock held.
    std::vector<const char*> changes;
    {
        std::lock_guard lock(mStatisticsMutex);
        if (userInfo == 2) {
            mMapStatisticNameToStreamInfo.erase(name);
            int32_t channels = 0;
            bool surround = false;
            for (const auto& [stream, info] : mMapStatisticNameToStreamInfo) {
                surround = surround || info.mIsSurroundSound;
                channels = std::max(channels, info.mAudioChannelCount);
            }
            const int32_t newChannels = surround ? 4 : channels;
            if (mAudioChannels.exchange(newChannels) != newChannels)
                changes.push_back(VXPlayerAudioChannelsDidChangeNotification);
            if (mMapStatisticNameToStreamInfo.empty() && mCodecType.exchange(-1) != -1)
                changes.push_back(VXPlayerCodecTypeDidChangeNotification);
        } else if (userInfo == 1) {
            mMapStatisticNameToSourceInfo.erase(name);
            bool secure = false;
            for (const auto& [source, info] : mMapStatisticNameToSourceInfo)
                secure = secure || info.mIsHighSecurityLevel;
            if (mHighSecurityLevel.exchange(secure) != secure)
                changes.push_back(VXPlayerSecurityDidChangeNotification);
        }
    }
    for (const char* change : changes)
        postNotificationName(change);
}
