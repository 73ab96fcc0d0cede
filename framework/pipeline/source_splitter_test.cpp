#include "framework/pipeline/source_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/splitter_test_fakes.h"
#include "framework/runtime/registry_test_fakes.h"

namespace {

using pipeline_test::FileHeader;
using pipeline_test::NewPacket;
using pipeline_test::NumberOf;
using pipeline_test::RecordingSink;
using pipeline_test::ScriptedProcessor;
using pipeline_test::ScriptedSelector;
using pipeline_test::SinkEvent;
using pipeline_test::StreamHeader;
using pipeline_test::TestContext;
using registry_test::FakeScheduler;
using Answers = std::map<uint32_t, ScriptedSelector::Answer>;

class SplitterTest : public ::testing::Test {
protected:
    SplitterTest()
    {
        m_pContext->AddRef();
        m_pSink->AddRef();
        m_pScheduler->AddRef();
        m_pContext->SetScheduler(m_pScheduler);
    }
    ~SplitterTest() override
    {
        if (m_pSplitter) {
            m_pSplitter->Close();
            m_pSplitter->Release();
        }
        m_pScheduler->RunAll();
        for (auto& [stream, pProcessor] : m_made)
            pProcessor->Release();
        m_pScheduler->Release();
        m_pSink->Release();
        m_pContext->Release();
    }

    void MakeSplitter(Answers answers, ScriptedSelector::Configure configure = nullptr, uint32_t ulStartTime = 0)
    {
        auto* pSelector = new ScriptedSelector(&m_made, std::move(answers), std::move(configure));
        ASSERT_EQ(CSourceSplitter::Create(&m_pSplitter, m_pContext, pSelector), QZR_OK);
        IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
        pOptions->SetPropertyULONG32("StartTime", ulStartTime);
        ASSERT_EQ(m_pSplitter->InitSourceHandler(m_pSink, pOptions), QZR_OK);
        pOptions->Release();
    }
    QZRESULT SendFileHeader(uint32_t ulStreams)
    {
        IQZValues* pHeader = FileHeader(m_pContext, ulStreams);
        const QZRESULT res = m_pSplitter->OnFileHeader(QZR_OK, pHeader);
        pHeader->Release();
        return res;
    }
    QZRESULT SendStreamHeader(uint32_t ulStream, const char* pszMime = "video/x-test")
    {
        IQZValues* pHeader = StreamHeader(m_pContext, ulStream, pszMime);
        const QZRESULT res = m_pSplitter->OnStreamHeader(QZR_OK, pHeader);
        pHeader->Release();
        return res;
    }
    QZRESULT SendPacket(uint16_t unStream, uint32_t ulTime)
    {
        IQZPacket* pPacket = NewPacket(m_pContext, unStream, ulTime);
        const QZRESULT res = m_pSplitter->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
        return res;
    }
    void StartPresentation(uint32_t ulStreams)
    {
        ASSERT_EQ(SendFileHeader(ulStreams), QZR_OK);
        for (uint32_t i = 0; i < ulStreams; ++i)
            SendStreamHeader(i);
    }
    std::vector<uint32_t> StreamHeaderNumbers() const
    {
        std::vector<uint32_t> numbers;
        for (const SinkEvent* event : m_pSink->Of(SinkEvent::StreamHeader))
            numbers.push_back(NumberOf(event->header, "StreamNumber"));
        return numbers;
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
    FakeScheduler* m_pScheduler = new FakeScheduler;
    IQZSourceHandler* m_pSplitter = nullptr;
    std::map<uint32_t, ScriptedProcessor*> m_made;
};

TEST_F(SplitterTest, AllStreamsLeftOutEndWithNoDataAndNoFileHeader)
{
    MakeSplitter({{0, {QZR_IGNORE, false}}, {1, {QZR_IGNORE, true}}});
    StartPresentation(2);

    EXPECT_EQ(m_pSink->Count(SinkEvent::FileHeader), 0u);
    ASSERT_EQ(m_pSink->m_events.size(), 1u);
    EXPECT_EQ(m_pSink->m_events[0].kind, SinkEvent::Termination);
    EXPECT_EQ(m_pSink->m_events[0].status, QZR_NO_DATA);
}

TEST_F(SplitterTest, ADroppedStreamIsLeftOutAndTheLaterStreamsMoveDown)
{
    MakeSplitter({{1, {QZR_IGNORE, true}}});
    ASSERT_EQ(SendFileHeader(3), QZR_OK);
    // Stream 2 comes first and puts out a packet before the headers are merged.
    SendStreamHeader(2);
    SendPacket(2, 40);
    SendPacket(1, 40);
    EXPECT_TRUE(m_pSink->m_events.empty());
    SendStreamHeader(0);
    SendStreamHeader(1);
    SendPacket(2, 80);
    SendPacket(0, 80);

    const std::vector<const SinkEvent*> files = m_pSink->Of(SinkEvent::FileHeader);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->status, QZR_OK);
    EXPECT_EQ(NumberOf(files[0]->header, "StreamCount"), 2u);
    EXPECT_EQ(StreamHeaderNumbers(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s1@40", "s1@80", "s0@80"}));
    // Every processor saw a presentation of one stream numbered 0.
    for (const auto& [stream, pProcessor] : m_made) {
        ASSERT_GE(pProcessor->m_seen.size(), 2u) << stream;
        EXPECT_EQ(pProcessor->m_seen[0], "file:1") << stream;
        EXPECT_EQ(pProcessor->m_seen[1], "stream:0") << stream;
    }
    EXPECT_EQ(m_made[2]->m_seen[2], "packet:0@40");
}

TEST_F(SplitterTest, AStreamRunningAHundredMillisecondsAheadOfTheSlowestIsHeldBack)
{
    MakeSplitter({});
    StartPresentation(2);
    SendPacket(0, 5000);
    SendPacket(1, 5050);
    SendPacket(1, 5099);
    SendPacket(1, 5100);
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@5000", "s1@5050", "s1@5099"}));

    // The slowest stream passes at any time; the held packet waits at the head of its queue.
    SendPacket(0, 9000);
    EXPECT_EQ(m_pSink->PacketTrace().back(), "s0@9000");
    SendPacket(1, 5101);
    EXPECT_EQ(m_pSink->PacketTrace(),
              (std::vector<std::string>{"s0@5000", "s1@5050", "s1@5099", "s0@9000", "s1@5100", "s1@5101"}));
}

TEST_F(SplitterTest, AStreamDoneWaitsUntilItsQueueDrainsAndAnEmptyStreamEndsAtOnce)
{
    MakeSplitter({}, [](uint32_t ulStream, ScriptedProcessor& processor) {
        processor.m_bHoldPackets = ulStream == 0;
    });
    StartPresentation(3);
    SendPacket(1, 0);
    SendPacket(1, 50);
    SendPacket(1, 150);  // stream 0 has put out nothing: its level is the start time
    m_pSplitter->OnStreamDone(QZR_OK, 1);
    EXPECT_EQ(m_made[1]->m_seen.back(), "packet:0@50");

    m_pSplitter->OnStreamDone(QZR_OK, 2);  // no packets: at once
    EXPECT_EQ(m_made[2]->m_seen.back(), "done:0");

    EXPECT_EQ(m_pScheduler->RunAll(), 1u);  // the retry finds the packet still held
    EXPECT_EQ(m_made[1]->m_seen.back(), "packet:0@50");
    EXPECT_EQ(m_pScheduler->Waiting(), 1u);

    m_made[0]->PutOut(120);
    EXPECT_EQ(m_pScheduler->RunAll(), 1u);
    EXPECT_EQ(m_made[1]->m_seen[m_made[1]->m_seen.size() - 2], "packet:0@150");
    EXPECT_EQ(m_made[1]->m_seen.back(), "done:0");
    const std::vector<const SinkEvent*> done = m_pSink->Of(SinkEvent::StreamDone);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0]->stream, 2);
    EXPECT_EQ(done[1]->stream, 1);
}

TEST_F(SplitterTest, MergesTheProcessorsFileHeadersWithTheLaterValueWinning)
{
    MakeSplitter({}, [](uint32_t ulStream, ScriptedProcessor& processor) {
        processor.m_fileNumbers["Duration"] = 100 * (ulStream + 1);
        processor.m_fileTexts["Title"] = "from " + std::to_string(ulStream);
        if (ulStream == 0)
            processor.m_fileNumbers["Flags"] = 7;
    });
    StartPresentation(2);

    const std::vector<const SinkEvent*> files = m_pSink->Of(SinkEvent::FileHeader);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(NumberOf(files[0]->header, "Duration"), 200u);
    EXPECT_EQ(pipeline_test::TextOf(files[0]->header, "Title"), "from 1");
    EXPECT_EQ(NumberOf(files[0]->header, "Flags"), 7u);
    EXPECT_EQ(NumberOf(files[0]->header, "StreamCount"), 2u);
}

TEST_F(SplitterTest, AFailedProcessorFileHeaderBecomesTheDownstreamStatus)
{
    MakeSplitter({}, [](uint32_t ulStream, ScriptedProcessor& processor) {
        if (ulStream == 1)
            processor.m_fileHeaderAnswer = QZR_INVALID_FILE;
    });
    StartPresentation(2);

    const std::vector<const SinkEvent*> files = m_pSink->Of(SinkEvent::FileHeader);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->status, QZR_INVALID_FILE);
    EXPECT_EQ(files[0]->header, nullptr);
}

TEST_F(SplitterTest, ProcessorTerminationsAreCountedOnceAndAFailureEndsAll)
{
    MakeSplitter({});
    StartPresentation(3);
    IQZSourceInput* pFirst = m_made[0]->m_pResponse;

    EXPECT_EQ(pFirst->OnTermination(QZR_OK), QZR_OK);
    EXPECT_EQ(pFirst->OnTermination(QZR_OK), QZR_UNEXPECTED);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 0u);

    EXPECT_EQ(m_made[1]->m_pResponse->OnTermination(QZR_CORRUPT_FILE), QZR_OK);
    ASSERT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(m_pSink->m_events.back().status, QZR_CORRUPT_FILE);
    // Every processor was closed and let go.
    EXPECT_EQ(m_made[2]->m_seen.back(), "closed");
}

TEST_F(SplitterTest, UpstreamTerminationEndsEveryProcessorAndThenTheSplitter)
{
    MakeSplitter({{1, {QZR_OK, false}}});
    StartPresentation(2);
    SendPacket(0, 10);
    SendPacket(1, 10);
    m_pSplitter->OnStreamDone(QZR_OK, 0);
    m_pSplitter->OnStreamDone(QZR_OK, 1);
    m_pSplitter->OnTermination(QZR_OK);

    EXPECT_NE(std::find(m_made[0]->m_seen.begin(), m_made[0]->m_seen.end(), "end"), m_made[0]->m_seen.end());
    ASSERT_FALSE(m_pSink->m_events.empty());
    EXPECT_EQ(m_pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(m_pSink->m_events.back().status, QZR_OK);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@10", "s1@10"}));
}

TEST_F(SplitterTest, LaggingProcessorsAreAdvisedAndAFailingAdviseIsDropped)
{
    MakeSplitter({}, [](uint32_t ulStream, ScriptedProcessor& processor) {
        processor.m_bOffersAdvise = true;
        if (ulStream == 2)
            processor.m_adviseAnswer = QZR_FAIL;
    }, 400);
    StartPresentation(3);
    SendPacket(1, 500);  // stream 1's processor is then 500 ms on
    EXPECT_EQ(m_made[2]->m_advised.size(), 1u);
    m_made[0]->m_advised.clear();
    m_made[2]->m_advised.clear();

    SendPacket(0, 100);  // stream 1 is far ahead: not advised
    SendPacket(0, 450);
    SendPacket(0, 460);

    EXPECT_EQ(m_made[1]->m_advised, (std::vector<uint32_t>{QZ_ADVISE_PACE_PROCESSOR, QZ_ADVISE_PACE_PROCESSOR}));
    EXPECT_TRUE(m_made[0]->m_advised.empty());
    EXPECT_EQ(m_made[2]->m_advised.size(), 0u);  // failed when stream 1's packet came; never asked again
}

TEST_F(SplitterTest, ASelectorFailureLeavesTheStreamOutAndTheOthersGoOn)
{
    MakeSplitter({{1, {QZR_OUTOFMEMORY, true}}});
    ASSERT_EQ(SendFileHeader(2), QZR_OK);
    EXPECT_EQ(SendStreamHeader(0), QZR_OK);
    EXPECT_EQ(SendStreamHeader(1), QZR_OUTOFMEMORY);
    SendPacket(0, 10);
    SendPacket(1, 10);
    m_pSplitter->OnStreamDone(QZR_OK, 0);
    m_pSplitter->OnStreamDone(QZR_OK, 1);
    m_pSplitter->OnTermination(QZR_OK);

    const std::vector<const SinkEvent*> files = m_pSink->Of(SinkEvent::FileHeader);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(NumberOf(files[0]->header, "StreamCount"), 1u);
    EXPECT_EQ(StreamHeaderNumbers(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@10"}));
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamDone), 1u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(m_made[1]->m_seen.back(), "closed");  // the made handler was let go
}

TEST_F(SplitterTest, EventsOutOfOrderAreRefused)
{
    MakeSplitter({});
    IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
    EXPECT_EQ(m_pSplitter->InitSourceHandler(m_pSink, pOptions), QZR_UNEXPECTED);
    pOptions->Release();
    EXPECT_EQ(SendStreamHeader(0), QZR_UNEXPECTED);
    EXPECT_EQ(SendFileHeader(0), QZR_FAIL);
    EXPECT_EQ(SendFileHeader(2), QZR_OK);
    EXPECT_EQ(SendFileHeader(2), QZR_UNEXPECTED);
    EXPECT_EQ(SendStreamHeader(2), QZR_FAIL);
    EXPECT_EQ(SendStreamHeader(0), QZR_OK);
    EXPECT_EQ(SendStreamHeader(0), QZR_UNEXPECTED);
    EXPECT_EQ(m_made[0]->m_pResponse->OnFileHeader(QZR_OK, nullptr), QZR_UNEXPECTED);
}

TEST(SplitterRemapTest, RenumberedPacketsKeepEverythingButTheirStream)
{
    auto* pContext = new TestContext;
    pContext->AddRef();
    struct Case {
        bool rtp;
        bool lost;
        uint16_t from;
    };
    for (Case c : {Case{false, false, 3}, Case{false, true, 3}, Case{true, false, 3}, Case{true, true, 3},
                   Case{false, false, 1}, Case{true, false, 1}}) {
        IQZPacket* pPacket = NewPacket(pContext, c.from, 1234, 8, c.lost, c.rtp, 90000);
        IQZPacket* pOut = c.rtp ? CSourceSplitter::RemapRTPPacket(pPacket, 1, pContext->Factory())
                                : CSourceSplitter::RemapPacket(pPacket, 1, pContext->Factory());
        ASSERT_NE(pOut, nullptr);
        EXPECT_EQ(pOut == pPacket, c.from == 1);
        EXPECT_EQ(pOut->GetStreamNumber(), 1);
        EXPECT_EQ(pOut->GetTime(), 1234u);
        EXPECT_EQ(pOut->GetASMFlags(), 0x02);
        EXPECT_EQ(pOut->GetASMRuleNumber(), 7);
        EXPECT_EQ(pOut->IsLost(), c.lost);
        IQZRTPPacket* pRTP = nullptr;
        EXPECT_EQ(QZ_SUCCEEDED(pOut->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&pRTP))), c.rtp);
        if (pRTP) {
            EXPECT_EQ(pRTP->GetRTPTime(), 90000u);
            pRTP->Release();
        }
        pOut->Release();
        pPacket->Release();
    }
    pContext->Release();
}

}  // namespace
