#include "framework/formats/kaldor/logical_stream.h"

#include <algorithm>
#include <cstring>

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

// A logical stream over two physical streams (0 'A' rule 0, 1 'B' rule 1) with the given
// packet times; every first packet is a key frame.
KaldorMultiRateFile TwoReaderFile(const std::vector<uint32_t>& aTimes, const std::vector<uint32_t>& bTimes,
                                  const char* pszMime = "logical-application/x-qj-multirate-imagemap")
{
    KaldorMultiRateFile f;
    f.physical.push_back(RatePhysical(0, "application/x-qj-imagemap", {}));
    f.physical.push_back(RatePhysical(1, "application/x-qj-imagemap", {}));
    for (size_t i = 0; i < aTimes.size(); ++i)
        f.packets.push_back(KaldorPacketOf(0, aTimes[i], i == 0 ? 0x03 : 0, 0, KaldorBytes().U8('A').Bytes(), 1));
    for (size_t i = 0; i < bTimes.size(); ++i)
        f.packets.push_back(KaldorPacketOf(1, bTimes[i], i == 0 ? 0x03 : 0, 0, KaldorBytes().U8('B').Bytes(), 1));
    f.logical.push_back(RateLogical(2, pszMime, {0, 1}, {0, 1}, {KaldorStringProperty("ASMRuleBook", "#1;#1;")}));
    return f;
}

TEST(KaldorLogicalStreamsTest, OpenReadersAreMergedInTimeOrder)
{
    struct MergeCase {
        std::vector<uint32_t> a;
        std::vector<uint32_t> b;
        std::string order;
    };
    const MergeCase cases[] = {
        // Equal times: the lower index first; B is then asked again while its packet is not
        // later than A's.
        {{40, 80}, {40, 80}, "ABBA"},
        {{100, 300}, {200}, "ABA"},               // 300 is later than the runner-up 200
        {{100}, {200, 300, 400}, "ABBB"},         // A has ended; its last packet still went out
        {{500, 600}, {100, 200}, "BBAA"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.order);
        KaldorPoolHarness h(TwoReaderFile(c.a, c.b).Write());
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
        ASSERT_EQ(h.format->Subscribe(0, 1), QZR_OK);
        h.Play();
        std::string order;
        std::vector<uint32_t> times;
        for (const auto& d : h.response.packets) {
            order += PayloadTag(d);
            times.push_back(d.time);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_TRUE(h.IsDone(0));
        // Two readers opened: no subscription changes after the first packet.
        EXPECT_EQ(h.format->Subscribe(0, 1), QZR_UNEXPECTED);
    }
}

TEST(KaldorLogicalStreamsTest, ASeekWhileReadersOpenIsAnsweredAtOnceAndAppliedWhenTheyAre)
{
    KaldorMultiRateFile f = TwoRateVideo();
    KaldorPoolHarness h(f.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    h.pool.handout = KaldorFilePool::Handout::kLater;
    ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
    EXPECT_EQ(h.format->LogicalStream(0)->State(), CLogicalStream::LSStateOpening);
    h.format->Seek(2450);
    EXPECT_EQ(h.response.seeks, std::vector<QZRESULT>{QZR_OK});
    h.pool.Pump();
    h.Play(2);
    EXPECT_EQ(h.Delivered(), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 2000}, {0, 2100}}));
}

TEST(KaldorLogicalStreamsTest, StreamHeaderPrerollsByKind)
{
    struct PrerollCase {
        const char* mime;
        uint32_t preroll;
        uint32_t maxRate;
        uint32_t avgRate;
        const char* url;
        bool clientEngine;
        uint32_t headerPreroll;
        uint32_t actual;
        uint32_t preDecode;
        uint32_t streaming;
    };
    const uint32_t none = 0xFFFFFFFF;
    const PrerollCase cases[] = {
        {"logical-video/x-qj-multirate-vistrel", 800, 100000, 100000, "http://h/a.kd", false, 1800, 800, 22500, none},
        {"logical-video/x-qj-multirate-vistrel", 800, 100000, 50000, "http://h/a.kd", false, 1800, 800, 10000, none},
        {"logical-video/x-qj-multirate-vistrel", 5000, 80000, 80000, "file:///a.kd", true, 4000, 5000, 100000, 5000},
        {"logical-video/x-qj-multirate-vistrel", 5000, 80000, 80000, "http://h/a.kd", true, 5000, none, 100000, none},
        {"logical-application/x-qj-multirate-tallivo", 3000, 800, 800, "http://h/a.kd", false, 0, none, none, none},
        {"logical-audio/x-qj-multirate-auvela", 1500, 800, 800, "http://h/a.kd", false, 3000, 1500, none, none},
    };
    for (const PrerollCase& c : cases) {
        SCOPED_TRACE(std::string(c.mime) + " " + std::to_string(c.preroll) + " " + c.url);
        KaldorMultiRateFile f = TwoRateVideo();
        f.logical[0].mdpr.mimeType = c.mime;
        f.logical[0].mdpr.preroll = c.preroll;
        f.logical[0].mdpr.maxBitRate = c.maxRate;
        f.logical[0].mdpr.avgBitRate = c.avgRate;
        KaldorPoolHarness h(f.Write());
        h.context->m_bClientEngine = c.clientEngine;
        h.url = c.url;
        h.SetRequestHeaders({});
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        IQZValues* pHeader = h.StreamHeader(0);
        EXPECT_EQ(KaldorHeaderNumber(pHeader, "Preroll"), c.headerPreroll);
        EXPECT_EQ(KaldorHeaderNumber(pHeader, "ActualPreroll"), c.actual);
        EXPECT_EQ(KaldorHeaderNumber(pHeader, "X-PreDecBufSize"), c.preDecode);
        EXPECT_EQ(KaldorHeaderNumber(pHeader, "StreamingPreroll"), c.streaming);
        const bool bEvent = std::string(c.mime).find("tallivo") != std::string::npos;
        EXPECT_EQ(KaldorHeaderNumber(pHeader, "CanBeStoppedAnyTime"), bEvent ? 1u : none);
        EXPECT_EQ(KaldorHeaderNumber(pHeader, "EndOneRuleEndAll"), bEvent ? none : 1u);
    }
}

TEST(KaldorLogicalStreamsTest, FixUpMimeTable)
{
    struct MimeCase {
        const char* in;
        const char* out;
    };
    const MimeCase cases[] = {
        {"logical-audio/x-qj-multirate-auvela", "audio/x-qj-auvela"},
        {"LOGICAL-VIDEO/X-QJ-MULTIRATE-VISTREL", "video/x-qj-vistrel"},
        {"logical-application/x-qj-multirate-imagemap-encrypted", "application/x-qj-imagemap-encrypted"},
        // A whole type must match: a longer one is stripped of the prefix only.
        {"logical-audio/x-qj-multirate-auvela-extra", "audio/x-qj-multirate-auvela-extra"},
        {"logical-", "logical-"},
        {"Logical-text/plain", "text/plain"},
        {"video/x-qj-vistrel", "video/x-qj-vistrel"},
    };
    for (const MimeCase& c : cases)
        EXPECT_EQ(KaldorFixUpMime(reinterpret_cast<const uint8_t*>(c.in), uint32_t(strlen(c.in))), c.out) << c.in;
    // A row of the table is cut to the room; any other type is written only when it fits.
    const char* pszRow = "logical-application/x-qj-multirate-tallivo";
    EXPECT_EQ(KaldorFixUpMime(reinterpret_cast<const uint8_t*>(pszRow), uint32_t(strlen(pszRow)), 10), "applicati");
    const char* pszOther = "logical-text/something-long";
    EXPECT_EQ(KaldorFixUpMime(reinterpret_cast<const uint8_t*>(pszOther), uint32_t(strlen(pszOther)), 10), "");
}

TEST(KaldorLogicalStreamsTest, ReadersThatCannotOpenEndTheStream)
{
    const std::string message = "Kaldor File Format:  Invalid Data Header in file \"media/movie.kd\".  The file is unreadable.";
    // One of two readers fails while both open (the chunk reader's open is the first Init),
    // the second one fails while a packet is already asked for, and no file-system manager
    // can be made at all.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        KaldorPoolHarness h(TwoReaderFile({100, 200}, {150}).Write());
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        h.pool.handout = KaldorFilePool::Handout::kLater;
        h.pool.failingInit = 3;
        if (variant == 2)
            h.context->m_pFactory->m_bManagers = false;
        ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
        ASSERT_EQ(h.format->Subscribe(0, 1), QZR_OK);
        if (variant == 1)
            h.format->GetPacket(0);
        h.pool.Pump();
        h.Play();
        // Without managers each reader fails on its own, while it is the only one opening.
        EXPECT_EQ(h.Messages(), std::vector<std::string>(variant == 2 ? 2 : 1, message));
        EXPECT_TRUE(h.response.packets.empty());
        EXPECT_EQ(h.response.done, std::vector<uint16_t>{0});
    }
}

TEST(KaldorLogicalStreamsTest, AFailedReaderSeekIsReported)
{
    KaldorPoolHarness h(TwoRateVideo().Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    // The reader's seeks: DATA, INDX and the record found, then the INDX of the next seek.
    h.pool.failingSeek = 4;
    ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
    h.Play(3);
    EXPECT_EQ(h.SeekTo(2000), QZR_FAIL);
    EXPECT_EQ(h.response.seeks.size(), 1u);
    h.Play();
    EXPECT_TRUE(h.response.packets.empty());
    EXPECT_TRUE(h.IsDone(0));
}

TEST(KaldorLogicalStreamsTest, SubscriptionErrors)
{
    // Without a rule book the logical stream cannot start.
    KaldorMultiRateFile noBook = TwoRateVideo();
    noBook.logical[0].record.properties.clear();
    KaldorPoolHarness withoutBook(noBook.Write());
    EXPECT_EQ(withoutBook.Open(), QZR_INVALID_FILE);

    KaldorMultiRateFile f = TwoRateVideo();
    f.logical[0].record.ruleToPhysical = {0, 1, 1, 7};
    KaldorPoolHarness h(f.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    EXPECT_EQ(h.format->Subscribe(0, 4), QZR_INVALID_PARAMETER);
    EXPECT_EQ(h.format->Subscribe(0, 3), QZR_FAIL);
    EXPECT_EQ(h.Messages(), (std::vector<std::string>{
                                "Kaldor File Format: Invalid Parameter: Cannot subscribe to logical rule 4 (out of range 0 - "
                                "4) in file \"media/movie.kd\".  File may contain corrupt data.",
                                "Kaldor File Format: Invalid Rule: Logical rule 3 maps to bad physical stream 7 in file "
                                "\"media/movie.kd\".  File may contain corrupt data."}));
}

TEST(KaldorLogicalStreamsTest, TheEndOfTheDataEndsEachUnsubscribedRuleWithASwitchOff)
{
    KaldorMultiRateFile f;
    f.physical.push_back(RatePhysical(0, "application/x-qj-imagemap", {}));
    for (uint32_t t = 0; t < 800; t += 100)
        f.packets.push_back(KaldorPacketOf(0, t, t == 0 ? 0x03 : 0, uint16_t(t / 100 % 2), KaldorBytes().U8('A').Bytes(), 1));
    f.logical.push_back(RateLogical(1, "logical-application/x-qj-multirate-imagemap", {0}, {0, 0},
                                    {KaldorStringProperty("ASMRuleBook", "#1;#1;")}));
    KaldorPoolHarness h(f.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
    ASSERT_EQ(h.format->Subscribe(0, 1), QZR_OK);
    h.Play(4);
    EXPECT_EQ(h.format->Unsubscribe(0, 0), QZR_OK);
    EXPECT_EQ(h.format->Unsubscribe(0, 1), QZR_OK);
    h.Play();
    std::vector<std::pair<uint32_t, uint16_t>> seen;
    for (const auto& d : h.response.packets)
        seen.emplace_back(d.payload.empty() ? 0xFFFFFFFF : d.time, d.rule);
    // No packet of the rules allowed the unsubscription: the data runs out first.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint16_t>>{{0, 0}, {100, 1}, {200, 0}, {300, 1}, {400, 0},
                                                              {500, 1}, {600, 0}, {700, 1}, {0xFFFFFFFF, 0},
                                                              {0xFFFFFFFF, 1}}));
    EXPECT_TRUE(h.IsDone(0));
}

TEST(KaldorLogicalStreamsTest, AudioBlocksOfAGroupGetTheirOwnTimes)
{
    struct BlockCase {
        uint32_t bytesPerMinute;
        std::vector<uint16_t> groupFlags;
        std::vector<std::pair<uint32_t, uint8_t>> expected;
    };
    const BlockCase cases[] = {
        // 240-byte blocks at 144000 bytes a minute: 100 ms each.
        {144000, {0x02, 0}, {{1000, 3}, {1100, 3}, {1200, 0}, {1300, 0}, {1400, 3}}},
        {0, {0x02, 0}, {{1000, 3}, {1000, 3}, {1000, 0}, {1000, 0}, {1400, 3}}},
        // The last rule begins each group: the times stay, and a rule that begins none keeps
        // the flags it had (none).
        {144000, {0, 0x02}, {{1000, 0}, {1000, 0}, {1000, 0}, {1000, 0}, {1400, 0}}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.bytesPerMinute);
        KaldorMultiRateFile f;
        KaldorAuvelaV4Fields audio;
        audio.bytesPerMinute = c.bytesPerMinute;
        audio.blockSize = 240;
        f.physical.push_back(RatePhysical(0, "audio/x-qj-auvela", KaldorAuvelaV4Header(audio)));
        f.packets.push_back(KaldorPacketOf(0, 1000, 0x03, 0, KaldorBytes().U8('A').Bytes(), 1));
        for (int i = 0; i < 3; ++i)
            f.packets.push_back(KaldorPacketOf(0, 1000, 0, 1, KaldorBytes().U8('A').Bytes(), 1));
        f.packets.push_back(KaldorPacketOf(0, 1400, 0x03, 0, KaldorBytes().U8('A').Bytes(), 1));
        KaldorBytes flags;
        flags.U16(uint32_t(c.groupFlags.size()));
        for (uint16_t word : c.groupFlags)
            flags.U16(word);
        f.logical.push_back(RateLogical(1, "logical-audio/x-qj-multirate-auvela", {0}, {0, 0},
                                        {KaldorStringProperty("ASMRuleBook", "#1;#1;"),
                                         {"KDFF 1.0 Flags", 1, flags.Bytes()}}));
        KaldorPoolHarness h(f.Write());
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
        ASSERT_EQ(h.format->Subscribe(0, 1), QZR_OK);
        h.Play();
        std::vector<std::pair<uint32_t, uint8_t>> seen;
        for (const auto& d : h.response.packets)
            seen.emplace_back(d.time, d.flags);
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(KaldorLogicalStreamsTest, APacketRuleOutOfRangeEndsTheData)
{
    KaldorMultiRateFile f = TwoReaderFile({100, 200, 300}, {});
    f.packets[1].rule = 5;
    KaldorPoolHarness h(f.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
    h.Play();
    EXPECT_EQ(h.Delivered(), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 100}}));
    EXPECT_TRUE(h.IsDone(0));
    EXPECT_EQ(h.Messages(), std::vector<std::string>{"Kaldor File Format: Invalid data in file <media/movie.kd>, remove "
                                                     "from system (rule 5 out of range)."});
}

}  // namespace
