/*
 * Carries raw video frames from the thread that hands them over to the GL renderer by way of a
 * serial queue. setData packs a frame at the size last set and appends it to dataList, which is
 * read and changed only in blocks on that queue; display takes one frame off there, then hops to
 * the main queue to render it. startAnimation makes a display link or a timer that calls display,
 * and stopAnimation ends it and resets the renderer. A frame size has to be set before frames are
 * accepted. Queued blocks hold the layer weakly, so pending work does not keep it alive.
 */
#include "framework/clientkit/videolayer/video_layer.h"

#include <mutex>

#include "framework/clientkit/videolayer/es1_renderer.h"
#include "framework/clientkit/videolayer/es2_renderer.h"
#include "framework/clientkit/videolayer/video_frame_layout.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_timer.h"

namespace {

std::mutex g_fallbackMutex;
// An empty function may be stored here; init then leaves the layer without a fallback.
VideoLayer::FallbackRendererMaker g_fallbackMaker = [] { return std::shared_ptr<ESRenderer>(ES1Renderer::init()); };

}  // namespace

void VideoLayer::setFallbackRendererMaker(FallbackRendererMaker maker)
{
    std::lock_guard lock(g_fallbackMutex);
    g_fallbackMaker = std::move(maker);
}

std::shared_ptr<VideoLayer> VideoLayer::init()
{
    std::shared_ptr<VideoLayer> layer(new VideoLayer);
    layer->setOpaque(true);
    layer->rendererObject = ES2Renderer::init();
    if (!layer->rendererObject) {
        FallbackRendererMaker maker;
        {
            // The maker is copied under the lock and called after its release, so a maker that
            // itself calls setFallbackRendererMaker does not deadlock.
            std::lock_guard lock(g_fallbackMutex);
            maker = g_fallbackMaker;
        }
        if (maker)
            layer->rendererObject = maker();
        // Stays false when the fallback fails too; the layer is still returned with a null
        // rendererObject, which is why the methods below test it.
        layer->es1 = layer->rendererObject != nullptr;
    }
    layer->serialQueueForDataList = DispatchQueue::create("videodata.queue");
    return layer;
}

VideoLayer::~VideoLayer()
{
    if (displayLink)
        displayLink->invalidate();
    if (animationTimer)
        animationTimer->invalidate();
    rendererObject.reset();
}

void VideoLayer::setData(const uint8_t* frame)
{
    const int width = mFrameW;
    const int height = mFrameH;
    // Both sizes start at 0, so frames that come before the first setFrameWith are dropped.
    if (!frame || width <= 0 || height <= 0)
        return;
    NSData queued;
    try {
        queued = QueueVideoFrame(frame, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    } catch (const std::bad_alloc&) {
        NSLog("buffer error in VideoLayer::setData.");
        return;
    }
    std::weak_ptr<VideoLayer> weak = std::static_pointer_cast<VideoLayer>(shared_from_this());
    serialQueueForDataList->async([weak, queued = std::move(queued)]() mutable {
        auto layer = weak.lock();
        if (!layer)
            return;
        // Frames wait only while drawing is paused or slow: keep the newest few.
        while (layer->dataList.size() >= kMaxQueuedFrames)
            layer->dataList.pop_front();
        // The loop leaves at most two frames, so the list never grows past three.
        layer->dataList.push_back(std::move(queued));
    });
}

void VideoLayer::setFrameWith(int width, int height)
{
    // Stored even when not positive: such a size makes setData refuse frames while the textures
    // stay as they are.
    mFrameW = width;
    mFrameH = height;
    if (rendererObject && width > 0 && height > 0)
        rendererObject->prepareTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                       static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void VideoLayer::setScalingMode(int mode)
{
    if (rendererObject)
        rendererObject->setScalingMode(mode);
}

void VideoLayer::layoutSublayers()
{
    CAEAGLLayer::layoutSublayers();
    if (rendererObject)
        rendererObject->resizeFromLayer(this);
}

void VideoLayer::display()
{
    // Tested only at the call, so a tick already under way still draws after a pause.
    if (paused)
        return;
    std::weak_ptr<VideoLayer> weak = std::static_pointer_cast<VideoLayer>(shared_from_this());
    serialQueueForDataList->async([weak] {
        auto layer = weak.lock();
        if (!layer || layer->dataList.empty())
            return;
        auto frame = std::make_shared<NSData>(std::move(layer->dataList.front()));
        layer->dataList.pop_front();
        // The layer can go away between the two queues, so the weak pointer is locked again here.
        DispatchQueue::main()->async([weak, frame] {
            auto drawing = weak.lock();
            if (drawing && drawing->rendererObject)
                drawing->rendererObject->render(*frame);
        });
    });
}

size_t VideoLayer::queuedFrameCount() const
{
    size_t count = 0;
    // Blocks queued earlier run first, so frames already handed to setData are counted. Calling
    // this from the data queue itself would wait on itself.
    serialQueueForDataList->sync([&] { count = dataList.size(); });
    return count;
}

void VideoLayer::setAnimationFrameInterval(int interval)
{
    // The interval divides the link's frame rate, so zero must not get through.
    if (interval < 1)
        return;
    frameInterval = interval;
    // The rate is fixed when the link or timer is made, hence the restart; it also clears the
    // screen, resets the renderer and lifts a pause.
    if (animating) {
        stopAnimation();
        startAnimation();
    }
}

void VideoLayer::startAnimation()
{
    if (!animating) {
        // The layer owns the link and the timer, so a strong capture in their actions would form a
        // cycle.
        std::weak_ptr<VideoLayer> weak = std::static_pointer_cast<VideoLayer>(shared_from_this());
        if (displayLinkSupported) {
            displayLink = CADisplayLink::displayLinkWithAction(
                [weak](CADisplayLink&) {
                    if (auto layer = weak.lock())
                        layer->display();
                },
                linkClock);
            // At a link rate of 60, an interval of 2 gives 30 ticks a second; the timer branch
            // gets the same from 2 / 60.0 seconds.
            displayLink->setFrameRate(displayLink->frameRate() / frameInterval);
            displayLink->addToRunLoop(NSRunLoop::currentRunLoop());
        } else {
            animationTimer = NSTimer::scheduledTimerWithTimeInterval(frameInterval / 60.0, true, [weak](NSTimer&) {
                if (auto layer = weak.lock())
                    layer->display();
            });
        }
        animating = true;
    }
    paused = false;
}

void VideoLayer::stopAnimation()
{
    if (animating) {
        if (displayLink)
            displayLink->invalidate();
        displayLink.reset();
        if (animationTimer)
            animationTimer->invalidate();
        animationTimer.reset();
        animating = false;
        if (rendererObject) {
            // After the reset the renderer draws nothing until setFrameWith prepares its textures
            // again, so the screen is cleared first.
            rendererObject->clearScreen();
            rendererObject->reset();
        }
    }
    paused = false;
}
