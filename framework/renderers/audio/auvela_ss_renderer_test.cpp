// The multi-rate renderer: its plug-in entry, the unregistration queue by due time, the
// current sub-stream kept against near starts, and the cross-fade of a rate switch.
#include <gtest/gtest.h>

#include "framework/renderers/audio/auvela_ss_renderer.h"
#include "framework/engine/renderer_factories.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/auvela_renderer_rig.h"

namespace {

using audio_test::AuvelaMonoFields;
using SSRig = audio_test::AuvelaRendererRigOf<audio_test::TestAuvelaSSRenderer>;
using Queue = std::vector<std::pair<uint16_t, uint32_t>>;

// Two or three mono sub-streams at 8000 Hz; sub-stream k has rules 2k (beginning a super
// block) and 2k + 1.
QZRESULT StartMultiRate(SSRig& rig, uint16_t subStreams = 2)
{
    std::vector<AuvelaBytes> headers;
    std::vector<uint16_t> map, flags;
    for (uint16_t k = 0; k < subStreams; ++k) {
        headers.push_back(AuvelaHeaderV5(AuvelaMonoFields()));
        map.insert(map.end(), {k, k});
        flags.insert(flags.end(), {EW_RULE_FLAG_SUPER_BLOCK_START, 0});
    }
    return rig.Start(AuvelaMultiStreamHeader(map, headers), {{"Duration", 2000}}, flags);
}

TEST(AuvelaSSRendererTest, ThePlugInEntryMakesTheMultiRateRenderer)
{
    EXPECT_EQ(CAuvelaRendererFactory::CreateAuvelaRenderer(nullptr), QZR_FAIL);
    const QZRendererFactories saved = QZGetRendererFactories();
    InstallAuvelaRenderer();
    IUnknown* made = nullptr;
    ASSERT_EQ(EWRENDER_QZCREATEINSTANCE(made), QZR_OK);
    ASSERT_NE(made, nullptr);
    IQZRenderer* renderer = nullptr;
    EXPECT_EQ(made->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&renderer)), QZR_OK);
    EXPECT_NE(dynamic_cast<CAuvelaSSRenderer*>(renderer), nullptr);
    renderer->Release();
    EXPECT_EQ(made->Release(), 0u);
    QZGetRendererFactories() = saved;
}

TEST(AuvelaSSRendererTest, UnregistrationsWaitInDueOrder)
{
    SSRig rig;
    ASSERT_EQ(StartMultiRate(rig, 3), QZR_OK);
    auto* r = rig.renderer;
    ASSERT_TRUE(r->HasUnregisterQueue());
    for (uint16_t k = 0; k < 3; ++k)
        r->DoSyncRegister(k);
    // An entry due at or before the new time covers it; one due after is replaced.
    r->QueueUnregisterSync(1, 800);
    r->QueueUnregisterSync(1, 1000);
    EXPECT_EQ(r->UnregisterQueue(), (Queue{{1, 800}}));
    r->QueueUnregisterSync(1, EW_NO_TIME);
    EXPECT_EQ(r->UnregisterQueue(), Queue{});
    EXPECT_FALSE(rig.Stream(1).registered);
    r->DoSyncRegister(1);
    r->QueueUnregisterSync(0, 900);
    r->QueueUnregisterSync(2, 1100);
    r->QueueUnregisterSync(1, 1200);
    r->QueueUnregisterSync(1, 1000);
    EXPECT_EQ(r->UnregisterQueue(), (Queue{{0, 900}, {1, 1000}, {2, 1100}}));
    // Registering a sub-stream again takes it off the queue.
    r->DoSyncRegister(2);
    EXPECT_EQ(r->UnregisterQueue(), (Queue{{0, 900}, {1, 1000}}));
    r->QueueUnregisterSync(2, 1100);
    // Time syncs unregister exactly what is due, in due order.
    r->UnregisterTimeSyncs(950);
    EXPECT_EQ(r->UnregisterQueue(), (Queue{{1, 1000}, {2, 1100}}));
    EXPECT_FALSE(rig.Stream(0).registered);
    EXPECT_TRUE(rig.Stream(1).registered);
    r->UnregisterTimeSyncs(1000);
    EXPECT_FALSE(rig.Stream(1).registered);
    EXPECT_TRUE(rig.Stream(2).registered);
    // After the end of packets, the first time sync at the duration unregisters every sync.
    // After the end of packets, with every format done, the next time sync unregisters every
    // sync; before it nothing but what is due goes.
    r->DoSyncRegister(0);
    r->QueueUnregisterSync(0, 5000);
    r->UnregisterTimeSyncs(3000);
    EXPECT_TRUE(rig.Stream(0).registered);
    ASSERT_EQ(r->OnEndofPackets(), QZR_OK);
    r->UnregisterTimeSyncs(100);
    EXPECT_EQ(r->UnregisterQueue(), Queue{});
    for (size_t k = 0; k < 3; ++k)
        EXPECT_FALSE(rig.Stream(k).registered) << k;
}

TEST(AuvelaSSRendererTest, SingleRateStreamsUseTheOneSlot)
{
    SSRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    EXPECT_FALSE(rig.renderer->HasUnregisterQueue());
    rig.renderer->QueueUnregisterSync(0, 500);
    EXPECT_EQ(rig.renderer->QueuedUnregisterSubStream(), 0);
}

TEST(AuvelaSSRendererTest, TheCurrentSubStreamStaysUnlessAnotherStartsClearlyEarlier)
{
    struct Case {
        uint32_t otherFirst;
        uint16_t expected;
    };
    for (const Case& c : {Case{0, 0}, Case{1000 - 5, 0}, Case{1000 - 6, 1}}) {
        SSRig rig;
        ASSERT_EQ(StartMultiRate(rig), QZR_OK);
        // Playing: packets are only stored, nothing is written before the question.
        ASSERT_EQ(rig.renderer->OnTimeSync(0), QZR_OK);
        rig.FeedSuperBlocks(1000, 1, 0);
        rig.FeedSuperBlocks(c.otherFirst == 0 ? 1000 : c.otherFirst, 1, 2);
        uint16_t lowest = 0, active = 0;
        uint32_t start = 0, end = 0;
        rig.renderer->FindLowestStartTime(lowest, start, end, active);
        EXPECT_EQ(active, 2);
        EXPECT_EQ(lowest, c.expected) << c.otherFirst;
    }
}

TEST(AuvelaSSRendererTest, ACurrentSubStreamWithoutANextBlockIsNotCounted)
{
    SSRig rig;
    ASSERT_EQ(StartMultiRate(rig), QZR_OK);
    ASSERT_EQ(rig.renderer->OnTimeSync(0), QZR_OK);
    // Sub-stream 0 holds the dry notification and has begun a super block it cannot finish;
    // sub-stream 1 has a whole one.
    rig.Feed(1000, 0);
    rig.Feed(1040, 1);
    rig.Feed(1080, 1);
    rig.FeedSuperBlocks(1000, 1, 2);
    uint16_t lowest = 0, active = 0;
    uint32_t start = 0, end = 0;
    rig.renderer->FindLowestStartTime(lowest, start, end, active);
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(active, 1);
}

TEST(AuvelaSSRendererTest, ARateSwitchCrossFadesTheTwoStreams)
{
    SSRig rig;
    ASSERT_EQ(StartMultiRate(rig), QZR_OK);
    // The old sub-stream's packets up to 320 ms, the new one's from 160 ms, in time order.
    for (uint32_t t = 0; t < 640; t += 40) {
        if (t < 320)
            rig.Feed(t, (t / 40) % 4 == 0 ? 0 : 1);
        if (t >= 160)
            rig.Feed(t, ((t - 160) / 40) % 4 == 0 ? 2 : 3);
    }
    rig.DrainTo(640);
    ASSERT_EQ(rig.player->crossFades.size(), 1u);
    const auto& fade = rig.player->crossFades[0];
    EXPECT_EQ(fade.from, &rig.Stream(0));
    EXPECT_EQ(fade.to, &rig.Stream(1));
    EXPECT_GE(fade.duration, 6u);
    EXPECT_LE(fade.duration, 205u);
    // Both streams were written; the new sub-stream holds the dry notification at the end.
    EXPECT_FALSE(rig.Stream(0).writes.empty());
    EXPECT_FALSE(rig.Stream(1).writes.empty());
    EXPECT_EQ(rig.renderer->CurrentSubStream(), 1);
    EXPECT_EQ(rig.renderer->CrossFade(), nullptr);
}

TEST(AuvelaSSRendererTest, ASeekDropsTheCrossFadeAndKeepsTheDryNotification)
{
    SSRig rig;
    ASSERT_EQ(StartMultiRate(rig), QZR_OK);
    for (uint32_t t = 0; t < 640 && rig.player->crossFades.empty(); t += 40) {
        if (t < 320)
            rig.Feed(t, (t / 40) % 4 == 0 ? 0 : 1);
        if (t >= 160)
            rig.Feed(t, ((t - 160) / 40) % 4 == 0 ? 2 : 3);
    }
    ASSERT_EQ(rig.player->crossFades.size(), 1u);
    const auto* fade = rig.renderer->CrossFade();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->from, 0);
    EXPECT_EQ(fade->to, 1);
    // The new sub-stream's first block went out at 240 ms, where the old one's written audio
    // had got to; the old time range ends at 320: an 80 ms fade and 5 ms more.
    EXPECT_EQ(fade->endActual, 320u);
    EXPECT_EQ(rig.player->crossFades[0].duration, 85u);
    EXPECT_EQ(rig.player->crossFades[0].fromStart, 240u);
    const uint16_t holder = rig.renderer->CurrentSubStream();
    ASSERT_EQ(rig.renderer->OnPreSeek(200, 1000), QZR_OK);
    EXPECT_EQ(rig.renderer->CrossFade(), nullptr);
    EXPECT_EQ(rig.renderer->CurrentSubStream(), holder);
}

TEST(AuvelaSSRendererTest, WithoutTheCrossFadeServiceNoRecordStays)
{
    SSRig rig;
    rig.player->offersCrossFade = false;
    ASSERT_EQ(StartMultiRate(rig), QZR_OK);
    for (uint32_t t = 0; t < 640; t += 40) {
        if (t < 320)
            rig.Feed(t, (t / 40) % 4 == 0 ? 0 : 1);
        if (t >= 160)
            rig.Feed(t, ((t - 160) / 40) % 4 == 0 ? 2 : 3);
        EXPECT_EQ(rig.renderer->CrossFade(), nullptr) << t;
    }
    rig.DrainTo(640);
    EXPECT_TRUE(rig.player->crossFades.empty());
    EXPECT_EQ(rig.renderer->CurrentSubStream(), 1);
}

}  // namespace
