// The session's hooks (session, final and post-mix) and its volume: what each hook sees, what
// a hook's buffer does to the block written, and how volume and mute reach the device.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "framework/audio/qz_volume.h"
#include "tests/support/audio/audio_session_rig.h"
#include "tests/support/audio/recording_audio_hook.h"

namespace {

using audio_test::AudioSessionRig;
using audio_test::FakeAudioDevice;
using audio_test::RecordingAudioHook;
using audio_test::RecordingAudioPlayer;

// Drives an audio session through a rig with a fake device, recording hooks and players that
// stream one constant sample value, so a single sample read from a written block tells whose audio
// it is. The usual path is Init, then players and hooks, then Start, then a comparison of what the
// hooks recorded with what the device was given. Start already writes three blocks here, so later
// checks count on from those. The tests hold a reference of their own on their hooks, so the
// records stay readable whatever the session does with its own.
constexpr uint32_t kHooksBlockBytes = 9600;  // 50 ms of 48 kHz stereo

// The caller owns the reference taken here and gives it back with Release at the end of the test.
// The hook keeps a pointer to the rig's context, so it is made after the rig.
RecordingAudioHook* NewHook(AudioSessionRig& rig)
{
    auto* hook = new RecordingAudioHook(&rig.context);
    hook->AddRef();
    return hook;
}

// The index counts 16-bit samples across channels, not frames: in stereo, frame 1000 starts at
// sample 2000. The bytes are copied out because the byte buffer promises no alignment for int16_t.
// There is no range check, so 2 * i + 2 must not exceed the size of the block.
int16_t HookSampleAt(const FakeAudioDevice::Written& w, size_t i)
{
    int16_t v;
    std::memcpy(&v, w.data.data() + 2 * i, 2);
    return v;
}

// The error codes tell the cases apart: a null hook, or a removal before a hook was ever added, is
// unexpected, while a hook that is simply not in the list fails.
TEST(AudioSessionHooksTest, AddAndRemoveRefuseWhatTheyCannotDo)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioHook* hook = NewHook(rig);
    RecordingAudioHook* stranger = NewHook(rig);
    EXPECT_EQ(rig.session->RemoveHook(hook), QZR_UNEXPECTED);  // no hook ever added
    EXPECT_EQ(rig.session->AddHook(nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(rig.session->AddHook(hook), QZR_OK);
    EXPECT_EQ(rig.session->RemoveHook(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(rig.session->RemoveHook(stranger), QZR_FAIL);
    EXPECT_EQ(rig.session->RemoveHook(hook), QZR_OK);
    // The list is empty again, yet the answer is not the one given before the first AddHook: once
    // a hook has been added, a missing one counts as a plain failure.
    EXPECT_EQ(rig.session->RemoveHook(hook), QZR_FAIL);
    hook->Release();
    stranger->Release();
}

TEST(AudioSessionHooksTest, SessionHooksSeeEveryBlockAndMayReplaceIt)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer({1000});
    RecordingAudioHook* early = NewHook(rig);
    ASSERT_EQ(rig.session->AddHook(early), QZR_OK);
    ASSERT_EQ(rig.Start(), QZR_OK);
    // Added after set-up: told the device format at once; its buffers replace the block.
    RecordingAudioHook* late = NewHook(rig);
    // The reply is as long as the block, so the written size stays 9600 and only the samples show
    // the replacement.
    late->replyBytes = kHooksBlockBytes;
    late->replyValue = -7;
    ASSERT_EQ(rig.session->AddHook(late), QZR_OK);
    ASSERT_EQ(early->formats.size(), 1u);
    ASSERT_EQ(late->formats.size(), 1u);
    EXPECT_EQ(late->formats[0].uChannels, 2);
    EXPECT_EQ(late->formats[0].ulSamplesPerSec, 48000u);

    // Start has written blocks by now, so the checks below look only at what comes after this
    // count.
    const size_t before = rig.device->writes.size();
    ASSERT_EQ(rig.session->PlayAudio(2), QZR_OK);
    ASSERT_EQ(rig.device->writes.size(), before + 2);
    EXPECT_EQ(early->buffers.size(), 5u);  // the three start blocks and these two
    ASSERT_EQ(late->buffers.size(), 2u);
    // The early hook hands nothing back, so the late one still sees the player's own 1000.
    EXPECT_EQ(late->buffers[0].firstSample, 1000);
    // Entry 3 of the early hook is the fourth block, the first one after the three from Start, and
    // so the same block as entry 0 of the late hook.
    EXPECT_EQ(late->buffers[0].time, early->buffers[3].time);
    for (size_t i = before; i < rig.device->writes.size(); ++i) {
        EXPECT_EQ(HookSampleAt(rig.device->writes[i], 0), -7);
        EXPECT_EQ(rig.device->writes[i].bytes, kHooksBlockBytes);
    }
    early->Release();
    late->Release();
}

// One combination of the four keeps a hook out: six channels and a hook that is not multichannel.
// The stereo rows show that the answer makes no difference there, and both session and post-mix
// hooks must follow the same rule.
TEST(AudioSessionHooksTest, ASixChannelDeviceSkipsHooksThatAreNotMultichannel)
{
    struct Case {
        uint16_t channels;
        bool multiChannel;
        bool called;
    };
    const std::vector<Case> cases = {{6, false, false}, {6, true, true}, {2, false, true}, {2, true, true}};
    for (const Case& c : cases) {
        AudioSessionRig rig;
        ASSERT_EQ(rig.Init(), QZR_OK);
        RecordingAudioPlayer* player = rig.AddPlayer({1000}, {c.channels, 16, 48000, 9600});
        RecordingAudioHook* session = NewHook(rig);
        RecordingAudioHook* postMix = NewHook(rig);
        for (RecordingAudioHook* hook : {session, postMix}) {
            // The hook itself answers the multichannel question; for the post-mix hook the same
            // value also goes into the last field of its record, so the two cannot disagree.
            hook->answersMultiChannel = true;
            hook->multiChannel = c.multiChannel;
        }
        ASSERT_EQ(rig.session->AddHook(session), QZR_OK);
        player->AddPostMixHookRecord({postMix, false, false, c.multiChannel});
        ASSERT_EQ(rig.Start(), QZR_OK);
        ASSERT_FALSE(rig.device->writes.empty());
        EXPECT_EQ(!session->buffers.empty(), c.called) << c.channels << " channels";
        EXPECT_EQ(!postMix->buffers.empty(), c.called) << c.channels << " channels";
        session->Release();
        postMix->Release();
    }
}

// The expected values are sums of what each player adds. Untouched, 1000 + 2000 gives 3000; with
// the reply, 300 + 2000 gives 2300; past the end of a short reply only player 2 is left, so 2000,
// or 0 when player 1 is alone. A hook that disables writing removes player 1 altogether, which
// leaves 2000 throughout.
TEST(AudioSessionHooksTest, APostMixBufferCountsForItsOwnWholeFramesOnly)
{
    struct Case {
        const char* name;
        int players;
        std::optional<uint32_t> replyBytes;
        bool disableWrite;
        // The first sample, the last sample of the hook's span, the first after it.
        int16_t first;
        int16_t inside;
        int16_t after;
    };
    // Player 1 streams 1000, player 2 streams 2000; the hook on player 1 answers 300s.
    const std::vector<Case> cases = {
        {"no reply mixes the block as it was", 2, std::nullopt, false, 3000, 3000, 3000},
        {"a larger reply is cut to the block", 2, kHooksBlockBytes + 400, false, 2300, 2300, 2300},
        {"a smaller reply adds only its own frames", 2, 4003, false, 2300, 2300, 2000},
        {"alone, a smaller reply is padded with silence", 1, 4003, false, 300, 300, 0},
        {"a hook that disables writing keeps the player out", 2, std::nullopt, true, 2000, 2000, 2000},
    };
    for (const Case& c : cases) {
        AudioSessionRig rig;
        ASSERT_EQ(rig.Init(), QZR_OK);
        RecordingAudioPlayer* player = rig.AddPlayer({1000});
        // The player count picks the path in the session: one player is mixed directly in the
        // block buffer, two go through a separate player buffer and are added up.
        if (c.players == 2)
            rig.AddPlayer({2000});
        RecordingAudioHook* hook = NewHook(rig);
        hook->replyBytes = c.replyBytes;
        hook->replyValue = 300;
        player->AddPostMixHookRecord({hook, c.disableWrite, false, false});
        ASSERT_EQ(rig.Start(), QZR_OK) << c.name;
        ASSERT_FALSE(rig.device->writes.empty()) << c.name;
        const FakeAudioDevice::Written& w = rig.device->writes.front();
        ASSERT_EQ(w.bytes, kHooksBlockBytes) << c.name;
        EXPECT_EQ(HookSampleAt(w, 0), c.first) << c.name;
        // 4003 bytes are 1000 whole frames: samples 0 to 1999.
        EXPECT_EQ(HookSampleAt(w, 1999), c.inside) << c.name;
        EXPECT_EQ(HookSampleAt(w, 2000), c.after) << c.name;
        ASSERT_FALSE(hook->buffers.empty());
        // The hook is given the full block whatever length it answers with.
        EXPECT_EQ(hook->buffers[0].bytes, kHooksBlockBytes);
        hook->Release();
    }
}

// There is a single place for a final hook. Null, a second hook and the removal of a hook that is
// not the one set all get the same unexpected result, and none of them disturbs the hook in place.
TEST(AudioSessionHooksTest, TheFinalHookIsOneAndStopsWhenItHandsBackNothing)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer({1000});
    RecordingAudioHook* hook = NewHook(rig);
    RecordingAudioHook* second = NewHook(rig);
    EXPECT_EQ(rig.session->SetFinalHook(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(rig.session->RemoveFinalHook(hook), QZR_UNEXPECTED);
    ASSERT_EQ(rig.session->SetFinalHook(hook), QZR_OK);
    EXPECT_EQ(rig.session->SetFinalHook(second), QZR_UNEXPECTED);
    EXPECT_EQ(rig.session->RemoveFinalHook(second), QZR_UNEXPECTED);
    // Not interrupt-safe: the engine's interrupt-time callbacks are switched off.
    EXPECT_EQ(rig.context.interruptState.enableCalls, std::vector<bool>{false});

    hook->replyBytes = kHooksBlockBytes;
    hook->replyValue = 55;
    ASSERT_EQ(rig.Start(), QZR_OK);
    ASSERT_EQ(hook->formats.size(), 1u);
    ASSERT_EQ(rig.device->writes.size(), 3u);
    EXPECT_EQ(HookSampleAt(rig.device->writes[0], 0), 55);
    EXPECT_EQ(hook->buffers.size(), 3u);

    // Without a reply the hook is asked for one more block and then dropped: 3 + 1 calls, while
    // the device goes on to 3 + 3 writes.
    hook->replyBytes.reset();
    ASSERT_EQ(rig.session->PlayAudio(3), QZR_OK);
    EXPECT_EQ(hook->buffers.size(), 4u);  // asked once more, then left out
    ASSERT_EQ(rig.device->writes.size(), 6u);
    // The last block carries the player's own 1000 again, so dropping the hook does not silence
    // the session.
    EXPECT_EQ(HookSampleAt(rig.device->writes[5], 0), 1000);
    // A dropped hook is inactive but still set, so it can, and must, still be removed in the
    // normal way.
    EXPECT_EQ(rig.session->RemoveFinalHook(hook), QZR_OK);
    hook->Release();
    second->Release();
}

// The counterpart of the previous test: a hook that answers that it is interrupt-safe causes no
// enable call at all, not even one that passes true.
TEST(AudioSessionHooksTest, AnInterruptSafeFinalHookLeavesInterruptsOn)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioHook* hook = NewHook(rig);
    hook->answersInterruptSafe = true;
    hook->interruptSafe = true;
    ASSERT_EQ(rig.session->SetFinalHook(hook), QZR_OK);
    EXPECT_TRUE(rig.context.interruptState.enableCalls.empty());
    hook->Release();
}

TEST(AudioSessionHooksTest, AFinalHookAskingForWhatTheDeviceRefusesGetsTheNegotiatedFormat)
{
    AudioSessionRig rig;
    // The device takes 16-bit formats only, so the 8-bit format the hook asks for below is certain
    // to be refused at open.
    rig.configureDevice = [](FakeAudioDevice& d) { d.acceptsFormat = [](const QZAudioFormat& f) { return f.uBitsPerSample == 16; }; };
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer({1000});
    RecordingAudioHook* hook = NewHook(rig);
    // The same channels and rate in 8 bits, hence half the block size, 4800 instead of 9600. The
    // session has to come back from this to 16 bits.
    hook->changeFormatTo = QZAudioFormat{2, 8, 48000, 4800};
    hook->replyBytes = kHooksBlockBytes;
    hook->replyValue = 55;
    ASSERT_EQ(rig.session->SetFinalHook(hook), QZR_OK);
    ASSERT_EQ(rig.Start(), QZR_OK);
    QZAudioFormat format{};
    ASSERT_EQ(rig.session->GetAudioFormat(&format), QZR_OK);
    EXPECT_EQ(format.uBitsPerSample, 16);
    ASSERT_FALSE(rig.device->writes.empty());
    EXPECT_TRUE(hook->buffers.empty());  // inactive after the refusal
    EXPECT_EQ(HookSampleAt(rig.device->writes[0], 0), 1000);
    hook->Release();
}

// Records what the volume object tells its sinks.
class HooksTestVolumeSink final : public IQZVolumeAdviseSink {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZVolumeAdviseSink), QZ_QI_ENTRY(IQZVolumeAdviseSink)};
        return QIFind(entries, iid, out);
    }
    // The sink lives on the stack and does not count references, so it has to be taken off the
    // volume object before it goes out of scope.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    QZRESULT OnVolumeChange(uint16_t uVolume) override
    {
        volumes.push_back(uVolume);
        return QZR_OK;
    }
    QZRESULT OnMuteChange(bool) override { return QZR_OK; }
    std::vector<uint16_t> volumes;
};

// Muting sends the device volume 0. The 70 set meanwhile is only remembered and goes out on
// unmute, so the device sees 0 and then 70 and is not made audible early.
TEST(AudioSessionHooksTest, VolumeWhileMutedWaitsForUnmuteAndTheDevicesOwnChangeDoesNotEcho)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer({1000});
    ASSERT_EQ(rig.Start(), QZR_OK);
    FakeAudioDevice* device = rig.device;
    // Opening the device already sent it a volume, so the record is emptied to leave just the
    // calls made below.
    device->calls.clear();

    ASSERT_EQ(rig.session->OnMuteChange(true), QZR_OK);
    ASSERT_EQ(rig.session->OnMuteChange(true), QZR_OK);  // no change, nothing sent
    ASSERT_EQ(rig.session->OnVolumeChange(70), QZR_OK);
    EXPECT_EQ(device->calls, std::vector<std::string>{"SetVolume(0)"});
    ASSERT_EQ(rig.session->OnMuteChange(false), QZR_OK);
    EXPECT_EQ(device->calls, (std::vector<std::string>{"SetVolume(0)", "SetVolume(70)"}));

    // The device reports 30: the volume object's sinks hear it, the device is not told again.
    IQZVolume* volume = nullptr;
    // The volume object comes with a reference, released at the end of the test.
    ASSERT_EQ(rig.session->GetDeviceVolume(volume), QZR_OK);
    HooksTestVolumeSink sink;
    volume->AddAdviseSink(&sink);
    device->calls.clear();
    ASSERT_EQ(rig.session->OnDeviceVolumeChange(30), QZR_OK);
    EXPECT_EQ(sink.volumes, std::vector<uint16_t>{30});
    EXPECT_EQ(volume->GetVolume(), 30);
    EXPECT_TRUE(device->calls.empty());
    // Changes from elsewhere reach the device again.
    volume->SetVolume(40);
    // Proves that the echo is held back for the device's own change alone and that the session
    // does not stay deaf to later ones.
    EXPECT_EQ(device->calls, std::vector<std::string>{"SetVolume(40)"});
    volume->RemoveAdviseSink(&sink);
    volume->Release();
}

} // namespace
