/*
 * Drives QZSourceBufferStats from both sides: Packet delivers data to it, and FakeSource, acting
 * as the transport-time manager, tells it how far playing has come. The fixture registers the two
 * with each other before each test and checks afterwards that no reference is left. The cases
 * cover played packets, time wraps, live offsets, the NADU report with its limits, and failed
 * registrations. Outputs are often preset to odd values, to show whether a call wrote them.
 */
#include "framework/runtime/source_buffer_stats.h"

#include <gtest/gtest.h>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_guids.h"

namespace {

// The source's transport-time manager: one sink, kept with a reference.
class FakeSource final : public IQZTransportTimeManager {
public:
    virtual ~FakeSource() { QZReleaseAndNull(m_pSink); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // With m_bAnswers false both entries carry null, which makes Init fail in
        // RegistrationFailures.
        IQZTransportTimeManager* pAnswer = m_bAnswers ? this : nullptr;
        const QZInterfaceEntry entries[] = {{&IID_IUnknown, pAnswer}, {&IID_IQZTransportTimeManager, pAnswer}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT AddSink(IQZTransportTimeSink* pSink) override
    {
        // A second sink is refused while one is registered.
        if (!pSink || m_pSink)
            return QZR_FAIL;
        m_pSink = pSink;
        // The source now holds the stats object and the stats object holds the source, so neither
        // count can reach 0 until Close undoes the registration.
        m_pSink->AddRef();
        return QZR_OK;
    }
    QZRESULT RemoveSink(IQZTransportTimeSink* pSink) override
    {
        if (!pSink || pSink != m_pSink)
            return QZR_FAIL;
        QZReleaseAndNull(m_pSink);
        return QZR_OK;
    }
    // Needs a registered sink; there is no check for null.
    void Tell(uint32_t time) { m_pSink->OnTransportTime(time); }

    bool m_bAnswers = true;
    IQZTransportTimeSink* m_pSink = nullptr;
};

class SourceBufferStatsTest : public ::testing::Test {
protected:
    SourceBufferStatsTest()
    {
        // New objects start without references, so the test takes its own before Init lets the two
        // take and release theirs.
        m_pSource->AddRef();
        m_pStats->AddRef();
        EXPECT_EQ(m_pStats->Init(m_pSource), QZR_OK);
    }
    ~SourceBufferStatsTest() override
    {
        // Close comes first to break the mutual references; only then can the Release below return
        // 0.
        m_pStats->Close();
        EXPECT_EQ(m_pSource->m_pSink, nullptr);
        EXPECT_EQ(m_pStats->Release(), 0u);
        m_pSource->Release();
    }

    // A packet of the stream with bytes of payload at the time.
    void Packet(uint16_t stream, uint32_t time, uint32_t bytes, int sequence = -1)
    {
        auto* buffer = new CQZBuffer;
        buffer->AddRef();
        buffer->SetSize(bytes);
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(static_cast<IQZBuffer*>(buffer), time, stream, 0, 0);
        // A negative sequence picks the overload without a number, so that 0 remains usable as a
        // real one.
        if (sequence < 0)
            m_pStats->OnPacket(packet);
        else
            m_pStats->OnPacket(packet, static_cast<uint16_t>(sequence));
        // The test lets go of packet and buffer at once, as the statistics keep only time, size
        // and sequence number.
        packet->Release();
        static_cast<IQZBuffer*>(buffer)->Release();
    }

    struct Total {
        QZRESULT result;
        uint32_t lowest, highest, bytes;
    };
    Total TotalOf(uint16_t stream)
    {
        // 0xDEAD remaining in a field shows that the call did not write it.
        Total t{0, 0xDEAD, 0xDEAD, 0xDEAD};
        bool done = true;
        t.result = m_pStats->GetTotalBuffering(stream, t.lowest, t.highest, t.bytes, done);
        // An unknown stream returns before done is written; every other result sets it to false.
        if (t.result != QZR_INVALID_PARAMETER) {
            EXPECT_FALSE(done);
        }
        return t;
    }

    FakeSource* m_pSource = new FakeSource;
    QZSourceBufferStats* m_pStats = new QZSourceBufferStats;
};

TEST_F(SourceBufferStatsTest, PlayedPacketsLeaveTheBuffer)
{
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    Packet(1, 1000, 100);
    Packet(1, 2000, 100);
    Packet(1, 3000, 100);
    Total t = TotalOf(1);
    EXPECT_EQ(t.result, QZR_OK);
    EXPECT_EQ(t.lowest, 1000u);
    EXPECT_EQ(t.highest, 3000u);
    EXPECT_EQ(t.bytes, 300u);
    // The packet at exactly 2000 counts as played along with the one at 1000, leaving 3000 and its
    // 100 bytes.
    m_pSource->Tell(2000);
    t = TotalOf(1);
    EXPECT_EQ(t.lowest, 3000u);
    EXPECT_EQ(t.highest, 3000u);
    EXPECT_EQ(t.bytes, 100u);
    // Everything played: the lowest is the highest.
    m_pSource->Tell(5000);
    t = TotalOf(1);
    EXPECT_EQ(t.lowest, 3000u);
    EXPECT_EQ(t.bytes, 0u);
}

TEST_F(SourceBufferStatsTest, PacketTimesWrapOnlyOnALargeFall)
{
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    ASSERT_EQ(m_pStats->InitStream(2, false), QZR_OK);
    // Stream 1: from just below 2^32 to 100 is a wrap.
    Packet(1, 0xFFFFFF00u, 10);
    Packet(1, 100, 10);
    // Passes the first packet but not the second, which lies one wrap later at 0xFFFFFFFF + 100.
    // Stream 2 has no packet yet and so stores no transport time, which is why its packets below
    // are not dropped.
    m_pSource->Tell(0xFFFFFF00u);
    Total t = TotalOf(1);
    EXPECT_EQ(t.bytes, 10u);
    EXPECT_EQ(t.lowest, static_cast<uint32_t>(0xFFFFFFFFull + 100));
    // A wrap adds 0xFFFFFFFF and not 2^32, so time 100 comes back as 99.
    EXPECT_EQ(t.highest, 99u);
    // Stream 2: a fall by less than 0x30000000 is a packet out of order.
    Packet(2, 0x30000000u, 10);
    // The fall is 0x2FFFFFFF, one short of a wrap. The lowest time stays that of the first packet
    // to arrive, and the highest does not move.
    Packet(2, 0x00000001u, 10);
    t = TotalOf(2);
    EXPECT_EQ(t.lowest, 0x30000000u);
    EXPECT_EQ(t.highest, 0x30000000u);
    EXPECT_EQ(t.bytes, 20u);
}

TEST_F(SourceBufferStatsTest, TransportTimesWrapPerStream)
{
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    Packet(1, 0xFFFFFFF0u, 10);
    Packet(1, 50, 10);
    m_pSource->Tell(0xFFFFFFF0u);
    // A fall from 0xFFFFFFF0 to 40 is large enough to count as a wrap of the transport time as
    // well.
    m_pSource->Tell(40);
    // Extended transport time 0xFFFFFFFF + 40 has not passed 0xFFFFFFFF + 50.
    EXPECT_EQ(TotalOf(1).bytes, 10u);
    m_pSource->Tell(50);
    EXPECT_EQ(TotalOf(1).bytes, 0u);
}

TEST_F(SourceBufferStatsTest, LiveSourcesCountFromTheirFirstPacket)
{
    ASSERT_EQ(m_pStats->InitStream(1, true), QZR_OK);
    Packet(1, 5000, 10);
    Packet(1, 6000, 10);
    // The first packet set the offset to 5000, so transport time 0 already plays it and leaves the
    // one at 6000.
    m_pSource->Tell(0);
    Total t = TotalOf(1);
    EXPECT_EQ(t.lowest, 6000u);
    EXPECT_EQ(t.bytes, 10u);
    // After a reset the offset is 0 again until the next first packet.
    m_pStats->Reset();
    EXPECT_EQ(TotalOf(1).result, QZR_NO_DATA);
    // The source is still live after the reset, so the new offset is 9000 and transport time 0
    // plays this packet.
    Packet(1, 9000, 10);
    m_pSource->Tell(0);
    EXPECT_EQ(TotalOf(1).bytes, 0u);
}

TEST_F(SourceBufferStatsTest, UnknownStreamsAndStreamsWithoutPackets)
{
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    // Stream 9 was never set up; its packet must neither create it nor count for stream 1.
    Packet(9, 1000, 10);
    Total t = TotalOf(1);
    EXPECT_EQ(t.result, QZR_NO_DATA);
    EXPECT_EQ(t.bytes, 0xDEADu);
    EXPECT_EQ(TotalOf(9).result, QZR_INVALID_PARAMETER);
    uint32_t lo = 1, hi = 1, bytes = 1;
    bool done = true;
    EXPECT_EQ(m_pStats->GetCurrentBuffering(1, lo, hi, bytes, done), QZR_OK);
    EXPECT_EQ(lo + hi + bytes, 0u);
    EXPECT_FALSE(done);
    EXPECT_EQ(m_pStats->GetCurrentBuffering(9, lo, hi, bytes, done), QZR_INVALID_PARAMETER);
    uint32_t value = 0;
    EXPECT_EQ(m_pStats->SetNADUParameters(9, 1, 1), QZR_INVALID_PARAMETER);
    EXPECT_EQ(m_pStats->GetNADUFrequency(9, value), QZR_INVALID_PARAMETER);
    EXPECT_EQ(m_pStats->GetNADUBufferSize(9, value), QZR_INVALID_PARAMETER);
    uint16_t d, n, u, f;
    EXPECT_EQ(m_pStats->GetNADUInfo(9, d, n, u, f), QZR_INVALID_PARAMETER);
}

TEST_F(SourceBufferStatsTest, NADUReport)
{
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    ASSERT_EQ(m_pStats->SetNADUParameters(1, 500, 100000), QZR_OK);
    uint32_t value = 0;
    EXPECT_EQ(m_pStats->GetNADUFrequency(1, value), QZR_OK);
    EXPECT_EQ(value, 500u);
    EXPECT_EQ(m_pStats->GetNADUBufferSize(1, value), QZR_OK);
    EXPECT_EQ(value, 100000u);

    uint16_t delay = 1, next = 1, unit = 1, free = 1;
    // Without packets the free space is still reported, here 100000 >> 6 = 1562, although the
    // result is QZR_NO_DATA.
    EXPECT_EQ(m_pStats->GetNADUInfo(1, delay, next, unit, free), QZR_NO_DATA);
    EXPECT_EQ(delay, 0xFFFF);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(free, 100000 >> 6);

    Packet(1, 1000, 12000, 7);
    Packet(1, 1500, 12000, 8);
    Packet(1, 2000, 12000, 9);
    // Transport time not known yet: the delay is unknown.
    EXPECT_EQ(m_pStats->GetNADUInfo(1, delay, next, unit, free), QZR_OK);
    EXPECT_EQ(delay, 0xFFFF);
    EXPECT_EQ(next, 7);
    // Three packets hold 36000 bytes, so 64000 of the 100000 are free: 1000 units of 64.
    EXPECT_EQ(free, 1000);
    // Plays the packet at 1000. Number 8 at 1500 is next, 300 away, and 76000 free bytes give 1187
    // units.
    m_pSource->Tell(1200);
    EXPECT_EQ(m_pStats->GetNADUInfo(1, delay, next, unit, free), QZR_OK);
    EXPECT_EQ(next, 8);
    EXPECT_EQ(delay, 300);
    EXPECT_EQ(free, (100000 - 24000) >> 6);

    // A reset keeps the NADU parameters.
    m_pStats->Reset();
    EXPECT_EQ(m_pStats->GetNADUBufferSize(1, value), QZR_OK);
    EXPECT_EQ(value, 100000u);
}

TEST_F(SourceBufferStatsTest, NADUFreeSpaceLimits)
{
    struct Case {
        uint32_t bufferSize;
        uint32_t buffered;
        uint16_t free;
    };
    // The first two cases have nothing free. The last two lie on either side of the upper limit:
    // 0x3FFFBF free bytes give 0xFFFE, and one byte more gives 0xFFFF.
    const Case cases[] = {
        {0, 100, 0},
        {100, 100, 0},
        {0x3FFFBF + 100, 100, 0x3FFFBF >> 6},
        {0x3FFFC0 + 100, 100, 0xFFFF},
    };
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    // The sequence number is needed, as GetNADUInfo would otherwise fail before it works out the
    // free space.
    Packet(1, 1000, 100, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        m_pStats->SetNADUParameters(1, 0, c.bufferSize);
        uint16_t delay, next, unit, free = 1;
        EXPECT_EQ(m_pStats->GetNADUInfo(1, delay, next, unit, free), QZR_OK);
        EXPECT_EQ(free, c.free);
    }
}

TEST_F(SourceBufferStatsTest, NADUFailsForPacketsWithoutSequenceNumbers)
{
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    m_pStats->SetNADUParameters(1, 0, 1000);
    Packet(1, 1000, 10);
    uint16_t delay = 1, next = 1, unit = 1, free = 1;
    EXPECT_EQ(m_pStats->GetNADUInfo(1, delay, next, unit, free), QZR_FAIL);
    // All four outputs still hold their preset 1.
    EXPECT_EQ(delay + next + unit + free, 4);
    // Once the unnumbered packet is played, the stream is merely empty and the failure turns into
    // QZR_NO_DATA.
    m_pSource->Tell(1000);
    EXPECT_EQ(m_pStats->GetNADUInfo(1, delay, next, unit, free), QZR_NO_DATA);
}

TEST_F(SourceBufferStatsTest, InitStreamClearsAnExistingStream)
{
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    Packet(1, 1000, 10);
    // A second call for the same number empties the stream, so it again counts as one without
    // packets.
    ASSERT_EQ(m_pStats->InitStream(1, false), QZR_OK);
    EXPECT_EQ(TotalOf(1).result, QZR_NO_DATA);
}

TEST(SourceBufferStatsInitTest, RegistrationFailures)
{
    auto* stats = new QZSourceBufferStats;
    stats->AddRef();
    EXPECT_EQ(stats->Init(nullptr), QZR_FAIL);
    // Without a manager no stream can be set up.
    EXPECT_EQ(stats->InitStream(1, false), QZR_FAIL);

    auto* source = new FakeSource;
    source->AddRef();
    source->m_bAnswers = false;
    EXPECT_EQ(stats->Init(source), QZR_FAIL);
    source->m_bAnswers = true;
    auto* other = new QZSourceBufferStats;
    other->AddRef();
    ASSERT_EQ(other->Init(source), QZR_OK);
    // The source keeps one sink only.
    EXPECT_EQ(stats->Init(source), QZR_FAIL);
    // One reference is the test's and one belongs to other; the refused Init must have given back
    // the one it got from QueryInterface.
    EXPECT_EQ(source->m_lRefCount.load(), 2);
    other->Close();
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_EQ(stats->Release(), 0u);
    EXPECT_EQ(source->Release(), 0u);
}

}  // namespace
