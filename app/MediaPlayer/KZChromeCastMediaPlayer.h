/*
 * Declares the engine between the player controller and the cast controller. State, duration and
 * size are answered from fields that commands and receiver reports update, while position and
 * volume are read from the session at each call and are 0 without one.
 */
#pragma once

#include <memory>

#include "app/ChromeCast/KZChromeCastController.h"
#include "app/MediaPlayer/KZMediaPlayer.h"

// The engine of playback pipeline 7: the cast controller loads the asset's URL on the selected receiver,
// and the receiver's reports become the engine contract, so the player screen drives the receiver as
// it drives a local engine. Main thread only.
class KZChromeCastMediaPlayer : public KZMediaPlayer, public KZChromeCastPlayer {
public:
    explicit KZChromeCastMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller);
    ~KZChromeCastMediaPlayer() override;
    // Makes this class the engine of the cast slot.
    static void registerEngine();

    void dispose() override;
    void setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) override;
    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;

    bool isPreparedToPlay() const override { return prepared_; }
    KZMediaLoadState loadState() const override { return loadState_; }
    KZMediaPlaybackState playbackState() const override { return playbackState_; }
    double duration() const override { return duration_; }
    // Equal to the position, so the buffered part does not run ahead of playback.
    double bufferedDuration() const override { return currentPlaybackTime(); }
    double initialPlaybackTime() const override { return initialPlaybackTime_; }
    // Only stored here; it is applied when the receiver next becomes active after play() or an
    // attach has scheduled it.
    void setInitialPlaybackTime(double time) override { initialPlaybackTime_ = time; }
    double currentPlaybackTime() const override;
    void setCurrentPlaybackTime(double time) override { setCurrentPlaybackTime(time, true); }
    void setCurrentPlaybackTime(double time, bool ignoreStoppedPlaybackState);
    float volume() const override;
    void setVolume(float volume) override;
    void notifyVolumeChanges(bool notify) override;
    CGSize naturalSize() const override { return naturalSize_; }
    KZMediaTypes mediaTypes() const override { return 3; }
    KZMediaSourceType mediaSourceType() const override { return 2; }
    // There is no local picture, so callers must expect null.
    UIViewPtr view() const override { return nullptr; }
    bool canSeek() const override { return true; }
    bool canDetach() const override { return true; }
    bool canGenerateThumbnails() const override { return false; }
    bool canHideUI() const override { return false; }

    void shutdown() override;

    // True from prepareToPlay() until the receiver is ready, the load fails, the engine stops or a
    // new content access is set.
    bool isPreparing() const { return preparing_; }

private:
    std::shared_ptr<KZChromeCastController> castController() const;
    std::shared_ptr<KZChromeSession> session() const;
    void cc_play();
    void cc_stop();
    void cc_seekTo(double time);
    double cc_duration() const;
    void setPlaybackState(KZMediaPlaybackState state);
    void setLoadState(KZMediaLoadState state);
    void playerReady(bool reattaching);
    void receiverStateChanged(int state);
    void sizeAvailable(const Value& size);
    void observe();

    KZMediaLoadState loadState_ = KZMediaLoadStateUnknown;
    KZMediaPlaybackState playbackState_ = KZMediaPlaybackStateStopped;
    // -1 means none, because 0 is a valid start time.
    double initialPlaybackTime_ = -1.0;
    double duration_ = 0;
    CGSize naturalSize_{0, 0};
    KZChromeSession::LoadToken loadCompletionToken_;
    bool observing_ = false;
    // Set by playerReady() and cleared by the first state report it lets through; play() sends no
    // command in between.
    bool reattaching_ = false;
    bool prepared_ = false;
    bool preparing_ = false;
    // Whether an active report has come since the engine became ready.
    bool nonIdle_ = false;
    // Whether receiver reports may change the playback state.
    bool syncState_ = false;
    bool applyInitialPlaybackTime_ = false;
    bool hasDuration_ = false;
    bool volumeKickstarted_ = false;
    // Set by a seek while not playing; hides one Playing post and is cleared by the next state
    // change.
    bool pausedOnSeek_ = false;
    bool disposed_ = false;
};
