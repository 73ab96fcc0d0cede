#include "framework/renderers/audio/auvela_packet_feeder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/audio/auvela_feeder_bed.h"

namespace {

using audio_test::AuvelaFeederBed;
using Strings = std::vector<std::string>;

TEST(AuvelaPacketFeederTest, OneBlockSuperBlocksArePlacedAtOnce)
{
    AuvelaFeederBed bed(1);
    EXPECT_TRUE(bed.feeder->IsSynchronised());
    bed.Feed(0, true);
    EXPECT_TRUE(bed.bufs->IsISuperBlockFilled());
    EXPECT_EQ(bed.feeder->HeldPackets(), 0u);
}

TEST(AuvelaPacketFeederTest, PacketsAreHeldUntilThePatternShows)
{
    AuvelaFeederBed bed;
    bed.Feed(0, true);
    EXPECT_FALSE(bed.feeder->IsSynchronised());
    EXPECT_EQ(bed.feeder->HeldPackets(), 1u);
    EXPECT_EQ(bed.bufs->ICount(), 0u);
    // A lost packet after a held one does not show the pattern either.
    bed.Feed(40, false, true);
    EXPECT_FALSE(bed.feeder->IsSynchronised());
    bed.Feed(80, false);
    EXPECT_FALSE(bed.feeder->IsSynchronised());
    bed.Feed(120, false);
    EXPECT_TRUE(bed.feeder->IsSynchronised());
    EXPECT_FALSE(bed.feeder->SharedTimestamps());
    // The lost packet keeps its slot although the blocks before it were fed out already.
    EXPECT_EQ(bed.bufs->IFlags(), (std::vector<uint32_t>{0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(bed.bufs->IEnd(), 160u);
    EXPECT_TRUE(bed.bufs->IsISuperBlockFilled());
}

TEST(AuvelaPacketFeederTest, EqualFirstTimesShareTheSuperBlocksTime)
{
    AuvelaFeederBed bed;
    for (int k = 0; k < 4; ++k)
        bed.Feed(0, k == 0);
    EXPECT_TRUE(bed.feeder->SharedTimestamps());
    // The input super block is full, so the next one stays queued where its times show.
    for (int k = 0; k < 4; ++k)
        bed.Feed(160, k == 0);
    EXPECT_EQ(bed.Blocks(), (Strings{"160/4", "200/5", "240/6", "280/7"}));
}

TEST(AuvelaPacketFeederTest, APacketFarPastClosesTheSuperBlockAndOpensARange)
{
    AuvelaFeederBed bed;
    bed.FeedSuperBlock(0);
    bed.Feed(160, true);
    bed.Feed(200, false);
    // The super block ends at 320; 560 is the last time it still takes.
    bed.Feed(640, true);
    ASSERT_EQ(bed.feeder->Ranges().size(), 2u);
    // The placeholders take the ids after the last block's, so the super block's last slot
    // is filled.
    EXPECT_EQ(bed.Blocks(0), (Strings{"160/4", "200/5", "240/6/lost", "280/7/lost"}));
    EXPECT_EQ(bed.Blocks(1), (Strings{"640/8"}));
    ASSERT_EQ(bed.bufs->DeInterleaveData(), QZR_OK);
    bed.feeder->FillISuperBlock();
    EXPECT_TRUE(bed.bufs->IsISuperBlockFilled());
    EXPECT_EQ(bed.bufs->IFlags(), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}));
    // The drained range ends because a newer one exists.
    EXPECT_TRUE(bed.feeder->IsCurrentTimeRangeEnded());
    bed.feeder->SetupForNextTimeRange();
    EXPECT_EQ(bed.feeder->Ranges().size(), 1u);
}

TEST(AuvelaPacketFeederTest, HeldPacketsArePlacedBehindPlaceholdersOrDroppedWhenTooEarly)
{
    {
        // After a seek the feeder keeps its pattern; a stream that starts inside a super block
        // waits for the next start, which puts the held blocks in the slots before it.
        AuvelaFeederBed bed;
        bed.FeedSuperBlock(0);
        bed.bufs->DeInterleaveData();
        bed.feeder->Reset();
        bed.bufs->OnSeek();
        bed.Feed(1040, false);
        bed.Feed(1080, false);
        bed.Feed(1120, false);
        EXPECT_EQ(bed.feeder->HeldPackets(), 3u);
        bed.Feed(1160, true);
        EXPECT_EQ(bed.feeder->HeldPackets(), 0u);
        EXPECT_EQ(bed.bufs->IFlags(), (std::vector<uint32_t>{0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
        EXPECT_EQ(bed.Blocks(), (Strings{"1160/5"}));
    }
    {
        AuvelaFeederBed bed;
        bed.FeedSuperBlock(0);
        bed.bufs->DeInterleaveData();
        bed.feeder->Reset();
        bed.bufs->OnSeek();
        // More than 3 x F blocks before the next super-block start: dropped.
        bed.Feed(1040, false);
        bed.Feed(1080, false);
        bed.Feed(1680, true);
        EXPECT_EQ(bed.feeder->HeldPackets(), 0u);
        EXPECT_EQ(bed.bufs->IStart(), 1680u);
    }
}

TEST(AuvelaPacketFeederTest, TheHoldingListKeepsOnlyWhatPlacingCanUse)
{
    AuvelaFeederBed bed;
    bed.feeder->Reset();
    for (uint32_t k = 0; k < 40; ++k)
        bed.Feed(0, true, k % 2 == 1);
    // Never synchronised (every other packet lost): at most 3 x F packets are held.
    EXPECT_FALSE(bed.feeder->IsSynchronised());
    EXPECT_EQ(bed.feeder->HeldPackets(), bed.feeder->HoldingCap());
    EXPECT_EQ(bed.feeder->HoldingCap(), 12u);
}

TEST(AuvelaPacketFeederTest, ALossPutsPlaceholdersBeforeTheNextPacket)
{
    AuvelaFeederBed bed;
    bed.FeedSuperBlock(0);
    bed.Feed(160, true);
    bed.Feed(200, false);
    bed.feeder->LossOccured();
    bed.Feed(320, true);
    EXPECT_EQ(bed.Blocks(), (Strings{"160/4", "200/5", "240/6/lost", "280/7/lost", "320/8"}));
    // A lost packet handed in becomes a placeholder at the range's end.
    bed.Feed(0, false, true);
    EXPECT_EQ(bed.Blocks().back(), "360/9/lost");
}

TEST(AuvelaPacketFeederTest, TheDiscardMarkDropsDataUntilASuperBlockPassesIt)
{
    AuvelaFeederBed bed;
    EXPECT_FALSE(bed.feeder->DiscardTillEndOfCrossFade(500, false));
    EXPECT_EQ(bed.feeder->DiscardMark(), 500u);
    bed.Feed(160, true);
    bed.Feed(200, false);
    bed.Feed(320, true);
    EXPECT_EQ(bed.bufs->ICount(), 0u);
    bed.Feed(480, true);
    EXPECT_EQ(bed.feeder->DiscardMark(), 0xFFFFFFFFu);
    bed.Feed(520, false);
    EXPECT_EQ(bed.bufs->IStart(), 480u);
    EXPECT_EQ(bed.bufs->ICount(), 2u);
}

TEST(AuvelaPacketFeederTest, CrossFadeCutsOfTheCurrentRange)
{
    {
        AuvelaFeederBed bed;
        bed.FeedSuperBlock(0);
        bed.FeedSuperBlock(160);
        bed.FeedSuperBlock(320);
        // 200 lies in the range: the super block holding it stays, the rest goes.
        EXPECT_TRUE(bed.feeder->SetCrossFadeEndTime(200));
        EXPECT_EQ(bed.Blocks(), (Strings{"160/4", "200/5", "240/6", "280/7"}));
        EXPECT_TRUE(bed.feeder->Ranges().front()->GetRemoveAfterCrossFade());
        bed.feeder->SetupForNextTimeRange();
        EXPECT_TRUE(bed.feeder->Ranges().empty());
    }
    {
        AuvelaFeederBed bed;
        bed.FeedSuperBlock(0);
        bed.FeedSuperBlock(160);
        // After the range's last block: nothing to cut yet.
        EXPECT_TRUE(bed.feeder->SetCrossFadeEndTime(900));
        EXPECT_EQ(bed.Blocks().size(), 4u);
        // A discard inside the queued range drops the blocks before the time's super block.
        bed.FeedSuperBlock(320);
        EXPECT_TRUE(bed.feeder->DiscardTillEndOfCrossFade(330, false));
        EXPECT_EQ(bed.Blocks(), (Strings{"320/8", "360/9", "400/10", "440/11"}));
    }
}

TEST(AuvelaPacketFeederTest, ADrainedRangeEndsOnlyWithANewerRangeOrTheEndOfPackets)
{
    AuvelaFeederBed bed;
    bed.FeedSuperBlock(0);
    bed.Feed(160, true);
    bed.Feed(200, false);
    bed.bufs->DeInterleaveData();
    bed.feeder->FillISuperBlock();
    EXPECT_FALSE(bed.feeder->IsCurrentTimeRangeEnded());
    EXPECT_FALSE(bed.bufs->IsISuperBlockFilled());
    bed.feeder->OnEndOfPackets();
    bed.feeder->FillISuperBlock();
    EXPECT_TRUE(bed.feeder->IsCurrentTimeRangeEnded());
    // The partial super block is closed for decoding.
    EXPECT_TRUE(bed.bufs->IsISuperBlockFilled());
    EXPECT_FALSE(bed.feeder->IsActive());
}

TEST(AuvelaPacketFeederTest, ASuperBlockTooLongForItsSixteenBitsSaturates)
{
    // 10 bytes at 1 byte a minute: a block of 600 s, a super block of 40 minutes.
    AuvelaFeederBed bed(4, 1);
    ASSERT_GT(bed.param.usInterleaveFactor * bed.bufs->BlockDuration(), 65535.0);
    for (uint32_t t : {0u, 600000u, 1200000u, 1800000u})
        bed.Feed(t, t == 0);
    ASSERT_EQ(bed.feeder->Ranges().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(bed.Blocks(i), Strings{}) << i;
}

TEST(AuvelaTimeRangeTest, DiscardsAndRangeTests)
{
    const auto block = [](uint32_t t, bool begins) {
        auto* b = new _packetinfo;
        b->time = t;
        b->flags = begins ? EW_RULE_FLAG_SUPER_BLOCK_START : 0;
        return b;
    };
    CTimeRangeQueue range(160, 40.0, 4, false);
    EXPECT_TRUE(range.PacketForThisRange(5000));
    EXPECT_FALSE(range.TimeInRange(0));
    for (uint32_t t = 0; t <= 160; t += 40)
        range.Enqueue(block(t, t % 160 == 0));
    EXPECT_EQ(range.GetSuperBlockEnd(), 320u);
    EXPECT_TRUE(range.PacketForThisRange(560));
    EXPECT_FALSE(range.PacketForThisRange(561));
    EXPECT_TRUE(range.TimeInRange(320));
    EXPECT_FALSE(range.TimeInRange(321));
    // The last block begins a super block after the time: it goes.
    range.DiscardAfter(150);
    EXPECT_EQ(range.Size(), 4u);
    EXPECT_EQ(range.GetEndTime(), 160u);
    EXPECT_EQ(range.GetLastTime(), 160u);
    // Leading blocks go up to the super block that holds the time.
    range.DiscardBefore(100);
    EXPECT_EQ(range.Size(), 4u);
    range.DiscardBefore(170);
    EXPECT_EQ(range.Size(), 0u);
    EXPECT_EQ(range.GetStartTime(), 0xFFFFFFFFu);
    // A range that wraps past 2^32.
    CTimeRangeQueue wrapped(160, 40.0, 4, false);
    wrapped.Enqueue(block(0xFFFFFFF0u - 100, true));
    EXPECT_TRUE(wrapped.TimeInRange(10));
    EXPECT_TRUE(wrapped.TimeInRange(0xFFFFFFA0u));
    EXPECT_FALSE(wrapped.TimeInRange(100));
}

}  // namespace
