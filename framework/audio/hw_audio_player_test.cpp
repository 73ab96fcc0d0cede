/*
 * Drives the player with a hand-set renderer clock and a pumped scheduler, then checks which time
 * syncs reach the engine's response. The fixture creates and initialises a player for each test;
 * the tests move renderer.time and pump the scheduler separately, so a sync's value and its moment
 * can be told apart. TearDown checks that the player gave back its reference to the renderer.
 */
#include "framework/audio/hw_audio_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/audio/audio_cross_fade_interface.h"
#include "framework/audio/audio_stream.h"
#include "framework/audio/qz_volume.h"
#include "tests/support/audio/player_time_sync_context.h"

namespace {

using audio_test::PlayerBedContext;
using audio_test::SteppedClockSource;

// The renderer's clock, which the test sets, and the device volume it hands out.
class FakeHwRenderer final : public IQZHwAudioRenderer {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZHwAudioRenderer)};
        return QIFind(entries, iid, out);
    }
    // Only counts and never deletes, as the renderer is a member of the fixture.
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }
    uint32_t GetCurrentPlayBackTime() override { return time; }
    IQZVolume* GetDeviceVolume() override
    {
        // The caller receives a reference of its own, as the interface promises.
        if (volume)
            volume->AddRef();
        return volume;
    }
    int refs = 0;
    uint32_t time = 0;
    IQZVolume* volume = nullptr;
};

// The context and the renderer are members and the player is released in TearDown, so both outlive
// it.
class HwAudioPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        player = new CQZAudioPlayer_new(&renderer);
        player->AddRef();
        ASSERT_EQ(QZR_OK, player->Init(&context));
    }
    void TearDown() override
    {
        if (player)
            player->Release();
        // The player drops the renderer when its last reference goes, so a reference to the player
        // leaked by a test shows up here as well.
        EXPECT_EQ(0, renderer.refs);
    }
    // A failed ASSERT in here leaves only this helper; the calling test would run on.
    void SetUpAndResume()
    {
        uint32_t granularity = 0;
        ASSERT_EQ(QZR_OK, player->Setup(granularity));
        EXPECT_EQ(50u, granularity);
        ASSERT_EQ(QZR_OK, player->Resume());
    }
    void Pump(uint32_t ms) { context.base.Pump(ms); }
    const std::vector<uint32_t>& Syncs() const { return context.syncs.syncs; }

    PlayerBedContext context;
    FakeHwRenderer renderer;
    CQZAudioPlayer_new* player = nullptr;
};

TEST_F(HwAudioPlayerTest, TimeSyncsComeEvery25MsWithTheRenderersTimeAlsoWhilePaused)
{
    uint32_t granularity = 0;
    ASSERT_EQ(QZR_NOT_INITIALIZED, player->Resume());
    ASSERT_EQ(QZR_OK, player->Setup(granularity));
    EXPECT_EQ(E_PLAYER_SETUP, player->GetPlayerState());
    // Setup has already entered the first sync, so this is that sync's due time.
    const QZTimeval first = player->GetCountDueTime();
    ASSERT_EQ(QZR_OK, player->Resume());
    EXPECT_EQ(E_PLAYER_PLAYING, player->GetPlayerState());

    // Every 25 ms of scheduler time one sync, each the renderer's time then.
    for (uint32_t i = 1; i <= 8; ++i) {
        renderer.time = 1000 + i * 25;
        Pump(25);
        // Exactly one sync a step also shows that Resume did not start a second chain beside the
        // one from Setup.
        ASSERT_EQ(i, Syncs().size());
        EXPECT_EQ(1000 + i * 25, Syncs().back());
    }
    const QZTimeval due = player->GetCountDueTime();
    // After eight syncs the ninth is waiting, eight steps of 25000 microseconds past the first:
    // 200000.
    EXPECT_EQ(8 * 25000, (due.tv_sec - first.tv_sec) * 1000000 + (due.tv_usec - first.tv_usec));

    // Paused, the renderer's clock stands and the syncs go on reporting it.
    ASSERT_EQ(QZR_OK, player->Pause());
    Pump(100);
    // Another 100 ms bring four more syncs, 8 + 4 = 12, each with the last time set, 1000 + 8 * 25
    // = 1200.
    EXPECT_EQ(12u, Syncs().size());
    EXPECT_EQ(1200u, Syncs().back());
    EXPECT_EQ(1200u, player->GetCurrentPlayBackTime());
}

TEST_F(HwAudioPlayerTest, SeekThenResumeLeavesOneTimeSyncAndTheTimeIsTheRenderersAfterASeek)
{
    SetUpAndResume();
    renderer.time = 4000;
    Pump(50);
    ASSERT_EQ(QZR_OK, player->Pause());
    ASSERT_EQ(QZR_OK, player->Seek(30000));
    // Both the flag and the handle have to be clear, or the Resume below would schedule nothing.
    EXPECT_FALSE(player->HasPendingTimeSync());
    EXPECT_EQ(0u, player->GetCountHandle());
    EXPECT_EQ(30000u, player->GetCurrentPlayBackTime());  // not playing: the time sought to
    const size_t before = Syncs().size();
    Pump(100);
    // With the chain cut, 100 ms that would otherwise bring four syncs bring none.
    EXPECT_EQ(before, Syncs().size());

    renderer.time = 30000;
    ASSERT_EQ(QZR_OK, player->Resume());
    EXPECT_TRUE(player->HasPendingTimeSync());
    const uint32_t handle = player->GetCountHandle();
    EXPECT_NE(0u, handle);
    ASSERT_EQ(QZR_OK, player->Resume());  // already playing: nothing more is scheduled
    EXPECT_EQ(handle, player->GetCountHandle());
    // The due time was restarted at Resume, so the 100 ms spent without syncs are not made up for.
    Pump(25);
    EXPECT_EQ(before + 1, Syncs().size());  // one callback, not two

    // At velocity 100 the answer is the renderer's clock itself: no seek base is added.
    renderer.time = 30120;
    EXPECT_EQ(30120u, player->GetCurrentPlayBackTime());
}

TEST_F(HwAudioPlayerTest, StopClearsTheSetUpAndTheTimeSyncs)
{
    SetUpAndResume();
    ASSERT_EQ(QZR_OK, player->Stop(true));
    EXPECT_EQ(E_PLAYER_STOPPED, player->GetPlayerState());
    EXPECT_FALSE(player->IsSetUp());
    EXPECT_FALSE(player->HasPendingTimeSync());
    // The first sync was due after 25 ms, and Stop removed it before any time had passed, so none
    // arrives.
    Pump(100);
    EXPECT_TRUE(Syncs().empty());
    EXPECT_EQ(QZR_NOT_INITIALIZED, player->Resume());
}

TEST_F(HwAudioPlayerTest, ItAnswersOnlyItsOwnInterfacesAndHasNoStreams)
{
    struct Case {
        const GUID* iid;
        bool answered;
    };
    const Case cases[] = {
        {&IID_IUnknown, true},           {&IID_IQZAudioPlayer, true},     {&IID_IQZVolumeAdviseSink, true},
        {&IID_IQZPlaybackVelocity, true}, {&IID_IQZClockSourceManager, true}, {&IID_IQZInterruptSafe, true},
        {&IID_IQZAudioCrossFade, false}, {&IID_IQZCallback, false},
    };
    for (const Case& c : cases) {
        // Starts out non-null, so a refused query passes only if it clears the pointer.
        void* out = reinterpret_cast<void*>(1);
        const QZRESULT r = player->QueryInterface(*c.iid, &out);
        EXPECT_EQ(c.answered ? QZR_OK : QZR_NOINTERFACE, r);
        EXPECT_EQ(c.answered, out != nullptr);
        // An answered query added a reference; without this release the player would survive
        // TearDown.
        if (out)
            static_cast<IUnknown*>(out)->Release();
    }
    QZAudioStream* stream = reinterpret_cast<QZAudioStream*>(1);
    EXPECT_EQ(QZR_OK, player->CreateAudioStream(stream));
    EXPECT_EQ(nullptr, stream);
    EXPECT_EQ(0, player->GetAudioStreamCount());
    EXPECT_EQ(nullptr, player->GetAudioStream(0));
    EXPECT_EQ(nullptr, player->GetAudioVolume());
    // A null hook is accepted before set-up and refused after it, so the set-up state alone
    // decides.
    EXPECT_EQ(QZR_OK, player->AddPostMixHook(nullptr, false, false));
    SetUpAndResume();
    EXPECT_EQ(QZR_FAIL, player->AddPostMixHook(nullptr, false, false));
    EXPECT_EQ(QZR_FAIL, player->SetStreamInfoResponse(nullptr));
}

TEST_F(HwAudioPlayerTest, TheDeviceVolumeIsTheReplacedPlayersAndInitNeedsAScheduler)
{
    EXPECT_EQ(nullptr, player->GetDeviceVolume());
    auto* volume = new CQZVolume;
    volume->AddRef();
    renderer.volume = volume;
    IQZVolume* got = player->GetDeviceVolume();
    EXPECT_EQ(volume, got);
    // Gives back the reference that came with the answer; the test's own is released below, after
    // the renderer has let go of the pointer.
    got->Release();
    renderer.volume = nullptr;
    volume->Release();

    EXPECT_EQ(QZR_INVALID_PARAMETER, player->Init(nullptr));
    // A context without the engine's time-sync response will not do.
    EXPECT_EQ(QZR_INVALID_PARAMETER, player->Init(&context.base));
}

TEST_F(HwAudioPlayerTest, AtAnotherVelocityTheTimeComesFromAnActiveClockSource)
{
    SetUpAndResume();
    SteppedClockSource source;
    // This is the time the source is expected to be activated with, the 10 in the call list below.
    renderer.time = 10;
    ASSERT_EQ(QZR_OK, player->RegisterClockSource(&source));
    ASSERT_EQ(QZR_OK, player->SetVelocity(200, false, false));
    EXPECT_EQ(200, player->GetVelocity());
    source.time = 7777;
    EXPECT_EQ(7777u, player->GetCurrentPlayBackTime());
    // The source is local to the test and goes before the player does, so it must be unregistered
    // here.
    EXPECT_EQ(QZR_OK, player->UnregisterClockSource(&source));
    EXPECT_EQ(QZR_OK, player->CloseVelocityControl());
    // Closing velocity control brings back normal speed, and with it the renderer's clock.
    EXPECT_EQ(10u, player->GetCurrentPlayBackTime());
    // One activation, one start and one deactivation, in that order, with no call repeated by the
    // change of velocity.
    EXPECT_EQ((std::vector<std::string>{"activate 10", "start", "deactivate"}), source.calls);
    EXPECT_EQ(0, source.refs);
}

} // namespace
