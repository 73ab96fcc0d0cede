/*
 * Drives a pass-through format inside a started renderer and checks the base format's queueing,
 * decoding and error rules. Packets enter through EnqueueAt or the rig's SendPacket, DecodeFrame
 * turns them into frames in the decoded ring, and the tests compare counts, times and decoder
 * calls. The format's step, emptyFrames and failWith fields change its behaviour in mid-test.
 */
#include "framework/video/video_format.h"

#include <gtest/gtest.h>

#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::PassThroughVideoFormat;
using video_test::VideoRendererHarness;

class VideoFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before Start so that decoding happens in the tests' own calls, which keeps the
        // counts exact.
        rig.Renderer()->decodeThread = false;
        ASSERT_EQ(rig.Start(false), QZR_OK);
        format = rig.Renderer()->PassFormat();
        ASSERT_NE(format, nullptr);
    }
    bool EnqueueAt(uint32_t time)
    {
        IQZPacket* packet = rig.Packet(time);
        const bool gave = format->Enqueue(packet);
        // The test's reference goes at once, so a queued packet lives on the format's own.
        packet->Release();
        return gave;
    }

    VideoRendererHarness rig;
    PassThroughVideoFormat* format = nullptr;
};

TEST_F(VideoFormatTest, BaseDefaults)
{
    EXPECT_EQ(format->GetOutputQueueDuration(), 400u);
    EXPECT_EQ(format->DecodedQueue()->Capacity(), 12u);
    EXPECT_EQ(format->DecodedQueue()->FillLimit(), 12u);
    void* out = nullptr;
    EXPECT_EQ(format->QueryInterface(IID_IUnknown, &out), QZR_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(format->QueryInterface(IID_IQZValues, &out), QZR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(VideoFormatTest, ResetOutputQueueSizeKeepsFramesAndLowersTheFillLimitByTheStep)
{
    for (uint32_t t = 0; t < 10; ++t)
        EnqueueAt(t * 40);
    while (format->DecodeFrame(100)) {
    }
    ASSERT_EQ(format->DecodedCount(), 10u);
    format->step = 4;
    EXPECT_EQ(format->ResetOutputQueueSize(12), QZR_OK);
    EXPECT_EQ(format->DecodedQueue()->Capacity(), 12u);
    // The limit is 12 - 4 + 1 = 9: a step of 4 begun with 8 frames queued still ends within 12.
    EXPECT_EQ(format->DecodedQueue()->FillLimit(), 9u);
    // Nine frames fit under the limit; the tenth is dropped and counted.
    EXPECT_EQ(format->DecodedCount(), 9u);
    EXPECT_EQ(rig.Renderer()->Statistics()->framesDropped, 1u);
    EXPECT_EQ(format->PeekDecoded()->time, 0u);
}

TEST_F(VideoFormatTest, KeyFrameModeQueuesNothingFromTheBaseAssembler)
{
    format->SetKeyFrameMode(true);
    // Enqueue returns TRUE even though nothing is queued; only the zero decoder calls show that.
    EXPECT_TRUE(EnqueueAt(100));
    EXPECT_FALSE(format->DecodeFrame(100));
    EXPECT_EQ(format->decodeCalls, 0);
}

TEST_F(VideoFormatTest, ReversePlayCollectsPacketsUntilReset)
{
    format->SetVelocity(-100);
    IQZPacket* packet = rig.Packet(500);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(format->Enqueue(packet));
    // One reference of the test, three of the collected packets and this one make 5. Reset must
    // give back the three for the last Release to reach 0.
    EXPECT_EQ(packet->AddRef(), 5u);
    packet->Release();
    EXPECT_FALSE(format->DecodeFrame(100));
    format->Reset();
    EXPECT_EQ(packet->Release(), 0u);
}

TEST_F(VideoFormatTest, OneDecodeFrameConsumesAtMost51InputsAndStopsAtAFrameWithData)
{
    format->emptyFrames = true;
    for (uint32_t t = 0; t < 60; ++t)
        EnqueueAt(t);
    format->ResetOutputQueueSize(100);
    EXPECT_TRUE(format->DecodeFrame(100));
    // Empty frames do not end the loop, so it runs 100 / 2 + 1 = 51 times; a maximum of 0 still
    // takes one input, making 52.
    EXPECT_EQ(format->decodeCalls, 51);
    EXPECT_TRUE(format->DecodeFrame(0));
    EXPECT_EQ(format->decodeCalls, 52);

    format->emptyFrames = false;
    EXPECT_TRUE(format->DecodeFrame(100));
    EXPECT_EQ(format->decodeCalls, 53);
}

TEST_F(VideoFormatTest, DecoderErrorsThatSuspendDecodingAreReturnedByOnPacket)
{
    for (QZRESULT error : {QZR_OUTOFMEMORY, QZR_UNSUPPORTED_VIDEO}) {
        format->decodingSuspended = false;
        format->failWith = error;
        EXPECT_EQ(rig.SendPacket(10), error);
        EXPECT_TRUE(format->decodingSuspended);
        const int calls = format->decodeCalls;
        EXPECT_EQ(rig.SendPacket(20), error);
        EXPECT_EQ(format->decodeCalls, calls);
        format->Reset();
    }
    format->failWith = QZR_FAIL;
    format->decodingSuspended = false;
    format->lastError = QZR_OK;
    // A plain QZR_FAIL is not passed on to the sender and does not suspend decoding.
    EXPECT_EQ(rig.SendPacket(30), QZR_OK);
    EXPECT_FALSE(format->decodingSuspended);
}

TEST_F(VideoFormatTest, ReturnDecodedPacketRefusesAFullRing)
{
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_TRUE(format->ReturnDecodedPacket(new CMediaPacket{}));
    auto* extra = new CMediaPacket{};
    extra->time = 99;
    EXPECT_FALSE(format->ReturnDecodedPacket(extra));
    // The time is recorded although the ring refused the frame, which stays the caller's to
    // delete.
    EXPECT_EQ(format->lastDecodedTime, 99u);
    EXPECT_FALSE(format->ReturnDecodedPacket(nullptr));
    CMediaPacket::DeletePacket(extra);
}

}  // namespace
