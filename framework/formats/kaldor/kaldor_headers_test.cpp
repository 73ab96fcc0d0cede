#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_metadata.h"
#include "framework/formats/kaldor/kaldor_open_harness.h"
#include "framework/formats/kaldor/kaldor_pool_fakes.h"
#include "tests/support/auvela_writer.h"

namespace {

// Wraps the properties in a logical stream record and makes that record the type-specific data of
// a "logical-fileinfo" entry. Nothing else in the record is filled in, so a test sees just the
// properties it passed.
KaldorFileWriter::Stream HeadersFileInfo(uint16_t number, std::vector<KaldorNameValue> properties)
{
    KaldorMdprFields info;
    info.streamNumber = number;
    info.mimeType = "logical-fileinfo";
    KaldorLogicalStreamFields record;
    record.properties = std::move(properties);
    info.typeSpecific = KaldorLogicalStreamRecord(record);
    return {info, false};
}

// The interleaved file of the open tests with a title and file information.
KaldorFileWriter HeadersAVFile()
{
    // Streams 0 and 1 carry packets 100 apart up to 1900, which gives the 40 packets the first
    // test counts.
    KaldorFileWriter w = KaldorAVWriter(2000);
    w.content = std::vector<std::string>{"A Title", "An Author", "(c) Someone", "a comment"};
    // Number 2 follows the two media streams. The properties cover separate cases: shortened
    // names, a string, a 2-byte integer, a 3-byte value that cannot be read as an integer, and a
    // "StreamVersion" meant to reach the stream headers.
    w.streams.push_back(HeadersFileInfo(2, {KaldorStringProperty("Abstract", "the abstract"),
                                            KaldorStringProperty("Abs", "short"), KaldorStringProperty("A", "letter"),
                                            KaldorStringProperty("Rating", "PG"), KaldorIntegerProperty("Year", 1999, 2),
                                            {"Odd", 0, {1, 2, 3}}, KaldorIntegerProperty("StreamVersion", 2)}));
    return w;
}

// Plays the format as the engine does: every stream asks for its next packet once the last one
// has arrived.
void HeadersPlay(KaldorPoolHarness& h, size_t maxPackets = 100000)
{
    // The limit lets a test stop part way, as the check after the seek does with 4 packets.
    h.Play(maxPackets);
}

TEST(KaldorHeadersTest, AnInterleavedFileGivesItsHeadersAndEveryPacket)
{
    KaldorPoolHarness h(HeadersAVFile().Write());
    // Must come before the open. "Abstract" and "ASMRuleBook" are not on the list, yet the file
    // header is expected to carry them, so the list does not govern those two.
    h.SetRequestHeaders({{"AcceptMetaInfo", "Rating,Width,Height,Year,Odd"}});
    ASSERT_EQ(h.Open(), QZR_OK);
    // A stream header asked for before the file header fails, but the request is still answered,
    // with null values.
    EXPECT_EQ(h.format->GetStreamHeader(0), QZR_FAIL);
    ASSERT_EQ(h.response.streamHeaders.size(), 1u);
    EXPECT_EQ(h.response.streamHeaders[0].values, nullptr);
    // Drops the early failed answer, so the count of 2 below covers the real headers alone.
    h.response.streamHeaders.clear();
    h.Headers();
    // A second request for the file header is refused and brings no further answer, so the count
    // stays at 1.
    EXPECT_EQ(h.format->GetFileHeader(), QZR_UNEXPECTED);
    ASSERT_EQ(h.response.fileHeaders.size(), 1u);
    EXPECT_EQ(h.response.fileHeaders[0].status, QZR_OK);
    IQZValues* pFile = h.FileHeader();
    EXPECT_EQ(KaldorHeaderText(pFile, "Title", true), "A Title");
    EXPECT_EQ(KaldorHeaderText(pFile, "Author", true), "An Author");
    EXPECT_EQ(KaldorHeaderText(pFile, "Copyright", true), "(c) Someone");
    // The information stream is not counted: three entries were written, two are reported.
    EXPECT_EQ(KaldorHeaderNumber(pFile, "StreamCount"), 2u);
    EXPECT_EQ(KaldorHeaderNumber(pFile, "IsTessolanDataType"), 1u);
    // A name that begins a table name stands for it: "Abs" (the later one) gives the abstract,
    // "A" the rule book.
    EXPECT_EQ(KaldorHeaderText(pFile, "Abstract"), "short");
    // The property was written as "A" with the text "letter", so that text ends up as the rule
    // book.
    EXPECT_EQ(KaldorHeaderText(pFile, "ASMRuleBook"), "letter");
    EXPECT_EQ(KaldorHeaderText(pFile, "Abs"), "<none>");
    // What "AcceptMetaInfo" asks for, and nothing else; a 3-byte integer says nothing.
    EXPECT_EQ(KaldorHeaderText(pFile, "Rating"), "PG");
    // The value was stored in two bytes and comes back as a full number.
    EXPECT_EQ(KaldorHeaderNumber(pFile, "Year"), 1999u);
    // "Odd" is on the list, but its 3 bytes give no integer, so the property was never set and
    // there is nothing to copy.
    EXPECT_EQ(KaldorHeaderNumber(pFile, "Odd"), 0xFFFFFFFFu);
    // The file information holds no size. Width and height come from the video stream's
    // type-specific data, which is worked out before the listed names are copied.
    EXPECT_EQ(KaldorHeaderNumber(pFile, "Width"), 176u);
    EXPECT_EQ(KaldorHeaderNumber(pFile, "Height"), 144u);
    ASSERT_EQ(h.response.streamHeaders.size(), 2u);
    for (const auto& header : h.response.streamHeaders) {
        EXPECT_EQ(header.status, QZR_OK);
        // The streams have no version of their own; the 2 is handed down from the file
        // information.
        EXPECT_EQ(KaldorHeaderNumber(header.values.get(), "StreamVersion"), 2u);
        // The list names properties but has no "*", so the "Src" figures are not added to the
        // stream headers.
        EXPECT_EQ(KaldorHeaderText(header.values.get(), "SrcCodec"), "<none>");
    }
    EXPECT_EQ(KaldorHeaderText(h.StreamHeader(0), "MimeType"), "video/x-qj-vistrel");
    EXPECT_EQ(h.format->State(), CKaldorFileFormat::KDStateReady);

    HeadersPlay(h);
    // Two streams of 20 packets, taken in turn: i = 3 is stream 1 at time 100, i = 38 is stream 0
    // at time 1900.
    ASSERT_EQ(h.response.packets.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(h.Delivered()[i], (std::pair<uint16_t, uint32_t>(uint16_t(i % 2), uint32_t(100 * (i / 2)))));
    EXPECT_TRUE(h.IsDone(0) && h.IsDone(1));
    // After a seek each stream starts again at its own last key frame before the target.
    EXPECT_EQ(h.SeekTo(1250), QZR_OK);
    HeadersPlay(h, 4);
    // Stream 0 goes back to 1000 and stream 1 to 1200, so stream 0 delivers three packets before
    // stream 1 has its first. Packets from before the seek are not in the list.
    EXPECT_EQ(h.Delivered(), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 1000}, {0, 1100}, {0, 1200}, {1, 1200}}));
}

TEST(KaldorHeadersTest, FileInformationCases)
{
    // Without CONT there is no title; a second "logical-fileinfo" (5 after 3) describes
    // stream 5 - 3 - 1 = 1.
    KaldorFileWriter w = KaldorAVWriter(1000);
    w.fileVersion = 1;
    // The first information stream describes the file as a whole; later ones are matched to a
    // stream through their distance from it.
    w.streams.push_back(HeadersFileInfo(3, {KaldorStringProperty("Description", "file")}));
    w.streams.push_back(HeadersFileInfo(5, {KaldorStringProperty("Language", "fr"), KaldorIntegerProperty("Lang", 7, 1)}));
    KaldorPoolHarness h(w.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    IQZValues* pFile = h.FileHeader();
    EXPECT_EQ(KaldorHeaderText(pFile, "Title", true), "<none>");
    EXPECT_EQ(KaldorHeaderText(pFile, "Description"), "file");
    EXPECT_EQ(KaldorHeaderText(h.StreamHeader(1), "Language"), "fr");
    // In a stream header the name is kept as written: "Lang" stands beside "Language" and does not
    // replace it.
    EXPECT_EQ(KaldorHeaderNumber(h.StreamHeader(1), "Lang"), 7u);
    EXPECT_EQ(KaldorHeaderText(h.StreamHeader(0), "Language"), "<none>");

    // A stream header that cannot be made: its request fails, and so does the file header.
    KaldorPoolHarness broken(KaldorAVWriter(1000).Write());
    ASSERT_EQ(broken.Open(), QZR_OK);
    // Set after the open, so that the shortage strikes while the headers are being built and not
    // while the file is being read.
    broken.context->m_pFactory->m_valuesLeft = 3;
    EXPECT_EQ(broken.format->GetFileHeader(), QZR_UNEXPECTED);
    // The failure is still reported through the response, once, with the error as its status.
    ASSERT_EQ(broken.response.fileHeaders.size(), 1u);
    EXPECT_EQ(broken.response.fileHeaders[0].status, QZR_UNEXPECTED);
    // Stream 0's header was finished before the shortage and is still handed out; stream 1 has
    // none, so its request fails with null values.
    EXPECT_EQ(broken.format->GetStreamHeader(0), QZR_OK);
    EXPECT_EQ(broken.format->GetStreamHeader(1), QZR_FAIL);
    EXPECT_EQ(broken.response.streamHeaders.back().values, nullptr);
    // Failed headers do not keep the format from becoming ready.
    EXPECT_EQ(broken.format->State(), CKaldorFileFormat::KDStateReady);
}

TEST(KaldorHeadersTest, TheAcceptedNamesEndWithTheirBuffer)
{
    KaldorPoolHarness h(HeadersAVFile().Write());
    // An empty set gives the request a values object; the list is put into it by hand below,
    // because its buffer has to be shorter than the text it was filled with.
    h.SetRequestHeaders({});
    IQZValues* headers = nullptr;
    ASSERT_EQ(h.request->GetRequestHeaders(headers), QZR_OK);
    IQZBuffer* list = nullptr;
    ASSERT_EQ(CreateBufferCCF(list, static_cast<IQZErrorMessages*>(h.context)), QZR_OK);
    const char text[] = "Width,Rating";
    // Copies 13 bytes, the 12 characters and the NUL, before the size is cut to 5.
    list->Set(reinterpret_cast<const uint8_t*>(text), sizeof text);
    // The buffer holds "Width" alone, with no NUL; the rest of the text stays in its memory.
    ASSERT_EQ(list->SetSize(5), QZR_OK);
    headers->SetPropertyCString("AcceptMetaInfo", list);
    // The test gives up its own references here, before the open reads the list from the request.
    list->Release();
    headers->Release();
    ASSERT_EQ(h.Open(), QZR_OK);
    h.Headers();
    IQZValues* pFile = h.FileHeader();
    EXPECT_EQ(KaldorHeaderNumber(pFile, "Width"), 176u);
    // A reader that ran on to the NUL would see "Width,Rating" and deliver "PG" here.
    EXPECT_EQ(KaldorHeaderText(pFile, "Rating"), "<none>");
}

TEST(KaldorHeadersTest, AcceptMetaInfoAndStatistics)
{
    struct MetaCase {
        const char* accept;
        const char* codec;
        const char* allVideo;
        bool srcProperties;
        bool rating;
    };
    // The first list names just the size. In the second, "*" takes over from the name before it,
    // and TW40 has no list name, so the codec list exists but is empty. In the third, TW20 is
    // listed as "tw02".
    const MetaCase cases[] = {
        {"Width,Height", "TW40", "<none>", false, false},
        {"Rating,*", "TW40", "", true, true},
        {"*", "TW20", "tw02", true, true},
    };
    for (const MetaCase& c : cases) {
        SCOPED_TRACE(c.accept);
        KaldorFileWriter w = HeadersAVFile();
        KaldorVideoHeaderFields video;
        video.codec = c.codec;
        // The frame rate is 16.16 fixed point: 30 << 16 is 1966080, and divided by 65536 that is
        // 30.0 again.
        video.framesPerSecond = 30u << 16;
        w.streams[0].mdpr.typeSpecific = KaldorVideoHeader(video);
        KaldorPoolHarness h(w.Write());
        h.SetRequestHeaders({{"AcceptMetaInfo", c.accept}});
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        IQZValues* pFile = h.FileHeader();
        // Width arrives in the three cases, by name in the first and through "*" in the other two.
        EXPECT_EQ(KaldorHeaderNumber(pFile, "Width"), 176u);
        EXPECT_EQ(KaldorHeaderText(pFile, "Rating"), c.rating ? "PG" : "<none>");
        EXPECT_EQ(KaldorHeaderText(pFile, "AllVideoCodecs"), c.allVideo);
        EXPECT_EQ(KaldorHeaderText(pFile, "AllFrameRates"), c.srcProperties ? "30.0" : "<none>");
        // The list is worked out for each request, but the file header gets it when "*" is given,
        // since no case names it.
        EXPECT_EQ(KaldorHeaderText(pFile, "AllAudioCodecs"), c.srcProperties ? "cook" : "<none>");
        IQZValues* pVideo = h.StreamHeader(0);
        IQZValues* pAudio = h.StreamHeader(1);
        // Frames per million seconds: 30.0 times 1000000.
        EXPECT_EQ(KaldorHeaderNumber(pVideo, "SrcFramesPerMSecond"), c.srcProperties ? 30000000u : 0xFFFFFFFFu);
        EXPECT_EQ(KaldorHeaderText(pVideo, "SrcCodec"), c.srcProperties ? c.codec : "<none>");
        EXPECT_EQ(KaldorHeaderNumber(pVideo, "SrcWidth"), c.srcProperties ? 176u : 0xFFFFFFFFu);
        // 120000 bytes a minute: 16000 bit/s.
        EXPECT_EQ(KaldorHeaderNumber(pAudio, "SrcBitRate"), c.srcProperties ? 16000u : 0xFFFFFFFFu);
        EXPECT_EQ(KaldorHeaderNumber(pAudio, "SrcSamplesPerSecond"), c.srcProperties ? 8000u : 0xFFFFFFFFu);
        EXPECT_EQ(KaldorHeaderText(pAudio, "SrcInterleaver"), c.srcProperties ? "genr" : "<none>");
    }
}

// A logical audio stream over three rates; the statistics pick the highest above the
// logical stream's average.
TEST(KaldorHeadersTest, MultiRateAudioStatistics)
{
    // The logical stream's average rate, and the bit rate and codec that should be chosen for it.
    struct RateCase {
        uint32_t average;
        uint32_t expected;
        const char* codec;
    };
    // The three rates are 8000, 16000 and 12000 bit/s. Above 10000 the highest is 16000, the
    // "atrc" stream. None is above 20000, so the average itself is reported and the codec stays
    // empty.
    for (const RateCase& c : {RateCase{10000, 16000, "atrc"}, RateCase{20000, 20000, ""}}) {
        SCOPED_TRACE(c.average);
        KaldorMultiRateFile f;
        const uint32_t perMinute[] = {60000, 120000, 90000};
        // "cook" appears twice on purpose: the file's codec list should name it once.
        const char* codecs[] = {"cook", "atrc", "cook"};
        for (uint16_t i = 0; i < 3; ++i) {
            KaldorAuvelaV4Fields audio;
            audio.bytesPerMinute = perMinute[i];
            audio.codecId = codecs[i];
            KaldorMdprFields m;
            m.streamNumber = i;
            m.mimeType = "audio/x-qj-auvela";
            m.typeSpecific = KaldorAuvelaV4Header(audio);
            f.physical.push_back(m);
            f.packets.push_back(KaldorPacketOf(i, 0, 0x03, 0, {1}, 1));
        }
        KaldorMultiRateFile::Logical l;
        l.mdpr.streamNumber = 3;
        l.mdpr.mimeType = "logical-audio/x-qj-multirate-auvela";
        l.mdpr.avgBitRate = c.average;
        // Rule 0, 1 and 2 lead to physical streams 0, 1 and 2, one for each of the three "#1;"
        // rules below.
        l.record.physicalStreams = {0, 1, 2};
        l.record.ruleToPhysical = {0, 1, 2};
        l.record.properties = {KaldorStringProperty("ASMRuleBook", "#1;#1;#1;")};
        f.logical.push_back(l);
        // "$Bandwidth" has no "stream" before it and must stay as it is. 3 is the number of the
        // single logical stream, so it becomes index 0; 7 belongs to none.
        f.fileInfo = {KaldorStringProperty("ASMRuleBook", "#($Bandwidth > 0) && (stream3bandwidth > 1), $Stream7Bandwidth;")};
        f.fileInfoNumber = 4;
        KaldorPoolHarness h(f.Write());
        h.SetRequestHeaders({{"AcceptMetaInfo", "*"}});
        ASSERT_EQ(h.Open(), QZR_OK);
        h.Headers();
        EXPECT_EQ(KaldorHeaderNumber(h.StreamHeader(0), "SrcBitRate"), c.expected);
        EXPECT_EQ(KaldorHeaderText(h.StreamHeader(0), "SrcCodec"), c.codec);
        EXPECT_EQ(KaldorHeaderText(h.FileHeader(), "AllAudioCodecs"), "cook, atrc");
        // Physical stream numbers in the rule book become logical ones (7 is none: the count).
        EXPECT_EQ(KaldorHeaderText(h.FileHeader(), "ASMRuleBook"),
                  "#($Bandwidth > 0) && (Stream0Bandwidth > 1), $Stream1Bandwidth;");
    }
}

TEST(KaldorHeadersTest, RuleBookRewrite)
{
    // Stream number 2 sits at index 0 of the list, and that index is what gets written.
    EXPECT_EQ(KaldorFixupRuleBook("stream2bandwidth", {2}), "Stream0Bandwidth");
    // "STREAMS" has its first six letters recased but carries no number, and the space after 12
    // breaks the pattern. The match may start inside a word, so "xstream4BANDWIDTH" is rewritten,
    // with 4 at index 1.
    EXPECT_EQ(KaldorFixupRuleBook("STREAMS; Stream12 Bandwidth; xstream4BANDWIDTH", {9, 4}),
              "StreamS; Stream12 Bandwidth; xStream1Bandwidth");
    // 33 bytes are 16 characters, a NUL and 16 more; the text ends at the NUL.
    EXPECT_EQ(KaldorFixupRuleBook(std::string("stream1bandwidth\0stream1bandwidth", 33), {1}), "Stream0Bandwidth");
}

// Makes a header with just the two properties the compatibility test reads. A null argument leaves
// its property out. The returned pointer owns the reference and releases it when the last copy
// goes.
std::shared_ptr<IQZValues> HeadersStream(IUnknown* pContext, const char* pszMime, const KaldorByteVector* pOpaque)
{
    IQZValues* pValues = nullptr;
    CreateValuesCCF(pValues, pContext);
    if (pszMime)
        SetCStringPropertyCCF(pValues, "MimeType", pszMime, pContext);
    if (pOpaque)
        SetBufferPropertyCCF(pValues, "OpaqueData", pOpaque->data(), uint32_t(pOpaque->size()), pContext);
    return std::shared_ptr<IQZValues>(pValues, [](IQZValues* p) { p->Release(); });
}

TEST(KaldorHeadersTest, StreamCompatibility)
{
    KaldorTestContext* pContext = new KaldorTestContext;
    // Holds the context for the whole test; the matching Release comes after the loop, when the
    // headers made with it are gone.
    pContext->AddRef();
    IUnknown* pCtx = static_cast<IQZErrorMessages*>(pContext);
    // Each variant below differs from its base in one field, so a failing case points to that
    // field.
    KaldorAuvelaV4Fields base;
    KaldorAuvelaV4Fields otherFlavour = base;
    otherFlavour.flavor = 5;
    AuvelaV5Fields withData;
    withData.opaque = {1, 2, 3};
    AuvelaV5Fields otherData = withData;
    otherData.opaque = {1, 2, 4};
    KaldorAuvelaV4Fields otherText = base;
    otherText.texts[0] = "a title does not matter";
    KaldorAuvelaV4Fields otherChannels = base;
    otherChannels.channels = 2;
    const KaldorByteVector a = KaldorAuvelaV4Header(base);
    KaldorVideoHeaderFields wide;
    wide.width = 352;
    // An empty optional means the header gets no "OpaqueData" at all, which differs from data that
    // is merely short.
    struct CompatCase {
        const char* name;
        const char* mime1;
        const char* mime2;
        std::optional<KaldorByteVector> data1;
        std::optional<KaldorByteVector> data2;
        QZRESULT expected;
    };
    const char* audio = "audio/x-qj-auvela";
    const char* video = "video/x-qj-vistrel";
    // Types must match to the letter, so a capital "A" is enough to fail. The two multi-stream
    // headers that are alike have different rule maps, {0, 1} and {1, 0}: the sub-headers are what
    // is compared. The "text/x" blocks share their first four bytes, so the difference in the
    // fifth has to be found by the byte comparison.
    const std::vector<CompatCase> cases = {
        {"same audio", audio, audio, a, a, QZR_OK},
        {"case-different types", audio, "Audio/x-qj-auvela", a, a, QZR_FAIL},
        {"no data on either", audio, audio, {}, {}, QZR_OK},
        {"data on one", audio, audio, a, {}, QZR_FAIL},
        {"flavour", audio, audio, a, KaldorAuvelaV4Header(otherFlavour), QZR_FAIL},
        {"codec data", audio, audio, AuvelaHeaderV5(withData), AuvelaHeaderV5(otherData), QZR_FAIL},
        {"codec data alike", audio, audio, AuvelaHeaderV5(withData), AuvelaHeaderV5(withData), QZR_OK},
        {"channels", audio, audio, a, KaldorAuvelaV4Header(otherChannels), QZR_FAIL},
        {"texts do not count", audio, audio, a, KaldorAuvelaV4Header(otherText), QZR_OK},
        {"multi-stream alike", audio, audio, KaldorMultiStreamHeader({0, 1}, {a, a}),
         KaldorMultiStreamHeader({1, 0}, {a, a}), QZR_OK},
        {"multi-stream counts", audio, audio, KaldorMultiStreamHeader({0}, {a}), KaldorMultiStreamHeader({0}, {a, a}),
         QZR_FAIL},
        {"video size", video, video, KaldorVideoHeader({}), KaldorVideoHeader(wide), QZR_FAIL},
        {"video alike", video, video, KaldorVideoHeader({}), KaldorVideoHeader({}), QZR_OK},
        {"other type, other bytes", "text/x", "text/x", KaldorByteVector{9, 9, 9, 9, 1}, KaldorByteVector{9, 9, 9, 9, 2},
         QZR_FAIL},
        {"short alike", audio, audio, KaldorByteVector{1, 2, 3}, KaldorByteVector{1, 2, 3}, QZR_OK},
        {"short unlike", audio, audio, KaldorByteVector{1, 2, 3}, KaldorByteVector{1, 2, 4}, QZR_FAIL},
        {"short and long", audio, audio, KaldorByteVector{0x2E}, a, QZR_FAIL},
    };
    for (const CompatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The data pointer refers into the case itself, which outlives the header built from it.
        auto h1 = HeadersStream(pCtx, c.mime1, c.data1 ? &*c.data1 : nullptr);
        auto h2 = HeadersStream(pCtx, c.mime2, c.data2 ? &*c.data2 : nullptr);
        EXPECT_EQ(VerifyKDStreamCompatibility(h1.get(), h2.get()), c.expected);
    }
    pContext->Release();
}

TEST(KaldorHeadersTest, ImageMapSpans)
{
    const uint16_t rect[4] = {0, 0, 100, 100};
    // Start and end of the map, then of its regions, and the span expected from them.
    struct SpanCase {
        uint32_t start;
        uint32_t end;
        std::vector<std::pair<uint32_t, uint32_t>> regions;
        uint32_t expected;
    };
    // A region time of 0xFFFFFFFF takes the map's: 5000 - 1000 = 4000. Two regions span from the
    // earliest start to the latest end, 7000 - 2000 = 5000, even beyond the map's own end. An end
    // before the start gives 0. A latest end of 0 means no end, as does a map without regions.
    const SpanCase cases[] = {
        {1000, 5000, {{0xFFFFFFFF, 0xFFFFFFFF}}, 4000},
        {1000, 5000, {}, 0xFFFFFFFF},
        {1000, 5000, {{2000, 3000}, {2500, 7000}}, 5000},
        {1000, 5000, {{3000, 2000}}, 0},
        {0, 0, {{0xFFFFFFFF, 0}}, 0xFFFFFFFF},
    };
    for (const SpanCase& c : cases) {
        std::vector<KaldorImageMapRegion> regions;
        for (const auto& [start, end] : c.regions) {
            KaldorImageMapRegion region;
            region.start = start;
            region.end = end;
            // The shape has no influence on the span; it just completes the region.
            region.coords = {0, 0, 10, 10};
            regions.push_back(region);
        }
        const KaldorByteVector packet = KaldorImageMapPacket(1, c.start, c.end, rect, regions);
        EXPECT_EQ(KaldorImageMapDuration(packet.data(), uint32_t(packet.size())), c.expected);
    }
}

}  // namespace
