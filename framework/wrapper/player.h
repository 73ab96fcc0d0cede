// Player: the app-facing player of one item. It prerolls a content URL, plays, pauses, resumes,
// stops and seeks it through its player wrapper, and reports duration, natural size, current time,
// load status, media types and errors. The wrapper's notifications may come on the engine thread:
// each is handled on the main queue, where every property is set, and each of the Player's own
// notifications is queued on the main queue after the property it announces. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"

class VideoLayer;
class VXPlayer;

inline const char* const PlayerDurationAvailableNotification = "PlayerDurationAvailableNotification";
inline const char* const PlayerNaturalSizeAvailableNotification = "PlayerNaturalSizeAvailableNotification";
inline const char* const PlayerStatusDidChangeNotification = "PlayerStatusDidChangeNotification";
inline const char* const PlayerLoadStatusDidChangeNotification = "PlayerLoadStatusDidChangeNotification";
inline const char* const PlayerDidPlayToEndTimeNotification = "PlayerDidPlayToEndTimeNotification";
inline const char* const PlayerFailedToPlayToEndNotification = "PlayerFailedToPlayToEndNotification";
inline const char* const PlayerErrorDomain = "PlayerErrorDomain";

enum PlayerState : int32_t { PlayerStateUnknown = 0, PlayerStateReadyToPlay = 1, PlayerStateFailed = 2 };
enum PlayerLoadStatus : int32_t {
    PlayerLoadStatusUnknown = 0,
    PlayerLoadStatusPlayable = 2,
    PlayerLoadStatusStalled = 3,
};
enum PlayerMediaType : int32_t { PlayerMediaTypeVideo = 2, PlayerMediaTypeAudio = 4 };
enum PlayerSourceType : int32_t { PlayerSourceTypeOther = 0, PlayerSourceTypeFile = 1, PlayerSourceTypeHTTPS = 2 };

class Player : public NSObject {
public:
    // Installs the framework's components once per process, then makes the player.
    static std::shared_ptr<Player> init();
    ~Player() override;

    const std::optional<NSURL>& contentURL() const { return mContentURL; }
    void setContentURL(const std::optional<NSURL>& url) { mContentURL = url; }
    const NSErrorPtr& error() const { return mError; }
    float rate() const { return mRate; }
    void setRate(float rate);
    int32_t state() const { return mState; }
    int32_t loadStatus() const { return mLoadStatus; }
    double duration() const { return mDuration; }
    CGSize naturalSize() const { return mNaturalSize; }
    double currentTime() const { return mCurrentTime; }
    bool isMuted() const { return mMuted; }
    void setMuted(bool muted);
    float volume() const { return mVolume; }
    void setVolume(float volume);
    std::shared_ptr<VideoLayer> layer() const { return mLayer; }
    int32_t scalingMode() const { return mScalingMode; }
    void setScalingMode(int32_t mode);
    int32_t mediaTypeMask() const { return mMediaTypeMask; }
    int32_t sourceType() const { return mSourceType; }
    std::shared_ptr<VXPlayer> currentPlayer() const { return mCurrentPlayer; }
    void setCurrentPlayer(std::shared_ptr<VXPlayer> player) { mCurrentPlayer = std::move(player); }
    float bufferingPercent() const { return mBufferingPercent; }
    void setBufferingPercent(float percent) { mBufferingPercent = percent; }
    bool hasPrerollHandler() const { return static_cast<bool>(mPrerollHandler); }

    void prerollWithCompletionHandler(std::function<void(bool finished)> handler);
    void cancelPendingPreroll() { stop(); }
    void play();
    void pause();
    void resume();
    void stop();
    void seekToTime(double seconds);

    // The wrapper's reports, on the main queue.
    void durationDidChange();
    void errorOccurred();
    void naturalSizeDidChange();
    void volumeDidChange();
    void elapsedTimeDidChange();
    void mediaDidConclude();
    void visualStateDidChange();
    void playerStateDidChange();
    void bufferProgressDidChange();
    void applicationWillResignActive();
    void applicationDidBecomeActive();

private:
    Player() = default;
    void registerNotificationListener();
    void removeNotificationListener();
    void postNotificationName(const std::string& name, bool inMainThread = true);
    void reportError(const std::string& message);
    void extractMetadata(const NSURL& url);
    void setLoadStatus(int32_t status, bool notify);

    std::optional<NSURL> mContentURL;
    NSErrorPtr mError;
    float mRate = 0;
    int32_t mState = PlayerStateUnknown;
    int32_t mLoadStatus = PlayerLoadStatusUnknown;
    double mDuration = 0;
    CGSize mNaturalSize{0, 0};
    double mCurrentTime = 0;
    bool mMuted = false;
    float mVolume = 0;
    std::shared_ptr<VideoLayer> mLayer;
    int32_t mScalingMode = 0;
    int32_t mMediaTypeMask = 0;
    int32_t mSourceType = PlayerSourceTypeOther;
    std::shared_ptr<VXPlayer> mCurrentPlayer;
    float mBufferingPercent = 0;
    std::function<void(bool)> mPrerollHandler;
    bool isPaused = false;
    bool isPausedByApp = false;
};
