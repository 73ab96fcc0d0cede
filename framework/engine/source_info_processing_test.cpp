// Per-pass work and time syncs of a source entry: events into the player's list, buffering,
// stream ends, live start times and the spacing of time syncs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/event_list.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_entry_test_fixture.h"
#include "framework/engine/stream_records.h"
#include "framework/engine/time_sync_callback.h"
#include "framework/runtime/qz_url.h"

namespace engine_test {
namespace {

class EntryProcessingTest : public SourceEntryTest {
protected:
    // An entry whose renderers are set up, on a playing player; its source reports itself
    // ready unless the test changes that.
    SourceInfo* ReadyEntry(SourceScript script)
    {
        SourceInfo* entry = MakeEntry(std::move(script));
        SourceOf(entry)->useScriptedStatus = true;
        EXPECT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
        host->playing = true;
        EventsAtPacketTimes(entry);
        return entry;
    }
    // Nothing to buffer ahead: events come at their packets' times.
    static void EventsAtPacketTimes(SourceInfo* pEntry)
    {
        for (auto it = pEntry->GetRendererMap()->Begin(); it != pEntry->GetRendererMap()->End(); ++it) {
            QZBufferingState& state = static_cast<RendererInfo*>(*it)->streamInfo->bufferingState;
            state.minBufferingMs = 0;
            state.minBufferingBytes = 0;
        }
    }
    QZRESULT Pass(SourceInfo* pEntry)
    {
        count = 0;
        buffering = false;
        lowest = 100;
        return pEntry->ProcessIdle(count, buffering, lowest, 0, 0);
    }
    // The (packet time, event time) of the events in the player's list, in order.
    std::vector<std::pair<uint32_t, uint32_t>> Events()
    {
        std::vector<std::pair<uint32_t, uint32_t>> times;
        for (CQZSimpleList::Position pos = host->events.GetHeadPosition(); pos; pos = pos->next) {
            auto* event = static_cast<CQZEvent*>(pos->item);
            times.emplace_back(event->packet->GetTime(), event->time);
        }
        return times;
    }

    uint16_t count = 0;
    bool buffering = false;
    uint16_t lowest = 100;
};

using Times = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(EntryProcessingTest, OneEventPerStreamAndPassWhoseTimesNeverGoBack)
{
    SourceScript script = AudioVideoScript();
    script.packets = {{1, 1000, 100}, {2, 500, 100}, {1, 900, 100}, {1, 1100, 100}};
    SourceInfo* entry = ReadyEntry(script);
    ScriptedTestSource* source = SourceOf(entry);

    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_EQ(source->getEventCalls[1], 1);
    EXPECT_EQ(source->getEventCalls[2], 1);
    EXPECT_EQ(Events(), (Times{{500, 500}, {1000, 1000}}));
    EXPECT_EQ(entry->LookupRendererInfo(1)->queuedEvents, 1);

    // The packet at 900 is handed on at 1000, the last time of its renderer.
    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_EQ(Events(), (Times{{500, 500}, {1000, 1000}, {900, 1000}}));
    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_EQ(Events().back(), (std::pair<uint32_t, uint32_t>{1100, 1100}));
    // The video stream ended while its event still waits: the renderer hears of the end
    // when the player delivers it.
    EXPECT_TRUE(entry->LookupRendererInfo(2)->streamInfo->flags & STREAM_INFO::kStreamDone);
    EXPECT_EQ(hooks.Last("twx")->Count("OnEndofPackets"), 0);
}

TEST_F(EntryProcessingTest, ALaggingStreamHoldsTheOthersBackWhileBuffering)
{
    SourceScript script = AudioVideoScript();
    script.packets = {{1, 0, 100}, {2, 0, 100}};
    SourceInfo* entry = ReadyEntry(script);
    ScriptedTestSource* source = SourceOf(entry);
    source->scriptedStatus = 2;
    source->scriptedPercent = 50;
    STREAM_INFO* video = entry->LookupRendererInfo(2)->streamInfo;
    video->bufferingState.minBufferingMs = 1000;
    video->bufferingState.remainingMs = 500;
    video->bufferingState.minBufferingBytes = 1000;
    video->bufferingState.remainingBytes = 500;

    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_TRUE(buffering);
    EXPECT_EQ(lowest, 50);
    EXPECT_EQ(source->getEventCalls[1], 0);
    EXPECT_EQ(source->getEventCalls[2], 1);

    // Not buffering and not playing: nothing is fetched.
    source->scriptedStatus = 4;
    source->scriptedPercent = 100;
    host->playing = false;
    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_FALSE(buffering);
    EXPECT_EQ(source->getEventCalls[1], 0);
    EXPECT_EQ(source->getEventCalls[2], 1);
}

TEST_F(EntryProcessingTest, ASourceWithARefusedRecordingFetchesEveryStreamWhileBuffering)
{
    SourceScript script = AudioVideoScript();
    script.packets = {{1, 0, 100}, {2, 0, 100}};
    SourceInfo* entry = ReadyEntry(script);
    ScriptedTestSource* source = SourceOf(entry);
    source->scriptedStatus = 2;
    source->scriptedPercent = 50;
    source->m_ulRecordFailure = 0xFFFFFFFF;
    STREAM_INFO* video = entry->LookupRendererInfo(2)->streamInfo;
    video->bufferingState.minBufferingMs = 1000;
    video->bufferingState.remainingMs = 500;

    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_TRUE(buffering);
    EXPECT_EQ(source->getEventCalls[1], 1);
    EXPECT_EQ(source->getEventCalls[2], 1);
}

TEST_F(EntryProcessingTest, EventsAreFetchedUpToTheFillEndTime)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela", {{"Duration", 10000}})};
    script.packets = {{1, 0, 100}, {1, 1600, 100}, {1, 2100, 100}};
    SourceInfo* entry = ReadyEntry(script);
    host->fillDuration = 1500;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Pass(entry), QZR_OK);
    // Once 1600 was taken the stream lies past the fill end 0 + 1500.
    EXPECT_EQ(Events(), (Times{{0, 0}, {1600, 1600}}));
    host->currentPlayTime = 600;
    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_EQ(Events().size(), 3u);
}

TEST_F(EntryProcessingTest, APreSeekEventGoesToThePlayerAtOnce)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela", {{"Duration", 10000}})};
    script.packets = {{1, 400, 100}};
    SourceInfo* entry = ReadyEntry(script);
    SourceOf(entry)->preSeekEvents = true;
    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_EQ(host->Count("SendPacket 400"), 1);
    EXPECT_TRUE(host->events.IsEmpty());
}

TEST_F(EntryProcessingTest, AStreamThatCanBeStoppedLetsTheEntryEndPastTheClipEnd)
{
    for (uint32_t stoppable : {1u, 0u}) {
        SCOPED_TRACE(stoppable);
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela", {{"Duration", 10000}}),
                                StreamHeader(2, "application/x-qj-tallivo", {{"CanBeStoppedAnyTime", stoppable}})};
        script.packets = {{1, 4000, 100}, {1, 6000, 100}};
        SourceInfo* entry = MakeEntry(script, false);
        ScriptedTestSource* source = SourceOf(entry);
        source->SetPlayTimes(0, 5000, 0, 0);
        source->DeliverHeaders();
        source->useScriptedStatus = true;
        source->endOfStreams = false;
        ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
        EventsAtPacketTimes(entry);
        host->playing = true;
        host->fillDuration = 100000;
        host->activeSourcesNotDone = 1;
        STREAM_INFO* events = entry->LookupRendererInfo(2)->streamInfo;
        events->bufferingState.transportDone = true;

        ASSERT_EQ(Pass(entry), QZR_OK);
        ASSERT_EQ(Pass(entry), QZR_OK);
        // The audio packet past the clip's end is not handed on and ends its stream.
        EXPECT_EQ(Events(), (Times{{4000, 4000}}));
        EXPECT_TRUE(entry->LookupRendererInfo(1)->streamInfo->flags & STREAM_INFO::kStreamDone);
        EXPECT_EQ((events->flags & STREAM_INFO::kStreamDone) != 0, stoppable == 1);
        EXPECT_EQ(entry->IsDone(), stoppable == 1);
        EXPECT_EQ(host->activeSourcesNotDone, stoppable == 1 ? 0 : 1);
        host->events.DeleteAllEvents();
    }
}

TEST_F(EntryProcessingTest, PastTheClipEndARecordControlServingPlaybackEndsTheStream)
{
    for (bool recordControlActive : {false, true}) {
        SCOPED_TRACE(recordControlActive);
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela",
                                             {{"Duration", 10000}, {"ASMRuleBook", 0, "A=1;A=2;A=3;"}})};
        script.packets = {{1, 4000, 100}, {1, 6000, 100}};
        SourceInfo* entry = MakeEntry(script, false);
        ScriptedTestSource* source = SourceOf(entry);
        source->SetPlayTimes(0, 5000, 0, 0);
        source->DeliverHeaders();
        source->useScriptedStatus = true;
        source->endOfStreams = false;
        ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
        EventsAtPacketTimes(entry);
        host->playing = true;
        host->fillDuration = 100000;
        source->m_bRecordControlActive = recordControlActive;

        ASSERT_EQ(Pass(entry), QZR_OK);
        ASSERT_EQ(Pass(entry), QZR_OK);
        // The stream's rules would let the late packet through; a record control keeps it.
        EXPECT_EQ(Events(), recordControlActive ? (Times{{4000, 4000}}) : (Times{{4000, 4000}, {6000, 6000}}));
        EXPECT_EQ((entry->LookupRendererInfo(1)->streamInfo->flags & STREAM_INFO::kStreamDone) != 0,
                  recordControlActive);
        host->events.DeleteAllEvents();
    }
}

TEST_F(EntryProcessingTest, ADoneEntryLeavesTheActiveCountAndNotesWhenItWentInactive)
{
    SourceInfo* entry = ReadyEntry(AudioVideoScript());
    host->activeSources = 1;
    host->atSourceMap = true;
    host->currentPlayTime = 20000;
    entry->m_ulState |= SourceInfo::STATE_DONE;
    ASSERT_TRUE(entry->m_ulState & SourceInfo::STATE_COUNTED_ACTIVE);
    ASSERT_EQ(entry->m_pSource->m_ulStopTick, 0u);

    entry->CheckIfDone();
    EXPECT_FALSE(entry->m_ulState & SourceInfo::STATE_COUNTED_ACTIVE);
    EXPECT_EQ(host->activeSources, 0);
    EXPECT_NE(entry->m_pSource->m_ulStopTick, 0u);
}

// After a seek each stream's events wait until every stream of the entry has had its first
// packet; a stream's end does not lose them.
TEST_F(EntryProcessingTest, AfterASeekEventsHeldForTheOtherStreamsFirstPacketOutliveTheirStreamsEnd)
{
    struct Case {
        const char* what;
        std::vector<ScriptedPacket> packets;
        bool buffering;
        // The video packets in the player's list after the first and the last pass.
        std::vector<uint32_t> afterFirst;
        std::vector<uint32_t> atEnd;
    };
    const Case cases[] = {
        // The audio stream buffers and is not fetched before the video ends (like a sparse
        // stream beside the video after a seek near the end).
        {"the other stream's first packet comes after this stream's end", {{2, 500, 100}, {2, 600, 100}, {1, 500, 100}},
         true, {}, {500, 600}},
        // The audio stream has nothing after the seek: it ends and is not waited for.
        {"the other stream ends without a packet", {{2, 500, 100}, {2, 600, 100}}, false, {500}, {500, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScript script = AudioVideoScript();
        script.packets = c.packets;
        SourceInfo* entry = ReadyEntry(script);
        ScriptedTestSource* source = SourceOf(entry);
        ASSERT_EQ(entry->Seek(500, false), QZR_OK);
        if (c.buffering) {
            // The video lags behind its preroll, so only it is fetched while the source buffers.
            source->scriptedStatus = 2;
            source->scriptedPercent = 50;
            QZBufferingState& video = entry->LookupRendererInfo(2)->streamInfo->bufferingState;
            video.minBufferingMs = video.minBufferingBytes = 1000;
            video.remainingMs = video.remainingBytes = 900;
        }
        auto videoEvents = [this] {
            std::vector<uint32_t> times;
            for (CQZSimpleList::Position pos = host->events.GetHeadPosition(); pos; pos = pos->next) {
                auto* event = static_cast<CQZEvent*>(pos->item);
                if (event->rendererInfo && event->rendererInfo->streamInfo->streamNumber == 2)
                    times.push_back(event->packet->GetTime());
            }
            return times;
        };
        ASSERT_EQ(Pass(entry), QZR_OK);
        EXPECT_EQ(videoEvents(), c.afterFirst);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(Pass(entry), QZR_OK);
        EXPECT_TRUE(entry->LookupRendererInfo(2)->streamInfo->flags & STREAM_INFO::kStreamDone);
        EXPECT_EQ(videoEvents(), c.atEnd);
        host->events.DeleteAllEvents();
    }
}

TEST_F(EntryProcessingTest, LiveSourcesOnOneWallClockShareTheEarliestStart)
{
    auto liveEntry = [this](uint32_t ulFirstPacket) {
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela")};
        script.packets = {{1, ulFirstPacket, 100}};
        SourceInfo* entry = ReadyEntry(script);
        ScriptedTestSource* source = SourceOf(entry);
        source->SetURL(new CQZURL("file:///live?wallclock=w", platform));
        source->SetSourceStateBits(QZSource::STATE_LIVE);
        return entry;
    };
    SourceInfo* first = liveEntry(5000);
    ASSERT_EQ(Pass(first), QZR_OK);
    EXPECT_EQ(first->m_ulLiveStartTime, 5000u);
    EXPECT_EQ(first->LookupRendererInfo(1)->liveStartTime, 5000u);
    EXPECT_STREQ(first->m_wallClockName, "w");

    // A second source with an earlier first packet moves the first source's start back.
    SourceInfo* second = liveEntry(3000);
    ASSERT_EQ(Pass(second), QZR_OK);
    EXPECT_EQ(second->m_ulLiveStartTime, 3000u);
    EXPECT_EQ(first->m_ulLiveStartTime, 3000u);
    EXPECT_EQ(first->LookupRendererInfo(1)->liveStartTime, 3000u);

    // Once the first source renders, an earlier start moves its delay forward instead.
    host->BeginAll();
    SourceInfo* third = liveEntry(2000);
    ASSERT_EQ(Pass(third), QZR_OK);
    EXPECT_EQ(first->m_ulLiveStartTime, 2000u);
    EXPECT_EQ(first->m_pSource->m_ulDelay, 1000u);
    EXPECT_EQ(first->LookupRendererInfo(1)->liveStartTime, 3000u);
}

TEST_F(EntryProcessingTest, SetUpDueAtInterruptTimeWaitsForTheProcessCallback)
{
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    host->atInterrupt = true;
    ASSERT_EQ(Pass(entry), QZR_OK);
    EXPECT_TRUE(buffering);
    EXPECT_EQ(lowest, 0);
    EXPECT_FALSE(entry->AreRenderersInitialized());
    EXPECT_TRUE(hooks.made.empty());
    host->atInterrupt = false;
    platform->Pump();
    EXPECT_TRUE(Logged(SourceOf(entry)->log, "_ProcessIdle 0"));
    EXPECT_TRUE(entry->AreRenderersInitialized());
}

class EntryTimeSyncTest : public EntryProcessingTest {
protected:
    // A set-up entry with one audio stream whose renderer has the granularity; begun.
    SourceInfo* BegunEntry(uint32_t ulGranularity)
    {
        hooks.configure = [ulGranularity, more = hooks.configure](FakeRenderer* pRenderer) {
            if (more)
                more(pRenderer);
            pRenderer->granularity = ulGranularity;
        };
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela", {{"Duration", 10000}})};
        SourceInfo* entry = ReadyEntry(script);
        host->BeginAll();
        return entry;
    }
};

TEST_F(EntryTimeSyncTest, TheNextSyncIsAlignedToTheGranularity)
{
    SourceInfo* entry = BegunEntry(100);
    FakeRenderer* renderer = hooks.Last("ew");
    host->audioTime = 1234;
    ASSERT_EQ(entry->OnTimeSync(1234), QZR_OK);
    EXPECT_EQ(entry->LookupRendererInfo(1)->nextTimeSyncTime, 1300u);

    platform->Pump(65);
    EXPECT_EQ(renderer->timeSyncs, (std::vector<uint32_t>{1234}));
    host->audioTime = 1300;
    platform->Pump(1);
    EXPECT_EQ(renderer->timeSyncs, (std::vector<uint32_t>{1234, 1300}));
    // The renderer's own sync first delivers what is due.
    EXPECT_EQ(host->Count("ProcessCurrentEvents"), 1);
    EXPECT_EQ(entry->LookupRendererInfo(1)->nextTimeSyncTime, 1400u);

    // A player sync more than 60 ms before the next one passes this renderer by.
    ASSERT_EQ(entry->OnTimeSync(1330), QZR_OK);
    EXPECT_EQ(renderer->timeSyncs.size(), 2u);
}

TEST_F(EntryTimeSyncTest, AtAnotherVelocityOnlyThePlayersSyncsArrive)
{
    SourceInfo* entry = BegunEntry(100);
    FakeRenderer* renderer = hooks.Last("ew");
    host->velocity = 200;
    host->audioTime = 1000;
    ASSERT_EQ(entry->OnTimeSync(1000), QZR_OK);
    host->audioTime = 1500;
    platform->Pump(500);
    EXPECT_EQ(renderer->timeSyncs, (std::vector<uint32_t>{1000}));
    ASSERT_EQ(entry->OnTimeSync(1500), QZR_OK);
    EXPECT_EQ(renderer->timeSyncs, (std::vector<uint32_t>{1000, 1500}));
}

TEST_F(EntryTimeSyncTest, ASyncAtInterruptTimeWaitsForARendererThatIsNotInterruptSafe)
{
    hooks.configure = [](FakeRenderer* pRenderer) { pRenderer->interruptSafe = false; };
    SourceInfo* entry = BegunEntry(100);
    EXPECT_TRUE(host->notInterruptSafe);
    FakeRenderer* renderer = hooks.Last("ew");
    host->atInterrupt = true;
    host->audioTime = 500;
    ASSERT_EQ(entry->OnTimeSync(500), QZR_OK);
    EXPECT_TRUE(renderer->timeSyncs.empty());
    host->atInterrupt = false;
    platform->Pump();
    EXPECT_EQ(renderer->timeSyncs, (std::vector<uint32_t>{500}));
}

TEST_F(EntryTimeSyncTest, SyncsStopAtTheStreamsEndAndWhenThePlayerIsStopped)
{
    SourceInfo* entry = BegunEntry(100);
    FakeRenderer* renderer = hooks.Last("ew");
    RendererInfo* info = entry->LookupRendererInfo(1);
    info->secondFlags |= RendererInfo::kEndOfPacketsSent;
    host->audioTime = 10200;
    ASSERT_EQ(entry->OnTimeSync(10200), QZR_OK);
    // The renderer is told the end time, not later.
    EXPECT_EQ(renderer->timeSyncs, (std::vector<uint32_t>{10000}));
    EXPECT_TRUE(info->secondFlags & RendererInfo::kEndTimeReached);
    host->audioTime = 10500;
    platform->Pump(1000);
    ASSERT_EQ(entry->OnTimeSync(10500), QZR_OK);
    EXPECT_EQ(renderer->timeSyncs.size(), 1u);

    // A renderer that stops the player inside its sync ends the pass.
    SourceInfo* other = BegunEntry(100);
    FakeRenderer* stopping = hooks.Last("ew");
    stopping->onTimeSync = [this](uint32_t) { host->streamsStopped = true; };
    host->audioTime = 300;
    ASSERT_EQ(other->OnTimeSync(300), QZR_OK);
    EXPECT_EQ(stopping->timeSyncs.size(), 1u);
    EXPECT_FALSE(other->LookupRendererInfo(1)->timeSyncCallback->IsPending());

    // A failing renderer sync is returned; out of memory is also reported.
    stopping->onTimeSync = nullptr;
    stopping->onTimeSyncResult = QZR_OUTOFMEMORY;
    host->audioTime = 400;
    EXPECT_EQ(other->OnTimeSync(400), QZR_OUTOFMEMORY);
    EXPECT_EQ(host->Count("Report 3 0x8007000E 0"), 1);
}

} // namespace
} // namespace engine_test
