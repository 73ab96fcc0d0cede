// Steady-state mixing and rendering allocate nothing: a counting allocator watches PlayAudio
// with 1, 2 and 4 players on the stand-in device, and the platform device's render step.
#include <gtest/gtest.h>

#include <vector>

#include "framework/audio/audio_out_unit_device.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/audio/audio_session_rig.h"
#include "tests/support/counting_new.h"

namespace {

using audio_test::AudioSessionRig;
using audio_test::AudioSessionTestContext;

// Lets the session warm up first, then counts the allocations of 50 further blocks for each number
// of players.
TEST(AudioAllocationTest, PlayAudioAllocatesNothingPerBlockAfterTheFirst)
{
    {
        // The counter sees an allocation at all.
        counting_new::Window window;
        // The volatile pointer keeps the compiler from dropping the new and delete pair, which the
        // language otherwise lets it do.
        int* volatile p = new int(1);
        EXPECT_EQ(window.Count(), 1);
        delete p;
    }
    for (const int players : {1, 2, 4}) {
        AudioSessionRig rig;
        // The window counts whatever the fake device does too, so its recording of writes is
        // switched off.
        rig.configureDevice = [](audio_test::FakeAudioDevice& d) { d.recordsWrites = false; };
        ASSERT_EQ(rig.Init(), QZR_OK);
        for (int p = 0; p < players; ++p)
            rig.AddPlayer({static_cast<int16_t>(500 + p)});
        ASSERT_EQ(rig.Start(), QZR_OK);
        // The first blocks may size the session's buffers.
        ASSERT_EQ(rig.session->PlayAudio(2), QZR_OK);
        const int before = rig.device->writeCount;
        long allocations = 0;
        {
            counting_new::Window window;
            for (int i = 0; i < 50; ++i)
                rig.session->PlayAudio(1);
            // Read into a variable so that the checks run after the window has closed; their
            // failure messages may allocate.
            allocations = window.Count();
        }
        // Shows that every block reached the device; a session that did nothing would also
        // allocate nothing.
        EXPECT_EQ(rig.device->writeCount - before, 50) << players << " players";
        EXPECT_EQ(allocations, 0) << players << " players";
    }
}

// Drives the device's callback by hand, through the queued audio and on past its end.
TEST(AudioAllocationTest, TheRenderStepAllocatesNothing)
{
    // Installed before the device is created and removed only after the inner block has destroyed
    // the context.
    AudioOutputUnitTestComponent::install();
    {
        AudioSessionTestContext context;
        // The downcast relies on no factory being set, so that Create makes the platform device.
        auto* device = static_cast<CAudioOutOSX*>(CQZAudioDevice::Create(nullptr));
        device->AddRef();
        device->Init(&context);
        device->SetGranularity(50);
        QZAudioFormat format{2, 16, 44100, 8820};
        ASSERT_EQ(device->Open(&format, nullptr), QZR_OK);
        ASSERT_EQ(device->Resume(), QZR_OK);
        // Four writes of 4410 stereo frames queue 17640 frames, or 400 ms at 44100 Hz.
        std::vector<int16_t> samples(2 * 4410, 300);
        for (int i = 0; i < 4; ++i) {
            IQZBuffer* buffer = nullptr;
            CreateBufferCCF(buffer, &context);
            buffer->Set(reinterpret_cast<const uint8_t*>(samples.data()), static_cast<uint32_t>(samples.size() * 2));
            QZAudioData data{buffer, 0, 0};
            ASSERT_EQ(device->Write(&data), QZR_OK);
            // The test gives up its reference right after the write, so the device must keep hold
            // of what it still has to play.
            buffer->Release();
        }
        // The output is allocated ahead of the window. Both channels are interleaved in one
        // buffer, whose size is given in bytes, 2 for each sample.
        std::vector<int16_t> out(2 * kOutputUnitPeriodFrames);
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0].mNumberChannels = 2;
        list.mBuffers[0].mDataByteSize = static_cast<uint32_t>(out.size() * 2);
        list.mBuffers[0].mData = out.data();
        AudioTimeStamp stamp{};
        long allocations = 0;
        {
            counting_new::Window window;
            // Across buffers, then dry.
            for (int i = 0; i < 40; ++i) {
                stamp.mHostTime += 11609977;
                device->CoreAudioCallback(&stamp, &list);
            }
            allocations = window.Count();
        }
        EXPECT_EQ(allocations, 0);
        // Holds only if the 40 callbacks outrun the queued audio, so recheck it when either amount
        // changes.
        EXPECT_EQ(out[0], 0);  // dry by then: silence
        // Passing false closes by way of Drain instead of Reset.
        device->Close(false);
        device->Release();
    }
    AudioOutputUnitTestComponent::uninstall();
}

} // namespace
