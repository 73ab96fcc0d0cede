// The renderer's drawing side: the bitmap and view frame it chooses from the stream header and
// clip rectangle, the area limit, and each update event drawing the next frame through the
// site's surface.
#include <gtest/gtest.h>

#include <thread>

#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"
#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::VideoRendererHarness;

class VideoRendererSiteTest : public ::testing::Test {
protected:
    void SetUp() override { rig.Renderer()->decodeThread = false; }
    void Start()
    {
        ASSERT_EQ(rig.Start(), QZR_OK);
        renderer = rig.Renderer();
    }
    // A decoded frame at the time, handed to the display queue as the display pass does.
    CMediaPacket* Frame(uint32_t time)
    {
        auto* frame = new CMediaPacket;
        frame->time = time;
        frame->data = data;
        frame->dataSize = sizeof data;
        return frame;
    }
    // One update event of the site: the next frame of the queue is drawn.
    QZRESULT Update(CMediaPacket* frame)
    {
        if (frame) {
            EXPECT_TRUE(renderer->BltQueue()->Push(frame));
        }
        QZxEvent event;
        event.event = SITEEV_SURFACE_UPDATE;
        event.param1 = static_cast<IQZVideoSurface*>(rig.Site()->surface);
        const QZRESULT res = renderer->HandleEvent(&event);
        EXPECT_EQ(event.handled, 1);
        lastResult = event.result;
        return res;
    }

    VideoRendererHarness rig;
    CVideoRenderer* renderer = nullptr;
    uint8_t data[64] = {};
    QZRESULT lastResult = QZR_OK;
};

TEST_F(VideoRendererSiteTest, TheFrameSizeOfTheHeaderWinsOverItsSize)
{
    rig.Header()->SetPropertyULONG32("FrameWidth", 320);
    rig.Header()->SetPropertyULONG32("FrameHeight", 240);
    rig.Header()->SetPropertyULONG32("Width", 176);
    rig.Header()->SetPropertyULONG32("Height", 144);
    Start();
    const QZBitmapInfoHeader& header = renderer->OutputHeader();
    EXPECT_EQ(header.size, 52u);
    EXPECT_EQ(header.width, 320);
    EXPECT_EQ(header.height, 240);
    EXPECT_EQ(header.planes, 1);
    EXPECT_EQ(header.bitCount, 24);
    EXPECT_EQ(header.compression, kFourCC_I420);
    EXPECT_EQ(header.imageSize, 230400u);
    // The site is given the view frame once, and the view frame is locked.
    EXPECT_EQ(renderer->ViewSize().cx, 320);
    EXPECT_TRUE(renderer->IsViewFrameLocked());
    ASSERT_EQ(rig.Site()->sizes.size(), 1u);
    EXPECT_EQ(rig.Site()->sizes[0].cx, 320);
    EXPECT_FALSE(renderer->ResizeViewFrame({640, 480}, true));
    EXPECT_EQ(renderer->ViewSize().cx, 320);
    EXPECT_EQ(rig.Site()->sizes.size(), 1u);
}

TEST_F(VideoRendererSiteTest, ClipRectanglesAreRefusedOrClampedToTheFrame)
{
    rig.Header()->SetPropertyULONG32("Width", 320);
    rig.Header()->SetPropertyULONG32("Height", 240);
    Start();
    EXPECT_EQ(renderer->SetClipRect(10, 10, 5, 20), QZR_FAIL);
    EXPECT_EQ(renderer->SetClipRect(-1, 0, 5, 20), QZR_FAIL);
    ASSERT_EQ(renderer->SetClipRect(0, 0, 640, 480), QZR_OK);
    // The next frame sets the picture up with the clip clamped to the frame.
    EXPECT_EQ(Update(Frame(0)), QZR_OK);
    EXPECT_EQ(renderer->VideoRect().right, 320);
    EXPECT_EQ(renderer->VideoRect().bottom, 240);
}

TEST_F(VideoRendererSiteTest, WithoutAFrameSizeTheViewFrameIs160By120)
{
    Start();
    EXPECT_EQ(renderer->ViewSize().cx, 160);
    EXPECT_EQ(renderer->ViewSize().cy, 120);
    // A default size is not a choice: the view frame stays open.
    EXPECT_FALSE(renderer->IsViewFrameLocked());
}

TEST_F(VideoRendererSiteTest, APictureOverTheAreaLimitIsNotDrawnAndReportedAtEachUpdate)
{
    struct Case {
        uint32_t width;
        bool drawn;
    };
    for (const Case& c : {Case{321, false}, Case{320, true}}) {
        SCOPED_TRACE(c.width);
        VideoRendererHarness other;
        other.Renderer()->decodeThread = false;
        other.Context()->Prefs()->SetText("MaxVideoWidth", "320");
        other.Context()->Prefs()->SetText("MaxVideoHeight", "240");
        other.Header()->SetPropertyULONG32("Width", c.width);
        other.Header()->SetPropertyULONG32("Height", 240);
        ASSERT_EQ(other.Start(), QZR_OK);
        CVideoRenderer* r = other.Renderer();
        for (uint32_t t = 0; t < 2; ++t) {
            auto* frame = new CMediaPacket;
            frame->time = t;
            frame->data = data;
            ASSERT_TRUE(r->BltQueue()->Push(frame));
            QZxEvent event;
            event.event = SITEEV_SURFACE_UPDATE;
            event.param1 = static_cast<IQZVideoSurface*>(other.Site()->surface);
            EXPECT_EQ(r->HandleEvent(&event), c.drawn ? QZR_OK : QZR_ABORT);
        }
        EXPECT_EQ(other.Site()->surface->blts.size(), c.drawn ? 2u : 0u);
        EXPECT_EQ(other.Context()->Errors()->reports.size(), c.drawn ? 0u : 2u);
        EXPECT_EQ(r->IsSurfaceReady(), c.drawn);
    }
}

TEST_F(VideoRendererSiteTest, UpdatesDrawEachFrameThroughTheOptimizedFormat)
{
    rig.Header()->SetPropertyULONG32("Width", 320);
    rig.Header()->SetPropertyULONG32("Height", 240);
    Start();
    EXPECT_EQ(Update(Frame(0)), QZR_OK);
    EXPECT_EQ(Update(Frame(40)), QZR_OK);
    // The format was announced once; each frame went to the surface with the whole site as
    // destination and the picture as source.
    video_test::RecordingVideoSurface* surface = rig.Site()->surface;
    EXPECT_EQ(surface->begins, 1);
    EXPECT_TRUE(renderer->IsOptimizedBltActive());
    ASSERT_EQ(surface->blts.size(), 2u);
    EXPECT_EQ(surface->blts[1].data, data);
    EXPECT_EQ(surface->blts[1].header.width, 320);
    EXPECT_EQ(surface->blts[1].dst.right, 320);
    EXPECT_EQ(surface->blts[1].src.bottom, 240);
    EXPECT_EQ(renderer->Statistics()->framesDisplayed.load(), 2u);
    EXPECT_EQ(renderer->LastFrameTime(), 40u);

    // A late frame becomes current but is not drawn, and the time of the last one stays.
    CMediaPacket* late = Frame(80);
    late->flags |= MDPCKT_LATE;
    EXPECT_EQ(Update(late), QZR_OK);
    EXPECT_EQ(renderer->CurrentFrame(), late);
    EXPECT_EQ(surface->blts.size(), 2u);
    EXPECT_EQ(renderer->LastFrameTime(), 40u);

    // Closing the renderer ends the optimized blit it began on the surface.
    EXPECT_EQ(surface->ends, 0);
    renderer->Close();
    EXPECT_EQ(surface->ends, 1);
    EXPECT_FALSE(renderer->IsOptimizedBltActive());
}

TEST_F(VideoRendererSiteTest, AFailingBlitIsTriedOnceMoreAfterASecondFailureTheFrameWaits)
{
    rig.Header()->SetPropertyULONG32("Width", 320);
    rig.Header()->SetPropertyULONG32("Height", 240);
    Start();
    EXPECT_EQ(Update(Frame(0)), QZR_OK);
    video_test::RecordingVideoSurface* surface = rig.Site()->surface;
    surface->failBlts = 1;
    EXPECT_EQ(Update(Frame(40)), QZR_OK);
    EXPECT_EQ(lastResult, QZR_OK);
    EXPECT_EQ(surface->blts.size(), 2u);
    EXPECT_EQ(surface->begins, 2);
    surface->failBlts = 2;
    EXPECT_EQ(Update(Frame(80)), QZR_OK);
    EXPECT_EQ(lastResult, QZR_FAIL);
    EXPECT_EQ(renderer->Statistics()->framesDisplayed.load(), 2u);
    // The next update draws the waiting frame.
    EXPECT_EQ(Update(nullptr), QZR_OK);
    EXPECT_EQ(surface->blts.size(), 3u);
    EXPECT_EQ(surface->blts.back().data, data);
    EXPECT_EQ(renderer->Statistics()->framesDisplayed.load(), 3u);
}

TEST_F(VideoRendererSiteTest, TheSiteIsResizedAndDamagedWithTheRenderersLocksFree)
{
    // The site's SetSize and DamageRect, as the real site's, take the site's own lock, which
    // another thread holds while it waits for the renderer's display lock to redraw.
    rig.Header()->SetPropertyULONG32("Width", 320);
    rig.Header()->SetPropertyULONG32("Height", 240);
    const auto displayLockFree = [&] {
        bool free = false;
        std::thread other([&] {
            if (rig.Renderer()->DisplayMutex()->TryLock() == QZR_OK) {
                free = true;
                rig.Renderer()->DisplayMutex()->Unlock();
            }
        });
        other.join();
        return free;
    };
    int heldDuringSetSize = 0;
    int heldDuringDamage = 0;
    rig.Site()->onSetSize = [&] { heldDuringSetSize += displayLockFree() ? 0 : 1; };
    rig.Site()->onDamage = [&] { heldDuringDamage += displayLockFree() ? 0 : 1; };
    Start();
    ASSERT_EQ(rig.Site()->sizes.size(), 1u);
    EXPECT_EQ(heldDuringSetSize, 0);
    // A frame outside a site event, in a display pass, sets the surface up through a forced
    // redraw.
    const size_t damagedBefore = rig.Site()->damaged.size();
    const int redrawsBefore = rig.Site()->redraws;
    EXPECT_TRUE(renderer->BltQueue()->Push(Frame(0)));
    renderer->DisplayMutex()->Lock();
    rig.Renderer()->ForceDisplayUpdateOnSite(rig.Site(), false, true);
    renderer->DisplayMutex()->Unlock();
    EXPECT_GT(rig.Site()->redraws, redrawsBefore);
    EXPECT_GT(rig.Site()->damaged.size(), damagedBefore);
    EXPECT_EQ(heldDuringDamage, 0);
}

}  // namespace
