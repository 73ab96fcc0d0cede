#include "app/MediaPlayer/KZFMAudioDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/MediaPlayer/KZFMDemuxer.h"
#include "app/MediaPlayer/KZFMDemuxerTestFixtures.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_test_clock.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/temporary_home.h"

namespace {

// A guard against a decoder that never gets there, not a wait: a heavily loaded machine may take its time.
constexpr auto kAudioDecoderDeadline = std::chrono::seconds(30);

class AudioDecoderRecorder : public KZFMDemuxerDelegate {
public:
    void demuxerDidFinishPrepareToPlay(const std::shared_ptr<KZFMDemuxer>&) override {
        std::lock_guard lock(mutex);
        ++prepared;
        condition.notify_all();
    }
    void demuxerDidFinishPlayback(const std::shared_ptr<KZFMDemuxer>& demuxer) override {
        std::lock_guard lock(mutex);
        ++finished;
        errorAtFinish = demuxer->errorCode();
        condition.notify_all();
    }
    bool wait(const int& counter) {
        std::unique_lock lock(mutex);
        return condition.wait_for(lock, kAudioDecoderDeadline, [&] { return counter > 0; });
    }

    std::mutex mutex;
    std::condition_variable condition;
    int prepared = 0;
    int finished = 0;
    int errorAtFinish = 0;
    std::shared_ptr<KZFMAudioDecoder> audio;
};

// Raw samples of a file as the ffmpeg command line decodes it ("s16le" or "f32le", interleaved).
std::vector<unsigned char> decodedByCommandLine(const std::string& path, const std::string& rawFormat) {
    const std::string raw = path + "." + rawFormat;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + path + "' -f " + rawFormat +
                                " '" + raw + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
    std::ifstream file(raw, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<float> floatsOf(const std::vector<unsigned char>& bytes) {
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// The WAV file's samples as floats in [-1, 1).
std::vector<float> floatsOfWav(const WavContents& wav) {
    std::vector<float> values;
    if (wav.bitsPerSample == 16) {
        for (auto sample : wav.samples<std::int16_t>()) values.push_back(sample / 32768.0f);
    } else if (wav.formatTag == 3) {
        values = wav.samples<float>();
    } else {
        for (auto sample : wav.samples<std::int32_t>()) values.push_back(static_cast<float>(sample / 2147483648.0));
    }
    return values;
}

class KZFMAudioDecoderTest : public testing::Test {
protected:
    void SetUp() override {
        defaults()->setObject(Value(std::string("wav")), AudioOutputSinkKey);
        defaults()->setObject(Value(wavPath), AudioOutputWAVPathKey);
    }
    void TearDown() override { setDefaultAudioSinkTestClock(nullptr); }
    static std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

    template <class Decoder = KZFMAudioDecoder>
    std::shared_ptr<KZFMDemuxer> makeDemuxer(const std::string& path) {
        auto demuxer = std::make_shared<KZFMDemuxer>(NSURL::fileURLWithPath(path));
        demuxer->setDelegate(recorder);
        std::weak_ptr<AudioDecoderRecorder> weakRecorder = recorder;
        demuxer->setDecoderMaker([weakRecorder, patch = patchStream](AVFormatContext* context, int index, AVMediaType type,
                                                                     int* errorCode) -> std::shared_ptr<KZFMDecoder> {
            if (type != AVMEDIA_TYPE_AUDIO) return nullptr;
            if (patch) patch(context->streams[index]->codecpar);
            auto decoder = KZFMDecoder::makeDecoder<Decoder>(context, index, errorCode);
            weakRecorder.lock()->audio = decoder;
            return decoder;
        });
        return demuxer;
    }
    // Plays the file into the WAV sink and reads what reached it once the queue is gone.
    std::optional<WavContents> playIntoWav(const std::string& path) {
        auto demuxer = makeDemuxer(path);
        demuxer->prepareToPlay();
        EXPECT_TRUE(recorder->wait(recorder->prepared));
        demuxer->play();
        EXPECT_TRUE(recorder->wait(recorder->finished));
        EXPECT_EQ(AVERROR_EOF, recorder->errorAtFinish);
        demuxer.reset();
        recorder->audio.reset();
        return readWavFile(wavPath);
    }

    // Changes the stream's parameters, as the probe left them, before the decoder is made.
    std::function<void(AVCodecParameters*)> patchStream;
    // The process id keeps runs at the same time out of each other's homes.
    TemporaryHome home{"fm_audio_decoder_" + std::to_string(getpid())};
    std::string wavPath = home.path() + "/out.wav";
    std::shared_ptr<AudioDecoderRecorder> recorder = std::make_shared<AudioDecoderRecorder>();
};

TEST_F(KZFMAudioDecoderTest, LinearPCMReachesTheSinkAsTheLibraryDecodesIt) {
    const struct {
        const char* name;
        const char* fileName;
        const char* arguments;
        const char* systemVersion;
        const char* rawFormat;
        bool exact;
    } cases[] = {
        {"16-bit packed, unchanged", "s16.wav", "-ac 2 -c:a pcm_s16le", "7.1", "s16le", true},
        {"16-bit planar, interleaved", "adpcm.wav", "-ac 2 -c:a adpcm_ima_wav", "7.1", "s16le", true},
        {"float, as float", "f32.wav", "-ac 2 -c:a pcm_f32le", "7.1", "f32le", false},
        {"float, as 8.24 on 6.0", "f32.wav", "-ac 2 -c:a pcm_f32le", "6.0", "f32le", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        recorder = std::make_shared<AudioDecoderRecorder>();
        defaults()->setObject(Value(std::string(row.systemVersion)), UIDeviceSystemVersionKey);
        const std::string path = demuxerFixturePath(row.fileName, row.arguments, false);
        const auto expected = decodedByCommandLine(path, row.rawFormat);
        const auto wav = playIntoWav(path);
        ASSERT_TRUE(wav.has_value());
        EXPECT_EQ(2, wav->channels);
        EXPECT_EQ(44100u, wav->sampleRate);
        if (row.exact) {
            EXPECT_EQ(expected, wav->data);
            continue;
        }
        const auto want = floatsOf(expected), got = floatsOfWav(*wav);
        ASSERT_EQ(want.size(), got.size());
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(want[i], got[i], 1e-6) << i;
    }
}

// Float samples go out as float only on systems whose version compares numerically after "6.0", as the
// platform's numeric text comparison orders versions.
TEST_F(KZFMAudioDecoderTest, FloatOutputFollowsTheSystemVersion) {
    const std::string path = demuxerFixturePath("f32.wav", "-ac 2 -c:a pcm_f32le", false);
    const struct {
        const char* systemVersion;
        bool floats;
    } cases[] = {{"5.1.1", false}, {"6.0", false}, {"6", false}, {"6.0.0", true}, {"6.0.1", true}, {"10.0", true}};
    for (const auto& row : cases) {
        defaults()->setObject(Value(std::string(row.systemVersion)), UIDeviceSystemVersionKey);
        AVFormatContext* context = nullptr;
        ASSERT_EQ(0, avformat_open_input(&context, path.c_str(), nullptr, nullptr));
        ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
        int error = 0;
        auto decoder = KZFMDecoder::makeDecoder<KZFMAudioDecoder>(context, 0, &error);
        ASSERT_NE(decoder, nullptr) << row.systemVersion;
        EXPECT_EQ(row.floats, decoder->isFloatSupported()) << row.systemVersion;
        decoder.reset();
        avformat_close_input(&context);
    }
}

TEST_F(KZFMAudioDecoderTest, SoundShorterThanTheBuffersStillPlays) {
    const std::string path =
        demuxerFixturePath("short.wav", "-t 0.15 -ac 2 -c:a pcm_s16le", false);
    const auto wav = playIntoWav(path);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(decodedByCommandLine(path, "s16le"), wav->data);
    EXPECT_NEAR(0.15, static_cast<double>(wav->frames()) / 44100, 0.01);
}

TEST_F(KZFMAudioDecoderTest, CompressedStreamsPlayTheirDuration) {
    const struct {
        const char* name;
        const char* fileName;
        const char* arguments;
    } cases[] = {
        {"AAC in MP4", "aac.m4a", "-c:a aac -b:a 96k"},
        {"MP3", "tone.mp3", "-c:a libmp3lame -b:a 96k"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        recorder = std::make_shared<AudioDecoderRecorder>();
        const auto wav = playIntoWav(demuxerFixturePath(row.fileName, row.arguments, false));
        ASSERT_TRUE(wav.has_value());
        EXPECT_NEAR(1.0, static_cast<double>(wav->frames()) / wav->sampleRate, 0.1);
    }
}

TEST_F(KZFMAudioDecoderTest, CompressedPacketsPlayWithoutADeclaredBitRateOrFrameSize) {
    // Neither a bit rate nor a frame size is known, and one packet holds 24 frames: more than a buffer of
    // the smallest size (4 KiB) takes.
    patchStream = [](AVCodecParameters* parameters) {
        parameters->bit_rate = 0;
        parameters->frame_size = 0;
    };
    const std::string path = demuxerFixturePath("tone_vbr.mp3", "-c:a libmp3lame -b:a 160k", false);
    int read = 0;
    int largest = 0;
    auto demuxer = makeDemuxer(path);
    demuxer->setPacketReader([&read, &largest](AVFormatContext* context, AVPacket* packet) {
        int result = av_read_frame(context, packet);
        if (result < 0 || ++read != 5) return result;
        AVPacket* next = av_packet_alloc();
        for (int i = 0; i < 23 && av_read_frame(context, next) >= 0; ++i) {
            const int offset = packet->size;
            if (av_grow_packet(packet, next->size) == 0) std::memcpy(packet->data + offset, next->data, next->size);
            packet->duration += next->duration;
            av_packet_unref(next);
        }
        av_packet_free(&next);
        largest = packet->size;
        return result;
    });
    demuxer->prepareToPlay();
    ASSERT_TRUE(recorder->wait(recorder->prepared));
    demuxer->play();
    ASSERT_TRUE(recorder->wait(recorder->finished));
    EXPECT_EQ(AVERROR_EOF, recorder->errorAtFinish);
    EXPECT_GT(largest, 4096);
    demuxer.reset();
    recorder->audio.reset();
    const auto wav = readWavFile(wavPath);
    ASSERT_TRUE(wav.has_value());
    EXPECT_NEAR(1.0, static_cast<double>(wav->frames()) / wav->sampleRate, 0.1);
}

TEST_F(KZFMAudioDecoderTest, PreparationFailsForAnEmptyStreamAndForAACInLATM) {
    // Neither plays nor serves as the clock; sound shorter than the buffers still plays (above).
    const struct {
        const char* name;
        const char* fileName;
        const char* arguments;
        int error;
        bool accelerated;
    } cases[] = {
        {"empty", "empty.wav", "-t 0 -ac 2 -c:a pcm_s16le", AVERROR_EOF, false},
        {"AAC in LATM", "latm.ts", "-c:a aac -b:a 96k -f mpegts -mpegts_flags latm", KZFMAudioDecoderErrorNotSupported,
         true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        recorder = std::make_shared<AudioDecoderRecorder>();
        auto demuxer = makeDemuxer(demuxerFixturePath(row.fileName, row.arguments, false));
        demuxer->prepareToPlay();
        ASSERT_TRUE(recorder->wait(recorder->prepared));
        ASSERT_NE(nullptr, recorder->audio);
        EXPECT_EQ(row.accelerated, recorder->audio->isAccelerated());
        EXPECT_EQ(row.error, recorder->audio->errorCode());
        EXPECT_EQ(nullptr, demuxer->masterClock());
        demuxer->stop();
        ASSERT_TRUE(recorder->wait(recorder->finished));
    }
}

// The clock on a null sink whose time stands still, so that it reads the offset it took from the stamps.
class KZFMAudioDecoderClockTest : public KZFMAudioDecoderTest {
protected:
    void SetUp() override {
        defaults()->setObject(Value(std::string("null")), AudioOutputSinkKey);
        setDefaultAudioSinkTestClock(clock);
    }
    // Waits until the audio clock reads about `seconds` (the decoder thread sets it).
    bool clockReaches(double seconds) {
        const auto until = std::chrono::steady_clock::now() + kAudioDecoderDeadline;
        while (std::chrono::steady_clock::now() < until) {
            const auto time = recorder->audio->currentTime();
            if (time.valid && std::abs(time.time - seconds) < 0.03) return true;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "clock at " << recorder->audio->currentTime().time;
        return false;
    }
    // Moves the still clock on a millisecond at a time until the audio clock reads at least `seconds`;
    // answers the reading. Steps taken while the sink holds nothing play nothing, so the decoder's thread
    // may fall behind the steps without changing what the clock reads.
    double advanceUntilClockReads(double seconds) {
        const auto until = std::chrono::steady_clock::now() + kAudioDecoderDeadline;
        double time = recorder->audio->currentTime().time;
        while (time < seconds && std::chrono::steady_clock::now() < until) {
            clock->advance(0.001);
            time = recorder->audio->currentTime().time;
            std::this_thread::yield();
        }
        EXPECT_GE(time, seconds);
        return time;
    }
    std::shared_ptr<AudioTestClock> clock = std::make_shared<AudioTestClock>();
};

// An audio decoder that tells when the demuxer flushed it, that is when a seek was carried out.
class WatchedAudioDecoder : public KZFMAudioDecoder {
public:
    void flush() override {
        KZFMAudioDecoder::flush();
        flushed = true;
    }
    bool waitUntilFlushed() const {
        const auto until = std::chrono::steady_clock::now() + kAudioDecoderDeadline;
        while (!flushed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return flushed;
    }
    std::atomic<bool> flushed{false};
};

// The test in the demuxer's place: opens the file, makes the audio decoder and hands it the packets it
// is told to, so that what the decoder's queue holds is known at every moment.
struct FeedingDemuxer {
    explicit FeedingDemuxer(const std::string& path) {
        EXPECT_EQ(0, avformat_open_input(&context, path.c_str(), nullptr, nullptr));
        EXPECT_GE(avformat_find_stream_info(context, nullptr), 0);
        int error = 0;
        audio = KZFMDecoder::makeDecoder<KZFMAudioDecoder>(context, 0, &error);
        EXPECT_EQ(0, error);
    }
    ~FeedingDemuxer() {
        if (audio) {
            audio->stop();
            const auto until = std::chrono::steady_clock::now() + kAudioDecoderDeadline;
            while (audio->state() != KZFMDecoderStateFinished && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            EXPECT_EQ(KZFMDecoderStateFinished, audio->state());
        }
        avformat_close_input(&context);
    }
    // Sends the packets that start before `seconds`.
    void sendUntil(double seconds) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            const bool before = packet->pts * av_q2d(context->streams[0]->time_base) < seconds;
            if (before) audio->sendPacket(packet);
            av_packet_unref(packet);
            if (!before) break;
        }
        av_packet_free(&packet);
    }
    void seek(double seconds) {
        ASSERT_GE(avformat_seek_file(context, -1, std::numeric_limits<std::int64_t>::min(), static_cast<std::int64_t>(seconds * 1e6),
                                     std::numeric_limits<std::int64_t>::max(), 0), 0);
        audio->flush();
    }

    AVFormatContext* context = nullptr;
    std::shared_ptr<KZFMAudioDecoder> audio;
};

std::string tenSecondsOfPCM() {
    return demuxerFixturePath("s16_long.wav", "-ac 2 -c:a pcm_s16le -af apad=whole_dur=10", false);
}

TEST_F(KZFMAudioDecoderClockTest, AFirstPacketWithoutStampLeavesTheOffset) {
    auto demuxer = makeDemuxer(demuxerFixturePath("s16.wav", "-ac 2 -c:a pcm_s16le", false));
    demuxer->setInitialPlaybackTime(0.5);
    bool first = true;
    demuxer->setPacketReader([&first](AVFormatContext* context, AVPacket* packet) {
        const int result = av_read_frame(context, packet);
        if (result >= 0 && first) {
            packet->pts = packet->dts = AV_NOPTS_VALUE;
            first = false;
        }
        return result;
    });
    demuxer->prepareToPlay();
    ASSERT_TRUE(recorder->wait(recorder->prepared));
    demuxer->play();
    // Neither the first packet (no stamp) nor the second (not the first taken) moves the clock to 0.5.
    EXPECT_TRUE(clockReaches(0.0));
    demuxer->stop();
    ASSERT_TRUE(recorder->wait(recorder->finished));
}

TEST_F(KZFMAudioDecoderClockTest, AfterASeekTheClockStartsAtTheFirstPacketThere) {
    auto demuxer = makeDemuxer<WatchedAudioDecoder>(tenSecondsOfPCM());
    demuxer->prepareToPlay();
    ASSERT_TRUE(recorder->wait(recorder->prepared));
    demuxer->play();
    demuxer->seekToTime(6.0);
    // The read loop takes the seek when it next looks (it may first wait out its throttle); meanwhile the
    // still clock has played nothing.
    ASSERT_TRUE(std::static_pointer_cast<WatchedAudioDecoder>(recorder->audio)->waitUntilFlushed());
    // The sound before the seek plays until the decoder takes the flush with its first buffer back: then the
    // clock jumps to the first packet after the seek and runs on from there.
    EXPECT_NEAR(6.0, advanceUntilClockReads(3.0), 0.01);
    EXPECT_NEAR(6.2, advanceUntilClockReads(6.2), 0.01);
    demuxer->stop();
    ASSERT_TRUE(recorder->wait(recorder->finished));
}

TEST_F(KZFMAudioDecoderClockTest, AFlushTakenWhilePausedKeepsTheSoundPaused) {
    FeedingDemuxer feeder(tenSecondsOfPCM());
    ASSERT_NE(nullptr, feeder.audio);
    recorder->audio = feeder.audio;
    // 1.2 s is a little more than the three buffers take, so the decoder ends up inside a fill that waits
    // for packets, where the flush will reach it.
    feeder.audio->prepareToPlay();
    feeder.sendUntil(1.2);
    ASSERT_EQ(KZFMDecoderStatePrepared, feeder.audio->waitForState(KZFMDecoderStatePrepared));
    feeder.audio->play();
    advanceUntilClockReads(1.11);
    feeder.audio->setPaused(true);
    feeder.seek(6.0);
    feeder.sendUntil(8.0);
    const auto until = std::chrono::steady_clock::now() + kAudioDecoderDeadline;
    while (feeder.audio->currentTime().time < 3.0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_DOUBLE_EQ(6.0, feeder.audio->currentTime().time);
    // Paused, the sound after the seek does not play, however far the clock moves.
    for (int step = 0; step < 300; ++step) {
        clock->advance(0.001);
        std::this_thread::yield();
    }
    EXPECT_DOUBLE_EQ(6.0, feeder.audio->currentTime().time);
    feeder.audio->setPaused(false);
    EXPECT_NEAR(6.1, advanceUntilClockReads(6.1), 0.01);
}

TEST_F(KZFMAudioDecoderTest, SoundGatheredBeforeASeekIsNotPlayedAfterIt) {
    // Mono samples that tell their own time: t / 16 of full scale.
    const std::string path =
        demuxerFixturePath("ramp.wav", "-f lavfi -i aevalsrc=t/16:s=44100:d=10 -c:a pcm_s16le", false, false);
    const auto timeOf = [](std::int16_t sample) { return sample * 16.0 / 32768.0; };
    double playedAtSeek = 0;
    std::weak_ptr<KZFMAudioDecoder> decoder;
    {
        FeedingDemuxer feeder(path);
        ASSERT_NE(nullptr, feeder.audio);
        decoder = feeder.audio;
        // Three buffers take 1.2 s; the rest waits in the fourth, which the WAV sink's instant play leaves
        // the decoder filling when the flush comes.
        feeder.audio->prepareToPlay();
        feeder.sendUntil(1.3);
        ASSERT_EQ(KZFMDecoderStatePrepared, feeder.audio->waitForState(KZFMDecoderStatePrepared));
        feeder.audio->play();
        const auto until = std::chrono::steady_clock::now() + kAudioDecoderDeadline;
        while ((feeder.audio->currentTime().time < 1.19 || !feeder.audio->packetQueue().isEmpty()) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        playedAtSeek = feeder.audio->currentTime().time;
        ASSERT_NEAR(1.2, playedAtSeek, 0.01);
        feeder.seek(6.0);
        feeder.sendUntil(7.0);
        while (feeder.audio->currentTime().time < 6.3 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ASSERT_GE(feeder.audio->currentTime().time, 6.3);
    }
    // The decoder's thread lets it go once it has closed, and with it the queue and the file.
    const auto until = std::chrono::steady_clock::now() + kAudioDecoderDeadline;
    while (!decoder.expired() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(decoder.expired());
    const auto wav = readWavFile(wavPath);
    ASSERT_TRUE(wav.has_value());
    const auto samples = wav->samples<std::int16_t>();
    std::size_t jump = 1;
    while (jump < samples.size() && timeOf(samples[jump]) - timeOf(samples[jump - 1]) < 0.1) ++jump;
    ASSERT_LT(jump, samples.size());
    // The sound played before the seek, then the sound from the seek position on, and nothing between.
    EXPECT_NEAR(playedAtSeek, static_cast<double>(jump) / 44100, 1e-6);
    EXPECT_NEAR(6.0, timeOf(samples[jump]), 0.01);
}

}  // namespace
