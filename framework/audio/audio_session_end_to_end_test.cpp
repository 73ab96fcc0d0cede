// The session with two stand-in players on the platform device and the output unit's render
// thread, writing a WAV file paced on a test host clock: the file holds the players' sum at their
// volumes, pausing one player leaves the other's alone, pausing both holds the players' time, and
// the time syncs follow what has played.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_mixer.h"
#include "tests/support/audio/audio_session_rig.h"
#include "tests/support/audio/paced_wav_output.h"

namespace {

using audio_test::AudioSessionRig;
using audio_test::RecordingAudioPlayer;

// The rig's session on the platform device; its sink is a WAV file on the test host clock, and
// the scheduler's clocks move with the host clock.
class AudioEndToEndRig {
public:
    AudioEndToEndRig() : output("audio-session-end-to-end")
    {
        rig.emplace();
        // The platform device, not the rig's stand-in.
        CQZAudioDevice::SetFactory(nullptr);
        rig->Init();
    }
    ~AudioEndToEndRig() { rig.reset(); }
    AudioEndToEndRig(const AudioEndToEndRig&) = delete;
    AudioEndToEndRig& operator=(const AudioEndToEndRig&) = delete;

    void Run(uint32_t ms)
    {
        output.Run(
            ms, [this] { rig->context.Pump(5); },
            [this] {
                auto* device = static_cast<CQZAudioDevice*>(rig->session->GetCurrentDevice());
                return device && device->GetState() == CQZAudioDevice::STATE_PLAYING;
            });
    }
    double SinceStartMs() const { return output.SinceStartMs(); }
    // Closes the session (and with it the device and the file) and reads the file back.
    WavContents Finish()
    {
        rig->session->Close();
        return output.CloseAndRead();
    }

    audio_test::PacedWavOutput output;
    std::optional<AudioSessionRig> rig;
};

int16_t AtVolume(int16_t value, uint16_t volume)
{
    uint8_t bytes[2];
    std::memcpy(bytes, &value, 2);
    CQZMixer::ApplyVolume(bytes, 2, volume, 16);
    std::memcpy(&value, bytes, 2);
    return value;
}

TEST(AudioSessionEndToEndTest, TheFileHoldsTheMixAndPausingHoldsTheTime)
{
    AudioEndToEndRig e2e;
    AudioSessionRig& rig = *e2e.rig;
    // Pausing one of several players mixes the rest again.
    rig.context.offersMultiPlayPause = true;
    rig.context.multiPlayPause.disabled = false;
    RecordingAudioPlayer* a = rig.AddPlayer({1000});
    RecordingAudioPlayer* b = rig.AddPlayer({3000});
    b->volume = 50;
    ASSERT_EQ(rig.SetUp(), QZR_OK);
    ASSERT_NE(rig.session->GetCurrentDevice(), nullptr);
    ASSERT_EQ(rig.session->Resume(a, false), QZR_OK);
    ASSERT_EQ(rig.session->Resume(b, false), QZR_OK);
    e2e.Run(500);

    // The players' time follows what has played, within a time-sync interval and a period.
    ASSERT_FALSE(a->timeSyncs.empty());
    EXPECT_NEAR(static_cast<double>(a->timeSyncs.back()), e2e.SinceStartMs(), 40.0);
    EXPECT_EQ(a->timeSyncs.back(), b->timeSyncs.back());

    // One player paused: what was mixed ahead is dropped and the other plays on alone.
    a->state = E_PLAYER_PAUSED;
    a->pendingRewind = true;
    ASSERT_EQ(rig.session->Pause(a), QZR_OK);
    e2e.Run(500);

    // Both paused: nothing renders and the time stands still.
    b->state = E_PLAYER_PAUSED;
    ASSERT_EQ(rig.session->Pause(b), QZR_OK);
    e2e.Run(100);
    const uint32_t held = b->timeSyncs.back();
    const int64_t writtenAtPause = e2e.output.sink->framesWritten();
    e2e.Run(300);
    EXPECT_EQ(b->timeSyncs.back(), held);
    EXPECT_EQ(e2e.output.sink->framesWritten(), writtenAtPause);

    // Resumed: the time goes on from where it stood.
    b->state = E_PLAYER_PLAYING;
    ASSERT_EQ(rig.session->Resume(b, false), QZR_OK);
    e2e.Run(200);
    EXPECT_GE(b->timeSyncs.back(), held);
    EXPECT_NEAR(static_cast<double>(b->timeSyncs.back()), held + e2e.SinceStartMs(), 40.0);

    const WavContents wav = e2e.Finish();
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.bitsPerSample, 16);
    const int16_t both = static_cast<int16_t>(1000 + AtVolume(3000, 50));
    const int16_t alone = AtVolume(3000, 50);
    const std::vector<std::pair<int16_t, size_t>> runs = audio_test::SoundingRuns(wav);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, both);
    EXPECT_EQ(runs[1].first, alone);
    // The sum played until the pause (half a second), the one player after it (half a second and
    // the last fifth), each within a block and a period.
    const double frameMs = 1000.0 / wav.sampleRate;
    EXPECT_NEAR(runs[0].second * frameMs, 500.0, 70.0);
    EXPECT_NEAR(runs[1].second * frameMs, 700.0, 70.0);
}

} // namespace
