// The audio player on a real session and the stand-in device: the format it derives from its
// streams and the audio preferences, its post-mix hook rules, managing and cross-fading its
// streams, and its timeline without audio (scheduler ticks, velocity, clock sources).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/audio/audio_stream_maker_interface.h"
#include "tests/support/audio/audio_session_test_context.h"
#include "tests/support/audio/player_time_sync_context.h"
#include "tests/support/audio/fake_audio_device.h"
#include "tests/support/audio/pcm_test_writer.h"
#include "tests/support/audio/recording_audio_hook.h"
#include "tests/support/engine/recording_log_writer.h"

namespace {

using audio_test::AudioSessionTestContext;
using audio_test::PlayerBedContext;
using audio_test::SteppedClockSource;
using audio_test::FakeAudioDevice;
using audio_test::RecordingAudioHook;

// A session on stand-in devices with one player of the default kind.
class AudioPlayerBed {
public:
    AudioPlayerBed()
    {
        CQZAudioDevice::SetFactory([this]() -> CQZAudioDevice* {
            device = new FakeAudioDevice;
            device->openResult = deviceOpenResult;
            return device;
        });
        session = new CQZAudioSession;
        session->AddRef();
    }
    ~AudioPlayerBed()
    {
        if (player)
            player->Release();
        session->Close();
        session->Release();
        CQZAudioDevice::SetFactory(nullptr);
    }
    AudioPlayerBed(const AudioPlayerBed&) = delete;
    AudioPlayerBed& operator=(const AudioPlayerBed&) = delete;

    // Session and player initialised in the context.
    QZRESULT Init()
    {
        QZRESULT r = session->Init(&context);
        session->SetCoreMutex(context.base.coreMutex);
        CQZAudioPlayer* created = nullptr;
        if (QZ_SUCCEEDED(r))
            r = session->CreateAudioPlayer(created);
        if (QZ_FAILED(r))
            return r;
        player = static_cast<QZAudioPlayer*>(created);
        return player->Init(&context);
    }
    // A stream of the player, initialised with the format unless it is left without one.
    QZAudioStream* AddStream(QZAudioFormat format, bool bInit = true)
    {
        QZAudioStream* stream = nullptr;
        if (QZ_FAILED(player->CreateAudioStream(stream)) || !stream)
            return nullptr;
        if (bInit && QZ_FAILED(stream->Init(format, nullptr)))
            return nullptr;
        // The player's list keeps it.
        stream->Release();
        return stream;
    }
    QZRESULT SetUp()
    {
        uint32_t ulGranularity = 0;
        return player->Setup(ulGranularity);
    }
    void Pump(uint32_t ulMs) { context.base.Pump(ulMs); }
    const std::vector<uint32_t>& Syncs() const { return context.syncs.syncs; }

    PlayerBedContext context;
    CQZAudioSession* session = nullptr;
    QZAudioPlayer* player = nullptr;
    // The device the session made last (the session holds it).
    FakeAudioDevice* device = nullptr;
    QZRESULT deviceOpenResult = QZR_OK;
};

TEST(AudioPlayerTest, FormatComesFromTheStreamsAndThePreferences)
{
    struct Case {
        const char* quality;
        const char* samplingRate;
        uint32_t expectedRate;
    };
    // One mono stream at 22050 and one stereo stream at 44100.
    const Case cases[] = {
        {"4", nullptr, 44100},
        {"2", nullptr, 22050},
        {"4", "11025", 11025},
        {"4", "22050", 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("quality ") + c.quality + " rate " + (c.samplingRate ? c.samplingRate : "-"));
        AudioPlayerBed bed;
        bed.context.base.Prefs().SetText("Quality", c.quality);
        if (c.samplingRate)
            bed.context.base.Prefs().SetText("SamplingRate", c.samplingRate);
        ASSERT_EQ(bed.Init(), QZR_OK);
        ASSERT_NE(bed.AddStream({1, 16, 22050, 2048}), nullptr);
        ASSERT_NE(bed.AddStream({2, 16, 44100, 4096}), nullptr);
        ASSERT_EQ(bed.SetUp(), QZR_OK);
        EXPECT_TRUE(bed.player->IsSetUp());
        EXPECT_TRUE(bed.player->HasAudio());
        QZAudioFormat format{};
        ASSERT_EQ(bed.player->GetFormat(format), QZR_OK);
        EXPECT_EQ(format.uChannels, 2);
        EXPECT_EQ(format.uBitsPerSample, 16);
        EXPECT_EQ(format.ulSamplesPerSec, c.expectedRate);
        EXPECT_EQ(format.ulMaxBlockSize, 4096u);
        // 50 ms of the device's format, an even count.
        QZAudioFormat device{};
        ASSERT_EQ(bed.session->GetFormat(device), QZR_OK);
        const uint32_t expectedGranule = device.ulSamplesPerSec * device.uChannels * 2 * 50 / 1000;
        EXPECT_EQ(bed.player->GetBytesPerGranule(), expectedGranule + (expectedGranule & 1));
    }
}

TEST(AudioPlayerTest, StreamsWithoutFormatsGiveTheBareFormat)
{
    struct Case {
        const char* quality;
        uint32_t expectedRate;
    };
    for (const Case& c : {Case{"2", 44100}, Case{"4", 8000}}) {
        SCOPED_TRACE(std::string("quality ") + c.quality);
        AudioPlayerBed bed;
        bed.context.base.Prefs().SetText("Quality", c.quality);
        ASSERT_EQ(bed.Init(), QZR_OK);
        ASSERT_NE(bed.AddStream({1, 16, 22050, 0}, false), nullptr);
        ASSERT_NE(bed.AddStream({1, 16, 22050, 0}, false), nullptr);
        bed.SetUp();
        QZAudioFormat format{};
        ASSERT_EQ(bed.player->GetFormat(format), QZR_OK);
        EXPECT_EQ(format.uChannels, 2);
        EXPECT_EQ(format.uBitsPerSample, 0);
        EXPECT_EQ(format.ulSamplesPerSec, c.expectedRate);
    }
}

TEST(AudioPlayerTest, ADeviceThatWillNotOpenFailsTheSetUpOfAnAudioOnlyPresentation)
{
    AudioPlayerBed bed;
    bed.deviceOpenResult = QZR_AUDIO_DRIVER;
    ASSERT_EQ(bed.Init(), QZR_OK);
    ASSERT_NE(bed.AddStream({2, 16, 44100, 0}), nullptr);
    EXPECT_TRUE(QZ_FAILED(bed.SetUp()));
    EXPECT_FALSE(bed.player->IsSetUp());
}

TEST(AudioPlayerTest, WithAudioTheTimeFollowsTheDeviceFromTheSeekAndStandsStillWhenPaused)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    ASSERT_NE(bed.AddStream({2, 16, 44100, 0}), nullptr);
    ASSERT_EQ(bed.SetUp(), QZR_OK);
    ASSERT_NE(bed.device, nullptr);
    ASSERT_EQ(bed.player->Resume(), QZR_OK);
    EXPECT_FALSE(bed.player->HasFakeTimelineCallback());
    ASSERT_EQ(bed.device->SendTimeSync(40), QZR_OK);
    ASSERT_EQ(bed.device->SendTimeSync(90), QZR_OK);
    ASSERT_GE(bed.Syncs().size(), 2u);
    EXPECT_EQ(bed.Syncs()[bed.Syncs().size() - 2], 40u);
    EXPECT_EQ(bed.Syncs().back(), 90u);
    EXPECT_EQ(bed.player->GetCurrentPlayBackTime(), 90u);

    // Paused, the time stands still.
    ASSERT_EQ(bed.player->Pause(), QZR_OK);
    bed.device->timeMs = 400;
    EXPECT_EQ(bed.player->GetCurrentPlayBackTime(), 90u);
}

TEST(AudioPlayerTest, ControlOperationsWriteTheirLogLines)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    ASSERT_NE(bed.AddStream({2, 16, 44100, 0}), nullptr);
    ASSERT_EQ(bed.SetUp(), QZR_OK);
    ASSERT_NE(bed.device, nullptr);
    engine_test::ScopedLogCapture log;
    ASSERT_EQ(bed.player->Seek(1500), QZR_OK);
    ASSERT_EQ(bed.player->Resume(), QZR_OK);
    ASSERT_EQ(bed.player->Pause(), QZR_OK);
    ASSERT_EQ(bed.player->Stop(false), QZR_OK);
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(bed.player));
    const std::string prefix = std::string("CQZAudioPlayer[") + pointer + "]::";
    std::vector<std::string> lines = log.writer->Containing("CQZAudioPlayer[");
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    // The session's time at the resume, a number.
    const std::string withTime = prefix + "Resume() m_Owner->GetCurrentPlayBackTime=";
    ASSERT_EQ(lines[2].rfind(withTime, 0), 0u) << lines[2];
    EXPECT_EQ(lines[2].find_first_not_of("0123456789", withTime.size()), std::string::npos) << lines[2];
    lines.erase(lines.begin() + 2);
    const std::vector<std::string> expected = {prefix + "Seek(): to = 1500", prefix + "Resume()", prefix + "Pause()",
                                               prefix + "Stop()"};
    EXPECT_EQ(lines, expected);
    for (const engine_test::LogLine& line : log.writer->lines)
        EXPECT_EQ(line.level, 2u) << line.text;
}

TEST(AudioPlayerTest, RenderersMakeAndRemoveStreamsThroughThePlayersInterfaces)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    IQZAudioStreamMaker* maker = nullptr;
    ASSERT_EQ(bed.player->QueryInterface(IID_IQZAudioStreamMaker, reinterpret_cast<void**>(&maker)), QZR_OK);
    IQZAudioStream* stream = nullptr;
    ASSERT_EQ(maker->CreateAudioStream(stream), QZR_OK);
    ASSERT_NE(stream, nullptr);
    // The same face lists the streams (each handed out with a reference) and gives the volumes.
    EXPECT_EQ(maker->GetAudioStreamCount(), 1u);
    IQZAudioStream* listed = maker->GetAudioStream(0);
    EXPECT_EQ(listed, stream);
    if (listed)
        listed->Release();
    EXPECT_EQ(maker->GetAudioStream(1), nullptr);
    IQZVolume* own = maker->GetAudioVolume();
    EXPECT_NE(own, nullptr);
    if (own)
        own->Release();
    IQZVolume* device = maker->GetDeviceVolume();
    IQZVolume* sessions = nullptr;
    bed.session->GetDeviceVolume(sessions);
    EXPECT_EQ(device, sessions);
    if (device)
        device->Release();
    if (sessions)
        sessions->Release();
    maker->Release();
    EXPECT_EQ(bed.player->GetAudioStreamCount(), 1u);

    IQZAudioPlayer2* player = nullptr;
    ASSERT_EQ(bed.player->QueryInterface(IID_IQZAudioPlayer2, reinterpret_cast<void**>(&player)), QZR_OK);
    IUnknown* streams[] = {stream};
    EXPECT_EQ(player->ManageAudioStreams(streams, 1, QZ_AUDIO_STREAMS_REMOVE, 0), QZR_OK);
    EXPECT_EQ(bed.player->GetAudioStreamCount(), 0u);
    player->Release();
    stream->Release();
}

TEST(AudioPlayerTest, APlayerWithoutStreamsSetsUpWithoutAudio)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    ASSERT_EQ(bed.SetUp(), QZR_OK);
    EXPECT_TRUE(bed.player->IsSetUp());
    EXPECT_FALSE(bed.player->HasAudio());
    EXPECT_EQ(bed.player->GetGranularity(), 50u);
    // A stream made after such a set-up waits for its format.
    QZAudioStream* late = bed.AddStream({2, 16, 44100, 0}, false);
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(bed.player->HasAudio());
}

TEST(AudioPlayerTest, PostMixHooksFollowTheirRules)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    ASSERT_NE(bed.AddStream({2, 16, 44100, 0}), nullptr);
    // Held by the test until the end; the player adds and drops its own references.
    auto newHook = [&bed]() {
        auto* hook = new RecordingAudioHook(&bed.context);
        hook->AddRef();
        return hook;
    };
    RecordingAudioHook& first = *newHook();
    RecordingAudioHook& second = *newHook();
    RecordingAudioHook& last = *newHook();
    RecordingAudioHook& late = *newHook();
    struct HookRelease {
        std::vector<RecordingAudioHook*> hooks;
        ~HookRelease()
        {
            for (RecordingAudioHook* hook : hooks)
                hook->Release();
        }
    } release{{&first, &second, &last, &late}};

    // Before the set-up: the newest goes first unless it asks to be final, a hook only once.
    EXPECT_EQ(bed.player->AddPostMixHook(&first, false, true), QZR_OK);
    EXPECT_EQ(bed.player->AddPostMixHook(&last, false, true), QZR_OK);
    EXPECT_EQ(bed.player->AddPostMixHook(&second, true, false), QZR_OK);
    EXPECT_EQ(bed.player->AddPostMixHook(&first, false, false), QZR_FAIL);
    EXPECT_EQ(bed.player->AddPostMixHook(nullptr, false, false), QZR_FAIL);
    std::vector<IQZAudioHook*> order;
    for (const QZPostMixHookRecord& record : bed.player->GetPostMixHooks())
        order.push_back(record.pHook);
    EXPECT_EQ(order, (std::vector<IQZAudioHook*>{&second, &first, &last}));
    EXPECT_TRUE(bed.player->IsWriteDisabled());

    // The set-up tells each hook the device format.
    ASSERT_EQ(bed.SetUp(), QZR_OK);
    QZAudioFormat device{};
    ASSERT_EQ(bed.session->GetFormat(device), QZR_OK);
    for (RecordingAudioHook* hook : {&first, &second, &last}) {
        ASSERT_EQ(hook->formats.size(), 1u);
        EXPECT_EQ(hook->formats.front().ulSamplesPerSec, device.ulSamplesPerSec);
    }

    // Once set up only the engine's direct calls change the list; an added hook hears the
    // format at once.
    EXPECT_EQ(bed.player->AddPostMixHook(&late, false, false), QZR_FAIL);
    EXPECT_EQ(bed.player->RemovePostMixHook(&second), QZR_FAIL);
    EXPECT_EQ(bed.player->ActualAddPostMixHook(&late, false, false), QZR_OK);
    EXPECT_EQ(late.formats.size(), 1u);
    EXPECT_EQ(bed.player->ActualRemovePostMixHook(&second), QZR_OK);
    EXPECT_FALSE(bed.player->IsWriteDisabled());
    EXPECT_EQ(bed.player->ActualRemovePostMixHook(&second), QZR_FAIL);
    EXPECT_EQ(bed.player->GetPostMixHooks().size(), 3u);
}

TEST(AudioPlayerTest, ManagingStreamsChecksTheActionAndTheLastRemovalGoesToTheFakeTimeline)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    QZAudioStream* a = bed.AddStream({2, 16, 44100, 0});
    QZAudioStream* b = bed.AddStream({2, 16, 44100, 0});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(bed.SetUp(), QZR_OK);
    ASSERT_EQ(bed.player->Resume(), QZR_OK);
    EXPECT_FALSE(bed.player->HasFakeTimelineCallback());

    IUnknown* both[] = {static_cast<IQZAudioStream*>(a), static_cast<IQZAudioStream*>(b)};
    EXPECT_EQ(bed.player->ManageAudioStreams(both, 2, 7, 0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(bed.player->ManageAudioStreams(nullptr, 2, QZ_AUDIO_STREAMS_PAUSE, 0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(bed.player->ManageAudioStreams(both, 0, QZ_AUDIO_STREAMS_PAUSE, 0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(bed.player->GetStreamCount(), 2);

    EXPECT_EQ(bed.player->ManageAudioStreams(both, 1, QZ_AUDIO_STREAMS_REMOVE, 0), QZR_OK);
    EXPECT_EQ(bed.player->GetStreamCount(), 1);
    EXPECT_TRUE(bed.player->HasAudio());
    EXPECT_EQ(bed.player->ManageAudioStreams(both + 1, 1, QZ_AUDIO_STREAMS_REMOVE, 0), QZR_OK);
    EXPECT_EQ(bed.player->GetStreamCount(), 0);
    EXPECT_FALSE(bed.player->HasAudio());
    EXPECT_TRUE(bed.player->IsSetUp());
    EXPECT_TRUE(bed.player->HasFakeTimelineCallback());
}

// A renderer that, asked for more sound, first removes another stream from the player.
class RemovingDrySink final : public IQZDryNotification {
public:
    RemovingDrySink(IUnknown* pContext, QZAudioPlayer* player) : writer(pContext, 44100, 2), m_player(player) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZDryNotification), QZ_QI_ENTRY(IQZDryNotification)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    QZRESULT OnDryNotification(uint32_t ulCurrentStreamTime, uint32_t ulMinimumDurationRequired) override
    {
        if (victim) {
            IUnknown* list[] = {static_cast<IQZAudioStream*>(victim)};
            removeResult = m_player->ManageAudioStreams(list, 1, QZ_AUDIO_STREAMS_REMOVE, 0);
            victim = nullptr;
        }
        return writer.OnDryNotification(ulCurrentStreamTime, ulMinimumDurationRequired);
    }
    audio_test::PcmTestWriter writer;
    QZAudioStream* victim = nullptr;
    QZRESULT removeResult = QZR_FAIL;

private:
    QZAudioPlayer* m_player;
};

// The session's mix walks the player's streams while renderers answer dry notifications: one that
// removes another stream there (before or after it in the list) leaves the walk on live streams
// only, and the removed stream, freed at once, is not mixed again (ASan).
TEST(AudioPlayerTest, AStreamRemovedByAnotherInsideTheMixIsFreedAndNotMixedAgain)
{
    for (const bool removerFirst : {true, false}) {
        SCOPED_TRACE(removerFirst ? "remover first" : "remover second");
        AudioPlayerBed bed;
        ASSERT_EQ(bed.Init(), QZR_OK);
        QZAudioStream* first = bed.AddStream({2, 16, 44100, 0});
        QZAudioStream* second = bed.AddStream({2, 16, 44100, 0});
        ASSERT_TRUE(first && second);
        QZAudioStream* remover = removerFirst ? first : second;
        QZAudioStream* victim = removerFirst ? second : first;
        RemovingDrySink sink(&bed.context, bed.player);
        sink.writer.stream = remover;
        sink.victim = victim;
        ASSERT_EQ(remover->AddDryNotification(&sink), QZR_OK);
        ASSERT_EQ(bed.SetUp(), QZR_OK);
        ASSERT_EQ(bed.player->Resume(), QZR_OK);
        first->Resume();
        second->Resume();
        audio_test::PcmTestWriter victimWriter(&bed.context, 44100, 2);
        ASSERT_EQ(victimWriter.WriteRamp(victim, 0, 1000), QZR_OK);
        bed.Pump(300);

        EXPECT_EQ(sink.removeResult, QZR_OK);
        ASSERT_EQ(bed.player->GetStreamCount(), 1);
        bed.player->GetCurrentPlayBackTime();
        EXPECT_EQ(bed.player->GetMappingStream(), remover);
        EXPECT_FALSE(sink.writer.dryCalls.empty());
        EXPECT_TRUE(bed.player->HasAudio());
        // The sink goes before the bed.
        EXPECT_EQ(remover->RemoveDryNotification(&sink), QZR_OK);
    }
}

TEST(AudioPlayerTest, CrossFadeMovesTheFadingInStreamThenTheFadingOutOneToTheEnd)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    QZAudioStream* a = bed.AddStream({2, 16, 44100, 0});
    QZAudioStream* b = bed.AddStream({2, 16, 44100, 0});
    QZAudioStream* c = bed.AddStream({2, 16, 44100, 0});
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(bed.SetUp(), QZR_OK);
    CQZAudioStream* none = nullptr;
    EXPECT_EQ(bed.player->CrossFade(none, none, 0, 0, 100), QZR_INVALID_PARAMETER);
    // Through the renderers' interface, with the streams' audio-stream interfaces.
    IQZAudioCrossFade* fader = nullptr;
    ASSERT_EQ(bed.player->QueryInterface(IID_IQZAudioCrossFade, reinterpret_cast<void**>(&fader)), QZR_OK);
    ASSERT_EQ(fader->CrossFade(static_cast<IQZAudioStream*>(a), static_cast<IQZAudioStream*>(b), 0, 0, 100), QZR_OK);
    fader->Release();
    std::vector<CQZAudioStream*> order;
    for (uint16_t i = 0; i < bed.player->GetStreamCount(); ++i) {
        CQZAudioStream* s = bed.player->GetCQZAudioStream(i);
        order.push_back(s);
        s->Release();
    }
    EXPECT_EQ(order, (std::vector<CQZAudioStream*>{c, b, a}));
    EXPECT_EQ(bed.player->GetCQZAudioStream(3), nullptr);
}

TEST(AudioPlayerTest, WithoutAudioTheTimelineTicksEveryGranule)
{
    struct Case {
        uint32_t seekTo;
        int32_t velocity;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, 100, {0, 50, 100, 150, 200}},
        {3000, 200, {3000, 3100, 3200, 3300, 3400}},
        {3000, -100, {3000, 2950, 2900, 2850, 2800}},
        // Backward play stops at the start.
        {75, -100, {75, 25, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.seekTo) + " at " + std::to_string(c.velocity));
        AudioPlayerBed bed;
        ASSERT_EQ(bed.Init(), QZR_OK);
        ASSERT_EQ(bed.SetUp(), QZR_OK);
        ASSERT_EQ(bed.player->Seek(c.seekTo), QZR_OK);
        ASSERT_EQ(bed.player->SetVelocity(c.velocity, false, false), QZR_OK);
        ASSERT_EQ(bed.player->Resume(), QZR_OK);
        EXPECT_TRUE(bed.player->HasFakeTimelineCallback());
        bed.Pump(200);
        EXPECT_EQ(bed.Syncs(), c.expected);
        // A pause stops the ticks.
        ASSERT_EQ(bed.player->Pause(), QZR_OK);
        EXPECT_FALSE(bed.player->HasFakeTimelineCallback());
        const size_t count = bed.Syncs().size();
        bed.Pump(200);
        EXPECT_EQ(bed.Syncs().size(), count);
    }
}

// A tick that runs 30 ms late does not move the schedule: the next one is still due a granule
// after the one before it.
TEST(AudioPlayerTest, ALateTickLeavesTheScheduleAlone)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    ASSERT_EQ(bed.SetUp(), QZR_OK);
    ASSERT_EQ(bed.player->Seek(0), QZR_OK);
    ASSERT_EQ(bed.player->Resume(), QZR_OK);
    bed.Pump(45);
    ASSERT_EQ(bed.Syncs(), (std::vector<uint32_t>{0}));
    // The tick due at 50 runs at 80.
    bed.context.base.clocks.Advance(35);
    bed.context.base.Scheduler().OnTimeSync(false);
    ASSERT_EQ(bed.Syncs(), (std::vector<uint32_t>{0, 80}));
    bed.Pump(20);
    EXPECT_EQ(bed.Syncs(), (std::vector<uint32_t>{0, 80, 100}));
}

// The stream that maps the timeline: a playing one before others, then an audible one, then an
// audio-family one; otherwise the one mapping already, else the first.
TEST(AudioPlayerTest, TheMappingStreamIsPlayingThenAudibleThenOfTheAudioFamily)
{
    struct Case {
        const char* name;
        bool firstMuted;
        bool firstRegistered;
        bool secondRegistered;
        int expected;
    };
    const Case cases[] = {
        {"alike", false, false, false, 0},
        {"first muted", true, false, false, 1},
        {"second of the audio family", false, false, true, 1},
        {"audible before the audio family", true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioPlayerBed bed;
        ASSERT_EQ(bed.Init(), QZR_OK);
        QZAudioStream* streams[] = {bed.AddStream({2, 16, 44100, 0}), bed.AddStream({2, 16, 44100, 0})};
        ASSERT_NE(streams[0], nullptr);
        ASSERT_NE(streams[1], nullptr);
        ASSERT_EQ(bed.SetUp(), QZR_OK);
        ASSERT_EQ(bed.player->Resume(), QZR_OK);
        for (QZAudioStream* stream : streams)
            stream->Resume();
        if (c.firstMuted) {
            IQZVolume* volume = streams[0]->GetAudioVolume();
            ASSERT_NE(volume, nullptr);
            volume->SetMute(true);
            volume->Release();
        }
        if (c.firstRegistered) {
            ASSERT_EQ(streams[0]->Register(), QZR_OK);
        }
        if (c.secondRegistered) {
            ASSERT_EQ(streams[1]->Register(), QZR_OK);
        }
        bed.player->GetCurrentPlayBackTime();
        EXPECT_EQ(bed.player->GetMappingStream(), streams[c.expected]);
        // A paused stream gives way to a playing one, whatever else it has.
        streams[c.expected]->Pause();
        bed.player->GetCurrentPlayBackTime();
        EXPECT_EQ(bed.player->GetMappingStream(), streams[1 - c.expected]);
    }
}

// Through an audio-family stream the time is the media time of what is heard. Once that mapping
// stops moving (the sound written ran out) the time holds for up to 100 ms of device time, then
// moves on by the device's difference. It never drops between seeks, and may drop after one.
TEST(AudioPlayerTest, AMappingThatStopsHoldsTheTimeFor100MsAndOnlyASeekLowersIt)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    QZAudioStream* stream = bed.AddStream({2, 16, 44100, 0});
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(bed.SetUp(), QZR_OK);
    ASSERT_EQ(bed.player->Resume(), QZR_OK);
    stream->Resume();
    ASSERT_EQ(stream->Register(), QZR_OK);
    // 300 ms of sound that the renderer tells as 5000 ms on, mixed ahead.
    audio_test::PcmTestWriter writer(&bed.context, 44100, 2);
    ASSERT_EQ(writer.WriteRamp(stream, 0, 300, 2), QZR_OK);
    stream->FudgeTimestamp(0, 5000);
    bed.Pump(200);

    struct Step {
        uint32_t device;
        uint32_t reported;
    };
    const Step steps[] = {
        {175, 175},                // not heard yet: the device time
        {200, 5049}, {400, 5249},  // the mapped media time
        {475, 5300}, {575, 5300},  // the sound ran out: held
        {576, 5401},               // 101 ms since the last report: on by the device's difference
        {676, 5401}, {677, 5502},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(bed.device->SendTimeSync(step.device), QZR_OK);
        EXPECT_EQ(bed.Syncs().back(), step.reported) << "device time " << step.device;
    }
    EXPECT_TRUE(std::is_sorted(bed.Syncs().begin(), bed.Syncs().end()));

    ASSERT_EQ(bed.player->Seek(100), QZR_OK);
    ASSERT_EQ(bed.device->SendTimeSync(700), QZR_OK);
    EXPECT_LT(bed.Syncs().back(), 5502u);
}

TEST(AudioPlayerTest, AClockSourceDrivesTheTimelineOnlyWithoutAudio)
{
    AudioPlayerBed bed;
    ASSERT_EQ(bed.Init(), QZR_OK);
    SteppedClockSource clock;
    clock.time = 1000;
    EXPECT_EQ(bed.player->RegisterClockSource(nullptr), QZR_FAIL);

    // Registered while the player has audio it waits in the queue.
    QZAudioStream* stream = bed.AddStream({2, 16, 44100, 0});
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(bed.player->RegisterClockSource(&clock), QZR_OK);
    EXPECT_EQ(bed.player->GetActiveClockSource(), nullptr);
    EXPECT_TRUE(clock.calls.empty());
    ASSERT_EQ(bed.SetUp(), QZR_OK);

    // The last stream leaving installs it.
    IUnknown* list[] = {static_cast<IQZAudioStream*>(stream)};
    ASSERT_EQ(bed.player->ManageAudioStreams(list, 1, QZ_AUDIO_STREAMS_REMOVE, 0), QZR_OK);
    EXPECT_EQ(bed.player->GetActiveClockSource(), &clock);
    ASSERT_FALSE(clock.calls.empty());
    EXPECT_EQ(clock.calls.front(), "activate 0");

    // Playing, the ticks report the source's time.
    ASSERT_EQ(bed.player->Resume(), QZR_OK);
    EXPECT_EQ(clock.calls.back(), "start");
    clock.time = 1500;
    bed.Pump(50);
    ASSERT_FALSE(bed.Syncs().empty());
    EXPECT_EQ(bed.Syncs().back(), 1500u);
    clock.time = 1530;
    bed.Pump(50);
    EXPECT_EQ(bed.Syncs().back(), 1530u);

    ASSERT_EQ(bed.player->UnregisterClockSource(&clock), QZR_OK);
    EXPECT_EQ(bed.player->GetActiveClockSource(), nullptr);
    EXPECT_EQ(clock.calls.back(), "deactivate");
    EXPECT_EQ(clock.refs, 0);
}

} // namespace
