// The platform device over the output unit's test component: the stream format it sets, the
// clock it measures from the render calls' host times, its queue, volume and time syncs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/audio/audio_out_unit_device.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/audio/audio_session_test_context.h"

namespace {

using audio_test::AudioSessionTestContext;

// Drives the output device over a test output unit and a host clock moved by hand, so that elapsed
// time and rendered frames are exact. The rig opens a device with a granularity of 50; a test
// writes PCM into its queue, renders as the unit would, and reads samples, time or play position
// back. The position follows the time stamps of the render calls, so the usual step is to advance
// the clock, render, then read. Time syncs come from the context's scheduler, which the tests pump
// by hand, and land in the recording response.
class RecordingDeviceResponse final : public IQZAudioDeviceResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioDeviceResponse), QZ_QI_ENTRY(IQZAudioDeviceResponse)};
        return QIFind(entries, iid, out);
    }
    // The counts are constants because the rig owns this object as a member, so no Release may
    // ever delete it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    QZRESULT OnTimeSync(uint32_t ulTime) override
    {
        times.push_back(ulTime);
        return QZR_OK;
    }
    std::vector<uint32_t> times;
};

// The test component, a host test clock, and an open device on it.
class AudioOutUnitDeviceRig {
public:
    // The default block of 8820 bytes is 50 ms of the format: 44100 frames of 4 bytes make 176400
    // bytes a second. The result of Open is kept, not asserted, since one test expects a failure.
    explicit AudioOutUnitDeviceRig(QZAudioFormat format = {2, 16, 44100, 8820})
    {
        AudioOutputUnitTestComponent::install();
        clock = std::make_shared<AudioTestClock>();
        setAudioHostTestClock(clock);
        // The cast is unchecked and needs Create to make a CAudioOutOSX here. The AddRef is the
        // reference the destructor gives back.
        device = static_cast<CAudioOutOSX*>(CQZAudioDevice::Create(nullptr));
        device->AddRef();
        device->Init(&context);
        device->SetGranularity(50);
        openResult = device->Open(&format, &response);
    }
    ~AudioOutUnitDeviceRig()
    {
        // The device goes while the clock, the component, the context and the response it was
        // given still stand. It is null when a test has already let it go.
        if (device)
            device->Release();
        setAudioHostTestClock(nullptr);
        AudioOutputUnitTestComponent::uninstall();
    }
    AudioOutUnitDeviceRig(const AudioOutUnitDeviceRig&) = delete;
    AudioOutUnitDeviceRig& operator=(const AudioOutUnitDeviceRig&) = delete;

    QZRESULT WriteSamples(const std::vector<int16_t>& samples)
    {
        IQZBuffer* buffer = nullptr;
        CreateBufferCCF(buffer, &context);
        buffer->Set(reinterpret_cast<const uint8_t*>(samples.data()), static_cast<uint32_t>(samples.size() * 2));
        QZAudioData data{buffer, 0, 0};
        const QZRESULT r = device->Write(&data);
        // This reference goes at once although the data is rendered later, so a queued block has
        // to live on a reference of the device's own.
        buffer->Release();
        return r;
    }
    // One render call of the frames, whose first frame plays now on the host clock.
    std::vector<int16_t> Render(uint32_t frames)
    {
        const std::vector<unsigned char> bytes =
            AudioOutputUnitTestComponent::render(device->GetOutputUnit(), frames, AudioGetCurrentHostTime());
        std::vector<int16_t> samples(bytes.size() / 2);
        if (!samples.empty())
            std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    uint32_t Time()
    {
        uint32_t ms = 0;
        device->GetCurrentAudioTime(ms);
        return ms;
    }

    AudioSessionTestContext context;
    RecordingDeviceResponse response;
    std::shared_ptr<AudioTestClock> clock;
    CAudioOutOSX* device = nullptr;
    QZRESULT openResult = QZR_FAIL;
};

TEST(AudioOutUnitDeviceTest, OpenSetsA16BitStreamOfTheFormat)
{
    struct Case {
        uint16_t channels;
        uint32_t expectedChannels;
    };
    // Zero channels open as mono. With 16-bit samples and one frame to a packet, frame and packet
    // are the same size: 4 bytes for stereo, 2 for mono. Opening alone leaves the unit stopped.
    for (const Case& c : {Case{2, 2}, Case{0, 1}}) {
        AudioOutUnitDeviceRig rig({c.channels, 16, 44100, 8820});
        ASSERT_EQ(rig.openResult, QZR_OK);
        const AudioStreamBasicDescription f = AudioOutputUnitTestComponent::streamFormat(rig.device->GetOutputUnit());
        EXPECT_EQ(f.mSampleRate, 44100.0);
        EXPECT_EQ(f.mFormatID, audioFourCharCode("lpcm"));
        EXPECT_EQ(f.mFormatFlags, 0x0Cu);
        EXPECT_EQ(f.mChannelsPerFrame, c.expectedChannels);
        EXPECT_EQ(f.mBytesPerFrame, 2 * c.expectedChannels);
        EXPECT_EQ(f.mBytesPerPacket, 2 * c.expectedChannels);
        EXPECT_EQ(f.mFramesPerPacket, 1u);
        EXPECT_EQ(f.mBitsPerChannel, 16u);
        EXPECT_FALSE(AudioOutputUnitTestComponent::isRunning(rig.device->GetOutputUnit()));
    }
}

TEST(AudioOutUnitDeviceTest, EightBitFormatsAreRefused)
{
    AudioOutUnitDeviceRig rig({2, 8, 44100, 4410});
    EXPECT_EQ(rig.openResult, QZR_AUDIO_DRIVER);
    const QZAudioFormat sixteen{2, 16, 44100, 0};
    const QZAudioFormat eight{2, 8, 44100, 0};
    EXPECT_EQ(rig.device->CheckFormat(&sixteen), QZR_OK);
    EXPECT_EQ(rig.device->CheckFormat(&eight), QZR_AUDIO_DRIVER);
}

TEST(AudioOutUnitDeviceTest, PauseFreezesResumeContinuesResetRestarts)
{
    AudioOutUnitDeviceRig rig;
    ASSERT_EQ(rig.openResult, QZR_OK);
    rig.device->Pause();
    rig.WriteSamples(std::vector<int16_t>(2 * 44100, 100));
    ASSERT_EQ(rig.device->Resume(), QZR_OK);
    EXPECT_TRUE(AudioOutputUnitTestComponent::isRunning(rig.device->GetOutputUnit()));
    // Ten steps of 10 ms and one more render put the last time stamp at 100 ms. The eleven renders
    // take 4851 of the 44100 queued frames, so the queue does not run dry.
    for (int i = 0; i < 10; ++i) {
        rig.Render(441);
        rig.clock->advance(0.01);
    }
    rig.Render(441);
    EXPECT_EQ(rig.Time(), 100u);
    ASSERT_EQ(rig.device->Pause(), QZR_OK);
    rig.clock->advance(0.5);
    EXPECT_EQ(rig.Time(), 100u);
    EXPECT_EQ(rig.Render(441).size(), 0u);  // stopped: no render calls
    // The half second spent paused must not count: the time is still 100 after Resume, and 20 ms
    // more before the next render make it 120, not 620.
    rig.device->Resume();
    EXPECT_EQ(rig.Time(), 100u);
    rig.clock->advance(0.02);
    rig.Render(441);
    EXPECT_EQ(rig.Time(), 120u);
    rig.device->Reset();
    EXPECT_EQ(rig.Time(), 0u);
    EXPECT_EQ(rig.device->GetQueuedBufferCount(), 0u);
}

TEST(AudioOutUnitDeviceTest, RunningDryAdvancesOnlyByWhatPlayed)
{
    AudioOutUnitDeviceRig rig;
    // Full volume lets the samples come out as written; the starting volume of 75 would scale
    // them.
    rig.device->SetVolume(100);
    rig.device->Pause();
    rig.device->Resume();
    const uint64_t start = rig.device->GetPlayPosition();
    rig.WriteSamples(std::vector<int16_t>(500, 7));  // 1000 bytes
    const std::vector<int16_t> out = rig.Render(1024);  // a 4096-byte request
    // 1000 bytes are 250 frames of 4 bytes, and 250 / 44100 s is 5668934 ns. The other 774 frames
    // of the request are silence and add nothing.
    EXPECT_EQ(rig.device->GetPlayPosition() - start, 5668934u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[499], 7);
    EXPECT_EQ(out[500], 0);
    rig.clock->advance(1.0);
    rig.Render(1024);
    EXPECT_EQ(rig.device->GetPlayPosition() - start, 5668934u);
    // Data again: the clock goes on from where it stopped.
    rig.WriteSamples(std::vector<int16_t>(2 * 4410, 7));
    // The first render with data leaves the position alone; the next, 50 ms later, adds exactly
    // 50000000 ns. Together they take 2048 of the 4410 frames, so there is no second underflow.
    rig.Render(1024);
    EXPECT_EQ(rig.device->GetPlayPosition() - start, 5668934u);
    rig.clock->advance(0.05);
    rig.Render(1024);
    EXPECT_EQ(rig.device->GetPlayPosition() - start, 5668934u + 50000000u);
}

// The time counts the sound played, not the silence the unit plays while the queue is dry: from
// the first sounding frame when the first block comes late, and standing still through an
// underflow in the middle, to go on from there without a jump. Each step moves the host clock on
// by 10 ms (but the first), writes frames when it has any, renders a 10 ms period and reads the
// time.
TEST(AudioOutUnitDeviceTest, TheTimeCountsSoundNotTheSilenceOfADryQueue)
{
    struct Step {
        uint32_t writeFrames;
        uint32_t expectedMs;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // While sound plays, the time is the start of the period just rendered: the first sounding
    // period reads 0, the next 10. When the queue runs dry after 220 frames, the reading moves
    // from 20 by 4.988 ms and is cut to 24. It stays there through step 6, which writes again, and
    // reads 34 one step later.
    const std::vector<Case> cases = {
        {"a late first block",
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {441 * 4, 0}, {0, 10}, {0, 20}, {0, 30}}},
        // 3 periods and 220 frames: the fourth period plays 220 frames (4.988 ms), then none.
        {"an underflow in the middle",
         {{441 * 3 + 220, 0}, {0, 10}, {0, 20}, {0, 24}, {0, 24}, {0, 24}, {441 * 3, 24}, {0, 34}, {0, 44}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioOutUnitDeviceRig rig;
        ASSERT_EQ(rig.openResult, QZR_OK);
        rig.device->Pause();
        ASSERT_EQ(rig.device->Resume(), QZR_OK);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (i > 0)
                rig.clock->advance(0.01);
            if (c.steps[i].writeFrames)
                rig.WriteSamples(std::vector<int16_t>(2 * c.steps[i].writeFrames, 100));
            rig.Render(441);
            EXPECT_EQ(rig.Time(), c.steps[i].expectedMs) << "step " << i;
        }
    }
}

TEST(AudioOutUnitDeviceTest, OnlyWholeFramesAreCopiedAndTheVolumeApplies)
{
    AudioOutUnitDeviceRig rig;
    rig.device->Pause();
    rig.device->Resume();
    // 1001 bytes: 250 frames and a byte that is dropped with its buffer.
    std::vector<uint8_t> odd(1001, 0);
    for (size_t i = 0; i + 1 < 1000; i += 2) {
        const int16_t v = 1000;
        std::memcpy(odd.data() + i, &v, 2);
    }
    odd[1000] = 0x55;
    IQZBuffer* buffer = nullptr;
    CreateBufferCCF(buffer, &rig.context);
    buffer->Set(odd.data(), 1001);
    QZAudioData data{buffer, 0, 0};
    rig.device->Write(&data);
    buffer->Release();
    rig.WriteSamples(std::vector<int16_t>(200, 2000));
    rig.device->SetVolume(100);
    // 350 frames take the 250 whole frames of the odd buffer and the 100 of the next. Were the odd
    // byte carried over, every sample from 500 on would be shifted by a byte.
    const std::vector<int16_t> full = rig.Render(350);
    EXPECT_EQ(full[499], 1000);
    EXPECT_EQ(full[500], 2000);  // the next buffer starts on a frame
    EXPECT_EQ(full[699], 2000);
    rig.WriteSamples(std::vector<int16_t>(20, 2000));
    // The volume is set after the write and still applies, so the scaling happens at render: 2000
    // at 50 gives 1000. At 0 the data is silenced but still taken from the queue, which ends
    // empty.
    rig.device->SetVolume(50);
    EXPECT_EQ(rig.Render(10)[0], 1000);
    rig.WriteSamples(std::vector<int16_t>(20, 2000));
    rig.device->SetVolume(0);
    EXPECT_EQ(rig.Render(10)[0], 0);
    EXPECT_EQ(rig.device->GetQueuedBufferCount(), 0u);
}

TEST(AudioOutUnitDeviceTest, VolumeIsAFractionOfOne)
{
    AudioOutUnitDeviceRig rig;
    EXPECT_EQ(rig.device->GetVolume(), 75);
    EXPECT_TRUE(rig.device->InitVolume(0, 100));
    rig.device->SetVolume(150);
    EXPECT_EQ(rig.device->GetVolume(), 100);
}

TEST(AudioOutUnitDeviceTest, AWriteWithoutDataIsRefused)
{
    AudioOutUnitDeviceRig rig;
    QZAudioData empty{nullptr, 0, 0};
    EXPECT_EQ(rig.device->Write(&empty), QZR_AUDIO_DRIVER);
    EXPECT_EQ(rig.device->Write(nullptr), QZR_AUDIO_DRIVER);
}

TEST(AudioOutUnitDeviceTest, TimeSyncsEveryHalfGranularityAlsoWhilePaused)
{
    AudioOutUnitDeviceRig rig;
    rig.device->Pause();
    rig.device->Resume();
    // Resume reports one time at once; dropping it leaves just the scheduled syncs to count.
    rig.response.times.clear();
    rig.WriteSamples(std::vector<int16_t>(2 * 4410, 1));
    EXPECT_TRUE(rig.device->IsTimeSyncPending());
    // Half the granularity of 50 is 25 ms: nothing after 20, the first sync at 25, and four more
    // in the next 100 ms, five in all.
    rig.context.Pump(20);
    EXPECT_TRUE(rig.response.times.empty());
    rig.context.Pump(5);
    EXPECT_EQ(rig.response.times.size(), 1u);
    rig.context.Pump(100);
    EXPECT_EQ(rig.response.times.size(), 5u);
    rig.device->Pause();
    rig.context.Pump(100);
    EXPECT_EQ(rig.response.times.size(), 5u);  // paused: the syncs run and report nothing
    EXPECT_TRUE(rig.device->IsTimeSyncPending());
    rig.device->Resume();
    EXPECT_EQ(rig.response.times.size(), 6u);  // one at once
    EXPECT_EQ(rig.device->Close(true), QZR_OK);
    EXPECT_FALSE(rig.device->IsTimeSyncPending());
    rig.context.Pump(100);
    EXPECT_EQ(rig.response.times.size(), 6u);
}

TEST(AudioOutUnitDeviceTest, ADeviceLetGoWithoutCloseIsNotCalledByItsTimeSync)
{
    AudioOutUnitDeviceRig rig;
    rig.WriteSamples(std::vector<int16_t>(2 * 4410, 1));
    ASSERT_TRUE(rig.device->IsTimeSyncPending());
    // The device goes with a sync still in the scheduler. The null pointer keeps the rig from
    // releasing it a second time.
    rig.device->Release();
    rig.device = nullptr;
    rig.context.Pump(100);  // under the address sanitizer, a call would be caught here
    EXPECT_TRUE(rig.response.times.empty());
}

TEST(AudioOutUnitDeviceTest, PauseResumeAndCloseReportTheUnitsFailures)
{
    AudioOutUnitDeviceRig rig;
    // Each failNext is armed right before the step that has to meet the failure.
    AudioOutputUnitTestComponent::failNext("stop");
    EXPECT_EQ(rig.device->Pause(), QZR_AUDIO_DRIVER);
    AudioOutputUnitTestComponent::failNext("start");
    EXPECT_EQ(rig.device->Resume(), QZR_AUDIO_DRIVER);
    AudioOutputUnitTestComponent::failNext("dispose");
    EXPECT_EQ(rig.device->Close(true), QZR_AUDIO_DRIVER);
    // The failed dispose still leaves the device closed, so a second Close succeeds and the Open
    // below gets as far as initializing a unit.
    EXPECT_EQ(rig.device->Close(true), QZR_OK);
    AudioOutputUnitTestComponent::failNext("initialize");
    const QZAudioFormat format{2, 16, 44100, 0};
    EXPECT_EQ(rig.device->Open(&format, &rig.response), QZR_AUDIO_DRIVER);
}

} // namespace
