#include "framework/formats/kaldor/interleaved_streams.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_open_harness.h"
#include "framework/runtime/qz_header.h"

namespace {

using InterleavedTimes = std::vector<std::pair<uint16_t, uint32_t>>;

const KaldorByteVector& InterleavedAVFile()
{
    static const KaldorByteVector bytes = [] {
        KaldorFileWriter w = KaldorAVWriter();
        return w.Write();
    }();
    return bytes;
}

InterleavedTimes InterleavedExpected(uint32_t from, uint32_t to, uint32_t step = 100)
{
    InterleavedTimes out;
    for (uint32_t t = from; t < to; t += step) {
        out.emplace_back(0, t);
        out.emplace_back(1, t);
    }
    return out;
}

TEST(InterleavedStreamsTest, EveryPacketArrivesInTimeOrderAndASeekContinuesFromTheKeyFrame)
{
    KaldorOpenHarness h(InterleavedAVFile());
    ASSERT_EQ(h.Open(), QZR_OK);
    EXPECT_EQ(h.format->StreamCount(), 2);
    h.ReadPackets();
    EXPECT_EQ(h.Delivered(), InterleavedExpected(0, 10000));
    EXPECT_EQ(h.response.done, (std::vector<uint16_t>{0, 1}));
    // Rules: video key frames 0, others 1; audio key frames 0; switch flags 3 on new times.
    EXPECT_EQ(h.response.packets[0].rule, 0);
    EXPECT_EQ(h.response.packets[0].flags, 3);
    EXPECT_EQ(h.response.packets[2].rule, 1);
    EXPECT_EQ(h.response.packets[1].payload[0], 1);
    // A finished stream answers at once.
    EXPECT_EQ(h.Streams()->GetPacket(0), QZR_OK);
    EXPECT_EQ(h.response.done.back(), 0);

    EXPECT_EQ(h.SeekTo(5050), QZR_OK);
    h.ReadPackets(4);
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 5000}, {1, 5000}, {0, 5100}, {1, 5100}}));
}

TEST(InterleavedStreamsTest, SeeksUseTheIndexChainTheTableOrAScan)
{
    const KaldorByteVector& bytes = InterleavedAVFile();
    const uint32_t indexOffset = [&] {
        KaldorFileWriter w = KaldorAVWriter();
        w.Write();
        return w.indexChunks.front().second;
    }();
    {
        // A seek to 0 starts at the first packet and never reads the index.
        KaldorOpenHarness h(bytes);
        ASSERT_EQ(h.Open(), QZR_OK);
        auto indexSeeks = [&] { return std::count(h.file->m_seeks.begin(), h.file->m_seeks.end(), indexOffset); };
        const auto seeksAtOpen = indexSeeks();
        EXPECT_EQ(h.SeekTo(0), QZR_OK);
        EXPECT_EQ(indexSeeks(), seeksAtOpen);
        h.ReadPackets(2);
        EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 0}, {1, 0}}));
        // Index records before the target count: 3050 is served by the key frame at 3000.
        EXPECT_EQ(h.SeekTo(3050), QZR_OK);
        EXPECT_EQ(indexSeeks(), seeksAtOpen + 1);
        h.ReadPackets(2);
        EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 3000}, {1, 3000}}));
    }
    // Without the index chain the data is scanned up to the target; the table it fills
    // serves a later seek to an earlier time without another scan.
    KaldorFileWriter w = KaldorAVWriter();
    w.writeIndex = false;
    KaldorOpenHarness h(w.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    EXPECT_EQ(h.SeekTo(7250), QZR_OK);
    // Each stream starts at its own last key frame before the target.
    h.ReadPackets(4);
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 7000}, {0, 7100}, {0, 7200}, {1, 7200}}));
    const size_t readsBefore = h.file->m_reads.size();
    EXPECT_EQ(h.SeekTo(2050), QZR_OK);
    // Only the headers from the entry found up to the target are read.
    EXPECT_LE(h.file->m_reads.size() - readsBefore, 2u);
    h.ReadPackets(2);
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 2000}, {1, 2000}}));
    // A target exactly on a key frame past the table starts there, not one key interval back.
    EXPECT_EQ(h.SeekTo(9000), QZR_OK);
    h.ReadPackets(2);
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 9000}, {1, 9000}}));
}

TEST(InterleavedStreamsTest, IndexChainsAreFollowedAndBrokenOnesFailTheSeek)
{
    // An event stream without index keeps the chain from ending early: it is followed to
    // its end.
    KaldorFileWriter w = KaldorAVWriter();
    KaldorMdprFields event;
    event.streamNumber = 2;
    event.mimeType = "application/x-qj-tallivo";
    w.streams.push_back({event, false});
    const KaldorByteVector file = w.Write();
    const uint32_t first = w.indexChunks[0].second;
    const uint32_t second = w.indexChunks[1].second;
    // The same file with its chain starting at the second chunk: a chain may lead to a chunk
    // written before the one it is read from.
    w.prop.indexOffset = second;
    const KaldorByteVector fromSecond = w.Write();
    struct BrokenChainCase {
        const char* name;
        const KaldorByteVector& file;
        std::function<void(KaldorByteVector&)> damage;
        QZRESULT expected;
    };
    const BrokenChainCase cases[] = {
        {"whole chain", file, [](KaldorByteVector&) {}, QZR_OK},
        {"chunks in reverse order", fromSecond,
         [&](KaldorByteVector& f) {
             KaldorSetNextIndex(f, second, first);
             KaldorSetNextIndex(f, first, 0);
         },
         QZR_OK},
        {"points at itself", file, [&](KaldorByteVector& f) { KaldorSetNextIndex(f, first, first); }, QZR_FAIL},
        {"points back", file, [&](KaldorByteVector& f) { KaldorSetNextIndex(f, second, first); }, QZR_FAIL},
        {"record of version 1", file, [&](KaldorByteVector& f) { f[first + 20 + 1] = 1; }, QZR_FAIL},
    };
    for (const BrokenChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        KaldorByteVector damaged = c.file;
        c.damage(damaged);
        KaldorOpenHarness h(damaged);
        ASSERT_EQ(h.Open(), QZR_OK);
        EXPECT_EQ(h.SeekTo(4500), c.expected);
    }
}

TEST(InterleavedStreamsTest, ASupersededSeekToTheIndexIsDropped)
{
    FakeAsyncFileObject::Options later;
    later.answerLater = true;
    KaldorOpenHarness h(InterleavedAVFile(), later);
    h.file->AnswerAll();
    ASSERT_EQ(h.format->InitPlugin(static_cast<IQZErrorMessages*>(h.context)), QZR_OK);
    ASSERT_EQ(h.format->InitFileFormat(nullptr, &h.response, h.file), QZR_OK);
    h.file->AnswerAll();
    ASSERT_EQ(h.response.inits, std::vector<QZRESULT>{QZR_OK});
    ASSERT_EQ(h.Streams()->Seek(0, 4000), QZR_OK);
    // The seek to the index chunk is waiting; another seek of the file supersedes it.
    ASSERT_EQ(h.file->PendingCount(), 1u);
    h.file->Seek(uint32_t(0), false);
    EXPECT_TRUE(h.file->AnswerNext());
    EXPECT_TRUE(h.response.seeks.empty());
}

// Over a file whose bytes come late (a download behind the reader), a seek made while the
// read of the next packet still waits goes ahead: the packets come from the key frame sought.
TEST(InterleavedStreamsTest, ASeekWhileAPacketReadWaitsGoesAhead)
{
    FakeAsyncFileObject::Options later;
    later.answerLater = true;
    KaldorOpenHarness h(InterleavedAVFile(), later);
    h.file->AnswerAll();
    ASSERT_EQ(h.format->InitPlugin(static_cast<IQZErrorMessages*>(h.context)), QZR_OK);
    ASSERT_EQ(h.format->InitFileFormat(nullptr, &h.response, h.file), QZR_OK);
    h.file->AnswerAll();
    ASSERT_EQ(h.response.inits, std::vector<QZRESULT>{QZR_OK});
    h.ReadPackets(4);
    ASSERT_EQ(h.Delivered(), InterleavedExpected(0, 200));
    ASSERT_EQ(h.Streams()->GetPacket(0), QZR_OK);
    ASSERT_EQ(h.Streams()->GetPacket(1), QZR_OK);
    ASSERT_GE(h.file->PendingCount(), 1u);
    EXPECT_EQ(h.SeekTo(5050), QZR_OK);
    h.ReadPackets(4);
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 5000}, {1, 5000}, {0, 5100}, {1, 5100}}));
}

TEST(InterleavedStreamsTest, TheEarliestFirstTimestampShiftsVideoAndAudio)
{
    KaldorFileWriter w = KaldorAVWriter(2000, 500, 1000, 1000);
    KaldorMdprFields event;
    event.streamNumber = 2;
    event.mimeType = "application/x-qj-imagemap";
    event.duration = 3000;
    w.streams.push_back({event, false});
    w.packets.insert(w.packets.begin() + 2, KaldorPacketOf(2, 1200, 0x02, 0, {9}));
    KaldorOpenHarness h(w.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    EXPECT_EQ(h.Streams()->GetTimeBase(), 1000u);
    h.ReadPackets();
    EXPECT_EQ(h.Delivered(),
              (InterleavedTimes{{0, 0}, {1, 0}, {2, 1200}, {0, 500}, {1, 500}, {0, 1000}, {1, 1000}, {0, 1500}, {1, 1500}}));
}

TEST(InterleavedStreamsTest, BackwardsTimestampsAreReadAheadAndDeliveredInOrder)
{
    KaldorFileWriter w;
    w.prop.duration = 1000;
    w.streams.push_back({KaldorVideoStream(0, 1000), true});
    w.streams.push_back({KaldorAudioStream(1, 1000), true});
    // The file starts at 1000: the times delivered are 1000 less.
    for (auto [stream, time] : InterleavedTimes{{0, 1000}, {0, 1300}, {1, 1100}, {1, 1200}, {0, 1400}, {1, 1300}, {1, 1400}})
        w.packets.push_back(KaldorPacketOf(stream, time, 0x02, 0, {uint8_t(stream)}));
    KaldorOpenHarness h(w.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.ReadPackets();
    // Equal times: the lower stream index first.
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 0}, {1, 100}, {1, 200}, {0, 300}, {1, 300}, {0, 400}, {1, 400}}));
}

TEST(InterleavedStreamsTest, AStreamThatHasNotAskedHoldsTheOthersBack)
{
    KaldorOpenHarness h(InterleavedAVFile());
    ASSERT_EQ(h.Open(), QZR_OK);
    CInterleavedStreams* s = h.Streams();
    ASSERT_EQ(s->GetPacket(1), QZR_OK);
    EXPECT_EQ(s->GetPacket(1), QZR_UNEXPECTED);
    h.file->AnswerAll();
    // The video packet at 0 is first in line: audio waits for it to be asked for.
    EXPECT_TRUE(h.response.packets.empty());
    ASSERT_EQ(s->GetPacket(0), QZR_OK);
    h.file->AnswerAll();
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 0}, {1, 0}}));
    EXPECT_EQ(s->GetPacket(7), QZR_UNEXPECTED);
}

TEST(InterleavedStreamsTest, BadPacketsEndTheStreams)
{
    struct BadPacketCase {
        const char* name;
        KaldorPacket packet;
    };
    KaldorPacket v1 = KaldorPacketOf(0, 250, 0x02, 0, {1}, 1);
    KaldorPacket tooShort = KaldorPacketOf(0, 250, 0x02, 0, {});
    tooShort.lengthOverride = 11;
    const BadPacketCase cases[] = {{"version 1", v1}, {"length below the header", tooShort}};
    for (const BadPacketCase& c : cases) {
        SCOPED_TRACE(c.name);
        KaldorFileWriter w = KaldorAVWriter(500);
        w.packets.insert(w.packets.begin() + 6, c.packet);
        KaldorOpenHarness h(w.Write());
        ASSERT_EQ(h.Open(), QZR_OK);
        h.ReadPackets();
        EXPECT_EQ(h.Delivered(), InterleavedExpected(0, 300));
        EXPECT_EQ(h.response.done.size(), 2u);
        // These are how the end of the data is met: nothing is reported.
        EXPECT_TRUE(h.context->reports.empty());
    }
    // A payload above 32768 bytes is not read.
    KaldorFileWriter big = KaldorAVWriter(500);
    KaldorPacket huge = KaldorPacketOf(0, 250, 0x02, 0, KaldorByteVector(40000 - 12, 0));
    huge.lengthOverride = 40000;
    big.packets.insert(big.packets.begin() + 6, huge);
    KaldorOpenHarness h(big.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.ReadPackets();
    EXPECT_EQ(h.Delivered(), InterleavedExpected(0, 300));
    for (uint64_t asked : h.file->m_reads)
        EXPECT_LE(asked, CInterleavedStreams::kMaxPayload);
    // It is damage, and reported so.
    ASSERT_EQ(h.context->reports.size(), 1u);
    EXPECT_EQ(h.context->reports[0].code, QZR_CORRUPT_FILE);
}

TEST(InterleavedStreamsTest, KeyFrameOnlyModeLetsOneAudioPacketFollowEachKeyFrame)
{
    KaldorOpenHarness h(InterleavedAVFile());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.format->SetKeyFrameMode(true);
    h.ReadPackets(8);
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{0, 0}, {1, 0}, {0, 1000}, {1, 1000}, {0, 2000}, {1, 2000}, {0, 3000}, {1, 3000}}));
}

TEST(InterleavedStreamsTest, ReversePlayStepsBackThroughTheIndex)
{
    KaldorOpenHarness h(InterleavedAVFile());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.format->SetVelocity(-200, true, false);
    EXPECT_EQ(h.SeekTo(3500), QZR_OK);
    h.ReadPackets(8);
    // Latest first: the stretch from the video key frame at 3000 up to the target (audio
    // from its own key frame at 3400 on), then each stretch before it.
    EXPECT_EQ(h.Delivered(), (InterleavedTimes{{1, 3400}, {0, 3000}, {0, 2000}, {1, 2000}, {0, 1000}, {1, 1000}, {0, 0}, {1, 0}}));
    h.ReadPackets();
    EXPECT_EQ(h.response.done.size(), 2u);
}

TEST(InterleavedStreamsTest, VideoRuleSubscriptionsTakeEffectAtTheNextFrame)
{
    struct SubscriptionCase {
        const char* name;
        std::vector<uint16_t> rules;
        // (time, rule) of the video packets from 1000 to 1200.
        std::vector<std::pair<uint32_t, uint16_t>> expected;
    };
    const SubscriptionCase cases[] = {
        {"rule 2 alone", {2}, {{1000, 2}, {2000, 2}}},
        {"rules 2 and 0", {2, 0}, {{1000, 0}, {1000, 2}, {1100, 1}, {1200, 1}}},
    };
    for (const SubscriptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        KaldorOpenHarness h(InterleavedAVFile());
        ASSERT_EQ(h.Open(), QZR_OK);
        EXPECT_EQ(h.SeekTo(1050), QZR_OK);
        for (uint16_t rule : c.rules)
            EXPECT_EQ(h.format->Subscribe(0, rule), QZR_OK);
        h.ReadPackets(30);
        std::vector<std::pair<uint32_t, uint16_t>> video;
        for (const auto& p : h.response.packets)
            if (p.stream == 0 && video.size() < c.expected.size())
                video.emplace_back(p.time, p.rule);
        EXPECT_EQ(video, c.expected);
    }
    // Rule 0 after a rule-2-only state delivers every packet again, key frames once.
    KaldorOpenHarness h(InterleavedAVFile());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.format->Subscribe(0, 2);
    h.ReadPackets(4);
    h.format->Subscribe(0, 0);
    h.response.packets.clear();
    h.ReadPackets(60);
    std::vector<std::pair<uint32_t, uint16_t>> video;
    for (const auto& p : h.response.packets)
        if (p.stream == 0 && p.time >= 2000 && p.time <= 2100)
            video.emplace_back(p.time, p.rule);
    EXPECT_EQ(video, (std::vector<std::pair<uint32_t, uint16_t>>{{2000, 0}, {2100, 1}}));
    EXPECT_EQ(h.format->Subscribe(5, 0), QZR_UNEXPECTED);
}

TEST(InterleavedStreamsTest, GenericRuleSubscriptionsFilterVersionOneFilesAtTheNextTime)
{
    // A generic stream whose packets carry rules 0, 1 and 2 in turn, every tenth a key frame.
    auto file = [](uint32_t fileVersion) {
        KaldorFileWriter w;
        w.fileVersion = fileVersion;
        w.prop.duration = 3000;
        KaldorMdprFields generic;
        generic.streamNumber = 0;
        generic.duration = 3000;
        generic.mimeType = "application/x-qj-ledger";
        w.streams.push_back({generic, false});
        for (uint32_t i = 0; i < 30; ++i)
            w.packets.push_back(KaldorPacketOf(0, i * 100, i % 10 == 0 ? 0x02 : 0, uint16_t(i % 3), {1, 2, 3}));
        return w.Write();
    };
    using Rules = std::vector<std::pair<uint32_t, uint16_t>>;
    auto delivered = [](const KaldorOpenHarness& h) {
        Rules out;
        for (const auto& p : h.response.packets)
            out.emplace_back(p.time, p.rule);
        return out;
    };
    {
        KaldorOpenHarness h(file(1));
        ASSERT_EQ(h.Open(), QZR_OK);
        EXPECT_EQ(h.format->Subscribe(0, 256), QZR_FAIL);
        EXPECT_EQ(h.format->Unsubscribe(0, 256), QZR_FAIL);
        ASSERT_EQ(h.format->Subscribe(0, 1), QZR_OK);
        h.ReadPackets(2);
        EXPECT_EQ(delivered(h), (Rules{{100, 1}, {400, 1}})) << "only rule 1, from the first packet";
        // A change takes effect at the next packet read (one of a new time): the packet already
        // queued goes out, then rule 2 alone passes.
        ASSERT_EQ(h.format->Unsubscribe(0, 1), QZR_OK);
        ASSERT_EQ(h.format->Subscribe(0, 2), QZR_OK);
        h.response.packets.clear();
        h.ReadPackets(3);
        EXPECT_EQ(delivered(h), (Rules{{700, 1}, {800, 2}, {1100, 2}}));
    }
    // Version 0 files keep no bitmaps: every packet passes, rule 0 for a key frame, else 1.
    KaldorOpenHarness h(file(0));
    ASSERT_EQ(h.Open(), QZR_OK);
    ASSERT_EQ(h.format->Subscribe(0, 1), QZR_OK);
    h.ReadPackets(3);
    EXPECT_EQ(delivered(h), (Rules{{0, 0}, {100, 1}, {200, 1}}));
}

uint32_t InterleavedHeaderNumber(IQZValues* pValues, const char* pszName)
{
    uint32_t v = 0xDEADBEEF;
    pValues->GetPropertyULONG32(pszName, v);
    return v;
}

std::string InterleavedHeaderText(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return "-";
    std::string text(reinterpret_cast<const char*>(pBuffer->GetBuffer()));
    pBuffer->Release();
    return text;
}

TEST(InterleavedStreamsTest, StreamHeadersCarryPrerollAndRuleBooks)
{
    KaldorFileWriter w;
    w.prop.duration = 4000;
    w.streams.push_back({KaldorVideoStream(0, 5000, 500, 8000), true});
    w.streams.push_back({KaldorAudioStream(1, 5000, 0, 8000), true});
    w.packets.push_back(KaldorPacketOf(0, 0, 0x02, 0, {1}));
    w.packets.push_back(KaldorPacketOf(1, 0, 0x02, 0, {1}));
    KaldorOpenHarness h(w.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    auto* pVideo = new CQZHeader;
    pVideo->AddRef();
    ASSERT_EQ(h.Streams()->GetStreamHeader(0, pVideo, false), QZR_OK);
    EXPECT_EQ(InterleavedHeaderNumber(pVideo, "Preroll"), 1500u);
    EXPECT_EQ(InterleavedHeaderNumber(pVideo, "ActualPreroll"), 500u);
    EXPECT_EQ(InterleavedHeaderNumber(pVideo, "X-PreDecBufSize"), 1500u);
    EXPECT_EQ(InterleavedHeaderNumber(pVideo, "StreamNumber"), 0u);
    EXPECT_EQ(InterleavedHeaderNumber(pVideo, "EndTime"), 4000u);
    EXPECT_EQ(InterleavedHeaderText(pVideo, "MimeType"), "video/x-qj-vistrel");
    EXPECT_EQ(InterleavedHeaderText(pVideo, "ASMRuleBook"),
              "#($Bandwidth >= 8000),priority=9,averagebandwidth=8000,QJMKeyFrameRule=T;#($Bandwidth >= 8000),"
              "OnDepend=\"0\",priority=5,averagebandwidth=0,QJMNonKeyFrameRule=T;#($Bandwidth < 8000),priority=9,"
              "timestampdelivery=T,DropByN=T,QJMThinningRule=T;");
    IQZBuffer* pFlags = nullptr;
    ASSERT_EQ(pVideo->GetPropertyBuffer("KDFF 1.0 Flags", pFlags), QZR_OK);
    EXPECT_EQ(std::vector<uint8_t>(pFlags->GetBuffer(), pFlags->GetBuffer() + pFlags->GetSize()),
              (std::vector<uint8_t>{0, 3, 0, 2, 0, 0, 0, 2}));
    pFlags->Release();
    pVideo->Release();

    auto* pAudio = new CQZHeader;
    pAudio->AddRef();
    ASSERT_EQ(h.Streams()->GetStreamHeader(1, pAudio, false), QZR_OK);
    EXPECT_EQ(InterleavedHeaderNumber(pAudio, "Preroll"), 6000u);
    EXPECT_EQ(InterleavedHeaderNumber(pAudio, "ActualPreroll"), 0xDEADBEEFu);
    EXPECT_EQ(InterleavedHeaderNumber(pAudio, "EndOneRuleEndAll"), 1u);
    pAudio->Release();
    EXPECT_EQ(h.Streams()->GetStreamHeader(2, pAudio, false), QZR_UNEXPECTED);
}

}  // namespace
