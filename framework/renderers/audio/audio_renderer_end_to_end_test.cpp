// The base audio renderer heard end to end: "Basic Audio" with the PCM test format writes into
// audio streams of the real audio player and session, which mix through the platform device and
// output unit into a WAV file paced on a test host clock. The test plays the engine's part: it
// hands the renderer packets ahead of the player's time, time syncs every 100 ms and the seek's
// notices, and fills the stream before it resumes the player (at the start and after the seek);
// the dry notifications come from the real mix. Each packet holds the ramp of its time; from
// 3000 ms on the packets are mono and the renderer opens a second audio stream. The file holds
// the ramp without a break up to the seek, then from the sought time across the switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/paced_wav_output.h"
#include "tests/support/audio/pcm_test_format.h"
#include "tests/support/audio/ramp_runs.h"
#include "tests/support/audio/recording_audio_stream.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using audio_test::PcmTestRenderer;
using audio_test::PcmTestWriter;
using audio_test::RampRun;
using audio_test::RampRuns;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kPacketMs = 100;
constexpr uint32_t kSwitchMs = 3000;
constexpr uint32_t kAheadMs = 600;

int64_t FrameOf(uint32_t ulMs)
{
    return static_cast<int64_t>(ulMs) * kRate / 1000;
}

// The engine's context with the audio player's time-sync response, which the test ignores.
class PlayerContext final : public IQZAudioPlayerResponse {
public:
    explicit PlayerContext(IUnknown* pEngine) : m_pEngine(pEngine) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZAudioPlayerResponse)) {
            *out = static_cast<IQZAudioPlayerResponse*>(this);
            return QZR_OK;
        }
        return m_pEngine->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    QZRESULT OnTimeSync(uint32_t) override { return QZR_OK; }

private:
    IUnknown* m_pEngine;
};

std::string Describe(const std::vector<RampRun>& runs)
{
    std::string out;
    for (const RampRun& run : runs)
        out += " [" + std::to_string(run.firstValue) + ".." + std::to_string(run.lastValue) + " " +
               std::to_string(run.frames) + "]";
    return out;
}

class AudioRendererEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        engine = engine_test::FakeEngine::Make(platform);
        engineUnknown = static_cast<IQZInterruptState*>(engine);
        context = new PlayerContext(engineUnknown);
        session = new CQZAudioSession;
        session->AddRef();
        ASSERT_EQ(session->Init(engineUnknown), QZR_OK);
        IQZMutex* coreMutex = nullptr;
        platform->QueryInterface(IID_IQZMutex, reinterpret_cast<void**>(&coreMutex));
        session->SetCoreMutex(coreMutex);
        QZReleaseAndNull(coreMutex);
        ASSERT_EQ(session->CreateAudioPlayer(audio), QZR_OK);
        ASSERT_NE(audio, nullptr);
        player = static_cast<QZAudioPlayer*>(audio);
        ASSERT_EQ(player->Init(context), QZR_OK);

        renderer = new PcmTestRenderer;
        renderer->AddRef();
        renderer->configureFormat = [](audio_test::PcmTestFormat& format) {
            format.rampRate = kRate;
            format.formatAt[kSwitchMs] = {1, 16, kRate, 0};
        };
        engineStream = new audio_test::RecordingEngineStream;
        engineStream->AddRef();
    }
    void TearDown() override
    {
        if (renderer) {
            renderer->EndStream();
            renderer->Release();
        }
        if (header)
            header->Release();
        if (engineStream)
            engineStream->Release();
        if (session)
            session->Close();
        if (audio)
            audio->Release();
        if (session)
            session->Release();
        delete context;
        engine->Release();
        platform->Close();
        platform->Release();
        CQZAudioDevice::SetFactory(nullptr);
    }

    // InitPlugin, StartStream and OnHeader of a stereo 16-bit stream at 44100 Hz.
    QZRESULT StartRenderer()
    {
        QZRESULT r = renderer->InitPlugin(engineUnknown);
        if (QZ_SUCCEEDED(r))
            r = renderer->StartStream(engineStream, static_cast<IQZAudioPlayer*>(player));
        if (QZ_FAILED(r))
            return r;
        CreateValuesCCF(header, platform);
        header->SetPropertyULONG32("Channels", 2);
        header->SetPropertyULONG32("SamplesPerSecond", kRate);
        header->SetPropertyULONG32("BitsPerSample", 16);
        return renderer->OnHeader(header);
    }
    // Packets up to the time (not included) from the next one on; their bytes are filler that
    // the format replaces by the ramp.
    void FeedUntil(uint32_t ulEnd)
    {
        for (; nextPacket < ulEnd; nextPacket += kPacketMs) {
            const uint32_t channels = nextPacket < kSwitchMs ? 2 : 1;
            IQZBuffer* buffer = nullptr;
            ASSERT_EQ(CreateBufferCCF(buffer, platform), QZR_OK);
            ASSERT_EQ(buffer->SetSize(uint32_t(FrameOf(kPacketMs)) * channels * 2), QZR_OK);
            IQZCommonClassFactory* factory = nullptr;
            platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
            IQZPacket* packet = nullptr;
            factory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&packet));
            factory->Release();
            packet->Set(buffer, nextPacket, 0, 0, 0);
            buffer->Release();
            EXPECT_EQ(renderer->OnPacket(packet, 0), QZR_OK);
            packet->Release();
        }
    }
    // Resumes the player and the renderer's streams, as the engine does at its begin: a stream
    // made later plays at once by the header's "Resumed".
    void Resume()
    {
        header->SetPropertyULONG32("Resumed", 1);
        ASSERT_EQ(player->Resume(), QZR_OK);
        std::vector<IUnknown*> streams;
        for (uint16_t i = 0; i < player->GetAudioStreamCount(); ++i) {
            CQZAudioStream* stream = player->GetCQZAudioStream(i);
            streams.push_back(stream);
        }
        player->ManageAudioStreams(streams.data(), uint32_t(streams.size()), QZ_AUDIO_STREAMS_RESUME, 0);
        for (IUnknown* stream : streams)
            stream->Release();
    }
    bool DevicePlays() const
    {
        auto* device = static_cast<CQZAudioDevice*>(session->GetCurrentDevice());
        return device && device->GetState() == CQZAudioDevice::STATE_PLAYING;
    }
    // Plays on for the milliseconds: packets stay ahead of the player's time, a time sync goes
    // to the renderer every 100 ms.
    void Play(uint32_t ulMs)
    {
        for (uint32_t t = 0; t < ulMs; t += 5) {
            output.Run(5, [this] { platform->Pump(5); }, [this] { return DevicePlays(); });
            const uint32_t now = player->GetCurrentPlayBackTime();
            FeedUntil(now + kAheadMs);
            if (now - lastSync >= 100) {
                lastSync = now;
                EXPECT_EQ(renderer->OnTimeSync(now), QZR_OK);
            }
        }
    }

    audio_test::PacedWavOutput output{"audio-renderer-end-to-end"};
    engine_test::FakeMediaPlatform* platform = nullptr;
    engine_test::FakeEngine* engine = nullptr;
    IUnknown* engineUnknown = nullptr;
    PlayerContext* context = nullptr;
    CQZAudioSession* session = nullptr;
    CQZAudioPlayer* audio = nullptr;
    QZAudioPlayer* player = nullptr;
    PcmTestRenderer* renderer = nullptr;
    audio_test::RecordingEngineStream* engineStream = nullptr;
    IQZValues* header = nullptr;
    uint32_t nextPacket = 0;
    uint32_t lastSync = 0;
};

TEST_F(AudioRendererEndToEndTest, TheRampPlaysOnThroughASeekAndAFormatSwitch)
{
    ASSERT_EQ(StartRenderer(), QZR_OK);
    uint32_t ulGranularity = 0;
    ASSERT_EQ(player->Setup(ulGranularity), QZR_OK);
    ASSERT_EQ(player->Seek(0), QZR_OK);
    // Before playback each packet goes into the audio stream at once.
    FeedUntil(kAheadMs);
    Resume();
    EXPECT_EQ(renderer->OnTimeSync(0), QZR_OK);
    Play(1000);
    ASSERT_TRUE(DevicePlays());
    EXPECT_GT(renderer->dryNotifications, 0);
    EXPECT_EQ(renderer->GetStreamCount(), 1u);
    const uint32_t seekFrom = player->GetCurrentPlayBackTime();
    EXPECT_NEAR(double(seekFrom), 1000.0, 60.0);

    // The seek as the engine makes it, the packets from the sought time before the resume.
    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_EQ(renderer->OnPreSeek(seekFrom, 2500), QZR_OK);
    ASSERT_EQ(player->Seek(2500), QZR_OK);
    ASSERT_EQ(renderer->OnPostSeek(seekFrom, 2500), QZR_OK);
    nextPacket = 2500;
    FeedUntil(2500 + kAheadMs);
    lastSync = 2500;
    Resume();
    EXPECT_EQ(renderer->OnTimeSync(2500), QZR_OK);
    Play(1200);
    const uint32_t stopAt = player->GetCurrentPlayBackTime();
    EXPECT_NEAR(double(stopAt), 3700.0, 60.0);
    // Past the switch the renderer writes into a second, mono stream.
    EXPECT_EQ(renderer->GetStreamCount(), 2u);
    EXPECT_EQ(renderer->GetCurrentStreamIndex(), 1u);
    // The mix asks for audio up to the end of what the stream holds: whenever that is past the
    // packets handed over so far, the renderer reports a rebuffer (again at each such dry
    // notification) and ends it with the write that reaches the target.
    const std::vector<std::string>& reports = engineStream->reports;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], "1,0");
    size_t ended = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        if (reports[i] == "1,1") {
            ++ended;
            EXPECT_EQ(reports[i - 1], "1,0") << "report " << i;
        } else {
            EXPECT_EQ(reports[i], "1,0") << "report " << i;
        }
    }
    EXPECT_GT(ended, 10u);
    ASSERT_EQ(player->Pause(), QZR_OK);
    session->Close();
    const WavContents wav = output.CloseAndRead();
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.sampleRate, static_cast<int>(kRate));
    const std::vector<RampRun> runs = RampRuns(wav);
    ASSERT_EQ(runs.size(), 2u) << Describe(runs);
    EXPECT_LE(runs[0].firstValue, 1) << Describe(runs);
    EXPECT_NEAR(double(runs[0].frames), double(FrameOf(seekFrom)), double(FrameOf(60))) << Describe(runs);
    const double sought = PcmTestWriter::RampAt(FrameOf(2500));
    EXPECT_NEAR(runs[1].firstValue, sought * 0.99, sought * 0.01 + 2) << Describe(runs);
    // One run from the sought time across the switch at 3000.
    EXPECT_NEAR(double(runs[1].frames), double(FrameOf(stopAt - 2500)), double(FrameOf(60))) << Describe(runs);
}

}  // namespace
