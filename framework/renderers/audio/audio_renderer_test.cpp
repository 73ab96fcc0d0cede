// The base audio renderer with the PCM test format and recording audio streams: dropping,
// frame stamping, preroll and write-ahead, dry notifications with rebuffer reports, refused
// writes, format changes, statistics and the life cycle.
#include "framework/renderers/audio/audio_renderer.h"

#include <gtest/gtest.h>

#include "framework/renderers/audio/audio_renderer_test_rig.h"
#include "framework/runtime/client_registry.h"

namespace {

using audio_test::AudioRendererRig;
using Strings = std::vector<std::string>;

// A packet can be dropped for two separate reasons here: it arrives between OnPreSeek and
// OnPostSeek, or while the velocity is not 100. A dropped packet must leave no trace in the
// format's queue or in the write position.
TEST(AudioRendererTest, PacketsDuringASeekOrAtAnotherVelocityAreDropped)
{
    AudioRendererRig rig;
    ASSERT_EQ(rig.Start(), QZR_OK);
    rig.renderer->OnPreSeek(0, 1000);
    rig.Feed(1000, 20);
    // The queue is checked as well as the writes: a packet merely held back during the seek would
    // come out after OnPostSeek.
    EXPECT_EQ(rig.renderer->format->QueuedPackets(), 0u);
    EXPECT_TRUE(rig.Stream().writes.empty());
    rig.renderer->OnPostSeek(0, 1000);
    rig.Feed(1000, 20);
    EXPECT_EQ(rig.Writes(), Strings{"1000/2"});
    rig.renderer->SetVelocity(150, false, false);
    rig.Feed(1020, 20);
    // The request runs to 1040 while the audio written ends at 1020, yet the answer is QZR_OK: at
    // another velocity a shortage is neither filled nor answered with QZR_WOULD_BLOCK.
    EXPECT_EQ(rig.renderer->OnDryNotification(1020, 20), QZR_OK);
    EXPECT_EQ(rig.Writes(), Strings{"1000/2"});
    EXPECT_EQ(rig.renderer->GetVelocity(), 150);
    rig.renderer->SetVelocity(100, false, false);
    rig.Feed(1020, 20);
    // The last write still ended at 1020, so the packet fed again at velocity 100 continues it and
    // carries 0 instead of 2.
    EXPECT_EQ(rig.Writes(), (Strings{"1000/2", "1020/0"}));
}

// In the recorded writes the number after the slash is 2 for a frame placed by its time and 0 for
// one that simply follows the audio before it.
TEST(AudioRendererTest, FramesWithin5MsContinueAndOthersAreTimed)
{
    AudioRendererRig rig;
    ASSERT_EQ(rig.Start(), QZR_OK);
    for (uint32_t t : {0u, 20u, 44u, 70u})
        rig.Feed(t, 20);
    rig.renderer->OnPreSeek(90, 1000);
    rig.renderer->OnPostSeek(90, 1000);
    rig.Feed(1000, 20);
    // The engine's offset moves packet times onto the player's timeline.
    rig.Feed(2000, 20, 500);
    // The frame at 44 starts 4 ms after the end at 40 and still goes on untimed. The one at 70
    // starts more than 5 ms after the frame before it, so it is timed, as are the first frame
    // after the seek and the jump to 1500.
    EXPECT_EQ(rig.Writes(), (Strings{"0/2", "20/0", "44/0", "70/2", "1000/2", "1500/2"}));
    // At 8000 Hz mono a millisecond is 8 samples, so a frame at 20 ms must begin with sample 160
    // of the ramp. This shows that the right audio was written and not only the right time.
    EXPECT_EQ(rig.Stream().writes[1].firstSample, 20 * 8);
    // AdjustTimestamp takes the offset from the packet time: 2000 - 500 = 1500, and 20 ms of audio
    // end at 1520.
    EXPECT_EQ(rig.renderer->GetLastWriteEnd(), 1520u);
    EXPECT_EQ(rig.renderer->format->resets, 2);
}

// A missing preroll and a preroll of 0 both become 2000. Larger values are kept up to and
// including 7500, and 9000 is cut to that.
TEST(AudioRendererTest, PrerollIsDefaultedCutAndWrittenBack)
{
    struct Case {
        const char* name;
        std::optional<uint32_t> preroll;
        uint32_t expected;
    };
    const Case cases[] = {
        {"none", std::nullopt, 2000}, {"0", 0u, 2000}, {"3000", 3000u, 3000}, {"7500", 7500u, 7500}, {"9000", 9000u, 7500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRendererRig rig;
        if (c.preroll)
            ASSERT_EQ(rig.Start({{"Preroll", *c.preroll}}), QZR_OK);
        else
            ASSERT_EQ(rig.Start(), QZR_OK);
        EXPECT_EQ(rig.renderer->GetPreroll(), c.expected);
        uint32_t written = 0;
        // The header is read back because the renderer stores the value it settled on there, even
        // when the header came without the property.
        EXPECT_EQ(rig.header->GetPropertyULONG32("Preroll", written), QZR_OK);
        EXPECT_EQ(written, c.expected);
    }
}

TEST(AudioRendererTest, ATimeSyncWritesUpToTheWriteAheadLimitUnlessSimpleCore)
{
    for (uint32_t simpleCore : {0u, 1u}) {
        SCOPED_TRACE(simpleCore);
        AudioRendererRig rig;
        ASSERT_EQ(rig.Start({{"SimpleCore", simpleCore}}), QZR_OK);
        // This first time sync has to come before the packets: it moves the renderer to PLAYING.
        // Before that, each packet would be written as it arrives and the check for no writes
        // below would fail.
        rig.renderer->OnTimeSync(0);
        EXPECT_EQ(rig.renderer->GetState(), AUDIO_RENDERER_PLAYING);
        for (uint32_t t = 0; t < 400; t += 20)
            rig.Feed(t, 20);
        // During playback packets are only queued.
        EXPECT_TRUE(rig.Stream().writes.empty());
        rig.renderer->OnTimeSync(0);
        // Twenty packets of 20 ms are queued. The default limit of 200 ms stops the normal case
        // after 10 frames, while SimpleCore writes all 400 ms in one sync.
        EXPECT_EQ(rig.Stream().writes.size(), simpleCore ? 20u : 10u);
        rig.renderer->OnTimeSync(0);
        // The sync time is still 0, yet the other 10 frames are written. The limit ends the
        // writing of one sync; it is not a fixed ceiling on how far the stream may run ahead of
        // the sync time.
        EXPECT_EQ(rig.Stream().writes.size(), 20u);
    }
}

TEST(AudioRendererTest, DryNotificationsWriteWhatIsMissingOrReportARebuffer)
{
    AudioRendererRig rig;
    ASSERT_EQ(rig.Start(), QZR_OK);
    // Waiting for data: nothing.
    EXPECT_EQ(rig.renderer->OnDryNotification(0, 20), QZR_OK);
    rig.Feed(0, 20);
    rig.renderer->OnTimeSync(0);
    rig.Feed(20, 20);
    rig.Feed(40, 20);
    // 5 ms are written ahead of 15: nothing.
    EXPECT_EQ(rig.renderer->OnDryNotification(15, 10), QZR_OK);
    EXPECT_EQ(rig.Writes(), Strings{"0/2"});
    // One frame a call until the request is covered.
    EXPECT_EQ(rig.renderer->OnDryNotification(16, 10), QZR_OK);
    // At 16 only 4 ms are left before the end at 20, so the renderer writes. The request runs to
    // 26, and the single frame from 20 to 40 covers it, so the packet at 40 stays queued.
    EXPECT_EQ(rig.Writes(), (Strings{"0/2", "20/0"}));
    // Running out before 75: a rebuffer, reported again with every such notification.
    EXPECT_EQ(rig.renderer->OnDryNotification(45, 30), QZR_WOULD_BLOCK);
    EXPECT_EQ(rig.Writes(), (Strings{"0/2", "20/0", "40/0"}));
    // This asks for the same end, 56 + 19 = 75. With 60 as the end of the audio, 4 ms are left; at
    // 55 there would be 5 ms and the notification would do nothing.
    EXPECT_EQ(rig.renderer->OnDryNotification(56, 19), QZR_WOULD_BLOCK);
    EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0", "1,0"}));
    // A write that reaches the target ends it.
    rig.Feed(60, 20);
    rig.Feed(80, 20);
    // The sync writes the queued frames at 60 and 80, which takes the end past the target of 75
    // and so brings the closing "1,1".
    rig.renderer->OnTimeSync(60);
    EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0", "1,0", "1,1"}));

    // At a seek.
    rig.renderer->OnPreSeek(100, 500);
    rig.renderer->OnPostSeek(100, 500);
    rig.Feed(500, 20);
    EXPECT_EQ(rig.renderer->OnDryNotification(516, 30), QZR_WOULD_BLOCK);
    rig.renderer->OnPreSeek(520, 1000);
    rig.renderer->OnPostSeek(520, 1000);
    // The seek from 100 found no open rebuffer and added no report. The one from 520 closes the
    // rebuffer opened at 516, whose target of 546 belongs to the timeline being left.
    EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0", "1,0", "1,1", "1,0", "1,1"}));

    // At end of packets, after which nothing is reported any more.
    rig.Feed(1000, 20);
    EXPECT_EQ(rig.renderer->OnDryNotification(1016, 30), QZR_WOULD_BLOCK);
    rig.renderer->OnEndofPackets();
    // Nothing is left to write and the request runs to 1050, but after the end of packets running
    // out is the normal finish, so the answer is QZR_OK instead of QZR_WOULD_BLOCK.
    EXPECT_EQ(rig.renderer->OnDryNotification(1020, 30), QZR_OK);
    EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0", "1,0", "1,1", "1,0", "1,1", "1,0", "1,1"}));
    EXPECT_EQ(rig.renderer->format->flushes.back(), true);
}

TEST(AudioRendererTest, NothingIsAskedBeforeTheStreamStarts)
{
    // With the start at 5000 and the default preroll of 2000, notifications before 3000 are
    // ignored; 2999 is the last such time.
    AudioRendererRig rig;
    ASSERT_EQ(rig.Start({{"Delay", 5000}}), QZR_OK);
    rig.Feed(5000, 20);
    rig.renderer->OnTimeSync(0);
    // The count is taken after the sync, so the comparison at the end of the test sees only what
    // the dry notifications wrote.
    const size_t written = rig.Stream().writes.size();
    // Not yet within the preroll of the start at 5000.
    EXPECT_EQ(rig.renderer->OnDryNotification(2999, 20), QZR_OK);
    // Within the preroll but before the start: decoded, yet no rebuffer for running out.
    EXPECT_EQ(rig.renderer->OnDryNotification(5025, 20), QZR_WOULD_BLOCK);
    AudioRendererRig early;
    ASSERT_EQ(early.Start({{"Delay", 5000}}), QZR_OK);
    early.Feed(3000, 20);
    early.renderer->OnTimeSync(0);
    // The time 3100 is inside the preroll and past the audio, which ends at 3020. Running out
    // before the start at 5000 is not treated as a shortage, so the answer is QZR_OK and no report
    // is made.
    EXPECT_EQ(early.renderer->OnDryNotification(3100, 20), QZR_OK);
    EXPECT_TRUE(early.engineStream->reports.empty());
    EXPECT_EQ(rig.Stream().writes.size(), written);
}

// A stream without the second interface still hears of the rebuffer, through the plain one.
TEST(AudioRendererTest, RebufferReportsReachAStreamWithoutTheSecondInterface)
{
    // The start is done step by step, without the rig's Start, so that StartStream can be given
    // another engine stream. That stream's flag is set first, so the renderer meets it without the
    // second interface from the beginning.
    AudioRendererRig rig;
    auto* plain = new audio_test::RecordingEngineStream;
    plain->AddRef();
    plain->answersStream2 = false;
    ASSERT_EQ(rig.renderer->InitPlugin(rig.platform), QZR_OK);
    ASSERT_EQ(rig.renderer->StartStream(plain, rig.player), QZR_OK);
    rig.header = rig.NewHeader({});
    ASSERT_EQ(rig.renderer->OnHeader(rig.header), QZR_OK);
    rig.Feed(0, 20);
    rig.renderer->OnTimeSync(0);
    EXPECT_EQ(rig.renderer->OnDryNotification(16, 30), QZR_WOULD_BLOCK);
    // The "stream" prefix marks a report that came through the plain interface; reports through
    // the second one are recorded as a bare "1,0".
    EXPECT_EQ(plain->reports, (Strings{"stream 1,0"}));
    EXPECT_TRUE(rig.engineStream->reports.empty());
    // The test keeps its own reference until after EndStream, so the stream object outlives the
    // renderer's use of it.
    rig.renderer->EndStream();
    plain->Release();
}

TEST(AudioRendererTest, RefusedWritesAreRetimedClippedOrDiscarded)
{
    // In each step heldEnd is the end of the audio the stream claims to hold, and refusals lists
    // the results of its next writes in order. The renderer's reaction depends on where the
    // refused frame lies relative to heldEnd.
    AudioRendererRig rig;
    ASSERT_EQ(rig.Start(), QZR_OK);
    rig.Feed(0, 20);
    auto& stream = rig.Stream();

    // A gap before the frame: written again as timed.
    stream.heldEnd = 10;
    stream.refusals = {QZR_LATE_PACKET};
    rig.Feed(20, 20);
    // The frame at 20 first goes out as a continuation. The stream holds audio only up to 10, so
    // the same frame is sent again, now placed by its time.
    EXPECT_EQ(rig.Writes(), (Strings{"0/2", "20/0", "20/2"}));
    EXPECT_EQ(stream.writes[2].result, QZR_OK);

    // Refused again as timed: given up.
    stream.heldEnd = 30;
    stream.refusals = {QZR_LATE_PACKET, QZR_LATE_PACKET};
    rig.Feed(45, 20);
    EXPECT_EQ(rig.Writes(), (Strings{"0/2", "20/0", "20/2", "45/0", "45/2"}));
    // The frame at 45 was given up, so the write end must stay at 40; moving it to 65 would claim
    // audio the stream never took.
    EXPECT_EQ(rig.renderer->GetLastWriteEnd(), 40u);

    // The stream already holds the frame's start: the rest goes on from its end.
    stream.heldEnd = 70;
    stream.refusals = {QZR_OVERLAPPED_PACKET};
    rig.Feed(60, 20);
    ASSERT_EQ(stream.writes.size(), 7u);
    EXPECT_EQ(stream.writes[6].time, 70u);
    // Of the frame from 60 to 80 only the part after 70 is left: 10 ms of 8 samples with 2 bytes
    // each make 160 bytes.
    EXPECT_EQ(stream.writes[6].bytes, 160u);
    EXPECT_EQ(stream.writes[6].firstSample, 70 * 8);
    EXPECT_EQ(rig.renderer->GetLastWriteEnd(), 80u);

    // A frame wholly behind the stream's end: older queued packets go too.
    rig.renderer->OnTimeSync(0);
    rig.Feed(80, 20);
    rig.Feed(100, 20);
    rig.Feed(140, 20);
    stream.heldEnd = 140;
    stream.refusals = {QZR_OVERLAPPED_PACKET};
    rig.renderer->OnDryNotification(80, 20);
    // The refused frame ends at 100 and the queued packet at 100 ends at 120, both before 140.
    // Only the packet at 140 is still of use and stays queued.
    EXPECT_EQ(rig.renderer->format->QueuedPackets(), 1u);
    // The request now runs to 80 + 70 = 150, past the 140 the stream holds, so the remaining
    // packet has to be written.
    rig.renderer->OnDryNotification(80, 70);
    EXPECT_EQ(rig.Writes().back(), "140/2");
}

TEST(AudioRendererTest, ATimeSyncWritesOnPastAFrameTheStreamRefused)
{
    AudioRendererRig rig;
    ASSERT_EQ(rig.Start(), QZR_OK);
    // Playback starts before the packets come, so that all four are queued and the refusal happens
    // inside the time sync below.
    rig.renderer->OnTimeSync(0);
    for (uint32_t t = 0; t < 80; t += 20)
        rig.Feed(t, 20);
    // The first frame lies wholly behind what the stream holds: it is given up, and the
    // frames after it are still written in the same time sync.
    auto& stream = rig.Stream();
    stream.heldEnd = 25;
    stream.refusals = {QZR_OVERLAPPED_PACKET};
    rig.renderer->OnTimeSync(0);
    ASSERT_GE(stream.writes.size(), 2u);
    EXPECT_EQ(stream.writes[0].result, QZR_OVERLAPPED_PACKET);
    // All 80 ms fit within the 200 ms limit, so one sync is enough. Had it stopped at the refused
    // frame, the rest would have waited for another call.
    EXPECT_EQ(rig.renderer->GetLastWriteEnd(), 80u);
}

TEST(AudioRendererTest, AFormatChangeSwitchesToACompatibleSlotOrANewOne)
{
    // Each formatAt entry holds from its time on: mono at the start, stereo from 40, mono again
    // from 80. The length given to Feed counts mono audio, so 40 stands for 640 bytes, which is 20
    // ms in stereo.
    AudioRendererRig rig;
    rig.renderer->configureFormat = [](audio_test::PcmTestFormat& format) {
        format.formatAt[40] = {2, 16, 8000, 0};
        format.formatAt[80] = {1, 16, 8000, 0};
    };
    ASSERT_EQ(rig.Start(), QZR_OK);
    // The stereo packets hold 20 ms of two channels.
    for (uint32_t t = 0; t < 120; t += 20)
        rig.Feed(t, t == 40 || t == 60 ? 40 : 20);
    // Three audio streams are made, but the renderer keeps two slots, since the third stream
    // replaces the first one in slot 0.
    ASSERT_EQ(rig.streams.size(), 3u);
    EXPECT_EQ(rig.renderer->GetStreamCount(), 2u);
    EXPECT_EQ(rig.Writes(0), (Strings{"0/2", "20/0"}));
    EXPECT_EQ(rig.Stream(1).format.uChannels, 2);
    // The frame at 40 follows directly on the audio before it, yet it is timed: the first write
    // into a fresh stream has nothing there to continue.
    EXPECT_EQ(rig.Writes(1), (Strings{"40/2", "60/0"}));
    // Back to mono: slot 0 was compatible and takes a new stream.
    EXPECT_EQ(rig.renderer->GetCurrentStreamIndex(), 0u);
    EXPECT_EQ(rig.Stream(2).format.uChannels, 1);
    EXPECT_EQ(rig.Writes(2), (Strings{"80/2", "100/0"}));
    // Each switch takes the renderer off the stream it leaves, so that only the current stream
    // asks it for audio.
    EXPECT_EQ(rig.Stream(0).dryRemovals, 1);
    EXPECT_EQ(rig.Stream(1).dryRemovals, 1);
    EXPECT_EQ(rig.Stream(2).sink, static_cast<IQZDryNotification*>(rig.renderer));
}

TEST(AudioRendererTest, AFormatThatCannotChangeKeepsItsStream)
{
    AudioRendererRig rig;
    rig.renderer->configureFormat = [](audio_test::PcmTestFormat& format) {
        format.canChange = false;
        format.formatAt[20] = {2, 16, 8000, 0};
    };
    ASSERT_EQ(rig.Start(), QZR_OK);
    rig.Feed(0, 20);
    rig.Feed(20, 20);
    // The decoded format does turn to stereo at 20, but with canChange false the renderer opens no
    // second stream and goes on writing into the first.
    EXPECT_EQ(rig.streams.size(), 1u);
    EXPECT_EQ(rig.Writes(), (Strings{"0/2", "20/0"}));
}

TEST(AudioRendererTest, StatisticsGoToTheRegistry)
{
    AudioRendererRig rig;
    // Both calls need a started stream; before that they must fail with QZR_UNEXPECTED.
    EXPECT_EQ(rig.renderer->InitializeStatistics(5), QZR_UNEXPECTED);
    EXPECT_EQ(rig.renderer->UpdateStatistics(), QZR_UNEXPECTED);
    ASSERT_EQ(rig.Start(), QZR_OK);
    QZClientRegistry* registry = rig.platform->Registry();
    const uint32_t id = registry->AddComp("Stream0");
    ASSERT_EQ(rig.renderer->InitializeStatistics(id), QZR_OK);
    // The base GetCodecName returns nullptr, and the renderer's name is published as CodecName in
    // its place.
    for (const auto& [name, text] : {std::pair{"Name", "Basic Audio"}, {"CodecName", "Basic Audio"}}) {
        IQZBuffer* buffer = nullptr;
        ASSERT_EQ(registry->GetStrByName((std::string("Stream0.") + name).c_str(), buffer), QZR_OK) << name;
        EXPECT_STREQ(reinterpret_cast<const char*>(buffer->GetBuffer()), text);
        buffer->Release();
    }
    for (const auto& [name, value] : {std::pair{"Channels", 1}, {"SamplesPerSec", 8000}, {"BitsPerSample", 16}}) {
        int32_t got = 0;
        ASSERT_EQ(registry->GetIntByName((std::string("Stream0.") + name).c_str(), got), QZR_OK) << name;
        EXPECT_EQ(got, value) << name;
    }
    EXPECT_EQ(rig.renderer->UpdateStatistics(), QZR_OK);
}

TEST(AudioRendererTest, IdentityAndInterfaces)
{
    AudioRendererRig rig;
    ASSERT_EQ(rig.Start(), QZR_OK);
    bool multiple = false;
    const char* description = nullptr;
    const char* copyright = nullptr;
    const char* moreInfo = nullptr;
    uint32_t version = 0;
    EXPECT_EQ(rig.renderer->GetPluginInfo(multiple, description, copyright, moreInfo, version), QZR_OK);
    EXPECT_TRUE(multiple);
    EXPECT_STREQ(description, "Tessolan Audio Renderer Plugin");
    EXPECT_EQ(version, 0xA0000000u);
    const char** types = nullptr;
    uint32_t granularity = 0;
    rig.renderer->GetRendererInfo(types, granularity);
    EXPECT_STREQ(types[0], "audio/NULL");
    // The MIME list ends with a null pointer, which is how a reader finds its end.
    EXPECT_EQ(types[1], nullptr);
    EXPECT_EQ(granularity, 100u);
    EXPECT_STREQ(rig.renderer->GetUpgradeMimeType(), "audio/NULL");
    EXPECT_STREQ(rig.renderer->GetRendererName(), "Basic Audio");
    EXPECT_TRUE(rig.renderer->IsInterruptSafe());
    IQZPlaybackVelocityCaps* caps = nullptr;
    // IQZPlaybackVelocity is answered by QueryInterface below, but its capabilities are not: a
    // caller must be ready for QZR_NOTIMPL here.
    EXPECT_EQ(rig.renderer->QueryVelocityCaps(caps), QZR_NOTIMPL);
    // IQZValues is the odd one in this list: CAudioRenderer does not derive from it but keeps an
    // inner object, m_pInnerValues. Each successful query hands out a reference, which the loop
    // gives back.
    for (const GUID* iid : {&IID_IUnknown, &IID_IQZPlugin, &IID_IQZRenderer, &IID_IQZStatistics, &IID_IQZInterruptSafe,
                            &IID_IQZDryNotification, &IID_IQZPlaybackVelocity, &IID_IQZValues}) {
        IUnknown* got = nullptr;
        EXPECT_EQ(rig.renderer->QueryInterface(*iid, reinterpret_cast<void**>(&got)), QZR_OK);
        if (got)
            got->Release();
    }
    IUnknown* none = nullptr;
    EXPECT_EQ(rig.renderer->QueryInterface(IID_IQZBuffer, reinterpret_cast<void**>(&none)), QZR_NOINTERFACE);
}

TEST(AudioRendererTest, NoticesBeforeAHeaderDoNothingAndEndStreamTwiceIsHarmless)
{
    AudioRendererRig rig;
    ASSERT_EQ(rig.renderer->InitPlugin(rig.platform), QZR_OK);
    ASSERT_EQ(rig.renderer->StartStream(rig.engineStream, rig.player), QZR_OK);
    rig.Feed(0, 20);
    EXPECT_EQ(rig.renderer->OnTimeSync(0), QZR_OK);
    EXPECT_EQ(rig.renderer->OnPreSeek(0, 100), QZR_OK);
    EXPECT_EQ(rig.renderer->OnDryNotification(0, 20), QZR_OK);
    EXPECT_EQ(rig.renderer->OnEndofPackets(), QZR_OK);
    // StartStream alone makes no audio stream; that waits for OnHeader, which brings the format.
    EXPECT_TRUE(rig.streams.empty());

    AudioRendererRig started;
    ASSERT_EQ(started.Start(), QZR_OK);
    started.Feed(0, 20);
    EXPECT_EQ(started.renderer->EndStream(), QZR_OK);
    EXPECT_EQ(started.renderer->EndStream(), QZR_OK);
    // The second EndStream calls RemovePlayerAudioStreams again, so an override of it must cope
    // with being run twice.
    EXPECT_EQ(started.renderer->removeCalls, 2);
    EXPECT_EQ(started.Stream().sink, nullptr);
    // A dry notification may still arrive after the stream has ended; it must find nothing to do
    // and answer QZR_OK.
    EXPECT_EQ(started.renderer->OnDryNotification(20, 20), QZR_OK);
    EXPECT_EQ(started.renderer->GetState(), AUDIO_RENDERER_STOPPED);
}

TEST(AudioRendererTest, HeaderFailuresLeaveNoFormatAndNoSlot)
{
    AudioRendererRig rig;
    // Here the audio stream's own initialisation fails. The error comes back unchanged, and
    // neither the format object nor a slot for the stream may remain.
    rig.nextInitResults = {QZR_FAIL};
    EXPECT_EQ(rig.Start(), QZR_FAIL);
    EXPECT_EQ(rig.renderer->GetFormatObject(), nullptr);
    EXPECT_EQ(rig.renderer->GetStreamCount(), 0u);
    AudioRendererRig tooFast;
    // These values mean 96000 * 8 * 4 = 3072000 bytes a second. This header is turned down before
    // an audio stream is made, unlike the failure above.
    EXPECT_EQ(tooFast.Start({{"SamplesPerSecond", 96000}, {"Channels", 8}, {"BitsPerSample", 32}}), QZR_FAIL);
    EXPECT_EQ(tooFast.renderer->GetFormatObject(), nullptr);
    EXPECT_TRUE(tooFast.streams.empty());
}

}  // namespace
