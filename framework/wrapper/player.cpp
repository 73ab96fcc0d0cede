#include "framework/wrapper/player.h"

#include <cmath>
#include <strings.h>

#include "framework/clientkit/videolayer/video_layer_wrapper.h"
#include "framework/wrapper/framework_start.h"
#include "framework/wrapper/metadata_reader.h"
#include "framework/wrapper/vx_meta_url.h"
#include "framework/wrapper/vx_player.h"
#include "framework/wrapper/vx_player_notifications.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"

namespace {

bool IsFull(float progress)
{
    return std::fabs(progress - 1.0f) < 0.01f;
}

}  // namespace

std::shared_ptr<Player> Player::init()
{
    StartFramework();
    std::shared_ptr<Player> player(new Player);
    player->mCurrentPlayer = VXPlayer::initWithOwner(player);
    player->mLayer = getGlobalVideoLayerWrapper()->getLayer();
    return player;
}

Player::~Player()
{
    removeNotificationListener();
}

void Player::registerNotificationListener()
{
    if (!mCurrentPlayer)
        return;
    removeNotificationListener();
    using Operation = void (Player::*)();
    const std::pair<const char*, Operation> wrapperNotifications[] = {
        {VXPlayerMediaDurationDidChangeNotification, &Player::durationDidChange},
        {VXPlayerMediaErrorOccurredNotification, &Player::errorOccurred},
        {VXPlayerMediaIdealSizeDidChangeNotification, &Player::naturalSizeDidChange},
        {VXPlayerVolumeDidChangeNotification, &Player::volumeDidChange},
        {VXPlayerMediaElapsedTimeDidChangeNotification, &Player::elapsedTimeDidChange},
        {VXPlayerMediaDidConcludeNotification, &Player::mediaDidConclude},
        {VXPlayerVisualStateDidChangeNotification, &Player::visualStateDidChange},
        {VXPlayerStateDidChangeNotification, &Player::playerStateDidChange},
        {VXPlayerBufferProgressDidChangeNotification, &Player::bufferProgressDidChange},
    };
    std::weak_ptr<NSObject> weak = weak_from_this();
    auto& center = NSNotificationCenter::defaultCenter();
    const Value wrapper(std::static_pointer_cast<NSObject>(mCurrentPlayer));
    // The wrapper posts on the engine thread too: every report is handled on the main queue.
    for (const auto& [name, operation] : wrapperNotifications)
        center.addObserver(
            this, name, wrapper,
            [weak, operation = operation](const NSNotification&) {
                if (auto player = std::static_pointer_cast<Player>(weak.lock()))
                    ((*player).*operation)();
            },
            DispatchQueue::main());
    center.addObserver(
        this, UIApplicationDidBecomeActiveNotification, Value(),
        [weak](const NSNotification&) {
            if (auto player = std::static_pointer_cast<Player>(weak.lock()))
                player->applicationDidBecomeActive();
        },
        DispatchQueue::main());
    center.addObserver(
        this, UIApplicationWillResignActiveNotification, Value(),
        [weak](const NSNotification&) {
            if (auto player = std::static_pointer_cast<Player>(weak.lock()))
                player->applicationWillResignActive();
        },
        DispatchQueue::main());
}

void Player::removeNotificationListener()
{
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void Player::postNotificationName(const std::string& name, bool inMainThread)
{
    std::shared_ptr<NSObject> self = shared_from_this();
    if (!inMainThread) {
        NSNotificationCenter::defaultCenter().postNotificationName(name, Value(self));
        return;
    }
    DispatchQueue::main()->async(
        [self, name] { NSNotificationCenter::defaultCenter().postNotificationName(name, Value(self)); });
}

void Player::setLoadStatus(int32_t status, bool notify)
{
    if (mLoadStatus == status)
        return;
    mLoadStatus = status;
    if (notify)
        postNotificationName(PlayerLoadStatusDidChangeNotification);
}

void Player::prerollWithCompletionHandler(std::function<void(bool finished)> handler)
{
    if (!mContentURL)
        return;
    isPaused = false;
    isPausedByApp = false;
    mMediaTypeMask = 0;
    extractMetadata(*mContentURL);
    mPrerollHandler = std::move(handler);
    mState = PlayerStateUnknown;
    mLoadStatus = PlayerLoadStatusUnknown;
    mError.reset();
    if (mLayer)
        mLayer->startAnimation();
    VXMetaURLPtr metaURL = VXMetaURL::metaURLWithURL(mContentURL);
    const auto scheme = metaURL->scheme();
    if (scheme && !scheme->empty()) {
        if (strcasecmp(scheme->c_str(), "file") == 0)
            mSourceType = PlayerSourceTypeFile;
        else if (strcasecmp(scheme->c_str(), "https") == 0)
            mSourceType = PlayerSourceTypeHTTPS;
        else
            // Another scheme is another kind of source, not the previous item's.
            mSourceType = PlayerSourceTypeOther;
    }
    if (mCurrentPlayer && mCurrentPlayer->canOpen(*metaURL)) {
        registerNotificationListener();
        if (mCurrentPlayer->openWith(metaURL, shared_from_this()))
            mCurrentPlayer->setLayer(getGlobalVideoLayerWrapper());
        return;
    }
    if (auto pending = std::move(mPrerollHandler)) {
        mPrerollHandler = nullptr;
        pending(false);
    }
    reportError("can not open the url!");
}

void Player::play()
{
    if (mContentURL && !mError && mCurrentPlayer)
        mCurrentPlayer->play();
}

void Player::pause()
{
    if (mRate == 0)
        return;
    isPaused = true;
    mRate = 0;
    if (mCurrentPlayer)
        mCurrentPlayer->pause();
}

void Player::resume()
{
    if (!mContentURL || !isPaused)
        return;
    isPaused = false;
    mRate = 1.0f;
    if (mCurrentPlayer)
        mCurrentPlayer->play();
}

void Player::stop()
{
    removeNotificationListener();
    if (mCurrentPlayer)
        mCurrentPlayer->stop();
}

void Player::setRate(float rate)
{
    if (rate == 0) {
        mRate = 0;
        stop();
        if (mLayer)
            mLayer->stopAnimation();
        return;
    }
    const float previous = mRate;
    mRate = rate;
    if (previous == 0)
        play();
}

void Player::seekToTime(double t)
{
    if (!mCurrentPlayer)
        return;
    double from = 0, to = 0;
    if (mCurrentPlayer->canSeekFrom(&from, &to)) {
        const bool inside = from < t && t < to;
        const bool nearFrom = std::fabs(static_cast<float>(t) - static_cast<float>(from)) < 0.01f;
        const bool nearTo = std::fabs(static_cast<float>(t) - static_cast<float>(to)) < 0.01f;
        if (inside || nearFrom || nearTo) {
            mCurrentPlayer->startSeeking();
            mCurrentPlayer->setElapsedTime(t);
            mCurrentPlayer->stopSeeking();
        }
    }
    mCurrentTime = mCurrentPlayer->elapsedTime();
}

void Player::setMuted(bool muted)
{
    mMuted = muted;
    if (mCurrentPlayer)
        mCurrentPlayer->mute(muted);
}

void Player::setVolume(float volume)
{
    mVolume = volume;
    if (mCurrentPlayer)
        mCurrentPlayer->setVolume(volume);
}

void Player::setScalingMode(int32_t mode)
{
    mScalingMode = mode;
    if (mLayer)
        mLayer->setScalingMode(mode);
}

void Player::reportError(const std::string& message)
{
    mError = NSError::errorWithDomain(PlayerErrorDomain, 1, {{NSLocalizedDescriptionKey, Value(message)}});
    setRate(0);
    mState = PlayerStateFailed;
    mLoadStatus = PlayerLoadStatusUnknown;
    postNotificationName(PlayerFailedToPlayToEndNotification);
}

void Player::extractMetadata(const NSURL& url)
{
    auto reader = MetadataReader::initWithContentURL(url);
    std::shared_ptr<Player> self = std::static_pointer_cast<Player>(shared_from_this());
    reader->extractMetadataForKeys({AssetMetadataKeyVideoCodec, AssetMetadataKeyVideoSize, AssetMetadataKeyVideoBitrate,
                                    AssetMetadataKeyVideoFramerate, AssetMetadataKeyAudioCodec,
                                    AssetMetadataKeyAudioBitrate},
                                   [self](const std::optional<ValueDictionary>& metadata, const NSErrorPtr&) {
                                       int32_t bits = 0;
                                       if (metadata && (metadata->count(AssetMetadataKeyAudioCodec) ||
                                                        metadata->count(AssetMetadataKeyAudioBitrate)))
                                           bits |= PlayerMediaTypeAudio;
                                       if (metadata && (metadata->count(AssetMetadataKeyVideoCodec) ||
                                                        metadata->count(AssetMetadataKeyVideoBitrate) ||
                                                        metadata->count(AssetMetadataKeyVideoFramerate) ||
                                                        metadata->count(AssetMetadataKeyVideoSize)))
                                           bits |= PlayerMediaTypeVideo;
                                       // The mask is the main thread's, and so is the player's last
                                       // reference.
                                       DispatchQueue::main()->async([self, bits] { self->mMediaTypeMask |= bits; });
                                   });
}

void Player::durationDidChange()
{
    mDuration = mCurrentPlayer ? mCurrentPlayer->duration() : 0;
    postNotificationName(PlayerDurationAvailableNotification);
}

void Player::errorOccurred()
{
    reportError(mCurrentPlayer ? mCurrentPlayer->errorString().value_or("") : std::string());
}

void Player::naturalSizeDidChange()
{
    mNaturalSize = mCurrentPlayer ? mCurrentPlayer->idealSize() : CGSize{0, 0};
    postNotificationName(PlayerNaturalSizeAvailableNotification);
}

void Player::volumeDidChange()
{
    if (mCurrentPlayer)
        mVolume = mCurrentPlayer->volume();
}

void Player::elapsedTimeDidChange()
{
    mCurrentTime = mCurrentPlayer ? mCurrentPlayer->elapsedTime() : 0;
    postNotificationName(PlayerStatusDidChangeNotification);
}

void Player::mediaDidConclude()
{
    postNotificationName(PlayerDidPlayToEndTimeNotification);
}

void Player::visualStateDidChange()
{
    if (mCurrentPlayer && mCurrentPlayer->isVideoContent())
        mMediaTypeMask |= PlayerMediaTypeVideo;
}

void Player::playerStateDidChange()
{
    const int32_t playState = mCurrentPlayer ? mCurrentPlayer->playState() : 0;
    if (playState == 4 || playState == 5)
        setLoadStatus(PlayerLoadStatusPlayable, true);
    else if (playState == 3)
        setLoadStatus(PlayerLoadStatusUnknown, true);
    else
        setLoadStatus(PlayerLoadStatusStalled, true);
}

void Player::bufferProgressDidChange()
{
    mBufferingPercent = mCurrentPlayer ? mCurrentPlayer->bufferProgress() : 0;
    if (!IsFull(mBufferingPercent)) {
        setLoadStatus(PlayerLoadStatusStalled, true);
        return;
    }
    if (!mPrerollHandler)
        return;
    mState = PlayerStateReadyToPlay;
    setLoadStatus(PlayerLoadStatusPlayable, true);
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        auto player = std::static_pointer_cast<Player>(weak.lock());
        if (!player || !player->mPrerollHandler)
            return;
        auto pending = std::move(player->mPrerollHandler);
        player->mPrerollHandler = nullptr;
        pending(true);
    });
}

void Player::applicationWillResignActive()
{
    if (mLayer)
        mLayer->pauseAnimation();
    if (!isPaused) {
        isPausedByApp = true;
        pause();
    }
}

void Player::applicationDidBecomeActive()
{
    if (mLayer)
        mLayer->resumeAnimation();
    if (isPausedByApp) {
        isPausedByApp = false;
        resume();
    }
}
