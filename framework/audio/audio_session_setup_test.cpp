// The session's device set-up: candidates, block sizes, retries and the device-less fallback,
// device replacement, the opaque mode and the 8-bit and mono forms of a block.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/runtime/factory_conveniences.h"
#include "tests/support/audio/audio_session_rig.h"

namespace {

using audio_test::AudioSessionRig;
using audio_test::FakeAudioDevice;
using audio_test::RecordingAudioPlayer;
using Candidate = CQZAudioSession::CandidateFormat;

// Reduces a candidate list to its rates, keeping order and repeats, so that one comparison checks
// both how often a rate occurs and where it stands in the walk.
std::vector<uint32_t> Rates(const std::vector<Candidate>& list)
{
    std::vector<uint32_t> rates;
    for (const Candidate& c : list)
        rates.push_back(c.ulRate);
    return rates;
}

TEST(AudioSessionSetupTest, CandidateLists)
{
    // The requested format comes first, then eight table rates in four shapes: 1 + 8 x 4 = 33. As
    // 44100 is itself a table rate it shows up five times. The walk goes up from the request to
    // 48000 and 49512 before it turns down from 32000 to 8000.
    const auto example = CQZAudioSession::CandidateFormats(44100, 2, 16, false, 0);
    ASSERT_EQ(example.size(), 33u);
    EXPECT_EQ(Rates(example), (std::vector<uint32_t>{44100, 44100, 44100, 44100, 44100, 48000, 48000, 48000, 48000,
                                                      49512, 49512, 49512, 49512, 32000, 32000, 32000, 32000, 22050,
                                                      22050, 22050, 22050, 16000, 16000, 16000, 16000, 11025, 11025,
                                                      11025, 11025, 8000,  8000,  8000,  8000}));
    // The first two shapes are equal on purpose: entry 0 is the request as given, entry 1 the
    // first table shape at the same rate. Within a rate the channels are given up before the bits,
    // so 16-bit mono comes ahead of 8-bit stereo.
    const std::vector<std::pair<int, int>> shapes = {{2, 16}, {2, 16}, {1, 16}, {2, 8}, {1, 8}};
    for (size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_EQ(example[i].ucChannels, shapes[i].first) << i;
        EXPECT_EQ(example[i].ucBits, shapes[i].second) << i;
    }

    // With the flag set, the first argument is the preferred rate and the last one is the rate to
    // fall back on. Entry 0 is 22050, entry 1 is 44100 in the requested shape, entries 2 to 5 are
    // 22050 in the four table shapes, and entry 6 starts the climb at 32000.
    const auto preferred = CQZAudioSession::CandidateFormats(22050, 2, 16, true, 44100);
    EXPECT_EQ(preferred[0].ulRate, 22050u);
    EXPECT_EQ(preferred[1].ulRate, 44100u);
    EXPECT_EQ(preferred[1].ucChannels, 2);
    EXPECT_EQ(preferred[1].ucBits, 16);
    EXPECT_EQ(preferred[2].ulRate, 22050u);
    EXPECT_EQ(preferred[6].ulRate, 32000u);
    EXPECT_EQ(preferred.back().ulRate, 8000u);

    // A preferred rate wider than 16 bits is kept whole.
    const auto high = CQZAudioSession::CandidateFormats(88200, 2, 16, true, 44100);
    EXPECT_EQ(high[0].ulRate, 88200u);
    EXPECT_EQ(high[1].ulRate, 44100u);
    EXPECT_EQ(high[2].ulRate, 49512u);  // no table rate reaches it: all below, descending
}

TEST(AudioSessionSetupTest, ThePreferredRateLeadsTheWalk)
{
    // The player's own rate is 44100 in both rounds, so a device format equal to the preference
    // can come from nothing but the preference. 88200 also lies outside the rate table and does
    // not fit in 16 bits.
    for (const char* pref : {"22050", "88200"}) {
        AudioSessionRig rig;
        rig.context.Prefs().SetText("AudioDeviceSamplesPerSec", pref);
        ASSERT_EQ(rig.Init(), QZR_OK);
        rig.AddPlayer({1000}, {2, 16, 44100, 8820});
        ASSERT_EQ(rig.SetUp(), QZR_OK);
        EXPECT_EQ(rig.session->DeviceFormat().ulSamplesPerSec, std::stoul(pref));
    }
}

TEST(AudioSessionSetupTest, ADeviceRefusingFormatsIsWalkedToOneItTakes)
{
    AudioSessionRig rig;
    // The hook has to be in place before SetUp, since it is applied to devices as they are made.
    // This predicate leaves the bits open, so the walk ends at the first 48000 mono candidate, the
    // 16-bit one.
    rig.configureDevice = [](FakeAudioDevice& d) {
        d.acceptsFormat = [](const QZAudioFormat& f) { return f.ulSamplesPerSec == 48000 && f.uChannels == 1; };
    };
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer({1000}, {2, 16, 44100, 8820});
    ASSERT_EQ(rig.SetUp(), QZR_OK);
    // The first device made checks: 44100 x 5, then (48000, 2), (48000, 1).
    EXPECT_EQ(rig.madeDevices.front()->checkedFormats.size(), 7u);
    // The device was negotiated down to mono, but both the device and the session stay at 16 bits,
    // because the 16-bit mono shape is tried before the 8-bit ones.
    const QZAudioFormat& f = rig.session->DeviceFormat();
    EXPECT_EQ(f.ulSamplesPerSec, 48000u);
    EXPECT_EQ(f.uChannels, 1);
    EXPECT_EQ(f.uBitsPerSample, 16);
    EXPECT_EQ(rig.session->SessionFormat().uBitsPerSample, 16);
}

TEST(AudioSessionSetupTest, BlockSizesAreWholeFrameGroups)
{
    struct Case {
        QZAudioFormat format;
        uint32_t bytes;
        double duration;
    };
    // A block aims at 50 ms and is rounded down. At 44100 stereo 16-bit, 50 ms is 176400 x 0.05 =
    // 8820 bytes, which becomes 8800; at 22050 mono, 2205 becomes 2200. 48000 and 16000 divide
    // evenly and keep their full 50 ms.
    for (const Case& c : {Case{{2, 16, 44100, 0}, 8800, 8800 / 176.4}, Case{{2, 16, 48000, 0}, 9600, 50},
                          Case{{1, 16, 22050, 0}, 2200, 2200 / 44.1}, Case{{2, 16, 16000, 0}, 3200, 50}}) {
        AudioSessionRig rig;
        ASSERT_EQ(rig.Init(), QZR_OK);
        rig.AddPlayer({1000}, c.format);
        ASSERT_EQ(rig.SetUp(), QZR_OK);
        EXPECT_EQ(rig.session->GetBytesPerBlock(), c.bytes) << c.format.ulSamplesPerSec;
        // The duration follows from the rounded size, not from the 50 ms aimed at: 8800 / 176.4 is
        // about 49.89 ms. A clock that counted 50 ms for such a block would drift away from the
        // sound.
        EXPECT_DOUBLE_EQ(rig.session->GetExactBlockDuration(), c.duration) << c.format.ulSamplesPerSec;
        // The cases pass 0 as the block size, so this value must have been filled in by the
        // session.
        EXPECT_EQ(rig.session->DeviceFormat().ulMaxBlockSize, c.bytes);
    }
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    // Zero channels would give a frame of zero bytes, and no block size can be worked out from
    // that. SetUp reports the format as bad instead of falling back to silence.
    rig.AddPlayer({1000}, {0, 16, 44100, 0});
    EXPECT_EQ(rig.SetUp(), QZR_BAD_FORMAT);
}

TEST(AudioSessionSetupTest, ADriverFailureStopsTheOtherPlayersOnceThenRetries)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer();
    // The first device checks the format; the second fails to open; the retry's third opens.
    int made = 0;
    // The counter is compared before it is raised, so just the device that finds it at 1, the
    // second one made, fails to open. Init makes no device under the default preferences, which is
    // why setting the hook after it still catches the first.
    rig.configureDevice = [&made](FakeAudioDevice& d) { d.openFailures = made++ == 1 ? 100 : 0; };
    ASSERT_EQ(rig.SetUp(), QZR_OK);
    EXPECT_EQ(rig.context.shutDown.stopAllOtherPlayers, 1);
    EXPECT_NE(rig.session->GetCurrentDevice(), nullptr);
    EXPECT_FALSE(rig.session->IsWritingDisabled());
}

TEST(AudioSessionSetupTest, APermanentFailureFailsAudioOnlyAndIsSilentOtherwise)
{
    // A failure that lasts is an error just for an audio-only player. Otherwise the session counts
    // as set up, with writing disabled and no current device, so that other playback can go on.
    // The count of 1 in both rounds shows that the other players are not stopped again after the
    // retry fails.
    for (bool audioOnly : {true, false}) {
        AudioSessionRig rig;
        rig.configureDevice = [](FakeAudioDevice& d) { d.openFailures = 100; };
        ASSERT_EQ(rig.Init(), QZR_OK);
        RecordingAudioPlayer* player = rig.AddPlayer();
        player->audioOnly = audioOnly;
        EXPECT_EQ(rig.SetUp(), audioOnly ? QZR_AUDIO_DRIVER : QZR_OK);
        EXPECT_EQ(rig.session->IsSetUp(), !audioOnly);
        EXPECT_EQ(rig.session->IsWritingDisabled(), !audioOnly);
        EXPECT_EQ(rig.session->GetCurrentDevice(), nullptr);
        EXPECT_EQ(rig.context.shutDown.stopAllOtherPlayers, 1);
    }
}

TEST(AudioSessionSetupTest, ReplaceAndRemoveAnOutsideDevice)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    auto* outside = new FakeAudioDevice;
    // The test keeps a reference of its own to both devices, so they can still be used after
    // Remove and are given back at the end.
    outside->AddRef();
    outside->volume = 40;
    auto* other = new FakeAudioDevice;
    other->AddRef();

    // The checks depend on the order of calls: Remove before any Replace is unexpected, and so is
    // a second Replace while one device is in place. Removing a device other than the one in place
    // is a bad parameter. The session also takes over the volume of the new device, here 40.
    EXPECT_EQ(rig.session->Replace(nullptr), QZR_POINTER);
    EXPECT_EQ(rig.session->Remove(outside), QZR_UNEXPECTED);
    EXPECT_EQ(rig.session->Replace(outside), QZR_OK);
    EXPECT_TRUE(rig.session->IsReplacedDevice());
    EXPECT_EQ(rig.session->GetSessionVolume(), 40);
    EXPECT_EQ(rig.session->Replace(other), QZR_UNEXPECTED);
    EXPECT_EQ(rig.session->Remove(other), QZR_INVALID_PARAMETER);

    rig.AddPlayer();
    ASSERT_EQ(rig.SetUp(), QZR_OK);
    EXPECT_EQ(rig.session->GetCurrentDevice(), static_cast<IQZAudioDevice*>(outside));
    EXPECT_EQ(rig.device, nullptr);  // no platform device was made
    EXPECT_EQ(rig.session->Remove(outside), QZR_FAIL);  // open
    EXPECT_EQ(rig.session->Remove(nullptr), QZR_POINTER);
    rig.session->Stop(rig.players[0], true);
    rig.players[0]->state = E_PLAYER_STOPPED;
    rig.session->Stop(rig.players[0], true);
    EXPECT_EQ(rig.session->Remove(outside), QZR_OK);
    EXPECT_FALSE(rig.session->IsReplacedDevice());
    outside->Release();
    other->Release();
}

TEST(AudioSessionSetupTest, OpaqueModeIsTakenOnce)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    IQZBuffer* data = nullptr;
    ASSERT_EQ(CreateBufferCCF(data, &rig.context), QZR_OK);
    // A refused call must not use up the single setting: the null name fails here, and "first" is
    // still accepted afterwards.
    EXPECT_FALSE(rig.session->SetOpaqueMode(nullptr, data));
    EXPECT_TRUE(rig.session->SetOpaqueMode("first", data));
    EXPECT_FALSE(rig.session->SetOpaqueMode("second", data));
    // The platform device takes no compressed audio: opening fails.
    rig.AddPlayer()->audioOnly = true;
    // The player is audio-only so that the failed opening comes back as an error. For any other
    // player SetUp would return QZR_OK and carry on without sound.
    EXPECT_EQ(rig.SetUp(), QZR_AUDIO_DRIVER);
    data->Release();
}

TEST(AudioSessionSetupTest, BlocksBecomeEightBitOrMonoForTheNegotiatedDevice)
{
    struct Case {
        uint16_t channels;
        uint16_t bits;
        std::vector<uint8_t> expected;
    };
    // Two frames: (0x1234, 0x7FFF), (-32768, 0).
    const std::vector<uint8_t> block = {0x34, 0x12, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00};
    // A mono device makes the session mix in mono already: only the bits are converted.
    const std::vector<Case> cases = {
        {1, 8, {0x92, 0xFF, 0x00, 0x80}},
        {1, 16, block},
        {2, 8, {0x92, 0xFF, 0x00, 0x80}},
        {2, 16, block},
    };
    // To 8 bits, a sample keeps its high byte, shifted to unsigned by adding 0x80: 0x1234 gives
    // 0x12 + 0x80 = 0x92, 0x7FFF gives 0xFF, -32768 gives 0x00 and 0 gives 0x80. Each case needs a
    // new rig, as the conversion follows from the format negotiated in SetUp.
    for (const Case& c : cases) {
        AudioSessionRig rig;
        rig.configureDevice = [&c](FakeAudioDevice& d) {
            d.acceptsFormat = [&c](const QZAudioFormat& f) { return f.uChannels == c.channels && f.uBitsPerSample == c.bits; };
        };
        ASSERT_EQ(rig.Init(), QZR_OK);
        rig.AddPlayer();
        ASSERT_EQ(rig.SetUp(), QZR_OK);
        IQZBuffer* buffer = nullptr;
        ASSERT_EQ(CreateBufferCCF(buffer, &rig.context), QZR_OK);
        buffer->Set(block.data(), static_cast<uint32_t>(block.size()));
        QZAudioData data{buffer, 0, 0};
        rig.session->ConvertTo8BitAndOrMono(data);
        // The conversion works in the same buffer and also has to shrink its size, from 8 bytes to
        // 4 for an 8-bit device. A stale size would bring old bytes into this comparison.
        EXPECT_EQ(std::vector<uint8_t>(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetSize()), c.expected)
            << c.channels << " channels, " << c.bits << " bits";
        buffer->Release();
    }
}

} // namespace
