/*
 * Drives a renderer through begin, packet, sync, pause and seek calls, using a harness whose clock
 * moves only when told to, and checks play states, stream reports and reported times. The fixture
 * decodes on the calling thread, so its results follow directly from the order of calls. Lag is
 * made by advancing the clock with no new frame, running a display pass that notices the delay,
 * and then sending the sync that acts on it. The last test keeps the decode thread and checks that
 * a seek parks it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"
#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::VideoRendererHarness;

class VideoRendererPlaybackTest : public ::testing::Test {
protected:
    // Set before Start, so no decode thread runs and each packet is decoded inside the call that
    // delivers it.
    void SetUp() override { rig.Renderer()->decodeThread = false; }
    // Preferences and header values must be in place before Start. The preroll of 3000 ms and the
    // 200000 bits per second are the numbers behind the byte count and timeout checked below.
    void StartWith(uint32_t rebufferOnVideo)
    {
        rig.Context()->Prefs()->SetText("RebufferOnVideo", std::to_string(rebufferOnVideo));
        rig.Header()->SetPropertyULONG32("Preroll", 3000);
        rig.Header()->SetPropertyULONG32("AvgBitRate", 200000);
        ASSERT_EQ(rig.Start(), QZR_OK);
        renderer = rig.Renderer();
    }
    // Playing from 0 with frame 0 shown.
    void PlayShowingFrame0()
    {
        renderer->OnBegin(0);
        rig.SendPacket(0);
        renderer->OnTimeSync(0);
        ASSERT_EQ(renderer->PlayState(), static_cast<uint32_t>(VIDEO_PLAYING));
        ASSERT_EQ(renderer->LastFrameTime(), 0u);
    }
    // Lets the clock run the lag with no new frame, then the display pass and a time sync.
    void LagBy(uint32_t ms)
    {
        rig.Clocks().Advance(ms);
        lag += ms;
        // The order matters: Func raises bufferingNeeded and the sync after it turns that into a
        // state change. The sync carries the total lag, which equals the clock when playback began
        // at 0.
        renderer->Func();
        renderer->OnTimeSync(lag);
    }
    uint32_t State() const { return renderer->PlayState(); }

    VideoRendererHarness rig;
    CVideoRenderer* renderer = nullptr;
    uint32_t lag = 0;
};

TEST_F(VideoRendererPlaybackTest, StateTransitions)
{
    // Mode 0 turns rebuffering off, so only the events themselves move the state.
    StartWith(0);
    struct Step {
        const char* event;
        uint32_t state;
    };
    // Each step starts from the state the one before it left. The steps that change nothing matter
    // most: a sync does not resume a pause, and neither begin nor sync ends a seek.
    const Step steps[] = {
        {"begin", VIDEO_STARTING},   {"sync", VIDEO_PLAYING},     {"buffering", VIDEO_STARTING},
        {"sync", VIDEO_PLAYING},     {"pause", VIDEO_PAUSED},     {"sync", VIDEO_PAUSED},
        {"begin", VIDEO_STARTING},   {"preseek", VIDEO_SEEKING},  {"begin", VIDEO_SEEKING},
        {"sync", VIDEO_SEEKING},     {"postseek", VIDEO_STARTING}, {"sync", VIDEO_PLAYING},
        {"end", VIDEO_STOPPED},
    };
    for (const Step& step : steps) {
        const std::string e = step.event;
        if (e == "begin")
            renderer->OnBegin(0);
        else if (e == "sync")
            renderer->OnTimeSync(0);
        else if (e == "buffering")
            renderer->OnBuffering(0, 0);
        else if (e == "pause")
            renderer->OnPause(0);
        else if (e == "preseek")
            renderer->OnPreSeek(0, 5000);
        else if (e == "postseek")
            renderer->OnPostSeek(0, 5000);
        else
            renderer->EndStream();
        EXPECT_EQ(State(), step.state) << e;
    }
}

TEST_F(VideoRendererPlaybackTest, ALaggingStreamAsksForRebuffering)
{
    StartWith(1);
    PlayShowingFrame0();
    LagBy(600);
    EXPECT_EQ(State(), static_cast<uint32_t>(VIDEO_REBUFFERING));
    ASSERT_EQ(rig.Stream()->rebufferReports.size(), 1u);
    EXPECT_EQ(rig.Stream()->rebufferReports[0], "1,0");
    // 3000 ms * 200000 bits per second / 8000 = 75000 bytes, and the timeout is twice the preroll.
    EXPECT_EQ(renderer->RebufferBytes(), 75000u);
    EXPECT_EQ(renderer->RebufferTimeout(), 6000u);
}

TEST_F(VideoRendererPlaybackTest, NoRebufferForShortLagsAfterTheEndOrWithAudio)
{
    struct Case {
        uint32_t mode;
        uint32_t lagMs;
        bool ended;
        uint16_t audioStreams;
        bool rebuffers;
        // A stream without the second face hears the report through the plain one.
        bool plainStream = false;
    };
    // In order: a lag within the tolerance, a lag after the last packet, mode 2 with audio, mode 2
    // without audio, rebuffering turned off, and mode 2 with the plain stream. Lags of 400 and 600
    // ms fall on either side of the tolerance.
    const Case cases[] = {
        {1, 400, false, 0, false}, {1, 600, true, 0, false}, {2, 600, false, 1, false},
        {2, 600, false, 0, true},  {0, 600, false, 0, false}, {2, 600, false, 0, true, true},
    };
    for (const Case& c : cases) {
        // A new harness for each case keeps reports and rebuffer times from leaking into the next.
        VideoRendererHarness other;
        other.Stream()->answersStream2 = !c.plainStream;
        other.Renderer()->decodeThread = false;
        other.Context()->Prefs()->SetText("RebufferOnVideo", std::to_string(c.mode));
        // No bit rate is set, since it affects only the byte count; the preroll must not be zero
        // or no rebuffer would start.
        other.Header()->SetPropertyULONG32("Preroll", 3000);
        other.Player()->audioStreams = c.audioStreams;
        ASSERT_EQ(other.Start(), QZR_OK);
        CVideoRenderer* r = other.Renderer();
        r->OnBegin(0);
        other.SendPacket(0);
        r->OnTimeSync(0);
        // Comes before the display pass, because that pass must already see that no packets will
        // follow.
        if (c.ended)
            r->OnEndofPackets();
        other.Clocks().Advance(c.lagMs);
        r->Func();
        r->OnTimeSync(c.lagMs);
        EXPECT_EQ(r->PlayState() == VIDEO_REBUFFERING, c.rebuffers) << c.mode << " " << c.lagMs;
        EXPECT_EQ(other.Stream()->rebufferReports.size(), c.rebuffers ? 1u : 0u);
    }
}

TEST_F(VideoRendererPlaybackTest, ARebufferIsSatisfiedByAPacketBeyondThePrerollAndNotRestartedSoon)
{
    StartWith(1);
    PlayShowingFrame0();
    LagBy(600);
    ASSERT_EQ(State(), static_cast<uint32_t>(VIDEO_REBUFFERING));
    // 2000 ms ahead of the clock at 600, short of the 3000 ms preroll, so the rebuffer goes on.
    rig.SendPacket(600 + 2000);
    EXPECT_TRUE(renderer->IsBufferingNeeded());
    // The clock has not moved since the rebuffer began, so the timeout cannot be what decides
    // here.
    renderer->OnBuffering(0, 50);
    EXPECT_EQ(State(), static_cast<uint32_t>(VIDEO_REBUFFERING));
    // 3001 ms ahead is the first whole millisecond past the preroll, as the comparison is strict.
    // The packet clears the flag, but the state waits for OnBuffering.
    rig.SendPacket(600 + 3001);
    EXPECT_FALSE(renderer->IsBufferingNeeded());
    renderer->OnBuffering(0, 100);
    EXPECT_EQ(State(), static_cast<uint32_t>(VIDEO_STARTING));
    ASSERT_EQ(rig.Stream()->rebufferReports.size(), 2u);
    EXPECT_EQ(rig.Stream()->rebufferReports[1], "1,1");
    renderer->OnTimeSync(600);
    EXPECT_EQ(State(), static_cast<uint32_t>(VIDEO_PLAYING));
    // Lagging again within the preroll of the last rebuffer's end starts none.
    while (CMediaPacket* stale = renderer->Format()->Dequeue()) {
        CMediaPacket::DeletePacket(stale);
    }
    rig.Clocks().Advance(1000);
    renderer->Func();
    ASSERT_TRUE(renderer->IsBufferingNeeded());
    // Only 1000 ms have passed since the rebuffer ended, so the sync starts none although the flag
    // is set.
    renderer->OnTimeSync(1600);
    EXPECT_EQ(State(), static_cast<uint32_t>(VIDEO_PLAYING));
    EXPECT_EQ(rig.Stream()->rebufferReports.size(), 2u);
    // Past the preroll it may start again.
    rig.Clocks().Advance(3000);
    renderer->Func();
    // Now 4000 ms have passed, more than the preroll, and the third report opens a new rebuffer.
    renderer->OnTimeSync(4600);
    EXPECT_EQ(State(), static_cast<uint32_t>(VIDEO_REBUFFERING));
    EXPECT_EQ(rig.Stream()->rebufferReports.size(), 3u);
}

TEST_F(VideoRendererPlaybackTest, SetVelocityTwiceChangesTheClockOnce)
{
    StartWith(0);
    PlayShowingFrame0();
    EXPECT_EQ(renderer->SetVelocity(200, false, true), QZR_OK);
    EXPECT_EQ(renderer->Smoother()->velocity, 200);
    EXPECT_EQ(renderer->Format()->velocity, 200);
    rig.Clocks().Advance(100);
    // At double speed, 100 ms of real time cover 200 ms of media, so this sync agrees with the
    // clock.
    renderer->OnTimeSync(200);
    const uint32_t samples = renderer->Smoother()->sampleCount;
    EXPECT_EQ(renderer->SetVelocity(200, false, true), QZR_OK);
    // The repeated call must return before it reaches the smoother, leaving the samples gathered
    // so far untouched.
    EXPECT_EQ(renderer->Smoother()->sampleCount, samples);
    EXPECT_EQ(renderer->GetVelocity(), 200);
}

TEST_F(VideoRendererPlaybackTest, TheKeyFrameRequestGoesOutOncePerVelocityChange)
{
    StartWith(0);
    EXPECT_EQ(renderer->SendKeyFrameModeRequest(), QZR_OK);
    // The second call succeeds without sending, so the source still holds one packet.
    EXPECT_EQ(renderer->SendKeyFrameModeRequest(), QZR_OK);
    ASSERT_EQ(rig.Source()->sent.size(), 1u);
    IQZBuffer* buffer = rig.Source()->sent[0]->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer->GetBuffer()), "SetKeyFrameMode: TRUE");
    // The size includes the terminating null, as sizeof of a literal does.
    EXPECT_EQ(buffer->GetSize(), sizeof("SetKeyFrameMode: TRUE"));
    // Gives back the reference that GetBuffer on the packet handed out.
    buffer->Release();
    renderer->SetVelocity(400, true, true);
    EXPECT_EQ(renderer->SendKeyFrameModeRequest(), QZR_OK);
    EXPECT_EQ(rig.Source()->sent.size(), 2u);
    // The velocity change clears the sent mark, but requests are now disallowed, so the call
    // succeeds and sends nothing.
    renderer->SetVelocity(800, true, false);
    EXPECT_EQ(renderer->SendKeyFrameModeRequest(), QZR_OK);
    EXPECT_EQ(rig.Source()->sent.size(), 2u);

    VideoRendererHarness other;
    // Without a back channel the request has nowhere to go, and this is reported as a failure.
    other.Source()->hasBackChannel = false;
    ASSERT_EQ(other.Start(), QZR_OK);
    EXPECT_EQ(other.Renderer()->SendKeyFrameModeRequest(), QZR_FAIL);
}

TEST_F(VideoRendererPlaybackTest, TimeLineValueInEveryState)
{
    StartWith(1);
    uint32_t time = 0;
    EXPECT_EQ(renderer->GetTimeLineValue(time), QZR_VIDEO_TIMELINE_STOPPED);
    renderer->OnBegin(1000);
    EXPECT_EQ(renderer->GetTimeLineValue(time), QZR_TIMELINE_SUSPENDED);
    // The time comes from OnBegin alone, before any sync has arrived.
    EXPECT_EQ(time, 1000u);
    renderer->OnTimeSync(1000);
    rig.Clocks().Advance(250);
    EXPECT_EQ(renderer->GetTimeLineValue(time), QZR_OK);
    // Between syncs the value moves with the clock: 1000 + 250.
    EXPECT_EQ(time, 1250u);
    renderer->OnTimeSync(1250);
    renderer->OnPause(1250);
    EXPECT_EQ(renderer->GetTimeLineValue(time), QZR_TIMELINE_SUSPENDED);
    EXPECT_EQ(time, 1250u);
    renderer->OnPreSeek(1250, 4000);
    // Only the result code is checked here, as the time base is invalid until OnPostSeek sets it
    // to 4000.
    EXPECT_EQ(renderer->GetTimeLineValue(time), QZR_TIMELINE_SUSPENDED);
    renderer->OnPostSeek(1250, 4000);
    EXPECT_EQ(renderer->GetTimeLineValue(time), QZR_TIMELINE_SUSPENDED);
    EXPECT_EQ(time, 4000u);
    // Starting from 1 shows that the call really writes the zeros it reports after a seek.
    uint32_t pushdown = 1;
    uint32_t frames = 1;
    EXPECT_EQ(renderer->GetCurrentPushdown(pushdown, frames), QZR_TIMELINE_SUSPENDED);
    EXPECT_EQ(pushdown, 0u);
    EXPECT_EQ(frames, 0u);
}

TEST_F(VideoRendererPlaybackTest, PushdownCountsQueuedFramesAndTheirLead)
{
    StartWith(0);
    PlayShowingFrame0();
    uint32_t pushdown = 0;
    uint32_t frames = 0;
    rig.Site()->callsBack = true;
    auto* queued = new CMediaPacket;
    queued->time = 400;
    renderer->Format()->ReturnDecodedPacket(queued);
    EXPECT_EQ(renderer->GetCurrentPushdown(pushdown, frames), QZR_OK);
    // One frame on display plus one queued. The queued frame is at 400 and the clock still at 0,
    // so the lead is 400 ms.
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(pushdown, 400u);
}

TEST_F(VideoRendererPlaybackTest, PacketsWhileSeekingAreDropped)
{
    StartWith(0);
    PlayShowingFrame0();
    renderer->OnPreSeek(0, 8000);
    // The drop is reported as success, so the empty queue is the only sign of it.
    EXPECT_EQ(rig.SendPacket(8000), QZR_OK);
    EXPECT_TRUE(renderer->Format()->IsDecodedQueueEmpty());
    renderer->OnPostSeek(0, 8000);
    EXPECT_FALSE(renderer->FirstFrameDisplayed());
    EXPECT_EQ(rig.SendPacket(8000), QZR_OK);
    // The first packet after the seek is decoded and shown at once, before any time sync.
    EXPECT_TRUE(renderer->FirstFrameDisplayed());
}

// Atomic because the decode callback runs on the decode thread while the test thread sets and
// reads them.
std::atomic<bool> g_playbackSeekInProgress{false};
std::atomic<int> g_playbackDecodesDuringSeek{0};

// Leaves the decode thread on, unlike the fixture. The callback counts decodes that happen between
// the two halves of the seek, and there must be none.
TEST(VideoRendererSeekTest, ASeekParksTheDecodeThread)
{
    VideoRendererHarness rig;
    ASSERT_EQ(rig.Start(), QZR_OK);
    CVideoRenderer* renderer = rig.Renderer();
    auto* format = rig.Renderer()->PassFormat();
    format->onDecode = [] {
        if (g_playbackSeekInProgress)
            ++g_playbackDecodesDuringSeek;
    };
    renderer->OnBegin(0);
    ASSERT_EQ(rig.Context()->Factory()->paceMakersMade, 1);
    renderer->OnTimeSync(0);
    for (uint32_t t = 0; t < 200; t += 40)
        rig.SendPacket(t);
    // Makes sure decoding is under way before the seek, so that there is activity to stop.
    ASSERT_TRUE(rig.WaitFor([&] { return format->decodeCalls >= 5; }));
    renderer->OnPreSeek(200, 10000);
    // Raised only after OnPreSeek returns, since a decode may still be finishing while that call
    // waits.
    g_playbackSeekInProgress = true;
    // Input that reaches the format meanwhile signals the thread, which stays parked.
    for (int i = 0; i < 3; ++i) {
        IQZPacket* packet = rig.Packet(10000);
        // Goes straight to the format, because OnPacket would drop the packet during a seek.
        format->Enqueue(packet);
        packet->Release();
        renderer->SignalDecoderThread();
    }
    // Lowered before OnPostSeek, which wakes the thread and makes decoding legitimate again.
    g_playbackSeekInProgress = false;
    renderer->OnPostSeek(200, 10000);
    EXPECT_EQ(g_playbackDecodesDuringSeek, 0);
    const int before = format->decodeCalls;
    rig.SendPacket(10000);
    // Shows that decoding resumes after the seek and was not stopped for good.
    EXPECT_TRUE(rig.WaitFor([&] { return format->decodeCalls > before; }));
}

}  // namespace
