#include "framework/formats/kaldor/logical_stream.h"

#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_pool_fakes.h"
#include "framework/formats/kaldor/switchable_streams.h"

namespace {

// One physical stream: a packet every 100 ms from the first time on, key frames (flags
// 0x03: switching may take effect) every keyEvery ms; payloads carry the tag and the time.
void AddRatePackets(KaldorMultiRateFile& f, uint16_t number, char tag, uint32_t first, uint32_t end,
                    uint32_t keyEvery = 1000, uint16_t rule = 0)
{
    for (uint32_t t = first; t < end; t += 100)
        f.packets.push_back(KaldorPacketOf(number, t, t % keyEvery == 0 ? 0x03 : 0, rule,
                                           KaldorBytes().U8(uint8_t(tag)).U32(t).Bytes(), 1));
}

KaldorMdprFields RatePhysical(uint16_t number, const char* pszMime, KaldorByteVector typeSpecific,
                              uint32_t bitRate = 10000)
{
    KaldorMdprFields m;
    m.streamNumber = number;
    m.maxBitRate = m.avgBitRate = bitRate;
    m.mimeType = pszMime;
    m.name = "physical";
    m.duration = 5000;
    m.typeSpecific = std::move(typeSpecific);
    return m;
}

KaldorMultiRateFile::Logical RateLogical(uint16_t number, const char* pszMime, std::vector<uint16_t> physical,
                                         std::vector<uint16_t> rules, std::vector<KaldorNameValue> properties)
{
    KaldorMultiRateFile::Logical l;
    l.mdpr.streamNumber = number;
    l.mdpr.mimeType = pszMime;
    l.mdpr.name = "logical";
    l.mdpr.maxBitRate = l.mdpr.avgBitRate = 30000;
    l.mdpr.duration = 5000;
    l.record.physicalStreams = std::move(physical);
    l.record.ruleToPhysical = std::move(rules);
    l.record.properties = std::move(properties);
    return l;
}

// A video logical stream (number 2) at two rates: physical 0 ('A', rule 0) and 1 ('B', rule 1).
KaldorMultiRateFile TwoRateVideo(std::vector<KaldorNameValue> properties = {})
{
    KaldorMultiRateFile f;
    f.physical.push_back(RatePhysical(0, "video/x-qj-vistrel", KaldorVideoHeader({})));
    KaldorVideoHeaderFields high;
    high.width = 352;
    high.height = 288;
    f.physical.push_back(RatePhysical(1, "video/x-qj-vistrel", KaldorVideoHeader(high), 40000));
    AddRatePackets(f, 0, 'A', 0, 5000);
    AddRatePackets(f, 1, 'B', 0, 5000);
    properties.insert(properties.begin(), KaldorStringProperty("ASMRuleBook", "#$Bandwidth < 20000;#$Bandwidth >= 20000;"));
    f.logical.push_back(RateLogical(2, "logical-video/x-qj-multirate-vistrel", {0, 1}, {0, 1}, properties));
    return f;
}

char PayloadTag(const KaldorTestResponse::Delivered& d)
{
    return d.payload.empty() ? '-' : char(d.payload[0]);
}

TEST(KaldorLogicalStreamsTest, MultiRateVideoSwitchesRatesWithoutGapOrRepeat)
{
    KaldorPoolHarness h(TwoRateVideo({KaldorIntegerProperty("SeekGreaterOnSwitch", 1)}).Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    EXPECT_FALSE(h.format->IsInterleaved());
    ASSERT_EQ(h.format->StreamCount(), 1);
    h.Headers();
    EXPECT_EQ(h.format->State(), CKaldorFileFormat::KDStatePacketsUnprimed);
    IQZValues* pHeader = h.StreamHeader(0);
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(KaldorHeaderText(pHeader, "MimeType"), "video/x-qj-vistrel");
    EXPECT_EQ(KaldorHeaderText(pHeader, "ASMRuleBook"), "#$Bandwidth < 20000;#$Bandwidth >= 20000;");
    EXPECT_EQ(KaldorHeaderNumber(pHeader, "EndOneRuleEndAll"), 1u);
    EXPECT_EQ(KaldorHeaderText(pHeader, "intrinsicDurationType"), "intrinsicDurationContinuous");
    // The physical streams' headers joined: rule map, then each header with its length.
    IQZBuffer* pOpaque = nullptr;
    ASSERT_EQ(pHeader->GetPropertyBuffer("OpaqueData", pOpaque), QZR_OK);
    const KaldorByteVector expected =
        KaldorMultiStreamHeader({0, 1}, {KaldorVideoHeader({}), TwoRateVideo().physical[1].typeSpecific});
    EXPECT_EQ(KaldorByteVector(pOpaque->GetBuffer(), pOpaque->GetBuffer() + pOpaque->GetSize()), expected);
    pOpaque->Release();

    // The low rate first.
    ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
    h.Play(12);
    ASSERT_EQ(h.response.packets.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(h.response.packets[i].time, 100 * i);
        EXPECT_EQ(PayloadTag(h.response.packets[i]), 'A');
    }
    // Then the high rate: the low rate ends at its next switch point.
    EXPECT_EQ(h.format->Subscribe(0, 1), QZR_OK);
    EXPECT_EQ(h.format->Unsubscribe(0, 0), QZR_OK);
    h.Play();
    std::vector<uint32_t> times;
    std::string tags;
    size_t switchOffs = 0;
    for (const auto& d : h.response.packets) {
        if (d.payload.empty()) {
            ++switchOffs;
            EXPECT_EQ(d.time, 0u);
            EXPECT_EQ(d.flags, 0x02);
            EXPECT_EQ(d.rule, 0);
            continue;
        }
        times.push_back(d.time);
        tags += PayloadTag(d);
        EXPECT_EQ(d.rule, PayloadTag(d) == 'A' ? 0 : 1);
    }
    EXPECT_EQ(switchOffs, 1u);
    ASSERT_EQ(times.size(), 50u);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], 100 * i);
    EXPECT_EQ(tags, std::string(20, 'A') + std::string(30, 'B'));
    EXPECT_TRUE(h.IsDone(0));

    // A seek plays on at the high rate from the key frame before.
    EXPECT_EQ(h.SeekTo(3450), QZR_OK);
    h.Play(3);
    ASSERT_EQ(h.response.packets.size(), 3u);
    EXPECT_EQ(h.response.packets[0].time, 3000u);
    EXPECT_EQ(PayloadTag(h.response.packets[0]), 'B');
}

}  // namespace
