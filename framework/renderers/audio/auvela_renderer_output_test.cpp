// The Auvela renderer's output pacing: gaps, dry requests, write recovery, the latest times,
// time-sync registration and buffering.
#include "framework/renderers/audio/auvela_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "tests/support/audio/auvela_renderer_rig.h"

namespace {

using audio_test::AuvelaRendererRig;
using Strings = std::vector<std::string>;

// A live source the renderer knows only through the stream-source face.
class LiveStreamSource final : public IQZStreamSource {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStreamSource), QZ_QI_ENTRY(IQZStreamSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~LiveStreamSource() = default;
    bool IsLive() override { return true; }
    uint16_t GetStreamCount() override { return 0; }
    QZRESULT GetStream(uint16_t, IUnknown*& pStream) override
    {
        pStream = nullptr;
        return QZR_FAIL;
    }
};

// Concealment output of the fake codec carries an even first sample.
bool IsConcealment(const audio_test::AuvelaRecordingStream::WriteRecord& w)
{
    return (w.firstSample & 1) == 0;
}

TEST(AuvelaRendererOutputTest, ALiveSourceStartsTheRenderersTimeAtItsFirstPacket)
{
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "not live");
        AuvelaRendererRig rig;
        auto* source = new LiveStreamSource;
        source->AddRef();
        if (live)
            rig.engineStream->source = source;
        ASSERT_EQ(rig.StartMono(), QZR_OK);
        rig.FeedSuperBlocks(60000, 1);
        EXPECT_EQ(rig.renderer->Delay(), live ? 60000u : 0u);
        rig.engineStream->source = nullptr;
        source->Release();
    }
}

TEST(AuvelaRendererOutputTest, AGapIsFilledWithLostAudioBeforeTheNextBlock)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    rig.FeedSuperBlocks(0, 1);
    // Far enough past to open a new time range.
    rig.FeedSuperBlocks(800, 1);
    rig.DrainTo(1000);
    const auto& writes = rig.Stream().writes;
    ASSERT_EQ(writes.size(), 4u + 16u + 4u);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].time, 40 * i) << i;
        EXPECT_EQ(IsConcealment(writes[i]), i >= 4 && i < 20) << i;
    }
    EXPECT_EQ(writes[4].type, 0u);
    EXPECT_EQ(rig.errors->Count("Gap from 800 on 0(1) to 160 on 0 -- write loss"), 1u);
}

// A damaged time stamp an hour ahead is stepped over: the next block follows the audio written, with no
// hour of concealment before it.
TEST(AuvelaRendererOutputTest, AGapTooLongToConcealIsSteppedOver)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    rig.FeedSuperBlocks(0, 1);
    rig.FeedSuperBlocks(3600000, 1);
    rig.DrainTo(320);
    const auto& writes = rig.Stream().writes;
    ASSERT_EQ(writes.size(), 8u);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].time, 40 * i) << i;
        EXPECT_FALSE(IsConcealment(writes[i])) << i;
    }
    EXPECT_EQ(rig.errors->Count("Gap from 3600000 on 0 to 160 too long to conceal -- stepping over it"), 1u);
    EXPECT_EQ(rig.errors->Count("Gap from"), 1u) << "no loss written";
}

TEST(AuvelaRendererOutputTest, AStartWithinFiveMillisecondsIsContiguous)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    rig.FeedSuperBlocks(0, 1);
    rig.DrainTo(160);
    ASSERT_EQ(rig.renderer->LatestActualTime(), 160u);
    // The next range starts 3 ms after the written audio on the presentation's timeline.
    for (uint32_t k = 0; k < 4; ++k)
        rig.Feed(401 + 40 * k, k == 0 ? 0 : 1, false, 238);
    rig.DrainTo(320);
    const auto& writes = rig.Stream().writes;
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[4].time, 160u);
    EXPECT_FALSE(IsConcealment(writes[4]));
    EXPECT_EQ(rig.errors->Count("Gap from"), 0u);
}

TEST(AuvelaRendererOutputTest, DryRequestsOutsideTheStreamWriteNothing)
{
    {
        AuvelaRendererRig rig;
        ASSERT_EQ(rig.StartMono(), QZR_OK);
        EXPECT_EQ(rig.renderer->OnDryNotification(0, 100), QZR_OK);
        EXPECT_TRUE(rig.Stream().writes.empty());
    }
    {
        AuvelaRendererRig rig;
        ASSERT_EQ(rig.StartMono({{"Delay", 5000}}), QZR_OK);
        rig.renderer->OnTimeSync(0);
        rig.FeedSuperBlocks(0, 2);
        EXPECT_EQ(rig.renderer->OnDryNotification(1000, 100), QZR_OK);
        EXPECT_TRUE(rig.Stream().writes.empty());
        EXPECT_EQ(rig.renderer->OnDryNotification(4900, 100), QZR_OK);
        EXPECT_FALSE(rig.Stream().writes.empty());
    }
}

TEST(AuvelaRendererOutputTest, ALateDryRequestFirstJumpsAhead)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    rig.renderer->OnTimeSync(0);
    rig.FeedSuperBlocks(0, 4);
    rig.renderer->OnDryNotification(0, 10);
    ASSERT_EQ(rig.renderer->LatestStreamTime(), 40u);
    rig.renderer->OnDryNotification(300, 10);
    EXPECT_EQ(rig.errors->Count("Behind on stream 0's skipping ahead to 300"), 1u);
    EXPECT_GE(rig.renderer->LatestStreamTime(), 300u);
    // Within 5 ms of the written audio there is no jump.
    const uint32_t latest = rig.renderer->LatestStreamTime();
    rig.renderer->OnDryNotification(latest + 5, 10);
    EXPECT_EQ(rig.errors->Count("Behind on stream"), 1u);
}

TEST(AuvelaRendererOutputTest, RefusedWritesAreRetriedOrGivenUp)
{
    {
        // Audio services without a factory: a non-contiguous block goes again as timed, three
        // times at most, then it is dropped.
        AuvelaRendererRig rig;
        rig.streamsHaveFactory = false;
        ASSERT_EQ(rig.StartMono(), QZR_OK);
        EXPECT_TRUE(rig.renderer->Flags() & CAuvelaRenderer::kNoStreamFactory);
        rig.renderer->OnTimeSync(0);
        rig.FeedSuperBlocks(0, 2);
        rig.Stream().refusals = {QZR_NONCONTIGUOUS_PACKET, QZR_NONCONTIGUOUS_PACKET, QZR_NONCONTIGUOUS_PACKET};
        EXPECT_EQ(rig.renderer->OnDryNotification(0, 40), QZR_WOULD_BLOCK);
        EXPECT_EQ(rig.renderer->OnDryNotification(0, 40), QZR_OK);
        // The priming write of the first packet, then three tries of block 0, then block 40.
        EXPECT_EQ(rig.Stream().Writes(), (Strings{"0/1", "0/2", "0/2", "0/2", "40/2"}));
    }
    {
        // Another failure: the switch back is pending, and the next dry request serves it first.
        AuvelaRendererRig rig;
        rig.streamsHaveFactory = false;
        ASSERT_EQ(rig.StartMono(), QZR_OK);
        rig.renderer->OnTimeSync(0);
        rig.FeedSuperBlocks(0, 2);
        rig.Stream().refusals = {QZR_FAIL};
        rig.renderer->OnDryNotification(0, 40);
        EXPECT_EQ(rig.renderer->PendingSubStream(), 0);
        EXPECT_EQ(rig.renderer->OnTimeSync(40), QZR_OK);
        EXPECT_EQ(rig.Stream().writes.size(), 2u);
        rig.renderer->OnDryNotification(40, 40);
        EXPECT_EQ(rig.renderer->PendingSubStream(), 0xFFFF);
        EXPECT_EQ(rig.errors->Count("PreviousDryNot(0):"), 1u);
        EXPECT_GT(rig.Stream().writes.size(), 2u);
    }
}

TEST(AuvelaRendererOutputTest, TheStreamsExpectedTimeDecidesAfterARefusal)
{
    struct Case {
        const char* name;
        uint32_t heldEnd;
        Strings writes;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"ahead of the stream", 0, {"40/2", "40/2"}, "skipping AS stream 0's time ahead to 40"},
        {"inside the block", 60, {"40/2", "60/2"}, "A little bit behind on stream 0's clip buffer to 60"},
        {"past the block", 500, {"40/2"}, "A lot behind on stream 0's skipping ahead to 500"},
    };
    for (const Case& c : cases) {
        AuvelaRendererRig rig;
        ASSERT_EQ(rig.StartMono(), QZR_OK);
        rig.renderer->OnTimeSync(0);
        rig.FeedSuperBlocks(40, 2);
        rig.Stream().refusals = {QZR_FAIL};
        rig.Stream().heldEnd = c.heldEnd;
        rig.renderer->OnDryNotification(40, 10);
        const Strings all = rig.Stream().Writes();
        EXPECT_EQ(Strings(all.begin(), all.begin() + long(std::min(all.size(), c.writes.size()))), c.writes) << c.name;
        EXPECT_EQ(rig.errors->Count(c.line), 1u) << c.name;
        EXPECT_EQ(rig.Stream().probes, 1) << c.name;
    }
}

TEST(AuvelaRendererOutputTest, ThePreciseLatestTimeWraps)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    IQZBuffer* buffer = nullptr;
    CreateSizedBufferCCF(buffer, rig.platform, 640, true, 0);
    QZAudioData record{buffer, 0xFFFFFFF0u, 2};
    uint32_t duration = 0;
    double precise = 0;
    rig.renderer->CalculateMaxTimeStamp(0, record, 0xFFFFFFF0u, &duration, &precise);
    EXPECT_EQ(duration, 40u);
    EXPECT_DOUBLE_EQ(precise, 40.0);
    EXPECT_DOUBLE_EQ(rig.renderer->LatestPreciseTime(), 24.0);
    EXPECT_EQ(rig.renderer->LatestStreamTime(), 24u);
    EXPECT_EQ(rig.renderer->LatestActualTime(), 24u);
    buffer->Release();
}

TEST(AuvelaRendererOutputTest, AfterTheEndOfPacketsThereIsNoBuffering)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    rig.renderer->OnTimeSync(0);
    rig.FeedSuperBlocks(0, 1);
    rig.Feed(160, 0);
    rig.renderer->OnEndofPackets();
    EXPECT_EQ(rig.renderer->OnDryNotification(0, 1000), QZR_OK);
    // The last super block closed at the end: its slots that never came are concealed.
    EXPECT_EQ(rig.Stream().writes.size(), 8u);
    EXPECT_TRUE(IsConcealment(rig.Stream().writes.back()));
    EXPECT_TRUE(rig.engineStream->reports.empty());
    EXPECT_TRUE(rig.renderer->Flags() & CAuvelaRenderer::kDone);
}

TEST(AuvelaRendererOutputTest, ATimeSyncAtTheDurationUnregistersTheQueuedSync)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono({{"Duration", 1000}}), QZR_OK);
    rig.renderer->OnTimeSync(0);
    rig.FeedSuperBlocks(0, 3);
    ASSERT_TRUE(rig.Stream().registered);
    rig.renderer->QueueUnregisterSync(0, 50000);
    rig.renderer->OnEndofPackets();
    rig.renderer->OnTimeSync(999);
    EXPECT_TRUE(rig.Stream().registered);
    rig.renderer->OnTimeSync(1000);
    EXPECT_FALSE(rig.Stream().registered);
    EXPECT_EQ(rig.renderer->QueuedUnregisterSubStream(), 0xFFFF);
    // Each written block's actual time went to the registered sync.
    EXPECT_EQ(rig.Stream().fudged.front(), 0u);
}

TEST(AuvelaRendererOutputTest, ADryOutEntersBufferingAndPacketsLeaveIt)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    rig.renderer->OnTimeSync(0);
    rig.FeedSuperBlocks(0, 1);
    EXPECT_EQ(rig.renderer->OnDryNotification(0, 400), QZR_WOULD_BLOCK);
    EXPECT_TRUE(rig.renderer->Flags() & CAuvelaRenderer::kBuffering);
    EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0"}));
    EXPECT_EQ(rig.errors->Count("Entering Buffering on stream 0"), 1u);
    // Packets up to a second (the preroll is less) past the current time leave it.
    rig.FeedSuperBlocks(160, 5);
    EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0"}));
    rig.FeedSuperBlocks(960, 1);
    EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0", "1,1"}));
    EXPECT_FALSE(rig.renderer->Flags() & CAuvelaRenderer::kBuffering);
}

// While the player stands for a rebuffer it tells the renderer it is buffering; the renderer then writes
// each packet's audio as it comes, so its formats hold nothing. The audio written a second past the
// current time still ends the rebuffer, with super blocks of four packets and of one.
TEST(AuvelaRendererOutputTest, ARebufferWhileThePlayerStandsEndsASecondAhead)
{
    for (const uint16_t factor : {uint16_t(4), uint16_t(1)}) {
        SCOPED_TRACE(factor);
        AuvelaRendererRig rig;
        AuvelaV5Fields fields = audio_test::AuvelaMonoFields();
        fields.interleaveFactor = factor;
        if (factor == 1)
            fields.interleaverId = "genr";
        ASSERT_EQ(rig.Start(AuvelaHeaderV5(fields)), QZR_OK);
        rig.renderer->OnTimeSync(0);
        rig.FeedSuperBlocks(0, 1);
        EXPECT_EQ(rig.renderer->OnDryNotification(0, 400), QZR_WOULD_BLOCK);
        rig.renderer->OnBuffering(2, 0);
        rig.FeedSuperBlocks(160, 5);
        EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0"}));
        rig.FeedSuperBlocks(960, 2);
        EXPECT_EQ(rig.engineStream->reports, (Strings{"1,0", "1,1"}));
        EXPECT_FALSE(rig.renderer->Flags() & CAuvelaRenderer::kBuffering);
    }
}

TEST(AuvelaRendererOutputTest, SeekingRestartsAtTheTarget)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    rig.renderer->OnTimeSync(0);
    rig.FeedSuperBlocks(0, 2);
    rig.renderer->OnDryNotification(0, 100);
    rig.renderer->OnPreSeek(100, 4000);
    EXPECT_EQ(rig.renderer->LatestStreamTime(), 0xFFFFFFFFu);
    EXPECT_FALSE(rig.Stream().registered);
    // Packets between the two notices are ignored.
    rig.FeedSuperBlocks(200, 1);
    rig.renderer->OnPostSeek(100, 4000);
    const size_t before = rig.Stream().writes.size();
    rig.FeedSuperBlocks(4000, 2);
    EXPECT_TRUE(rig.Stream().registered);
    rig.renderer->OnDryNotification(4000, 100);
    ASSERT_GT(rig.Stream().writes.size(), before);
    EXPECT_EQ(rig.Stream().writes[before].time, 4000u);
    EXPECT_EQ(rig.Stream().writes[before].type, 2u);
}

}  // namespace
