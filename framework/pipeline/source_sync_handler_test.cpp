#include "framework/pipeline/source_sync_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"

namespace {

using pipeline_test::NumberOf;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;

constexpr uint32_t kMissing = 0xDEADBEEF;

uint32_t Signed(int32_t value)
{
    return static_cast<uint32_t>(value);
}

struct Option {
    const char* name;
    uint32_t value;
};

// A packet of 4 bytes with the given rule flags and rule number.
IQZPacket* FlaggedPacket(IUnknown* pContext, uint16_t unStream, uint32_t ulTime, uint8_t unFlags, uint16_t unRule = 0)
{
    IQZBuffer* pBuffer = nullptr;
    CreateSizedBufferCCF(pBuffer, pContext, 4, true, static_cast<uint8_t>(ulTime));
    IQZPacket* pPacket = nullptr;
    CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), pContext);
    pPacket->Set(pBuffer, ulTime, unStream, unFlags, unRule);
    pBuffer->Release();
    return pPacket;
}

class SourceSyncHandlerTest : public ::testing::Test {
protected:
    SourceSyncHandlerTest()
    {
        m_pContext->AddRef();
        m_pSink->AddRef();
        m_pOptions = pipeline_test::NewValues(m_pContext);
        CSourceSyncHandler::Create(&m_pStage, m_pContext);
    }
    ~SourceSyncHandlerTest() override
    {
        m_pStage->Close();
        m_pStage->Release();
        m_pOptions->Release();
        m_pSink->Release();
        m_pContext->Release();
    }

    // Starts a presentation whose streams have these MIME types (null: none given).
    void Start(const std::vector<Option>& options, const std::vector<const char*>& mimes, uint32_t ulClockRate = 0,
               IQZBuffer* pRuleFlags = nullptr)
    {
        for (const Option& option : options)
            m_pOptions->SetPropertyULONG32(option.name, option.value);
        ASSERT_EQ(m_pStage->InitSourceHandler(m_pSink, m_pOptions), QZR_OK);
        IQZValues* pFile = pipeline_test::FileHeader(m_pContext, static_cast<uint32_t>(mimes.size()));
        ASSERT_EQ(m_pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
        pFile->Release();
        for (size_t i = 0; i < mimes.size(); ++i) {
            IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, static_cast<uint32_t>(i), mimes[i]);
            if (ulClockRate)
                pHeader->SetPropertyULONG32("SamplesPerSecond", ulClockRate);
            if (pRuleFlags)
                pHeader->SetPropertyBuffer("KDFF 1.0 Flags", pRuleFlags);
            ASSERT_EQ(m_pStage->OnStreamHeader(QZR_OK, pHeader), QZR_OK);
            pHeader->Release();
        }
    }
    // A fresh stage, sink record and option set.
    void TearDownStage()
    {
        m_pStage->Close();
        m_pStage->Release();
        m_pOptions->Release();
        m_pSink->Clear();
        m_pOptions = pipeline_test::NewValues(m_pContext);
        CSourceSyncHandler::Create(&m_pStage, m_pContext);
    }
    IQZValues* HeaderOf(size_t stream) const { return m_pSink->Of(SinkEvent::StreamHeader).at(stream)->header; }

    // The output times of packets given as (input time, rule flags, rule number).
    std::vector<uint32_t> Feed(const std::vector<std::vector<uint32_t>>& packets)
    {
        m_pSink->Clear();
        for (const std::vector<uint32_t>& p : packets) {
            IQZPacket* pPacket = FlaggedPacket(m_pContext, 0, p[0], static_cast<uint8_t>(p[1]),
                                               static_cast<uint16_t>(p.size() > 2 ? p[2] : 0));
            EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_OK);
            pPacket->Release();
        }
        std::vector<uint32_t> times;
        for (const SinkEvent* event : m_pSink->Of(SinkEvent::Packet)) {
            EXPECT_EQ(event->status, QZR_OK);
            times.push_back(event->time);
        }
        return times;
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
    IQZValues* m_pOptions = nullptr;
    IQZSourceHandler* m_pStage = nullptr;
};

TEST_F(SourceSyncHandlerTest, OffsetsAndScaleMoveEachKindOfStream)
{
    struct Case {
        const char* title;
        std::vector<Option> options;
        const char* mime;
        uint32_t ulIn;
        uint32_t ulOut;
        uint32_t ulZeroTimeOffset;
        uint32_t ulTimeScale;
    };
    const Case cases[] = {
        {"video delayed", {{"VideoTimeOffset", 200}}, "video/x-test", 1000, 1200, Signed(-200), kMissing},
        {"audio untouched by a video delay", {{"VideoTimeOffset", 200}}, "audio/x-test", 1000, 1000, kMissing, kMissing},
        {"negative delays audio", {{"VideoTimeOffset", Signed(-200)}}, "audio/x-test", 1000, 1200, Signed(-200), kMissing},
        {"negative leaves video", {{"VideoTimeOffset", Signed(-200)}}, "video/x-test", 1000, 1000, kMissing, kMissing},
        {"source offset on audio", {{"SourceTimeOffset", 500}}, "audio/x-test", 1000, 1500, Signed(-500), kMissing},
        {"source offset on other", {{"SourceTimeOffset", 500}}, "text/x-test", 1000, 1500, 500, kMissing},
        {"video scaled", {{"VideoTimeScale", 200}}, "video/x-test", 1000, 500, kMissing, 200},
        {"audio never scaled", {{"VideoTimeScale", 200}}, "audio/x-test", 1000, 1000, kMissing, kMissing},
        {"exactly video/ is no video", {{"VideoTimeScale", 200}}, "video/", 1000, 1000, kMissing, kMissing},
        {"offset then scale", {{"VideoTimeOffset", 200}, {"VideoTimeScale", 50}}, "video/x-test", 1000, 2400, Signed(-200), 50},
        {"no wrap after 11.9 hours", {{"VideoTimeScale", 200}}, "video/x-test", 50000000, 25000000, kMissing, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDownStage();
        Start(c.options, {c.mime});
        EXPECT_EQ(NumberOf(HeaderOf(0), "ZeroTimeOffset"), c.ulZeroTimeOffset);
        EXPECT_EQ(NumberOf(HeaderOf(0), "TimeScale"), c.ulTimeScale);
        EXPECT_EQ(Feed({{c.ulIn, 2}}), std::vector<uint32_t>{c.ulOut});
    }
}

TEST_F(SourceSyncHandlerTest, RTPPacketsMoveByTheOffsetInClockUnitsAndAreNotScaled)
{
    // 1001 ms at 1500 Hz: 1.5 rounds up to 2, plus 1500 for the whole second.
    Start({{"VideoTimeOffset", 1001}, {"VideoTimeScale", 200}}, {"video/x-test"}, 1500);
    IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, 1000, 4, false, true, 3000);
    ASSERT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_OK);
    pPacket->Release();
    const SinkEvent* event = m_pSink->Of(SinkEvent::Packet).at(0);
    EXPECT_EQ(event->time, 2001u);
    IQZRTPPacket* pRTP = nullptr;
    ASSERT_EQ(event->packet->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&pRTP)), QZR_OK);
    EXPECT_EQ(pRTP->GetRTPTime(), 4502u);
    pRTP->Release();
}

TEST_F(SourceSyncHandlerTest, LostAndUnshiftedPacketsGoOnAsTheyCame)
{
    Start({{"VideoTimeOffset", 200}}, {"video/x-test", "audio/x-test"});
    IQZPacket* pLost = pipeline_test::NewPacket(m_pContext, 0, 1000, 0, true);
    IQZPacket* pAudio = pipeline_test::NewPacket(m_pContext, 1, 1000);
    EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pLost), QZR_OK);
    EXPECT_EQ(m_pStage->OnPacket(QZR_CORRUPT_FILE, pAudio), QZR_OK);
    const std::vector<const SinkEvent*> packets = m_pSink->Of(SinkEvent::Packet);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0]->packet, pLost);
    EXPECT_EQ(packets[0]->time, 1000u);
    EXPECT_EQ(packets[1]->packet, pAudio);
    EXPECT_EQ(packets[1]->status, QZR_CORRUPT_FILE);
    pLost->Release();
    pAudio->Release();
}

TEST_F(SourceSyncHandlerTest, RefusesEventsItCannotPlace)
{
    IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 3, 0);
    IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, 0, "video/x-test");
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pHeader), QZR_UNEXPECTED);
    EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_UNEXPECTED);
    IQZValues* pEmpty = pipeline_test::NewValues(m_pContext);
    EXPECT_EQ(m_pStage->OnFileHeader(QZR_OK, pEmpty), QZR_FAIL);

    Start({}, {"video/x-test", "audio/x-test"});
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pHeader), QZR_FAIL);  // a second video header
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, nullptr), QZR_FAIL);
    EXPECT_TRUE(QZ_FAILED(m_pStage->OnStreamHeader(QZR_OK, pEmpty)));  // no stream number
    EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_FAIL);          // stream 3 of 2
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamHeader), 2u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Packet), 0u);
    pEmpty->Release();
    pHeader->Release();
    pPacket->Release();
}

// Key frames every 100 ms of output time at scale 200: inputs are twice the output times.
// Packets are {input time, rule flags}: flags 1 starts a key frame, 0 continues one.
TEST_F(SourceSyncHandlerTest, MaximumRateThinsKeyFramesAndKeepsTheirContinuations)
{
    Start({{"VideoTimeScale", 200}, {"KeyFramesOnly", 1}, {"MaxFrameRate", 10}}, {"video/x-test"});
    EXPECT_EQ(Feed({{20, 0},    // before any key frame
                    {0, 1},     // accepted at 0
                    {0, 0},     // its continuation
                    {40, 0},    // not a key frame
                    {100, 1},   // 50 ms after the last: dropped
                    {100, 0},   // continuation of a dropped frame
                    {200, 1},   // 100 ms: accepted
                    {200, 0},
                    {300, 1},   // dropped
                    {420, 1}}), // 210: accepted
              (std::vector<uint32_t>{0, 0, 100, 100, 210}));
}

TEST_F(SourceSyncHandlerTest, RuleFlagsMapDecidesWhichRulesCarryKeyFrames)
{
    // Two rules: rule 0 key frames (bit 1), rule 1 not.
    const uint8_t map[] = {0x00, 0x02, 0x00, 0x02, 0x00, 0x00};
    IQZBuffer* pMap = nullptr;
    Bufferize(pMap, m_pContext, map, sizeof(map));
    Start({{"VideoTimeScale", 200}, {"KeyFramesOnly", 1}, {"MaxFrameRate", 10}}, {"video/x-test"}, 0, pMap);
    pMap->Release();
    EXPECT_EQ(Feed({{0, 1, 1}, {0, 1, 0}, {0, 0, 0}, {200, 1, 1}, {200, 1, 5}, {400, 1, 0}}),
              (std::vector<uint32_t>{0, 0, 200}));
}

TEST_F(SourceSyncHandlerTest, MinimumRatePutsKeyFramesOnAGrid)
{
    Start({{"VideoTimeScale", 200}, {"KeyFramesOnly", 1}, {"MinFrameRate", 10}}, {"video/x-test"});
    // Output times 0, 30, 60, 130 (+ continuation), 150, 250.
    EXPECT_EQ(Feed({{0, 1}, {60, 1}, {120, 1}, {260, 1}, {260, 0}, {300, 1}, {500, 1}}),
              (std::vector<uint32_t>{0, 100, 100, 200}));
}

TEST_F(SourceSyncHandlerTest, LookAheadHoldsKeyFramesAndSendsOrDropsTheHead)
{
    Start({{"VideoTimeScale", 200}, {"KeyFramesOnly", 1}, {"MinFrameRate", 10}, {"LookAhead", 2}}, {"video/x-test"});
    // Output times A 0 (+ continuation), B 30, C 130, D 150, E 260, F 400.
    // C sends A at 0; D drops B (150 < 100 + 2 x 100); E sends C at 100; F sends D at 200.
    EXPECT_EQ(Feed({{0, 1}, {0, 0}, {60, 1}, {260, 1}, {300, 1}, {520, 1}, {800, 1}}),
              (std::vector<uint32_t>{0, 0, 100, 200}));
    const std::vector<const SinkEvent*> packets = m_pSink->Of(SinkEvent::Packet);
    EXPECT_EQ(packets[2]->packet->GetASMFlags(), 1);
    // E and F are still held: termination lets go of them.
    EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Packet), 4u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
}

}  // namespace
