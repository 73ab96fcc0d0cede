/*
 * Exercises the buffering state directly, without a source or buffer manager around it. Apply()
 * feeds a Header into the object, the tests then call the phase and packet methods in the order a
 * source would need, and the public fields are compared with worked values. Some tests write flags
 * and fields by hand to reach a single branch. FakeASMProps stands in for the property interface
 * that can override a header.
 */
#include "framework/engine/qz_buffering_state.h"

#include <gtest/gtest.h>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/recording_log_writer.h"

namespace {

// The tests fill this by position, so the order of the fields matters. Left at its defaults it
// describes a stream that needs preroll but no pre-data and declares no rates.
struct Header {
    uint32_t preroll = 0;
    uint32_t preData = 0;
    bool preDataAtStart = false;
    bool preDataAfterSeek = false;
    bool prerollAtStart = true;
    bool prerollAfterSeek = true;
    uint32_t avgBitRate = 0;
    uint32_t maxBitRate = 0;
    const char* mimeType = "video/x-test";
};

// A rule stream's property interface with settable answers.
class FakeASMProps final : public IQZASMProps {
public:
    virtual ~FakeASMProps() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZASMProps), QZ_QI_ENTRY(IQZASMProps)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetPreData(uint32_t& ulPreData) override
    {
        ulPreData = preData;
        // A zero value also reports failure. The class under test looks only at the value, so
        // either sign leaves the header's number in place.
        return preData ? QZR_OK : QZR_FAIL;
    }
    QZRESULT GetBandwidth(uint32_t& ulBandwidth) override
    {
        ulBandwidth = bandwidth;
        return bandwidth ? QZR_OK : QZR_FAIL;
    }
    uint32_t preData = 0;
    uint32_t bandwidth = 0;
};

void Apply(QZBufferingState& state, const Header& h)
{
    IQZBuffer* pMime = nullptr;
    // A failed ASSERT returns from this helper only; the calling test would carry on with a state
    // that has no header.
    ASSERT_EQ(CQZBuffer::FromCharArray(h.mimeType, &pMime), QZR_OK);
    state.OnStreamHeader(1, h.preroll, h.preData, h.preDataAtStart, h.preDataAfterSeek, h.prerollAtStart,
                         h.prerollAfterSeek, h.avgBitRate, h.maxBitRate, pMime);
    // The state took its own reference in OnStreamHeader(), so the local one can go right away.
    pMime->Release();
}

TEST(QZBufferingStateTest, TargetsFollowPrerollPreDataRatesAndTheSourceMinimum)
{
    struct Case {
        const char* name;
        Header header;
        uint32_t sourcePreroll; // 0: Init only
        uint32_t bufferAhead;
        uint32_t prerollMs, bufferingMs, prerollBytes, bufferingBytes;
    };
    // In the rows without a source preroll, Init() supplies the minimums. The second row gets
    // 48000 * 8000 / 64000 = 6000 ms from its pre-data. With buffer-ahead, 10000 ms at 8000 bit/s
    // add 10000 bytes to the 1000 of the preroll. The row without a rate takes max(2000, 3000) =
    // 3000 and 3000 + 1000 = 4000 ms, and its bytes stay at the pre-data. The last two rows exceed
    // 32 bits, so they check the clamps.
    const Case cases[] = {
        {"3000 ms at 64000 bit/s is 24000 bytes", {3000, 1000, true, true, true, true, 64000, 64000}, 0, 0, 3000,
         3000, 24000, 24000},
        {"pre-data longer than the preroll at the top rate", {3000, 48000, true, true, false, false, 64000, 64000}, 0,
         0, 6000, 6000, 48000, 48000},
        {"buffer-ahead time adds ms and bytes", {1000, 0, false, false, true, true, 8000, 8000}, 0, 10000, 1000,
         11000, 1000, 11000},
        {"source minimum raises both targets", {1000, 0, false, false, true, true, 8000, 8000}, 5000, 10000, 5000,
         15000, 5000, 11000},
        {"no rate keeps the ms arguments", {2000, 500, false, false, true, true, 0, 0}, 3000, 1000, 3000, 4000, 500,
         500},
        {"no preroll and no pre-data: zero targets", {0, 0, false, false, true, true, 64000, 64000}, 0, 5000, 0, 0,
         0, 0},
        {"bytes saturate", {100000000, 0, false, false, true, true, 1000000000, 1000000000}, 0, 0, 100000000,
         100000000, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"ms for bytes saturate", {1, 0xF0000000u, true, true, true, true, 1000, 1000}, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF,
         0xF0000000u, 0xF0000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZBufferingState state;
        Apply(state, c.header);
        if (c.sourcePreroll)
            state.SetMinimumPreroll(c.sourcePreroll, c.bufferAhead, false);
        else
            state.Init(c.bufferAhead);
        EXPECT_EQ(state.minPrerollMs, c.prerollMs);
        EXPECT_EQ(state.minBufferingMs, c.bufferingMs);
        EXPECT_EQ(state.minPrerollBytes, c.prerollBytes);
        EXPECT_EQ(state.minBufferingBytes, c.bufferingBytes);
        // Nothing has arrived yet, so the amounts remaining must equal the buffering targets.
        EXPECT_EQ(state.remainingMs, c.bufferingMs);
        EXPECT_EQ(state.remainingBytes, c.bufferingBytes);
    }
}

TEST(QZBufferingStateTest, RuleStreamPreDataAndBandwidthReplaceTheHeaders)
{
    auto* pProps = new FakeASMProps;
    pProps->AddRef();
    pProps->preData = 3000;
    pProps->bandwidth = 16000;
    QZBufferingState state;
    Apply(state, {1000, 500, true, true, true, true, 8000, 8000});
    // Attached before Init(), because the targets are computed there and the interface is asked at
    // that moment.
    state.OnStream(pProps);
    state.Init(0);
    EXPECT_EQ(state.preData, 3000u);
    EXPECT_EQ(state.avgBandwidth, 16000u);
    EXPECT_EQ(state.maxBandwidth, 16000u);
    // 1000 ms at 16000 bit/s is 2000 bytes, below the rule stream's 3000: 1500 ms.
    EXPECT_EQ(state.minPrerollBytes, 3000u);
    EXPECT_EQ(state.minPrerollMs, 1500u);
    state.OnStream(nullptr);
    EXPECT_EQ(state.bandwidthInfo, nullptr);
    // A count of 0 shows that OnStream(nullptr) gave back the reference taken through
    // QueryInterface; this one was the last.
    EXPECT_EQ(pProps->Release(), 0u);
}

TEST(QZBufferingStateTest, ConstantRatePreDataStreamBuffersByBytesOnly)
{
    QZBufferingState state;
    Apply(state, {3000, 48000, true, true, false, false, 64000, 64000});
    EXPECT_FALSE(state.IsTimeBased());
    state.Init(0);
    state.Reset(false, 0);
    state.OnPacket(0, 12000, 0, false, false);
    state.UpdateBufferingInMs(0, 4500, false, false, 0);
    // The targets are 48000 bytes and 6000 ms, so 12000 bytes leave 36000 and a span of 4500 ms
    // leaves 1500.
    EXPECT_EQ(state.remainingBytes, 36000u);
    EXPECT_EQ(state.remainingMs, 1500u);
    // By time the stream would be at 75 percent. The 25 shows that only bytes count here.
    EXPECT_EQ(state.GetPercentDone(), 25);

    // A variable-rate stream with the same settings takes the larger percent.
    QZBufferingState variable;
    Apply(variable, {3000, 48000, true, true, false, false, 64000, 128000});
    EXPECT_TRUE(variable.IsTimeBased());
}

TEST(QZBufferingStateTest, PercentDoneCases)
{
    // Fields are set by hand, which allows states such as a zero target with bytes still
    // remaining.
    struct Case {
        const char* name;
        uint32_t flagsToSet;
        int32_t velocity;
        uint32_t bufferingMs, remainingMs, bufferingBytes, remainingBytes;
        uint32_t avg, max;
        uint16_t percent;
        bool remainingCleared;
    };
    using S = QZBufferingState;
    const uint32_t byteOnly = S::kPreDataAtStart;
    // The first row has 75 percent by ms against 50 by bytes and takes the larger. The next two
    // make the ignored measure read 100, so a wrong choice would show. The two rows with 700 bytes
    // against a zero target differ in the phase: 99 after a seek, 100 at the start.
    const Case cases[] = {
        {"larger of the two", S::kPrerollAtStart | S::kTimeBasedAtStart, 100, 4000, 1000, 1000, 500, 8000, 8000, 75,
         false},
        {"bytes only", byteOnly, 100, 4000, 0, 1000, 500, 8000, 8000, 50, false},
        {"ms only without rates", S::kPrerollAtStart, 100, 4000, 3000, 1000, 0, 0, 0, 25, false},
        {"zero targets", S::kPrerollAtStart, 100, 0, 0, 0, 0, 8000, 8000, 100, true},
        {"100 after a seek with bytes missing", byteOnly | S::kPreDataAfterSeek | S::kAfterSeek, 100, 0, 0, 0, 700,
         8000, 8000, 99, false},
        {"100 at start with bytes missing", byteOnly, 100, 0, 0, 0, 700, 8000, 8000, 100, true},
        {"audio at 200 %", S::kAudioStream | S::kPrerollAtStart, 200, 4000, 4000, 1000, 1000, 8000, 8000, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZBufferingState state;
        state.flags = c.flagsToSet;
        state.velocity = c.velocity;
        state.minBufferingMs = c.bufferingMs;
        state.remainingMs = c.remainingMs;
        state.minBufferingBytes = c.bufferingBytes;
        state.remainingBytes = c.remainingBytes;
        state.avgBandwidth = c.avg;
        state.maxBandwidth = c.max;
        EXPECT_EQ(state.GetPercentDone(), c.percent);
        if (c.remainingCleared) {
            EXPECT_EQ(state.remainingMs, 0u);
            EXPECT_EQ(state.remainingBytes, 0u);
        }
    }
}

TEST(QZBufferingStateTest, AudioAtAnotherVelocityHasNothingToBuffer)
{
    QZBufferingState state;
    Apply(state, {3000, 48000, true, true, true, true, 64000, 64000, "audio/x-test"});
    state.Init(0);
    state.SetVelocity(200);
    // Starting at 1 proves that the zeros are written by the call.
    uint32_t ulMs = 1, ulBytes = 1;
    state.GetRemainToBuffer(ulMs, ulBytes);
    EXPECT_EQ(ulMs, 0u);
    EXPECT_EQ(ulBytes, 0u);
    EXPECT_EQ(state.GetPercentDone(), 100);
    state.SetVelocity(100);
    // GetPercentDone() cleared the remaining values on answering 100, so the targets have to be
    // loaded again before normal speed can report them.
    state.Init(0);
    state.GetRemainToBuffer(ulMs, ulBytes);
    EXPECT_EQ(ulMs, 6000u);
    EXPECT_EQ(ulBytes, 48000u);
}

TEST(QZBufferingStateTest, TimeStampsWidenAcrossAWrap)
{
    QZBufferingState state;
    state.OnPacket(0xF0000000u, 100, 0, false, false);
    EXPECT_EQ(state.wrapCount, 0u);
    // A step back of 0xEFFFFFF0, well over the 0x30000000 that marks a wrap.
    state.OnPacket(0x10, 100, 0, false, false);
    EXPECT_EQ(state.wrapCount, 1u);
    EXPECT_EQ(state.CreateINT64Timestamp(0x10), 0xFFFFFFFFll + 0x10);
    EXPECT_EQ(state.highestTime, 0xFFFFFFFFll + 0x10);
    // A small step back is reordering, not a wrap.
    state.OnPacket(0x08, 100, 0, false, false);
    EXPECT_EQ(state.wrapCount, 1u);
}

TEST(QZBufferingStateTest, KeyFrameTrickPlayBuffersByPrerollOnlyAndRestoresAtNormalSpeed)
{
    QZBufferingState state;
    Apply(state, {3000, 48000, true, true, false, false, 64000, 64000});
    // The mask covers bits 1-6, the start and after-seek settings that trick play replaces.
    const uint32_t original = state.flags & 0x7E;
    EXPECT_TRUE(state.IsPreDataNeeded());
    state.SetKeyFrameMode(true);
    state.SetVelocity(400);
    // Mode and velocity take effect on these settings only in Reset(), and both must be set before
    // it.
    state.Reset(false, 0);
    EXPECT_FALSE(state.IsPreDataNeeded());
    EXPECT_TRUE(state.IsPrerollNeeded());
    EXPECT_NE(state.flags & QZBufferingState::kSavedCopyPresent, 0u);
    // A second reset in trick play keeps the saved copy.
    state.Reset(false, 0);
    EXPECT_FALSE(state.IsPreDataNeeded());

    state.SetVelocity(100);
    state.Reset(false, 0);
    EXPECT_EQ(state.flags & 0x7E, original);
    // Bits 8-14 hold the saved copy and its marker; they must be empty again after the restore.
    EXPECT_EQ(state.flags & (0x7Fu << 8), 0u);
    EXPECT_TRUE(state.IsPreDataNeeded());
}

TEST(QZBufferingStateTest, SeekResetStartsThePhaseAtTheSeekTime)
{
    // Pre-data flags on a constant-rate stream: buffered by the span of packet times.
    QZBufferingState state;
    // With both rates 0 the maximum is not above the average, which makes this a constant-rate
    // stream. Init() then takes its 1000 ms straight from the preroll.
    Apply(state, {1000, 0, true, true, false, false, 0, 0});
    ASSERT_FALSE(state.IsTimeBased());
    state.Init(0);
    state.OnPacket(100, 10, 0, false, false);
    // Set by hand, since Reset() leaves this bit as it finds it.
    state.flags |= QZBufferingState::kAfterSeek;
    {
        engine_test::ScopedLogCapture capture;
        state.Reset(true, 5000);
        EXPECT_EQ(capture.writer->FileOf("::Reset(bIsSeeking=1,ulSeekTime=5000)"), "qzbufstate");
    }
    EXPECT_EQ(state.lowestTime, 5000);
    EXPECT_EQ(state.highestTime, 5000);
    EXPECT_EQ(state.remainingMs, 1000u);
    // A packet before the seek time counts no bytes; the buffered span is measured from it.
    state.OnPacket(4000, 10, 0, false, false);
    EXPECT_EQ(state.bufferedBytes, 0u);
    state.OnPacket(5600, 10, 0, false, false);
    EXPECT_EQ(state.bufferedBytes, 10u);
    // From the seek time 5000 to 5600 is 600 ms, which leaves 400 of the 1000.
    state.UpdateBufferingInMs(5000, 5600, false, false, 0);
    EXPECT_EQ(state.bufferedMs, 600u);
    EXPECT_EQ(state.remainingMs, 400u);
    // The new start lies beyond the old one and bytes have been counted, so those counts are
    // dropped.
    state.AdjustSeekTime(5500);
    EXPECT_EQ(state.bufferedBytes, 0u);
    EXPECT_EQ(state.lowestTime, 5500);
}

TEST(QZBufferingStateTest, BufferAheadFinishesOncePrerollIsInAndTimeStampDelivered)
{
    QZBufferingState state;
    Apply(state, {2000, 0, false, false, true, true, 8000, 8000});
    state.Init(10000);
    ASSERT_EQ(state.remainingMs, 12000u);
    // The buffer-ahead flag of this packet turns time-based buffering off. Without it the next
    // call would take the elapsed time, here 0, and not the 2500 ms span.
    state.OnPacket(0, 100, 0, false, true);
    // 2500 ms exceed the 2000 ms preroll target, so the whole 12000 is settled.
    state.UpdateBufferingInMs(0, 2500, true, true, 0);
    EXPECT_EQ(state.remainingMs, 0u);

    // Without time-stamp delivery the rate rule runs: 2500 ms in after 500 ms elapsed.
    QZBufferingState rated;
    Apply(rated, {2000, 0, false, false, true, true, 8000, 8000});
    rated.Init(10000);
    rated.OnPacket(0, 100, 0, false, true);
    rated.UpdateBufferingInMs(0, 2500, true, false, 500);
    // k = 100 - 2500 / 500 = 95; o = (2500 - 2000) / 95 = 5; 12000 - 5.
    EXPECT_EQ(rated.remainingMs, 11995u);
}

TEST(QZBufferingStateTest, ExcessBufferAgainstTheTargets)
{
    QZBufferingState state;
    // The preroll needs 1000 ms at the maximum of 16000 bit/s, which is 2000 bytes and exactly the
    // pre-data. Neither target has to be raised.
    Apply(state, {1000, 2000, true, true, true, true, 8000, 16000});
    state.Init(0);
    ASSERT_EQ(state.minBufferingMs, 1000u);
    ASSERT_EQ(state.minBufferingBytes, 2000u);
    state.UpdateTransportStats(100, 5000, 6000, false);
    // The totals start at zero because the call only raises or adds to them.
    uint32_t missingMs = 0, missingBytes = 0, excessMs = 0, excessBytes = 0, streamMs = 0, streamBytes = 0;
    state.GetExcessBufferInfo(0, 3100, missingMs, missingBytes, excessMs, excessBytes, streamMs, streamBytes);
    EXPECT_EQ(streamMs, 2000u); // 3100 - 100 (the transport's low time) - 1000
    EXPECT_EQ(streamBytes, 4000u);
    EXPECT_EQ(excessMs, 2000u);
    EXPECT_EQ(excessBytes, 4000u);
    EXPECT_EQ(missingMs, 0u);
    EXPECT_EQ(missingBytes, 0u);
}

} // namespace
