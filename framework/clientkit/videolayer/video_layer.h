// The GL layer decoded framework video is shown on. Frames handed to setData are queued on the
// serial queue "videodata.queue" (at most three: while drawing is paused the oldest goes first);
// each display-link tick takes the oldest and draws it on the main queue through the renderer. The
// renderer is the ES 2.0 one, or the fallback a seam makes when it cannot be made (the ES 1.1 one).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "framework/clientkit/videolayer/es_renderer.h"
#include "platform/dispatch/queue.h"
#include "platform/graphics/display_link.h"
#include "platform/graphics/gl_layer.h"

class NSTimer;

class VideoLayer : public CAEAGLLayer {
public:
    // The most frames kept waiting for a tick.
    static constexpr size_t kMaxQueuedFrames = 3;

    // Makes the renderer used when no ES 2.0 renderer can be made; the ES 1.1 renderer by default.
    using FallbackRendererMaker = std::function<std::shared_ptr<ESRenderer>()>;
    static void setFallbackRendererMaker(FallbackRendererMaker maker);

    static std::shared_ptr<VideoLayer> init();
    ~VideoLayer() override;

    // Any thread: queues one frame of the frame size last set.
    void setData(const uint8_t* frame);
    // Any thread: the frame size; the renderer's textures follow on the main queue.
    void setFrameWith(int width, int height);
    void setScalingMode(int mode);
    // The renderbuffer follows the layer's size at every layout, however the bounds were changed (a frame or
    // bounds set through the layer tree, an animation's end).
    void layoutSublayers() override;
    // One tick: the oldest queued frame is drawn on the main queue, unless paused.
    void display();

    int animationFrameInterval() const { return frameInterval; }
    void setAnimationFrameInterval(int interval);
    void startAnimation();
    void stopAnimation();
    void pauseAnimation() { paused = true; }
    void resumeAnimation() { paused = false; }
    bool isAnimating() const { return animating; }
    bool isPaused() const { return paused; }
    bool useES1() const { return es1; }
    ESRenderer* renderer() const { return rendererObject.get(); }
    int frameWidth() const { return mFrameW; }
    int frameHeight() const { return mFrameH; }
    // The frames waiting for a tick; waits for the data queue.
    size_t queuedFrameCount() const;
    // The clock the display link runs on; real time by default.
    void setDisplayLinkClock(std::shared_ptr<CADisplayLinkClock> clock) { linkClock = std::move(clock); }

private:
    VideoLayer() = default;

    std::shared_ptr<ESRenderer> rendererObject;
    bool animating = false;
    bool displayLinkSupported = true;
    int frameInterval = 1;
    CADisplayLinkPtr displayLink;
    std::shared_ptr<NSTimer> animationTimer;
    std::shared_ptr<CADisplayLinkClock> linkClock;
    bool es1 = false;
    std::atomic<int> mFrameW = 0;
    std::atomic<int> mFrameH = 0;
    std::deque<NSData> dataList;
    DispatchQueuePtr serialQueueForDataList;
    std::atomic<bool> paused = false;
};
