/*
 * Runs the mux stage against a recording sink and checks the bytes, times and statuses that come
 * out. The static header writers are checked first on plain buffers, because the later stream test
 * uses the pack header writer to work out what it expects. The fixture then feeds a stage in the
 * order it needs: options, file header, one header per stream, packets. What reaches the sink
 * shows whether the stage merged the streams, passed them through or sent headers alone.
 */
#include "framework/pipeline/mux_source_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"

namespace {

using pipeline_test::NumberOf;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using pipeline_test::TextOf;
using Bytes = std::vector<uint8_t>;

// GetBuffer on the packet hands out a reference, so the bytes are copied first and the reference
// is let go afterwards.
Bytes BytesOf(IQZPacket* pPacket)
{
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    Bytes bytes(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
    pBuffer->Release();
    return bytes;
}

// The caller owns one reference to the packet. Time 40, ASM flags 2 and rule 5 differ from what
// muxed packets carry (12, 3 and 0 in the merging test), so a value copied over from the source
// packet would show.
IQZPacket* PacketWith(IUnknown* pContext, uint16_t unStream, const Bytes& bytes)
{
    IQZBuffer* pBuffer = nullptr;
    Bufferize(pBuffer, pContext, bytes.data(), static_cast<uint32_t>(bytes.size()));
    IQZPacket* pPacket = nullptr;
    CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), pContext);
    pPacket->Set(pBuffer, 40, unStream, 0x02, 5);
    // Only the reference from Bufferize is dropped here; the packet goes on using the buffer.
    pBuffer->Release();
    return pPacket;
}

// A video PES with no header data: a sequence header follows the 9 header bytes.
const Bytes kSequenceHeaderPes = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x07, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0xB3};

// The pack header holds a 33-bit clock base, a 9-bit extension and a 22-bit rate, broken up by
// marker bits. The clock ticks at 27 MHz, with base = ticks / 300 and extension = ticks % 300. The
// rate counts units of 50 bytes per second: 1,000,000 / 400 = 2500, and 2500 with its two marker
// bits is 0x2713, the bytes 0x27 and 0x13.
TEST(MuxPackHeaderTest, ClockReferenceAndRateAreLaidOutBitForBit)
{
    struct Case {
        const char* title;
        uint64_t ullPosition;
        uint32_t ulRate;
        uint32_t ulStuffing;
        QZRESULT result;
        Bytes bytes;
        uint32_t ulMilliseconds;
    };
    // The low three bits of the last fixed byte count the stuffing bytes, so 0xF8 becomes 0xFA for
    // two of them. Eight does not fit in three bits.
    const Case cases[] = {
        {"start", 0, 1000000, 0, QZR_OK, {0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x27, 0x13, 0xF8}, 0},
        // 125,000 bytes at 1,000,000 bit/s: one second, SCR base 90,000 (0x15F90), extension 0.
        {"one second", 125000, 1000000, 0, QZR_OK,
         {0, 0, 1, 0xBA, 0x44, 0x00, 0x16, 0xFC, 0x84, 0x01, 0x00, 0x27, 0x13, 0xF8}, 1000},
        // One byte: 8 us, SCR 216, all of it in the extension.
        {"extension", 1, 1000000, 0, QZR_OK, {0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x05, 0xB1, 0x00, 0x27, 0x13, 0xF8}, 0},
        {"stuffing", 0, 1000000, 2, QZR_OK,
         {0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x27, 0x13, 0xFA, 0xFF, 0xFF}, 0},
        {"too much stuffing", 0, 1000000, 8, QZR_FAIL, {}, 0},
        {"no rate", 0, 0, 0, QZR_FAIL, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // 22 bytes leave room for 14 + 8, so the case with eight stuffing bytes fails because of
        // its count and not for lack of space. The 0xEE filling shows how far the writer went.
        Bytes buffer(22, 0xEE);
        // Starts at a value no case expects, so an expected 0 must really have been written.
        uint32_t ulMilliseconds = 77;
        EXPECT_EQ(CMuxSourceHandler::FillPackHeader(buffer.data(), static_cast<uint32_t>(buffer.size()), c.ullPosition,
                                                    c.ulRate, c.ulStuffing, ulMilliseconds),
                  c.result);
        if (c.result != QZR_OK)
            continue;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.bytes.size())), c.bytes);
        // The byte just behind the header must be untouched.
        EXPECT_EQ(buffer[c.bytes.size()], 0xEE);
        EXPECT_EQ(ulMilliseconds, c.ulMilliseconds);
    }
    // One byte short: 14 header bytes and 2 of stuffing need 16.
    uint8_t shortBuffer[15];
    uint32_t ulMilliseconds = 0;
    EXPECT_EQ(CMuxSourceHandler::FillPackHeader(shortBuffer, 15, 0, 1000000, 2, ulMilliseconds), QZR_FAIL);
}

// The header is 12 fixed bytes plus 3 for each stream entry, and its length field leaves out the
// first 6, so both streams give 18 bytes and a length of 12. The expected bounds match rate / 4096
// for video and rate / 2048 for audio, rounded down: 1,000,000 gives 244 and 488. An id of the
// wrong kind, such as 0xC0 given for video, gets no entry and is not an error.
TEST(MuxSystemHeaderTest, EntriesFollowTheStreamIds)
{
    struct Case {
        const char* title;
        uint8_t unVideo;
        uint8_t unAudio;
        Bytes entries;
    };
    // rate_bound 2500; bounds from 1,000,000: 244 (x 1024 bytes) for video, 488 (x 128) for audio.
    const Case cases[] = {
        {"both", 0xE0, 0xC0, {0xE0, 0xE0, 0xF4, 0xC0, 0xC1, 0xE8}},
        {"video only", 0xE0, 0x00, {0xE0, 0xE0, 0xF4}},
        {"private audio", 0x00, 0xBD, {0xBD, 0xC1, 0xE8}},
        {"neither", 0xC0, 0x80, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Bytes buffer(18, 0);
        uint32_t ulSize = 0;
        // These two checks stop the test on failure, since ulSize sets how many bytes are read
        // from the buffer below.
        ASSERT_EQ(CMuxSourceHandler::FillSystemHeader(buffer.data(), 18, 1000000, c.unVideo, c.unAudio, 1000000, ulSize),
                  QZR_OK);
        ASSERT_EQ(ulSize, 12 + c.entries.size());
        Bytes expected = {0, 0, 1, 0xBB, 0x00, static_cast<uint8_t>(6 + c.entries.size()), 0x80, 0x13, 0x89, 0x04, 0x21, 0x7F};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + ulSize), expected);
    }
    uint8_t small[17];
    uint32_t ulSize = 0;
    // Two entries need 18 bytes, so 17 must be refused.
    EXPECT_EQ(CMuxSourceHandler::FillSystemHeader(small, 17, 1000000, 0xE0, 0xC0, 0, ulSize), QZR_FAIL);
}

// One stream header to send. A null mime leaves the MimeType property out altogether, and status
// is what the stage is told along with the header.
struct StreamSpec {
    const char* mime;
    uint32_t ulMaxBitRate;
    QZRESULT status = QZR_OK;
};

// Holds one reference each to the context, sink, options and stage. A test may replace the stage,
// as long as it leaves a live one for the destructor.
class MuxSourceHandlerTest : public ::testing::Test {
protected:
    MuxSourceHandlerTest()
    {
        m_pContext->AddRef();
        m_pSink->AddRef();
        m_pOptions = pipeline_test::NewValues(m_pContext);
        CMuxSourceHandler::Create(&m_pStage, m_pContext);
    }
    ~MuxSourceHandlerTest() override
    {
        // Close comes before the last Release, while the sink and context are still there.
        m_pStage->Close();
        m_pStage->Release();
        m_pOptions->Release();
        m_pSink->Release();
        m_pContext->Release();
    }

    // Stream 0 video, stream 1 audio by default: average bit rates 900,000 and 64,000, packet
    // sizes 2048 and 1024, 160 x 120, stereo at 44100.
    std::vector<QZRESULT> Start(const std::vector<StreamSpec>& streams, uint32_t ulMuxType = 1)
    {
        // MuxType must be in the options before InitSourceHandler, which is where the stage reads
        // it.
        m_pOptions->SetPropertyULONG32("MuxType", ulMuxType);
        m_pStage->InitSourceHandler(m_pSink, m_pOptions);
        IQZValues* pFile = pipeline_test::FileHeader(m_pContext, static_cast<uint32_t>(streams.size()));
        pFile->SetPropertyULONG32("Duration", 4000);
        EXPECT_EQ(m_pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
        pFile->Release();
        // The file header is held back: until all stream headers are in, the stage can't tell
        // whether to announce one merged stream or the original ones.
        EXPECT_EQ(m_pSink->m_events.size(), 0u);
        std::vector<QZRESULT> answers;
        for (size_t i = 0; i < streams.size(); ++i) {
            IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, static_cast<uint32_t>(i), streams[i].mime);
            // Stream 0 gets the video values whatever its MIME type says; any other stream gets
            // the audio values.
            const bool bVideo = i == 0;
            pHeader->SetPropertyULONG32("AvgBitRate", bVideo ? 900000 : 64000);
            pHeader->SetPropertyULONG32("MaxBitRate", streams[i].ulMaxBitRate);
            pHeader->SetPropertyULONG32("AvgPacketSize", bVideo ? 2048 : 1024);
            pHeader->SetPropertyULONG32("MaxPacketSize", bVideo ? 4096 : 1200);
            pHeader->SetPropertyULONG32("Duration", bVideo ? 3000 : 4000);
            pHeader->SetPropertyULONG32(bVideo ? "Width" : "NumChannels", bVideo ? 160 : 2);
            pHeader->SetPropertyULONG32(bVideo ? "Height" : "SampleRate", bVideo ? 120 : 44100);
            answers.push_back(m_pStage->OnStreamHeader(streams[i].status, pHeader));
            pHeader->Release();
        }
        return answers;
    }
    // Drops its reference right after the call, so the sink sees a valid packet later only because
    // it holds its own.
    QZRESULT Send(uint16_t unStream, const Bytes& bytes)
    {
        IQZPacket* pPacket = PacketWith(m_pContext, unStream, bytes);
        const QZRESULT res = m_pStage->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
        return res;
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
    IQZValues* m_pOptions = nullptr;
    IQZSourceHandler* m_pStage = nullptr;
};

// The audio type is spelled in capitals to show that MIME types are matched without regard to
// case.
const std::vector<StreamSpec> kMuxable = {{"video/vnd.tq-mp2p", 1000000}, {"AUDIO/vnd.tq-mp2p", 300000}};

TEST_F(MuxSourceHandlerTest, TwoMuxableStreamsBecomeOneProgramStream)
{
    EXPECT_EQ(Start(kMuxable), (std::vector<QZRESULT>{QZR_OK, QZR_OK}));
    ASSERT_EQ(m_pSink->m_events.size(), 2u);
    IQZValues* pFile = m_pSink->m_events[0].header;
    IQZValues* pStream = m_pSink->m_events[1].header;
    EXPECT_EQ(m_pSink->m_events[0].kind, SinkEvent::FileHeader);
    EXPECT_EQ(NumberOf(pFile, "StreamCount"), 1u);
    EXPECT_EQ(NumberOf(pFile, "Duration"), 4000u);
    // The bit rates are sums (900,000 + 64,000 and 1,000,000 + 300,000), the average packet size
    // is the mean, (2048 + 1024) / 2 = 1536, and the largest packet and the duration are the
    // greater of the two.
    const std::vector<std::pair<const char*, uint32_t>> numbers = {
        {"AvgBitRate", 964000}, {"MaxBitRate", 1300000}, {"AvgPacketSize", 1536}, {"MaxPacketSize", 4096},
        {"Duration", 4000},     {"StreamNumber", 0},     {"Preroll", 1500},       {"StartTime", 0},
        {"Width", 160},         {"Height", 120},         {"NumChannels", 2},      {"SampleRate", 44100}};
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(NumberOf(pStream, name), value) << name;
    EXPECT_EQ(TextOf(pStream, "MimeType"), "video/x-qz-mp2ps");
    EXPECT_EQ(TextOf(pStream, "ASMRuleBook"), "AverageBandwidth=964000,AverageBandwidthStd=0,Priority=9;");

    // The generated sequence header is dropped from the first video packet only.
    const Bytes audio = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x02, 0xAA, 0xBB};
    EXPECT_EQ(Send(0, kSequenceHeaderPes), QZR_OK);
    EXPECT_EQ(Send(0, kSequenceHeaderPes), QZR_OK);
    EXPECT_EQ(Send(1, audio), QZR_OK);
    const std::vector<const SinkEvent*> packets = m_pSink->Of(SinkEvent::Packet);
    // Three packets went in and three come out, but not the same three: the first video packet was
    // dropped and the start packet came in ahead of the others.
    ASSERT_EQ(packets.size(), 3u);

    // The start packet: the average size, pack header at SCR 0, an 18-byte system header, padding.
    const Bytes start = BytesOf(packets[0]->packet);
    // 14 bytes of pack header + 18 of system header + 6 of padding header + 1498 of padding =
    // 1536.
    ASSERT_EQ(start.size(), 1536u);
    EXPECT_EQ(Bytes(start.begin(), start.begin() + 14),
              (Bytes{0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x27, 0x13, 0xF8}));
    // Buffer bounds from the video's 900,000: 219 and 439.
    EXPECT_EQ(Bytes(start.begin() + 14, start.begin() + 32),
              (Bytes{0, 0, 1, 0xBB, 0x00, 0x0C, 0x80, 0x13, 0x89, 0x04, 0x21, 0x7F, 0xE0, 0xE0, 0xDB, 0xC0, 0xC1, 0xB7}));
    EXPECT_EQ(Bytes(start.begin() + 32, start.begin() + 38), (Bytes{0, 0, 1, 0xBE, 0x05, 0xDA}));  // 1498
    EXPECT_EQ(Bytes(start.begin() + 38, start.end()), Bytes(1498, 0));
    EXPECT_EQ(packets[0]->time, 0u);

    // Then each packet behind its own pack header, the clock following the bytes sent.
    uint64_t ullPosition = 1536;
    // The first packet starts at byte 1536, which is 12.288 ms at 1,000,000 bit/s and gives time
    // 12. The clock uses that rate, not the 1,300,000 the merged stream header declares.
    for (size_t i = 1; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& payload = i == 1 ? kSequenceHeaderPes : audio;
        const Bytes muxed = BytesOf(packets[i]->packet);
        Bytes pack(14);
        uint32_t ulMilliseconds = 0;
        CMuxSourceHandler::FillPackHeader(pack.data(), 14, ullPosition, 1000000, 0, ulMilliseconds);
        pack.insert(pack.end(), payload.begin(), payload.end());
        EXPECT_EQ(muxed, pack);
        EXPECT_EQ(packets[i]->time, ulMilliseconds);
        // The audio packet went in as stream 1, but the merged file has only stream 0.
        EXPECT_EQ(packets[i]->packet->GetStreamNumber(), 0);
        EXPECT_EQ(packets[i]->packet->GetASMFlags(), 3);
        EXPECT_EQ(packets[i]->packet->GetASMRuleNumber(), 0);
        // The position counts the pack header too: 14 + 13 bytes move the next packet to 1563.
        ullPosition += muxed.size();
    }
    EXPECT_EQ(packets[1]->time, 12u);  // 1536 bytes at 1,000,000 bit/s

    // The stage does not override OnStreamDone, so the number goes on as given, even though only
    // stream 0 was announced.
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 1), QZR_OK);
    EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
    EXPECT_EQ(m_pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(m_pSink->Of(SinkEvent::StreamDone).at(0)->stream, 1);
}

// One unsuitable stream is enough to keep both apart. A stream whose header failed is still sent
// on, with QZR_FAIL in place of the status it came with, and the file header itself stays QZR_OK.
TEST_F(MuxSourceHandlerTest, PresentationsThatCannotBeMuxedPassThrough)
{
    struct Case {
        const char* title;
        std::vector<StreamSpec> streams;
        std::vector<QZRESULT> answers;
        std::vector<QZRESULT> headerStatuses;
    };
    const Case cases[] = {
        {"other MIME type", {{"video/MP2P", 1000000}, {"audio/vnd.tq-mp2p", 300000}}, {QZR_OK, QZR_OK},
         {QZR_OK, QZR_OK}},
        {"failed stream header", {{"video/vnd.tq-mp2p", 1000000}, {"audio/vnd.tq-mp2p", 300000, QZR_CORRUPT_FILE}},
         {QZR_OK, QZR_FAIL}, {QZR_OK, QZR_FAIL}},
        {"no MIME type", {{nullptr, 1000000}, {"audio/vnd.tq-mp2p", 300000}}, {QZR_FAIL, QZR_OK}, {QZR_FAIL, QZR_OK}},
        {"no rate", {{"video/vnd.tq-mp2p", 0}, {"audio/vnd.tq-mp2p", 1}}, {QZR_OK, QZR_OK}, {QZR_OK, QZR_OK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case needs a fresh stage and an empty sink, because Start expects no events after
        // the file header.
        m_pStage->Close();
        m_pStage->Release();
        m_pSink->Clear();
        CMuxSourceHandler::Create(&m_pStage, m_pContext);
        EXPECT_EQ(Start(c.streams), c.answers);
        ASSERT_EQ(m_pSink->m_events.size(), 3u);
        EXPECT_EQ(m_pSink->m_events[0].status, QZR_OK);
        EXPECT_EQ(NumberOf(m_pSink->m_events[0].header, "StreamCount"), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(m_pSink->m_events[1 + i].status, c.headerStatuses[i]);
            EXPECT_EQ(NumberOf(m_pSink->m_events[1 + i].header, "StreamNumber"), i);
        }
        IQZPacket* pPacket = PacketWith(m_pContext, 1, kSequenceHeaderPes);
        EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_OK);
        ASSERT_EQ(m_pSink->m_events.size(), 4u);
        // The same pointer must arrive: passing through neither copies nor wraps the packet.
        EXPECT_EQ(m_pSink->m_events[3].packet, pPacket);
        pPacket->Release();
    }
}

TEST_F(MuxSourceHandlerTest, HeadersOnlySendsTheMuxedHeadersAndNoPacket)
{
    Start(kMuxable, 2);
    // The packet is answered with QZR_OK although it goes nowhere.
    EXPECT_EQ(Send(1, kSequenceHeaderPes), QZR_OK);
    ASSERT_EQ(m_pSink->m_events.size(), 2u);
    EXPECT_EQ(TextOf(m_pSink->m_events[1].header, "MimeType"), "video/x-qz-mp2ps");
}

TEST_F(MuxSourceHandlerTest, NothingGoesOnUntilEveryStreamHeaderIsIn)
{
    m_pStage->InitSourceHandler(m_pSink, m_pOptions);
    IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, 0, "video/vnd.tq-mp2p");
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pHeader), QZR_FAIL);  // before the file header
    IQZValues* pFile = pipeline_test::FileHeader(m_pContext, 2);
    // A failed file header is answered with QZR_FAIL, whatever the status was, and the stage still
    // takes a good one afterwards.
    EXPECT_EQ(m_pStage->OnFileHeader(QZR_CORRUPT_FILE, pFile), QZR_FAIL);
    EXPECT_EQ(m_pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pHeader), QZR_OK);
    // A repeated header must not count as the missing second one, or the stage would go on without
    // stream 1.
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pHeader), QZR_FAIL);  // the same stream again
    // With two streams the valid numbers are 0 and 1, so 2 is out of range.
    IQZValues* pBeyond = pipeline_test::StreamHeader(m_pContext, 2, "audio/vnd.tq-mp2p");
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pBeyond), QZR_FAIL);
    // Just one of the two headers was accepted, so even the file header has not been sent.
    EXPECT_EQ(m_pSink->m_events.size(), 0u);
    pBeyond->Release();
    pFile->Release();
    pHeader->Release();
}

}  // namespace
