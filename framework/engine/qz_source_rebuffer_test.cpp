// Rebuffering, accelerated delivery, preroll and buffer-ahead times, and fast start of the
// source base.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/qz_source.h"
#include "framework/engine/source_test_fixture.h"
#include "framework/engine/stream_records.h"
#include "tests/support/engine/fake_audio_services.h"
#include "tests/support/engine/fake_source_renderers.h"
#include "tests/support/engine/recording_log_writer.h"

namespace engine_test {
namespace {

// Counts entries equal to the whole string; an entry that merely contains it is not counted.
int Count(const std::vector<std::string>& log, const std::string& entry)
{
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// Drives a scripted source through reports, with the host, the clock and the audio session under
// the test's control. The tests read the outcome from the source's state and from the logs of
// source and host.
class SourceRebufferTest : public SourceTest {
protected:
    // A source with an audio stream 1 and a video stream 2, headers delivered.
    ScriptedTestSource* MakeAudioVideoSource()
    {
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"Duration", 20000}}),
                                StreamHeader(2, "video/x-test", {{"Duration", 20000}})};
        ScriptedTestSource* source = MakeSource(script);
        source->DeliverHeaders();
        // Later checks count entries or expect none, so whatever header delivery logged is dropped
        // here.
        source->log.clear();
        // The entry's renderers have not reached their end: only the streams end a rebuffer.
        AddRendererRecord(entry, 1)->secondFlags &= static_cast<uint8_t>(~RendererInfo::kEndTimeReached);
        AddRendererRecord(entry, 2)->secondFlags &= static_cast<uint8_t>(~RendererInfo::kEndTimeReached);
        return source;
    }
    // An audio player on the host whose session reports underflow as the test says.
    FakeAudioPlayer* GiveAudioPlayer()
    {
        CQZAudioPlayer* player = nullptr;
        session.CreateAudioPlayer(player);
        // DoRebufferIfNeeded reaches the session through this player. A test that sets it releases
        // it again with QZReleaseAndNull.
        host->audioPlayer = player;
        return static_cast<FakeAudioPlayer*>(player);
    }

    // Shared by all cases of one test, so a case that changes underflow affects the next unless it
    // is reset.
    FakeAudioSession session;
};

TEST_F(SourceRebufferTest, RebufferStateMachine)
{
    enum Event { AudioShort, AudioFilled, VideoShort, VideoFilled, Underflow, InitialPreroll };
    // pauses and accelerations are running totals since the start of the case, not counts for the
    // one step. That is how a repeated report is shown to add nothing.
    struct Step {
        Event event;
        RebufferStatus expected;
        int pauses;
        int accelerations;
    };
    // bufBeg and bufEnd are totals for the whole case, compared after its last step.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int bufBeg;
        int bufEnd;
    };
    // In the third case short audio sets status 1, then short video sets 2 with one pause, while
    // the acceleration count stays at 1. No filled report follows, so BUFBEG appears once and
    // BUFEND not at all.
    const Case cases[] = {
        {"audio short accelerates, filled ends it", {{AudioShort, 1, 0, 1}, {AudioFilled, 0, 0, 1}}, 0, 1},
        {"video short rebuffers until refilled", {{VideoShort, 2, 1, 0}, {VideoFilled, 0, 1, 0}}, 1, 1},
        {"accelerating then video short", {{AudioShort, 1, 0, 1}, {VideoShort, 2, 1, 1}}, 1, 0},
        {"underflow while accelerating rebuffers", {{AudioShort, 1, 0, 1}, {Underflow, 2, 1, 1}}, 1, 0},
        {"a second video report does not pause again", {{VideoShort, 2, 1, 0}, {VideoShort, 2, 1, 0}}, 1, 0},
        {"initial preroll reached while playing", {{InitialPreroll, 2, 1, 0}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host outlives the source of each case, so its log must start empty for the totals to
        // hold.
        host->log.clear();
        // Both the underflow check and the initial-preroll check do nothing unless the player is
        // playing.
        host->playing = true;
        FakeAudioPlayer* audioPlayer = GiveAudioPlayer();
        // The underflow case leaves this true; without the reset, the first short audio report of
        // a following case would go straight to status 2.
        session.underflow = false;
        ScriptedTestSource* source = MakeAudioVideoSource();
        for (const Step& step : c.steps) {
            switch (step.event) {
            case AudioShort:
                source->ReportRebufferStatus(1, true, 3, 1);
                break;
            case AudioFilled:
                // 3 of 3 is not short, so the report takes the branch that ends the acceleration
                // and logs BUFEND.
                source->ReportRebufferStatus(1, true, 3, 3);
                break;
            case VideoShort:
                source->ReportRebufferStatus(2, false, 4, 1);
                break;
            case VideoFilled:
                source->ReportRebufferStatus(2, false, 4, 4);
                break;
            // 2 of 3 is still short, but status 1 keeps the acceleration from starting again. The
            // change to 2 comes from DoRebufferIfNeeded at the end of the report, which now sees
            // the session about to underflow.
            case Underflow:
                session.underflow = true;
                source->ReportRebufferStatus(1, true, 3, 2);
                break;
            case InitialPreroll:
                // Player time 0 meets the start condition only because the source's delay is no
                // more than 30.
                source->CheckForInitialPrerollRebuffer(0);
                break;
            }
            EXPECT_EQ(source->GetRebufferStatus(), step.expected);
            EXPECT_EQ(host->Count("InternalPause"), step.pauses);
            EXPECT_EQ(host->Count("AccelerateEventsForSource"), step.accelerations);
            // DoRebuffer pauses the player and calls ReBuffer together when there is a player, so
            // the two counts must agree after every step.
            EXPECT_EQ(Count(source->log, "ReBuffer"), step.pauses);
        }
        EXPECT_EQ(Count(source->log, "BUFBEG"), c.bufBeg);
        EXPECT_EQ(Count(source->log, "BUFEND"), c.bufEnd);
        // This clears the host's pointer, which is why the local audioPlayer is kept for closing
        // it in the session.
        QZReleaseAndNull(host->audioPlayer);
        session.CloseAudioPlayer(audioPlayer);
    }
}

TEST_F(SourceRebufferTest, ItsLogLinesNameTheSourceBase)
{
    ScriptedTestSource* source = MakeAudioVideoSource();
    // Capturing starts after the source is set up, so only what the report itself writes is
    // collected.
    ScopedLogCapture capture;
    // Only a short video report from a status other than 2 writes this line; a short audio report
    // takes the other branch.
    source->ReportRebufferStatus(2, false, 4, 1);
    EXPECT_EQ(capture.writer->FileOf("QZSource::ReportRebufferStatus: Rebuffering for video stream"), "qzsrc");
}

TEST_F(SourceRebufferTest, AccelerationStartsAtThePlayerTimeWithFactorTwo)
{
    ScriptedTestSource* source = MakeAudioVideoSource();
    // Must be set before the report, which takes the start of the acceleration from the player
    // time at that moment.
    host->currentPlayTime = 10000;
    source->ReportRebufferStatus(1, true, 3, 1);
    EXPECT_EQ(source->m_ulAccelFactor, 2u);
    struct Case {
        uint32_t time;
        uint32_t expected;
    };
    // From start 10000, 10500 is 500 past and becomes 10000 + 2 * 500 = 11000. 9000 lies before
    // the start and 10000 exactly on it, so both come back unchanged.
    for (const Case& c : {Case{10500, 11000}, Case{9000, 9000}, Case{10000, 10000}})
        EXPECT_EQ(source->CalcAccelDeliveryTime(c.time), c.expected) << c.time;
    // A filled report while accelerating sets the factor to 0, and 10500 then maps to itself.
    source->ReportRebufferStatus(1, true, 3, 3);
    EXPECT_EQ(source->m_ulAccelFactor, 0u);
    EXPECT_EQ(source->CalcAccelDeliveryTime(10500), 10500u);
}

TEST_F(SourceRebufferTest, AVideoRebufferEndsFastStartAndCountsItsTime)
{
    ScriptedTestSource* source = MakeAudioVideoSource();
    // Fast start has to be on beforehand, since DoRebuffer gives the off reason 3 only when it
    // finds it on.
    source->EnterFastStart();
    source->ReportRebufferStatus(2, false, 4, 1);
    EXPECT_FALSE(source->IsFastStartOn());
    EXPECT_EQ(source->m_ulZinteraOffReason, 3u);
    EXPECT_NE(source->m_ulRebufferStartTick, 0u);
    Advance(1500);
    // Asking while stream 2 is still at 1 of 4 returns before the time is added up, so polling
    // does not change the total.
    EXPECT_FALSE(source->IsRebufferDone());
    source->ReportRebufferStatus(2, false, 4, 4);
    EXPECT_EQ(source->GetRebufferStatus(), 0u);
    // The clock moved 1500 between the start of the rebuffer and the filled report, and that span
    // is counted exactly once.
    EXPECT_EQ(source->m_ulRebufferTotalTime, 1500u);
    EXPECT_EQ(source->m_ulRebufferStartTick, 0u);
}

TEST_F(SourceRebufferTest, RenderersThatReachedTheirEndFinishTheRebuffer)
{
    ScriptedTestSource* source = MakeAudioVideoSource();
    // Stream 2 stays at 1 of 4 for the whole test, so the rebuffer can finish only through the
    // source info, not through the streams.
    source->ReportRebufferStatus(2, false, 4, 1);
    EXPECT_FALSE(source->IsRebufferDone());
    AddRendererRecord(entry, 1)->secondFlags |= RendererInfo::kEndTimeReached;
    // One renderer at its end is not enough; the other could still be waiting for data.
    EXPECT_FALSE(source->IsRebufferDone());
    AddRendererRecord(entry, 2)->secondFlags |= RendererInfo::kEndTimeReached;
    EXPECT_TRUE(source->IsRebufferDone());
    // IsRebufferDone left the status at 2. This call resets it and also clears the
    // initial-buffering bit.
    source->InitialBufferingDone();
    EXPECT_EQ(source->GetRebufferStatus(), 0u);
    EXPECT_FALSE(source->GetSourceState() & QZSource::STATE_INITIAL_BUFFERING);
}

TEST_F(SourceRebufferTest, ASourceHeldBackByItsDelayIgnoresReports)
{
    ScriptedTestSource* source = MakeAudioVideoSource();
    source->SetSourceStateBits(QZSource::STATE_HELD_BY_DELAY);
    source->ReportRebufferStatus(2, false, 4, 1);
    source->ReportRebufferStatus(1, true, 3, 1);
    EXPECT_EQ(source->GetRebufferStatus(), 0u);
    // The report is dropped before its numbers are stored, so the record still shows 0, not 4, and
    // no later check can mistake it for a shortage.
    EXPECT_EQ(source->LookupStreamInfo(2)->bufferingNeeded, 0);
    // An empty log proves that neither BUFBEG nor ReBuffer was reached.
    EXPECT_TRUE(source->log.empty());
    EXPECT_EQ(host->Count("InternalPause"), 0);
}

TEST_F(SourceRebufferTest, OutOfPacketsRebuffersOnlyForAShortVideoStream)
{
    ScriptedTestSource* source = MakeAudioVideoSource();
    STREAM_INFO* video = source->LookupStreamInfo(2);
    EXPECT_FALSE(source->ShouldRebufferOnOOP(nullptr));
    // No report has come for the stream yet, so its needed value is 0 and running out of packets
    // does not count as a shortage.
    EXPECT_FALSE(source->ShouldRebufferOnOOP(video));
    video->bufferingNeeded = 4;
    video->bufferingAvailable = 2;
    source->m_bAudioRebuffer = false;
    EXPECT_TRUE(source->ShouldRebufferOnOOP(video));
    // The numbers stay at 2 of 4; only the audio mark changes, which shows that it alone
    // suppresses the rebuffer.
    source->m_bAudioRebuffer = true;
    EXPECT_FALSE(source->ShouldRebufferOnOOP(video));
}

TEST_F(SourceRebufferTest, InitialPrerollCheckNeedsPlayAndTheStartTime)
{
    struct Case {
        const char* what;
        bool playing;
        uint32_t playerTime;
        uint32_t extraBits;
        bool rebuffers;
        // Defaulted so that only the last row has to name it.
        bool done = false;
    };
    // The blocked rows other than the 4969 one use 6000, well past the delay of 5000, so only the
    // condition each names can hold the rebuffer back.
    const Case cases[] = {
        {"start reached", true, 4970, 0, true},
        {"30 ms before the start", true, 4969, 0, false},
        {"not playing", false, 6000, 0, false},
        {"part of the next group", true, 6000, QZSource::STATE_PART_OF_NEXT_GROUP, false},
        {"delay-only source", true, 6000, QZSource::STATE_DELAY_ONLY, false},
        // A source that has read all its packets (as after a seek near the end) has nothing
        // left to buffer: a rebuffer would never end.
        {"source done", true, 6000, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTestSource* source = MakeAudioVideoSource();
        source->m_ulDelay = 5000;
        source->sourceDone = c.done;
        source->SetSourceStateBits(c.extraBits);
        host->playing = c.playing;
        source->CheckForInitialPrerollRebuffer(c.playerTime);
        // Compares two truth values: status 2 must appear exactly in the rows that expect a
        // rebuffer.
        EXPECT_EQ(source->GetRebufferStatus() == 2, c.rebuffers);
    }
}

using SourcePrerollTest = SourceTest;

TEST_F(SourcePrerollTest, MinimumPrerollAndLatencyThreshold)
{
    struct Case {
        const char* what;
        std::vector<std::vector<ScriptedProperty>> headers;
        uint32_t playerMinimum;
        uint32_t preroll;
        uint32_t threshold;
    };
    // In the last row stream 1 sets preroll 1900 with extra 900, then stream 2 raises the preroll
    // to 3000 and resets the extra to 0, giving 3000 + 300 = 3300. Keeping the old extra would
    // give 3900. With a player minimum of 6000, 2000 + 300 grows by the gap of 4000 to 6300.
    const Case cases[] = {
        {"post-decode delay below 300", {StreamHeader(1, "a/x", {{"Preroll", 4000}, {"PostDecodeDelay", 200}})}, 0,
         4200, 4500},
        {"post-decode delay above 300", {StreamHeader(1, "a/x", {{"Preroll", 4000}, {"PostDecodeDelay", 500}})}, 0,
         4500, 5000},
        {"no streams", {}, 0, 0, 1500},
        {"player minimum above the streams", {StreamHeader(1, "a/x", {{"Preroll", 2000}})}, 6000, 6000, 6300},
        {"largest stream sets the extra",
         {StreamHeader(1, "a/x", {{"Preroll", 1000}, {"PostDecodeDelay", 900}}),
          StreamHeader(2, "v/x", {{"Preroll", 3000}})},
         0, 3000, 3300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScript script;
        script.streamHeaders = c.headers;
        ScriptedTestSource* source = MakeSource(script);
        source->DeliverHeaders();
        // Set after the headers are delivered and before the call under test, which asks the
        // player for it.
        host->minimumPreroll = c.playerMinimum;
        EXPECT_EQ(source->SetMinimumPreroll(), QZR_OK);
        EXPECT_EQ(source->m_ulMaxPreroll, c.preroll);
        EXPECT_EQ(source->m_ulMaxLatencyThreshold, c.threshold);
    }
}

TEST_F(SourcePrerollTest, PalomirTime)
{
    struct Case {
        const char* what;
        uint32_t duration;
        uint32_t playerTime;
        uint32_t palomirTime;
        uint32_t bitRate;
        bool palomir;
        bool entireClip;
        uint32_t expected;
        bool limited;
    };
    // At 64000 bits per second the cap is 500000 / 8000 = 62 s. A 40 s clip counts as 41 s and
    // fits; a 100 s clip counts as 101 s and is cut to 62 s, which sets the limited mark. At
    // 1000000 the cap is 4 s, so the 10 s floor applies, unmarked because the whole clip was not
    // wanted.
    const Case cases[] = {
        {"preference below the clip", 40000, 0, 10, 128000, true, false, 10000, false},
        {"memory cap below 10 s", 40000, 0, 10, 1000000, true, false, 10000, false},
        {"whole clip wanted", 40000, 0, 10, 64000, true, true, 41000, false},
        {"whole clip cut by memory", 100000, 0, 10, 64000, true, true, 62000, true},
        {"clip end near", 40000, 25000, 30, 8000, true, false, 16000, false},
        {"preference 0", 40000, 0, 0, 8000, true, false, 10000, false},
        {"no duration", 0, 0, 20, 8000, true, false, 20000, false},
        {"buffered play uses its own time", 0, 0, 20, 8000, false, false, 12000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTestSource* source = MakeSource({});
        source->m_ulDuration = c.duration;
        host->currentPlayTime = c.playerTime;
        source->m_ulPalomirTime = c.palomirTime;
        // Differs from each palomirTime in the table, so the 12000 of the last row can only come
        // from this field.
        source->m_ulBufferedPlayTime = 12;
        source->m_ulTotalAvgBitRate = c.bitRate;
        source->m_bIsPalomir = c.palomir;
        source->m_bPalomirEntireClip = c.entireClip;
        EXPECT_EQ(source->GetPalomirTime(), c.expected);
        EXPECT_EQ(source->m_bPalomirLimited, c.limited);
    }
}

TEST_F(SourcePrerollTest, PreferencesOfBufferingAhead)
{
    // Preferences are stored as text and must be in place before ReadPreferences, which turns them
    // into the numbers checked below.
    platform->Preferences()->SetText("PalomirTime", "25");
    platform->Preferences()->SetText("PalomirEntireClip", "1");
    ScriptedTestSource* source = MakeSource({});
    source->ReadPreferences();
    EXPECT_EQ(source->m_ulPalomirTime, 25u);
    // Without its own preference the buffered-play time follows the Palomir time.
    EXPECT_EQ(source->m_ulBufferedPlayTime, 25u);
    EXPECT_TRUE(source->m_bPalomirEntireClip);
}

// Tests of the pushdown check and of turning fast start on or off. They build on the audio-video
// source and add renderers and audio streams whose fill levels the test sets.
class SourceFastStartTest : public SourceRebufferTest {
protected:
    // An initialised audio-video source whose entry's renderers are set up, fast start on.
    ScriptedTestSource* MakeFastStartSource()
    {
        ScriptedTestSource* source = MakeAudioVideoSource();
        // Marks the entry's renderers as set up; NotInitialisedReportsStatusOne skips this helper
        // and gets status 1 instead of a measurement.
        entry.m_ulState |= SourceInfo::STATE_RENDERERS_INITIALIZED;
        // More than a query: after a successful call fast start is on, as FastStartRefusals checks
        // with IsFastStartOn.
        EXPECT_TRUE(source->CanBeFastStarted());
        return source;
    }
    // An audio stream in the host's audio player made from the source's header of stream 1.
    FakeAudioStream* AddAudioStream(ScriptedTestSource* source, FakeAudioPlayer* player, uint32_t writtenUntil)
    {
        // The header ties the audio stream to this source; a stream built with another header, or
        // with null, is passed over by the measurement.
        auto* stream = new FakeAudioStream(source->LookupStreamInfo(1)->header);
        stream->writtenUntilMs = writtenUntil;
        player->AddStream(stream);
        return stream;
    }
};

TEST_F(SourceFastStartTest, AudioPushDownMeasuredThroughTheWriteProbe)
{
    FakeAudioPlayer* audioPlayer = GiveAudioPlayer();
    ScriptedTestSource* source = MakeFastStartSource();
    auto* renderer = new FakePushdownRenderer;
    // Plenty for the video side, so the outcome of both checks below hangs on the audio stream
    // alone.
    renderer->pushdownMs = 200;
    source->MakeStreams(renderer->AsUnknown());
    host->currentPlayTime = 1000;
    // Written up to 1100 at play time 1000 means 100 ms in hand, which is too little for the first
    // check.
    AddAudioStream(source, audioPlayer, 1100);
    // An audio stream of another source is not looked at.
    auto* foreign = new FakeAudioStream(nullptr);
    // Counted by mistake, this would put 89000 ms in hand and the first check would pass.
    foreign->writtenUntilMs = 90000;
    audioPlayer->AddStream(foreign);

    uint16_t status = 0;
    uint16_t percent = 0;
    EXPECT_EQ(source->IsFaststartPushdownFullfilled(status, percent), QZR_FAIL);
    EXPECT_EQ(status, 2);
    // In m_ulPushdownDone, 1 stands for audio and 2 for video, so 2 says that video is satisfied
    // and audio is not. The video test below expects 3 when both are.
    EXPECT_EQ(source->m_ulPushdownDone, 2u);

    // Index 0 is the source's own stream, because it was added before the foreign one. It now has
    // 150 ms in hand, which is enough.
    static_cast<FakeAudioStream*>(audioPlayer->streams[0])->writtenUntilMs = 1150;
    EXPECT_EQ(source->IsFaststartPushdownFullfilled(status, percent), QZR_OK);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(source->m_unHighestPercent, 100);
    // A fulfilled pushdown also ends the initial buffering of the source.
    EXPECT_FALSE(source->GetSourceState() & QZSource::STATE_INITIAL_BUFFERING);
    EXPECT_TRUE(source->FastStartPrerequisitesFullfilled(status, percent));
    QZReleaseAndNull(host->audioPlayer);
}

TEST_F(SourceFastStartTest, VideoPushDownFromTheRenderersGauges)
{
    struct Case {
        const char* what;
        bool hasGauge;
        uint32_t pushdownMs;
        uint32_t frames;
        bool quickSeek;
        bool postSeek;
        bool hasAudio;
        QZRESULT expected;
        uint32_t pushdownDone;
    };
    // 90 ms passes and 89 fails, which pins the limit for video. With quick seek a single queued
    // frame passes at only 10 ms, while a post-seek mark fails even at 500 ms. Without a gauge the
    // result depends on whether an audio stream was examined.
    const Case cases[] = {
        {"gauge holds enough", true, 90, 3, false, false, false, QZR_OK, 3},
        // Video present but short: the missing audio counts as satisfied.
        {"gauge short", true, 89, 3, false, false, false, QZR_FAIL, 1},
        {"quick seek takes one queued frame", true, 10, 1, true, false, false, QZR_OK, 3},
        {"post-seek mark stops the walk", true, 500, 3, false, true, false, QZR_FAIL, 1},
        {"no gauge and no audio", false, 0, 0, false, false, false, QZR_FAIL, 0},
        {"no gauge with examined audio", false, 0, 0, false, false, true, QZR_OK, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAudioPlayer* audioPlayer = GiveAudioPlayer();
        host->quickSeek = c.quickSeek;
        ScriptedTestSource* source = MakeFastStartSource();
        auto* renderer = new FakePushdownRenderer;
        renderer->hasGauge = c.hasGauge;
        renderer->pushdownMs = c.pushdownMs;
        renderer->queuedFrames = c.frames;
        // The test's own reference, given back by Release at the end of the case, keeps the
        // renderer alive through the checks.
        renderer->AddRef();
        ASSERT_EQ(source->MakeStreams(renderer->AsUnknown()), QZR_OK);
        // An ASSERT, because the post-seek row writes through this pointer and must not go on with
        // null.
        ASSERT_NE(source->StreamObject(2), nullptr);
        if (c.postSeek)
            source->StreamObject(2)->postSeekMark = 1;
        if (c.hasAudio)
            AddAudioStream(source, audioPlayer, 500);
        uint16_t status = 0;
        uint16_t percent = 0;
        EXPECT_EQ(source->IsFaststartPushdownFullfilled(status, percent), c.expected);
        EXPECT_EQ(source->m_ulPushdownDone, c.pushdownDone);
        // Status 4 goes with a fulfilled pushdown and 2 with one still under way.
        EXPECT_EQ(status, c.expected == QZR_OK ? 4 : 2);
        renderer->Release();
        QZReleaseAndNull(host->audioPlayer);
        session.CloseAudioPlayer(audioPlayer);
        // The host is shared by the cases and by nothing reset, so the setting is put back.
        host->quickSeek = false;
    }
}

TEST_F(SourceFastStartTest, NotInitialisedReportsStatusOne)
{
    ScriptedTestSource* source = MakeAudioVideoSource();
    uint16_t status = 0;
    // Starts at 7 so that the 0 expected below proves the call wrote it.
    uint16_t percent = 7;
    // QZR_OK here does not mean that the pushdown is fulfilled; a caller has to look at the
    // status, which is 1.
    EXPECT_EQ(source->IsFaststartPushdownFullfilled(status, percent), QZR_OK);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(percent, 0);
}

TEST_F(SourceFastStartTest, FastStartRefusals)
{
    struct Case {
        const char* what;
        bool playerAllows;
        uint32_t serverSetting;
        bool rob;
        bool on;
        uint32_t reason;
    };
    // The expected reason shows who refused: 10 is the host's own, 2 comes with server setting 2,
    // and 8 with a ROB presentation under server setting 1. An allowed start leaves 0.
    const Case cases[] = {
        {"allowed", true, 0, false, true, 0},
        {"player refuses", false, 0, false, false, 10},
        {"server disabled", true, 2, false, false, 2},
        {"ROB presentation", true, 1, true, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTestSource* source = MakeAudioVideoSource();
        host->canBeFastStarted = c.playerAllows;
        // The player's reason is the source's only when the player refuses.
        host->fastStartOffReason = 10;
        host->robPresentation = c.rob;
        // Set before CanBeFastStarted, which weighs it together with the host's answers.
        source->m_ulServerZinteraSetting = c.serverSetting;
        EXPECT_EQ(source->CanBeFastStarted(), c.on);
        EXPECT_EQ(source->IsFastStartOn(), c.on);
        EXPECT_EQ(source->m_ulZinteraOffReason, c.reason);
    }
}

TEST_F(SourceFastStartTest, RampTimeNotedWhenTheStatusReachesFour)
{
    ScriptedTestSource* source = MakeFastStartSource();
    // The ramp is measured from this tick, so it is set to the present before the clock moves on
    // by 750.
    source->m_ulZinteraStateTick = GetTickCount();
    Advance(750);
    // The state is written directly, without a real pushdown, so the test covers only how
    // FastStartUpdateInfo notes the time.
    source->m_unZinteraState = 4;
    source->FastStartUpdateInfo();
    EXPECT_TRUE(source->m_bZinteraReached);
    EXPECT_EQ(source->m_ulZinteraRampTime, 750u);
}

} // namespace
} // namespace engine_test
