// VXMediaHandlerBase: what every media handler shares. It keeps the play state, the buffer progress
// and the elapsed-time timer, hands its notifications to its owner (the wrapper), and keeps the
// process-wide list of handler classes. The timer runs on the main run loop; it is started and
// stopped only through the main queue.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/wrapper/vx_media_handler_class.h"
#include "framework/wrapper/vx_media_handler_protocols.h"

class NSTimer;

class VXMediaHandlerBase : public NSObject, public VXMediaHandlerProtocol, public VXParentProtocol {
public:
    // The registered classes, in order; made with the Vortane handler's class when first asked for.
    static const std::vector<const VXMediaHandlerClass*>& mediaHandlerClasses();
    // A default class goes first; any other is not added ("not implemented yet here").
    static void registerMediaHandlerClass(const VXMediaHandlerClass* handlerClass, bool isDefault);
    static void unregisterMediaHandlerClass(const VXMediaHandlerClass* handlerClass);

    explicit VXMediaHandlerBase(std::weak_ptr<VXMediaHandlerOwner> owner);
    ~VXMediaHandlerBase() override;

    void destroy() override;
    std::shared_ptr<VXMediaHandlerOwner> owner() const { return mOwner.lock(); }
    std::shared_ptr<NSObject> parent() const override;
    void reset();

    // To the owner, else to the notification centre with the handler as object.
    void postNotificationName(const std::string& name, const ValueDictionary& userInfo = {});

    int32_t playState() const override { return mPlayState; }
    // Answers whether the state changed.
    virtual bool updatePlayState(int32_t state);
    float bufferProgress() const override { return mBufferProgress; }
    void setBufferProgress(float progress);
    std::string playStatus() const override { return {}; }
    void setPlayStatus(const std::string&) {}
    void closeOpened() override {}

    double elapsedTimeNotificationInterval() const override { return mElapsedTimeChangedInterval; }
    void setElapsedTimeNotificationInterval(double interval) override;
    void updatePlaybackTimer();
    void startPlaybackTimer();
    void playbackTimerFired();
    bool isPlaybackTimerRunning() const;
    bool shouldUpdateDuringPause() const override { return false; }
    bool isPlaybackMediaHandler() const { return true; }
    // The display may sleep unless this playback handler shows a picture in a window on a screen.
    bool canDisplaySleep() const;
    void onUserBecameActive(bool active);
    void activeUserDidChange() {}
    // The item and its origin; the base has neither ("shouldn't be calling this empty function!").
    virtual VXMetaURLPtr clipMetaUrl() const;
    virtual std::optional<NSURL> clipOriginUrl() const;

protected:
    void stopPlaybackTimerNow();

    std::weak_ptr<VXMediaHandlerOwner> mOwner;
    std::atomic<int32_t> mPlayState = 0;
    std::atomic<float> mBufferProgress = 0;
    std::shared_ptr<NSTimer> mPlaybackTimer;
    std::atomic<double> mElapsedTimeChangedInterval = 0;
    bool mDidPauseOnUserChange = false;
};
