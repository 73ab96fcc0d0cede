#include "framework/runtime/available_bandwidth.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/binary_history_counter.h"

namespace {

std::vector<ABD_PROBPKT_INFO> Probe(uint32_t count, uint32_t size, uint32_t spacing, uint32_t firstArrival = 0)
{
    std::vector<ABD_PROBPKT_INFO> packets(count);
    for (uint32_t i = 0; i < count; ++i)
        packets[i] = ABD_PROBPKT_INFO{static_cast<uint8_t>(i), size, 0, firstArrival + i * spacing};
    return packets;
}

double Measure(std::vector<ABD_PROBPKT_INFO>& packets)
{
    std::vector<ABD_PROBPKT_INFO*> pointers;
    for (ABD_PROBPKT_INFO& p : packets)
        pointers.push_back(&p);
    return CalculateABD(0, 0, pointers.data(), static_cast<uint32_t>(pointers.size()));
}

TEST(CalculateABDTest, KilobitsPerSecondOverConsecutivePairs)
{
    auto packets = Probe(30, 1000, 10000);
    EXPECT_DOUBLE_EQ(Measure(packets), 800);

    auto wrapped = Probe(30, 1000, 10000, 0xFFFFFFFF - 50000);
    EXPECT_NEAR(Measure(wrapped), 800, 1e-9);

    auto gap = Probe(4, 1000, 10000);
    gap[2].seq = 7;
    gap[3].seq = 8;
    EXPECT_DOUBLE_EQ(Measure(gap), 800);

    auto single = Probe(1, 1000, 10000);
    EXPECT_EQ(Measure(single), 0);
    auto simultaneous = Probe(5, 1000, 0);
    EXPECT_EQ(Measure(simultaneous), 0);

    auto seqWrap = Probe(2, 1000, 10000);
    seqWrap[0].seq = 255;
    seqWrap[1].seq = 0;
    EXPECT_EQ(Measure(seqWrap), 0);
}

TEST(BinaryHistoryCounterTest, CountsTheLastThirtyTwoOutcomes)
{
    CQZBinaryHistoryCounter counter;
    EXPECT_EQ(counter.CountOnes(), 0u);
    for (int i = 0; i < 40; ++i)
        counter.AddEvent(i % 2 == 0);
    EXPECT_EQ(counter.CountOnes(), 16u);
    EXPECT_EQ(counter.m_ulHistory & 1u, 0u);
    for (int i = 0; i < 32; ++i)
        counter.AddEvent(true);
    EXPECT_EQ(counter.CountOnes(), 32u);
    counter.Reset();
    EXPECT_EQ(counter.CountOnes(), 0u);
    EXPECT_EQ(counter.m_bitCounts[0xFF], 8);
}

} // namespace
