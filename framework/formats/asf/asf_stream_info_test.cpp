#include <gtest/gtest.h>

#include "framework/formats/asf/asf_stream_info.h"
#include "framework/runtime/qz_packet.h"

namespace {

TEST(AsfStreamInfo, GroupFiguresComeFromItsSubStreams)
{
    CQZStreamInfo empty;
    EXPECT_EQ(empty.GetStreamType(), 0);
    EXPECT_EQ(empty.GetDelay(), 0u);
    EXPECT_EQ(empty.Init(0, 0), QZR_INVALID_PARAMETER);

    CQZStreamInfo group;
    ASSERT_EQ(group.Init(4, 3), QZR_OK);
    EXPECT_EQ(group.m_pRuleState->m_unGroupIndex, 4);
    EXPECT_EQ(group.m_pRuleState->m_unRuleCount, 6);
    const uint32_t rates[] = {32000, 96000, 64000};
    const uint32_t prerolls[] = {3000, 1000, 5000};
    const uint32_t delays[] = {40, 20, 60};
    const uint32_t durations[] = {9000, 12000, 3000};
    for (uint16_t i = 0; i < 3; ++i) {
        CQZSubStreamInfo& sub = group.m_pSubStreams[i];
        EXPECT_EQ(sub.m_ulAvgBitrate, 0u);
        sub.m_ulAvgBitrate = rates[i];
        sub.m_ulPreroll = prerolls[i];
        sub.m_ulDelay = delays[i];
        sub.m_ulDuration = durations[i];
        sub.m_ucStreamType = uint8_t(i + 2);
    }
    EXPECT_EQ(group.GetAvgBitrate(), 96000u);
    EXPECT_EQ(group.GetPreroll(), 5000u);
    EXPECT_EQ(group.GetDelay(), 20u);
    EXPECT_EQ(group.GetDuration(), 12000u);
    EXPECT_EQ(group.GetStreamType(), 2);

    // Queued packets are released with the queue.
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    pPacket->AddRef();
    group.m_PacketQueue.push_back(static_cast<IQZPacket*>(pPacket));
    group.ClearPacketQueue();
    EXPECT_TRUE(group.m_PacketQueue.empty());
    EXPECT_EQ(pPacket->Release(), 0u);
}

}  // namespace
