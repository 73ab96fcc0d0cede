// The audio stream's mixing and timing: dry notifications, a start time ahead, rewinds with
// history, live sync, the audio-family time mapping, cross-fades and time offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/audio/audio_session.h"
#include "tests/support/audio/audio_session_rig.h"
#include "tests/support/audio/audio_stream_bed.h"

namespace {

using audio_test::AudioStreamBed;
using audio_test::PcmTestWriter;

TEST(AudioStreamMixTest, AListEndingShortAsksForTheMissingTimeAndWouldBlockMixesNothing)
{
    for (bool block : {false, true}) {
        AudioStreamBed bed;  // 44.1 kHz stereo
        ASSERT_EQ(bed.Start(), QZR_OK);
        ASSERT_EQ(bed.stream->AddDryNotification(&bed.writer), QZR_OK);
        EXPECT_EQ(bed.stream->AddDryNotification(&bed.writer), QZR_INVALID_PARAMETER);
        ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 0, 30, 2), QZR_OK);
        bed.writer.wouldBlock = block;
        std::vector<int16_t> out;
        bool dirty = false;
        const QZRESULT r = bed.MixBlock(50, out, dirty);
        ASSERT_EQ(bed.writer.dryCalls.size(), 1u);
        // The first missing sample is at 30 ms (1323 frames); 20 ms are missing.
        EXPECT_EQ(bed.writer.dryCalls[0].time, 30u);
        EXPECT_EQ(bed.writer.dryCalls[0].minimum, 20u);
        if (block) {
            EXPECT_EQ(r, QZR_WOULD_BLOCK);
            EXPECT_FALSE(dirty);
            EXPECT_EQ(bed.owner.mixes, 0);
        } else {
            EXPECT_EQ(r, QZR_OK);
            EXPECT_TRUE(dirty);
            EXPECT_EQ(bed.stream->GetLastWriteTime(), 50);
            EXPECT_FALSE(bed.stream->IsRewound());
        }
        EXPECT_EQ(bed.stream->RemoveDryNotification(&bed.writer), QZR_OK);
        EXPECT_EQ(bed.stream->RemoveDryNotification(&bed.writer), QZR_INVALID_PARAMETER);
    }
}

TEST(AudioStreamMixTest, AStartTimeAheadNeedsNoDataBeforeIt)
{
    AudioStreamBed bed;
    IQZValues* header = audio_test::NewAudioStreamHeader();
    header->SetPropertyULONG32("Delay", 500);
    header->SetPropertyULONG32("Resumed", 1);
    ASSERT_EQ(bed.Start(header), QZR_OK);
    header->Release();
    ASSERT_EQ(bed.stream->AddDryNotification(&bed.writer), QZR_OK);
    std::vector<int16_t> out;
    bool dirty = false;
    ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
    EXPECT_TRUE(bed.writer.dryCalls.empty());
    EXPECT_FALSE(dirty);
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
    bed.stream->RemoveDryNotification(&bed.writer);
}

TEST(AudioStreamMixTest, RewindWithHistoryMixesTheLastMillisecondsAgain)
{
    AudioStreamBed bed({2, 16, 48000, 0}, {2, 16, 48000, 0});
    ASSERT_EQ(bed.Start(), QZR_OK);
    bed.stream->SaveLastNMilliSeconds(true, 1000);
    for (uint32_t t = 0; t < 1000; t += 100)
        ASSERT_EQ(bed.writer.WriteRamp(bed.stream, t, 100, t == 0 ? 2 : 0), QZR_OK);
    std::vector<int16_t> out;
    bool dirty = false;
    for (int block = 0; block < 12; ++block)
        ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
    ASSERT_EQ(bed.stream->GetLastWriteTime(), 600);
    ASSERT_GT(bed.stream->GetHistoryCount(), 0u);

    bed.stream->RewindStream(300);
    EXPECT_TRUE(bed.stream->IsRewound());
    EXPECT_EQ(bed.stream->GetLastWriteTime(), 300);
    EXPECT_EQ(bed.stream->GetHistoryCount(), 0u);
    EXPECT_EQ(bed.stream->Entries().front().ulType, 2u);
    EXPECT_LE(bed.stream->Entries().front().ulStartTime, 300u);
    // The block at 300 ms holds the ramp from 300 ms on again (output frame f is input frame
    // f - 128, the limiter's look-ahead, at its -0.1 dB ceiling).
    ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
    const double expected = PcmTestWriter::RampAt(bed.writer.FrameAt(300) + 1000) * 0.9886;
    EXPECT_NEAR(out[2 * (1000 + 128)], expected, 5);
    EXPECT_FALSE(bed.stream->IsRewound());
}

TEST(AudioStreamMixTest, RewindAnswersOkOnceRewound)
{
    audio_test::AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    AudioStreamBed bed;
    ASSERT_EQ(bed.Start(), QZR_OK);
    EXPECT_EQ(bed.stream->Rewind(), QZR_OK);  // rewound from the start
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 0, 100, 2), QZR_OK);
    std::vector<int16_t> out;
    bool dirty = false;
    ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
    ASSERT_FALSE(bed.stream->IsRewound());
    EXPECT_EQ(bed.stream->Rewind(), QZR_FAIL);  // no session
    bed.owner.session = rig.session;
    EXPECT_EQ(bed.stream->Rewind(), QZR_OK);
    EXPECT_TRUE(bed.stream->IsRewound());
}

// After a seek nothing mixed before it comes out: the limiter, which delays everything by 128
// frames, starts again with an empty delay line, and the new sound follows it.
TEST(AudioStreamMixTest, NothingMixedBeforeASeekComesOutAfterIt)
{
    AudioStreamBed bed;  // 44.1 kHz stereo
    ASSERT_EQ(bed.Start(), QZR_OK);
    for (uint32_t t = 0; t < 300; t += 100)
        ASSERT_EQ(bed.writer.WriteRamp(bed.stream, t, 100, t == 0 ? 2 : 0), QZR_OK);
    std::vector<int16_t> out;
    bool dirty = false;
    for (int block = 0; block < 2; ++block)
        ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);

    bed.owner.state = E_PLAYER_PAUSED;
    bed.stream->_Pause(true);
    ASSERT_EQ(bed.stream->Seek(1000), QZR_OK);
    bed.owner.state = E_PLAYER_PLAYING;
    bed.owner.playBackTime = 1000;
    bed.stream->_Resume(true);
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 1000, 100, 2), QZR_OK);
    ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
    for (size_t frame = 0; frame < 128; ++frame)
        ASSERT_EQ(out[frame * 2], 0) << "frame " << frame;
    // The ramp at 1000 ms (frame 44100), a little under it after the mix's headroom.
    const double expected = PcmTestWriter::RampAt(bed.writer.FrameAt(1000));
    EXPECT_NEAR(out[128 * 2], expected * 0.99, expected * 0.01 + 2);
    EXPECT_NEAR(out[129 * 2] - out[128 * 2], 1, 1);
}

TEST(AudioStreamMixTest, ALiveStreamStartsAtItsSyncTimeAndTheSyncTimeGrowsAtReanchoring)
{
    AudioStreamBed bed;
    IQZValues* header = audio_test::NewAudioStreamHeader();
    header->SetPropertyULONG32("LiveSyncStartTime", 10000);
    bed.stream->SetLive(true);
    bed.owner.playBackTime = 0;
    ASSERT_EQ(bed.Start(header), QZR_OK);
    header->Release();
    // Anchored at player time 0 without a session (no pushdown): the timeline starts at 10,000.
    EXPECT_EQ(bed.stream->GetLastWriteTime(), 10000);
    // Re-anchored 400 ms later (still rewound): the sync time has grown by 400, and so has
    // the offset, so the stream starts where the live time now is.
    bed.owner.playBackTime = 400;
    bed.stream->UpdateStreamLastWriteTime(false, true, false);
    EXPECT_EQ(bed.stream->GetLastWriteTime(), 10400);
}

TEST(AudioStreamMixTest, PlayedBytesMapBackToTheRenderersTimestamps)
{
    AudioStreamBed bed({2, 16, 48000, 0}, {2, 16, 48000, 0});
    ASSERT_EQ(bed.Start(), QZR_OK);
    EXPECT_EQ(bed.stream->UnRegister(), QZR_UNEXPECTED);
    ASSERT_EQ(bed.stream->Register(), QZR_OK);
    EXPECT_EQ(bed.stream->Register(), QZR_UNEXPECTED);
    EXPECT_TRUE(bed.stream->IsAuvelaStream());
    // Each buffer is announced after it is written, with the renderer's own time: 0-50 ms as
    // 5000, 60-110 ms as 7000.
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 0, 50, 2), QZR_OK);
    bed.stream->FudgeTimestamp(0, 5000);
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 60, 50, 2), QZR_OK);
    bed.stream->FudgeTimestamp(0, 7000);
    std::vector<int16_t> out;
    bool dirty = false;
    bed.owner.bytesWritten = 0;
    ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);  // mixed to 50: the first maps to 5050
    bed.owner.bytesWritten = 9600;
    ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);  // mixed to 100: the second maps to 7040
    uint32_t adjusted = 0;
    ASSERT_EQ(bed.stream->ConvertCurrentTime(4800, 123, adjusted), QZR_OK);
    EXPECT_EQ(adjusted, (5050u + 7040u) / 2);

    bed.stream->UnRegister();
    bed.owner.adjustedDifference = 0;
    ASSERT_EQ(bed.stream->ConvertCurrentTime(4800, 123, adjusted), QZR_OK);
    EXPECT_EQ(adjusted, 123u);
}

TEST(AudioStreamMixTest, AFadeOutStartsAtItsOutputPosition)
{
    AudioStreamBed bed({2, 16, 48000, 0}, {2, 16, 48000, 0});
    ASSERT_EQ(bed.Start(), QZR_OK);
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 0, 300, 2), QZR_OK);
    // Out from 100 ms over 100 ms: full before, silent after 200 ms.
    ASSERT_EQ(bed.stream->StartCrossFade(nullptr, 100, 100, false), QZR_OK);
    std::vector<int16_t> out;
    bool dirty = false;
    std::vector<int16_t> peaks;
    for (int block = 0; block < 5; ++block) {
        ASSERT_EQ(bed.MixBlock(50, out, dirty), QZR_OK);
        int16_t peak = 0;
        for (size_t i = out.size() / 2; i < out.size(); ++i)
            peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(out[i])));
        peaks.push_back(peak);
    }
    EXPECT_NEAR(peaks[1], PcmTestWriter::RampAt(bed.writer.FrameAt(100) - 129), 60);
    EXPECT_LT(peaks[3], peaks[1]);
    EXPECT_EQ(peaks[4], 0);
}

TEST(AudioStreamMixTest, ATimeOffsetMovesEveryTimeHeld)
{
    AudioStreamBed bed({2, 16, 48000, 0}, {2, 16, 48000, 0});
    ASSERT_EQ(bed.Start(), QZR_OK);
    ASSERT_EQ(bed.writer.WriteRamp(bed.stream, 0, 20, 2), QZR_OK);
    ASSERT_EQ(bed.stream->UpdatePacketTimeOffset(-10), QZR_OK);
    EXPECT_EQ(bed.stream->Entries().front().ulStartTime, static_cast<uint32_t>(-10));
    EXPECT_EQ(bed.stream->GetLastWriteTime(), -10);
    QZAudioData query{nullptr, 0, 0};
    ASSERT_EQ(bed.stream->Write(&query), QZR_OK);
    EXPECT_EQ(query.ulAudioTime, 10u);
}

} // namespace
