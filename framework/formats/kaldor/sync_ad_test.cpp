// The advertisement logger: the schedule in the stream header, the ADSTART and ADEND lines as
// time syncs enter and leave the ads, overlaps, seeks and a source without information log.
#include "framework/formats/kaldor/sync_ad.h"

#include <gtest/gtest.h>

#include "framework/formats/kaldor/sync_renderer_test_fakes.h"

namespace {

// Syncs every 100 ms from the first time to the last, inclusive.
void SyncEvery100(SyncRendererHarness& h, uint32_t ulFrom, uint32_t ulTo)
{
    for (uint32_t t = ulFrom; t <= ulTo; t += 100)
        h.Sync(t);
}

TEST(SyncAdTest, SchedulesAreParsedInThrees)
{
    struct ScheduleCase {
        const char* text;
        std::vector<std::string> ads;
    };
    // The cases cover runs of separators, incomplete groups of one and two tokens, and text in
    // place of numbers. In the fourth, "start" and "len" both count as 0, and -5 plus 10 wraps
    // around to the end 5.
    const ScheduleCase cases[] = {
        {"0,10000,adA 15000,5000,adB", {"0-10000 adA", "15000-20000 adB"}},
        {"  5 ,, 10\n\nx  ", {"5-15 x"}},
        {"1,2,a 3,4", {"1-3 a"}},
        {"start,len,name -5,+10,b", {"0-0 name", "4294967291-5 b"}},
        {"", {}},
    };
    for (const ScheduleCase& c : cases) {
        std::vector<std::string> ads;
        for (const AdInfo& ad : SyncParseAdSchedule(c.text))
            ads.push_back(std::to_string(ad.ulStart) + "-" + std::to_string(ad.ulEnd) + " " + ad.name);
        EXPECT_EQ(ads, c.ads) << c.text;
    }
}

TEST(SyncAdTest, TheScheduleIsLoggedAsItPlays)
{
    struct TimelineCase {
        const char* what;
        const char* schedule;
        std::vector<std::string> log;
    };
    // With equal starts, both ads span 1000 to 1500: the first is current until 1500, when the
    // second has ended too and so is not logged. In the overlap, the second ad can start only at
    // 10000, when the first ends, yet its ADEND still shows the full 15000.
    const TimelineCase cases[] = {
        {"two ads", "0,10000,adA 15000,5000,adB",
         {"ADSTART adA", "ADEND adA,10000", "ADSTART adB", "ADEND adB,5000"}},
        {"equal starts", "1000,500,first 1000,500,second",
         {"ADSTART first", "ADEND first,500"}},
        {"overlap", "0,10000,one 5000,15000,two", {"ADSTART one", "ADEND one,10000", "ADSTART two", "ADEND two,15000"}},
        {"a trailing pair makes no ad", "0,1000,solo 2000,1000", {"ADSTART solo", "ADEND solo,1000"}},
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.what);
        SyncRendererHarness h;
        ASSERT_EQ(h.Start("application/x-qj-vendra", {}, c.schedule), QZR_OK);
        // The last ad of the cases ends at 20000, so the syncs have to run past that time for its
        // ADEND to appear.
        SyncEvery100(h, 0, 20100);
        EXPECT_EQ(h.stream->Source()->log, c.log);
    }
}

TEST(SyncAdTest, AdsStartAndEndAtTheirSyncs)
{
    SyncRendererHarness h;
    ASSERT_EQ(h.Start("application/x-qj-vendra", {}, "0,10000,adA 15000,5000,adB"), QZR_OK);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Stream1.Renderer.name"), "Ad logger");
    auto& log = h.stream->Source()->log;
    h.Sync(0);
    EXPECT_EQ(log, std::vector<std::string>{"ADSTART adA"});
    // One millisecond before the end the ad is still current, so nothing is added to the log.
    h.Sync(9999);
    EXPECT_EQ(log.size(), 1u);
    // A sync exactly at the end ends the ad and does not start it again.
    h.Sync(10000);
    EXPECT_EQ(log.back(), "ADEND adA,10000");
    h.Sync(10000);
    EXPECT_EQ(log.size(), 2u);
    // The sync comes 1000 ms after adB's start; an ad is entered at the first sync inside its
    // span, even when that is late.
    h.Sync(16000);
    EXPECT_EQ(log.back(), "ADSTART adB");
}

TEST(SyncAdTest, ASeekEndsTheCurrentAd)
{
    SyncRendererHarness h;
    ASSERT_EQ(h.Start("application/x-qj-vendra", {}, "0,10000,adA 15000,5000,adB"), QZR_OK);
    // The syncs stop at 3000, well inside adA, so the seek finds an ad open.
    SyncEvery100(h, 0, 3000);
    h.renderer->OnPreSeek(3000, 12000);
    h.renderer->OnPostSeek(3000, 12000);
    // The logged duration stays the scheduled one.
    EXPECT_EQ(h.stream->Source()->log, (std::vector<std::string>{"ADSTART adA", "ADEND adA,10000"}));
    // This stretch lies in the gap between adA's end at 10000 and adB's start at 15000, so the log
    // must not grow.
    SyncEvery100(h, 12000, 14900);
    EXPECT_EQ(h.stream->Source()->log.size(), 2u);
    h.Sync(15000);
    EXPECT_EQ(h.stream->Source()->log.back(), "ADSTART adB");
}

TEST(SyncAdTest, WithoutScheduleOrLogger)
{
    {
        SyncRendererHarness h;
        ASSERT_EQ(h.Start("application/x-qj-vendra"), QZR_OK);
        SyncEvery100(h, 0, 1000);
        EXPECT_TRUE(h.stream->Source()->log.empty());
    }
    {
        SyncRendererHarness h;
        // Both switches are set before Start, because the logger is looked up when the
        // sub-renderer is constructed and the registry when its statistics are initialized.
        h.stream->Source()->bLogger = false;
        h.context->bRegistry = false;
        ASSERT_EQ(h.Start("application/x-qj-vendra", {}, "0,100,ad"), QZR_OK);
        SyncEvery100(h, 0, 1000);
        EXPECT_TRUE(h.stream->Source()->log.empty());
        // The schedule is still parsed and kept without a logger; only the log lines are dropped.
        EXPECT_EQ(dynamic_cast<CSyncAd*>(h.renderer->SubRenderer())->Ads().size(), 1u);
        EXPECT_EQ(h.context->RegistryText("Player.Source0.Stream1.Renderer.name"), "<none>");
    }
}

}  // namespace
