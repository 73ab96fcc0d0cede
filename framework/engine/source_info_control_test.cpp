// Playback control of a source entry: begin, pause, seek with its hold past the clip's end,
// stop, reset, the track operations and the changes of delay and duration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/event_list.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_entry_test_fixture.h"
#include "framework/engine/stream_records.h"
#include "framework/engine/time_sync_callback.h"

namespace engine_test {
namespace {

// The tests drive an entry through the fixture's fake host, source and renderers, and read the
// calls these have logged.
class EntryControlTest : public SourceEntryTest {
protected:
    // Gives an entry with its renderers set up and a playing host. The renderers are still in the
    // begin list, so a test that needs them begun calls BeginAll as well.
    SourceInfo* ReadyEntry(SourceScript script = AudioVideoScript())
    {
        SourceInfo* entry = MakeEntry(std::move(script));
        EXPECT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
        host->playing = true;
        return entry;
    }
};

TEST_F(EntryControlTest, BeginAndPauseReachTheSourceAndTheBegunRenderers)
{
    SourceInfo* entry = ReadyEntry();
    FakeRenderer* audio = hooks.Last("ew");
    // Set-up begins the source; renderers still in the begin list wait for the player.
    EXPECT_TRUE(Logged(SourceOf(entry)->log, "DoResume"));
    EXPECT_EQ(audio->Count("OnBegin"), 0);

    // Takes the renderers out of the begin list, which is what lets the next Begin reach them with
    // OnBegin.
    host->BeginAll();
    host->currentPlayTime = 700;
    EXPECT_EQ(entry->Begin(), QZR_OK);
    EXPECT_EQ(audio->Calls("OnBegin"), std::vector<std::string>{"OnBegin 700"});
    // One call for each of the two streams, audio and video.
    EXPECT_EQ(host->Count("CheckForPacketTimeOffsetUpdate"), 2);
    // Before the player has begun its sources, or while it seeks, no renderer is begun.
    for (bool started : {false, true}) {
        // The first round has sources not started and no seek; the second has them started but a
        // seek in progress. Each blocks OnBegin by a different half of the condition.
        host->sourcesStarted = started;
        host->seekInProgress = started;
        EXPECT_EQ(entry->Begin(), QZR_OK);
    }
    EXPECT_EQ(audio->Count("OnBegin"), 1);
    host->seekInProgress = false;

    host->audioTime = 700;
    // A time sync leaves the callback pending, so that the pause has something to cancel.
    ASSERT_EQ(entry->OnTimeSync(700), QZR_OK);
    RendererInfo* info = entry->LookupRendererInfo(1);
    ASSERT_TRUE(info->timeSyncCallback->IsPending());
    host->currentPlayTime = 800;
    EXPECT_EQ(entry->Pause(), QZR_OK);
    EXPECT_TRUE(Logged(SourceOf(entry)->log, "DoPause"));
    EXPECT_EQ(audio->Calls("OnPause"), std::vector<std::string>{"OnPause 800"});
    EXPECT_FALSE(info->timeSyncCallback->IsPending());
    EXPECT_TRUE(info->firstFlags & RendererInfo::kFirstTimeSyncDue);
}

// The records are first put into the state of a stream that has ended, so the checks below show
// that the seek itself resets them.
TEST_F(EntryControlTest, SeekPreparesEveryRendererForTheNewTime)
{
    SourceInfo* entry = ReadyEntry();
    host->BeginAll();
    RendererInfo* info = entry->LookupRendererInfo(1);
    // Any value but -1 will do here: the seek has to bring it back to -1, the mark for no event
    // yet.
    info->lastEventTime = 3000;
    info->secondFlags |= RendererInfo::kEndTimeReached | RendererInfo::kEndOfPacketsSent;
    entry->m_ulState |= SourceInfo::STATE_DONE;
    host->seekFromTime = 2000;
    host->seekToTime = 5000;
    host->currentPlayTime = 5000;

    EXPECT_EQ(entry->Seek(5000, true), QZR_OK);
    EXPECT_EQ(hooks.Last("ew")->Calls("OnPreSeek"), std::vector<std::string>{"OnPreSeek 2000 5000"});
    EXPECT_EQ(hooks.Last("twx")->Calls("OnPreSeek"), std::vector<std::string>{"OnPreSeek 2000 5000"});
    EXPECT_FALSE(entry->IsDone());
    EXPECT_EQ(info->lastEventTime, -1);
    // 1 marks a seek in a clip that is not live; the live test below expects 3.
    EXPECT_EQ(info->seekState, 1u);
    EXPECT_EQ(info->nextTimeSyncTime, 5000u);
    // BeginAll had emptied the list, so it is the seek that entered the renderer again.
    EXPECT_TRUE(info->firstFlags & RendererInfo::kInBeginList);
    EXPECT_TRUE(info->firstFlags & RendererInfo::kFirstPacketAfterSeekToNote);
    EXPECT_FALSE(info->secondFlags & (RendererInfo::kEndTimeReached | RendererInfo::kEndOfPacketsSent));
    EXPECT_EQ(entry->m_unFirstPacketBits, SourceInfo::FIRST_PACKET_SKIP);
    EXPECT_EQ(info->stream->postSeekMark & 1, 1u);

    // A seek before a source that is held back by its delay does nothing.
    SourceOf(entry)->SetSourceStateBits(QZSource::STATE_HELD_BY_DELAY);
    // The target 1000 lies before the delay of 8000 and the source has no clip start time, so the
    // count of OnPreSeek stays at the 1 from the seek above.
    SourceOf(entry)->m_ulDelay = 8000;
    EXPECT_EQ(entry->Seek(1000, false), QZR_OK);
    EXPECT_EQ(hooks.Last("ew")->Count("OnPreSeek"), 1);
}

// Both cases use the same host times, so the difference in the expected calls comes from the
// record control alone.
TEST_F(EntryControlTest, ALiveSeekGoesFromThePausePointUnlessARecordingPlaysItBack)
{
    struct Case {
        bool recordControlActive;
        const char* preSeek;
    };
    // The begin offset of 250 is added each time. From the pause point that gives 1000 + 250 =
    // 1250 and 1250 + 300 = 1550; for the recording 2000 + 250 = 2250 and 5000 + 250 = 5250.
    const Case cases[] = {
        {false, "OnPreSeek 1250 1550"},
        {true, "OnPreSeek 2250 5250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordControlActive);
        SourceInfo* entry = ReadyEntry();
        host->BeginAll();
        SourceOf(entry)->SetSourceStateBits(QZSource::STATE_LIVE);
        SourceOf(entry)->m_bRecordControlActive = c.recordControlActive;
        entry->LookupRendererInfo(1)->beginOffset = 250;
        host->seekFromTime = 2000;
        host->seekToTime = 5000;
        host->livePausePlaybackTime = 1000;
        host->livePauseDuration = 300;

        EXPECT_EQ(entry->Seek(5000, true), QZR_OK);
        EXPECT_EQ(hooks.Last("ew")->Calls("OnPreSeek"), std::vector<std::string>{c.preSeek});
        EXPECT_EQ(entry->LookupRendererInfo(1)->seekState, 3u);
    }
}

// Each case seeks a fresh single-stream entry with no delay, so a hold shows as the clip end less
// one: 8000 gives 7999.
TEST_F(EntryControlTest, ASeekPastTheClipEndHoldsTheLastFrameOnlyWithAClipEnd)
{
    struct Case {
        const char* what;
        uint32_t clipEnd;
        uint32_t fillMode;
        uint32_t target;
        uint32_t newTime;
    };
    // The first case is the only one that holds. Each of the others fails one condition: the
    // target is before the end, the fill mode is 0, the host shows no element, or there is no clip
    // end.
    const Case cases[] = {
        {"fill 2 past the end", 8000, 2, 9000, 7999},
        {"fill 2 before the end", 8000, 2, 7000, 7000},
        {"no fill mode", 8000, 0, 9000, 9000},
        {"fill 1 shown by nothing", 8000, 1, 9000, 9000},
        // Without a clip end there is no last frame to hold: no wrap to 0xFFFFFFFF.
        {"fill 2 without a clip end", 0, 2, 9000, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela")};
        // The headers are delivered by hand below, so that the fill mode and play times are in
        // place before the entry sees them.
        SourceInfo* entry = MakeEntry(script, false);
        entry->m_ulFillMode = c.fillMode;
        SourceOf(entry)->SetPlayTimes(0, c.clipEnd, 0, 0);
        SourceOf(entry)->DeliverHeaders();
        SourceOf(entry)->m_ulEndTime = c.clipEnd;
        ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
        host->seekToTime = c.target;
        EXPECT_EQ(entry->Seek(c.target, false), QZR_OK);
        EXPECT_EQ(hooks.Last("ew")->Calls("OnPreSeek"),
                  std::vector<std::string>{"OnPreSeek 0 " + std::to_string(c.newTime)});
        // In this table the new time differs from the target exactly when the frame is held, so
        // the comparison doubles as the expected hold bit.
        EXPECT_EQ((entry->m_unRepeatBits & SourceInfo::REPEAT_HOLD_AFTER_SEEK) != 0, c.newTime != c.target);
    }
}

// Covers what an ordinary stop takes down, that repeating it does not report again, and that a
// persistent entry ignores it.
TEST_F(EntryControlTest, StopEndsTheRenderersAndTellsTheGroupOnce)
{
    SourceInfo* entry = ReadyEntry();
    // Registered first, so that the empty list of registered sources below proves that the stop
    // unregistered the entry.
    ASSERT_EQ(entry->Register(), QZR_OK);
    EXPECT_EQ(entry->Stop(END_CODE_STOPPED), QZR_OK);
    for (FakeRenderer* renderer : {hooks.Last("ew"), hooks.Last("twx")})
        EXPECT_EQ(renderer->Count("EndStream"), 1);
    // BeginAll was not called, so both renderers are still in the begin list and each has to be
    // taken out.
    EXPECT_EQ(host->Count("RemoveFromPendingList"), 2);
    EXPECT_EQ(host->Count("GroupTrackStopped 0 0"), 1);
    EXPECT_TRUE(host->bandwidthManager->GetRegisteredSources().empty());
    EXPECT_FALSE(entry->AreRenderersInitialized());
    EXPECT_EQ(entry->Stop(END_CODE_STOPPED), QZR_OK);
    // The first stop cleared the pending bit, so the second has nothing left to tell the group.
    EXPECT_EQ(host->Count("GroupTrackStopped"), 1);

    // A persistent entry survives every end code but the removal.
    SourceInfo* persistent = ReadyEntry();
    persistent->m_ulState |= SourceInfo::STATE_PERSISTENT;
    EXPECT_EQ(persistent->Stop(END_CODE_STOPPED), QZR_OK);
    EXPECT_EQ(hooks.Last("ew")->Count("EndStream"), 0);
    EXPECT_TRUE(persistent->AreRenderersInitialized());
    // The removal code is the one that gets through to the renderers while the persistent bit is
    // set.
    EXPECT_EQ(persistent->Stop(END_CODE_REMOVED), QZR_OK);
    EXPECT_EQ(hooks.Last("ew")->Count("EndStream"), 1);
    // With the bit cleared, an ordinary end code works on this entry again when it is cleaned up
    // later.
    persistent->m_ulState &= ~SourceInfo::STATE_PERSISTENT;
}

// Compares the two ways through Reset: the ordinary entry's renderer record is gone afterwards,
// the persistent one's is kept and re-entered in the begin list.
TEST_F(EntryControlTest, ResetDropsTheRenderersOrRestartsAPersistentOne)
{
    SourceInfo* entry = ReadyEntry();
    host->BeginAll();
    RendererInfo* info = entry->LookupRendererInfo(1);
    // This event belongs to no renderer and has to survive; the one at 200 belongs to the entry's
    // renderer and must go with it. That leaves a count of 1.
    host->events.InsertEvent(new CQZEvent(nullptr, 100));
    auto* queued = new CQZEvent(nullptr, 200);
    queued->rendererInfo = info;
    host->events.InsertEvent(queued);
    EXPECT_EQ(entry->Reset(), QZR_OK);
    EXPECT_EQ(entry->LookupRendererInfo(1), nullptr);
    EXPECT_EQ(host->events.GetCount(), 1);

    SourceInfo* persistent = ReadyEntry();
    persistent->m_ulState |= SourceInfo::STATE_PERSISTENT | SourceInfo::STATE_DONE;
    // Empties the begin list, so that finding the renderer in it after the reset shows that the
    // reset put it back.
    host->BeginAll();
    EXPECT_EQ(persistent->Reset(), QZR_OK);
    ASSERT_NE(persistent->LookupRendererInfo(1), nullptr);
    EXPECT_TRUE(persistent->LookupRendererInfo(1)->firstFlags & RendererInfo::kInBeginList);
    EXPECT_FALSE(persistent->IsDone());
    EXPECT_EQ(hooks.Last("ew")->Count("EndStream"), 0);
    persistent->m_ulState &= ~SourceInfo::STATE_PERSISTENT;
}

// Follows one track through stop, repeated stop, a new begin and the set-up that completes it,
// checking the active count on the way.
TEST_F(EntryControlTest, StopTrackLowersTheActiveCountOnlyForACountedEntry)
{
    SourceInfo* entry = ReadyEntry();
    // Two active sources, so that lowering the count for this entry leaves 1 and a wrong second
    // decrement would show as 0.
    host->activeSources = 2;
    EXPECT_EQ(entry->StopTrack(), QZR_OK);
    EXPECT_EQ(host->activeSources, 1);
    // Reset clears the done bit on its way, so this also checks that the entry is marked done
    // after the reset.
    EXPECT_TRUE(entry->IsDone());
    EXPECT_FALSE(entry->m_ulState & SourceInfo::STATE_COUNTED_ACTIVE);
    // A second stop does not lower the count again (it would wrap to 65535 from 0).
    EXPECT_EQ(entry->StopTrack(), QZR_OK);
    EXPECT_EQ(host->activeSources, 1);
    // A stopped track's source does no work.
    uint16_t count = 0;
    bool buffering = false;
    uint16_t lowest = 100;
    EXPECT_EQ(entry->ProcessIdle(count, buffering, lowest, 0, 0), QZR_OK);
    EXPECT_EQ(count, 0);

    // Beginning the track again re-sets up its source and begins after a seek to now.
    host->currentPlayTime = 4000;
    EXPECT_EQ(entry->BeginTrack(), QZR_OK);
    EXPECT_TRUE(Logged(SourceOf(entry)->log, "ReSetup"));
    EXPECT_EQ(entry->m_ulSeekTarget, 4000u);
    EXPECT_TRUE(entry->m_unRepeatBits & SourceInfo::REPEAT_BEGIN_AFTER_SEEK);
    // The first call cleared the stopped bit and the source is not paused, so a second begin has
    // nothing to act on.
    EXPECT_EQ(entry->BeginTrack(), QZR_FAIL);
    // The seek that begins it counts the entry as active again.
    ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
    EXPECT_TRUE(entry->m_ulState & SourceInfo::STATE_COUNTED_ACTIVE);
    EXPECT_EQ(host->activeSources, 2);
    EXPECT_FALSE(entry->m_unRepeatBits & SourceInfo::REPEAT_BEGIN_AFTER_SEEK);
    EXPECT_TRUE(Logged(SourceOf(entry)->log, "DoSeek 4000"));
}

TEST_F(EntryControlTest, APausedTrackBeginsLaterByThePauseLength)
{
    SourceInfo* entry = ReadyEntry();
    host->currentPlayTime = 1000;
    EXPECT_EQ(entry->PauseTrack(), QZR_OK);
    EXPECT_EQ(entry->m_ulPausedTrackTime, 1000u);
    host->currentPlayTime = 2500;
    EXPECT_EQ(entry->BeginTrack(), QZR_OK);
    // The pause lasted from 1000 to 2500 and the delay was 0, which gives 1500.
    EXPECT_EQ(entry->m_pSource->m_ulDelay, 1500u);
    EXPECT_EQ(entry->SeekTrack(3000), QZR_NOTIMPL);
}

// The source is asked for the new delay and the entry for the new duration; both have to arrive in
// the renderers, the stream records and the queued event.
TEST_F(EntryControlTest, DelayAndDurationChangesReachTheRenderersAndTheirEvents)
{
    // Set before the entry is made, because the renderers are created during its set-up and must
    // answer for IQZUpdateProperties from then on.
    hooks.configure = [](FakeRenderer* pRenderer) { pRenderer->answersUpdateProperties = true; };
    SourceInfo* entry = ReadyEntry();
    RendererInfo* info = entry->LookupRendererInfo(1);
    auto* queued = new CQZEvent(nullptr, 200);
    queued->rendererInfo = info;
    host->events.InsertEvent(queued);

    EXPECT_EQ(entry->m_pSource->UpdateDelay(3000), QZR_OK);
    // The clip start of 0 less the new delay. The renderer gets 3000 because that is the change
    // from the old delay of 0.
    EXPECT_EQ(queued->timeOffset, -3000);
    EXPECT_EQ(hooks.Last("ew")->Count("UpdatePacketTimeOffset 3000"), 1);
    EXPECT_EQ(info->streamInfo->delay, 3000u);
    EXPECT_EQ(info->endTime, entry->GetActiveDuration());
    EXPECT_EQ(host->Count("AdjustPresentationTime"), 1);

    entry->UpdateDuration(7000);
    // The override set by UpdateDuration decides the active duration from here on.
    EXPECT_EQ(entry->GetActiveDuration(), 7000u);
    EXPECT_EQ(entry->m_ulLongestStreamDuration, 7000u);
    EXPECT_EQ(info->endTime, 7000u);
    EXPECT_EQ(hooks.Last("twx")->Calls("UpdatePlayTimes").size(), 1u);
    EXPECT_EQ(host->Count("AdjustPresentationTime"), 2);
}

// The first call comes without the waiting bit and must leave the count alone. Of the two calls
// after the bit is set, only one may lower it, or the count would go below 0.
TEST_F(EntryControlTest, AResumedSourceLeavesTheCountOfSourcesToResume)
{
    SourceInfo* entry = ReadyEntry();
    host->sourcesToResume = 1;
    entry->Resumed();
    EXPECT_EQ(host->sourcesToResume, 1);
    entry->m_ulState |= SourceInfo::STATE_WAITING_FOR_RESUME;
    entry->Resumed();
    entry->Resumed();
    EXPECT_EQ(host->sourcesToResume, 0);
}

} // namespace
} // namespace engine_test
