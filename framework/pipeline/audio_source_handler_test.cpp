/*
 * Runs CAudioSourceHandler between a scripted renderer and a recording sink, and checks what comes
 * out for given options. The fixture registers the renderer with a fake plugin handler; Start
 * creates the stage and sends the headers, and Feed sends packets. For a packet that is decoded,
 * the renderer writes its next PCM blocks to the audio stream it got from the player, and the
 * stage turns them into output packets that m_pSink records. Tests script the renderer's format
 * and blocks before Start, because StartStream reads the format. One renderer serves every stage a
 * test creates, so tests that loop must set its script again.
 */
#include "framework/pipeline/audio_source_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/audio/audio_stream_maker_interface.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/plugin_info_stand_in.h"

namespace {

using mirovo::testing::FakePlugin2Handler;
using pipeline_test::NumberOf;
using pipeline_test::RecordingErrors;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using pipeline_test::TextOf;

// Used both to register the fake plugin and to label the stream header in Start; the match is what
// leads the handler to the scripted renderer.
constexpr const char* kAudioMime = "audio/x-test";

// One scripted write: its start in milliseconds and its length in bytes. At 44100 Hz, stereo, 16
// bits, a second is 176400 bytes, so 10 ms are 1764 bytes.
struct AudioBlock {
    uint32_t time;
    uint32_t bytes;
};

// An audio renderer that writes scripted PCM blocks through the player's stream: `perPacket`
// blocks for each packet, and the blocks left for the end one per time sync after the end of
// packets. 16-bit samples count up from 0 across blocks, in host order.
class ScriptedAudioRenderer final : public IQZPlugin, public IQZRenderer {
public:
    // The context is kept without a reference, so it has to outlive the renderer; the fixture
    // releases the renderer first.
    explicit ScriptedAudioRenderer(IUnknown* pContext) : m_pContext(pContext) {}
    virtual ~ScriptedAudioRenderer()
    {
        EndStream();
        QZReleaseAndNull(m_pValues);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IQZValues is answered by the separate object from SetValues. Until one is set, the
        // request falls through to the table below, which has no entry for it.
        if (IsEqualGUID(iid, IID_IQZValues) && m_pValues)
            return m_pValues->QueryInterface(iid, out);
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZRenderer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override { return QZR_OK; }
    QZRESULT GetRendererInfo(const char**&, uint32_t&) override { return QZR_OK; }
    // Gets the stream maker from the player, creates the stream and sets it up with the scripted
    // format. A player that is null or offers no stream maker makes the start fail.
    QZRESULT StartStream(IQZStream*, IUnknown* pPlayer) override
    {
        IQZAudioStreamMaker* pMaker = nullptr;
        if (!pPlayer || QZ_FAILED(pPlayer->QueryInterface(IID_IQZAudioStreamMaker, reinterpret_cast<void**>(&pMaker))))
            return QZR_FAIL;
        const QZRESULT res = pMaker->CreateAudioStream(m_pStream);
        pMaker->Release();
        if (QZ_SUCCEEDED(res))
            m_pStream->Init(format, nullptr);
        return res;
    }
    // Can be called repeatedly, as the pointer is cleared with the release; the destructor calls
    // it too. Blocks written afterwards are answered with QZR_FAIL.
    QZRESULT EndStream() override
    {
        QZReleaseAndNull(m_pStream);
        return QZR_OK;
    }
    QZRESULT OnHeader(IQZValues*) override { return QZR_OK; }
    QZRESULT OnPacket(IQZPacket*, int32_t) override
    {
        ++packets;
        // Stops early when the script runs out, so a test may feed more packets than it has
        // blocks.
        for (uint32_t i = 0; i < perPacket && !blocks.empty(); ++i)
            WriteNext();
        return QZR_OK;
    }
    QZRESULT OnTimeSync(uint32_t) override
    {
        if (endOfPackets && !blocks.empty())
            WriteNext();
        return QZR_OK;
    }
    QZRESULT OnPreSeek(uint32_t, uint32_t ulNew) override
    {
        seeks.push_back(ulNew);
        return QZR_OK;
    }
    QZRESULT OnPostSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPause(uint32_t) override { return QZR_OK; }
    QZRESULT OnBegin(uint32_t) override { return QZR_OK; }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t&, IQZBuffer*&) override { return QZR_OK; }
    QZRESULT OnEndofPackets() override
    {
        endOfPackets = true;
        return QZR_OK;
    }
    // Gives the renderer values ("SrcCodec" and the like) of its own.
    void SetValues(IQZValues* pValues)
    {
        // The new object is referenced before the old one is released, so setting the object
        // already held does not destroy it.
        pValues->AddRef();
        QZReleaseAndNull(m_pValues);
        m_pValues = pValues;
    }

    QZAudioFormat format{2, 16, 44100, 0};
    std::deque<AudioBlock> blocks;
    uint32_t perPacket = 1;
    uint32_t packets = 0;
    // One answer per block in writing order, so a test can see which blocks the stream refused.
    std::vector<QZRESULT> writeAnswers;
    std::vector<uint32_t> seeks;
    bool endOfPackets = false;
    // Runs on across blocks and wraps to 0 after 65535.
    uint16_t nextSample = 0;

private:
    void WriteNext()
    {
        // Copied, not referenced, because pop_front destroys the element.
        const AudioBlock block = blocks.front();
        blocks.pop_front();
        std::vector<uint8_t> bytes(block.bytes);
        // The bound keeps the two-byte copy inside the block; with an odd length the last byte
        // stays 0.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const uint16_t sample = nextSample++;
            std::memcpy(&bytes[i], &sample, 2);
        }
        IQZBuffer* pBuffer = nullptr;
        CreateAndSetBufferCCF(pBuffer, bytes.data(), block.bytes, m_pContext);
        QZAudioData data;
        data.pData = pBuffer;
        data.ulAudioTime = block.time;
        // Without a stream the block still leaves the script and counts as refused.
        writeAnswers.push_back(m_pStream ? m_pStream->Write(&data) : QZR_FAIL);
        pBuffer->Release();
    }

    IUnknown* m_pContext;
    IQZAudioStream* m_pStream = nullptr;
    IQZValues* m_pValues = nullptr;
};

using AudioOptions = std::vector<std::pair<std::string, uint32_t>>;

// Holds one reference on each fake for the length of a test, so the recorded events and renderer
// counters can still be read after the stage has let go of them.
class AudioSourceHandlerTest : public ::testing::Test {
protected:
    AudioSourceHandlerTest()
    {
        m_pContext->AddRef();
        m_pErrors->AddRef();
        m_pSink->AddRef();
        m_pPlugins->AddRef();
        m_pRenderer->AddRef();
        m_pContext->SetErrors(m_pErrors);
        // Every creation hands out the same renderer, with a new reference for the caller, so a
        // test can script it beforehand and inspect it later. The cast goes through IQZPlugin to
        // choose one of the two interface bases.
        m_pPlugins->AddPlugin({{"PluginType", "PLUGIN_RENDERER"}, {"RendererMime", kAudioMime}}, [this] {
            m_pRenderer->AddRef();
            return static_cast<IUnknown*>(static_cast<IQZPlugin*>(m_pRenderer));
        });
        m_pContext->SetPluginHandler(m_pPlugins);
    }
    ~AudioSourceHandlerTest() override
    {
        // The stage goes first, while the sink, the renderer and the context it works with are
        // still held. m_pStage is null if a test never created one.
        if (m_pStage) {
            m_pStage->Close();
            m_pStage->Release();
        }
        m_pRenderer->Release();
        m_pContext->SetPluginHandler(nullptr);
        m_pPlugins->Release();
        m_pSink->Release();
        m_pErrors->Release();
        m_pContext->Release();
    }

    // Creates a stage, hands it the options, then sends the file header and the header of stream
    // 1, and returns the answer to the latter. It overwrites m_pStage, so a test that starts twice
    // must close and release the earlier stage first. An ulEndTime of 0 leaves the property out.
    QZRESULT Start(const AudioOptions& options, uint32_t ulEndTime = 0, const char* pszText = nullptr,
                   const char* pszTextValue = nullptr)
    {
        EXPECT_EQ(CAudioSourceHandler::Create(&m_pStage, m_pContext), QZR_OK);
        IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
        for (const auto& [name, value] : options)
            pOptions->SetPropertyULONG32(name.c_str(), value);
        if (pszText)
            SetCStringPropertyCCF(pOptions, pszText, pszTextValue, m_pContext);
        m_pStage->InitSourceHandler(m_pSink, pOptions);
        pOptions->Release();
        // Built with 2 for the stream count: the pass-through test sees 2 at the sink, while the
        // decoding test expects 1.
        IQZValues* pFile = pipeline_test::FileHeader(m_pContext, 2);
        SetCStringPropertyCCF(pFile, "Abstract", "Song", m_pContext);
        EXPECT_EQ(m_pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
        pFile->Release();
        IQZValues* pStream = pipeline_test::StreamHeader(m_pContext, 1, kAudioMime);
        // The source's own figures. Decoded output keeps the duration but gets a PCM bit rate;
        // passed-through output keeps the 64000.
        pStream->SetPropertyULONG32("Duration", 10000);
        pStream->SetPropertyULONG32("AvgBitRate", 64000);
        if (ulEndTime)
            pStream->SetPropertyULONG32("EndTime", ulEndTime);
        const QZRESULT res = m_pStage->OnStreamHeader(QZR_OK, pStream);
        pStream->Release();
        return res;
    }
    // Sends one packet on stream 1. The payload size hardly matters to the decoding tests, since
    // the renderer ignores the packet and writes from its script.
    QZRESULT Feed(uint32_t ulTime, uint32_t ulSize = 100)
    {
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 1, ulTime, ulSize);
        const QZRESULT res = m_pStage->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
        return res;
    }
    // Lists packet sizes in sending order, with 0 for a packet without a buffer. GetBuffer's
    // result is released after use.
    std::vector<uint32_t> PacketSizes() const
    {
        std::vector<uint32_t> sizes;
        for (const SinkEvent* event : m_pSink->Of(SinkEvent::Packet)) {
            IQZBuffer* pBuffer = event->packet ? event->packet->GetBuffer() : nullptr;
            sizes.push_back(pBuffer ? pBuffer->GetSize() : 0);
            if (pBuffer)
                pBuffer->Release();
        }
        return sizes;
    }
    std::vector<uint8_t> AllBytes() const
    {
        std::vector<uint8_t> all;
        for (const SinkEvent* event : m_pSink->Of(SinkEvent::Packet)) {
            IQZBuffer* pBuffer = event->packet->GetBuffer();
            all.insert(all.end(), pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
            pBuffer->Release();
        }
        return all;
    }
    // Returns the sink's header without adding a reference, or null unless exactly one stream
    // header arrived.
    IQZValues* OutputStreamHeader() const
    {
        const auto headers = m_pSink->Of(SinkEvent::StreamHeader);
        return headers.size() == 1 ? headers[0]->header : nullptr;
    }

    // Members are initialised in this order; m_pContext must stay ahead of m_pRenderer, whose
    // constructor takes it.
    TestContext* m_pContext = new TestContext;
    RecordingErrors* m_pErrors = new RecordingErrors;
    RecordingSink* m_pSink = new RecordingSink;
    FakePlugin2Handler* m_pPlugins = new FakePlugin2Handler;
    ScriptedAudioRenderer* m_pRenderer = new ScriptedAudioRenderer(m_pContext);
    IQZSourceHandler* m_pStage = nullptr;
};

TEST_F(AudioSourceHandlerTest, DecodedPCMGoesOutIn1440BytePacketsOfBigEndianSamples)
{
    // Three blocks of 25 ms, 13230 bytes in all. Each of the three packets fed below releases one.
    m_pRenderer->blocks = {{0, 4410}, {25, 4410}, {50, 4410}};
    ASSERT_EQ(Start({}), QZR_OK);
    for (uint32_t t : {0u, 25u, 50u})
        EXPECT_EQ(Feed(t), QZR_OK);
    // The end of the stream pushes out the remainder that does not fill a packet: 13230 - 12960 =
    // 270 bytes.
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 1), QZR_OK);
    m_pStage->OnTermination(QZR_OK);

    std::vector<uint32_t> expected(9, 1440);
    expected.push_back(13230 - 9 * 1440);
    EXPECT_EQ(PacketSizes(), expected);
    IQZValues* pHeader = OutputStreamHeader();
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(TextOf(pHeader, "MimeType"), "audio/L16");
    EXPECT_EQ(NumberOf(pHeader, "RTPPayloadType"), 10u);
    // 44100 samples x 2 channels x 16 bits = 1411200 bits per second.
    EXPECT_EQ(NumberOf(pHeader, "AvgBitRate"), 1411200u);
    EXPECT_EQ(NumberOf(pHeader, "Channels"), 2u);
    EXPECT_EQ(NumberOf(pHeader, "SamplesPerSecond"), 44100u);
    EXPECT_EQ(NumberOf(pHeader, "Duration"), 10000u);
    // The sample counter, big-endian.
    const std::vector<uint8_t> bytes = AllBytes();
    ASSERT_EQ(bytes.size(), 13230u);
    // The 6615 samples stay below 65536, so the counter has not wrapped and each sample must equal
    // its index. A lost, repeated or byte-swapped sample shows up at once.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        ASSERT_EQ((bytes[i] << 8) | bytes[i + 1], static_cast<int>(i / 2)) << i;
    // The file header went out once the renderer was found, then the stream header, the packets
    // at their times, the end and the termination.
    ASSERT_EQ(m_pSink->m_events.front().kind, SinkEvent::FileHeader);
    EXPECT_EQ(TextOf(m_pSink->m_events.front().header, "Abstract"), "Song");
    EXPECT_EQ(NumberOf(m_pSink->m_events.front().header, "StreamCount"), 1u);
    EXPECT_EQ(m_pSink->m_events[1].kind, SinkEvent::StreamHeader);
    const auto trace = m_pSink->PacketTrace();
    EXPECT_EQ(trace[1], "s0@8");  // 1440 bytes = 8.16 ms
    EXPECT_EQ(m_pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(m_pSink->Of(SinkEvent::StreamDone)[0]->status, QZR_OK);
}

TEST_F(AudioSourceHandlerTest, OutputFormatsFollowTheOptions)
{
    struct Case {
        const char* name;
        QZAudioFormat decoded;
        AudioOptions options;
        const char* mime;
        uint32_t payload;
        uint32_t rate, channels, bitRate;
        uint32_t firstPacket;
    };
    // Payload types 10 and 11 are RTP's fixed numbers for L16 at 44100 Hz, stereo and mono; the
    // other formats here expect 96, from the dynamic range. Packets hold whole frames: seven
    // channels take 14 bytes a frame, so 102 frames make 1428 bytes, the most that fits in 1440.
    const Case cases[] = {
        {"max speed", {2, 16, 44100, 0}, {{"MaxSpeed", 1}}, "audio/X-TQ-LE16", 96, 44100, 2, 1411200, 4410},
        {"mixed to 22050 mono", {2, 16, 44100, 0}, {{"OutputSamplesPerSecond", 22050}, {"OutputChannels", 1}},
         "audio/L16", 96, 22050, 1, 352800, 1440},
        {"24 bits bounded to 16", {2, 16, 44100, 0}, {{"OutputBitsPerSample", 24}, {"MaxOutputBitsPerSample", 16}},
         "audio/L16", 10, 44100, 2, 1411200, 1440},
        {"24 bits unbounded keeps the decoder's", {1, 16, 44100, 0}, {{"OutputBitsPerSample", 24}}, "audio/L16", 11,
         44100, 1, 705600, 1440},
        {"seven channels", {7, 16, 48000, 0}, {}, "audio/L16", 96, 48000, 7, 5376000, 1428},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start would overwrite the pointer, so the previous case's stage is closed and released
        // here.
        if (m_pStage) {
            m_pStage->Close();
            QZReleaseAndNull(m_pStage);
        }
        m_pSink->Clear();
        m_pRenderer->format = c.decoded;
        // 61740 bytes are a whole number of frames for one, two and seven channels, so one block
        // suits every case.
        m_pRenderer->blocks = {{0, 4410 * 7 * 2}};
        m_pRenderer->endOfPackets = false;
        ASSERT_EQ(Start(c.options), QZR_OK);
        Feed(0);
        IQZValues* pHeader = OutputStreamHeader();
        ASSERT_NE(pHeader, nullptr);
        EXPECT_EQ(TextOf(pHeader, "MimeType"), c.mime);
        EXPECT_EQ(NumberOf(pHeader, "RTPPayloadType"), c.payload);
        EXPECT_EQ(NumberOf(pHeader, "SamplesPerSecond"), c.rate);
        EXPECT_EQ(NumberOf(pHeader, "Channels"), c.channels);
        EXPECT_EQ(NumberOf(pHeader, "AvgBitRate"), c.bitRate);
        const auto sizes = PacketSizes();
        ASSERT_FALSE(sizes.empty());
        // At max speed the block is not cut up: all 61740 bytes arrive as one packet.
        EXPECT_EQ(sizes[0], std::string(c.name) == "max speed" ? 4410u * 14 : c.firstPacket);
    }
}

TEST_F(AudioSourceHandlerTest, MixedAudioKeepsItsLength)
{
    // One second of 44100 stereo becomes about one second of 22050 mono.
    for (uint32_t i = 0; i < 10; ++i)
        m_pRenderer->blocks.push_back({i * 100, 17640});
    ASSERT_EQ(Start({{"OutputSamplesPerSecond", 22050}, {"OutputChannels", 1}}), QZR_OK);
    for (uint32_t i = 0; i < 10; ++i)
        Feed(i * 100);
    m_pStage->OnStreamDone(QZR_OK, 1);
    uint64_t total = 0;
    for (uint32_t size : PacketSizes())
        total += size;
    // One second of 22050 Hz mono at 16 bits is 44100 bytes. The tolerance of 400 bytes is about 9
    // ms.
    EXPECT_NEAR(static_cast<double>(total), 44100.0, 400.0);
}

TEST_F(AudioSourceHandlerTest, AudioBeforeTheStartTimeIsRefused)
{
    m_pRenderer->blocks = {{1900, 1764}, {2000, 1764}};
    // Both blocks are written during the single Feed, one on each side of the start time.
    m_pRenderer->perPacket = 2;
    ASSERT_EQ(Start({{"StartTime", 2000}}), QZR_OK);
    // The renderer is told of the start time through OnPreSeek, already during Start.
    EXPECT_EQ(m_pRenderer->seeks, (std::vector<uint32_t>{2000}));
    Feed(1900);
    EXPECT_EQ(m_pRenderer->writeAnswers, (std::vector<QZRESULT>{QZR_FAIL, QZR_OK}));
    m_pStage->OnStreamDone(QZR_OK, 1);
    // Only the 1764 bytes of the second block get through, as 1440 and 324. The first 1440 last
    // 8.16 ms, which puts the next packet at 2008.
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@2000", "s0@2008"}));
    EXPECT_EQ(PacketSizes(), (std::vector<uint32_t>{1440, 324}));
}

TEST_F(AudioSourceHandlerTest, TheEndTimeClipsTheAudioInBothModes)
{
    // 40 ms blocks of 44100 stereo: 7056 bytes; 10 ms is 1764.
    for (const bool maxSpeed : {true, false}) {
        SCOPED_TRACE(maxSpeed ? "max speed" : "queued");
        if (m_pStage) {
            m_pStage->Close();
            QZReleaseAndNull(m_pStage);
        }
        m_pSink->Clear();
        m_pRenderer->endOfPackets = false;
        // With the end at 5000, the first block (4950 to 4990) passes whole, the second (4990 to
        // 5030) keeps 10 ms, and the third starts too late.
        m_pRenderer->blocks = {{4950, 7056}, {4990, 7056}, {5010, 7056}};
        ASSERT_EQ(Start({{"MaxSpeed", maxSpeed ? 1u : 0u}}, 5000), QZR_OK);
        Feed(4950);
        Feed(4990);
        Feed(5010);
        EXPECT_EQ(Feed(5050), QZR_OK);  // swallowed once the end time has passed (queued mode)
        m_pStage->OnStreamDone(QZR_OK, 1);
        uint64_t total = 0;
        for (uint32_t size : PacketSizes())
            total += size;
        // 50 ms of audio reach 5000: 8820 bytes (packet ends are reckoned in whole ms).
        EXPECT_NEAR(static_cast<double>(total), 8820.0, 180.0);
        // Exact sizes are checked only here, where each block becomes one packet: 7056 whole, then
        // 1764 of the clipped one. The 180 bytes allowed above are about 1 ms.
        if (maxSpeed) {
            EXPECT_EQ(PacketSizes(), (std::vector<uint32_t>{7056, 1764}));
        }
        EXPECT_EQ(m_pSink->Of(SinkEvent::StreamDone).at(0)->status, QZR_OK);
        // The end time replaces the 10000 given in the source header.
        EXPECT_EQ(NumberOf(OutputStreamHeader(), "Duration"), 5000u);
    }
}

TEST_F(AudioSourceHandlerTest, AnOptimizedTranscodePassesTheStreamThrough)
{
    IQZValues* pValues = pipeline_test::NewValues(m_pContext);
    // The renderer's source codec equals the requested EncodeAudioFormat, which together with
    // OptimizedTranscode lets the stream skip decoding.
    SetCStringPropertyCCF(pValues, "SrcCodec", "wma2", m_pContext);
    m_pRenderer->SetValues(pValues);
    pValues->Release();
    m_pRenderer->blocks = {{0, 4410}};
    ASSERT_EQ(Start({{"OptimizedTranscode", 1}}, 0, "EncodeAudioFormat", "wma2"), QZR_OK);
    IQZValues* pHeader = OutputStreamHeader();
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(TextOf(pHeader, "MimeType"), kAudioMime);
    EXPECT_EQ(NumberOf(pHeader, "AvgBitRate"), 64000u);
    EXPECT_EQ(NumberOf(m_pSink->m_events[0].header, "StreamCount"), 2u);
    // Made by hand instead of through Feed, because the test compares pointers: the sink must
    // receive this very packet, not a copy.
    IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 1, 30, 77);
    EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_OK);
    const auto packets = m_pSink->Of(SinkEvent::Packet);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->packet, pPacket);
    pPacket->Release();
    // The renderer saw no packet, so its scripted block was never written.
    EXPECT_EQ(m_pRenderer->packets, 0u);
}

TEST_F(AudioSourceHandlerTest, PassThroughRulesForCodecsAndBitRates)
{
    IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
    pOptions->SetPropertyULONG32("EncodeAudioRate", 64000);
    // The tolerance is a percentage: 5% of 64000 is 3200, giving 60800 to 67200. The lower bound
    // itself is accepted, and a rate of 0 is refused.
    pOptions->SetPropertyULONG32("EncodeAudioRateTol", 5);
    EXPECT_TRUE(CAudioSourceHandler::DoBitrateChecks(pOptions, 66000));
    EXPECT_FALSE(CAudioSourceHandler::DoBitrateChecks(pOptions, 68000));
    EXPECT_TRUE(CAudioSourceHandler::DoBitrateChecks(pOptions, 60800));
    EXPECT_FALSE(CAudioSourceHandler::DoBitrateChecks(pOptions, 0));
    // The maximum applies on top of the tolerance: 66000 lies within 5% but above 65000.
    pOptions->SetPropertyULONG32("EncodeAudioRateMax", 65000);
    EXPECT_FALSE(CAudioSourceHandler::DoBitrateChecks(pOptions, 66000));
    EXPECT_FALSE(CAudioSourceHandler::DoBitrateChecks(nullptr, 66000));
    // An entry "wma" accepts "wma2". The empty entry between the semicolons must not match
    // everything, which the "mp3" check shows.
    SetCStringPropertyCCF(pOptions, "EncodeAudioCompFormats", "aac;;wma", m_pContext);
    EXPECT_TRUE(CAudioSourceHandler::IsCompatible(pOptions, "EncodeAudioCompFormats", "wma2"));
    EXPECT_FALSE(CAudioSourceHandler::IsCompatible(pOptions, "EncodeAudioCompFormats", "mp3"));
    // Neither option is set here, and the answer is then the last argument.
    EXPECT_TRUE(CAudioSourceHandler::MatchesOption(pOptions, "EncodeAudioIleaveFormat", "x", true));
    EXPECT_FALSE(CAudioSourceHandler::MatchesOption(pOptions, "EncodeAudioFormat", "x", false));
    pOptions->Release();
}

TEST_F(AudioSourceHandlerTest, WithoutAPluginHandlerTheStreamEndsWithItsQueryFailure)
{
    m_pContext->SetPluginHandler(nullptr);
    // The query's own error code comes back from OnStreamHeader and also reaches the sink as the
    // termination status. No error is reported, and the file header, held until a renderer is
    // found, never goes out.
    EXPECT_EQ(Start({}), QZR_NOINTERFACE);
    const auto ends = m_pSink->Of(SinkEvent::Termination);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]->status, QZR_NOINTERFACE);
    EXPECT_TRUE(m_pErrors->m_reports.empty());
    EXPECT_EQ(m_pSink->Count(SinkEvent::FileHeader), 0u);
}

TEST_F(AudioSourceHandlerTest, AnUnknownTypeIsReported)
{
    // Start is not used because it always sends kAudioMime. No plugin is registered for this type,
    // and the failure must be reported exactly once, naming the type.
    IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
    ASSERT_EQ(CAudioSourceHandler::Create(&m_pStage, m_pContext), QZR_OK);
    m_pStage->InitSourceHandler(m_pSink, pOptions);
    pOptions->Release();
    IQZValues* pStream = pipeline_test::StreamHeader(m_pContext, 1, "audio/x-none");
    EXPECT_TRUE(QZ_FAILED(m_pStage->OnStreamHeader(QZR_OK, pStream)));
    pStream->Release();
    ASSERT_EQ(m_pErrors->m_reports.size(), 1u);
    EXPECT_EQ(m_pErrors->m_reports[0].text, "Failed to find renderer for Stream Mime-Type: audio/x-none");
}

}  // namespace
