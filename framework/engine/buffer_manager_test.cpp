/*
 * Drives a CBufferManager with real stream records, a fake source and a clock that stands still
 * unless a test advances it. A test puts records into the fixture's table, calls Init on the
 * manager, feeds packets through UpdateCounters and reads the outcome from GetStatus or straight
 * from a record's bufferingState. The expected numbers are therefore exact milliseconds and not
 * timing tolerances. The fixture owns the records and the manager, while the source and the
 * preferences are reference counted. Whatever the manager's constructor reads has to be in place
 * before the first call of Manager().
 */
#include "framework/engine/buffer_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "framework/engine/event_list.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_ticks.h"
#include "tests/support/engine/recording_log_writer.h"

namespace {

// Microseconds, starting at 5 s. The value carries over from one test to the next without being
// reset, so expectations may rest on differences between two readings but not on the reading
// itself.
std::atomic<uint64_t> g_clockUs{5000000};

// Transport buffering per stream as a source's statistics report it.
class FakeBufferingStats final : public IQZSourceBufferingStats3 {
public:
    virtual ~FakeBufferingStats() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceBufferingStats3),
                                      QZ_QI_ENTRY(IQZSourceBufferingStats3)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetCurrentBuffering(uint16_t unStream, uint32_t& ulLow, uint32_t& ulHigh, uint32_t& ulBytes,
                                 bool& bDone) override
    {
        // The stream number is the index, and at() throws for a number of 8 or more instead of
        // reading past the end.
        const Entry& e = entries.at(unStream);
        ulLow = e.low;
        ulHigh = e.high;
        ulBytes = e.bytes;
        bDone = false;
        return QZR_OK;
    }
    QZRESULT GetTotalBuffering(uint16_t, uint32_t&, uint32_t&, uint32_t&, bool&) override { return QZR_NOTIMPL; }
    QZRESULT Close() override { return QZR_OK; }

    // The order matters: tests fill an entry by position, so {1000, 9000, 5000} means low 1000,
    // high 9000 and 5000 bytes.
    struct Entry {
        uint32_t low, high, bytes;
    };
    std::vector<Entry> entries = std::vector<Entry>(8);
};

class FakeBufferedSource final : public IQZBufferedSource {
public:
    // Events passed to EventReady belong to this object from then on, so they are deleted here.
    // The stats reference released here is the one the test took when it set the field.
    virtual ~FakeBufferedSource()
    {
        for (CQZEvent* pEvent : events)
            delete pEvent;
        if (stats)
            stats->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Answers for this one interface, and only once a test has set stats. Without stats the
        // query fails, so the manager has to work without transport figures. The added reference
        // belongs to the caller.
        if (stats && IsEqualGUID(iid, IID_IQZSourceBufferingStats3)) {
            stats->AddRef();
            *out = static_cast<IQZSourceBufferingStats3*>(stats);
            return QZR_OK;
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL
    bool IsLive() override { return live; }
    bool IsPalomir() override { return palomir; }
    uint32_t GetPalomirTime() override { return palomirTime; }
    uint32_t GetClipStartTime() override { return clipStart; }
    QZRESULT EventReady(CQZEvent* pEvent) override
    {
        events.push_back(pEvent);
        return QZR_OK;
    }
    // Player time equals packet time here, so no offset from the source enters the expected
    // values.
    uint32_t CalcEventTime(STREAM_INFO*, uint32_t ulTime, bool, int32_t) override { return ulTime; }

    bool live = false;
    bool palomir = false;
    uint32_t palomirTime = 10000;
    uint32_t clipStart = 0;
    std::vector<CQZEvent*> events;
    FakeBufferingStats* stats = nullptr;
};

// A source with stream records on a tick clock the test moves.
class BufferManagerTest : public ::testing::Test {
protected:
    BufferManagerTest()
    {
        QZSetTickClock([] { return g_clockUs.load(); });
        // The fixture's own reference. It keeps the source alive after the manager has dropped its
        // reference, so the destructor can check the final count.
        m_pSource->AddRef();
        m_pPreferences->AddRef();
    }
    // The order matters. The manager goes first because it works on the table and holds the
    // source; then the records can be deleted. The source's last Release must return 0, which
    // fails the test if the manager kept a reference.
    ~BufferManagerTest() override
    {
        delete m_pManager;
        for (auto it = m_table.Begin(); it != m_table.End(); ++it)
            delete static_cast<STREAM_INFO*>(*it);
        EXPECT_EQ(m_pSource->Release(), 0u);
        m_pPreferences->Release();
        QZSetTickClock(nullptr);
    }

    // Widened to 64 bits before multiplying, as a 32-bit product would wrap for advances above
    // 4294967 ms.
    void Advance(uint32_t ulMs) { g_clockUs.fetch_add(uint64_t{ulMs} * 1000); }

    // A stream buffered by time at start (preroll, no pre-data, no rates) unless bytes are asked.
    STREAM_INFO* AddStream(uint16_t unNumber, uint32_t ulPreroll = 1000, bool bTimeBased = true)
    {
        auto* pInfo = new STREAM_INFO;
        pInfo->streamNumber = unNumber;
        pInfo->bufferingState.OnStreamHeader(unNumber, ulPreroll, 0, !bTimeBased, !bTimeBased, bTimeBased,
                                             bTimeBased, 0, 0, nullptr);
        // The table stores a plain pointer. The record stays owned by the fixture, which deletes
        // it through the table, so a test must not delete it while it is still listed.
        m_table.SetAt(unNumber, pInfo);
        return pInfo;
    }

    // Creates the manager on first use, so that a test can still change the preferences its
    // constructor reads. Init is left to the test, because some cases need the state before it.
    CBufferManager& Manager()
    {
        if (!m_pManager)
            m_pManager = new CBufferManager(m_pSource, &m_table, m_pPreferences);
        return *m_pManager;
    }

    // Sends one packet through UpdateCounters and returns that result, so tests can check
    // rejections too. A size of 0 makes a packet without a buffer, which the lost-packet cases
    // use.
    QZRESULT Packet(uint16_t unStream, uint32_t ulTime, uint32_t ulSize = 100, bool bLost = false, uint8_t flags = 0)
    {
        auto* pPacket = new CQZPacket;
        pPacket->AddRef();
        IQZBuffer* pBuffer = nullptr;
        if (ulSize) {
            std::vector<uint8_t> bytes(ulSize);
            pBuffer = new CQZBuffer(bytes.data(), ulSize, false);
            pBuffer->AddRef();
        }
        pPacket->Set(pBuffer, ulTime, unStream, flags, 0);
        if (pBuffer)
            pBuffer->Release();
        if (bLost) {
            EXPECT_EQ(pPacket->SetAsLost(), QZR_OK);
        }
        QZRESULT res = Manager().UpdateCounters(pPacket, 0);
        pPacket->Release();
        return res;
    }

    std::pair<uint16_t, uint16_t> Status()
    {
        uint16_t unStatus = 0, unPercent = 0;
        // A non-null marker that is never dereferenced. It shows that GetStatus itself sets the
        // description to null instead of leaving the argument as it was.
        IQZBuffer* pText = reinterpret_cast<IQZBuffer*>(1);
        EXPECT_EQ(Manager().GetStatus(unStatus, pText, unPercent), QZR_OK);
        EXPECT_EQ(pText, nullptr);
        return {unStatus, unPercent};
    }

    FakeBufferedSource* m_pSource = new FakeBufferedSource;
    FakePreferences* m_pPreferences = new FakePreferences;
    CQZMapLongToObj m_table;
    CBufferManager* m_pManager = nullptr;
};

TEST_F(BufferManagerTest, StatusAveragesTheStreamsAndEndsThePhaseAt100)
{
    // Buffered by preroll without elapsed-time accounting.
    STREAM_INFO* pA = AddStream(1, 1000);
    STREAM_INFO* pB = AddStream(2, 1000);
    for (STREAM_INFO* p : {pA, pB})
        p->bufferingState.flags &= ~(QZBufferingState::kTimeBasedAtStart | QZBufferingState::kTimeBasedAfterSeek);
    Manager().Init();
    Manager().DoSeek(0, false);
    // Stream 1 still lacks 500 of its 1000 ms and counts as 50 percent, stream 2 as 100, which
    // averages to 75. The reason for buffering has to outlast this query and is cleared by the one
    // that reports 100.
    pA->bufferingState.remainingMs = 500;
    pB->bufferingState.remainingMs = 0;
    EXPECT_EQ(Status(), (std::pair<uint16_t, uint16_t>{2, 75}));
    EXPECT_EQ(Manager().bufferingReason, CBufferManager::kReasonSeek);
    pA->bufferingState.remainingMs = 0;
    EXPECT_EQ(Status(), (std::pair<uint16_t, uint16_t>{4, 100}));
    EXPECT_EQ(Manager().bufferingReason, CBufferManager::kReasonNone);
}

TEST_F(BufferManagerTest, WithoutStreamRecordsThereIsNothingToBuffer)
{
    Manager().Init();
    EXPECT_EQ(Status(), (std::pair<uint16_t, uint16_t>{4, 100}));
}

TEST_F(BufferManagerTest, TimeBasedStreamsBufferByElapsedTime)
{
    AddStream(1, 1000);
    Manager().Init();
    ASSERT_EQ(Packet(1, 0), QZR_OK);
    EXPECT_EQ(Status(), (std::pair<uint16_t, uint16_t>{2, 0}));
    Advance(400);
    // No packet arrives between these queries, so GetStatus has to bring the elapsed time up to
    // date itself: 400 of 1000 ms gives 40, and 1000 of 1000 ends the phase.
    EXPECT_EQ(Status(), (std::pair<uint16_t, uint16_t>{2, 40}));
    Advance(600);
    EXPECT_EQ(Status(), (std::pair<uint16_t, uint16_t>{4, 100}));
}

// A stream whose header declares 8000 bps (1500 bytes in its preroll), and packets of 50 bytes
// every 100 ms read while the clock stands still. Local data is buffered once the packets span its preroll (or its
// last packet is read); a download waits for the declared rates and the wall clock.
TEST_F(BufferManagerTest, LocalDataIsBufferedOnceThePrerollsPacketsAreRead)
{
    // The 600 ms case gives 600 / 1500 = 40 percent by time span; its 7 packets hold 350 bytes,
    // which would be only 23 percent. The download receives 16 packets from 0 to 1500 ms, 800 of
    // 1500 bytes, hence 53 although the packets span the whole preroll.
    const struct {
        const char* name;
        bool bLocal;
        uint32_t ulLastPacket;
        bool bEnded;
        uint16_t unPercent;
    } cases[] = {
        {"local, preroll read", true, 1500, false, 100},
        {"local, 600 ms of the preroll read", true, 600, false, 40},
        {"local, ended before its preroll", true, 300, true, 100},
        {"download, preroll read", false, 1500, false, 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new manager and a new record, since counters and phase would
        // otherwise carry over. The old manager goes before the records it works on.
        delete m_pManager;
        m_pManager = nullptr;
        for (auto it = m_table.Begin(); it != m_table.End(); ++it)
            delete static_cast<STREAM_INFO*>(*it);
        // Drops the pointers just deleted, so that neither the next case nor the fixture's
        // destructor meets them again.
        m_table.RemoveAll();
        auto* pInfo = new STREAM_INFO;
        pInfo->streamNumber = 1;
        pInfo->bufferingState.OnStreamHeader(1, 1500, 0, false, false, true, true, 8000, 8000, nullptr);
        if (c.bLocal)
            pInfo->bufferingState.flags |= QZBufferingState::kLocalData;
        m_table.SetAt(1, pInfo);
        Manager().Init();
        for (uint32_t t = 0; t <= c.ulLastPacket; t += 100)
            ASSERT_EQ(Packet(1, t, 50), QZR_OK);
        if (c.bEnded)
            pInfo->bufferingState.flags |= QZBufferingState::kLocalDataEnded;
        EXPECT_EQ(Status().second, c.unPercent);
    }
}

TEST_F(BufferManagerTest, LateStreamGetsItsWallclockDelay)
{
    STREAM_INFO* pA = AddStream(1);
    STREAM_INFO* pB = AddStream(2);
    Manager().Init();
    Packet(1, 0);
    EXPECT_EQ(pB->bufferingState.wallclockDelay, 0);
    Advance(700);
    // The capture must be in place before the packet, because the message is written while that
    // packet is counted.
    engine_test::ScopedLogCapture capture;
    // The phase began 700 ms ago with stream 1's packet at time 0. This packet also carries time
    // 0, so stream 2 runs 700 - 0 = 700 ms late.
    Packet(2, 0);
    EXPECT_EQ(pA->bufferingState.wallclockDelay, 0);
    EXPECT_EQ(pB->bufferingState.wallclockDelay, 700);
    EXPECT_EQ(capture.writer->FileOf("Wallclock delay for stream 2 set to 700"), "buffmgr");
}

TEST_F(BufferManagerTest, StreamsWithoutPacketsCountNoTimeUntilTheProofingDelay)
{
    STREAM_INFO* pA = AddStream(1, 5000);
    STREAM_INFO* pB = AddStream(2, 5000);
    Manager().Init();
    ASSERT_EQ(Manager().wallclockProofingDelay, 200u);
    Packet(1, 0);
    Advance(100);
    // A packet of one stream updates the other records as well. At 100 ms, below the delay of 200,
    // stream 2 has no packet yet and still counts 0.
    Packet(1, 100);
    EXPECT_EQ(pA->bufferingState.bufferedMs, 100u);
    EXPECT_EQ(pB->bufferingState.bufferedMs, 0u);
    Advance(150);
    // At 250 ms the delay has passed, so stream 2 is credited with the full 250 ms although it has
    // not received a packet, and a silent stream cannot hold up buffering forever.
    Packet(1, 250);
    EXPECT_EQ(pB->bufferingState.bufferedMs, 250u);
}

TEST_F(BufferManagerTest, ProofingDelayComesFromThePreferences)
{
    // Must come before the first Manager() call, since the preference is read in the constructor.
    m_pPreferences->SetText("WallclockProofingDelay", "50");
    EXPECT_EQ(Manager().wallclockProofingDelay, 50u);
}

TEST_F(BufferManagerTest, RebuffersRaiseTheExtraPrerollUpToTheLimit)
{
    STREAM_INFO* pA = AddStream(1, 1000);
    Manager().Init();
    // Each rebuffer asks for 5000 ms more, and the sum stops at maxAdditionalBuffering, 10000 by
    // default. The record's target goes from 1000 to 6000 and then stays at 11000.
    const uint32_t expected[] = {5000, 10000, 10000};
    for (uint32_t ulExtra : expected) {
        Manager().ReBuffer(5000);
        EXPECT_EQ(Manager().extraPreroll, ulExtra);
        EXPECT_EQ(pA->bufferingState.minBufferingMs, 1000 + ulExtra);
    }
    EXPECT_EQ(Manager().bufferingReason, CBufferManager::kReasonRebuffer);
}

TEST_F(BufferManagerTest, PausesAreNotBufferingTimeExceptWhileSeeking)
{
    STREAM_INFO* pA = AddStream(1, 10000);
    Manager().Init();
    Packet(1, 0);
    Advance(100);
    Manager().DoPause();
    Advance(3000);
    Manager().DoResume();
    Advance(400);
    // Of the 3500 ms on the clock, the 3000 ms pause is taken off, which leaves 100 + 400 = 500.
    Packet(1, 10);
    EXPECT_EQ(pA->bufferingState.bufferedMs, 500u);

    Manager().DoSeek(2000, false);
    Packet(1, 2000);
    // This pause falls into the phase begun by the seek, so its 1000 ms stay in the count.
    Manager().DoPause();
    Advance(1000);
    Manager().DoResume();
    Packet(1, 2010);
    // The first packet after the reset only notes the stream; the second measures.
    Packet(1, 2020);
    EXPECT_EQ(pA->bufferingState.bufferedMs, 1000u);
}

TEST_F(BufferManagerTest, SeekBeforeInitIsReplayedByInit)
{
    STREAM_INFO* pA = AddStream(1);
    // Before Init a seek marks the record as being after a seek but does not reset its times, so
    // lowestTime is still 0. The position is kept, and Init performs the reset to 5000.
    Manager().DoSeek(5000, false);
    EXPECT_NE(pA->bufferingState.flags & QZBufferingState::kAfterSeek, 0u);
    EXPECT_EQ(pA->bufferingState.lowestTime, 0);
    EXPECT_EQ(Manager().flags & CBufferManager::kStreamsWaitingAfterReset, 0u);
    Manager().Init();
    EXPECT_EQ(pA->bufferingState.lowestTime, 5000);
    EXPECT_NE(Manager().flags & CBufferManager::kStreamsWaitingAfterReset, 0u);
}

TEST_F(BufferManagerTest, SeekHandsQueuedEventsOnAsPreSeekAndClearsTheMarks)
{
    STREAM_INFO* pA = AddStream(1);
    Manager().Init();
    // The record takes over the queued events, and the seek passes them on to the source. They
    // must arrive in queue order and marked as pre-seek, so that they can be told from events of
    // the new position.
    pA->AddTail(new CQZEvent(nullptr, 10));
    pA->AddTail(new CQZEvent(nullptr, 20));
    pA->flags |= STREAM_INFO::kNoMorePackets | STREAM_INFO::kSourceMark2 | STREAM_INFO::kPacketRequested;
    Manager().DoSeek(1000, true);
    EXPECT_TRUE(pA->IsEmpty());
    ASSERT_EQ(m_pSource->events.size(), 2u);
    EXPECT_EQ(m_pSource->events[0]->time, 10u);
    EXPECT_EQ(m_pSource->events[0]->isPreSeek, 1u);
    EXPECT_EQ(m_pSource->events[1]->isPreSeek, 1u);
    // keepDone keeps the end marks; the other mark always goes.
    EXPECT_EQ(pA->flags & (STREAM_INFO::kNoMorePackets | STREAM_INFO::kPacketRequested),
              STREAM_INFO::kNoMorePackets | STREAM_INFO::kPacketRequested);
    EXPECT_EQ(pA->flags & STREAM_INFO::kSourceMark2, 0);
    Manager().DoSeek(2000, false);
    EXPECT_EQ(pA->flags & (STREAM_INFO::kNoMorePackets | STREAM_INFO::kPacketRequested), 0);
}

TEST_F(BufferManagerTest, UpdateCountersRejectsWhatItCannotCount)
{
    AddStream(1);
    Manager().Init();
    EXPECT_EQ(Manager().UpdateCounters(nullptr, 0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(Packet(9, 0), QZR_INVALID_PARAMETER);
    // A rejected packet must not start the phase. Otherwise the elapsed time would run from a
    // packet that belongs to no stream.
    EXPECT_NE(Manager().flags & CBufferManager::kWaitingForFirstPacket, 0u);
    // A lost packet counts only with rule flag 0x04.
    EXPECT_EQ(Packet(1, 0, 0, true), QZR_OK);
    EXPECT_NE(Manager().flags & CBufferManager::kWaitingForFirstPacket, 0u);
    EXPECT_EQ(Packet(1, 0, 0, true, 0x04), QZR_OK);
    EXPECT_EQ(Manager().flags & CBufferManager::kWaitingForFirstPacket, 0u);
}

TEST_F(BufferManagerTest, BufferAheadUsesThePalomirTimeExceptForLiveSources)
{
    STREAM_INFO* pA = AddStream(1, 1000);
    // The buffer-ahead time is added to the stream's own preroll: 1000 + 10000 = 11000.
    m_pSource->palomir = true;
    Manager().Init();
    EXPECT_TRUE(Manager().IsBufferAhead());
    EXPECT_EQ(pA->bufferingState.minBufferingMs, 11000u);

    m_pSource->live = true;
    // The source still answers true to IsPalomir and the caller asks for the mode as well, yet
    // being live overrules both. The target becomes the 2000 ms minimum, with no buffer-ahead time
    // added.
    Manager().SetMinimumPreroll(true, 2000, false);
    EXPECT_FALSE(Manager().IsBufferAhead());
    EXPECT_EQ(pA->bufferingState.minBufferingMs, 2000u);
}

TEST_F(BufferManagerTest, ExcessBufferAcrossStreamsFromTheTransport)
{
    m_pSource->stats = new FakeBufferingStats;
    // This reference is the one the fake source releases in its destructor.
    m_pSource->stats->AddRef();
    STREAM_INFO* pA = AddStream(1, 1000);
    AddStream(2, 1000);
    Manager().Init();
    // The highest time of both streams is 9000. Stream 1 spans 9000 - 1000 = 8000 ms and stream 2
    // spans 9000 - 500 = 8500, so they exceed the target by 7000 and 7500, and the larger value is
    // reported.
    m_pSource->stats->entries[1] = {1000, 9000, 5000};
    m_pSource->stats->entries[2] = {500, 4000, 3000};
    // Preset to 1, so that a result of 0 shows the call wrote it.
    uint32_t missingMs = 1, missingBytes = 1, excessMs = 1, excessBytes = 1, maxMs = 1, totalBytes = 1;
    bool bValid = false;
    EXPECT_EQ(Manager().GetExcessBufferInfo(missingMs, missingBytes, excessMs, excessBytes, bValid, maxMs, totalBytes),
              QZR_OK);
    EXPECT_TRUE(bValid);
    EXPECT_EQ(pA->bufferingState.transportBytes, 5000u);
    // Each stream spans from its own transport low time to the highest of all (8000 and 8500 ms)
    // over a 1000 ms target.
    EXPECT_EQ(maxMs, 7500u);
    EXPECT_EQ(excessMs, 7500u);
    EXPECT_EQ(missingMs, 0u);

    // With no data in the transport there is nothing to measure, which is reported through bValid
    // and not as an error.
    m_pSource->stats->entries[1] = {0, 0, 0};
    m_pSource->stats->entries[2] = {0, 0, 0};
    Manager().GetExcessBufferInfo(missingMs, missingBytes, excessMs, excessBytes, bValid, maxMs, totalBytes);
    EXPECT_FALSE(bValid);
    EXPECT_EQ(excessMs, 0u);
}

TEST_F(BufferManagerTest, LiveSourceStartsEveryStreamAtItsFirstPacket)
{
    m_pSource->live = true;
    // Far from the packet times used below, so a result based on the clip start would stand out.
    m_pSource->clipStart = 90000;
    STREAM_INFO* pA = AddStream(1);
    STREAM_INFO* pB = AddStream(2);
    Manager().Init();
    Packet(1, 50000);
    EXPECT_EQ(pA->bufferingState.highestTime, 50000);
    // The other stream was reset at the first packet's time and waits for its own.
    EXPECT_EQ(pB->bufferingState.lowestTime, 0);
    EXPECT_EQ(pB->bufferingState.lastTime, 0u);
    Advance(300);
    // 300 ms have passed on the clock but the packet lies only 100 ms after the source's first
    // one, so stream 2 is 300 - 100 = 200 ms late.
    Packet(2, 50100);
    // Measured against the source's first packet, not the clip start.
    EXPECT_EQ(pB->bufferingState.wallclockDelay, 200);
}

TEST_F(BufferManagerTest, SeekGapsMoveTheSeekTimeAndTheDelaysOfStartedStreams)
{
    STREAM_INFO* pA = AddStream(1);
    STREAM_INFO* pB = AddStream(2);
    Manager().Init();
    Manager().DoSeek(1000, false);
    Packet(1, 1000);
    Advance(50);
    // The gap moves the seek time from 1000 to 1500. Stream 1 has started, so its delay and lowest
    // time move by 500 too; stream 2 has no packet yet and keeps a delay of 0.
    Manager().AddSeekGap(500);
    EXPECT_EQ(Manager().seekTime, 1500u);
    EXPECT_EQ(pA->bufferingState.wallclockDelay, 500);
    EXPECT_EQ(pB->bufferingState.wallclockDelay, 0);
    EXPECT_EQ(pA->bufferingState.lowestTime, 1500);
}

TEST_F(BufferManagerTest, BufferedPlayRecomputesNowOrAtTheNextReset)
{
    STREAM_INFO* pA = AddStream(1, 1000);
    m_pSource->palomirTime = 4000;
    Manager().Init();
    // Data is still to be buffered, so the new target of 1000 + 4000 applies at once.
    Manager().EnterBufferedPlay();
    EXPECT_TRUE(Manager().IsBufferAhead());
    EXPECT_EQ(pA->bufferingState.minBufferingMs, 5000u);
    // Leaving takes effect on the mode at once, but the targets are only marked for recomputing.
    // The next seek brings them back to 1000.
    Manager().LeaveBufferedPlay();
    EXPECT_FALSE(Manager().IsBufferAhead());
    EXPECT_NE(Manager().flags & CBufferManager::kRecomputeAtReset, 0u);
    Manager().DoSeek(0, false);
    EXPECT_EQ(pA->bufferingState.minBufferingMs, 1000u);

    // With nothing left to buffer the new targets wait for the next reset.
    Manager().Stop();
    Manager().EnterBufferedPlay();
    EXPECT_EQ(pA->bufferingState.minBufferingMs, 1000u);
    Manager().DoSeek(0, false);
    EXPECT_EQ(pA->bufferingState.minBufferingMs, 5000u);
}

} // namespace
