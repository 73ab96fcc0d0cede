// A presentation heard end to end: a real player on the stand-in platform and engine opens a
// scripted audio clip whose renderer writes the ramp of each packet's time into an audio stream of
// the real audio player; the real session mixes it through the platform device and the output
// unit into a WAV file paced on a test host clock. The file holds the ramp without a break across
// pause and resume, and from the sought time after a seek; the player's time follows the sound
// played (not the silence the device plays before the first block comes), on that sink and on a
// null sink; stop removes the stream and resets the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/engine/error_sink_interfaces.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/renderer_factories.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_output_unit.h"
#include "platform/audio/null_audio_sink.h"
#include "tests/support/audio/fake_audio_device.h"
#include "tests/support/audio/paced_wav_output.h"
#include "tests/support/audio/pcm_stream_renderer.h"
#include "tests/support/audio/ramp_runs.h"

namespace {

using audio_test::PcmStreamRenderer;
using audio_test::PcmTestWriter;
using audio_test::RampRun;
using audio_test::RampRuns;
using engine_test::FakeClientContext;
using engine_test::FakeEngine;
using engine_test::FakeMediaPlatform;
using engine_test::PlayerSourceScript;
using engine_test::RoadPlayer;
using engine_test::RoadSinks;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kPacketMs = 100;

// One audio stream of the duration, a packet every 100 ms.
engine_test::SourceScript AudioClip(uint32_t ulDuration)
{
    engine_test::SourceScript content;
    content.fileHeader = {{"StreamCount", 1}};
    content.streamHeaders = {
        {{"StreamNumber", 0}, {"Duration", ulDuration}, {"MimeType", 0, "audio/x-qj-auvela"}, {"Preroll", 0}}};
    for (uint32_t t = 0; t < ulDuration; t += kPacketMs)
        content.packets.push_back({0, t, 400});
    return content;
}

// A null sink that also tells how many silent frames it took before the first sounding one: the
// device's time counts from that frame.
class LeadingSilenceNullSink final : public NullAudioSink {
public:
    using NullAudioSink::NullAudioSink;

    int64_t LeadingSilentFrames()
    {
        std::lock_guard lock(m_mutex);
        return m_leading;
    }
    // Frames played from the first sounding one on (0 while only silence has played).
    int64_t SoundingFramesPlayed()
    {
        const int64_t played = framesPlayed();
        std::lock_guard lock(m_mutex);
        return m_bSounded ? std::max<int64_t>(0, played - m_leading) : 0;
    }

protected:
    size_t writeStoredFrames(const void* frames, size_t count) override
    {
        // The frames before the first with a sample not 0.
        const size_t frameBytes = format().bytesPerFrame();
        const auto* bytes = static_cast<const unsigned char*>(frames);
        const auto* sounding =
            std::find_if(bytes, bytes + count * frameBytes, [](unsigned char b) { return b != 0; });
        const size_t silent = static_cast<size_t>(sounding - bytes) / frameBytes;
        const size_t taken = NullAudioSink::writeStoredFrames(frames, count);
        std::lock_guard lock(m_mutex);
        if (!m_bSounded) {
            m_leading += static_cast<int64_t>(std::min(silent, taken));
            m_bSounded = silent < taken;
        }
        return taken;
    }

private:
    std::mutex m_mutex;
    int64_t m_leading = 0;
    bool m_bSounded = false;
};

class AudioPresentationEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        engine = FakeEngine::Make(platform);
        QZGetRendererFactories().ewRender = [this](IUnknown*& pOut) -> QZRESULT {
            const int16_t level = made.size() < levels.size() ? levels[made.size()] : 0;
            auto* renderer = new PcmStreamRenderer(platform, kRate, 2, kPacketMs, level);
            renderer->AddRef();
            made.push_back(renderer);
            pOut = static_cast<IQZPlugin*>(renderer);
            pOut->AddRef();
            return QZR_OK;
        };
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
        for (RoadPlayer* player : players) {
            player->ClosePlayer();
            player->ReleaseSources();
        }
        session->Close();
        for (RoadPlayer* player : players)
            EXPECT_EQ(player->Release(), 0u);
        session->Release();
        for (PcmStreamRenderer* renderer : made)
            renderer->Release();
        context->Release();
        sinks->Release();
        engine->Release();
        platform->Close();
        platform->Release();
        CQZAudioDevice::SetFactory(nullptr);
    }

    // A player of the session's making, with the clip as its default script.
    RoadPlayer* AddPlayer(uint32_t ulDuration)
    {
        CQZAudioPlayer* audio = nullptr;
        if (QZ_FAILED(session->CreateAudioPlayer(audio)) || !audio)
            return nullptr;
        auto* player = new RoadPlayer;
        player->AddRef();
        const std::string name = "PlaybackEngine0x1.Player" + std::to_string(players.size());
        const QZRESULT r = player->Init(engine, platform->Registry()->AddComp(name.c_str()), audio);
        audio->Release();
        players.push_back(player);
        if (QZ_FAILED(r))
            return nullptr;
        player->SetClientContext(context);
        player->AddAdviseSink(sinks);
        player->AddClientStateAdviseSink(sinks);
        IQZErrorSinkControl* errors = nullptr;
        player->QueryInterface(IID_IQZErrorSinkControl, reinterpret_cast<void**>(&errors));
        if (errors) {
            errors->AddErrorSink(sinks, 0, 6);
            errors->Release();
        }
        player->defaultScript.content = AudioClip(ulDuration);
        return player;
    }
    bool DevicePlays() const
    {
        auto* device = static_cast<CQZAudioDevice*>(session->GetCurrentDevice());
        return device && device->GetState() == CQZAudioDevice::STATE_PLAYING;
    }
    void Run(uint32_t ms)
    {
        output.Run(ms, [this] { platform->Pump(5); }, [this] { return DevicePlays(); });
    }
    // Runs until the condition holds, at most the milliseconds.
    template <class F>
    bool RunUntil(F condition, uint32_t ulMaxMs = 5000)
    {
        for (uint32_t t = 0; t < ulMaxMs && !condition(); t += 5)
            Run(5);
        return condition();
    }
    // The audio player of the player.
    static QZAudioPlayer* AudioOf(RoadPlayer* player)
    {
        IQZAudioPlayer* audio = nullptr;
        player->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&audio));
        if (audio)
            audio->Release();
        return dynamic_cast<QZAudioPlayer*>(audio);
    }
    PcmStreamRenderer* Renderer(size_t index) const { return index < made.size() ? made[index] : nullptr; }
    static int64_t FrameOf(uint32_t ulMs) { return static_cast<int64_t>(ulMs) * kRate / 1000; }

    engine_test::ScopedFakeEngineFactories factories;
    engine_test::RendererHooksScope otherRenderers;
    audio_test::PacedWavOutput output{"audio-presentation-end-to-end"};
    // The null sink of a test that counts the silence before the sound.
    std::shared_ptr<LeadingSilenceNullSink> silenceSink;
    FakeMediaPlatform* platform = nullptr;
    FakeEngine* engine = nullptr;
    CQZAudioSession* session = nullptr;
    RoadSinks* sinks = nullptr;
    FakeClientContext* context = nullptr;
    std::vector<RoadPlayer*> players;
    std::vector<PcmStreamRenderer*> made;
    // The levels the renderers write, in the order they are made (the ramp beyond the list).
    std::vector<int16_t> levels;
};

TEST_F(AudioPresentationEndToEndTest, TheRampPlaysOnAcrossPauseAndFromTheSoughtTime)
{
    RoadPlayer* player = AddPlayer(4000);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->OpenURL("file:///media/ramp.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(RunUntil([this] { return DevicePlays(); })) << ::testing::PrintToString(sinks->log);
    Run(600);
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    ASSERT_NE(Renderer(0), nullptr);
    EXPECT_FALSE(Renderer(0)->packetTimes.empty());

    // The time then and how long the device had been playing; checked against the file's sound.
    const double playTime = player->GetCurrentPlayTime();
    const double sinceStartMs = output.SinceStartMs();

    ASSERT_EQ(player->Pause(), QZR_OK);
    Run(300);
    const uint32_t pausedAt = player->GetCurrentPlayTime();
    Run(300);
    EXPECT_EQ(player->GetCurrentPlayTime(), pausedAt);
    ASSERT_EQ(player->Begin(), QZR_OK);
    Run(400);

    ASSERT_EQ(player->Seek(2500), QZR_OK);
    Run(400);
    EXPECT_GE(player->GetCurrentPlayTime(), 2500u);

    // Stop removes the stream and resets the session: no device, no set-up, the clock at 0.
    ASSERT_EQ(player->Stop(), QZR_OK);
    Run(50);
    EXPECT_EQ(AudioOf(player)->GetAudioStreamCount(), 0u);
    EXPECT_EQ(session->GetCurrentDevice(), nullptr);
    EXPECT_FALSE(session->IsSetUp());
    EXPECT_EQ(session->GetCurrentPlayBackTime(), 0u);

    session->Close();
    const WavContents wav = output.CloseAndRead();
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.sampleRate, static_cast<int>(kRate));
    const std::vector<RampRun> runs = RampRuns(wav);
    ASSERT_EQ(runs.size(), 2u);
    // The engine's time follows the sound played since its first frame, within a time-sync
    // interval and a period.
    EXPECT_NEAR(playTime, sinceStartMs - static_cast<double>(runs[0].at) * 1000 / kRate, 60.0);
    // From the start through pause and resume without a break (about a second of sound), then
    // from the sought time, each a little under the ramp after the mix's headroom.
    EXPECT_LE(runs[0].firstValue, 1);
    EXPECT_NEAR(static_cast<double>(runs[0].frames), FrameOf(1000), FrameOf(60));
    const double sought = PcmTestWriter::RampAt(FrameOf(2500));
    EXPECT_NEAR(runs[1].firstValue, sought * 0.99, sought * 0.01 + 2);
}

// On a null sink the engine's player hears the time of the sound played: every time sync while
// the device plays is within a sync interval and the sink's depth of the frames the sink has played
// since the first sounding one (the device plays silence until the session's first block comes,
// longer when the render thread runs early, and that silence is no part of the time).
TEST_F(AudioPresentationEndToEndTest, TimeSyncsFollowTheSoundANullSinkPlays)
{
    setAudioSinkFactory([this](const AudioSinkFormat& f) {
        silenceSink = std::make_shared<LeadingSilenceNullSink>(f, output.clock, 2 * kOutputUnitPeriodFrames);
        output.sink = silenceSink;
        return silenceSink;
    });
    RoadPlayer* player = AddPlayer(4000);
    ASSERT_NE(player, nullptr);
    // Each time sync with the milliseconds of sound the sink has played by then.
    std::vector<std::pair<uint32_t, double>> syncs;
    player->timeSyncObserver = [&](uint32_t ulTime) {
        if (DevicePlays() && silenceSink)
            syncs.emplace_back(ulTime, static_cast<double>(silenceSink->SoundingFramesPlayed()) * 1000 / kRate);
    };
    ASSERT_EQ(player->OpenURL("file:///media/ramp.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(RunUntil([this] { return DevicePlays(); })) << ::testing::PrintToString(sinks->log);
    Run(1000);
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];

    ASSERT_GE(syncs.size(), 20u);
    const double depthMs = 2.0 * kOutputUnitPeriodFrames * 1000 / kRate;
    for (size_t i = 0; i < syncs.size(); ++i) {
        EXPECT_NEAR(syncs[i].first, syncs[i].second, 30 + depthMs) << "time sync " << i;
        if (i > 0) {
            EXPECT_GE(syncs[i].first, syncs[i - 1].first) << "time sync " << i;
        }
    }
    // The last time and the silence before the sound make up the second run.
    const double leadingMs = static_cast<double>(silenceSink->LeadingSilentFrames()) * 1000 / kRate;
    EXPECT_NEAR(syncs.back().first + leadingMs, 1000.0, 40 + depthMs);
}

// A second presentation's sound joins the first's; pausing the first drops what was mixed ahead
// and mixes the second again alone, so the sum stops at the pause. (When the second joins, the
// session rewinds the first, which kept no history while it played alone: the first is silent for
// what had been mixed ahead, as the rewind without history does; its renderer runs about a second
// ahead of the clock, so the sum follows that second.)
TEST_F(AudioPresentationEndToEndTest, ASecondPresentationMixesInAndPausingOneRemixesTheOther)
{
    levels = {1000, 3000};
    RoadPlayer* first = AddPlayer(4000);
    RoadPlayer* second = AddPlayer(4000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->OpenURL("file:///media/first.qzm"), QZR_OK);
    ASSERT_EQ(first->Begin(), QZR_OK);
    ASSERT_TRUE(RunUntil([this] { return DevicePlays(); }));
    Run(400);
    ASSERT_EQ(second->OpenURL("file:///media/second.qzm"), QZR_OK);
    ASSERT_EQ(second->Begin(), QZR_OK);
    Run(2000);
    ASSERT_EQ(first->Pause(), QZR_OK);
    Run(500);
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];

    session->Close();
    const std::vector<std::pair<int16_t, size_t>> runs = audio_test::SoundingRuns(output.CloseAndRead());
    ASSERT_GE(runs.size(), 3u);
    // Each level a little under what was written after the mix's headroom: the first alone, the
    // sum, and after the pause the second alone at once, for the whole half second that followed.
    const auto& sum = runs[runs.size() - 2];
    const auto& secondAlone = runs.back();
    EXPECT_NEAR(runs.front().first, 1000 * 0.99, 12);
    EXPECT_NEAR(sum.first, 4000 * 0.99, 45);
    EXPECT_GE(static_cast<double>(sum.second), FrameOf(300));
    EXPECT_NEAR(secondAlone.first, 3000 * 0.99, 35);
    EXPECT_NEAR(static_cast<double>(secondAlone.second), FrameOf(500), FrameOf(60));
}

// Whether the presentation is audio only comes from the engine player's streams; a device that
// will not open fails the set-up of an audio-only presentation, while one with video goes on
// silently, its time moving on.
struct DeviceCase {
    const char* name;
    bool withVideo;
    bool deviceOpens;
};

class AudioPresentationDeviceTest : public AudioPresentationEndToEndTest,
                                    public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(AudioPresentationDeviceTest, AudioOnlyOrNotDecidesWhatAFailedDeviceDoes)
{
    const DeviceCase& c = GetParam();
    if (!c.deviceOpens) {
        CQZAudioDevice::SetFactory([]() -> CQZAudioDevice* {
            auto* device = new audio_test::FakeAudioDevice;
            device->openResult = QZR_AUDIO_DRIVER;
            return device;
        });
    }
    RoadPlayer* player = AddPlayer(3000);
    ASSERT_NE(player, nullptr);
    if (c.withVideo)
        player->defaultScript.content = engine_test::AudioVideoContent(3000);
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    Run(600);

    QZAudioPlayer* audio = AudioOf(player);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->IsAudioOnlyTrue(), !c.withVideo);
    // An audio-only presentation's audio player refuses to set up without a device (what the
    // engine then tells the application is the engine's).
    if (!c.deviceOpens && !c.withVideo) {
        EXPECT_FALSE(audio->IsSetUp());
        return;
    }
    EXPECT_TRUE(audio->IsSetUp());
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_GE(player->GetCurrentPlayTime(), 400u);
}

INSTANTIATE_TEST_SUITE_P(Devices, AudioPresentationDeviceTest,
                         ::testing::Values(DeviceCase{"AudioOnly", false, true}, DeviceCase{"WithVideo", true, true},
                                           DeviceCase{"AudioOnlyWithoutDevice", false, false},
                                           DeviceCase{"WithVideoWithoutDevice", true, false}),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
