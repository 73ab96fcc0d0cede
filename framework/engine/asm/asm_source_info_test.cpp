// The source record's measurements and rates: loss windows, loss reports, the acceleration
// buffer, TCP's floor, unregistered records, the delivery history and upshift probes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/bandwidth_test_fixture.h"
#include "tests/support/engine/fake_net_interfaces.h"

namespace engine_test {
namespace {

class SourceRecordTest : public BandwidthTest {
protected:
    // A registered source of one stream of fixed bandwidth, its record sending at the rate.
    ScriptedNetworkSource* Sending(uint32_t ulFixed, uint32_t ulRate)
    {
        ScriptedNetworkSource* source = Registered({Stream(1, {}, ulFixed)});
        ASMSourceInfo* record = Record(source);
        record->m_ulSubscribedBandwidth = ulFixed;
        record->m_ulMaximumBandwidth = ulFixed;
        record->m_ulDeliveryRate = ulRate;
        return source;
    }
    // One loss window of 100 packets of which lost were lost, closed by the last packet.
    void LossWindow(ScriptedNetworkSource* source, uint32_t ulLost)
    {
        for (uint32_t i = 0; i < 99 - ulLost; ++i)
            source->transport->Deliver(1000);
        if (ulLost)
            source->transport->Lose(ulLost);
        Advance(3001);
        source->transport->Deliver(1000);
    }
};

TEST_F(SourceRecordTest, LossWindowsLowerTheCeilingAndCountCleanWindows)
{
    struct Case {
        const char* pszName;
        uint32_t ulFixed, ulRate, ulSaved, ulLost;
        // The ceiling the loss gives (the estimate follows it), 0: unchanged.
        uint32_t ulLowered;
        uint32_t ulCleanBefore, ulCleanAfter;
    } cases[] = {
        {"10 percent lowers by 10 percent", 40000, 100000, 0, 10, 90000, 4, 0},
        {"not below 1.05 x subscribed", 40000, 44000, 0, 10, 42000, 0, 0},
        {"15 percent at most", 40000, 100000, 0, 19, 85000, 0, 0},
        {"25 percent lowers any source to 85 percent", 40000, 100000, 50000, 25, 85000, 0, 0},
        {"not below 1.05 x the minimum", 90000, 100000, 0, 25, 94500, 0, 0},
        {"3 percent changes nothing and resets the counter", 40000, 100000, 0, 3, 0, 4, 0},
        {"1 percent is a clean window", 40000, 100000, 0, 1, 0, 4, 5},
        {"a saved rate keeps 10 percent from lowering", 40000, 100000, 50000, 10, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ScriptedNetworkSource* source = Sending(c.ulFixed, c.ulRate);
        Record(source)->m_ulSavedRate = c.ulSaved;
        manager->m_ulEstimate = 123;
        manager->m_ulCleanWindows = c.ulCleanBefore;
        LossWindow(source, c.ulLost);
        EXPECT_EQ(manager->m_ulEstimate, c.ulLowered ? c.ulLowered : 123u);
        EXPECT_EQ(manager->m_ulCleanWindows, c.ulCleanAfter);
        EXPECT_EQ(manager->m_ulLossWindowPackets, 0u);
        EXPECT_EQ(manager->m_unLostPackets, 0u);
        EXPECT_EQ(Record(source)->m_ulFlags & (ASMSourceInfo::kLossReduction | ASMSourceInfo::kLatencyCongestion), 0u);
        manager->UnRegisterSource(source);
        manager->m_ulLossWindowStart = 0;
    }
}

TEST_F(SourceRecordTest, LossReportCountsEveryPacketOfItsRange)
{
    ScriptedNetworkSource* source = Sending(40000, 100000);
    ASSERT_EQ(source->transport->input->ReportDataPacket(10, 14, 0xFFFFFFFFu), QZR_OK);
    EXPECT_EQ(manager->m_unLostPackets, 5);
    EXPECT_EQ(manager->m_ulLossWindowPackets, 5u);
    EXPECT_EQ(Record(source)->m_pHistory, nullptr);
}

TEST_F(SourceRecordTest, AccelerationBufferWayFullHalfFullAndFull)
{
    ScriptedNetworkSource* source = Sending(40000, 100000);
    ASMSourceInfo* record = Record(source);

    // Full: acceleration stops; acted on at the next latency report.
    manager->ChangeAccelerationStatus(source, false, false, 0);
    EXPECT_EQ(record->m_ulFlags & ASMSourceInfo::kAccelerationPermitted, 0u);
    EXPECT_NE(record->m_ulFlags & ASMSourceInfo::kBufferFull, 0u);

    // Way full: 80 percent of the subscribed bandwidth.
    manager->ChangeAccelerationStatus(source, false, true, 80);
    EXPECT_EQ(source->transport->rates, (std::vector<uint32_t>{32000}));

    // The latency report saves the rate and sends 0.75 x subscribed (the ceiling measured
    // is not above the streams' maximum).
    record->m_ulDeliveryRate = 100000;
    record->m_ulMeasuredCeiling = 1;
    source->transport->Latency(100);
    EXPECT_EQ(record->m_ulFlags & ASMSourceInfo::kBufferFull, 0u);
    EXPECT_EQ(record->m_ulSavedRate, 100000u);
    EXPECT_EQ(source->transport->LastRate(), 30000u);
    EXPECT_EQ(manager->m_ulState, QZSM::kStateIdle);

    // Half full: the saved rate drained by the subscription, then forgotten.
    struct Case {
        uint32_t ulSaved, ulSubscribed, ulSent;
    } cases[] = {{100000, 40000, 70000}, {100000, 60000, 85000}, {100000, 80000, 100000}, {150000, 40000, 150000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ulSaved);
        record->m_ulSavedRate = c.ulSaved;
        record->m_ulSubscribedBandwidth = c.ulSubscribed;
        manager->ChangeAccelerationStatus(source, true, false, 0);
        EXPECT_EQ(source->transport->LastRate(), c.ulSent);
        EXPECT_EQ(record->m_ulDeliveryRate, c.ulSent);
        EXPECT_EQ(record->m_ulSavedRate, 0u);
        EXPECT_NE(record->m_ulFlags & ASMSourceInfo::kAccelerationPermitted, 0u);
    }
}

TEST_F(SourceRecordTest, TCPIsSentAtLeastOneAndATenthOfItsSubscription)
{
    ScriptedNetworkSource* source = Sending(40000, 100000);
    ASMSourceInfo* record = Record(source);
    source->transport->input->SetTransportType(0);
    EXPECT_EQ(record->m_ulHighLatencyThreshold, 5000u);
    EXPECT_EQ(record->m_ulLowLatencyThreshold, 5000u);

    bool lowered = false;
    EXPECT_EQ(record->ChangeBwBecauseOfCongestion(30000, lowered), 30000u);
    EXPECT_FALSE(lowered);
    record->m_ulDeliveryRate = 100000;
    record->DistributeAndSetBandwidth(40000, 30000, 4.0f, 630000, 600000, true);
    EXPECT_EQ(record->m_ulDeliveryRate, 30000u);
    EXPECT_EQ(source->transport->rates, (std::vector<uint32_t>{44000, 44000}));
    EXPECT_EQ(source->log, (std::vector<std::string>{"EnterBufferedPlay", "EnterBufferedPlay"}));
}

TEST_F(SourceRecordTest, UnregisteredRecordAnswersWithoutEffect)
{
    ScriptedNetworkSource* source = Sending(40000, 100000);
    IQZBandwidthManagerInput* input = source->transport->input;
    input->AddRef();
    ASSERT_EQ(manager->UnRegisterSource(source), QZR_OK);
    EXPECT_EQ(input->ReportDataPacket(1, 2, 1000), QZR_OK);
    EXPECT_EQ(input->ReportDataPacket(1, 2, 0xFFFFFFFFu), QZR_OK);
    EXPECT_EQ(input->ReportLatency(100, 300), QZR_OK);
    EXPECT_EQ(input->ReportUpshiftInfo(1000, 1000), QZR_OK);
    EXPECT_EQ(input->SetTransportType(0), QZR_OK);
    EXPECT_EQ(manager->m_ulLossWindowPackets, 0u);
    EXPECT_EQ(manager->m_ulLossWindowStart, 0u);
    EXPECT_EQ(manager->m_ulUpshiftSampleCount, 0u);
    auto* record = static_cast<ASMSourceInfo*>(input);
    EXPECT_EQ(record->m_pHistory, nullptr);
    EXPECT_EQ(record->m_ulTransportType, 1u);
    EXPECT_EQ(record->GetBandwidthSince(0, 100), 0u);
    input->Release();
}

TEST_F(SourceRecordTest, BandwidthSinceNeedsARingOrATCPSecond)
{
    ScriptedNetworkSource* source = Sending(40000, 100000);
    ASMSourceInfo* record = Record(source);
    EXPECT_EQ(record->GetBandwidthSince(0, GetTickCount()), 0u);

    // Type 1: a packet of 1000 bytes every 500 ms; linear until the arrivals span over 3 s.
    const uint32_t start = GetTickCount();
    for (int i = 0; i < 7; ++i) {
        source->transport->Deliver(1000);
        EXPECT_EQ(record->GetBandwidthSince(start, GetTickCount()), 0u);
        Advance(500);
    }
    source->transport->Deliver(1000);
    ASSERT_NE(record->m_ulHistoryFlags & ASMSourceInfo::kHistoryRing, 0u);
    EXPECT_EQ(record->m_ulHistoryCount, 7u);
    // Arrivals at +3000, +2500 and +2000 are after +1500; the oldest taken is 1.5 s old.
    EXPECT_EQ(record->GetBandwidthSince(start + 1500, start + 3500), 16000u);
    EXPECT_EQ(record->GetBandwidthSince(start + 3000, start + 3500), 0u);
    EXPECT_EQ(record->GetBandwidthSince(start + 2500, start + 3000), 0u);

    // TCP: measured once its newest packet is more than 1 s younger than its first.
    ScriptedNetworkSource* tcp = Sending(40000, 100000);
    tcp->transport->input->SetTransportType(0);
    const uint32_t tcpStart = GetTickCount();
    tcp->transport->Deliver(1000);
    Advance(1000);
    tcp->transport->Deliver(1000);
    EXPECT_EQ(Record(tcp)->GetBandwidthSince(tcpStart, GetTickCount() + 1000), 0u);
    Advance(1);
    tcp->transport->Deliver(1000);
    // The two packets after the first, the older of them arrived 1 s before now.
    EXPECT_EQ(Record(tcp)->GetBandwidthSince(tcpStart, GetTickCount() + 999), 16000u);
}

TEST_F(SourceRecordTest, HistoryGrowsTo1024RecordsAndBecomesARing)
{
    // A transport type that never rings by time grows to 1024 records, then rings.
    ScriptedNetworkSource* other = Sending(40000, 100000);
    ASMSourceInfo* record = Record(other);
    other->transport->input->SetTransportType(2);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 1100; ++i) {
        other->transport->Deliver(100);
        if (capacities.empty() || capacities.back() != record->m_ulHistoryCapacity)
            capacities.push_back(record->m_ulHistoryCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{20, 40, 80, 160, 320, 640, 1024}));
    EXPECT_EQ(record->m_ulHistoryCount, 1023u);
    EXPECT_NE(record->m_ulHistoryFlags & ASMSourceInfo::kHistoryRing, 0u);
    EXPECT_EQ(record->m_ulRingPosition, (1100u - 1024u) % 1023u);

    // TCP rings once its sender times span over 30 s with more than 300 records.
    ScriptedNetworkSource* tcp = Sending(40000, 100000);
    tcp->transport->input->SetTransportType(0);
    for (int i = 0; i < 302; ++i)
        tcp->transport->Deliver(100);
    EXPECT_EQ(Record(tcp)->m_ulHistoryFlags & ASMSourceInfo::kHistoryRing, 0u);
    Advance(30001);
    tcp->transport->Deliver(100);
    EXPECT_NE(Record(tcp)->m_ulHistoryFlags & ASMSourceInfo::kHistoryRing, 0u);
    EXPECT_EQ(Record(tcp)->m_ulHistoryCount, 302u);
    EXPECT_EQ(Record(tcp)->m_ulHistoryCapacity, 600u);
}

TEST_F(SourceRecordTest, TwelveProbesGiveTheUpshiftBandwidth)
{
    auto* interfaces = new FakeNetInterfaces;
    context->Offer(IID_IQZNetInterfaces, interfaces);
    ScriptedNetworkSource* source = Sending(40000, 100000);
    uint32_t bandwidth = 0;
    for (uint32_t i = 1; i <= 12; ++i) {
        EXPECT_EQ(manager->GetUpshiftBW(bandwidth), QZR_FAIL);
        // i x 10000 bytes in a second: i x 80000 bits per second.
        source->transport->Probe(1000000, i * 10000);
    }
    ASSERT_EQ(manager->GetUpshiftBW(bandwidth), QZR_OK);
    EXPECT_EQ(bandwidth, (6 + 7) * 80000u / 2);
    EXPECT_EQ(manager->m_ulUpshiftEstimate, bandwidth);

    // TCP probes do not count; a probe of no time only recalculates.
    source->transport->input->SetTransportType(0);
    source->transport->Probe(1000000, 1);
    source->transport->input->SetTransportType(1);
    source->transport->Probe(0, 1);
    EXPECT_EQ(manager->m_ulUpshiftSampleCount, 12u);

    // A change of the network interfaces clears the median.
    interfaces->AnnounceChange();
    EXPECT_EQ(manager->GetUpshiftBW(bandwidth), QZR_FAIL);
}

TEST_F(SourceRecordTest, LatencyBaseThresholdsAndCeiling)
{
    ScriptedNetworkSource* source = Sending(40000, 100000);
    ASMSourceInfo* record = Record(source);
    Advance(25000);
    source->transport->Latency(200);
    EXPECT_EQ(record->m_ulBaseLatency, 200u);
    source->transport->Latency(150);
    EXPECT_EQ(record->m_ulBaseLatency, 150u);

    // Extra latency of 500: rising, and the ceiling follows the rate (none measured yet).
    source->transport->Latency(650);
    EXPECT_NE(record->m_ulFlags & ASMSourceInfo::kLatencyRising, 0u);
    EXPECT_EQ(record->m_ulFlags & ASMSourceInfo::kLatencyCongestion, 0u);
    EXPECT_EQ(record->m_lLastExtraLatency, 500);
    const uint32_t afterRising = record->m_ulMeasuredCeiling;
    EXPECT_GT(afterRising, 0u);

    // Extra latency of 1200, over the high threshold: congestion. The ceiling drops to what
    // was delivered (nothing measurable yet), the low threshold moves above the extra, the
    // estimate becomes the subscription and the rate is cut to 0.97 of it.
    source->transport->Latency(1350);
    EXPECT_EQ(record->m_ulMeasuredCeiling, 0u);
    EXPECT_EQ(record->m_ulLowLatencyThreshold, 1200u + 500u);
    EXPECT_NE(record->m_ulFlags & ASMSourceInfo::kLatencyCongestion, 0u);
    EXPECT_EQ(manager->m_ulEstimate, 40000u);
    EXPECT_EQ(source->transport->rates, (std::vector<uint32_t>{38800}));
    EXPECT_EQ(source->log, (std::vector<std::string>{"EnterBufferedPlay"}));
}

TEST_F(SourceRecordTest, TypeOneMeasuresAtLeast800MsWhenTheLowThresholdMovedFar)
{
    ScriptedNetworkSource* source = Sending(40000, 100000);
    ASMSourceInfo* record = Record(source);
    Advance(25000);
    // A ring of 1000-byte packets every 100 ms over 4 s.
    for (int i = 0; i < 41; ++i) {
        source->transport->Deliver(1000);
        Advance(100);
    }
    ASSERT_NE(record->m_ulHistoryFlags & ASMSourceInfo::kHistoryRing, 0u);
    record->m_ulLowLatencyThreshold = 6000;
    record->m_ulHighLatencyThreshold = 100000;
    record->m_ulMeasuredCeiling = 1;
    record->m_ulDeliveryRate = 0x7FFFFFFF;
    record->m_ulBaseLatency = 10;
    // The window reaches 800 ms back: seven packets of the ring arrived after its start, the
    // oldest of them 700 ms ago. A window of 4000 - 6000 ms would lie in the future.
    source->transport->Latency(10);
    EXPECT_EQ(record->m_ulMeasuredCeiling, 80000u);
}

} // namespace
} // namespace engine_test
