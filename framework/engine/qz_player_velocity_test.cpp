// Trick play on a real player: velocity commands reach the sources, renderers, audio player
// and advise sinks; a velocity asked for while connecting waits for the open; a change is a
// silent pause and re-seek; capabilities narrow by every party; a refused change leaves the
// presentation playing as it was; reported positions stay in media time; backwards play that
// reaches the start returns to normal speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/playback_velocity_caps.h"
#include "tests/support/engine/recording_log_writer.h"

namespace {

using engine_test::FakeRenderer;
using engine_test::PlayerRoadTest;

// What a source's file format offers for trick play (the source's record velocity): caps of
// a range, the answers of SetVelocity and SetKeyFrameMode, and every call in its log.
class FakeVelocityParty final : public IQZPlaybackVelocity {
public:
    virtual ~FakeVelocityParty() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlaybackVelocity), QZ_QI_ENTRY(IQZPlaybackVelocity)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* pResponse) override
    {
        // The listener is kept so that a test can speak to the player as a party would.
        response = pResponse;
        return Log("Init");
    }
    // Capability queries are not logged, which is why the expected logs below show Init followed
    // directly by SetVelocity.
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override
    {
        pCaps = nullptr;
        return CQZPlaybackVelocityCaps::CreateCaps(capsLow, capsHigh, pCaps);
    }
    // Accepts any velocity. Tests that need a refusal get it from a renderer instead.
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool) override
    {
        Log("SetVelocity " + std::to_string(lVelocity) + (bKeyFrameMode ? " 1" : " 0"));
        velocity = lVelocity;
        keyFrameMode = bKeyFrameMode;
        return QZR_OK;
    }
    int32_t GetVelocity() override { return velocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override
    {
        Log(std::string("SetKeyFrameMode ") + (bKeyFrameMode ? "1" : "0"));
        // The call is logged before it can be refused, and only switching on can fail. Switching
        // off succeeds, so the player's way back to the old mode works.
        if (bKeyFrameMode && QZ_FAILED(keyFrameOnResult))
            return keyFrameOnResult;
        keyFrameMode = bKeyFrameMode;
        return QZR_OK;
    }
    bool GetKeyFrameMode() override { return keyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return keyFrameInterval; }
    QZRESULT CloseVelocityControl() override
    {
        response = nullptr;
        return Log("Close");
    }

    // The full range by default, so this party narrows nothing unless a test sets other bounds.
    int32_t capsLow = -10000;
    int32_t capsHigh = 10000;
    QZRESULT keyFrameOnResult = QZR_OK;
    uint32_t keyFrameInterval = 1000;
    int32_t velocity = 100;
    bool keyFrameMode = false;
    IQZPlaybackVelocityResponse* response = nullptr;
    std::vector<std::string> log;

private:
    // Returns QZR_OK so that a method can log and answer in one statement.
    QZRESULT Log(std::string entry)
    {
        log.push_back(std::move(entry));
        return QZR_OK;
    }
};

// An application sink that hears velocity and key-frame-mode changes.
class VelocitySink final : public IQZClientAdviseSink, public IQZPlaybackVelocityResponse {
public:
    virtual ~VelocitySink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientAdviseSink), QZ_QI_ENTRY(IQZClientAdviseSink),
                                      QZ_QI_ENTRY(IQZPlaybackVelocityResponse)};
        // Both interfaces are offered, so the one sink given to AddAdviseSink can also be asked
        // for the interface that carries velocity notices.
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnPosLength(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPresentationOpened() override { return QZR_OK; }
    QZRESULT OnPresentationClosed() override { return QZR_OK; }
    QZRESULT OnStatisticsChanged() override { return QZR_OK; }
    QZRESULT OnPreSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPostSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnStop() override { return QZR_OK; }
    QZRESULT OnPause(uint32_t) override { return QZR_OK; }
    QZRESULT OnBegin(uint32_t) override { return QZR_OK; }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT OnContacting(const char*) override { return QZR_OK; }
    QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps*) override { return QZR_OK; }
    QZRESULT UpdateVelocity(int32_t lVelocity) override
    {
        log.push_back("Velocity " + std::to_string(lVelocity));
        return QZR_OK;
    }
    QZRESULT UpdateKeyFrameMode(bool bKeyFrameMode) override
    {
        log.push_back(std::string("KeyFrameMode ") + (bKeyFrameMode ? "1" : "0"));
        return QZR_OK;
    }

    std::vector<std::string> log;
};

// The notices a velocity change must not produce.
const std::vector<std::string> kSeekNotices = {"Pause", "Begin", "PreSeek", "PostSeek", "PosLength", "Buffering",
                                               "state"};

class VelocityTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        // The members are read when a renderer is configured, not now, so a test has to set
        // rendererVelocity and failingRenderer before it opens the clip.
        renderers.configure = [this](FakeRenderer* renderer) {
            renderer->answersVelocity = rendererVelocity;
            if (renderer->name == failingRenderer)
                renderer->setVelocityResult = QZR_FAIL;
        };
        party = new FakeVelocityParty;
        // The test holds a reference of its own, so it can still read the log after the player has
        // let the party go.
        party->AddRef();
        velocitySink = new VelocitySink;
        velocitySink->AddRef();
        player->AddAdviseSink(velocitySink);
    }
    void TearDown() override
    {
        // The base class goes first, while the test still holds its references, so party and sink
        // outlive any call made to them during that step.
        PlayerRoadTest::TearDown();
        party->Release();
        velocitySink->Release();
    }

    // Opens the clip; its source reaches the file format's trick play through the party.
    void Open()
    {
        ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
        ASSERT_EQ(player->fileSources.size(), 1u);
        // The pointer stored in the source gets a separate reference. It is set right after
        // OpenURL, before any pump, so the party is in place when velocity control is initialised.
        party->AddRef();
        player->fileSources[0]->m_pRecordVelocity = party;
    }
    void OpenAndPlay()
    {
        Open();
        ASSERT_EQ(player->Begin(), QZR_OK);
        // Waiting for a clock of at least 1000 makes sure that a later seek back to the position
        // cannot be confused with one to the start. Only the sinks' log is emptied afterwards; the
        // party's log keeps its entries.
        ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && audio->clockMs >= 1000; }));
        sinks->log.clear();
    }
    // Plays on until the audio side has told the player the time once more.
    void PlayToNextTimeSync()
    {
        const uint32_t ulFrom = audio->clockMs;
        // The clock must move on 200 ms from where it stood at the call, and the player must be
        // playing at that moment.
        ASSERT_TRUE(PumpUntil([this, ulFrom] { return player->IsPlaying() && audio->clockMs >= ulFrom + 200; }));
    }
    std::vector<std::string> SeekNotices() const { return sinks->Only(kSeekNotices); }

    FakeVelocityParty* party = nullptr;
    VelocitySink* velocitySink = nullptr;
    bool rendererVelocity = true;
    std::string failingRenderer;
};

TEST_F(VelocityTest, AVelocityAskedForWhileConnectingWaitsForTheOpen)
{
    Open();
    // Connecting lies below opened, so the request that follows is cached.
    EXPECT_EQ(player->GetState(), QZ_CLIENT_STATE_CONNECTING);
    engine_test::ScopedLogCapture capture;
    EXPECT_EQ(player->SetVelocity(200, false, false), QZR_OK);
    EXPECT_EQ(capture.writer->Containing("Caching"),
              (std::vector<std::string>{
                  "QZPlayer SetVelocity(velocity=200,keyframemode=0,autoswitch=0) Caching until client state is OPENED"}));
    // The old velocity stays visible until the open, and the party has heard nothing, not even
    // Init.
    EXPECT_EQ(player->GetVelocity(), 100);
    EXPECT_TRUE(party->log.empty());
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->GetState() >= QZ_CLIENT_STATE_OPENED; }));
    EXPECT_EQ(player->GetVelocity(), 200);
    EXPECT_FALSE(player->IsVelocityPending());
    // The whole log is compared: the cached velocity was applied once, after the initialisation.
    EXPECT_EQ(party->log, (std::vector<std::string>{"Init", "SetVelocity 200 0"}));
    EXPECT_EQ(party->response, static_cast<IQZPlaybackVelocityResponse*>(player));
    EXPECT_EQ(velocitySink->log, (std::vector<std::string>{"Velocity 200"}));
    // One query for the whole test: the range is fetched for the first change and then kept.
    EXPECT_EQ(capture.writer->Containing("QueryVelocityCaps"),
              (std::vector<std::string>{"QZPlayer QueryVelocityCaps() returns 0x00000000"}));
    EXPECT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
}

TEST_F(VelocityTest, AVelocityAppliedAtTheOpenDoesNotStartPlayback)
{
    Open();
    EXPECT_EQ(player->SetVelocity(300, true, false), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->GetState() >= QZ_CLIENT_STATE_OPENED; }));
    EXPECT_EQ(player->GetVelocity(), 300);
    // The trailing 1 shows that the key-frame mode was cached along with the velocity.
    EXPECT_EQ(party->log, (std::vector<std::string>{"Init", "SetVelocity 300 1"}));
    // Fifty pumps of 10 ms give playback 500 ms in which to start by mistake; applying a velocity
    // before Begin must neither seek nor begin.
    for (int i = 0; i < 50; ++i)
        Pump(10);
    EXPECT_FALSE(player->IsPlaying()) << "playback waits for Begin";
    ASSERT_EQ(player->Begin(), QZR_OK);
    EXPECT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
}

TEST_F(VelocityTest, RangeCurrentVelocityAndBackwardsKeyFrames)
{
    OpenAndPlay();
    // One step outside either bound is refused before a party is reached, as the log check below
    // confirms.
    EXPECT_EQ(player->SetVelocity(10001, false, false), QZR_FAIL);
    EXPECT_EQ(player->SetVelocity(-10001, false, false), QZR_FAIL);
    EXPECT_EQ(player->SetVelocity(100, true, false), QZR_OK);
    EXPECT_EQ(party->log, (std::vector<std::string>{"Init"})) << "the current velocity changes nothing";
    EXPECT_FALSE(player->GetKeyFrameMode());

    // The lower bound itself is allowed. Key-frame mode is passed as false, yet the player and its
    // parties end up with true.
    EXPECT_EQ(player->SetVelocity(-10000, false, false), QZR_OK);
    EXPECT_EQ(player->GetVelocity(), -10000);
    EXPECT_TRUE(player->GetKeyFrameMode()) << "backwards play shows key frames only";
    EXPECT_EQ(party->log.back(), "SetVelocity -10000 1");
    EXPECT_EQ(audio->velocity, -10000);
    EXPECT_TRUE(audio->keyFrameMode);
    // The renderer is reached through its source's renderer map, so this checks the inner loop of
    // the command round.
    EXPECT_EQ(Renderer("twx")->velocity, -10000);
    EXPECT_EQ(player->GetKeyFrameInterval(), 1000u) << "the source's format reports its key-frame interval";
}

TEST_F(VelocityTest, AChangeDuringPlayIsSilentUntilTheNextTimeSync)
{
    OpenAndPlay();
    // Noted before the change, since the test expects the audio player to be sent back to exactly
    // this time.
    const uint32_t ulPosition = audio->clockMs;
    audioLog.clear();
    ASSERT_EQ(player->SetVelocity(200, false, false), QZR_OK);
    EXPECT_EQ(player->GetVelocity(), 200);
    EXPECT_EQ(velocitySink->log, (std::vector<std::string>{"Velocity 200"}));
    EXPECT_EQ(audio->velocity, 200);
    EXPECT_TRUE(std::find(audioLog.begin(), audioLog.end(), "player.Seek(" + std::to_string(ulPosition) + ")") !=
                audioLog.end())
        << "the player seeks to where it was";
    // SetVelocity has returned, but the muting outlasts it and is lifted by the next time sync.
    EXPECT_TRUE(player->IsVelocityChangeMuted());

    // The pause, seek, buffering and resume of the change stay quiet up to the first time sync.
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    // Playing again does not end the silence by itself: none of the listed notices has come
    // through yet.
    EXPECT_EQ(SeekNotices(), std::vector<std::string>{});
    PlayToNextTimeSync();
    EXPECT_FALSE(player->IsVelocityChangeMuted());
    EXPECT_GT(sinks->Count("PosLength"), 0);
    // The muted notices are lost, not delivered late; after the sync the position alone is
    // reported again.
    EXPECT_EQ(sinks->Count("Pause") + sinks->Count("Begin") + sinks->Count("PreSeek") + sinks->Count("state"), 0);
}

// One set of ranges for the source's party and the audio player, and the range the player should
// offer after combining them.
struct CapsCase {
    // Becomes the last part of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    bool rendererVelocity;
    int32_t partyLow;
    int32_t partyHigh;
    int32_t audioLow;
    int32_t audioHigh;
    int32_t expectedLow;
    int32_t expectedHigh;
};

class VelocityCapsTest : public VelocityTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(VelocityCapsTest, CapabilitiesNarrowByEveryParty)
{
    const CapsCase& c = GetParam();
    // Set before OpenAndPlay, because the renderers pick the value up when they are configured.
    rendererVelocity = c.rendererVelocity;
    party->capsLow = c.partyLow;
    party->capsHigh = c.partyHigh;
    audio->capsLow = c.audioLow;
    audio->capsHigh = c.audioHigh;
    OpenAndPlay();
    IQZPlaybackVelocityCaps* caps = nullptr;
    ASSERT_EQ(player->QueryVelocityCaps(caps), QZR_OK);
    ASSERT_NE(caps, nullptr);
    // Two overlapping ranges leave a single range, and so does the fallback to normal speed.
    ASSERT_EQ(caps->GetNumRanges(), 1u);
    int32_t low = 0;
    int32_t high = 0;
    caps->GetRange(0, low, high);
    caps->Release();
    EXPECT_EQ(low, c.expectedLow);
    EXPECT_EQ(high, c.expectedHigh);
    // Velocity 200 fits if the upper bound reaches it: 10000 and 400 do, while the normal-speed
    // range 100..100 does not.
    const QZRESULT expected = c.expectedHigh >= 200 ? QZR_OK : QZR_FAIL;
    EXPECT_EQ(player->SetVelocity(200, false, false), expected);
    EXPECT_EQ(player->GetVelocity(), expected == QZR_OK ? 200 : 100);
}

// In the second case the higher of the lower bounds, -400 against -1000, and the lower of the
// upper bounds, 800 against 400, give -400..400. In the third one renderer without velocity
// control is enough to leave 100..100, although the other ranges are full.
INSTANTIATE_TEST_SUITE_P(Parties, VelocityCapsTest,
                         ::testing::Values(CapsCase{"all", true, -10000, 10000, -10000, 10000, -10000, 10000},
                                           CapsCase{"narrowed", true, -400, 800, -1000, 400, -400, 400},
                                           CapsCase{"renderer_without_velocity", false, -10000, 10000, -10000,
                                                    10000, 100, 100}),
                         [](const ::testing::TestParamInfo<CapsCase>& info) { return std::string(info.param.name); });

TEST_F(VelocityTest, ARefusedChangeLeavesThePresentationPlayingAsItWas)
{
    // This renderer answers every SetVelocity with a failure and must be named before the clip is
    // opened.
    failingRenderer = "twx";
    OpenAndPlay();
    const uint32_t ulPosition = audio->clockMs;
    audioLog.clear();
    EXPECT_EQ(player->SetVelocity(400, true, true), QZR_FAIL);
    EXPECT_EQ(player->GetVelocity(), 100);
    EXPECT_FALSE(player->GetKeyFrameMode());
    // The source is told before its renderers, so the party had already taken 400 and needs this
    // second call to return to 100.
    EXPECT_EQ(party->log.back(), "SetVelocity 100 0") << "every party is told the old velocity and mode";
    // The audio player comes after the renderers in the round, so the refusal kept 400 from
    // reaching it.
    EXPECT_EQ(audio->velocity, 100);
    EXPECT_TRUE(velocitySink->log.empty());
    // A refusal during play also ends with a seek to the noted position, because the player had
    // paused for the attempt.
    EXPECT_TRUE(std::find(audioLog.begin(), audioLog.end(), "player.Seek(" + std::to_string(ulPosition) + ")") !=
                audioLog.end());

    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); })) << "playback goes on";
    PlayToNextTimeSync();
    EXPECT_FALSE(player->IsVelocityChangeMuted());
    EXPECT_GT(sinks->Count("PosLength"), 0) << "the application hears the position again";

    // Refused while paused: the notices come back at once.
    ASSERT_EQ(player->Pause(), QZR_OK);
    // Emptied after the pause, so the count at the end covers what follows the refusal.
    sinks->log.clear();
    EXPECT_EQ(player->SetVelocity(400, false, false), QZR_FAIL);
    EXPECT_FALSE(player->IsVelocityChangeMuted());
    // The position is set directly, without any playback, so the one notice shows that the saved
    // masks are back in force.
    player->SetPresentationTime(5000);
    EXPECT_EQ(sinks->Count("PosLength"), 1);
}

TEST_F(VelocityTest, KeyFramePositionsAreReportedInMediaTime)
{
    OpenAndPlay();
    ASSERT_EQ(player->SetVelocity(400, true, false), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    IQZPlaybackVelocityTimeRegulator* regulator = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZPlaybackVelocityTimeRegulator, reinterpret_cast<void**>(&regulator)),
              QZR_OK);
    // The format re-timed media 2000 to warped 1000 and media 4000 to warped 1500.
    EXPECT_EQ(regulator->SetCurrentTimeWarp(2000, 1000), QZR_OK);
    EXPECT_EQ(regulator->SetCurrentTimeWarp(4000, 1500), QZR_OK);
    regulator->Release();
    sinks->log.clear();
    // Clock 1250 lies halfway between 1000 and 1500, so the media time lies halfway between 2000
    // and 4000. The sinks hear 3000, with the clip's length of 5000.
    AudioAt(1250);
    EXPECT_EQ(sinks->Only({"PosLength"}), (std::vector<std::string>{"PosLength 3000 5000"}));
}

TEST_F(VelocityTest, TrickPlayEndsAtTheStartAndPastTheEnd)
{
    OpenAndPlay();
    // The player forces key-frame mode for a negative velocity; without that mode the check for
    // the start would not run.
    ASSERT_EQ(player->SetVelocity(-200, false, false), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    // Emptied so that the notice of -200 does not stand before the expected return to 100.
    velocitySink->log.clear();
    // Moving the clock to zero puts the media time at the start, and the next pump lets the player
    // notice it.
    audio->clockMs = 0;
    Pump(30);
    EXPECT_EQ(player->GetVelocity(), 100) << "backwards play that reaches the start plays on normally";
    EXPECT_FALSE(player->GetKeyFrameMode());
    EXPECT_EQ(velocitySink->log, (std::vector<std::string>{"Velocity 100"}));
    EXPECT_FALSE(player->IsDone());

    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    // Forward play needs key-frame mode passed explicitly, or the check for the end returns early.
    ASSERT_EQ(player->SetVelocity(400, true, false), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    IQZPlaybackVelocityTimeRegulator* regulator = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZPlaybackVelocityTimeRegulator, reinterpret_cast<void**>(&regulator)),
              QZR_OK);
    // Ties media time 4900 to the present clock. Another 200 ms on the clock then gives 4900 + 200
    // = 5100, beyond the duration of 5000.
    regulator->SetCurrentTimeWarp(4900, audio->clockMs);
    regulator->Release();
    audio->clockMs += 200;
    Pump(30);
    EXPECT_TRUE(player->IsDone()) << "media time 5100 is past the end";
}

TEST_F(VelocityTest, KeyFrameModeRequestsAreRolledBackWhenRefused)
{
    OpenAndPlay();
    party->keyFrameOnResult = QZR_FAIL;
    // The call reports success although the party refused; the unchanged mode on the next line is
    // the sign of the refusal.
    EXPECT_EQ(player->SetKeyFrameMode(true), QZR_OK);
    EXPECT_FALSE(player->GetKeyFrameMode());
    // The second entry is the refused request and the third the way back to the old mode.
    EXPECT_EQ(party->log, (std::vector<std::string>{"Init", "SetKeyFrameMode 1", "SetKeyFrameMode 0"}));
    // SetKeyFrameMode does not notify the sinks. They hear of a mode through UpdateKeyFrameMode,
    // which is used below.
    EXPECT_TRUE(velocitySink->log.empty());

    party->keyFrameOnResult = QZR_OK;
    ASSERT_NE(party->response, nullptr);
    // The call enters through the listener the party received at Init, so it takes the road of a
    // real party's request and reaches the renderer too.
    EXPECT_EQ(party->response->UpdateKeyFrameMode(true), QZR_OK) << "a party asks for key frames itself";
    EXPECT_TRUE(player->GetKeyFrameMode());
    EXPECT_TRUE(Renderer("twx")->keyFrameMode);
    EXPECT_EQ(party->response->UpdateVelocity(300), QZR_OK);
    EXPECT_EQ(player->GetVelocity(), 100) << "a party's own velocity is only told on";
    // Both reports were passed on in the order they were made, including the velocity the player
    // did not adopt.
    EXPECT_EQ(velocitySink->log, (std::vector<std::string>{"KeyFrameMode 1", "Velocity 300"}));

    EXPECT_EQ(player->CloseVelocityControl(), QZR_OK);
    EXPECT_EQ(party->log.back(), "Close");
    // The fake drops its listener on Close, so an earlier Init does not leave it pointing at the
    // player.
    EXPECT_EQ(party->response, nullptr);
}

TEST_F(VelocityTest, BackwardsPlayCanEndThePresentationAtTheStart)
{
    // With this option, reaching the start marks the presentation done instead of switching to
    // normal speed.
    player->SetStopWhenHitStartInReverse(true);
    OpenAndPlay();
    // Minus 100 runs at the normal rate but backwards, so it still counts as trick play and the
    // start is watched.
    ASSERT_EQ(player->SetVelocity(-100, true, false), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    audio->clockMs = 0;
    Pump(30);
    EXPECT_TRUE(player->IsDone());
    // The end is reported to the application exactly once.
    EXPECT_EQ(sinks->Count("Stop"), 1);
}

} // namespace
