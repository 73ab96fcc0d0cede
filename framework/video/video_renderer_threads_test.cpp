#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "framework/site/platform/mac_site.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"
#include "tests/support/site/site_engine_fakes.h"
#include "tests/support/video/i420_header.h"
#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::VideoRendererHarness;

// Ends the process when the guarded run has not finished by the deadline: threads caught in a
// deadlock cannot be joined, so the test could not fail otherwise.
class DeadlockWatchdog {
public:
    DeadlockWatchdog(std::chrono::seconds limit, const char* what)
        : m_thread([this, limit, what] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "deadlock: %s did not finish within %lld s\n", what,
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          })
    {
    }
    ~DeadlockWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Frames that change size every frame, so that each display pass sets the surface up again and
// resizes the view frame.
QZxSize ResizingFrameSize(uint32_t time) { return (time / 40) % 2 ? QZxSize{80, 60} : QZxSize{64, 48}; }

class ResizingFormat final : public CVideoFormat {
public:
    using CVideoFormat::CVideoFormat;
    bool IsBitmapFormatChanged(QZBitmapInfoHeader& header, CMediaPacket* pFrame) override
    {
        const QZxSize size = ResizingFrameSize(pFrame->time);
        return header.width != size.cx || header.height != size.cy;
    }
    QZRESULT InitBitmapInfoHeader(QZBitmapInfoHeader& header, CMediaPacket* pFrame) override
    {
        const QZxSize size = ResizingFrameSize(pFrame->time);
        header = video_test::I420Header(size.cx, size.cy);
        return QZR_OK;
    }
};

class ResizingRenderer final : public CVideoRenderer, public CQZBaseCountingObject {
public:
    CVideoFormat* CreateFormatObject(IQZValues*) override { return new ResizingFormat(classFactory, this); }
    bool ShouldDecodeOnSeparateThread() override { return false; }
    using CVideoRenderer::ForceDisplayUpdateOnSite;
};

// A decoded picture of the size of its time, with a sample description.
CMediaPacket* ResizingFrame(uint32_t time)
{
    static int sampleDesc = 0;
    const QZxSize size = ResizingFrameSize(time);
    const auto bytes = static_cast<uint32_t>(size.cx * size.cy * 3 / 2);
    auto* picture = new uint8_t[bytes];
    std::fill(picture, picture + bytes, static_cast<uint8_t>(128));
    auto* frame = new CMediaPacket;
    frame->time = time;
    frame->SetBuffer(picture, picture, bytes, bytes, 0);
    frame->sampleDesc = &sampleDesc;
    return frame;
}

// A site of this device that counts the sizes the renderer sets on it from its decode thread.
class SizeCountingSite final : public CQZMacSite {
public:
    using CQZMacSite::CQZMacSite;
    QZRESULT SetSize(QZxSize size) override
    {
        const std::thread::id id = std::this_thread::get_id();
        if (id != m_madeOn && id != resizer.load())
            ++decodeThreadSizes;

        return CQZMacSite::SetSize(size);
    }

    std::atomic<int> decodeThreadSizes{0};
    // The thread that resizes the site besides the renderer.
    std::atomic<std::thread::id> resizer;

private:
    const std::thread::id m_madeOn = std::this_thread::get_id();
};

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

// The renderer on a real site: display passes on a thread of their own, as the decode thread
// runs them, set the surface up for every frame, which resizes the site, while the engine
// thread resizes and redraws the site (its redraw holds the site's tree lock and asks for the
// renderer's display lock). The site is resized only with the renderer's locks free, so
// neither waits for the other for ever.
TEST(VideoRendererThreadsTest, SetUpPassesResizeTheSiteWhileTheEngineThreadResizesAndRedrawsIt)
{
    const bool standIns = UsingStandInSurfaces();
    UseStandInSurfaces(true);
    auto* siteContext = new site_test::SiteTestContext;
    siteContext->AddRef();
    auto* site = new SizeCountingSite(siteContext, nullptr, 0);
    site->AddRef();
    {
        video_test::BasicVideoRendererHarness<ResizingRenderer> rig;
        ASSERT_EQ(rig.Start(false), QZR_OK);
        ResizingRenderer* renderer = rig.Renderer();
        ASSERT_EQ(site->AttachUser(static_cast<IQZSiteUser*>(renderer)), QZR_OK);
        site->SetSize({64, 48});
        site->RecomputeClip();

        constexpr int kPasses = 200;
        DeadlockWatchdog watchdog(std::chrono::seconds(60), "resizing and redrawing the site on two threads");
        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        std::thread engineThread([&] {
            site->resizer = std::this_thread::get_id();
            for (int n = 0; !stop; ++n) {
                site->SetSize(n % 2 ? QZxSize{100, 70} : QZxSize{120, 90});
                site->RecomputeClip();
                site->ForceRedraw();
                ++rounds;
            }
        });
        std::atomic<int> passes{0};
        // The passes go on until the engine thread has had its turns too, and until a quarter of them
        // resized the site: on a loaded machine the engine thread may not have started when the first 200
        // passes are over, or may have held the site through most of them (the watchdog ends a road that
        // never resizes from the decode thread).
        constexpr int kRounds = 20;
        std::thread decodeThread([&] {
            for (int n = 0; n < kPasses || rounds < kRounds || site->decodeThreadSizes < kPasses / 4; ++n) {
                renderer->DisplayMutex()->Lock();
                if (!renderer->BltQueue()->IsFull())
                    renderer->BltQueue()->Push(ResizingFrame(static_cast<uint32_t>(n) * 40));
                renderer->ForceDisplayUpdateOnSite(site, false, true);
                renderer->DisplayMutex()->Unlock();
                ++passes;
            }
        });
        decodeThread.join();
        stop = true;
        engineThread.join();
        EXPECT_GE(passes.load(), kPasses);
        EXPECT_GE(rounds.load(), kRounds);
        // Most passes found their frame and resized the site from the decode thread.
        EXPECT_GE(site->decodeThreadSizes.load(), kPasses / 4);
        site->DetachUser();
    }
    EXPECT_EQ(site->Release(), 0u);
    siteContext->Release();
    UseStandInSurfaces(standIns);
}

}  // namespace
