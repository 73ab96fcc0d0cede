// The session clock and how pausing, resuming, stopping and seeking players keep the device
// and the other players consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/audio/audio_session_rig.h"

namespace {

using audio_test::AudioSessionRig;
using audio_test::FakeAudioDevice;
using audio_test::RecordingAudioPlayer;

TEST(AudioSessionClockTest, DeviceTimeMovesTheClockOnlyForwardAndByLessThanAnHour)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* player = rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    struct Step {
        uint32_t device;
        uint32_t clock;
    };
    // The clock starts at 0, so device time and clock agree. 30 lies behind 40 and is refused; the
    // third step lies two hours ahead and is refused too. That 90 is then accepted shows that a
    // refused time leaves no trace.
    for (const Step& s : {Step{40, 40}, Step{30, 40}, Step{40 + 2 * 3600000, 40}, Step{90, 90}}) {
        EXPECT_EQ(rig.device->SendTimeSync(s.device), QZR_OK);
        EXPECT_EQ(player->timeSyncs.back(), s.clock) << s.device;
        EXPECT_EQ(rig.session->GetCurrentPlayBackTime(), s.clock) << s.device;
    }
}

TEST(AudioSessionClockTest, APlayersTimeSyncFailureGoesToEveryPlayer)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* a = rig.AddPlayer();
    RecordingAudioPlayer* b = rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    // Just b fails, yet a is expected to record the same error: the session passes a sync failure
    // on to its whole player list, and hands it back to the device as well.
    b->timeSyncResult = QZR_NOT_INITIALIZED;
    EXPECT_EQ(rig.device->SendTimeSync(20), QZR_NOT_INITIALIZED);
    EXPECT_EQ(a->errors, std::vector<QZRESULT>{QZR_NOT_INITIALIZED});
    EXPECT_EQ(b->errors, std::vector<QZRESULT>{QZR_NOT_INITIALIZED});
}

TEST(AudioSessionClockTest, BlocksRemainingAndTheUnderflowAnswer)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer();
    EXPECT_FALSE(rig.session->GoingToUnderflow());  // no device
    ASSERT_EQ(rig.Start(), QZR_OK);
    rig.session->PlayAudio(7);  // 10 blocks of 50 ms written
    ASSERT_EQ(rig.session->GetBlocksWritten(), 10u);
    struct Case {
        uint32_t time;
        uint32_t remaining;
        bool underflow;
    };
    // 500 ms are written. At 380, 120 ms are left, which is 2 whole blocks; at 420, 80 ms make 1.
    // The answer flips between them, so the minimum here is 2 blocks. At 500 and 600 nothing is
    // left, and the negative difference must not wrap into a large count.
    for (const Case& c : {Case{380, 2, false}, Case{420, 1, true}, Case{500, 0, true}, Case{600, 0, true}}) {
        rig.device->timeMs = c.time;
        EXPECT_EQ(rig.session->GetBlocksRemainingToPlay(), c.remaining) << c.time;
        EXPECT_EQ(rig.session->GoingToUnderflow(), c.underflow) << c.time;
    }
    // Starts at a value that no expected result has, so a call that fails to write the argument
    // shows up.
    uint32_t pushdown = 99;
    rig.device->timeMs = 380;
    rig.session->GetCurrentAudioDevicePushdown(pushdown);
    // Mixed up to 500 ms less 380 played.
    EXPECT_EQ(pushdown, 120u);
    rig.device->timeMs = 600;
    rig.session->GetCurrentAudioDevicePushdown(pushdown);
    EXPECT_EQ(pushdown, 0u);
    // The raw figure keeps the sign that the clamped one above loses: 500 - 600.
    EXPECT_EQ(rig.session->GetCurrentRawAudioDevicePushdown(), -100);
}

TEST(AudioSessionClockTest, PausingOneOfTwoPlayersRewindsTheOther)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* a = rig.AddPlayer({1000});
    RecordingAudioPlayer* b = rig.AddPlayer({2000});
    ASSERT_EQ(rig.Start(), QZR_OK);
    rig.device->SendTimeSync(120);  // tops the device up to 6 blocks: mixed up to 300 ms
    ASSERT_EQ(rig.device->writes.size(), 6u);
    const size_t written = rig.device->writes.size();

    // The session judges players by their state, so b has to be paused before Pause is called. The
    // pending rewind then selects the branch that drops the mixed audio, since a is still playing.
    b->state = E_PLAYER_PAUSED;
    b->pendingRewind = true;
    rig.session->Pause(b);
    // The device was reset, both players moved back by what was mixed but not played, and the
    // remaining player is mixed again from the played position.
    EXPECT_NE(std::find(rig.device->calls.begin(), rig.device->calls.end(), "Reset"), rig.device->calls.end());
    // 300 ms mixed less 120 ms played. The pausing player is rewound as well, because Pause
    // excludes nobody.
    EXPECT_EQ(a->rewinds, std::vector<uint32_t>{180});
    EXPECT_EQ(b->rewinds, std::vector<uint32_t>{180});
    // Resuming after the rewind counts as a first call again and writes three start blocks.
    // Samples of 1000 show that b's 2000 is no longer in the sum.
    ASSERT_EQ(rig.device->writes.size(), written + 3);
    for (size_t i = written; i < rig.device->writes.size(); ++i) {
        int16_t v;
        std::memcpy(&v, rig.device->writes[i].data.data(), 2);
        EXPECT_EQ(v, 1000);
    }
    // The clock's 120 ms plus one 50 ms block.
    EXPECT_EQ(rig.device->writes[written].time, 170u);
    // After the rewind, the next five time syncs read the device afresh.
    rig.device->timeMs = 10;
    // The passed 9999 must be ignored in favour of the device's 10; with the offset of 120 that
    // makes 130.
    rig.session->OnTimeSync(9999);
    EXPECT_EQ(a->timeSyncs.back(), 130u);
}

TEST(AudioSessionClockTest, TheLastPauseStopsTheDeviceAndOnlyItsPlayerResumesIt)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* a = rig.AddPlayer();
    RecordingAudioPlayer* b = rig.AddPlayer();
    // With b paused from the start, a's pause leaves no resumed player and so stops the whole
    // session.
    b->state = E_PLAYER_PAUSED;
    ASSERT_EQ(rig.Start(), QZR_OK);
    a->state = E_PLAYER_PAUSED;
    rig.session->Pause(a);
    EXPECT_EQ(rig.device->calls.back(), "Pause");
    EXPECT_FALSE(rig.session->HasPendingCallback());
    const uint32_t frozen = rig.session->GetCurrentPlayBackTime();
    // The device's time moves on, but a paused session doesn't read it.
    rig.device->timeMs = 500;
    EXPECT_EQ(rig.session->GetCurrentPlayBackTime(), frozen);

    // The player that paused the session resumes it; running, a resume with at most one
    // player resumed does nothing.
    a->state = E_PLAYER_PLAYING;
    EXPECT_EQ(rig.session->Resume(a, false), QZR_OK);
    EXPECT_EQ(rig.device->calls.back(), "Resume");
    // Emptied so that the check below sees calls from the second resume alone.
    rig.device->calls.clear();
    EXPECT_EQ(rig.session->Resume(a, false), QZR_OK);
    EXPECT_TRUE(rig.device->calls.empty());
    // Paused by one player, another player's resume resumes too.
    a->state = E_PLAYER_PAUSED;
    // The session now records a as the one that paused it, so b gets through by the second
    // condition in Resume.
    rig.session->Pause(a);
    b->state = E_PLAYER_PLAYING;
    EXPECT_EQ(rig.session->Resume(b, false), QZR_OK);
    EXPECT_EQ(rig.device->calls.back(), "Resume");
}

TEST(AudioSessionClockTest, StoppingTheLastPlayerClosesTheDeviceAndResets)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* player = rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    // Kept because rig.device refers to another device after the next set-up.
    FakeAudioDevice* device = rig.device;
    // Stop counts active players by state, so the player must be stopped first for the device to
    // be closed.
    player->state = E_PLAYER_STOPPED;
    rig.session->Stop(player, true);
    EXPECT_EQ(device->calls.back(), "Close");
    EXPECT_FALSE(rig.session->IsSetUp());
    EXPECT_EQ(rig.session->GetCurrentDevice(), nullptr);
    EXPECT_EQ(rig.session->SessionFormat().ulSamplesPerSec, 16000u);
    EXPECT_EQ(rig.session->GetCurrentPlayBackTime(), 0u);
    // The next set-up opens a new device.
    player->state = E_PLAYER_PLAYING;
    ASSERT_EQ(rig.Start(), QZR_OK);
    EXPECT_NE(rig.device, device);
}

TEST(AudioSessionClockTest, SeekRestartsTheClockOnlyWithOneActivePlayer)
{
    for (int players : {1, 2}) {
        AudioSessionRig rig;
        ASSERT_EQ(rig.Init(), QZR_OK);
        for (int i = 0; i < players; ++i)
            rig.AddPlayer();
        ASSERT_EQ(rig.Start(), QZR_OK);
        rig.device->SendTimeSync(100);
        // The target of 5000 plays no part in the session's clock: a single player's seek restarts
        // it at 0.
        rig.session->Seek(rig.players[0], 5000);
        if (players == 1) {
            EXPECT_EQ(rig.session->GetMixedUpToTime(), 0);
            EXPECT_EQ(rig.session->GetBlocksWritten(), 0u);
            // Until the device's next time sync the clock stands at 0.
            EXPECT_EQ(rig.session->GetCurrentPlayBackTime(), 0u);
            // Seek marks the next call as the first one again, which is why one PlayAudio call
            // writes more than a single block.
            rig.session->PlayAudio(1);
            EXPECT_EQ(rig.session->GetBlocksWritten(), 3u);  // the first call writes the start blocks
        } else {
            // The other player still depends on the clock and on the six blocks already written,
            // so neither may change.
            EXPECT_EQ(rig.session->GetCurrentPlayBackTime(), 100u);
            EXPECT_EQ(rig.session->GetBlocksWritten(), 6u);
        }
    }
}

TEST(AudioSessionClockTest, TwoPlayersWithStreamsKeepTheirLast1500Milliseconds)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* a = rig.AddPlayer();
    rig.session->CheckIfLastNMilliSecsToBeStored();
    // A single player with streams that asks for nothing isn't told to store, but the length is
    // passed on all the same.
    EXPECT_FALSE(a->savedStore);
    // The target pushdown of 1000 ms plus the fixed 500.
    EXPECT_EQ(a->savedMs, 1500u);
    RecordingAudioPlayer* b = rig.AddPlayer();
    rig.session->CheckIfLastNMilliSecsToBeStored();
    EXPECT_TRUE(a->savedStore);
    EXPECT_TRUE(b->savedStore);
}

TEST(AudioSessionClockTest, DisabledMultiPlayPauseSkipsTheRewinds)
{
    AudioSessionRig rig;
    // The context offers the interface, and here it reports the support as disabled; without the
    // interface it would count as enabled.
    rig.context.offersMultiPlayPause = true;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* a = rig.AddPlayer();
    RecordingAudioPlayer* b = rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    EXPECT_TRUE(rig.session->GetDisableMultiPlayPauseSupport());
    b->state = E_PLAYER_PAUSED;
    // The same setting makes PausingOneOfTwoPlayersRewindsTheOther rewind; here the disabled
    // support alone prevents it.
    b->pendingRewind = true;
    rig.session->Pause(b);
    EXPECT_TRUE(a->rewinds.empty());
    rig.session->CheckIfLastNMilliSecsToBeStored();
    // Two players with streams would otherwise be enough to turn storing on.
    EXPECT_FALSE(a->savedStore);
}

} // namespace
