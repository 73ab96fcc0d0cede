// An "ewac" presentation end to end: a real player on the stand-in platform and engine opens a
// scripted Auvela stream of AAC frames; the engine's renderer set-up makes the hardware AAC
// renderer, whose hardware player takes over the player's timeline, and the frames play through
// the audio queue as FFmpeg decodes them, into a WAV file or into a null sink, each on a test
// clock whose time the player's time syncs follow (across pause, resume and a seek).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "framework/audio/audio_session.h"
#include "framework/renderers/audio/hw_renderer.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/renderer_factories.h"
#include "platform/audio/audio_test_clock.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/ewac_stream.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using engine_test::FakeClientContext;
using engine_test::FakeEngine;
using engine_test::FakeMediaPlatform;
using engine_test::RoadPlayer;
using engine_test::RoadSinks;

// The tone as one Auvela stream: its stored header, rule 0 starting a block, three frames a packet.
engine_test::SourceScript EwacClip()
{
    const EwacStream& tone = EwacTestTone();
    const uint32_t duration = uint32_t(uint64_t(tone.frames.size()) * 1024 * 1000 / tone.sampleRate);
    engine_test::SourceScript content;
    content.fileHeader = {{"StreamCount", 1}};
    content.streamHeaders = {{{"StreamNumber", 0},
                              {"Duration", duration},
                              {"MimeType", 0, "audio/x-qj-auvela"},
                              {"Preroll", 0},
                              {"OpaqueData", 0, nullptr, false, EwacHeader(tone)},
                              {"KDFF 1.0 Flags", 0, nullptr, false, AuvelaRuleFlags({0x0002})}}};
    for (const AuvelaPacket& packet : EwacPackets(tone, 3))
        content.packets.push_back({0, packet.time, uint32_t(packet.data.size()), 0, 0, packet.data});
    return content;
}

// A WAV file played on a test clock, as a device plays on real time: the frames written count as
// played as the clock moves on from the first write, so that the queue's time keeps the clock's
// pace however fast the frames come.
class ClockedWavFileSink final : public WavFileAudioSink {
public:
    ClockedWavFileSink(AudioSinkFormat format, std::string path, std::shared_ptr<AudioTestClock> clock)
        : WavFileAudioSink(format, std::move(path)), m_clock(std::move(clock))
    {
        m_token = m_clock->addObserver([this] { notifyProgress(); });
    }
    ~ClockedWavFileSink() override { m_clock->removeObserver(m_token); }

    std::int64_t framesPlayed() override
    {
        const std::int64_t written = WavFileAudioSink::framesPlayed();
        std::lock_guard lock(m_mutex);
        if (m_startNs < 0)
            return 0;
        return std::min(written, (m_clock->nowNanoseconds() - m_startNs) * format().sampleRate / 1000000000);
    }
    std::optional<std::chrono::nanoseconds> timeUntilPlayed(std::int64_t) override { return std::nullopt; }

protected:
    std::size_t writeStoredFrames(const void* frames, std::size_t count) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_startNs < 0)
                m_startNs = m_clock->nowNanoseconds();
        }
        return WavFileAudioSink::writeStoredFrames(frames, count);
    }

private:
    std::shared_ptr<AudioTestClock> m_clock;
    int m_token = 0;
    std::mutex m_mutex;
    std::int64_t m_startNs = -1;
};

class HwPlayerEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        engine = FakeEngine::Make(platform);
        session = new CQZAudioSession;
        session->AddRef();
        ASSERT_EQ(session->Init(engine), QZR_OK);
        IQZMutex* coreMutex = nullptr;
        platform->QueryInterface(IID_IQZMutex, reinterpret_cast<void**>(&coreMutex));
        session->SetCoreMutex(coreMutex);
        QZReleaseAndNull(coreMutex);
        sinks = new RoadSinks;
        sinks->AddRef();
        context = FakeClientContext::Make();
        platform->Registry()->AddComp("PlaybackEngine0x1");
    }
    void TearDown() override
    {
        if (player) {
            player->ClosePlayer();
            player->ReleaseSources();
        }
        session->Close();
        if (player) {
            EXPECT_EQ(player->Release(), 0u);
        }
        session->Release();
        context->Release();
        sinks->Release();
        engine->Release();
        platform->Close();
        platform->Release();
    }
    // The real renderer set-up makes the hardware renderer, its queue on the sink.
    void UseSink(std::function<std::shared_ptr<AudioSink>(const AudioSinkFormat&)> makeSink)
    {
        InstallHwRenderer([makeSink](const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                                     void* user, AudioQueueRef* queue) {
            AudioSinkFormat sinkFormat;
            AudioQueueSinkFormatForStream(&format, &sinkFormat);
            return AudioQueueNewOutputWithSink(&format, callback, user, nullptr, makeSink(sinkFormat), queue);
        });
    }
    void Open()
    {
        CQZAudioPlayer* audio = nullptr;
        ASSERT_EQ(session->CreateAudioPlayer(audio), QZR_OK);
        player = new RoadPlayer;
        player->AddRef();
        ASSERT_EQ(player->Init(engine, platform->Registry()->AddComp("PlaybackEngine0x1.Player0"), audio), QZR_OK);
        audio->Release();
        player->SetClientContext(context);
        player->AddAdviseSink(sinks);
        player->AddClientStateAdviseSink(sinks);
        player->defaultScript.content = EwacClip();
        player->timeSyncObserver = [this](uint32_t ulTime) { syncs.push_back(ulTime); };
        ASSERT_EQ(player->OpenURL("file:///media/tone.qzm"), QZR_OK);
    }
    // Lets the engine run 5 ms steps (and the queue's threads catch up) until the condition holds;
    // the pacing clock, when a test plays on one, moves with each step. The deadline is generous
    // for a loaded machine.
    bool RunUntil(const std::function<bool()>& condition)
    {
        return runMainRunLoopUntil(
            [&] {
                platform->Pump(5);
                if (pacing)
                    pacing->advance(0.005);
                return condition();
            },
            std::chrono::seconds(60));
    }
    // The hardware player the renderer put in place of the player's audio player.
    CQZAudioPlayer_new* HardwarePlayer() const
    {
        IQZAudioPlayer* audio = nullptr;
        player->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&audio));
        if (audio)
            audio->Release();
        return dynamic_cast<CQZAudioPlayer_new*>(audio);
    }

    engine_test::ScopedFakeEngineFactories factories;
    engine_test::RendererHooksScope otherRenderers;
    FakeMediaPlatform* platform = nullptr;
    FakeEngine* engine = nullptr;
    CQZAudioSession* session = nullptr;
    RoadSinks* sinks = nullptr;
    FakeClientContext* context = nullptr;
    RoadPlayer* player = nullptr;
    std::vector<uint32_t> syncs;
    std::shared_ptr<AudioTestClock> pacing;
};

TEST_F(HwPlayerEndToEndTest, TheStreamPlaysThroughTheQueueAsFFmpegDecodesItAndTheTimeFollowsTheSink)
{
    const std::string wavPath = processTemporaryPath("hw_player", ".wav").string();
    pacing = std::make_shared<AudioTestClock>();
    auto sink = std::make_shared<std::shared_ptr<ClockedWavFileSink>>();
    UseSink([sink, wavPath, clock = pacing](const AudioSinkFormat& format) {
        *sink = std::make_shared<ClockedWavFileSink>(format, wavPath, clock);
        return *sink;
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(player->Begin(), QZR_OK);
    const int64_t total = int64_t(EwacTestTone().frames.size()) * 1024;
    ASSERT_TRUE(RunUntil([&] { return *sink && (*sink)->framesPlayed() == total; })) << ::testing::PrintToString(sinks->log);
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    ASSERT_NE(nullptr, HardwarePlayer());

    // The player's time syncs came from the queue's clock, to within two granularities (50 ms) of
    // the end of the sound: the presentation may end before a sync that runs late on a loaded machine.
    const double end = double(total) * 1000 / 44100;
    ASSERT_TRUE(RunUntil([&] { return !syncs.empty() && syncs.back() + 100 >= end; }))
        << (syncs.empty() ? 0 : syncs.back()) << " " << ::testing::PrintToString(sinks->log);
    for (size_t i = 1; i < syncs.size(); ++i)
        EXPECT_GE(syncs[i], syncs[i - 1]);
    EXPECT_LE(syncs.back(), end + 1);

    player->ClosePlayer();
    ASSERT_TRUE((*sink)->close());
    const auto wav = readWavFile(wavPath);
    ASSERT_TRUE(wav.has_value());
    const std::vector<float> played = wav->samples<float>();
    const std::vector<float> reference = FFmpegDecodeToFloat(EwacTestTone().adtsPath);
    ASSERT_EQ(reference.size(), played.size());
    float worst = 0;
    for (size_t i = 0; i < played.size(); ++i)
        worst = std::max(worst, std::fabs(played[i] - reference[i]));
    EXPECT_LE(worst, 1.0f / 32768);
}

TEST_F(HwPlayerEndToEndTest, PauseResumeAndSeekFollowTheQueuesClock)
{
    auto clock = std::make_shared<AudioTestClock>();
    auto sink = std::make_shared<std::shared_ptr<NullAudioSink>>();
    UseSink([sink, clock](const AudioSinkFormat& format) {
        *sink = std::make_shared<NullAudioSink>(format, clock, 1 << 22);
        return *sink;
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(player->Begin(), QZR_OK);
    // Three buffers of frames decoded into the sink: the queue plays as its clock moves.
    ASSERT_TRUE(RunUntil([&] { return *sink && (*sink)->framesWritten() >= 60 * 1024; }))
        << ::testing::PrintToString(sinks->log);
    ASSERT_NE(nullptr, HardwarePlayer());
    clock->advance(0.5);
    ASSERT_TRUE(RunUntil([&] { return !syncs.empty() && syncs.back() >= 499; }));
    EXPECT_NEAR(500, syncs.back(), 1);
    EXPECT_NEAR(500, player->GetCurrentPlayTime(), 1);

    ASSERT_EQ(player->Pause(), QZR_OK);
    clock->advance(0.5);
    const size_t before = syncs.size();
    ASSERT_TRUE(RunUntil([&] { return syncs.size() >= before + 4; }));
    EXPECT_NEAR(500, syncs.back(), 1);
    ASSERT_EQ(player->Begin(), QZR_OK);
    clock->advance(0.1);
    ASSERT_TRUE(RunUntil([&] { return !syncs.empty() && syncs.back() >= 599; }));
    EXPECT_NEAR(600, syncs.back(), 1);

    // After the seek the queue starts again on the frames from the target and reports from there.
    ASSERT_EQ(player->Seek(2000), QZR_OK);
    ASSERT_TRUE(RunUntil([&] { return (*sink)->framesWritten() >= 60 * 1024 && !syncs.empty() && syncs.back() >= 1950; }))
        << ::testing::PrintToString(sinks->log);
    const uint32_t restart = syncs.back();
    EXPECT_NEAR(2000, restart, 50);
    clock->advance(0.2);
    ASSERT_TRUE(RunUntil([&] { return syncs.back() >= restart + 199; }));
    EXPECT_NEAR(restart + 200, syncs.back(), 1);
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
}

} // namespace
