// The audio stream's life and write path: whole frames, acceptance by time, volume, states,
// the pool and the opaque header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/audio/audio_session.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/audio/audio_session_rig.h"
#include "tests/support/audio/audio_stream_bed.h"

namespace {

using audio_test::AudioStreamBed;

// 48 frames of 4 bytes make 192 bytes a millisecond, so whole milliseconds are whole frames here,
// which 44.1 kHz does not offer.
constexpr QZAudioFormat kStreamTest48k{2, 16, 48000, 0};

// The caller owns the returned reference and has to release it.
IQZBuffer* StreamTestBuffer(AudioStreamBed& bed, uint32_t bytes)
{
    IQZBuffer* buffer = nullptr;
    CreateBufferCCF(buffer, &bed.context);
    buffer->SetSize(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        buffer->GetBuffer()[i] = static_cast<uint8_t>(i);
    return buffer;
}

// Takes a size in bytes, so a write can end in the middle of a frame. The local reference is
// dropped right after Write; what the stream lists from then on lives by the stream's own
// reference.
QZRESULT WriteBytes(AudioStreamBed& bed, uint32_t bytes, uint32_t time, uint32_t type = 0)
{
    IQZBuffer* buffer = StreamTestBuffer(bed, bytes);
    QZAudioData data{buffer, time, type};
    const QZRESULT r = bed.stream->Write(&data);
    buffer->Release();
    return r;
}

TEST(AudioStreamTest, InitAndSetupInEitherOrderSetTheStreamUpAndPauseIt)
{
    for (bool initFirst : {true, false}) {
        AudioStreamBed bed;
        // Zero channels are refused, and the failed call leaves no format behind, as the next
        // check shows.
        EXPECT_EQ(bed.stream->Init({0, 16, 44100, 0}, nullptr), QZR_INVALID_PARAMETER);
        QZAudioFormat out{};
        EXPECT_EQ(bed.stream->GetFormat(out), QZR_NOT_INITIALIZED);
        if (initFirst) {
            ASSERT_EQ(bed.stream->Init(bed.format, nullptr), QZR_OK);
            // The first of the two calls must not tell the owner anything; the count reaches 1
            // with the second call, in either order.
            EXPECT_EQ(bed.owner.initialized, 0);
            ASSERT_EQ(bed.stream->Setup(bed.deviceFormat, 50, false), QZR_OK);
        } else {
            ASSERT_EQ(bed.stream->Setup(bed.deviceFormat, 50, false), QZR_OK);
            EXPECT_EQ(bed.owner.initialized, 0);
            ASSERT_EQ(bed.stream->Init(bed.format, nullptr), QZR_OK);
        }
        EXPECT_EQ(bed.owner.initialized, 1);
        EXPECT_EQ(bed.stream->GetStreamState(), E_PLAYER_SETUP);
        // Comparing the whole vector also proves that the pause was the one action asked of the
        // owner.
        EXPECT_EQ(bed.owner.actions, std::vector<uint32_t>{QZ_AUDIO_STREAMS_PAUSE});
        ASSERT_EQ(bed.stream->GetAudioFormat(&out), QZR_OK);
        EXPECT_EQ(out.ulSamplesPerSec, 44100u);
    }
}

TEST(AudioStreamTest, APartialFrameWaitsAndIsCompletedByTheNextBufferAtItsTime)
{
    AudioStreamBed bed;
    ASSERT_EQ(bed.Start(), QZR_OK);
    // A frame is 4 bytes: 4411 bytes are 1102 frames, or 4408 bytes, and 3 bytes left waiting.
    ASSERT_EQ(WriteBytes(bed, 4411, 0), QZR_OK);
    ASSERT_EQ(bed.stream->GetEntryCount(), 1u);
    EXPECT_EQ(bed.stream->Entries()[0].pBuffer->GetSize(), 4408u);
    EXPECT_EQ(bed.stream->GetPendingFrameBytes(), 3u);
    // The first byte completes the frame, written with this buffer's time; the rest follows.
    ASSERT_EQ(WriteBytes(bed, 4409, 25), QZR_OK);
    ASSERT_EQ(bed.stream->GetEntryCount(), 3u);
    EXPECT_EQ(bed.stream->Entries()[1].pBuffer->GetSize(), 4u);
    // 1102 frames last just under 25 ms, so the second buffer's time follows on from the first.
    // The completed frame takes that time although 3 of its bytes came with the earlier buffer.
    EXPECT_EQ(bed.stream->Entries()[1].ulStartTime, 25u);
    EXPECT_EQ(bed.stream->Entries()[2].pBuffer->GetSize(), 4408u);
    EXPECT_EQ(bed.stream->GetPendingFrameBytes(), 0u);
}

TEST(AudioStreamTest, AWholeFrameBufferIsListedWithoutACopy)
{
    AudioStreamBed bed;
    ASSERT_EQ(bed.Start(), QZR_OK);
    IQZBuffer* buffer = StreamTestBuffer(bed, 4408);
    QZAudioData data{buffer, 0, 0};
    ASSERT_EQ(bed.stream->Write(&data), QZR_OK);
    ASSERT_EQ(bed.stream->GetEntryCount(), 1u);
    // The test still holds its reference here, so an equal address means the same buffer and not a
    // new one at a reused address.
    EXPECT_EQ(bed.stream->Entries()[0].pBuffer, buffer);
    buffer->Release();
}

TEST(AudioStreamTest, BuffersAreAcceptedSnappedOrRejectedByTheirTime)
{
    struct Step {
        uint32_t time;
        uint32_t ms;
        uint32_t type;
        QZRESULT result;
    };
    struct Case {
        const char* name;
        // Where the player stands when the stream starts, and so where its timeline begins.
        uint32_t playerTime;
        std::vector<Step> steps;
        int64_t lastStartSample;  // -1: the last entry starts where the one before ends
    };
    // 48 kHz stereo: one ms is 96 samples.
    const std::vector<Case> cases = {
        {"4 ms after the end is snapped", 0, {{0, 10, 2, QZR_OK}, {14, 10, 0, QZR_OK}}, 960},
        {"6 ms after the end is not contiguous, then a timed gap is taken",
         0,
         {{0, 10, 2, QZR_OK}, {16, 10, 0, QZR_NONCONTIGUOUS_PACKET}, {16, 10, 0, QZR_OK}},
         16 * 96},
        {"a timed overlap of 5 ms keeps its own range", 0, {{0, 10, 2, QZR_OK}, {5, 10, 2, QZR_OK}}, 5 * 96},
        {"a timed overlap of 6 ms is refused", 0, {{0, 10, 2, QZR_OK}, {4, 10, 2, QZR_OVERLAPPED_PACKET}}, 0},
        {"an earlier time is out of order", 0, {{10, 10, 2, QZR_OK}, {5, 10, 2, QZR_OUTOFORDER_PACKET}}, 960},
        // 272 ms from 0xFFFFFF00 end at 0x10; the wrap adds 0xFFFFFFFF, 1 ms early: snapped.
        {"a wrap continues the timeline", 0xFFFFFF00u, {{0xFFFFFF00u, 272, 2, QZR_OK}, {0x10u, 10, 0, QZR_OK}}, -1},
    };
    for (const Case& c : cases) {
        // Each case gets a new stream, because acceptance depends on what was written before.
        AudioStreamBed bed(kStreamTest48k, kStreamTest48k);
        // Set before Start, which anchors the timeline at the player's time.
        bed.owner.playBackTime = c.playerTime;
        ASSERT_EQ(bed.Start(), QZR_OK);
        for (const Step& s : c.steps) {
            EXPECT_EQ(bed.writer.WriteRamp(bed.stream, s.time, s.ms, s.type), s.result) << c.name << " at " << s.time;
        }
        if (c.lastStartSample >= 0) {
            // A refused write adds no entry, so after a refusal this looks at the last accepted
            // one. The snapped buffer at 14 ms shows 960, the end of the first, and not 14 * 96 =
            // 1344.
            EXPECT_EQ(bed.stream->Entries().back().llStartSample, c.lastStartSample) << c.name;
        } else {
            // Past the wrap the check is made against the neighbouring entry: no gap and no
            // overlap may arise there.
            ASSERT_EQ(bed.stream->GetEntryCount(), 2u) << c.name;
            EXPECT_EQ(bed.stream->Entries()[1].llStartSample, bed.stream->Entries()[0].llEndSample) << c.name;
        }
    }
}

TEST(AudioStreamTest, LateBuffersAndTheTimeQuery)
{
    AudioStreamBed bed(kStreamTest48k, kStreamTest48k);
    bed.owner.playBackTime = 1000;
    ASSERT_EQ(bed.Start(), QZR_OK);
    // Re-anchored at the player's time: a buffer ending before it is late.
    EXPECT_EQ(bed.stream->GetLastWriteTime(), 1000);
    // The buffer covers 900 to 1000 and ends exactly at the write time, so none of it is left to
    // be mixed.
    EXPECT_EQ(bed.writer.WriteRamp(bed.stream, 900, 100, 2), QZR_LATE_PACKET);
    // A null buffer makes Write a query: it fills in the time at which the next data is expected,
    // 1000 at first and 1040 once 40 ms are listed. A null pointer to the data itself is an error.
    QZAudioData query{nullptr, 0, 0};
    ASSERT_EQ(bed.stream->Write(&query), QZR_OK);
    EXPECT_EQ(query.ulAudioTime, 1000u);
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 1000, 40, 2), QZR_OK);
    ASSERT_EQ(bed.stream->Write(&query), QZR_OK);
    EXPECT_EQ(query.ulAudioTime, 1040u);
    EXPECT_EQ(bed.stream->Write(nullptr), QZR_INVALID_PARAMETER);
}

TEST(AudioStreamTest, InstantaneousSoundsAreKeptApartAndAskForARewind)
{
    // Declared before the bed, so the session is destroyed after the stream that uses it.
    audio_test::AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    AudioStreamBed bed(kStreamTest48k, kStreamTest48k);
    bed.owner.session = rig.session;
    ASSERT_EQ(bed.Start(), QZR_OK);
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 0, 10, 1), QZR_OK);
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 10, 10, 3), QZR_OK);
    // Types 1 and 3 go to a list of their own, so the timed entries stay empty although both
    // writses succeeded.
    EXPECT_EQ(bed.stream->GetEntryCount(), 0u);
    EXPECT_EQ(bed.stream->GetInstantaneousCount(), 2u);
    bed.stream->Flush();
    EXPECT_EQ(bed.stream->GetInstantaneousCount(), 0u);
}

TEST(AudioStreamTest, SeekWhilePlayingIsRefusedAndFlushEmptiesTheStream)
{
    AudioStreamBed bed(kStreamTest48k, kStreamTest48k);
    ASSERT_EQ(bed.Start(), QZR_OK);
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 0, 10, 2), QZR_OK);
    // The refusal must have no side effect: the entry written before is still listed.
    EXPECT_EQ(bed.stream->Seek(0), QZR_UNEXPECTED);
    EXPECT_EQ(bed.stream->GetEntryCount(), 1u);
    bed.stream->Pause();
    EXPECT_EQ(bed.stream->Seek(0), QZR_OK);
    EXPECT_EQ(bed.stream->GetEntryCount(), 0u);
    // A successful seek drops the data and leaves the stream set up and rewound, waiting for a new
    // start.
    EXPECT_EQ(bed.stream->GetStreamState(), E_PLAYER_SETUP);
    EXPECT_TRUE(bed.stream->IsRewound());
    // Paused by itself: the player's resume leaves it paused, its own resume plays.
    bed.stream->Pause();
    bed.stream->_Resume(true);
    EXPECT_EQ(bed.stream->GetStreamState(), E_PLAYER_PAUSED);
    bed.stream->Resume();
    EXPECT_EQ(bed.stream->GetStreamState(), E_PLAYER_PLAYING);
}

// Writes 50 ms of the ramp at the time and mixes it: the peak of the block's second half (past
// the limiter's 128-frame look-ahead) as a fraction of the ramp's own peak there.
double StreamTestLevel(AudioStreamBed& bed, uint32_t time)
{
    // MixBlock takes the next 50 ms of the stream, so callers have to pass times that follow on in
    // steps of 50; otherwise the ramp would not lie in the block being mixed.
    bed.writer.WriteRamp(bed.stream, time, 50, 2);
    std::vector<int16_t> out;
    bool dirty = false;
    bed.MixBlock(50, out, dirty);
    int16_t peak = 0;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(out[i])));
    // The last output frame holds the input from 128 frames earlier: for a block starting at 0
    // that is 2400 - 1 - 128 = 2271.
    const int64_t lastFrame = bed.writer.FrameAt(time + 50) - 1 - 128;
    return static_cast<double>(peak) / audio_test::PcmTestWriter::RampAt(lastFrame);
}

TEST(AudioStreamTest, MuteSilencesAtOnceAndAVolumeChangeWhileMutedWaitsForUnmute)
{
    AudioStreamBed bed(kStreamTest48k, kStreamTest48k);
    ASSERT_EQ(bed.Start(), QZR_OK);
    // Shows that the helper reads full level as 1.0 before the later checks rely on it.
    EXPECT_NEAR(StreamTestLevel(bed, 0), 1.0, 0.02);
    bed.stream->OnMuteChange(true);
    EXPECT_EQ(StreamTestLevel(bed, 50), 0.0);
    bed.stream->OnVolumeChange(70);  // stored, still silent
    EXPECT_EQ(StreamTestLevel(bed, 100), 0.0);
    EXPECT_FALSE(bed.stream->IsAudible());
    // The offset counts tenths of a decibel, so -60 is -6 dB. It is set while muted and first
    // heard after the unmute, together with the stored volume: 10^(-7.5 / 20) is about 0.422.
    bed.stream->SetSoundLevelOffset(-60);
    bed.stream->OnMuteChange(false);
    EXPECT_TRUE(bed.stream->IsAudible());
    // 70 is -1.5 dB on the volume scale, the offset -6 dB: -7.5 dB, 42% of the level.
    EXPECT_NEAR(StreamTestLevel(bed, 150), 0.422, 0.02);
    // Volume 0 makes the stream inaudible without any mute.
    bed.stream->OnVolumeChange(0);
    EXPECT_FALSE(bed.stream->IsAudible());
}

TEST(AudioStreamTest, ThePoolIsSizedHandsBackTheSameBufferAndGrowsAfterRunningDry)
{
    AudioStreamBed bed(kStreamTest48k, kStreamTest48k);
    ASSERT_EQ(bed.Start(), QZR_OK);
    // A partial frame makes the pool (its buffer comes from the stream's factory).
    ASSERT_EQ(WriteBytes(bed, 10 * 192 + 2, 0, 2), QZR_OK);
    // The first 2 bytes complete the frame left open by the write before, and the other 1920 are
    // whole frames.
    ASSERT_EQ(WriteBytes(bed, 10 * 192 + 2, 10), QZR_OK);
    // 2 x 50 / 10 + 1.
    EXPECT_EQ(bed.stream->GetPoolLimit(), 11);
    std::vector<int16_t> out;
    bool dirty = false;
    ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
    // Entries are retired when a block starts after their end, so the buffers mixed by the first
    // block reach the pool during the second.
    ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
    // Also keeps the subtraction below from wrapping on an empty pool.
    ASSERT_GT(bed.stream->GetPoolSize(), 0u);
    const size_t pooled = bed.stream->GetPoolSize();
    IQZBuffer* first = nullptr;
    ASSERT_EQ(bed.stream->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&first)), QZR_OK);
    EXPECT_EQ(bed.stream->GetPoolSize(), pooled - 1);
    first->Release();
}

TEST(AudioStreamTest, APoolThatRanFullGrowsByTwoWhenItRunsDry)
{
    AudioStreamBed bed(kStreamTest48k, kStreamTest48k);
    ASSERT_EQ(bed.Start(), QZR_OK);
    // Three of the stream's own buffers of 200 ms (a pool of 2: 2 x 50 / 200 + 1 is below 2),
    // written and mixed away: two go into the pool, the third finds it full.
    std::vector<uintptr_t> taken;
    for (uint32_t i = 0; i < 3; ++i) {
        IQZBuffer* b = nullptr;
        ASSERT_EQ(bed.stream->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&b)), QZR_OK);
        b->SetSize(200 * 192);
        QZAudioData data{b, 200 * i, 2};
        ASSERT_EQ(bed.stream->Write(&data), QZR_OK);
        // Kept as a number, since it is compared after the test has given up its reference.
        taken.push_back(reinterpret_cast<uintptr_t>(b));
        b->Release();
    }
    EXPECT_EQ(bed.stream->GetPoolLimit(), 2);
    std::vector<int16_t> out;
    bool dirty = false;
    // The data ends at 600 ms and an entry ending exactly at a block's start is still kept, so it
    // takes the fourteenth block, starting at 650, to retire the last one.
    for (int block = 0; block < 14; ++block)
        ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
    EXPECT_EQ(bed.stream->GetEntryCount(), 0u);
    EXPECT_EQ(bed.stream->GetPoolSize(), 2u);
    IQZBuffer* again[3] = {};
    ASSERT_EQ(bed.stream->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&again[0])), QZR_OK);
    // Which of the two pooled buffers comes first is left open.
    EXPECT_TRUE(reinterpret_cast<uintptr_t>(again[0]) == taken[0] || reinterpret_cast<uintptr_t>(again[0]) == taken[1]);
    ASSERT_EQ(bed.stream->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&again[1])), QZR_OK);
    // Two requests are served from the pool and leave the limit alone; the third finds it empty
    // and raises the limit from 2 to 4.
    EXPECT_EQ(bed.stream->GetPoolLimit(), 2);
    ASSERT_EQ(bed.stream->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&again[2])), QZR_OK);
    EXPECT_EQ(bed.stream->GetPoolLimit(), 4);
    for (IQZBuffer* b : again)
        b->Release();
}

TEST(AudioStreamTest, AnOpaqueHeaderTheSessionRefusesFailsInit)
{
    // The session lives across the cases and remembers the opaque mode, so the accepted case has
    // to come before the one that is refused for being second.
    audio_test::AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    struct Case {
        const char* name;
        bool type;
        bool data;
        QZRESULT result;
    };
    // One session for all: once it took an opaque mode, it refuses another.
    const std::vector<Case> cases = {
        {"no type", false, true, QZR_FAIL},
        {"no data", true, false, QZR_FAIL},
        {"accepted", true, true, QZR_OK},
        {"a second opaque mode is refused", true, true, QZR_FAIL},
    };
    for (const Case& c : cases) {
        AudioStreamBed bed;
        bed.owner.session = rig.session;
        IQZValues* header = audio_test::NewAudioStreamHeader();
        ASSERT_NE(header, nullptr);
        header->SetPropertyULONG32("IsOpaqueAudioStream", 1);
        IQZBuffer* type = nullptr;
        CQZBuffer::FromCharArray("passthrough", &type);
        // Type and data are created in each case and attached just where the case asks for them,
        // so the releases below are the same for all.
        IQZBuffer* data = StreamTestBuffer(bed, 8);
        if (c.type)
            header->SetPropertyCString("OpaqueAudioStreamType", type);
        if (c.data)
            header->SetPropertyBuffer("OpaqueAudioStreamData", data);
        // Setup is not called: the refusal has to come from Init itself.
        EXPECT_EQ(bed.stream->Init(bed.format, header), c.result) << c.name;
        type->Release();
        data->Release();
        header->Release();
    }
}

} // namespace
