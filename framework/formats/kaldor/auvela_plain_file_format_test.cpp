// Plain Auvela files opened through the Kaldor plug-in over a pool of in-memory files: the
// version 3 and 4 headers, the audio blocks' times and rules, the companion event file beside
// the file, seeks, accepted meta information and the headers that are refused.
#include "framework/formats/kaldor/auvela_plain_file_format.h"

#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_pool_fakes.h"

namespace {

// Blocks of the given size, each filled with its own index.
KaldorByteVector PlainBlocks(uint32_t count, uint32_t size)
{
    // The index is stored as one byte, so the contents stay unique only up to 256 blocks. The
    // longest run here uses 60, so a payload identifies its block.
    KaldorByteVector audio;
    for (uint32_t i = 0; i < count; ++i)
        audio.insert(audio.end(), size, uint8_t(i));
    return audio;
}

// Builds version 4 header fields with fixed codec and texts, so that a test varies only the
// figures timing and seeking depend on. At 120000 bytes per minute the audio runs at 2 bytes per
// millisecond, so a 200-byte block lasts 100 ms.
KaldorAuvelaV4Fields PlainV4(uint16_t factor, uint16_t blockSize, uint32_t bytesPerMinute, uint8_t interleaving)
{
    KaldorAuvelaV4Fields f;
    f.interleaveFactor = factor;
    f.blockSize = blockSize;
    f.bytesPerMinute = bytesPerMinute;
    f.interleavingFlag = interleaving;
    f.codecId = "cook";
    f.texts[0] = "Song";
    f.texts[1] = "Singer";
    return f;
}

// Puts the audio, and the companion if there is one, into the pool before starting, because the
// reader looks for the companion while it opens. The companion's name must be the audio's name
// with "e" appended, or it is not found and the file has one stream.
struct PlainHarness : KaldorPoolHarness {
    explicit PlainHarness(const KaldorByteVector& audio, const KaldorByteVector* companion = nullptr)
    {
        pool.files["media/song.ew"] = audio;
        if (companion)
            pool.files["media/song.ewe"] = *companion;
        Start("media/song.ew");
    }
    // Keeps the order of delivery and drops times and payloads, for tests that only ask which
    // stream each packet belonged to.
    std::vector<uint16_t> StreamsDelivered() const
    {
        std::vector<uint16_t> out;
        for (const auto& p : response.packets)
            out.push_back(p.stream);
        return out;
    }
};

// Follows a version 3 file without a companion from headers to the end of play. The 240-byte
// blocks last 120 ms each and the interleave group is 12 blocks long, so the 24 blocks make
// exactly two groups.
TEST(AuvelaPlainFileTest, Version3BlocksCarryTheirPlaceInTheInterleaveGroup)
{
    const std::string texts[4] = {"Title", "", "(c) 2001", "x"};
    PlainHarness h(KaldorPlainAuvelaV3(5, 6, 120000, PlainBlocks(24, 240), texts));
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    IQZValues* pFile = h.FileHeader();
    EXPECT_EQ(KaldorHeaderNumber(pFile, "StreamCount"), 1u);
    EXPECT_EQ(KaldorHeaderNumber(pFile, "IsTessolanDataType"), 1u);
    EXPECT_EQ(KaldorHeaderText(pFile, "Title", true), "Title");
    // The second text was given as empty, and an empty text is left out of the file header instead
    // of being sent as an empty value.
    EXPECT_EQ(KaldorHeaderText(pFile, "Author", true), "<none>");
    EXPECT_EQ(KaldorHeaderText(pFile, "Copyright", true), "(c) 2001");

    IQZValues* pAudio = h.StreamHeader(0);
    // The figures follow from 120000 bytes per minute, which is 16000 bits per second or 2 bytes
    // per millisecond. Duration is 24 * 240 / 2 = 2880 ms. Preroll is two groups of 12 blocks, 2 *
    // 12 * 120 = 2880 ms, and equals the duration only because the file holds two groups. Predata
    // is the preroll in bytes, 2880 * 2 = 5760.
    const std::pair<const char*, uint32_t> numbers[] = {
        {"StreamNumber", 0},   {"MaxBitRate", 16000}, {"AvgBitRate", 16000}, {"MaxPacketSize", 240},
        {"AvgPacketSize", 240}, {"Preroll", 2880},    {"Duration", 2880},    {"Predata", 5760},
        {"PreDataAtStart", 1}, {"EndOneRuleEndAll", 1}};
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(KaldorHeaderNumber(pAudio, name), value) << name;
    EXPECT_EQ(KaldorHeaderText(pAudio, "MimeType"), "audio/x-qj-auvela");
    EXPECT_EQ(KaldorHeaderText(pAudio, "StreamName"), "Title");
    EXPECT_EQ(KaldorHeaderText(pAudio, "ASMRuleBook"),
              "priority=5,averagebandwidth=16000,QJMKeyFrameRule=T;priority=5,averagebandwidth=0,QJMNonKeyFrameRule=T;");
    IQZBuffer* pOpaque = nullptr;
    ASSERT_EQ(pAudio->GetPropertyBuffer("OpaqueData", pOpaque), QZR_OK);
    // The same file is built again to compare the opaque data with its header: everything from the
    // magic up to the first of the 24 * 240 audio bytes, unchanged.
    const KaldorByteVector file = KaldorPlainAuvelaV3(5, 6, 120000, PlainBlocks(24, 240), texts);
    EXPECT_EQ(KaldorByteVector(pOpaque->GetBuffer(), pOpaque->GetBuffer() + pOpaque->GetSize()),
              KaldorByteVector(file.begin(), file.end() - 24 * 240));
    pOpaque->Release();
    IQZBuffer* pFlags = nullptr;
    ASSERT_EQ(pAudio->GetPropertyBuffer("KDFF 1.0 Flags", pFlags), QZR_OK);
    EXPECT_EQ(KaldorByteVector(pFlags->GetBuffer(), pFlags->GetBuffer() + pFlags->GetSize()),
              (KaldorByteVector{0, 2, 0, 2, 0, 0}));
    pFlags->Release();
    // The header buffer went with the first stream header.
    EXPECT_EQ(h.format->GetStreamHeader(0), QZR_FAIL);
    // Without a companion there is no stream 1, so both its header and its packets are refused as
    // unexpected calls.
    EXPECT_EQ(h.format->GetStreamHeader(1), QZR_UNEXPECTED);
    EXPECT_EQ(h.format->GetPacket(1), QZR_UNEXPECTED);

    h.Play();
    ASSERT_EQ(h.response.packets.size(), 24u);
    for (uint32_t i = 0; i < 24; ++i) {
        const auto& p = h.response.packets[i];
        EXPECT_EQ(p.stream, 0);
        EXPECT_EQ(p.time, i * 120);
        EXPECT_EQ(p.payload, KaldorByteVector(240, uint8_t(i)));
        // Rule 0 marks the first block of each group, here blocks 0 and 12, and the others carry
        // rule 1. The flags are 3 for the first two blocks of a group and 2 for the rest, so
        // blocks 0, 1, 12 and 13 have 3.
        EXPECT_EQ(p.rule, i % 12 == 0 ? 0 : 1) << i;
        EXPECT_EQ(p.flags, i % 12 <= 1 ? 3 : 2) << i;
    }
    // Only the audio stream reports its end, since no event stream exists.
    EXPECT_EQ(h.response.done, std::vector<uint16_t>{0});
}

// A tagged block ahead of the header block has to be passed over, and its length must count
// towards the start of the audio. If it did not, the payloads and the sought block would be
// shifted, which the block contents would show.
TEST(AuvelaPlainFileTest, Version4HeaderBehindAnotherTaggedBlock)
{
    const KaldorByteVector audio = PlainBlocks(8, 200);
    const KaldorByteVector file =
        KaldorPlainAuvelaV4(PlainV4(1, 200, 120000, 0), audio, {{"INFO", KaldorByteVector(37, 0xAB), {}}});
    PlainHarness h(file);
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    EXPECT_EQ(KaldorHeaderText(h.StreamHeader(0), "StreamName"), "Song");
    // Eight blocks of 200 bytes at 2 bytes per millisecond last 800 ms.
    EXPECT_EQ(KaldorHeaderNumber(h.StreamHeader(0), "Duration"), 800u);
    EXPECT_EQ(KaldorHeaderText(h.FileHeader(), "Author", true), "Singer");
    h.Play(3);
    ASSERT_EQ(h.response.packets.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(h.response.packets[i].time, i * 100);
        EXPECT_EQ(h.response.packets[i].payload, KaldorByteVector(200, uint8_t(i)));
        // Interleave factor 1: every block is a key block.
        EXPECT_EQ(h.response.packets[i].rule, 0);
        EXPECT_EQ(h.response.packets[i].flags, 3);
    }
    // Seeks count from where the audio really starts, behind the passed-over block.
    EXPECT_EQ(h.SeekTo(500), QZR_OK);
    h.Play(1);
    ASSERT_EQ(h.response.packets.size(), 1u);
    // 500 ms / 100 ms per block gives block 5, which is read 5 * 200 bytes after the start of the
    // audio. Time and payload together show that clock and file position agree.
    EXPECT_EQ(h.response.packets[0].time, 500u);
    EXPECT_EQ(h.response.packets[0].payload, KaldorByteVector(200, 5));
}

// Runs the same seek with the interleaving flag set and cleared. Only interleaved audio has to
// start at a group boundary; otherwise the block that contains the time is taken.
TEST(AuvelaPlainFileTest, SeeksLandOnTheInterleaveGroup)
{
    for (uint8_t interleaving : {1, 0}) {
        SCOPED_TRACE(int(interleaving));
        PlainHarness h(KaldorPlainAuvelaV4(PlainV4(4, 200, 120000, interleaving), PlainBlocks(60, 200)));
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        // Two groups of four 100 ms blocks make 800 ms, whatever the interleaving flag says.
        EXPECT_EQ(KaldorHeaderNumber(h.StreamHeader(0), "Preroll"), 800u);
        EXPECT_EQ(h.SeekTo(5000), QZR_OK);
        h.Play(2);
        ASSERT_EQ(h.response.packets.size(), 2u);
        // 5000 ms falls on block 50. With groups of four, 50 % 4 = 2, so interleaved audio goes
        // back to block 48 at 4800 ms; without interleaving it stays at block 50.
        const uint32_t block = interleaving ? 48 : 50;
        EXPECT_EQ(h.response.packets[0].time, block * 100);
        EXPECT_EQ(h.response.packets[0].payload, KaldorByteVector(200, uint8_t(block)));
        // The group starts again at the sought block.
        EXPECT_EQ(h.response.packets[0].rule, 0);
        EXPECT_EQ(h.response.packets[1].rule, 1);
        // The second packet is at position 1 of the restarted group, so it has flags 3 although
        // its rule is already 1.
        EXPECT_EQ(h.response.packets[1].flags, 3);
    }
}

// Event times are in tenths of a second: starts 12 and 14 mean 1200 ms and 1400 ms, set against
// audio blocks of 120 ms. The test covers the order of the merged streams, the layout of an event
// packet and a seek after both streams have ended.
TEST(AuvelaPlainFileTest, CompanionEventsComeJustBeforeTheAudioOfTheirTime)
{
    const KaldorByteVector payload = KaldorBytes().U16(0).Raw(std::string("Hello")).Bytes();
    const KaldorByteVector companion = KaldorCompanionFile({{12, 30, payload}, {14, 0xFFFFFFFF, {}}});
    const std::string texts[4] = {"T", "", "", ""};
    PlainHarness h(KaldorPlainAuvelaV3(1, 2, 120000, PlainBlocks(15, 240), texts), &companion);
    ASSERT_EQ(h.Open(), QZR_OK);
    EXPECT_TRUE(h.format->IsPlainAudio());
    h.Headers();
    EXPECT_EQ(KaldorHeaderNumber(h.FileHeader(), "StreamCount"), 2u);
    IQZValues* pEvents = h.StreamHeader(1);
    ASSERT_NE(pEvents, nullptr);
    EXPECT_EQ(h.response.streamHeaders[1].status, QZR_OK);
    EXPECT_EQ(KaldorHeaderText(pEvents, "MimeType"), "application/x-qj-tallivo");
    EXPECT_EQ(KaldorHeaderNumber(pEvents, "StreamNumber"), 1u);
    EXPECT_EQ(KaldorHeaderNumber(pEvents, "AvgBitRate"), 9u);
    // The event stream takes the length of the audio, 15 blocks * 120 ms = 1800 ms. The second
    // event's end of 0xFFFFFFFF does not stretch it.
    EXPECT_EQ(KaldorHeaderNumber(pEvents, "Duration"), 1800u);
    EXPECT_EQ(KaldorHeaderNumber(pEvents, "CanBeStoppedAnyTime"), 1u);
    EXPECT_EQ(KaldorHeaderText(pEvents, "ASMRuleBook"), "priority=9,timestampdelivery=true,QJMNonKeyFrameRule=T;");

    h.Play();
    std::vector<std::pair<uint16_t, uint32_t>> expected;
    // An event goes out before the first audio block that starts at or after its time. Block 10
    // starts at 1200 ms, exactly the first event's time. Block 11 starts at 1320 ms, too early for
    // the event at 1400 ms, so that one waits for block 12 at 1440 ms.
    for (uint32_t i = 0; i < 15; ++i) {
        if (i == 10)
            expected.push_back({1, 1200});
        if (i == 12)
            expected.push_back({1, 1400});
        expected.push_back({0, i * 120});
    }
    EXPECT_EQ(h.Delivered(), expected);
    // Ten audio packets, blocks 0 to 9, come first, so the first event is at index 10. Blocks 10
    // and 11 follow it, which puts the second event at index 13.
    const auto& first = h.response.packets[10];
    // An event packet holds a 16-bit sequence number, the 32-bit start and end still in tenths of
    // a second, the 16-bit payload length and then the payload.
    EXPECT_EQ(first.payload, KaldorBytes().U16(0).U32(12).U32(30).U16(uint32_t(payload.size())).Raw(payload).Bytes());
    EXPECT_EQ(first.flags, 1);
    EXPECT_EQ(first.rule, 0);
    EXPECT_EQ(h.response.packets[13].payload, KaldorBytes().U16(1).U32(14).U32(0xFFFFFFFF).U16(0).Bytes());
    EXPECT_EQ(h.response.done, (std::vector<uint16_t>{0, 1}));

    // After a seek the first record at or after the time is read again, with the next
    // sequence number.
    EXPECT_EQ(h.SeekTo(1250), QZR_OK);
    h.Play();
    ASSERT_FALSE(h.response.packets.empty());
    ASSERT_GE(h.response.packets.size(), 4u);
    using Delivery = std::vector<std::pair<uint16_t, uint32_t>>;
    // 1250 ms lies in block 10, so the audio resumes at 1200 ms. The event at 1200 ms is before
    // the sought time and is not repeated; the next one, at 1400 ms, comes before the block at
    // 1440 ms.
    const Delivery afterSeek = h.Delivered();
    EXPECT_EQ(Delivery(afterSeek.begin(), afterSeek.begin() + 4), (Delivery{{0, 1200}, {0, 1320}, {1, 1400}, {0, 1440}}));
    // Byte 1 is the low byte of the sequence number. Numbers 0 and 1 were used before the seek,
    // and the seek does not restart the count.
    EXPECT_EQ(h.response.packets[2].payload[1], 2);
}

// A companion that exists but has an unusable header still counts as a stream, so its header and
// its end must be reported although no event packet ever comes. The audio must play as usual.
TEST(AuvelaPlainFileTest, CompanionsThatCarryNoEvents)
{
    struct CompanionCase {
        const char* what;
        KaldorByteVector companion;
    };
    KaldorByteVector badMagic = KaldorCompanionFile({{1, 2, {}}});
    badMagic[3] = 'x';
    const CompanionCase cases[] = {
        {"version 3", KaldorCompanionFile({{1, 2, {}}}, 3)},
        {"wrong magic", badMagic},
        {"short header", KaldorByteVector{'.', 'e', 'w'}},
    };
    const std::string texts[4] = {"T", "", "", ""};
    for (const CompanionCase& c : cases) {
        SCOPED_TRACE(c.what);
        PlainHarness h(KaldorPlainAuvelaV3(1, 2, 120000, PlainBlocks(3, 240), texts), &c.companion);
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        EXPECT_EQ(KaldorHeaderNumber(h.FileHeader(), "StreamCount"), 2u);
        // A usable companion would take the duration of the audio; an unusable one reports 0.
        EXPECT_EQ(KaldorHeaderNumber(h.StreamHeader(1), "Duration"), 0u);
        h.Play();
        EXPECT_EQ(h.StreamsDelivered(), (std::vector<uint16_t>{0, 0, 0}));
        // The event stream ends with the audio.
        EXPECT_EQ(h.response.done, (std::vector<uint16_t>{0, 1}));
    }
}

TEST(AuvelaPlainFileTest, AcceptedMetaInformation)
{
    struct MetaCase {
        const char* list;
        uint32_t width;
        uint32_t height;
        const char* codecs;
    };
    // The first list names Width but not Height, so only one of the two appears. "*" accepts all
    // three, and a list naming only Title accepts none of them.
    const MetaCase cases[] = {
        {"Width,AllAudioCodecs", 0, 0xFFFFFFFF, "cook"},
        {"*", 0, 0, "cook"},
        {"Title", 0xFFFFFFFF, 0xFFFFFFFF, "<none>"},
    };
    for (const MetaCase& c : cases) {
        SCOPED_TRACE(c.list);
        PlainHarness h(KaldorPlainAuvelaV4(PlainV4(1, 200, 120000, 0), PlainBlocks(2, 200)));
        h.SetRequestHeaders({{"AcceptMetaInfo", c.list}});
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        EXPECT_EQ(KaldorHeaderNumber(h.FileHeader(), "Width"), c.width);
        EXPECT_EQ(KaldorHeaderNumber(h.FileHeader(), "Height"), c.height);
        EXPECT_EQ(KaldorHeaderText(h.FileHeader(), "AllAudioCodecs"), c.codecs);
    }
}

// Each case damages a file that is otherwise well formed, so the refusal comes from that one
// fault. All of them must fail in opening, before any header is asked for.
TEST(AuvelaPlainFileTest, HeadersThatAreRefused)
{
    struct RefusedCase {
        const char* what;
        KaldorByteVector file;
    };
    const std::string texts[4] = {"Title", "Author", "", ""};
    KaldorByteVector v3 = KaldorPlainAuvelaV3(1, 2, 120000, PlainBlocks(2, 240), texts);
    KaldorByteVector wrongMagic = v3;
    wrongMagic[3] = 0xFE;
    KaldorByteVector version5 = v3;
    // Byte 5 is the low byte of the 16-bit version, so the file claims version 5 while the rest of
    // it remains a version 3 header.
    version5[5] = 5;
    // The header length stops inside the second text.
    KaldorByteVector textsPastHeader = v3;
    // The 6 bytes are the first text, a length byte and "Title". The 3 after them reach only the
    // length byte and two letters of "Author".
    textsPastHeader[7] = 14 + 6 + 3;
    KaldorByteVector v4 = KaldorPlainAuvelaV4(PlainV4(1, 200, 120000, 0), PlainBlocks(2, 200));
    KaldorByteVector v4Short = v4;
    // Bytes 20 and 21 hold the version 4 header length, high byte first. Here it becomes 5, and in
    // the next case 40, which ends before the fields do.
    v4Short[20] = 0;
    v4Short[21] = 5;
    KaldorByteVector v4FieldsPastHeader = v4;
    v4FieldsPastHeader[20] = 0;
    v4FieldsPastHeader[21] = 40;
    const RefusedCase cases[] = {
        {"wrong magic", wrongMagic},
        {"short start", KaldorTruncated(v3, 6)},
        {"short version 3 header", KaldorTruncated(v3, 20)},
        {"version 5", version5},
        {"texts past the header", textsPastHeader},
        {"header length below 6", v4Short},
        {"fields past the header", v4FieldsPastHeader},
        {"block past the end",
         KaldorPlainAuvelaV4(PlainV4(1, 200, 120000, 0), PlainBlocks(2, 200), {{"INFO", {1, 2, 3}, 0xFFFFFFF0}})},
        {"no header block",
         KaldorTruncated(KaldorPlainAuvelaV4(PlainV4(1, 200, 120000, 0), {}, {{"INFO", {1, 2, 3}, {}}}), 19)},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        PlainHarness h(c.file);
        EXPECT_EQ(h.Open(), QZR_INVALID_FILE);
    }
}

// Checks the derived figures at the edges: a rate too low for a preroll, a rate of zero that would
// otherwise be a divisor, and a product that needs more than 32 bits.
TEST(AuvelaPlainFileTest, HeaderFiguresWithoutUsableRates)
{
    struct RateCase {
        const char* what;
        KaldorAuvelaV4Fields fields;
        uint32_t preroll;
        uint32_t predata;
    };
    // In the last case a 3000-byte block lasts 1500 ms, and two groups of 100 blocks give a
    // preroll of 300000 ms. Predata is 16000 * 300000 / 8000 = 600000 bytes; the product,
    // 4800000000, would wrap in 32 bits and give a smaller figure.
    const RateCase cases[] = {
        // Under 60 bytes per minute there is no preroll.
        {"59 bytes per minute", PlainV4(4, 200, 59, 1), 0, 0},
        {"no bytes per minute", PlainV4(4, 200, 0, 1), 0, 0},
        // Bit rate 16000 and preroll 300000: their product passes 32 bits.
        {"large predata", PlainV4(100, 3000, 120000, 1), 300000, 600000},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.what);
        PlainHarness h(KaldorPlainAuvelaV4(c.fields, PlainBlocks(9, c.fields.blockSize)));
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        EXPECT_EQ(KaldorHeaderNumber(h.StreamHeader(0), "Preroll"), c.preroll);
        EXPECT_EQ(KaldorHeaderNumber(h.StreamHeader(0), "Predata"), c.predata);
        if (c.fields.bytesPerMinute == 0) {
            // Every block lasts 0 ms, and a seek goes to the first block.
            EXPECT_EQ(KaldorHeaderNumber(h.StreamHeader(0), "Duration"), 0u);
            h.Play(3);
            EXPECT_EQ(h.Delivered(), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 0}, {0, 0}}));
            EXPECT_EQ(h.SeekTo(5000), QZR_OK);
            h.Play(1);
            ASSERT_EQ(h.response.packets.size(), 1u);
            EXPECT_EQ(h.response.packets[0].payload, KaldorByteVector(200, 0));
        }
    }
}

}  // namespace
