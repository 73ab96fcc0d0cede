#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"
#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::VideoRendererHarness;

// Display passes run on the decode thread (right after each decode) and on the scheduler's
// thread while another thread keeps sending surface updates: the locks are taken in their one
// order, so the run ends and frames reach the display. Meant also for a ThreadSanitizer build.
TEST(VideoRendererThreadsTest, DisplayPassesOnTheDecodeThreadAgainstSiteEvents)
{
    VideoRendererHarness rig;
    ASSERT_EQ(rig.Start(), QZR_OK);
    CVideoRenderer* renderer = rig.Renderer();
    renderer->OnBegin(0);
    renderer->OnTimeSync(0);
    std::atomic<bool> stop{false};
    std::atomic<int> events{0};
    std::thread siteThread([&] {
        while (!stop) {
            QZxEvent event;
            event.event = SITEEV_SURFACE_UPDATE;
            renderer->HandleEvent(&event);
            ++events;
            std::this_thread::yield();
        }
    });
    uint32_t media = 0;
    for (uint32_t t = 0; t < 2000; t += 40) {
        // Each step waits for the site thread's next event, so the two keep interleaving.
        const int seen = events;
        ASSERT_TRUE(rig.WaitFor([&] { return events > seen; }));
        rig.SendPacket(t);
        rig.Pump(40);
        media += 40;
        renderer->OnTimeSync(media);
    }
    EXPECT_TRUE(rig.WaitFor([&] { return renderer->Statistics()->framesDisplayed >= 10; }));
    stop = true;
    siteThread.join();
    EXPECT_GT(events.load(), 0);
    EXPECT_TRUE(renderer->FirstFrameDisplayed());
}

}  // namespace
