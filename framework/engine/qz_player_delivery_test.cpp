// The player's event delivery, clock alignment, begin list and time syncs, on a presentation
// whose renderers are set up (the audio and video renderers of a scripted file source).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/engine/quiet_renderer.h"

namespace {

using engine_test::FakeRenderer;
using engine_test::PlayerRoadTest;

class DeliveryTest : public PlayerRoadTest {
protected:
    void OpenInitialized()
    {
        ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
        entry = player->GetSourceInfo(0, 0);
        ASSERT_NE(entry, nullptr);
        video = entry->LookupRendererInfo(1);
        ASSERT_NE(video, nullptr);
    }
    // An event of the stream whose packet has the packet time, ordered by the event time.
    CQZEvent* Event(uint16_t unStream, uint32_t ulPacketTime, uint32_t ulEventTime)
    {
        IQZBuffer* buffer = nullptr;
        CreateSizedBufferCCF(buffer, platform, 16, true, 0);
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, ulPacketTime, unStream, 0, 0);
        buffer->Release();
        auto* event = new CQZEvent(packet, ulEventTime, 0);
        packet->Release();
        return event;
    }
    std::vector<std::string> VideoPackets() const { return Renderer("twx")->Calls("OnPacket"); }

    SourceInfo* entry = nullptr;
    RendererInfo* video = nullptr;
};

TEST_F(DeliveryTest, EqualTimesKeepTheirArrivalOrderAndAPausedLivePresentationDeliversNothing)
{
    OpenInitialized();
    QZSource* source = entry->m_pSource;
    ASSERT_EQ(player->EventReady(source, Event(1, 1, 100)), QZR_OK);
    ASSERT_EQ(player->EventReady(source, Event(1, 2, 100)), QZR_OK);
    ASSERT_EQ(player->EventReady(source, Event(1, 0, 50)), QZR_OK);
    EXPECT_EQ(video->queuedEvents, 3);
    EXPECT_EQ(player->ProcessCurrentEvents(0, false, false), QZR_OK);
    EXPECT_EQ(VideoPackets(), (std::vector<std::string>{"OnPacket 0 0", "OnPacket 1 0", "OnPacket 2 0"}));
    EXPECT_EQ(video->queuedEvents, 0);

    // An event for a stream the entry does not have stays with the caller.
    CQZEvent* stray = Event(7, 3, 300);
    EXPECT_EQ(player->EventReady(source, stray), QZR_INVALID_PARAMETER);
    delete stray;

    // Paused by the user while a live resume is still to be aligned: nothing goes out.
    player->SetLiveResumeAlignPending(true);
    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_EQ(player->EventReady(source, Event(1, 4, 400)), QZR_OK);
    EXPECT_EQ(player->ProcessCurrentEvents(0, false, false), QZR_OK);
    EXPECT_EQ(VideoPackets().size(), 3u);
}

TEST_F(DeliveryTest, TheFirstPacketAfterALiveResumeMovesTheClockAndTheLastOneEndsThePackets)
{
    OpenInitialized();
    // After a seek to 10000 the first video packet is at 12000: the audio clock moves on
    // by the 2000 ms the packet lies ahead.
    video->streamInfo->preSeekNewTime = 10000;
    video->firstFlags &= ~RendererInfo::kNoAlignmentAtLiveResume;
    audio->clockMs = 10000;
    player->SetLiveResumeAlignPending(true);
    audioLog.clear();
    ASSERT_EQ(player->EventReady(entry->m_pSource, Event(1, 12000, 12000)), QZR_OK);
    ASSERT_EQ(player->EventReady(entry->m_pSource, Event(1, 12100, 12100)), QZR_OK);
    EXPECT_EQ(player->ProcessCurrentEvents(0, false, false), QZR_OK);
    EXPECT_EQ(audioLog, (std::vector<std::string>{"player.Seek(12000)"}));
    EXPECT_FALSE(player->IsLiveResumeAlignPending());
    FakeRenderer* renderer = Renderer("twx");
    EXPECT_EQ(renderer->Count("OnPacket"), 2);

    // At interrupt time the alignment leaves delivery to the next tick, and delivery is not
    // blocked by having left early.
    ASSERT_EQ(player->EventReady(entry->m_pSource, Event(1, 12200, 12200)), QZR_OK);
    player->SetLiveResumeAlignPending(true);
    video->streamInfo->preSeekNewTime = 12000;
    engine->atInterrupt = true;
    EXPECT_EQ(player->ProcessCurrentEvents(0, true, true), QZR_OK);
    engine->atInterrupt = false;
    EXPECT_EQ(renderer->Count("OnPacket"), 2);
    EXPECT_EQ(player->ProcessCurrentEvents(0, false, false), QZR_OK);
    EXPECT_EQ(renderer->Count("OnPacket"), 3);

    // The stream's packets are all in: the renderer hears the end once, after its last one.
    ASSERT_EQ(player->EventReady(entry->m_pSource, Event(1, 12300, 12300)), QZR_OK);
    ASSERT_EQ(player->EventReady(entry->m_pSource, Event(1, 12400, 12400)), QZR_OK);
    video->streamInfo->flags |= STREAM_INFO::kStreamDone;
    EXPECT_EQ(player->ProcessCurrentEvents(0, false, false), QZR_OK);
    EXPECT_EQ(renderer->log.back(), "OnEndofPackets");
    EXPECT_EQ(renderer->Count("OnEndofPackets"), 1);
    EXPECT_TRUE(video->secondFlags & RendererInfo::kEndOfPacketsSent);
    EXPECT_EQ(player->ProcessCurrentEvents(0, false, false), QZR_OK);
    EXPECT_EQ(renderer->Count("OnEndofPackets"), 1);
}

// A renderer that only writes its name to a shared list when it begins.
class BeginOrderRenderer final : public engine_test::QuietRenderer {
public:
    BeginOrderRenderer(std::string name, std::vector<std::string>* pOrder) : m_name(std::move(name)), m_pOrder(pOrder) {}
    QZRESULT OnBegin(uint32_t ulTime) override
    {
        m_pOrder->push_back(m_name + " " + std::to_string(ulTime));
        return QZR_OK;
    }

private:
    std::string m_name;
    std::vector<std::string>* m_pOrder;
};

// A renderer record of its own stream record starting at the time.
struct BeginRecord {
    BeginRecord(const std::string& name, uint32_t ulStart, std::vector<std::string>* pOrder)
        : renderer(new BeginOrderRenderer(name, pOrder))
    {
        renderer->AddRef();
        stream.delay = ulStart;
        record.streamInfo = &stream;
        record.renderer = static_cast<IQZRenderer*>(renderer);
    }
    ~BeginRecord() { renderer->Release(); }
    BeginOrderRenderer* renderer;
    STREAM_INFO stream;
    RendererInfo record;
};

TEST_F(DeliveryTest, TheBeginListBeginsRenderersByTheirStartAndInArrivalOrderWhenEqual)
{
    OpenInitialized();
    // The presentation's own renderers begin with the first Begin; this test looks only at
    // records of its own.
    std::vector<std::string> order;
    BeginRecord second("second", 5000, &order);
    BeginRecord first("first", 0, &order);
    BeginRecord third("third", 5000, &order);
    BeginRecord late("late", 5029, &order);
    BeginRecord later("later", 5030, &order);
    for (BeginRecord* r : {&second, &first, &third, &late, &later})
        player->EnterToBeginList(&r->record);

    AudioAt(0);
    player->CheckBeginList();
    EXPECT_EQ(order, (std::vector<std::string>{"first 0"}));
    // At 5000 the entries starting then, and the one less than an update interval later,
    // are due; the one a full interval later is not.
    AudioAt(5000);
    player->CheckBeginList();
    EXPECT_EQ(order, (std::vector<std::string>{"first 0", "second 5000", "third 5000", "late 5000"}));
    EXPECT_TRUE(later.record.firstFlags & RendererInfo::kInBeginList);
    EXPECT_FALSE(late.record.firstFlags & RendererInfo::kInBeginList);
    player->RemoveFromPendingList(&later.record);
}

TEST_F(DeliveryTest, ALiveRecordWithoutItsStartWaitsWhileTheRecordsBehindItBegin)
{
    player->defaultScript.bLive = true;
    OpenInitialized();
    // The presentation's video record is live and has no start yet; a record of the same
    // start behind it is examined all the same.
    std::vector<std::string> order;
    player->RemoveFromPendingList(entry->LookupRendererInfo(0));
    player->RemoveFromPendingList(video);
    video->secondFlags &= ~RendererInfo::kLiveStartTimeSet;
    player->EnterToBeginList(video);
    BeginRecord behind("behind", video->streamInfo->delay, &order);
    player->EnterToBeginList(&behind.record);

    AudioAt(video->streamInfo->delay);
    player->CheckBeginList();
    EXPECT_EQ(order.size(), 1u);
    EXPECT_TRUE(video->firstFlags & RendererInfo::kInBeginList);
    EXPECT_EQ(Renderer("twx")->Count("OnBegin"), 0);

    // Once the record may begin from the current time it begins, raised by its live start.
    video->secondFlags |= RendererInfo::kLiveStartTimeSet;
    video->liveStartTime = 700;
    AudioAt(1000);
    player->CheckBeginList();
    EXPECT_EQ(Renderer("twx")->Calls("OnBegin"), (std::vector<std::string>{"OnBegin 1700"}));
}

TEST_F(DeliveryTest, ATimeSyncWhileNotPlayingOnlyMovesTheCurrentTime)
{
    EXPECT_EQ(player->OnTimeSync(500), QZR_NOT_INITIALIZED);
    EXPECT_EQ(player->CurrentPlayTime(), 0u);
    OpenInitialized();
    sinks->log.clear();
    EXPECT_EQ(player->OnTimeSync(1234), QZR_OK);
    EXPECT_EQ(player->CurrentPlayTime(), 1234u);
    EXPECT_TRUE(Renderer("twx")->timeSyncs.empty());
    EXPECT_TRUE(Renderer("ew")->timeSyncs.empty());
    EXPECT_EQ(sinks->Count("PosLength"), 0);
}

TEST_F(DeliveryTest, TimeSyncsFromAnotherThreadWhileTheLoopRuns)
{
    OpenInitialized();
    ASSERT_EQ(player->Begin(), QZR_OK);
    std::thread audioSide([this] {
        for (uint32_t t = 0; t < 2000; t += 4)
            player->OnTimeSync(t);
    });
    for (int i = 0; i < 60; ++i)
        Pump(30);
    audioSide.join();
    EXPECT_TRUE(player->IsInitialized());
}

} // namespace
