#include "app/MediaPlayer/KZFMAudioDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/MediaPlayer/KZFMDemuxer.h"
#include "app/MediaPlayer/KZFMDemuxerTestFixtures.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_test_clock.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/temporary_home.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

class Recorder : public KZFMDemuxerDelegate {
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
        return condition.wait_for(lock, kDeadline, [&] { return counter > 0; });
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

    std::shared_ptr<KZFMDemuxer> makeDemuxer(const std::string& path) {
        auto demuxer = std::make_shared<KZFMDemuxer>(NSURL::fileURLWithPath(path));
        demuxer->setDelegate(recorder);
        std::weak_ptr<Recorder> weakRecorder = recorder;
        demuxer->setDecoderMaker([weakRecorder](AVFormatContext* context, int index, AVMediaType type,
                                                int* errorCode) -> std::shared_ptr<KZFMDecoder> {
            if (type != AVMEDIA_TYPE_AUDIO) return nullptr;
            auto decoder = KZFMDecoder::makeDecoder<KZFMAudioDecoder>(context, index, errorCode);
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

    TemporaryHome home{"fm_audio_decoder"};
    std::string wavPath = home.path() + "/out.wav";
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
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
        recorder = std::make_shared<Recorder>();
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
        recorder = std::make_shared<Recorder>();
        const auto wav = playIntoWav(demuxerFixturePath(row.fileName, row.arguments, false));
        ASSERT_TRUE(wav.has_value());
        EXPECT_NEAR(1.0, static_cast<double>(wav->frames()) / wav->sampleRate, 0.1);
    }
}

TEST_F(KZFMAudioDecoderTest, AACInLATMFailsPreparation) {
    const std::string path = demuxerFixturePath("latm.ts", "-c:a aac -b:a 96k -f mpegts -mpegts_flags latm", false);
    auto demuxer = makeDemuxer(path);
    demuxer->prepareToPlay();
    ASSERT_TRUE(recorder->wait(recorder->prepared));
    ASSERT_NE(nullptr, recorder->audio);
    EXPECT_TRUE(recorder->audio->isAccelerated());
    EXPECT_EQ(KZFMAudioDecoderErrorNotSupported, recorder->audio->errorCode());
    EXPECT_EQ(nullptr, demuxer->masterClock());
    demuxer->stop();
    ASSERT_TRUE(recorder->wait(recorder->finished));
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
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            const auto time = recorder->audio->currentTime();
            if (time.valid && std::abs(time.time - seconds) < 0.03) return true;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "clock at " << recorder->audio->currentTime().time;
        return false;
    }
    std::shared_ptr<AudioTestClock> clock = std::make_shared<AudioTestClock>();
};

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

}  // namespace
