#include "framework/renderers/audio/aq_wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/null_audio_sink.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

// The wrapper never looks into its frames, so these tests hand it 16-bit stereo PCM bytes as
// "frames": then buffers come back exactly when the test clock has played them. 400 bytes are
// 100 sample frames, 2.27 ms at 44.1 kHz.
AudioStreamBasicDescription PcmFormat()
{
    AudioStreamBasicDescription format{};
    format.mSampleRate = 44100;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = 12;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 16;
    return format;
}

class AQWrapperTest : public testing::Test {
protected:
    AQWrapperTest()
        : clock_(std::make_shared<AudioTestClock>()),
          sink_(std::make_shared<NullAudioSink>(AudioSinkFormat{AudioSampleFormat::S16, 44100, 2}, clock_, 1 << 22))
    {
    }
    // A wrapper whose queue plays into the clocked sink, or, when fail is set, cannot be made.
    std::unique_ptr<AQWrapper> Make(bool fail = false)
    {
        auto sink = sink_;
        auto wrapper = std::make_unique<AQWrapper>([sink, fail](const AudioStreamBasicDescription& format,
                                                                AudioQueueOutputCallback callback, void* user,
                                                                AudioQueueRef* queue) {
            return fail ? kAudio_MemFullError : AudioQueueNewOutputWithSink(&format, callback, user, nullptr, sink, queue);
        });
        wrapper->startAQWorkingThread(PcmFormat());
        return wrapper;
    }
    static void Push(AQWrapper& wrapper, int count, uint32_t bytes = 400, uint32_t firstTime = 0, uint32_t step = 23)
    {
        const std::vector<uint8_t> frame(bytes, 1);
        for (int i = 0; i < count; ++i)
            wrapper.enqueuePacket(frame.data(), bytes, firstTime + uint32_t(i) * step);
    }
    static bool Until(const std::function<bool()>& condition)
    {
        return runMainRunLoopUntil(condition, std::chrono::seconds(60));
    }
    // Until three buffers of frames are in the sink (written by the queue's render thread, and
    // after a stop only once the buffers came back), the clock would play nothing.
    bool Refilled(AQWrapper& wrapper)
    {
        return Until([&] { return wrapper.FramesSinceStart() >= 60 && sink_->framesWritten() >= sink_->framesPlayed() + 6000; });
    }
    // Plays the sink's clock forward until the condition holds.
    bool PlayUntil(const std::function<bool()>& condition)
    {
        return Until([&] {
            clock_->advance(0.01);
            return condition();
        });
    }

    std::shared_ptr<AudioTestClock> clock_;
    std::shared_ptr<NullAudioSink> sink_;
};

TEST_F(AQWrapperTest, TheQueueStartsOnTheEightyFirstFrameWithThreeBuffersOfWholeFrames)
{
    struct Case {
        uint32_t bytes;
        uint32_t perBuffer;
    };
    for (const Case& c : {Case{400, 20}, Case{500, 16}}) {
        SCOPED_TRACE(c.bytes);
        auto wrapper = Make();
        ASSERT_TRUE(Until([&] { return wrapper->IsWaitingForFrames(); }));
        Push(*wrapper, 80, c.bytes);
        EXPECT_FALSE(wrapper->IsRunning());
        EXPECT_EQ(0u, wrapper->FramesSinceStart());
        Push(*wrapper, 1, c.bytes);
        ASSERT_TRUE(Until([&] { return wrapper->IsRunning(); }));
        EXPECT_EQ(3 * c.perBuffer, wrapper->FramesSinceStart());
        EXPECT_EQ(81 - 3 * c.perBuffer, wrapper->WaitingFrames());
        EXPECT_EQ(0u, wrapper->IdleBuffers());
        wrapper->Close();
    }
}

TEST_F(AQWrapperTest, FramesTooLargeOrEmptyAreDroppedAndAcceptanceEndsAt201)
{
    auto wrapper = Make(true);
    const std::vector<uint8_t> large(9000, 1);
    wrapper->enqueuePacket(large.data(), 9000, 0);
    wrapper->enqueuePacket(large.data(), 0, 0);
    EXPECT_EQ(0u, wrapper->WaitingFrames());
    wrapper->enqueuePacket(large.data(), 8000, 0);
    EXPECT_EQ(1u, wrapper->WaitingFrames());
    Push(*wrapper, 199);
    EXPECT_TRUE(wrapper->CanAcceptPackets());
    Push(*wrapper, 1);
    EXPECT_FALSE(wrapper->CanAcceptPackets());
}

TEST_F(AQWrapperTest, AQueueThatCannotBeMadeAnswersTimeZeroAndKeepsAccepting)
{
    auto wrapper = Make(true);
    Push(*wrapper, 100, 400, 5000);
    EXPECT_EQ(100u, wrapper->WaitingFrames());
    EXPECT_TRUE(wrapper->CanAcceptPackets());
    EXPECT_EQ(0u, wrapper->GetCurrentPlayBackTime());
    EXPECT_FALSE(wrapper->IsRunning());
    EXPECT_FALSE(wrapper->Pause());
    EXPECT_FALSE(wrapper->Resume());
    EXPECT_FALSE(wrapper->Stop());
    EXPECT_FALSE(wrapper->Seek(0));
    wrapper->Close();
}

TEST_F(AQWrapperTest, AfterStopTheTimeComesFromTheFramesQueuedForTheSeekTarget)
{
    auto wrapper = Make();
    Push(*wrapper, 81);
    ASSERT_TRUE(Until([&] { return wrapper->IsRunning(); }));
    ASSERT_TRUE(Refilled(*wrapper));
    EXPECT_EQ(0u, wrapper->GetCurrentPlayBackTime());
    clock_->advance(0.010);
    EXPECT_NEAR(10, wrapper->GetCurrentPlayBackTime(), 1);
    EXPECT_TRUE(wrapper->Seek(30000));

    ASSERT_TRUE(wrapper->Stop());
    EXPECT_FALSE(wrapper->IsRunning());
    EXPECT_EQ(0u, wrapper->WaitingFrames());
    EXPECT_FALSE(wrapper->Resume());
    const uint32_t before = wrapper->GetCurrentPlayBackTime();  // nothing waits yet: the last answer
    EXPECT_NEAR(10, before, 1);

    // Before the restart the time is the first waiting frame's, not the old position.
    Push(*wrapper, 10, 400, 30000);
    EXPECT_FALSE(wrapper->IsRunning());
    EXPECT_EQ(30000u, wrapper->GetCurrentPlayBackTime());
    Push(*wrapper, 71, 400, 30230);
    EXPECT_TRUE(wrapper->IsRunning());
    EXPECT_EQ(30000u, wrapper->GetCurrentPlayBackTime());
    ASSERT_TRUE(Refilled(*wrapper));
    uint32_t last = 30000;
    for (int i = 0; i < 20; ++i) {
        clock_->advance(0.001);
        const uint32_t now = wrapper->GetCurrentPlayBackTime();
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_NEAR(30020, last, 1);
    wrapper->Close();
}

TEST_F(AQWrapperTest, PauseHoldsTheTimeAndAPausedWrapperStaysSilentAcrossAStop)
{
    auto wrapper = Make();
    Push(*wrapper, 81);
    ASSERT_TRUE(Until([&] { return wrapper->IsRunning(); }));
    ASSERT_TRUE(Refilled(*wrapper));
    clock_->advance(0.010);
    ASSERT_TRUE(wrapper->Pause());
    clock_->advance(1.0);
    EXPECT_NEAR(10, wrapper->GetCurrentPlayBackTime(), 1);
    ASSERT_TRUE(wrapper->Resume());
    clock_->advance(0.010);
    EXPECT_NEAR(20, wrapper->GetCurrentPlayBackTime(), 1);

    // Paused, then stopped for a seek: the refilled queue waits for Resume.
    ASSERT_TRUE(wrapper->Pause());
    ASSERT_TRUE(wrapper->Stop());
    Push(*wrapper, 81, 400, 9000);
    EXPECT_TRUE(wrapper->IsRunning());
    clock_->advance(0.050);
    EXPECT_EQ(9000u, wrapper->GetCurrentPlayBackTime());
    ASSERT_TRUE(wrapper->Resume());
    ASSERT_TRUE(Refilled(*wrapper));
    clock_->advance(0.010);
    EXPECT_NEAR(9010, wrapper->GetCurrentPlayBackTime(), 1);
    wrapper->Close();
}

TEST_F(AQWrapperTest, AfterAnUnderrunNewFramesPlayOn)
{
    auto wrapper = Make();
    Push(*wrapper, 81);
    ASSERT_TRUE(Until([&] { return wrapper->IsRunning(); }));
    // Everything plays and all three buffers come back with nothing to take.
    ASSERT_TRUE(PlayUntil([&] { return wrapper->FramesSinceStart() == 81 && wrapper->IdleBuffers() == 3; }));
    EXPECT_NEAR(184, wrapper->GetCurrentPlayBackTime(), 1);  // 81 frames of 2.27 ms

    // Each new frame goes into an idle buffer at once; what finds none waits for the next return.
    Push(*wrapper, 5, 400, 5000);
    EXPECT_EQ(84u, wrapper->FramesSinceStart());
    EXPECT_EQ(2u, wrapper->WaitingFrames());
    EXPECT_EQ(0u, wrapper->IdleBuffers());
    const int64_t before = sink_->framesPlayed();
    ASSERT_TRUE(PlayUntil([&] { return sink_->framesPlayed() == before + 500 && wrapper->FramesSinceStart() == 86; }));
    wrapper->Close();
}

TEST_F(AQWrapperTest, AShortStreamPlaysOnceThePacketsEnd)
{
    auto wrapper = Make();
    ASSERT_TRUE(Until([&] { return wrapper->IsWaitingForFrames(); }));
    Push(*wrapper, 30);
    EXPECT_FALSE(wrapper->IsRunning());
    wrapper->PacketEnd();
    ASSERT_TRUE(Until([&] { return wrapper->IsRunning(); }));
    EXPECT_EQ(30u, wrapper->FramesSinceStart());
    ASSERT_TRUE(PlayUntil([&] { return sink_->framesPlayed() == 3000; }));

    // After a stop the end of packets restarts it too.
    ASSERT_TRUE(wrapper->Stop());
    Push(*wrapper, 3, 400, 700);
    EXPECT_FALSE(wrapper->IsRunning());
    wrapper->PacketEnd();
    EXPECT_TRUE(wrapper->IsRunning());
    EXPECT_EQ(3u, wrapper->FramesSinceStart());
    EXPECT_EQ(700u, wrapper->GetCurrentPlayBackTime());
    wrapper->Close();
}

TEST_F(AQWrapperTest, CloseAndDestructionReturnWhileTheWorkerWaitsForItsFirstFrames)
{
    {
        auto wrapper = Make();
        ASSERT_TRUE(Until([&] { return wrapper->IsWaitingForFrames(); }));
        Push(*wrapper, 10);
        wrapper->Close();
        EXPECT_FALSE(wrapper->Seek(0));
        wrapper->Close();
    }
    {
        auto wrapper = Make();
        Push(*wrapper, 10);
    }
    // Closing a playing wrapper disposes its queue with buffers in it.
    auto wrapper = Make();
    Push(*wrapper, 100);
    ASSERT_TRUE(Until([&] { return wrapper->IsRunning(); }));
    wrapper->Close();
    EXPECT_FALSE(wrapper->IsRunning());
    EXPECT_EQ(0u, wrapper->GetCurrentPlayBackTime());
}

} // namespace
