#pragma once

// A player engine that plays nothing: a test sets what it reports (times, buffered duration, load and
// playback states, qualities, errors) and tells it when to post, as a real engine would on its own.
// The transport operations change the playback state the way an engine does and post the change.
// Register it for a slot with `ScriptedPlayerEngine::install`; the test finds the engine that the
// player controller made through `engines()`.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZMediaPlayer.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"

class ScriptedPlayerEngine : public KZMediaPlayer {
public:
    using KZMediaPlayer::KZMediaPlayer;

    // What the engine reports.
    KZMediaLoadState load = KZMediaLoadStateUnknown;
    KZMediaPlaybackState state = KZMediaPlaybackStateStopped;
    double mediaDuration = 0;
    double buffered = 0;
    double time = 0;
    double initialTime = 0;
    KZMediaSourceType sourceType = KZMediaSourceTypeFile;
    bool seekable = true;
    bool playsAfterScrubbing = false;
    std::vector<std::string> qualities{"default"};
    std::string quality = "default";
    float engineVolume = 1;
    UIViewPtr pictureView;  // what view() answers

    // What it was asked.
    int prepareCount = 0;
    int playCount = 0;
    int pauseCount = 0;
    int stopCount = 0;
    std::vector<double> seeks;

    // ---- Cues: store, then post as an engine does ----
    void postLoadState(KZMediaLoadState value) {
        load = value;
        if (auto c = playerController()) c->postLoadStateDidChangeNotificationFromPlayer(this);
    }
    void postPlaybackState(KZMediaPlaybackState value) {
        state = value;
        if (auto c = playerController()) c->postPlaybackStateDidChangeNotificationFromPlayer(this);
    }
    void postDuration(double value) {
        mediaDuration = value;
        if (auto c = playerController()) c->postMediaDurationAvailableNotificationFromPlayer(this);
    }
    void postProgress(float progress) {
        if (auto c = playerController()) c->postPrepareToPlayProgressNotificationWithProgress(progress, this);
    }
    void postTime(double value) {
        time = value;
        if (auto c = playerController()) c->postCurrentPlaybackTimeDidChangeNotificationFromPlayer(this);
    }
    // Ends playback; with an error it failed.
    void postFinish(const NSErrorPtr& error = nullptr) {
        state = KZMediaPlaybackStateStopped;
        if (auto c = playerController()) c->postPlaybackDidFinishNotificationWithError(error, this);
    }
    // The usual start: the duration, then playable through (the screen plays), then playing.
    void becomeReady(double durationSeconds) {
        buffered = sourceType == KZMediaSourceTypeFile ? durationSeconds : buffered;
        postDuration(durationSeconds);
        postLoadState(KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    }

    // ---- The engine's side ----
    void prepareToPlay() override { ++prepareCount; }
    void play() override {
        ++playCount;
        if (state != KZMediaPlaybackStatePlaying) postPlaybackState(KZMediaPlaybackStatePlaying);
    }
    void pause() override {
        ++pauseCount;
        if (state != KZMediaPlaybackStatePaused) postPlaybackState(KZMediaPlaybackStatePaused);
    }
    void stop() override {
        ++stopCount;
        if (state != KZMediaPlaybackStateStopped) postPlaybackState(KZMediaPlaybackStateStopped);
    }
    void beginSeekingForward() override { postPlaybackState(KZMediaPlaybackStateSeekingForward); }
    void beginSeekingBackward() override { postPlaybackState(KZMediaPlaybackStateSeekingBackward); }
    void endSeeking() override { postPlaybackState(KZMediaPlaybackStatePlaying); }
    bool isPreparedToPlay() const override { return load != KZMediaLoadStateUnknown; }
    KZMediaLoadState loadState() const override { return load; }
    KZMediaPlaybackState playbackState() const override { return state; }
    double duration() const override { return mediaDuration; }
    double bufferedDuration() const override { return buffered; }
    double initialPlaybackTime() const override { return initialTime; }
    void setInitialPlaybackTime(double value) override {
        initialTime = value;
        time = value;
    }
    double currentPlaybackTime() const override { return time; }
    void setCurrentPlaybackTime(double value) override {
        seeks.push_back(value);
        time = value;
    }
    std::vector<CMTimeRange> seekableTimeRanges() const override {
        return {CMTimeRange{CMTimeMakeWithSeconds(0, 600), CMTimeMakeWithSeconds(mediaDuration, 600)}};
    }
    float volume() const override { return engineVolume; }
    void setVolume(float value) override { engineVolume = value; }
    std::vector<std::string> availablePlaybackQualities() const override { return qualities; }
    std::string currentPlaybackQuality() const override { return quality; }
    void setCurrentPlaybackQuality(const std::string& value) override { quality = value; }
    KZMediaSourceType mediaSourceType() const override { return sourceType; }
    KZMediaTypes mediaTypes() const override { return KZMediaTypeVideo | KZMediaTypeAudio; }
    bool canSeek() const override { return seekable; }
    bool canPlayAfterScrubbing() const override { return playsAfterScrubbing; }
    bool canGenerateThumbnails() const override { return false; }
    UIViewPtr view() const override { return pictureView; }

    // Registers the engine maker for the slot and keeps the engines it made; the old maker comes back
    // when the returned object goes.
    class Installation {
    public:
        explicit Installation(KZMediaPlayerEngineSlot slot) : slot_(slot) {
            previous_ = KZRegisterMediaPlayerEngine(slot, [this](const std::shared_ptr<KZMediaPlayerController>& controller) {
                auto engine = std::make_shared<ScriptedPlayerEngine>(controller);
                if (configure) configure(*engine);
                engines_.push_back(engine);
                return engine;
            });
        }
        ~Installation() { KZRegisterMediaPlayerEngine(slot_, previous_); }
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;
        // Applied to each engine as it is made.
        std::function<void(ScriptedPlayerEngine&)> configure;
        // The newest engine still alive.
        std::shared_ptr<ScriptedPlayerEngine> engine() const {
            for (auto it = engines_.rbegin(); it != engines_.rend(); ++it)
                if (auto engine = it->lock()) return engine;
            return nullptr;
        }

    private:
        KZMediaPlayerEngineSlot slot_;
        KZMediaPlayerEngineMaker previous_;
        std::vector<std::weak_ptr<ScriptedPlayerEngine>> engines_;
    };
};
