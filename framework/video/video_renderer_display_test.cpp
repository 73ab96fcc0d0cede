/*
 * Drives the display pass by hand: the clocks move only when a test advances them, frames go
 * straight into the decoded queue, and Func stands in for a scheduler callback unless Pump lets
 * the test scheduler fire its own entries. Results are read from the current frame, the blits on
 * the site's surface, the drop and display counts, and the entries the scheduler recorded. Tests
 * about ordinary frames first show frame 0, because until a first frame is out the renderer shows
 * early frames at once and does not count drops.
 */
#include <gtest/gtest.h>

#include <thread>

#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"
#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::VideoRendererHarness;

// A renderer playing from media time 0 at the manual clock's start, decoding on the engine
// thread; decoded frames are put straight into the format's decoded queue.
class VideoRendererDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before Start, so that no decoder thread takes part and the test alone fills the
        // queue.
        rig.Renderer()->decodeThread = false;
        ASSERT_EQ(rig.Start(), QZR_OK);
        renderer = rig.Renderer();
        format = renderer->Format();
    }
    void Play(uint32_t ulBegin = 0)
    {
        // OnBegin alone leaves the renderer starting; the time sync that follows brings it to
        // playing.
        renderer->OnBegin(ulBegin);
        renderer->OnTimeSync(ulBegin);
        ASSERT_EQ(renderer->PlayState(), static_cast<uint32_t>(VIDEO_PLAYING));
    }
    // Plays with frame 0 shown as the first frame.
    void PlayShowingFirstFrame()
    {
        Play();
        Inject(0);
        renderer->Func();
        ASSERT_TRUE(renderer->FirstFrameDisplayed());
    }
    void Inject(uint32_t time, bool skippable = true)
    {
        auto* frame = new CMediaPacket;
        frame->time = time;
        // The data only has to be non-null, since a frame without data does not end the wait for
        // the first frame. The dummy is an int, so nothing here may read it as a picture.
        frame->data = reinterpret_cast<uint8_t*>(&dummyData);
        // A sample description makes the frame one that may not be skipped.
        frame->sampleDesc = skippable ? nullptr : &dummyData;
        ASSERT_TRUE(format->ReturnDecodedPacket(frame));
    }
    // The all-ones value stands for no current frame, so it must not be used as a frame time.
    uint32_t CurrentTime() const { return renderer->CurrentFrame() ? renderer->CurrentFrame()->time : 0xFFFFFFFF; }
    const video_test::VideoTestScheduler::Entry& LastEntry() const { return rig.Context()->Scheduler()->entries.back(); }
    // Milliseconds from the scheduler's current time to the entry's due time.
    int64_t DueIn(const video_test::VideoTestScheduler::Entry& entry) const
    {
        const QZTimeval now = rig.Context()->Scheduler()->GetCurrentSchedulerTime();
        return (int64_t{entry.due.tv_sec} - now.tv_sec) * 1000 + (int64_t{entry.due.tv_usec} - now.tv_usec) / 1000;
    }
    uint32_t Dropped() const { return renderer->Statistics()->framesDropped; }
    uint32_t Displayed() const { return renderer->Statistics()->framesDisplayed; }

    VideoRendererHarness rig;
    CVideoRenderer* renderer = nullptr;
    CVideoFormat* format = nullptr;
    int dummyData = 0;
};

TEST_F(VideoRendererDisplayTest, LateFramesWithinTheToleranceAreShownLaterOnesDroppedOrPassedOn)
{
    // A frame can become current without being drawn: the unskippable one at 31 ms late does, and
    // counts neither as displayed nor as dropped.
    struct Case {
        uint32_t lateMs;
        bool skippable;
        bool current;
        bool drawn;
        uint32_t dropped;
    };
    const Case cases[] = {
        {25, true, true, true, 0},
        {30, true, true, true, 0},
        {31, true, false, false, 1},
        {31, false, true, false, 0},
    };
    uint32_t frameTime = 100;
    PlayShowingFirstFrame();
    for (const Case& c : cases) {
        // Moves the clock to the frame's time plus its lateness, less what has already run. In the
        // second row the clock stands at 125 and must reach 230, so it advances by 105.
        rig.Clocks().Advance(frameTime + c.lateMs - (GetTickCount() - ManualClocks::kStartTicks / 1000));
        const uint32_t droppedBefore = Dropped();
        const uint32_t displayedBefore = Displayed();
        const size_t drawnBefore = rig.Site()->surface->blts.size();
        const uint32_t lastTimeBefore = renderer->LastFrameTime();
        Inject(frameTime, c.skippable);
        renderer->Func();
        EXPECT_EQ(CurrentTime() == frameTime, c.current) << c.lateMs;
        EXPECT_EQ(rig.Site()->surface->blts.size() - drawnBefore, c.drawn ? 1u : 0u) << c.lateMs;
        EXPECT_EQ(Displayed() - displayedBefore, c.drawn ? 1u : 0u) << c.lateMs;
        EXPECT_EQ(Dropped() - droppedBefore, c.dropped) << c.lateMs;
        // Only a drawn frame moves the time of the displayed video.
        EXPECT_EQ(renderer->LastFrameTime(), c.drawn ? frameTime : lastTimeBefore) << c.lateMs;
        EXPECT_TRUE(format->IsDecodedQueueEmpty());
        frameTime += 100;
    }
}

// The late tolerance applies only while playing. Without a time sync the position stays at 100, so
// frame 99 is 1 ms late, and frame 100 behind it is due already, which rules 99 out as the first
// picture.
TEST_F(VideoRendererDisplayTest, OutsidePlayingOneMillisecondLateIsLate)
{
    renderer->OnBegin(100);
    ASSERT_EQ(renderer->PlayState(), static_cast<uint32_t>(VIDEO_STARTING));
    Inject(99);
    Inject(100);
    renderer->Func();
    EXPECT_EQ(CurrentTime(), 100u);
    // Dropped before the first frame was shown: not counted.
    EXPECT_EQ(Dropped(), 0u);
}

TEST_F(VideoRendererDisplayTest, EarlyFramesArmFrameTimedCallbacks)
{
    PlayShowingFirstFrame();
    rig.Pump();
    // The early tolerance is 3 ms, so 4 ms is the first distance that waits. The wait for 500 ms
    // is capped at 132 but still given as an absolute time, and its callback is not bound to the
    // frame.
    struct Case {
        uint32_t aheadMs;
        bool shown;
        bool absolute;
        int64_t dueIn;
        bool atFrameTime;
    };
    const Case cases[] = {
        {3, true, false, 0, false},
        {4, false, true, 4, true},
        {500, false, true, 132, false},
    };
    uint32_t base = 0;
    for (const Case& c : cases) {
        base += 1000;
        rig.Clocks().Advance(1000);
        rig.Pump();
        // Runs on an empty queue, so the callback armed last is a plain poll and the next Func
        // does not force its frame out.
        renderer->Func();
        const uint32_t frameTime = base + c.aheadMs;
        Inject(frameTime);
        renderer->Func();
        EXPECT_EQ(CurrentTime() == frameTime, c.shown) << c.aheadMs;
        if (!c.shown) {
            EXPECT_EQ(LastEntry().absolute, c.absolute) << c.aheadMs;
            EXPECT_EQ(DueIn(LastEntry()), c.dueIn) << c.aheadMs;
            // The callback fires at its time: a frame-timed one shows its frame, the capped one
            // shows nothing yet.
            rig.Pump(static_cast<uint32_t>(c.dueIn));
            EXPECT_EQ(CurrentTime() == frameTime, c.atFrameTime) << c.aheadMs;
            while (CMediaPacket* stale = format->Dequeue()) {
                CMediaPacket::DeletePacket(stale);
            }
        }
    }
}

TEST_F(VideoRendererDisplayTest, VelocityScalesTheTimeAhead)
{
    // The wait is the media distance divided by the speed: 100 at double speed is 50 ms, 40 at
    // half speed is 80 ms. Reverse play at normal speed keeps 100.
    struct Case {
        int32_t velocity;
        int32_t mediaAhead;
        int64_t dueIn;
    };
    for (const Case c : {Case{200, 100, 50}, Case{-100, 100, 100}, Case{50, 40, 80}}) {
        VideoRendererHarness other;
        other.Renderer()->decodeThread = false;
        ASSERT_EQ(other.Start(), QZR_OK);
        CVideoRenderer* r = other.Renderer();
        r->OnBegin(10000);
        r->OnTimeSync(10000);
        r->SetVelocity(c.velocity, false, true);
        // The media position as ComputeTimeAhead sees it, the scaled tick less the smoother's
        // offset.
        const uint32_t now = r->Smoother()->ScaledTick(GetTickCount()) - r->Smoother()->offset;
        auto* frame = new CMediaPacket;
        // In reverse the frame still to come has the smaller time.
        frame->time = c.velocity > 0 ? now + c.mediaAhead : now - c.mediaAhead;
        // A first frame is shown at once; mark it shown by showing one at the current time.
        auto* first = new CMediaPacket;
        first->time = now;
        first->data = reinterpret_cast<uint8_t*>(&dummyData);
        r->Format()->ReturnDecodedPacket(first);
        r->Func();
        ASSERT_TRUE(r->FirstFrameDisplayed());
        frame->data = reinterpret_cast<uint8_t*>(&dummyData);
        r->Format()->ReturnDecodedPacket(frame);
        other.Pump();
        r->Func();
        const auto& entry = other.Context()->Scheduler()->entries.back();
        ASSERT_TRUE(entry.absolute) << c.velocity;
        const QZTimeval t = other.Context()->Scheduler()->GetCurrentSchedulerTime();
        EXPECT_EQ((int64_t{entry.due.tv_sec} - t.tv_sec) * 1000 + (int64_t{entry.due.tv_usec} - t.tv_usec) / 1000,
                  c.dueIn)
            << c.velocity;
    }
}

TEST_F(VideoRendererDisplayTest, AnEmptyQueuePollsEvery20Ms)
{
    Play();
    renderer->Func();
    EXPECT_FALSE(LastEntry().absolute);
    EXPECT_EQ(LastEntry().relativeMs, 20u);
    const size_t before = rig.Context()->Scheduler()->entries.size();
    rig.Pump(20);
    const auto& entries = rig.Context()->Scheduler()->entries;
    ASSERT_GT(entries.size(), before);
    // The poll arms itself again with the same interval each time it finds nothing.
    for (size_t i = before; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].relativeMs, 20u);
}

TEST_F(VideoRendererDisplayTest, TheSiteIsDamagedAndRedrawnWithTheDisplayLockFree)
{
    // The real site's DamageRect takes its tree lock, which its redraw holds while it waits
    // for the display lock.
    int held = 0;
    int damages = 0;
    rig.Site()->onDamage = [&] {
        ++damages;
        bool free = false;
        // The lock is tried from another thread, because a try on the calling thread would prove
        // nothing if the mutex lets its owner in again.
        std::thread other([&] {
            if (renderer->DisplayMutex()->TryLock() == QZR_OK) {
                free = true;
                renderer->DisplayMutex()->Unlock();
            }
        });
        other.join();
        held += free ? 0 : 1;
    };
    PlayShowingFirstFrame();
    rig.Clocks().Advance(50);
    Inject(50);
    renderer->Func();
    EXPECT_EQ(CurrentTime(), 50u);
    // One damage for the first frame and one for frame 50, so the check of the lock below covers
    // real calls.
    EXPECT_GE(damages, 2);
    EXPECT_EQ(held, 0);
}

// At position 100 the frames 96 to 100 are all within the late tolerance, so none is dropped. Four
// passes show 96 to 99, and frame 100 is left to the 1 ms callback.
TEST_F(VideoRendererDisplayTest, FiveDueFramesGiveFourPassesThenA1MsCallback)
{
    PlayShowingFirstFrame();
    rig.Clocks().Advance(100);
    for (uint32_t t = 96; t <= 100; ++t)
        Inject(t);
    renderer->Func();
    EXPECT_EQ(CurrentTime(), 99u);
    EXPECT_EQ(format->DecodedCount(), 1u);
    EXPECT_FALSE(LastEntry().absolute);
    EXPECT_EQ(LastEntry().relativeMs, 1u);
    rig.Pump(1);
    EXPECT_EQ(CurrentTime(), 100u);
}

// At 500 the frames 100 and 200 are late and dropped, but no picture has been out yet, so the
// count stays at zero. At 1000 frame 600 is 400 ms late and is the one drop counted.
TEST_F(VideoRendererDisplayTest, DropsAreCountedOnlyAfterTheFirstFrame)
{
    Play();
    rig.Clocks().Advance(500);
    Inject(100);
    Inject(200);
    Inject(500);
    renderer->Func();
    EXPECT_EQ(CurrentTime(), 500u);
    EXPECT_EQ(Dropped(), 0u);
    rig.Clocks().Advance(500);
    Inject(600);
    Inject(1000);
    renderer->Func();
    EXPECT_EQ(CurrentTime(), 1000u);
    EXPECT_EQ(Dropped(), 1u);
}

TEST_F(VideoRendererDisplayTest, ScheduleCallbackWhileArmedChangesNothing)
{
    Play();
    renderer->Func();
    const uint32_t handle = renderer->CallbackHandle();
    ASSERT_NE(handle, 0u);
    const size_t entries = rig.Context()->Scheduler()->entries.size();
    // The armed handle makes the call return before it reaches the scheduler, so the 50 ms request
    // leaves no entry.
    EXPECT_EQ(renderer->ScheduleCallback(50, false, 0), QZR_OK);
    EXPECT_EQ(renderer->CallbackHandle(), handle);
    EXPECT_EQ(rig.Context()->Scheduler()->entries.size(), entries);
}

// Each frame is shown on request, however far its time lies from the last one. The handle of 1
// lets BltIfNeeded run while the scheduler gets no entry, and the mode cannot be switched off
// again afterwards.
TEST_F(VideoRendererDisplayTest, UntimedModeShowsEveryFrameAndArmsNoCallback)
{
    ASSERT_EQ(renderer->SetUntimedRendering(true), QZR_OK);
    EXPECT_TRUE(renderer->IsUntimedRendering());
    const size_t entries = rig.Context()->Scheduler()->entries.size();
    Play();
    EXPECT_EQ(renderer->CallbackHandle(), 1u);
    for (uint32_t t : {0u, 5000u, 60000u}) {
        Inject(t);
        renderer->BltIfNeeded();
        EXPECT_EQ(CurrentTime(), t);
    }
    EXPECT_EQ(rig.Context()->Scheduler()->entries.size(), entries);
    EXPECT_EQ(renderer->SetUntimedRendering(false), QZR_UNEXPECTED);
}

TEST_F(VideoRendererDisplayTest, AZeroHandleLeavesTheNextStartToArmAgain)
{
    // The zero answer replaces the provisional handle and clears the pending flag, so
    // StartSchedulers sees nothing armed and adds exactly one entry.
    rig.Context()->Scheduler()->answersZero = true;
    Play();
    EXPECT_EQ(renderer->CallbackHandle(), 0u);
    rig.Context()->Scheduler()->answersZero = false;
    const size_t entries = rig.Context()->Scheduler()->entries.size();
    renderer->StartSchedulers();
    EXPECT_EQ(rig.Context()->Scheduler()->entries.size(), entries + 1);
    EXPECT_NE(renderer->CallbackHandle(), 0u);
}

TEST_F(VideoRendererDisplayTest, SlowSchedulerTimeReadingsAreRepeatedUpToFourTimes)
{
    // Readings are the slow ones plus one good one, up to five: two slow reads give three, while
    // ten stop at the limit and the last reading is used.
    struct Case {
        int slowReads;
        int readings;
    };
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{10, 5}}) {
        VideoRendererHarness other;
        ASSERT_EQ(other.Start(), QZR_OK);
        other.Context()->Scheduler()->slowReadsLeft = c.slowReads;
        // Nothing has been played on this rig, so no callback is armed and the request reaches the
        // scheduler. The 100 ms delay leaves time remaining after the slow reads, which would
        // otherwise end the loop early.
        other.Renderer()->ScheduleCallback(100, true, GetTickCount());
        EXPECT_EQ(other.Context()->Scheduler()->timeReads, c.readings) << c.slowReads;
        EXPECT_TRUE(other.Context()->Scheduler()->entries.back().absolute);
    }
}

// The frame is on time, yet it has nowhere to go: it is dropped and counted, and frame 0 stays
// current.
TEST_F(VideoRendererDisplayTest, WithoutASiteFramesAreDroppedAndCounted)
{
    PlayShowingFirstFrame();
    renderer->DetachSite();
    rig.Clocks().Advance(100);
    Inject(100);
    renderer->Func();
    EXPECT_EQ(Dropped(), 1u);
    EXPECT_EQ(CurrentTime(), 0u);
}

TEST_F(VideoRendererDisplayTest, ASiteThatDoesNotCallBackStillGetsTheFrameMadeCurrent)
{
    PlayShowingFirstFrame();
    // The redraw now leaves the renderer's request flag set, so the pass itself makes the frame
    // current after the site returns. It does not draw it, which is why the only blit at the end
    // is that of frame 0.
    rig.Site()->callsBack = false;
    rig.Clocks().Advance(100);
    Inject(100);
    renderer->Func();
    EXPECT_EQ(CurrentTime(), 100u);
    // The whole site, which the renderer sized to its view frame, is damaged.
    QZxSize size;
    rig.Site()->GetSize(size);
    EXPECT_EQ(rig.Site()->damaged.back().right, size.cx);
    EXPECT_EQ(rig.Site()->damaged.back().bottom, size.cy);
    EXPECT_TRUE(rig.Site()->surface->blts.size() == 1u);
}

}  // namespace
