#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/MediaPlayer/KZFMDecoder.h"
#include "app/MediaPlayer/KZFMPlayerLayer.h"
#include "app/MediaPlayer/KZFMVideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

// Decodes the video stream on its own thread into planar YUV 4:2:0 frames and hands them over, one at a
// time, to the main thread, where the display link's drawFrame decides against the master clock when the
// frame is shown and has the layer draw it. Pictures that would be late are dropped before conversion.
// Serves as its own clock, and as the demuxer's when there is no sound.
class KZFMVideoDecoder : public KZFMDecoder {
public:
    // Seconds of the wall clock; the library's microsecond clock unless a test sets another.
    using WallClock = std::function<double()>;

    KZFMVideoDecoder();
    ~KZFMVideoDecoder() override;

    int mediaTypes() const override { return 1; }
    // Always valid: the last shown frame's time, running on with the wall clock unless paused or held.
    KZFMClockTime currentTime() override;
    // Resuming moves the frame timer on by the time spent paused.
    void setPaused(bool paused) override;
    void close() override;

    // Converts a decoded picture and puts it into the slot (waiting while the slot is full); a picture
    // without a time stamp is timed by the predicted time of the next frame. A packed YUV 4:2:0 picture's
    // planes are referenced instead of copied.
    void renderFrame(AVFrame* frame, AVStream* stream, std::optional<double> presentationTimestamp);
    // Puts a converted frame into the slot, waiting in 160 ms steps while it is full; false (frame
    // dropped) once the decoder no longer plays.
    bool queueFrame(std::shared_ptr<KZFMVideoFrame> frame, double presentationTimestamp);
    // The display link's call, on the main thread: shows the slot's frame when it is due.
    void drawFrame();
    // Whether a decoded picture of the time would still be late after its own distance to the last shown
    // one, so that it is dropped unconverted (and remembered as the last dropped time). Only against a
    // master other than this decoder whose time is known, and only for pictures with a time stamp.
    bool dropsLatePicture(std::optional<double> presentationTimestamp);

    const std::shared_ptr<KZFMPlayerLayer>& layer() const { return layer_; }
    void setLayer(std::shared_ptr<KZFMPlayerLayer> layer) { layer_ = std::move(layer); }
    void setWallClock(WallClock clock) { wallClock_ = std::move(clock); }
    // Called with each frame drawFrame shows, after the layer drew it (for tests and benchmarks).
    void setFrameShownObserver(std::function<void(const KZFMVideoFrame&, double)> observer) {
        frameShownObserver_ = std::move(observer);
    }

    double currentPts() const { return currentPts_.load(); }
    bool isSyncPause() const { return isSyncPause_.load(); }
    bool hasFrame();

protected:
    int prepareStream(AVStream* stream, AVCodecContext* codecContext) override;
    int playStream(AVStream* stream, AVCodecContext* codecContext) override;

private:
    double wallClock() const { return wallClock_(); }
    // The master's time difference, when there is a master other than this decoder and its time is valid.
    std::optional<double> clockDifferenceToMaster();
    void flushTiming();
    // Takes every picture the codec has ready and drops or renders it.
    void receivePictures(AVStream* stream, AVCodecContext* codecContext);
    double frameDelay(const AVFrame* frame, const AVStream* stream) const;

    static constexpr auto kPollInterval = std::chrono::milliseconds(160);

    WallClock wallClock_;
    std::function<void(const KZFMVideoFrame&, double)> frameShownObserver_;
    std::mutex frameMutex_;
    std::condition_variable frameCondition_;
    AVFrame* frameYUV_ = nullptr;
    std::shared_ptr<KZFMVideoFrame> frame_;
    // The last shown frame, for the next picture to be converted into instead of a new allocation.
    std::shared_ptr<KZFMVideoFrame> spareFrame_;
    double framePts_ = 0;
    SwsContext* swsContext_ = nullptr;
    int sourcePixelFormat_ = -1;
    double videoClock_ = 0;
    std::atomic<double> currentPts_{0};
    std::atomic<double> currentPtsDrift_{0};
    std::atomic<bool> isSyncPause_{false};
    std::shared_ptr<KZFMPlayerLayer> layer_;
    double frameTimer_ = 0;
    std::optional<double> frameLastPts_;
    double frameLastDuration_ = 0;
    std::optional<double> frameLastDroppedPts_;
};
