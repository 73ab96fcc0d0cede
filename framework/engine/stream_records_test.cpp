/*
 * Checks the event lists of a stream record and of the player: which packet references they hold,
 * how event times are recalculated and how one source's events move to the front. The helpers
 * build real packets, headers and streams over a fake source, and the reference count then serves
 * as the main evidence, since a final Release that returns 0 shows that nothing was leaked or
 * released twice. Objects made with new start at zero references, so each helper or test takes one
 * before sharing them.
 */
#include "framework/engine/stream_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/engine/buffer_manager.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/qz_stream_source_link.h"
#include "framework/engine/renderer_info.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

// A source as its streams and stream records see it: no player, events due at twice the
// packet time.
class FakeSourceLink final : public QZStreamSourceLink, public IQZBufferedSource {
public:
    virtual ~FakeSourceLink() = default;
    // Offers no interface, so each query gets a null pointer and QZR_NOINTERFACE.
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetPlayer(IQZPlayer*& pPlayer) override
    {
        pPlayer = nullptr;
        return QZR_OK;
    }
    QZRESULT GetID(uint32_t& ulId) override
    {
        ulId = 0;
        return QZR_FAIL;
    }
    QZRESULT GetStreamInfo(uint16_t, STREAM_INFO*& pRecord) override
    {
        pRecord = nullptr;
        return QZR_FAIL;
    }
    QZRESULT ReportRebufferStatus(uint16_t, bool, uint8_t, uint8_t) override { return QZR_OK; }
    QZRESULT SetGranularity(uint16_t, uint32_t) override { return QZR_OK; }
    QZRESULT UpdateDelay(uint32_t) override { return QZR_OK; }
    QZRESULT UpdateDuration(uint32_t) override { return QZR_OK; }
    bool IsLocalSource() override { return true; }
    bool IsQJAProtocol() override { return false; }
    bool IsSimulatedNetworkPlayback() override { return false; }
    bool IsClipBandwidthStatsOn() override { return false; }
    bool IsLive() override { return false; }
    bool IsPalomir() override { return false; }
    uint32_t GetPalomirTime() override { return 0; }
    uint32_t GetClipStartTime() override { return 0; }
    QZRESULT EventReady(CQZEvent* pEvent) override
    {
        // The event belongs to the callee here, so it is deleted rather than dropped.
        delete pEvent;
        return QZR_OK;
    }
    uint32_t CalcEventTime(STREAM_INFO*, uint32_t ulPacketTime, bool bAdjustLive, int32_t lVelocity) override
    {
        // Keeps the arguments of the latest call so that a test can check what the record passed.
        lastVelocity = lVelocity;
        lastAdjustLive = bAdjustLive;
        return ulPacketTime * 2;
    }

    int32_t lastVelocity = 0;
    bool lastAdjustLive = false;
};

// Returns a header holding one reference that the caller must release or hand on. QueryInterface
// takes that reference before the one from CreateInstance is given up, so the object survives the
// switch.
IQZValues* StreamHeader(uint32_t ulNumber)
{
    IUnknown* pUnknown = nullptr;
    EXPECT_EQ(CQZHeader::CreateInstance(nullptr, &pUnknown), QZR_OK);
    void* pValues = nullptr;
    EXPECT_EQ(pUnknown->QueryInterface(IID_IQZValues, &pValues), QZR_OK);
    pUnknown->Release();
    auto* pHeader = static_cast<IQZValues*>(pValues);
    pHeader->SetPropertyULONG32("StreamNumber", ulNumber);
    return pHeader;
}

// A stream object of the source, held by the record.
void AttachStream(STREAM_INFO& record, QZStreamSourceLink* pSource)
{
    auto* pStream = new QZStream;
    // Taken before Init, so that references taken and dropped during set-up cannot destroy the
    // stream.
    static_cast<IQZStream*>(pStream)->AddRef();
    IQZValues* pHeader = StreamHeader(record.streamNumber);
    ASSERT_EQ(pStream->Init(nullptr, pSource, pHeader, nullptr), QZR_OK);
    pHeader->Release();
    record.OnStream(pStream);
    static_cast<IQZStream*>(pStream)->Release();
}

// The caller owns the single reference and must release it.
CQZPacket* NewPacket(uint32_t ulTime)
{
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    pPacket->Set(nullptr, ulTime, 0, 0, 0);
    return pPacket;
}

// Release returns the count that remains, so the pair reads the current count without changing it.
// The caller must hold a reference, or the Release would destroy the object.
uint32_t RefCount(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

TEST(StreamRecordTest, DestroyedRecordReleasesEachPacketOnce)
{
    CQZPacket* pPacket = NewPacket(10);
    auto* pRecord = new STREAM_INFO;
    EXPECT_EQ(pRecord->flags, STREAM_INFO::kEnabled);
    pRecord->InsertEvent(new CQZEvent(pPacket, 10));
    pRecord->InsertEvent(new CQZEvent(pPacket, 20));
    pRecord->postEndTimeEvents = new CQZEventList;
    pRecord->postEndTimeEvents->InsertEvent(new CQZEvent(pPacket, 30));
    pRecord->postReconnectEvents = new CQZSimpleList;
    pRecord->postReconnectEvents->AddTail(new CQZEvent(pPacket, 40));
    // Kept from before a reconnect without a reference of their own.
    pRecord->preReconnectEvents = new CQZSimpleList;
    auto* pKept = new CQZEvent;
    pKept->packet = pPacket;
    pRecord->preReconnectEvents->AddTail(pKept);
    pRecord->header = StreamHeader(3);
    // One reference from NewPacket plus one for each of the four events built with the packet
    // makes 5. The kept event had its packet assigned directly and adds none.
    EXPECT_EQ(RefCount(pPacket), 5u);
    delete pRecord;
    // Four references are gone, not five: deleting the pre-reconnect list must not release the
    // packet for the kept event.
    EXPECT_EQ(RefCount(pPacket), 1u);
    EXPECT_EQ(pPacket->Release(), 0u);
}

TEST(StreamRecordTest, ListResetsFreeTheirEventsAndTheList)
{
    CQZPacket* pPacket = NewPacket(10);
    STREAM_INFO record;
    record.postEndTimeEvents = new CQZEventList;
    record.postEndTimeEvents->InsertEvent(new CQZEvent(pPacket, 30));
    record.ResetPostEndTimeEventList();
    EXPECT_EQ(record.postEndTimeEvents, nullptr);
    // A second reset meets a null list and must do nothing.
    record.ResetPostEndTimeEventList();
    EXPECT_EQ(RefCount(pPacket), 1u);
    pPacket->Release();
}

TEST(StreamRecordTest, UpdateStartTimesAsksTheStreamsSource)
{
    auto* pSource = new FakeSourceLink;
    pSource->AddRef();
    STREAM_INFO record;
    record.streamNumber = 2;
    std::vector<CQZPacket*> packets = {NewPacket(100), NewPacket(300)};
    // Both events start at time 1, so any other time seen later comes from UpdateStartTimes.
    for (CQZPacket* pPacket : packets)
        record.InsertEvent(new CQZEvent(pPacket, 1));

    // Without a stream there is no source: the times become 0.
    record.UpdateStartTimes();
    EXPECT_EQ(static_cast<CQZEvent*>(record.GetHead())->time, 0u);

    AttachStream(record, pSource);
    // Times are worked out from the packets, not from the zeros left by the previous call: 100
    // becomes 200 and 300 becomes 600.
    EXPECT_EQ(record.UpdateStartTimes(), QZR_OK);
    EXPECT_EQ(static_cast<CQZEvent*>(record.GetHead())->time, 200u);
    EXPECT_EQ(static_cast<CQZEvent*>(record.GetTail())->time, 600u);
    // A record with no velocity set passes 100, normal speed.
    EXPECT_EQ(pSource->lastVelocity, 100);
    EXPECT_TRUE(pSource->lastAdjustLive);
    EXPECT_FALSE(record.IsTimeStampDelivery());

    // The events go first because they hold packet references; only then can the releases below
    // reach 0.
    record.DeleteAllEvents();
    for (CQZPacket* pPacket : packets)
        EXPECT_EQ(pPacket->Release(), 0u);
    // Detaching drops the stream, and with it the stream's hold on the source, so the last Release
    // returns 0.
    record.OnStream(nullptr);
    EXPECT_EQ(pSource->Release(), 0u);
}

// Events of two sources' streams in the player's list.
class SourceEventsTest : public ::testing::Test {
protected:
    SourceEventsTest()
    {
        for (FakeSourceLink* p : {m_pA, m_pB})
            p->AddRef();
        m_recordA.streamNumber = 1;
        m_recordB.streamNumber = 2;
        AttachStream(m_recordA, m_pA);
        AttachStream(m_recordB, m_pB);
        // An event leads to its source through its renderer record, that record's stream record
        // and the attached stream, so each of these links must be set.
        m_rendererA.streamInfo = &m_recordA;
        m_rendererB.streamInfo = &m_recordB;
    }
    // Events are deleted while the renderer records they point to still exist, and the streams are
    // detached before the sources are expected to reach 0.
    ~SourceEventsTest() override
    {
        m_list.DeleteAllEvents();
        m_recordA.OnStream(nullptr);
        m_recordB.OnStream(nullptr);
        EXPECT_EQ(m_pA->Release(), 0u);
        EXPECT_EQ(m_pB->Release(), 0u);
    }

    void Add(RendererInfo* pRenderer, uint32_t ulTime)
    {
        auto* pEvent = new CQZEvent(nullptr, ulTime);
        pEvent->rendererInfo = pRenderer;
        // Inserting does not count the event, so the renderer's counter is raised by hand to match
        // the list.
        if (pRenderer)
            ++pRenderer->queuedEvents;
        ASSERT_EQ(m_list.InsertEvent(pEvent), QZR_OK);
    }

    // Lists time and immediate flag from head to tail, so one comparison checks both order and
    // marking.
    std::vector<std::pair<uint32_t, bool>> Contents() const
    {
        std::vector<std::pair<uint32_t, bool>> all;
        for (auto pos = m_list.GetHeadPosition(); pos; pos = pos->next) {
            auto* pEvent = static_cast<CQZEvent*>(pos->item);
            all.emplace_back(pEvent->time, pEvent->isImmediate != 0);
        }
        return all;
    }

    FakeSourceLink* m_pA = new FakeSourceLink;
    FakeSourceLink* m_pB = new FakeSourceLink;
    STREAM_INFO m_recordA;
    STREAM_INFO m_recordB;
    RendererInfo m_rendererA;
    RendererInfo m_rendererB;
    CQZEventList m_list;
};

TEST_F(SourceEventsTest, TheSourcesEventsMoveAheadMarkedImmediate)
{
    Add(&m_rendererB, 10);
    Add(&m_rendererA, 20);
    Add(&m_rendererB, 30);
    Add(&m_rendererA, 40);
    EXPECT_EQ(m_list.MakeSourceEventsImmediate(m_pA), QZR_OK);
    using E = std::pair<uint32_t, bool>;
    // The moved events keep their order among themselves, 20 before 40, and so do those left
    // behind, 10 before 30.
    EXPECT_EQ(Contents(), (std::vector<E>{{20, true}, {40, true}, {10, false}, {30, false}}));
    // Moving an event leaves its renderer's count as it was.
    EXPECT_EQ(m_rendererA.queuedEvents, 2);
    EXPECT_EQ(m_list.MakeSourceEventsImmediate(nullptr), QZR_INVALID_PARAMETER);
}

TEST_F(SourceEventsTest, AnEventWithoutItsRecordsEndsTheMoveAndFreesWhatWasTaken)
{
    Add(&m_rendererA, 10);
    Add(&m_rendererB, 20);
    Add(&m_rendererA, 30);
    Add(nullptr, 40);
    Add(&m_rendererA, 50);
    EXPECT_EQ(m_list.MakeSourceEventsImmediate(m_pA), QZR_UNEXPECTED);
    using E = std::pair<uint32_t, bool>;
    // Events 10 and 30 were already taken out when the one at 40 stopped the walk, so they are
    // lost. The one at 50 was not reached and stays unmarked.
    EXPECT_EQ(Contents(), (std::vector<E>{{20, false}, {40, false}, {50, false}}));
    // Three were counted, and freeing the two taken events lowers the count to 1.
    EXPECT_EQ(m_rendererA.queuedEvents, 1);
}

} // namespace
