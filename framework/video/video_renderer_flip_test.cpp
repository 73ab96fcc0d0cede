// Flip mode: the renderer drawing through a flip surface offered by its site's video surface,
// under the blt pace maker, on the hand-set clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "framework/site/video_surface2_interface.h"
#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"
#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::FakeFlipSurface;
using video_test::PassThroughVideoRenderer;
using video_test::VideoRendererHarness;

constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 8;
constexpr size_t kFrameBytes = kWidth * kHeight * 3 / 2;
constexpr uint32_t kFourCC_YV12 = 0x32315659;

bool Same(const QZxRect& a, const QZxRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A rig on a 16 x 8 I420 stream whose site's surface offers the flip surface, with the
// preference when given, decoding on the engine thread.
void PrepareRig(VideoRendererHarness& rig, FakeFlipSurface* flip, const char* pszNoFlip)
{
    rig.Header()->SetPropertyULONG32("FrameWidth", kWidth);
    rig.Header()->SetPropertyULONG32("FrameHeight", kHeight);
    if (pszNoFlip)
        rig.Context()->Prefs()->SetText("VideoBoost\\NoFlip", pszNoFlip);
    if (flip)
        rig.Site()->surface->OfferFlip(flip);
    rig.Renderer()->decodeThread = false;
}

// Plays the started rig from 0 and shows one frame of the picture from the display callback.
void ShowOneFrame(VideoRendererHarness& rig, std::vector<uint8_t>& picture)
{
    CVideoRenderer* r = rig.Renderer();
    r->OnBegin(0);
    r->OnTimeSync(0);
    auto* frame = new CMediaPacket;
    frame->data = picture.data();
    ASSERT_TRUE(r->Format()->ReturnDecodedPacket(frame));
    r->Func();
}

// A renderer on a 16 x 8 I420 stream whose site's surface offers the fake flip surface,
// decoding on the engine thread; frames are put straight into the decoded queue, each with
// its own picture whose first luma byte is its index.
class FlipModeTest : public ::testing::Test {
protected:
    ~FlipModeTest() override { flip->Release(); }
    void Start(const char* pszNoFlip = "0", bool bOffer = true)
    {
        PrepareRig(rig, bOffer ? flip : nullptr, pszNoFlip);
        ASSERT_EQ(rig.Start(), QZR_OK);
        renderer = rig.Renderer();
        format = renderer->Format();
        registryId = rig.Context()->Registry()->AddComp("Stream0");
        ASSERT_EQ(renderer->InitializeStatistics(registryId), QZR_OK);
    }
    // Plays from 0 and shows frame 0 from the display callback, the clock having run on by
    // the given time: the site's redraw sets the surface up.
    void PlayFirstFrame(uint32_t ulLateBy = 0)
    {
        renderer->OnBegin(0);
        renderer->OnTimeSync(0);
        ASSERT_EQ(renderer->PlayState(), static_cast<uint32_t>(VIDEO_PLAYING));
        rig.Clocks().Advance(ulLateBy);
        Inject(0);
        renderer->Func();
        ASSERT_TRUE(renderer->FirstFrameDisplayed());
    }
    void Inject(uint32_t time)
    {
        pictures.emplace_back(kFrameBytes, static_cast<uint8_t>(pictures.size()));
        auto* frame = new CMediaPacket;
        frame->time = time;
        frame->data = pictures.back().data();
        ASSERT_TRUE(format->ReturnDecodedPacket(frame));
    }
    // The statistics entry, as the statistics display shows it.
    std::string Mode()
    {
        renderer->UpdateStatistics();
        int32_t value = 0;
        const std::string name = "Stream0.VideoSurfaceMode";
        if (rig.Context()->Registry()->GetIntByName(name.c_str(), value) != QZR_OK)
            return "<none>";
        return std::to_string(value);
    }
    // The presents of new frames (with a buffer), from the index on.
    std::vector<FakeFlipSurface::Presented> NewFrames(size_t from = 0)
    {
        std::vector<FakeFlipSurface::Presented> out;
        const auto all = flip->Presents();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].mode == kVideoSurface2NewFrame && all[i].buffer != 0)
                out.push_back(all[i]);
        return out;
    }
    bool PresentedFrames(size_t count) { return NewFrames().size() >= count; }
    // Waits until the pace maker's passes have presented the frames and are through with
    // them: the last one has taken the renderer's locks back and let them go.
    ::testing::AssertionResult Settle(size_t count)
    {
        if (!rig.WaitFor([&] { return PresentedFrames(count) && !renderer->IsInSurface2Update(); }))
            return ::testing::AssertionFailure() << NewFrames().size() << " frames presented";
        renderer->LockBoth();
        renderer->UnlockBoth();
        return ::testing::AssertionSuccess();
    }
    QZRESULT SiteEvent(uint32_t type, uintptr_t param2 = 0)
    {
        QZxEvent event;
        event.event = type;
        event.param1 = static_cast<IQZVideoSurface*>(rig.Site()->surface);
        event.param2 = reinterpret_cast<void*>(param2);
        renderer->HandleEvent(&event);
        return event.result;
    }

    // Before the rig, whose end stops the renderer's threads that read them.
    std::deque<std::vector<uint8_t>> pictures;
    VideoRendererHarness rig;
    FakeFlipSurface* flip = [] {
        auto* f = new FakeFlipSurface;
        f->AddRef();
        return f;
    }();
    PassThroughVideoRenderer* renderer = nullptr;
    CVideoFormat* format = nullptr;
    uint32_t registryId = 0;
};

TEST_F(FlipModeTest, OnlyNoFlipFalseTriesTheFlipSurface)
{
    struct Case {
        const char* noFlip;
        bool tried;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"1", false}, Case{"0", true}}) {
        // Before the rig, whose end stops the threads that read it.
        std::vector<uint8_t> picture(kFrameBytes);
        VideoRendererHarness other;
        auto* f = new FakeFlipSurface;
        PrepareRig(other, f, c.noFlip);
        ASSERT_EQ(other.Start(), QZR_OK);
        ShowOneFrame(other, picture);
        EXPECT_EQ(f->Configures().size(), c.tried ? 1u : 0u) << (c.noFlip ? c.noFlip : "absent");
        EXPECT_EQ(other.Site()->surface->blts.size(), c.tried ? 0u : 1u);
        EXPECT_EQ(other.Renderer()->IsSurface2Active(), c.tried);
        EXPECT_EQ(other.Renderer()->HasBltPaceMaker(), c.tried);
        other.Renderer()->EndStream();
        other.Renderer()->DetachSite();
    }
}

TEST_F(FlipModeTest, TheSetUpConfiguresWithTheTimeLineAndTakesRetriedProposals)
{
    rig.Context()->Prefs()->SetText("VideoBoost\\InitialHSCount", "5");
    int calls = 0;
    rig.Renderer()->onOptimizedVideo = [&](QZRESULT hr, const QZBitmapInfoHeader& output, QZBitmapInfoHeader& proposed,
                                           uint32_t& count) -> QZRESULT {
        if (++calls == 1) {
            proposed.width = 32;
            count = 7;
            return QZR_RETRY;
        }
        return rig.Renderer()->CVideoRenderer::OnOptimizedVideo(hr, output, proposed, count);
    };
    Start();
    PlayFirstFrame();
    const auto configured = flip->Configures();
    ASSERT_EQ(configured.size(), 2u);
    EXPECT_EQ(configured[0].header.width, kWidth);
    EXPECT_EQ(configured[0].header.height, kHeight);
    EXPECT_EQ(configured[0].header.compression, kFourCC_I420);
    EXPECT_EQ(configured[0].askedCount, 5u);
    EXPECT_EQ(configured[0].timeLine, static_cast<IQZRenderTimeLine*>(renderer));
    EXPECT_EQ(configured[1].header.width, 32);
    EXPECT_EQ(configured[1].askedCount, 7u);
    EXPECT_TRUE(renderer->IsSurface2Active());
    EXPECT_EQ(Mode(), "2");
    EXPECT_EQ(renderer->EarlyFrameTolerance(), 200u);
    EXPECT_TRUE(rig.Site()->surface->blts.empty());
}

TEST_F(FlipModeTest, RefusedSetUpsFallBackToOrdinaryBlits)
{
    struct Case {
        const char* name;
        QZRESULT answer;
        uint32_t granted;
        uint32_t compression;
    };
    const Case cases[] = {
        {"no buffers", QZR_OK, 0, kFourCC_I420},
        {"configure fails", QZR_FAIL, 3, kFourCC_I420},
        {"not YUV 4:2:0", QZR_OK, 3, 0},
    };
    for (const Case& c : cases) {
        // Before the rig, whose end stops the threads that read it.
        std::vector<uint8_t> picture(kFrameBytes);
        VideoRendererHarness other;
        auto* f = new FakeFlipSurface;
        f->configureAnswer = c.answer;
        f->grantedCount = c.granted;
        PrepareRig(other, f, "0");
        const uint32_t compression = c.compression;
        other.Renderer()->onOptimizedVideo = [&](QZRESULT hr, const QZBitmapInfoHeader& output,
                                                 QZBitmapInfoHeader& proposed, uint32_t& count) {
            QZBitmapInfoHeader seen = output;
            seen.compression = compression;
            seen.bitCount = compression == 0 ? 32 : output.bitCount;
            return other.Renderer()->CVideoRenderer::OnOptimizedVideo(hr, seen, proposed, count);
        };
        ASSERT_EQ(other.Start(), QZR_OK);
        ShowOneFrame(other, picture);
        EXPECT_EQ(f->Configures().size(), 1u) << c.name;
        EXPECT_FALSE(other.Renderer()->IsSurface2Active()) << c.name;
        EXPECT_EQ(other.Site()->surface->blts.size(), 1u) << c.name;
        EXPECT_TRUE(f->Presents().empty()) << c.name;
        EXPECT_EQ(other.Renderer()->EarlyFrameTolerance(), 3u) << c.name;
        other.Renderer()->EndStream();
        other.Renderer()->DetachSite();
    }
}

TEST_F(FlipModeTest, FramesArePresentedAtTheirTimesTheFirstAtThePlaybackTime)
{
    Start();
    PlayFirstFrame(10);
    auto first = NewFrames();
    ASSERT_EQ(first.size(), 1u);
    // Frame 0, 10 ms late, at the playback time.
    EXPECT_EQ(first[0].time, 10u);
    EXPECT_EQ(first[0].firstLuma, 0);
    EXPECT_TRUE(Same(first[0].dst, QZxRect{0, 0, kWidth, kHeight}));
    EXPECT_TRUE(Same(first[0].src, QZxRect{0, 0, kWidth, kHeight}));
    // The first presentation waited for its buffer; the pace maker's do not.
    EXPECT_EQ(flip->WaitFlags(), std::vector<bool>{true});

    // Up to 200 ms ahead the frames are handed over at once, each with its own time.
    for (uint32_t t = 40; t <= 320; t += 40)
        Inject(t);
    ASSERT_TRUE(rig.WaitFor([&] { return PresentedFrames(6); }));
    rig.Clocks().Advance(200);
    ASSERT_TRUE(Settle(9));
    const auto presented = NewFrames();
    ASSERT_EQ(presented.size(), 9u);
    for (size_t i = 1; i < presented.size(); ++i) {
        EXPECT_EQ(presented[i].time, 40u * i);
        EXPECT_EQ(presented[i].firstLuma, i);
    }
    const auto waits = flip->WaitFlags();
    EXPECT_EQ(std::count(waits.begin() + 1, waits.end(), true), 0);
    EXPECT_TRUE(rig.Site()->surface->blts.empty());
    EXPECT_EQ(renderer->Statistics()->framesDisplayed.load(), 9u);
}

TEST_F(FlipModeTest, EachFrameIsConvertedAsThreePlanesIntoEveryBuffer)
{
    flip->subBufferCount = 2;
    Start();
    PlayFirstFrame();
    const auto converted = flip->Conversions();
    ASSERT_EQ(converted.size(), 3u);
    const uint8_t* y = pictures.front().data();
    const uint32_t buffers[] = {1, 100, 101};
    for (size_t i = 0; i < converted.size(); ++i) {
        const auto& c = converted[i];
        EXPECT_EQ(c.buffer, buffers[i]);
        EXPECT_EQ(c.fourCC, kFourCC_I420);
        EXPECT_EQ(c.size.cx, kWidth);
        EXPECT_EQ(c.size.cy, kHeight);
        EXPECT_EQ(c.planes.y, y);
        EXPECT_EQ(c.planes.u, y + kWidth * kHeight);
        EXPECT_EQ(c.planes.v, y + kWidth * kHeight + kWidth * kHeight / 4);
        EXPECT_EQ(c.planes.yPitch, kWidth);
        EXPECT_EQ(c.planes.uPitch, kWidth / 2);
        EXPECT_EQ(c.planes.vPitch, kWidth / 2);
    }
}

TEST_F(FlipModeTest, TheTransferSwapsTheChromaPlanesOfYV12AndRefusesOtherFormats)
{
    Start();
    FakeFlipSurface surface;
    CMediaPacket frame;
    std::vector<uint8_t> picture(kFrameBytes);
    frame.data = picture.data();
    QZBitmapInfoHeader header = renderer->OutputHeader();
    header.compression = kFourCC_YV12;
    header.bitCount = 12;
    QZVideoMemory memory;
    const QZxRect rect{0, 0, kWidth, kHeight};
    ASSERT_EQ(renderer->TransferOptimizedVideo(&surface, memory, &frame, header, rect, rect, nullptr), QZR_OK);
    const auto converted = surface.Conversions();
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].fourCC, kFourCC_YV12);
    EXPECT_EQ(converted[0].planes.v, picture.data() + kWidth * kHeight);
    EXPECT_EQ(converted[0].planes.u, picture.data() + kWidth * kHeight + kWidth * kHeight / 4);

    // A description given by the caller is used as it is.
    QZVideoSourcePlanes given;
    given.y = picture.data() + 1;
    given.yPitch = 99;
    ASSERT_EQ(renderer->TransferOptimizedVideo(&surface, memory, &frame, header, rect, rect, &given), QZR_OK);
    EXPECT_EQ(surface.Conversions().back().planes.y, given.y);
    EXPECT_EQ(surface.Conversions().back().planes.yPitch, 99);

    header.compression = 0;
    header.bitCount = 32;
    EXPECT_EQ(renderer->TransferOptimizedVideo(&surface, memory, &frame, header, rect, rect, nullptr), QZR_FAIL);
    EXPECT_EQ(surface.Conversions().size(), 2u);
}

TEST_F(FlipModeTest, BusyVideoMemoryHasTheNextPassPresentTheFrameAgain)
{
    Start();
    PlayFirstFrame();
    flip->FailGets(1);
    Inject(40);
    // The failed get leaves the frame current and pending; the next pass presents it.
    ASSERT_TRUE(Settle(2));
    ASSERT_TRUE(rig.WaitFor([&] { return !renderer->IsVideoMemoryBusy(); }));
    const auto presented = NewFrames();
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[1].time, 40u);
    EXPECT_EQ(presented[1].firstLuma, 1);
    EXPECT_GE(flip->WaitFlags().size(), 3u);
    renderer->LockBoth();
    EXPECT_EQ(renderer->CurrentFrame()->time, 40u);
    renderer->UnlockBoth();
}

TEST_F(FlipModeTest, AFrameMadeCurrentWhileTheSurfaceBlocksWins)
{
    Start();
    PlayFirstFrame();
    flip->BlockNextGet();
    Inject(40);
    // The pace maker's pass waits for video memory with the renderer's locks free.
    ASSERT_TRUE(rig.WaitFor([&] { return flip->IsBlocking(); }));
    auto* later = new CMediaPacket;
    later->time = 80;
    pictures.emplace_back(kFrameBytes, 9);
    later->data = pictures.back().data();
    renderer->LockBoth();
    ASSERT_TRUE(renderer->BltQueue()->Push(later));
    renderer->ForceDisplayUpdateOnSite(rig.Site(), false, true);
    EXPECT_EQ(renderer->CurrentFrame(), later);
    renderer->UnlockBoth();
    flip->Unblock();
    ASSERT_TRUE(Settle(3));
    // Once the blocked pass is through, the later frame is still the current one.
    renderer->LockBoth();
    EXPECT_EQ(renderer->CurrentFrame(), later);
    renderer->UnlockBoth();
}

TEST_F(FlipModeTest, ASiteRedrawShowsTheLastFrameAgainWithFallbacks)
{
    struct Case {
        const char* name;
        int failPresents;
        int failGets;
        std::vector<uint32_t> modes;
        size_t released;
    };
    const Case cases[] = {
        {"shown again", 0, 0, {2}, 0},
        {"transferred anew", 1, 0, {2, 0}, 0},
        {"no memory", 1, 1, {2, 2}, 0},
        {"new present fails", 2, 0, {2, 0, 2}, 1},
    };
    Start();
    rig.Clocks().Advance(5);
    PlayFirstFrame();
    rig.Clocks().Advance(30);
    for (const Case& c : cases) {
        flip->FailPresents(c.failPresents);
        flip->FailGets(c.failGets);
        const size_t before = flip->Presents().size();
        const size_t releasedBefore = flip->ReleasedBuffers().size();
        SiteEvent(SITEEV_SURFACE_UPDATE);
        const auto presents = flip->Presents();
        std::vector<uint32_t> modes;
        for (size_t i = before; i < presents.size(); ++i) {
            modes.push_back(presents[i].mode);
            if (presents[i].mode == kVideoSurface2ShowLastFrame) {
                EXPECT_EQ(presents[i].buffer, 0u) << c.name;
                EXPECT_EQ(presents[i].time, 0u) << c.name;
            } else {
                EXPECT_EQ(presents[i].time, 30u) << c.name;
                EXPECT_EQ(presents[i].firstLuma, 0) << c.name;
            }
        }
        EXPECT_EQ(modes, c.modes) << c.name;
        EXPECT_EQ(flip->ReleasedBuffers().size() - releasedBefore, c.released) << c.name;
    }
    EXPECT_TRUE(rig.Site()->surface->blts.empty());
}

TEST_F(FlipModeTest, ARevokeFallsBackToBlitsAndTheOfferBringsFlipModeBack)
{
    Start();
    PlayFirstFrame();
    Inject(40);
    ASSERT_TRUE(Settle(2));

    EXPECT_EQ(SiteEvent(SITEEV_SURFACE_MODE_CHANGE, 1), QZR_OK);
    // The site redraws after the change: the current frame is drawn by a blit.
    SiteEvent(SITEEV_SURFACE_UPDATE);
    EXPECT_FALSE(renderer->IsSurface2Active());
    EXPECT_EQ(renderer->flipModeEnds.load(), 1);
    EXPECT_EQ(Mode(), "1");
    EXPECT_EQ(renderer->EarlyFrameTolerance(), 3u);
    ASSERT_EQ(rig.Site()->surface->blts.size(), 1u);
    EXPECT_EQ(rig.Site()->surface->blts[0].data, pictures[1].data());

    // The display callback draws the next frames by blits; the pace maker rests.
    const size_t presentsAtRevoke = flip->Presents().size();
    rig.Clocks().Advance(80);
    Inject(80);
    renderer->Func();
    ASSERT_EQ(rig.Site()->surface->blts.size(), 2u);
    EXPECT_EQ(rig.Site()->surface->blts[1].data, pictures[2].data());
    EXPECT_EQ(flip->Presents().size(), presentsAtRevoke);

    // Offered again: the next set-up goes back to the flip surface.
    EXPECT_EQ(SiteEvent(SITEEV_SURFACE_MODE_CHANGE, 2), QZR_OK);
    rig.Clocks().Advance(40);
    Inject(120);
    renderer->Func();
    EXPECT_TRUE(renderer->IsSurface2Active());
    EXPECT_EQ(Mode(), "2");
    const auto presented = NewFrames(presentsAtRevoke);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].firstLuma, 3);
    EXPECT_EQ(rig.Site()->surface->blts.size(), 2u);
}

TEST_F(FlipModeTest, SeeksAndTheStreamEndFlushTheSurface)
{
    Start();
    PlayFirstFrame();
    renderer->OnPreSeek(0, 1000);
    renderer->OnPostSeek(0, 1000);
    EXPECT_EQ(flip->Flushes(), 1);
    // After the flush the first frame is presented at the playback time.
    renderer->OnBegin(1000);
    renderer->OnTimeSync(1000);
    rig.Clocks().Advance(10);
    Inject(1040);
    ASSERT_TRUE(Settle(2));
    EXPECT_EQ(NewFrames().back().time, 1010u);
    renderer->EndStream();
    EXPECT_EQ(flip->Flushes(), 2);
    EXPECT_FALSE(renderer->HasBltPaceMaker());
}

TEST_F(FlipModeTest, WhilePlayingTheFormatsBltRequestPresentsPendingFrames)
{
    Start();
    PlayFirstFrame();
    renderer->BltIfNeeded();
    EXPECT_EQ(flip->PendingPresents(), 1);
}

}  // namespace
