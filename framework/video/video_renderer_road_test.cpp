// The video renderer on the player's presentation road: a one-stream video presentation from a
// scripted file source, the video renderer hook filled with the pass-through renderer and a
// recording site attached to it. The renderer initialises on the source given as its context,
// and its frames reach the site in time order, each when the clock reaches it, to the end. A
// decoder that falls behind has the renderer ask for a rebuffer, which the source carries out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/site_services.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/site/video_surface2_interface.h"
#include "framework/video/video_pace_maker.h"
#include "tests/support/video/one_site_manager.h"
#include "tests/support/video/pass_through_video_renderer.h"
#include "tests/support/video/video_renderer_rig.h"

namespace {

using video_test::FakeFlipSurface;
using video_test::OneSiteManager;
using video_test::PassThroughVideoFormat;
using video_test::PassThroughVideoRenderer;
using video_test::RecordingSite;

constexpr uint32_t kDuration = 2000;
constexpr uint32_t kFrameStep = 50;

class VideoRendererRoad : public engine_test::PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        site->AddRef();
        QZGetRendererFactories().twx = [this](IUnknown*& pOut) -> QZRESULT {
            auto* renderer = new PassThroughVideoRenderer;
            // Decoding on the engine's turns keeps the run on the pumped scheduler alone,
            // unless the test asks for the decode thread.
            renderer->decodeThread = decodeThread;
            renderer->withSampleDesc = true;
            renderer->AddRef();
            made.push_back(renderer);
            return renderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pOut));
        };
        player->defaultScript.content = Content(kDuration);
        // The tick of each time sync the player is told.
        player->timeSyncObserver = [this](uint32_t ulTime) { syncTicks.emplace(ulTime, GetTickCount()); };
    }
    CQZSiteManager* NewSiteManager() override
    {
        sites = new OneSiteManager(site);
        return sites;
    }
    void TearDown() override
    {
        // The renderers hold their source, and so the player, until they go.
        for (PassThroughVideoRenderer* renderer : made)
            renderer->Release();
        made.clear();
        PlayerRoadTest::TearDown();
        site->Release();
    }

    // The renderers decode on their pacing thread, made by the platform: before each step of
    // the clock the test waits (on the real clock, at most 5 s) until that thread has begun
    // (however late a loaded machine runs it) and has decoded what waits, or has a frame ready,
    // so that it keeps up with the pumped clock. A frame it is decoding has left the input
    // queue without reaching the decoded one: the test waits for that decode too.
    void UseDecodeThread()
    {
        decodeThread = true;
        platform->SetPaceMakerMaker(&CreateVideoPaceMaker);
        beforeStep = [this] {
            if (made.empty() || !made.front()->PassFormat())
                return;
            PassThroughVideoRenderer* renderer = made.front();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (renderer->IsDecodeThreadStarting() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            PassThroughVideoFormat* format = renderer->PassFormat();
            while ((format->InputCount() > 0 || format->decodesUnderWay > 0) && format->DecodedCount() == 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        };
    }

    // A one-stream video of the duration, with a frame every step from 0; the frames the test
    // expects are those of the content.
    engine_test::SourceScript Content(uint32_t ulDuration, uint32_t ulPreroll = 0)
    {
        duration = ulDuration;
        engine_test::SourceScript content;
        content.fileHeader = {{"StreamCount", 1}};
        content.streamHeaders = {{{"StreamNumber", 0},
                                  {"Duration", ulDuration},
                                  {"MimeType", 0, "video/x-qj-vistrel"},
                                  {"Preroll", ulPreroll},
                                  {"AvgBitRate", 224000}}};
        for (uint32_t t = 0; t < ulDuration; t += kFrameStep)
            content.packets.push_back({0, t, 1400});
        return content;
    }

    uint32_t duration = kDuration;
    bool decodeThread = false;
    std::vector<PassThroughVideoRenderer*> made;
    RecordingSite* site = new RecordingSite;
    // The player's site manager (not referenced).
    OneSiteManager* sites = nullptr;
    std::map<uint32_t, uint32_t> syncTicks;

    // Opens and begins the presentation: the renderer is made, initialised on the source and
    // hooked up to the site, and the player plays. The audio device tells the time as it
    // starts, then once per mixed block.
    PassThroughVideoRenderer* StartPlaying()
    {
        EXPECT_EQ(player->OpenURL("file:///media/video.qzm"), QZR_OK);
        EXPECT_EQ(player->Begin(), QZR_OK);
        if (!PumpUntil([this] { return sites->Hooked() > 0 || !sinks->errors.empty(); }) || !sinks->errors.empty() ||
            made.size() != 1)
            return nullptr;
        EXPECT_EQ(site->user, made.front());
        if (!PumpUntil([this] { return player->IsPlaying(); }))
            return nullptr;
        AudioAt(audio->clockMs);
        return made.front();
    }
    // The source's rebuffer entries in order: begun (its information entry and the rebuffer) on
    // a stream's report of need, ended on the report of its being satisfied.
    std::vector<std::string> SourceRebuffers() const
    {
        std::vector<std::string> entries;
        for (const std::string& entry : player->log) {
            for (const char* name : {"BUFBEG", "ReBuffer", "BUFEND"})
                if (entry.size() > std::strlen(name) && entry.compare(entry.size() - std::strlen(name), std::string::npos, name) == 0 &&
                    entry[entry.size() - std::strlen(name) - 1] == '.')
                    entries.push_back(name);
        }
        return entries;
    }
    // The frame times the site showed from the index on.
    std::vector<uint32_t> ShownTimes(size_t from = 0) const
    {
        std::vector<uint32_t> times;
        for (size_t i = from; i < site->shown.size(); ++i)
            times.push_back(site->shown[i].frameTime);
        return times;
    }
    // The scripted frame times from the first to the end.
    std::vector<uint32_t> FrameTimes(uint32_t ulFirst) const
    {
        std::vector<uint32_t> times;
        for (uint32_t t = ulFirst; t < duration; t += kFrameStep)
            times.push_back(t);
        return times;
    }
    // Each frame from the index on is shown when the clock reaches it: at the tick of the last
    // time sync before it plus the time between, give or take a pumping step.
    void ExpectShownWhenDue(size_t from = 0) const
    {
        ASSERT_FALSE(syncTicks.empty());
        for (size_t i = from; i < site->shown.size(); ++i) {
            const RecordingSite::Shown& shown = site->shown[i];
            auto sync = syncTicks.upper_bound(shown.frameTime);
            ASSERT_NE(sync, syncTicks.begin()) << "frame " << shown.frameTime;
            --sync;
            const int64_t due = int64_t{sync->second} + (shown.frameTime - sync->first);
            EXPECT_NEAR(static_cast<int64_t>(shown.tick), due, 10) << "frame " << shown.frameTime;
        }
    }
};

TEST_F(VideoRendererRoad, FramesReachTheSiteInTimeOrderToTheEnd)
{
    PassThroughVideoRenderer* renderer = StartPlaying();
    ASSERT_NE(renderer, nullptr) << (sinks->errors.empty() ? "" : sinks->errors.front());
    // The stream header the engine handed over carries the renderer's preroll and its output
    // queue's delay.
    IQZValues* header = renderer->StreamHeader();
    ASSERT_NE(header, nullptr);
    uint32_t value = 0;
    EXPECT_EQ(header->GetPropertyULONG32("PostDecodeDelay", value), QZR_OK);
    EXPECT_EQ(value, renderer->PassFormat()->GetOutputQueueDuration());
    EXPECT_EQ(header->GetPropertyULONG32("Preroll", value), QZR_OK);
    EXPECT_GE(value, renderer->PassFormat()->GetMinimumPreroll(header));

    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);

    // Every frame reaches the site once, in time order, the last one included, each when due.
    EXPECT_EQ(ShownTimes(), FrameTimes(0));
    EXPECT_EQ(renderer->Statistics()->framesDisplayed.load(), FrameTimes(0).size());
    EXPECT_EQ(renderer->Statistics()->framesDropped.load(), 0u);
    EXPECT_EQ(renderer->Statistics()->lastDisplayedTime.load(), FrameTimes(0).back());
    ExpectShownWhenDue();
}

TEST_F(VideoRendererRoad, AfterASeekTheFramesGoOnFromTheSeekTime)
{
    PassThroughVideoRenderer* renderer = StartPlaying();
    ASSERT_NE(renderer, nullptr) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return audio->clockMs >= 500; }));
    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_EQ(player->Seek(1500), QZR_OK);
    const size_t before = site->shown.size();
    EXPECT_GE(before, 10u);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && sinks->Count("PostSeek") > 0; }));
    AudioAt(1500);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors.front();

    // Nothing from before the seek is shown after it; from the seek time on, every frame in
    // order, each when due.
    EXPECT_EQ(ShownTimes(before), FrameTimes(1500));
    ExpectShownWhenDue();
}

TEST_F(VideoRendererRoad, WhileItsSourceBuffersTheRendererIsToldAndShowsOnlyTheFirstFrameThenPlaysOn)
{
    player->defaultScript.unStatus = 2;
    player->defaultScript.unPercent = 40;
    ASSERT_EQ(player->OpenURL("file:///media/video.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return sites->Hooked() > 0 || !sinks->errors.empty(); }));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(player->fileSources.size(), 1u);
    PassThroughVideoRenderer* renderer = made.front();

    // Half a second of buffering: the renderer hears of it with the source's percentage, the
    // clock does not run and only the first frame is shown, as soon as it is decoded.
    PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_GT(renderer->bufferingNotices, 0);
    EXPECT_EQ(renderer->lastBufferingPercent, 40);
    EXPECT_EQ(sinks->Only({"Buffering"}).back(), "Buffering 0 40");
    EXPECT_EQ(ShownTimes(), std::vector<uint32_t>{0});

    // The source is ready: playback starts and every later frame is shown when due.
    player->fileSources.front()->Script().unStatus = 4;
    player->fileSources.front()->Script().unPercent = 100;
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    AudioAt(audio->clockMs);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    EXPECT_EQ(ShownTimes(), FrameTimes(0));
    EXPECT_EQ(renderer->Statistics()->framesDropped.load(), 0u);
    ExpectShownWhenDue(1);
}

TEST_F(VideoRendererRoad, TheDecodeThreadIsParkedForASeekAndWokenAfterIt)
{
    // Long enough that most packets arrive while playing, when the thread decodes them.
    UseDecodeThread();
    player->defaultScript.content = Content(20000);
    PassThroughVideoRenderer* renderer = StartPlaying();
    ASSERT_NE(renderer, nullptr) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([&] { return audio->clockMs >= 500 && renderer->PassFormat()->offThreadDecodes > 0; }));
    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_EQ(player->Seek(15000), QZR_OK);
    const size_t before = site->shown.size();
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && sinks->Count("PostSeek") > 0; }));
    const int threadDecodesAtSeek = renderer->PassFormat()->offThreadDecodes;
    AudioAt(15000);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors.front();

    // Nothing was decoded between the pre-seek and the post-seek notices; after the seek the
    // thread decodes again, and the frames run on from the seek time, in order.
    ASSERT_GE(renderer->decodesAfterPreSeek, 0);
    EXPECT_EQ(renderer->decodesBeforePostSeek, renderer->decodesAfterPreSeek);
    EXPECT_GT(renderer->PassFormat()->offThreadDecodes, threadDecodesAtSeek);
    EXPECT_EQ(ShownTimes(before), FrameTimes(15000));
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
}

TEST_F(VideoRendererRoad, AVideoThatFallsBehindHasItsSourceRebuffer)
{
    // Long enough that packets still arrive when the decoder falls behind; a preroll gives the
    // rebuffer its time-out.
    platform->Preferences()->SetText("RebufferOnVideo", "1");
    player->defaultScript.content = Content(20000, 1000);
    PassThroughVideoRenderer* renderer = StartPlaying();
    ASSERT_NE(renderer, nullptr) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_EQ(renderer->RebufferOnVideo(), 1u);
    const auto held = [this] { return std::count(audioLog.begin(), audioLog.end(), "player.Pause"); };
    ASSERT_TRUE(PumpUntil([this] { return audio->clockMs >= 1000; }));
    ASSERT_EQ(held(), 0);
    ASSERT_TRUE(SourceRebuffers().empty());

    // The decoder stops keeping up. The frames decoded ahead are shown; then the clock runs on
    // past the last of them by more than the late-frame tolerance, the renderer reports its
    // stream in need of rebuffering, and the source holds the player and its audio to buffer.
    renderer->PassFormat()->stalled = true;
    ASSERT_TRUE(PumpUntil([&] { return held() > 0; }, 300));
    ASSERT_FALSE(site->shown.empty());
    const uint32_t lastShown = site->shown.back().frameTime;
    const uint32_t heldAt = audio->clockMs;
    EXPECT_GT(heldAt, lastShown + renderer->GetLateFrameRebufferingTolerance());
    EXPECT_LT(heldAt, lastShown + renderer->GetLateFrameRebufferingTolerance() + 200);
    EXPECT_FALSE(renderer->PassFormat()->rawPacketsEnded);
    const std::vector<std::string> begun = {"BUFBEG", "ReBuffer"};
    EXPECT_EQ(SourceRebuffers(), begun);

    // The source has its packets: the player resumes and the renderer reports the stream
    // satisfied. The decoder keeps up again; frames gone late while it catches up are dropped
    // (and it may lag once more), and the second half is shown whole, in order, to the end.
    renderer->PassFormat()->stalled = false;
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 5000));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    const auto pause = std::find(audioLog.begin(), audioLog.end(), "player.Pause");
    EXPECT_NE(std::find(pause, audioLog.end(), "player.Resume"), audioLog.end());
    const std::vector<std::string> rebuffers = SourceRebuffers();
    ASSERT_GE(rebuffers.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rebuffers.begin(), rebuffers.begin() + 3),
              (std::vector<std::string>{"BUFBEG", "ReBuffer", "BUFEND"}));
    EXPECT_FALSE(renderer->IsBufferingNeeded());
    const std::vector<uint32_t> shown = ShownTimes();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
    const uint32_t from = 10000;
    const auto tail = std::find(shown.begin(), shown.end(), from);
    EXPECT_EQ(std::vector<uint32_t>(tail, shown.end()), FrameTimes(from));
    EXPECT_GT(renderer->Statistics()->framesDropped.load(), 0u);
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
}

TEST_F(VideoRendererRoad, FramesGoThroughAFlipSurfaceAtTheirTimesAndOnByBlitsAfterARevoke)
{
    platform->Preferences()->SetText("VideoBoost\\NoFlip", "0");
    auto* flip = new FakeFlipSurface;
    site->surface->OfferFlip(flip);
    player->defaultScript.content.streamHeaders[0].push_back({"FrameWidth", 16});
    player->defaultScript.content.streamHeaders[0].push_back({"FrameHeight", 8});
    // The frames handed to the flip surface, which takes them up to 200 ms early.
    const auto flipped = [&] {
        std::vector<uint32_t> times;
        for (const FakeFlipSurface::Presented& p : flip->Presents())
            if (p.mode == kVideoSurface2NewFrame && p.buffer != 0)
                times.push_back(p.time);
        return times;
    };
    UseDecodeThread();
    // Before each step of the clock the decode thread has decoded what waits and the pace
    // maker (on its own thread) has taken every decoded frame due before the next step. After
    // the revoke the decode thread enters the blits' scheduler callback: the clock waits until
    // it has run (pumping the scheduler without moving the clock).
    const auto waitForDecodes = beforeStep;
    const std::vector<uint32_t> frames = FrameTimes(0);
    bool revoked = false;
    int callbacksAtRevoke = 0;
    beforeStep = [&, waitForDecodes] {
        waitForDecodes();
        PassThroughVideoRenderer* r = made.empty() ? nullptr : made.front();
        if (!r || !r->PassFormat())
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        if (revoked) {
            while (player->IsPlaying() && r->schedulerCallbacks == callbacksAtRevoke &&
                   std::chrono::steady_clock::now() < deadline) {
                Pump(0);
                std::this_thread::yield();
            }
            return;
        }
        if (!r->IsSurface2Active())
            return;
        const uint32_t soon = audio->clockMs + 20;
        for (;;) {
            CMediaPacket* head = r->PassFormat()->PeekDecoded();
            if (!head || head->time > soon || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::yield();
        }
    };
    PassThroughVideoRenderer* renderer = StartPlaying();
    ASSERT_NE(renderer, nullptr) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return audio->clockMs >= 1000; }));

    // Until now every frame went to the flip surface: the first at the playback time as it
    // began, the others each at its own time; nothing was blitted.
    const std::vector<uint32_t> beforeRevoke = flipped();
    ASSERT_GE(beforeRevoke.size(), 1000 / kFrameStep);
    EXPECT_LE(beforeRevoke[0], 10u);
    EXPECT_EQ(std::vector<uint32_t>(beforeRevoke.begin() + 1, beforeRevoke.end()),
              std::vector<uint32_t>(frames.begin() + 1, frames.begin() + static_cast<long>(beforeRevoke.size())));
    EXPECT_TRUE(site->surface->blts.empty());

    // The site takes the flip surface away and redraws while the pace maker holds no frame: every
    // frame it may take ahead of the clock has reached the flip surface, and the next one waits
    // decoded (on the real clock, at most 5 s).
    const auto idle = [&] {
        CMediaPacket* head = renderer->PassFormat()->PeekDecoded();
        const std::vector<uint32_t> times = flipped();
        return head && head->time > audio->clockMs + 200 && !times.empty() && times.back() + kFrameStep == head->time;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!idle() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(idle());
    QZxEvent revoke;
    revoke.event = SITEEV_SURFACE_MODE_CHANGE;
    revoke.param2 = reinterpret_cast<void*>(uintptr_t{1});
    renderer->HandleEvent(&revoke);
    QZxEvent redraw;
    redraw.event = SITEEV_SURFACE_UPDATE;
    redraw.param1 = static_cast<IQZVideoSurface*>(site->surface);
    renderer->HandleEvent(&redraw);
    callbacksAtRevoke = renderer->schedulerCallbacks;
    revoked = true;
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors.front();

    // The rest came by blits, each when due; no frame was lost and none came twice.
    EXPECT_FALSE(renderer->IsSurface2Active());
    const std::vector<uint32_t> throughFlip = flipped();
    ASSERT_FALSE(site->shown.empty());
    std::vector<uint32_t> all(throughFlip.begin() + 1, throughFlip.end());
    all.insert(all.begin(), 0);
    for (uint32_t t : ShownTimes())
        all.push_back(t);
    EXPECT_EQ(all, frames);
    ExpectShownWhenDue();
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
}

}  // namespace
