/*
 * Drives output queues through the C-style calls and checks what comes out: the bytes that reach a
 * sink, the order and sample time of returned buffers, and the running changes that listeners
 * hear. Most tests hand the queue a sink they keep, either a WAV file whose data is compared byte
 * for byte or a null sink on a clock the test moves; the last one lets the user settings choose.
 * Callbacks for a queue on the main run loop arrive only while the test turns that loop, so a test
 * waits for a count first and then reads the recorder on the same thread. Sinks must match the
 * stream format, and a WAV file is read only after its queue has been disposed of.
 */
#include "platform/audio/audio_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_queue_test_recorder.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_thread.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace {

// An upper limit for each wait, not a delay: a wait ends as soon as its condition holds, so a
// passing test doesn't come near this, and a stuck queue fails instead of hanging.
constexpr auto kQueueDeadline = std::chrono::seconds(10);

// The linear PCM cases all use one file name, so a case has to close its sink and read the file
// before the next case opens it.
std::string queueTempPath(const std::string& name) {
    return (processTemporaryFolder("audio_queue") / name).string();
}

// Arguments are taken as they are, zero rates and channel counts included, because the refusal
// test builds its bad formats here too.
AudioStreamBasicDescription linearPCM(double rate, std::uint32_t channels, AudioFormatFlags flags, std::uint32_t bits,
                                      bool planar = false) {
    AudioStreamBasicDescription format;
    format.mSampleRate = rate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = flags;
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = bits;
    // A planar frame counts one channel's sample only. Two channels of 32 bits give 8 bytes per
    // frame when interleaved and 4 when planar.
    format.mBytesPerFrame = bits / 8 * (planar ? 1 : channels);
    format.mBytesPerPacket = format.mBytesPerFrame;
    return format;
}

// patternFrames and expectedData compare the whole flag word with these values, not single bits,
// so a format with one more bit set would fall through to the signed integer branches and be
// expected unchanged in the file.
constexpr AudioFormatFlags kFlagsUnsigned = 8;
constexpr AudioFormatFlags kFlagsSigned = 12;
constexpr AudioFormatFlags kFlagsFloat = 9;
// The interleaved, mono and planar 8.24 cases all carry this same value. What tells one block per
// channel from interleaved is mBytesPerFrame, not the flags.
constexpr AudioFormatFlags kFlagsFixed = 0xC2C;

// A queue on the main run loop writing into a sink the test holds, with three buffers of a size.
class QueueFixture {
public:
    // A constructor can't use a fatal assertion, so the result of making the queue is kept in
    // status. On failure no listener is added and the three buffers stay null, which is why tests
    // assert on status before they touch anything else.
    QueueFixture(const AudioStreamBasicDescription& format, std::shared_ptr<AudioSink> sink, std::uint32_t bufferBytes,
                 std::uint32_t packetDescriptions = 0)
        : sink_(std::move(sink)) {
        // The queue keeps the address of the recorder as its user data, so the fixture must stay
        // where it is for as long as the queue lives.
        status = AudioQueueNewOutputWithSink(&format, AudioQueueRecorder::output, &recorder, &NSRunLoop::mainRunLoop(),
                                             sink_, &queue);
        if (status != noErr) return;
        // Added before anything can start the queue, so the change to running on the first start
        // is heard as well.
        AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, AudioQueueRecorder::runningChanged, &recorder);
        for (auto& buffer : buffers) {
            AudioQueueAllocateBufferWithPacketDescriptions(queue, bufferBytes, packetDescriptions, &buffer);
        }
    }
    // The body runs before the members are destroyed, so the queue is gone while the recorder its
    // callbacks write to still exists.
    ~QueueFixture() {
        if (queue) AudioQueueDispose(queue, true);
    }
    // Nothing here compares size with the buffer's capacity: callers pass at most the bufferBytes
    // given to the constructor, and an index from 0 to 2.
    OSStatus enqueue(int index, const void* bytes, std::uint32_t size) {
        std::memcpy(buffers[index]->mAudioData, bytes, size);
        buffers[index]->mAudioDataByteSize = size;
        return AudioQueueEnqueueBuffer(queue, buffers[index], 0, nullptr);
    }
    // Matches by address. A buffer that isn't in the array gives -1, so a wrong return shows up in
    // a compared list instead of being dropped.
    int indexOf(AudioQueueBufferRef buffer) const {
        for (int i = 0; i < 3; ++i) {
            if (buffers[i] == buffer) return i;
        }
        return -1;
    }
    std::vector<int> returnedIndices() const {
        std::vector<int> out;
        for (auto b : recorder.returned) out.push_back(indexOf(b));
        return out;
    }
    // Ends the queue before the fixture goes out of scope, for tests that still need the sink
    // afterwards. Clearing the handle keeps the destructor from disposing of it a second time.
    void dispose() {
        AudioQueueDispose(queue, true);
        queue = nullptr;
    }

    AudioQueueRecorder recorder;
    AudioQueueRef queue = nullptr;
    AudioQueueBufferRef buffers[3] = {};
    OSStatus status = noErr;

private:
    std::shared_ptr<AudioSink> sink_;
};

// planar has to agree with the planar argument given to linearPCM: the format then describes one
// block per channel, and this field makes the fill step lay the bytes out that way.
struct PCMCase {
    const char* name;
    AudioStreamBasicDescription format;
    bool planar;
};

// Interleaved source frames of the case's format, with a pattern that differs per channel.
std::vector<unsigned char> patternFrames(const PCMCase& c, std::size_t frames) {
    const std::uint32_t channels = c.format.mChannelsPerFrame;
    // Taken from the bits, not from mBytesPerFrame, which leaves out the channel count for planar
    // formats.
    const std::size_t sampleBytes = c.format.mBitsPerChannel / 8;
    std::vector<unsigned char> out(frames * channels * sampleBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint32_t ch = 0; ch < channels; ++ch) {
            unsigned char* p = out.data() + (i * channels + ch) * sampleBytes;
            // Neighbouring frames differ by 7 and channels by 131, so frame 2 of channel 1 gets 14
            // + 131 = 145. The 8-bit pattern repeats after 256 frames and the float and 8.24 ones
            // after 200; neither matches the 150 frames of a buffer, so a lost, doubled or swapped
            // buffer changes the data.
            const auto n = static_cast<std::int64_t>(i * 7 + ch * 131);
            if (c.format.mFormatFlags == kFlagsUnsigned) {
                *p = static_cast<unsigned char>(n % 256);
            } else if (c.format.mFormatFlags == kFlagsFloat) {
                // Runs from -100/128 to 99/128, that is -0.78125 to 0.7734375. Dividing by a power
                // of two keeps each value exact.
                const float v = static_cast<float>((n % 200) - 100) / 128.0f;
                std::memcpy(p, &v, 4);
            } else if (c.format.mFormatFlags == kFlagsFixed) {
                // The same range as the float pattern: -100 * 131072 / 16777216 is -0.78125.
                // Adding the channel number sets the lowest bit for channel 1, so lost precision
                // would show. Magnitudes stay below 2^24, so a float holds each value exactly and
                // the bytes can be compared.
                const std::int32_t v = static_cast<std::int32_t>(((n % 200) - 100) * (1 << 17) + ch);
                std::memcpy(p, &v, 4);
            } else if (sampleBytes == 2) {
                // The cast wraps on purpose to cover the whole 16-bit range. On channel 0, frame
                // 92 gives 644 * 97 - 30000 = 32468, and frame 93 gives 33147, which wraps to
                // -32389.
                const auto v = static_cast<std::int16_t>(n * 97 - 30000);
                std::memcpy(p, &v, 2);
            } else {
                // The product is formed in 64 bits, as n is a 64-bit value, and only the cast
                // wraps it to 32.
                const auto v = static_cast<std::int32_t>(n * 12345679 - 2000000000);
                std::memcpy(p, &v, 4);
            }
        }
    }
    return out;
}

// What the WAV file holds for the source: the same bytes, except 8.24, which becomes float.
std::vector<unsigned char> expectedData(const PCMCase& c, const std::vector<unsigned char>& source) {
    if (c.format.mFormatFlags != kFlagsFixed) return source;
    std::vector<unsigned char> out(source.size());
    for (std::size_t i = 0; i < source.size(); i += 4) {
        std::int32_t v;
        std::memcpy(&v, source.data() + i, 4);
        // The division is done in double and rounded once, to float. A stored 131072 becomes
        // 0.0078125.
        const auto f = static_cast<float>(v / 16777216.0);
        std::memcpy(out.data() + i, &f, 4);
    }
    return out;
}

// One block per channel, as a non-interleaved buffer holds the frames.
std::vector<unsigned char> toPlanar(const unsigned char* frames, std::size_t count, std::uint32_t channels,
                                    std::size_t sampleBytes) {
    // Blocks are as long as the frames passed in, not as long as the buffer could hold. In the
    // short last buffer of 100 frames, the second channel of 4-byte samples starts at byte 400,
    // not at 600.
    std::vector<unsigned char> out(count * channels * sampleBytes);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::uint32_t ch = 0; ch < channels; ++ch) {
            // With 150 frames and two channels, frame 2 of channel 1 moves from sample 5 of the
            // interleaved source to sample 152.
            std::memcpy(out.data() + (ch * count + i) * sampleBytes, frames + (i * channels + ch) * sampleBytes,
                        sampleBytes);
        }
    }
    return out;
}

// Plays 1000 frames per format through three buffers that are refilled from the output callback,
// then compares the whole file with the source. Both the refill cycle and the short last buffer
// are covered.
TEST(AudioQueue, LinearPCMPlaysOutInOrderIntoTheSink) {
    const std::vector<PCMCase> cases = {
        {"unsigned 8-bit", linearPCM(8000, 1, kFlagsUnsigned, 8), false},
        {"signed 16-bit stereo", linearPCM(44100, 2, kFlagsSigned, 16), false},
        {"signed 32-bit", linearPCM(22050, 2, kFlagsSigned, 32), false},
        {"float stereo", linearPCM(48000, 2, kFlagsFloat, 32), false},
        {"8.24 interleaved stereo", linearPCM(44100, 2, kFlagsFixed, 32), false},
        {"8.24 mono", linearPCM(32000, 1, kFlagsFixed, 32), false},
        {"8.24 one block per channel", linearPCM(44100, 2, kFlagsFixed, 32, true), true},
    };
    // Deliberately not a multiple of the buffer size: six buffers of 150 frames leave 100 for a
    // seventh.
    constexpr std::size_t kFrames = 1000;
    constexpr std::size_t kFramesPerBuffer = 150;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSinkFormat sinkFormat;
        // The sink's format is derived from the stream's, since the queue refuses a sink that
        // differs from its stream.
        ASSERT_EQ(noErr, AudioQueueSinkFormatForStream(&c.format, &sinkFormat));
        const std::string path = queueTempPath("pcm.wav");
        auto sink = std::make_shared<WavFileAudioSink>(sinkFormat, path);
        // Counts all channels, planar or not. For stereo 8.24 this is 8, so a buffer holds 150 * 8
        // = 1200 bytes in either layout.
        const std::size_t frameBytes = c.format.mBitsPerChannel / 8 * c.format.mChannelsPerFrame;
        QueueFixture fixture(c.format, sink, static_cast<std::uint32_t>(kFramesPerBuffer * frameBytes));
        ASSERT_EQ(noErr, fixture.status);

        const auto source = patternFrames(c, kFrames);
        std::size_t next = 0;
        bool stopped = false;
        // Used twice: called directly for the first three buffers, then by the recorder for each
        // buffer that comes back. Its captured counters carry the position in the source across
        // both uses.
        auto fill = [&](AudioQueueRef queue, AudioQueueBufferRef buffer) {
            if (next >= kFrames) {
                // The source is used up when the fifth buffer returns, with two more still in the
                // queue. The stop therefore has to let them play out, and the flag keeps their two
                // returns from asking for it again.
                if (!stopped) AudioQueueStop(queue, false);
                stopped = true;
                return;
            }
            const std::size_t n = std::min(kFramesPerBuffer, kFrames - next);
            const unsigned char* at = source.data() + next * frameBytes;
            const auto bytes = c.planar ? toPlanar(at, n, c.format.mChannelsPerFrame, c.format.mBitsPerChannel / 8)
                                        : std::vector<unsigned char>(at, at + n * frameBytes);
            std::memcpy(buffer->mAudioData, bytes.data(), bytes.size());
            buffer->mAudioDataByteSize = static_cast<std::uint32_t>(bytes.size());
            EXPECT_EQ(noErr, AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr));
            next += n;
        };
        for (auto buffer : fixture.buffers) fill(fixture.queue, buffer);
        fixture.recorder.refill = fill;
        std::uint32_t prepared = 0;
        EXPECT_EQ(noErr, AudioQueuePrime(fixture.queue, 0, &prepared));
        // All 450 frames of the three waiting buffers are reported as prepared before the queue
        // has started.
        EXPECT_EQ(3 * kFramesPerBuffer, prepared);
        ASSERT_EQ(noErr, AudioQueueStart(fixture.queue, nullptr));

        // The second call is the change to not running. The count of returned buffers is checked
        // right after it with no further wait, so this relies on the last buffer being handed back
        // before that change is announced.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.recorder.running.size() == 2; }, kQueueDeadline));
        EXPECT_EQ((std::vector<std::uint32_t>{1, 0}), fixture.recorder.running);
        // Rounds up so that the short buffer counts: (1000 + 149) / 150 is 7.
        const std::size_t enqueued = (kFrames + kFramesPerBuffer - 1) / kFramesPerBuffer;
        ASSERT_EQ(enqueued, fixture.recorder.returned.size());
        for (std::size_t i = 0; i < enqueued; ++i) {
            EXPECT_EQ(static_cast<int>(i % 3), fixture.indexOf(fixture.recorder.returned[i])) << i;
            // A buffer comes back once its last frame has played.
            EXPECT_GE(fixture.recorder.sampleTimes[i], static_cast<double>(std::min(kFrames, (i + 1) * kFramesPerBuffer)));
        }
        // The time stays at the end of the run after the queue has stopped; it doesn't fall back
        // to 0 until another start.
        EXPECT_EQ(static_cast<double>(kFrames), audioQueueSampleTime(fixture.queue));
        EXPECT_EQ(0u, audioQueueIsRunning(fixture.queue));
        // Disposal ends the render thread, so nothing can write to the sink any more when it is
        // closed, and the file is complete before it is read.
        fixture.dispose();
        ASSERT_TRUE(sink->close());

        auto wav = readWavFile(path);
        ASSERT_TRUE(wav.has_value());
        // The conditional applies to the whole "or" expression: float and 8.24 streams expect WAV
        // tag 3, IEEE float, and the others tag 1, integer PCM.
        EXPECT_EQ(c.format.mFormatFlags & kAudioFormatFlagIsFloat || c.format.mFormatFlags == kFlagsFixed ? 3 : 1,
                  wav->formatTag);
        EXPECT_EQ(c.format.mChannelsPerFrame, wav->channels);
        EXPECT_EQ(static_cast<std::uint32_t>(c.format.mSampleRate), wav->sampleRate);
        // Equality also rules out extra silence at either end and between buffers.
        EXPECT_EQ(expectedData(c, source), wav->data);
    }
}

// Each description goes wrong in one respect, so a refusal points to the check that made it.
TEST(AudioQueue, FormatsItCannotPlayAreRefused) {
    AudioStreamBasicDescription bigEndian = linearPCM(44100, 2, kFlagsSigned | kAudioFormatFlagIsBigEndian, 16);
    AudioStreamBasicDescription unsigned16 = linearPCM(44100, 2, kFlagsUnsigned, 16);
    AudioStreamBasicDescription packed24 = linearPCM(44100, 2, kFlagsSigned, 24);
    AudioStreamBasicDescription doubles = linearPCM(44100, 2, kFlagsFloat, 64);
    AudioStreamBasicDescription fraction16 = linearPCM(44100, 2, kFlagsSigned | (16u << 7), 32);
    AudioStreamBasicDescription noChannels = linearPCM(44100, 0, kFlagsSigned, 16);
    AudioStreamBasicDescription noRate = linearPCM(0, 2, kFlagsSigned, 16);
    AudioStreamBasicDescription oddFrame = linearPCM(44100, 2, kFlagsSigned, 16);
    // Two 16-bit channels need 4 bytes interleaved or 2 planar, so 6 fits neither layout.
    oddFrame.mBytesPerFrame = 6;
    AudioStreamBasicDescription unknown = linearPCM(44100, 2, kFlagsSigned, 16);
    unknown.mFormatID = audioFourCharCode("alac");
    for (const auto* format : {&bigEndian, &unsigned16, &packed24, &doubles, &fraction16, &noChannels, &noRate, &oddFrame, &unknown}) {
        AudioQueueRef queue = nullptr;
        EXPECT_EQ(kAudioFormatUnsupportedDataFormatError,
                  AudioQueueNewOutput(format, AudioQueueRecorder::output, nullptr, &NSRunLoop::mainRunLoop(),
                                      kCFRunLoopCommonModes, 0, &queue));
        EXPECT_EQ(nullptr, queue);
    }
    // A sink of another format than the stream's.
    const auto stereo = linearPCM(44100, 2, kFlagsSigned, 16);
    AudioQueueRef queue = nullptr;
    // The stream itself is playable and the sink differs only in its channel count, so the error
    // is about the parameter, not about the data format.
    EXPECT_EQ(kAudio_ParamError,
              AudioQueueNewOutputWithSink(&stereo, AudioQueueRecorder::output, nullptr, nullptr,
                                          std::make_shared<NullAudioSink>(AudioSinkFormat{AudioSampleFormat::S16, 44100, 1}),
                                          &queue));
}

// Buffers of 100 frames at 1,000 Hz on a null sink whose clock the test moves.
class ClockedQueueTest : public testing::Test {
protected:
    // At 1000 Hz one millisecond is one frame, so clock steps read directly as frames: 0.050 is
    // 50. The 200 bytes per buffer are 100 mono 16-bit frames. The sink's format has to repeat the
    // stream's.
    ClockedQueueTest()
        : clock_(std::make_shared<AudioTestClock>()),
          sink_(std::make_shared<NullAudioSink>(AudioSinkFormat{AudioSampleFormat::S16, 1000, 1}, clock_, 100000)),
          fixture_(linearPCM(1000, 1, kFlagsSigned, 16), sink_, 200) {}

    void enqueueAll() {
        const std::vector<std::int16_t> frames(100, 42);
        // A failed assertion returns from this helper only; the calling test goes on.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(noErr, fixture_.enqueue(i, frames.data(), 200));
    }
    // Written by the render thread: the sink holds the frames.
    bool sinkHolds(std::int64_t frames) {
        // Compares for equality because the count can also go down: stopping at once or resetting
        // takes unplayed frames off it. Tests wait here before moving the clock, so that it runs
        // over frames the sink already has.
        return runMainRunLoopUntil([&] { return sink_->framesWritten() == frames; }, kQueueDeadline);
    }
    bool returned(std::size_t count) {
        return runMainRunLoopUntil([&] { return fixture_.recorder.returned.size() >= count; }, kQueueDeadline);
    }
    bool runningCalls(std::size_t count) {
        return runMainRunLoopUntil([&] { return fixture_.recorder.running.size() >= count; }, kQueueDeadline);
    }

    // The order of these members matters: the sink is built from the clock and the fixture from
    // the sink, and on the way out the fixture disposes of the queue first.
    std::shared_ptr<AudioTestClock> clock_;
    std::shared_ptr<NullAudioSink> sink_;
    QueueFixture fixture_;
};

TEST_F(ClockedQueueTest, BuffersComeBackAsTheClockPlaysThemAndPauseHoldsTheSampleTime) {
    ASSERT_EQ(noErr, fixture_.status);
    enqueueAll();
    EXPECT_EQ(0.0, audioQueueSampleTime(fixture_.queue));
    ASSERT_EQ(noErr, AudioQueueStart(fixture_.queue, nullptr));
    ASSERT_TRUE(runningCalls(1));
    EXPECT_EQ(1u, fixture_.recorder.running[0]);
    ASSERT_TRUE(sinkHolds(300));

    // One frame short of the end of the first buffer; the next step of 1 ms plays its last frame
    // and brings it back.
    clock_->advance(0.099);
    EXPECT_EQ(99.0, audioQueueSampleTime(fixture_.queue));
    clock_->advance(0.001);
    ASSERT_TRUE(returned(1));
    EXPECT_EQ(std::vector<int>{0}, fixture_.returnedIndices());
    EXPECT_EQ(100.0, fixture_.recorder.sampleTimes[0]);

    ASSERT_EQ(noErr, AudioQueuePause(fixture_.queue));
    // These 5000 frames' worth of time must not count, as the queue is paused.
    clock_->advance(5.0);
    EXPECT_EQ(100.0, audioQueueSampleTime(fixture_.queue));
    EXPECT_EQ(1u, audioQueueIsRunning(fixture_.queue));  // paused is still running

    ASSERT_EQ(noErr, AudioQueueStart(fixture_.queue, nullptr));
    // Goes on from 100, so this step ends the second buffer at 200.
    clock_->advance(0.100);
    ASSERT_TRUE(returned(2));
    clock_->advance(0.050);
    EXPECT_EQ(250.0, audioQueueSampleTime(fixture_.queue));
    clock_->advance(0.050);
    ASSERT_TRUE(returned(3));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), fixture_.returnedIndices());
    EXPECT_EQ((std::vector<double>{100, 200, 300}), fixture_.recorder.sampleTimes);
    EXPECT_EQ(1u, fixture_.recorder.running.size());  // pausing and resuming leave the running property alone
}

TEST_F(ClockedQueueTest, StopNowHandsEveryBufferBackAndTheNextStartCountsFromZero) {
    ASSERT_EQ(noErr, fixture_.status);
    enqueueAll();
    ASSERT_EQ(noErr, AudioQueueStart(fixture_.queue, nullptr));
    // The listener reads the property when its call comes, so the start is heard before the stop.
    ASSERT_TRUE(runningCalls(1));
    ASSERT_TRUE(sinkHolds(300));
    clock_->advance(0.050);

    ASSERT_EQ(noErr, AudioQueueStop(fixture_.queue, true));
    EXPECT_EQ(0u, audioQueueIsRunning(fixture_.queue));
    // The 50 frames played, not the 300 written.
    EXPECT_EQ(50.0, audioQueueSampleTime(fixture_.queue));
    EXPECT_EQ(50, sink_->framesWritten());  // what had not played was dropped
    // The stop has already returned, but the callbacks are delivered by the run loop, so they
    // still have to be waited for.
    ASSERT_TRUE(returned(3));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), fixture_.returnedIndices());
    ASSERT_TRUE(runningCalls(2));
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0}), fixture_.recorder.running);

    // Buffers handed back can be enqueued again; the sample time starts again at 0.
    const std::vector<std::int16_t> frames(100, 7);
    ASSERT_EQ(noErr, fixture_.enqueue(0, frames.data(), 200));
    ASSERT_EQ(noErr, AudioQueueStart(fixture_.queue, nullptr));
    EXPECT_EQ(0.0, audioQueueSampleTime(fixture_.queue));
    // The sink counts on across runs, 50 kept plus 100 new, while the queue's sample time began
    // again at 0. That is why the buffer below comes back at 100, not 150.
    ASSERT_TRUE(sinkHolds(150));
    clock_->advance(0.100);
    ASSERT_TRUE(returned(4));
    EXPECT_EQ(100.0, fixture_.recorder.sampleTimes[3]);
}

TEST_F(ClockedQueueTest, ResetHandsEveryBufferBackWhileTheQueueGoesOnRunning) {
    ASSERT_EQ(noErr, fixture_.status);
    enqueueAll();
    ASSERT_EQ(noErr, AudioQueueStart(fixture_.queue, nullptr));
    ASSERT_TRUE(runningCalls(1));
    ASSERT_TRUE(sinkHolds(300));
    clock_->advance(0.050);

    ASSERT_EQ(noErr, AudioQueueReset(fixture_.queue));
    EXPECT_EQ(1u, audioQueueIsRunning(fixture_.queue));
    EXPECT_EQ(50.0, audioQueueSampleTime(fixture_.queue));
    EXPECT_EQ(50, sink_->framesWritten());  // what had not played was dropped
    ASSERT_TRUE(returned(3));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), fixture_.returnedIndices());

    // A buffer enqueued afterwards plays at once, the sample time going on from 50.
    const std::vector<std::int16_t> frames(100, 7);
    ASSERT_EQ(noErr, fixture_.enqueue(0, frames.data(), 200));
    ASSERT_TRUE(sinkHolds(150));
    clock_->advance(0.100);
    ASSERT_TRUE(returned(4));
    // 50 played before the reset plus this buffer's 100. After a stop and a new start the same
    // buffer would come back at 100.
    EXPECT_EQ(150.0, fixture_.recorder.sampleTimes[3]);
    EXPECT_EQ(1u, fixture_.recorder.running.size());  // the running property never changed

    EXPECT_EQ(kAudio_ParamError, AudioQueueReset(nullptr));
}

TEST_F(ClockedQueueTest, StopAfterPlayOutEndsTheRunOnceEverythingHasPlayed) {
    ASSERT_EQ(noErr, fixture_.status);
    enqueueAll();
    ASSERT_EQ(noErr, AudioQueueStart(fixture_.queue, nullptr));
    // Asked for at once, whether or not the render thread has written anything yet; the buffers
    // already enqueued must still play, and the queue counts as running until they have.
    ASSERT_EQ(noErr, AudioQueueStop(fixture_.queue, false));
    EXPECT_EQ(1u, audioQueueIsRunning(fixture_.queue));
    ASSERT_TRUE(sinkHolds(300));
    // Ends two buffers and half of the third, so the run must not be over yet.
    clock_->advance(0.250);
    ASSERT_TRUE(returned(2));
    EXPECT_EQ(1u, audioQueueIsRunning(fixture_.queue));
    clock_->advance(0.050);
    ASSERT_TRUE(runningCalls(2));
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0}), fixture_.recorder.running);
    // Needs no wait of its own: the last buffer comes back before the change to not running is
    // heard.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), fixture_.returnedIndices());
    EXPECT_EQ(300.0, audioQueueSampleTime(fixture_.queue));
}

TEST_F(ClockedQueueTest, AStopAndStartInOneGoLeavesTheListenerReadingRunning) {
    // What a flush does: the listener calls for both changes come later and read the property as it is.
    ASSERT_EQ(noErr, fixture_.status);
    enqueueAll();
    ASSERT_EQ(noErr, AudioQueueStart(fixture_.queue, nullptr));
    ASSERT_EQ(noErr, AudioQueueStop(fixture_.queue, true));
    ASSERT_EQ(noErr, AudioQueueStart(fixture_.queue, nullptr));
    // The run loop hasn't turned since the first start, so the calls for start, stop and start are
    // all delivered here, and each reads the value left by the last start.
    ASSERT_TRUE(runningCalls(3));
    EXPECT_EQ((std::vector<std::uint32_t>{1, 1, 1}), fixture_.recorder.running);

    // A removed listener hears nothing more.
    ASSERT_EQ(noErr, AudioQueueRemovePropertyListener(fixture_.queue, kAudioQueueProperty_IsRunning,
                                                      AudioQueueRecorder::runningChanged, &fixture_.recorder));
    ASSERT_EQ(noErr, AudioQueueStop(fixture_.queue, true));
    ASSERT_TRUE(returned(3));
    EXPECT_EQ(3u, fixture_.recorder.running.size());
}

TEST_F(ClockedQueueTest, BufferMistakesAreRefused) {
    ASSERT_EQ(noErr, fixture_.status);
    const std::vector<std::int16_t> frames(100, 1);
    AudioQueueBufferRef buffer = fixture_.buffers[0];
    buffer->mAudioDataByteSize = 0;
    EXPECT_EQ(kAudioQueueErr_BufferEmpty, AudioQueueEnqueueBuffer(fixture_.queue, buffer, 0, nullptr));
    buffer->mAudioDataByteSize = 1;  // less than a frame
    EXPECT_EQ(kAudioQueueErr_BufferEmpty, AudioQueueEnqueueBuffer(fixture_.queue, buffer, 0, nullptr));
    // Two bytes too many is still a whole number of frames, so only the capacity can be the reason
    // for the refusal.
    buffer->mAudioDataByteSize = buffer->mAudioDataBytesCapacity + 2;
    EXPECT_EQ(kAudioQueueErr_InvalidBuffer, AudioQueueEnqueueBuffer(fixture_.queue, buffer, 0, nullptr));
    // Has a valid size but was never allocated by this queue, so it is refused because its address
    // is unknown.
    AudioQueueBuffer stranger;
    stranger.mAudioDataByteSize = 2;
    EXPECT_EQ(kAudioQueueErr_InvalidBuffer, AudioQueueEnqueueBuffer(fixture_.queue, &stranger, 0, nullptr));

    // The helper sets the size back to 200, so the refusals that follow come from the buffer being
    // in the queue. The queue isn't started, so the buffer stays there.
    ASSERT_EQ(noErr, fixture_.enqueue(0, frames.data(), 200));
    EXPECT_EQ(kAudioQueueErr_BufferInQueue, AudioQueueEnqueueBuffer(fixture_.queue, buffer, 0, nullptr));
    EXPECT_EQ(kAudioQueueErr_BufferInQueue, AudioQueueFreeBuffer(fixture_.queue, buffer));
    EXPECT_EQ(noErr, AudioQueueFreeBuffer(fixture_.queue, fixture_.buffers[1]));
    EXPECT_EQ(kAudioQueueErr_InvalidBuffer, AudioQueueFreeBuffer(fixture_.queue, fixture_.buffers[1]));
    // Clears the slot so that the fixture holds no address of a freed buffer.
    fixture_.buffers[1] = nullptr;

    AudioQueueParameterValue volume = 0;
    EXPECT_EQ(noErr, AudioQueueSetParameter(fixture_.queue, kAudioQueueParam_Volume, 0.25f));
    EXPECT_EQ(noErr, AudioQueueGetParameter(fixture_.queue, kAudioQueueParam_Volume, &volume));
    EXPECT_EQ(0.25f, volume);
    EXPECT_EQ(0.25f, sink_->volume());
    EXPECT_EQ(kAudioQueueErr_InvalidParameter, AudioQueueSetParameter(fixture_.queue, 99, 1.0f));
    std::uint32_t small = 0;
    // Two bytes are too few for the 32-bit running value.
    std::uint32_t size = 2;
    EXPECT_EQ(kAudioQueueErr_InvalidPropertySize,
              AudioQueueGetProperty(fixture_.queue, kAudioQueueProperty_IsRunning, &small, &size));
}

TEST(AudioQueue, CallbacksRunOnTheRunLoopOfAWorkerThreadThatMadeTheQueue) {
    // Filled on the worker and handed over through the promise, so the main thread doesn't touch
    // the recorder while callbacks may write to it.
    struct Outcome {
        std::thread::id worker;
        std::vector<std::thread::id> callbackThreads;
        std::vector<std::uint32_t> running;
        std::size_t returned = 0;
    };
    std::promise<Outcome> promise;
    auto done = promise.get_future();
    NSThread::detachNewThreadWithBlock([&promise] {
        const auto format = linearPCM(8000, 1, kFlagsSigned, 16);
        auto sink = std::make_shared<NullAudioSink>(AudioSinkFormat{AudioSampleFormat::S16, 8000, 1}, nullptr, 100000);
        AudioQueueRecorder recorder;
        AudioQueueRef queue = nullptr;
        // The current run loop here is the worker's own, which is what the thread comparison at
        // the end depends on.
        AudioQueueNewOutputWithSink(&format, AudioQueueRecorder::output, &recorder, &NSRunLoop::currentRunLoop(), sink,
                                    &queue);
        AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, AudioQueueRecorder::runningChanged, &recorder);
        const std::vector<std::int16_t> frames(80, 3);  // 10 ms each on real time
        for (int i = 0; i < 2; ++i) {
            AudioQueueBufferRef buffer;
            AudioQueueAllocateBuffer(queue, 160, &buffer);
            std::memcpy(buffer->mAudioData, frames.data(), 160);
            buffer->mAudioDataByteSize = 160;
            AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
        }
        AudioQueueStart(queue, nullptr);
        AudioQueueStop(queue, false);
        const auto deadline = std::chrono::steady_clock::now() + kQueueDeadline;
        // The worker has to turn its own run loop, as no callback would arrive otherwise. Short
        // slices of 0.05 s let it look at the count and the deadline in between.
        while (recorder.running.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            NSRunLoop::currentRunLoop().runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.05));
        }
        // Comes before the results are copied and the recorder goes out of scope, so no callback
        // can change or outlive them.
        AudioQueueDispose(queue, true);
        promise.set_value({std::this_thread::get_id(), recorder.callbackThreads, recorder.running, recorder.returned.size()});
    }, "audio queue test");
    // Five seconds longer than the worker's own limit, so a worker that gives up still delivers an
    // outcome and the checks below can say what was missing.
    ASSERT_EQ(std::future_status::ready, done.wait_for(kQueueDeadline + std::chrono::seconds(5)));
    const Outcome outcome = done.get();
    EXPECT_EQ(2u, outcome.returned);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0}), outcome.running);
    // Two returned buffers and two running changes.
    ASSERT_EQ(4u, outcome.callbackThreads.size());
    for (const auto& id : outcome.callbackThreads) EXPECT_EQ(outcome.worker, id);
}

TEST(AudioQueue, WithoutARunLoopCallbacksRunOnTheQueuesOwnThreadAndStopWithDisposal) {
    const auto format = linearPCM(8000, 1, kFlagsSigned, 16);
    // Nobody advances this clock, so no frame gets played and the buffers can come back only
    // through the stop.
    auto sink = std::make_shared<NullAudioSink>(AudioSinkFormat{AudioSampleFormat::S16, 8000, 1},
                                                std::make_shared<AudioTestClock>(), 100000);
    // Without a run loop the callback runs on another thread, so all it shares with the test is
    // read and written under this mutex.
    std::mutex mutex;
    std::condition_variable changed;
    struct Seen {
        std::mutex* mutex;
        std::condition_variable* changed;
        int returned = 0;
        std::thread::id thread;
    } seen{&mutex, &changed, 0, {}};
    // Captures nothing, so that it converts to the plain function pointer the call takes; its
    // state comes through the user pointer.
    auto callback = [](void* user, AudioQueueRef, AudioQueueBufferRef) {
        auto* s = static_cast<Seen*>(user);
        std::lock_guard lock(*s->mutex);
        ++s->returned;
        s->thread = std::this_thread::get_id();
        s->changed->notify_all();
    };
    AudioQueueRef queue = nullptr;
    ASSERT_EQ(noErr, AudioQueueNewOutputWithSink(&format, callback, &seen, nullptr, sink, &queue));
    AudioQueueBufferRef buffers[2];
    for (auto& buffer : buffers) {
        AudioQueueAllocateBuffer(queue, 16, &buffer);
        buffer->mAudioDataByteSize = 16;
        AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
    }
    AudioQueueStart(queue, nullptr);
    AudioQueueStop(queue, true);
    {
        // The callback takes the same mutex, so the lock ends with this block, before the queue is
        // used and disposed of again.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kQueueDeadline, [&] { return seen.returned == 2; }));
        EXPECT_NE(std::this_thread::get_id(), seen.thread);
    }
    // Enqueued again and disposed of at once: no callback after disposal.
    for (auto& buffer : buffers) AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
    // The queue is stopped with both buffers waiting. Disposal drops them without a callback, so
    // the count stays at the 2 from the stop.
    AudioQueueDispose(queue, true);
    std::lock_guard lock(mutex);
    EXPECT_EQ(2, seen.returned);
}

TEST(AudioQueue, AQueueMadeWithoutASinkPlaysIntoTheOneTheSettingsChoose) {
    TemporaryHome home("audio_queue_settings");
    const std::string path = home.path() + "/played.wav";
    // The settings are written before the queue is made, since no sink is passed in and the queue
    // gets the one they name at that point.
    NSUserDefaults::standardUserDefaults()->setObject(Value("wav"), AudioOutputSinkKey);
    NSUserDefaults::standardUserDefaults()->setObject(Value(path), AudioOutputWAVPathKey);
    const auto format = linearPCM(16000, 2, kFlagsSigned, 16);
    AudioQueueRecorder recorder;
    AudioQueueRef queue = nullptr;
    ASSERT_EQ(noErr, AudioQueueNewOutput(&format, AudioQueueRecorder::output, &recorder, &NSRunLoop::mainRunLoop(),
                                         kCFRunLoopCommonModes, 0, &queue));
    AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, AudioQueueRecorder::runningChanged, &recorder);
    // 64 stereo frames: 128 samples, 256 bytes. The largest value, 127 * 100 = 12700, fits in 16
    // bits.
    std::vector<std::int16_t> frames(2 * 64);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::int16_t>(i * 100);
    AudioQueueBufferRef buffer;
    ASSERT_EQ(noErr, AudioQueueAllocateBuffer(queue, 256, &buffer));
    std::memcpy(buffer->mAudioData, frames.data(), 256);
    buffer->mAudioDataByteSize = 256;
    // One description per frame's bytes, as linear PCM callers pass it: ignored.
    const AudioStreamPacketDescription description{0, 0, 4};
    // The description covers a single frame of 4 bytes. If it were followed, the file would hold
    // one frame instead of the 64 compared below.
    ASSERT_EQ(noErr, AudioQueueEnqueueBuffer(queue, buffer, 1, &description));
    AudioQueueStart(queue, nullptr);
    AudioQueueStop(queue, false);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return recorder.running.size() == 2; }, kQueueDeadline));
    AudioQueueDispose(queue, true);
    // The test has no handle on this sink to close it, so the file is read only after the queue
    // that used it is gone.
    auto wav = readWavFile(path);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(frames, wav->samples<std::int16_t>());

    // Through ALSA's null device, the same buffer plays out as well.
    NSUserDefaults::standardUserDefaults()->setObject(Value("alsa"), AudioOutputSinkKey);
    NSUserDefaults::standardUserDefaults()->setObject(Value("null"), AudioOutputDeviceKey);
    // A recorder of its own, so that the two running changes waited for below can't be those of
    // the first queue.
    AudioQueueRecorder alsaRecorder;
    ASSERT_EQ(noErr, AudioQueueNewOutput(&format, AudioQueueRecorder::output, &alsaRecorder, &NSRunLoop::mainRunLoop(),
                                         kCFRunLoopCommonModes, 0, &queue));
    AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, AudioQueueRecorder::runningChanged, &alsaRecorder);
    ASSERT_EQ(noErr, AudioQueueAllocateBuffer(queue, 256, &buffer));
    std::memcpy(buffer->mAudioData, frames.data(), 256);
    buffer->mAudioDataByteSize = 256;
    ASSERT_EQ(noErr, AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr));
    AudioQueueStart(queue, nullptr);
    AudioQueueStop(queue, false);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return alsaRecorder.running.size() == 2; }, kQueueDeadline));
    EXPECT_EQ(1u, alsaRecorder.returned.size());
    // All 64 frames counted as played, though ALSA's null device makes no sound.
    EXPECT_EQ(64.0, audioQueueSampleTime(queue));
    AudioQueueDispose(queue, true);
}

}  // namespace
