#include "framework/pipeline/merge_sort_src_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_log.h"

namespace {

using pipeline_test::FileHeader;
using pipeline_test::NewPacket;
using pipeline_test::RecordingLogWriter;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using Trace = std::vector<std::string>;

class MergeSortTest : public ::testing::Test {
protected:
    MergeSortTest()
    {
        m_pContext->AddRef();
        m_pSink->AddRef();
        m_pPreferences->AddRef();
        m_pWriter->AddRef();
        m_pContext->SetPreferences(m_pPreferences);
        QZInstallLogWriter(m_pWriter);
    }
    ~MergeSortTest() override
    {
        QZReleaseAndNull(m_pHandler);
        QZInstallLogWriter(nullptr);
        m_pWriter->Release();
        m_pPreferences->Release();
        m_pSink->Release();
        m_pContext->Release();
    }

    void MakeHandler(uint32_t ulStreams, std::vector<std::pair<const char*, uint32_t>> options = {})
    {
        ASSERT_EQ(CQZMergeSortSourceHandler::Create(&m_pHandler, m_pContext, QZMergeSortDecode), QZR_OK);
        IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
        for (auto& [name, value] : options)
            pOptions->SetPropertyULONG32(name, value);
        ASSERT_EQ(m_pHandler->InitSourceHandler(m_pSink, pOptions), QZR_OK);
        pOptions->Release();
        IQZValues* pHeader = ulStreams ? FileHeader(m_pContext, ulStreams) : pipeline_test::NewValues(m_pContext);
        EXPECT_EQ(m_pHandler->OnFileHeader(QZR_OK, pHeader), QZR_OK);
        pHeader->Release();
    }
    void Send(uint16_t unStream, uint32_t ulTime, bool bLost = false)
    {
        IQZPacket* pPacket = NewPacket(m_pContext, unStream, ulTime, 4, bLost);
        EXPECT_EQ(m_pHandler->OnPacket(QZR_OK, pPacket), QZR_OK);
        pPacket->Release();
    }
    // Packets and stream ends the sink got, in order: "s<n>@<t>", "lost", "done<n>", "fail".
    Trace Events() const
    {
        Trace trace;
        for (const SinkEvent& event : m_pSink->m_events) {
            if (event.kind == SinkEvent::Packet && QZ_FAILED(event.status))
                trace.push_back("fail");
            else if (event.kind == SinkEvent::Packet)
                trace.push_back(event.lost ? "lost" : "s" + std::to_string(event.stream) + "@" + std::to_string(event.time));
            else if (event.kind == SinkEvent::StreamDone)
                trace.push_back("done" + std::to_string(event.stream));
        }
        return trace;
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
    FakePreferences* m_pPreferences = new FakePreferences;
    RecordingLogWriter* m_pWriter = new RecordingLogWriter;
    IQZSourceHandler* m_pHandler = nullptr;
};

TEST_F(MergeSortTest, TheEarliestPacketLeavesOnlyOnceNoStreamCanSendAnEarlierOne)
{
    MakeHandler(2);
    Send(0, 0);
    Send(0, 40);
    Send(0, 80);
    EXPECT_TRUE(Events().empty());
    Send(1, 20);
    EXPECT_EQ(Events(), (Trace{"s0@0", "s1@20"}));
    Send(1, 60);
    EXPECT_EQ(Events(), (Trace{"s0@0", "s1@20", "s0@40", "s1@60"}));
}

TEST_F(MergeSortTest, OrderingCases)
{
    struct Step {
        uint16_t stream;
        uint32_t time;
        bool lost;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Trace out;
    };
    const Case cases[] = {
        {"equal heads leave the lower stream first", {{1, 10, false}, {0, 10, false}}, {"s0@10", "s1@10"}},
        {"a lost head keeps the head time",
         {{0, 50, false}, {0, 90, true}, {0, 100, false}, {1, 60, false}},
         {"s0@50", "lost", "s1@60", "s0@100"}},
        {"times across the 32-bit wrap", {{1, 0x10, false}, {0, 0xFFFFFF00u, false}},
         {"s0@" + std::to_string(0xFFFFFF00u), "s1@16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pSink->Clear();
        MakeHandler(2);
        for (const Step& step : c.steps)
            Send(step.stream, step.time, step.lost);
        m_pHandler->OnStreamDone(QZR_OK, 0);
        m_pHandler->OnStreamDone(QZR_OK, 1);
        Trace expected = c.out;
        expected.push_back("done0");
        expected.push_back("done1");
        EXPECT_EQ(Events(), expected);
        QZReleaseAndNull(m_pHandler);
    }
}

TEST_F(MergeSortTest, QueueLimitsForceTheEarliestOutPastASilentStream)
{
    m_pPreferences->SetText("DTDriveEnablePacketLogging", "1");
    struct Case {
        const char* name;
        std::vector<uint32_t> times;
        size_t left;
        const char* flag;
    };
    std::vector<uint32_t> thousandAndOne;
    for (uint32_t t = 0; t <= 1000; ++t)
        thousandAndOne.push_back(t);
    const Case cases[] = {
        {"depth", thousandAndOne, 1, "Decode MergeSorter packet OUT - DEPTH LIMIT REACHED"},
        {"timespan", {0, 4000, 5001}, 1, "Decode MergeSorter packet OUT - TIMESPAN LIMIT REACHED"},
        {"within limits", {0, 4000, 5000}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pSink->Clear();
        m_pWriter->m_lines.clear();
        MakeHandler(2);
        for (uint32_t t : c.times)
            Send(0, t);
        EXPECT_EQ(m_pSink->Count(SinkEvent::Packet), c.left);
        if (c.flag) {
            EXPECT_EQ(Events().front(), "s0@0");
            EXPECT_TRUE(m_pWriter->Has(c.flag));
        }
        EXPECT_TRUE(m_pWriter->Has("Decode MergeSorter packet IN"));
        QZReleaseAndNull(m_pHandler);
    }
}

TEST_F(MergeSortTest, APreferenceBeatsTheOptionOfTheSameKey)
{
    struct Case {
        bool preference;
        size_t sentBeforeFirstOut;
    };
    for (Case c : {Case{false, 6}, Case{true, 3}}) {
        m_pPreferences->m_values.clear();
        if (c.preference)
            m_pPreferences->SetText("MergeSortMaxQueueDepthDecode", "2");
        m_pSink->Clear();
        MakeHandler(2, {{"MergeSortMaxQueueDepthDecode", 5}});
        size_t sent = 0;
        while (m_pSink->m_events.size() == 1 && sent < 20)  // the file header
            Send(0, static_cast<uint32_t>(10 * sent++));
        EXPECT_EQ(sent, c.sentBeforeFirstOut);
        QZReleaseAndNull(m_pHandler);
    }
}

TEST_F(MergeSortTest, AFileHeaderWithoutAStreamCountPassesEverythingStraightOn)
{
    MakeHandler(0);
    Send(1, 80);
    Send(0, 10);
    m_pHandler->OnStreamDone(QZR_OK, 0);
    EXPECT_EQ(Events(), (Trace{"s1@80", "s0@10", "done0"}));
}

TEST_F(MergeSortTest, EveryStreamEndsOnceWhenAllHaveEndedAndDrained)
{
    MakeHandler(2);
    Send(0, 10);
    Send(1, 30);
    Send(0, 20);
    m_pHandler->OnStreamDone(QZR_OK, 1);
    EXPECT_EQ(Events(), (Trace{"s0@10", "s0@20"}));
    m_pHandler->OnStreamDone(QZR_OK, 0);
    m_pHandler->OnStreamDone(QZR_OK, 0);
    EXPECT_EQ(Events(), (Trace{"s0@10", "s0@20", "s1@30", "done0", "done1", "done0"}));
    m_pHandler->OnTermination(QZR_OK);
    EXPECT_EQ(m_pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_TRUE(m_pWriter->Has("Decode MergeSorter OnStreamDone(status=0x00000000,unStreamNumber=1)"));
    EXPECT_TRUE(m_pWriter->Has("Decode MergeSorter OnTermination(status=0x00000000)"));
}

TEST_F(MergeSortTest, AFailedPacketDrainsTheQueueThenPassesTheFailureAndTheStreamEndsItHeld)
{
    MakeHandler(3);
    Send(0, 10);
    m_pHandler->OnStreamDone(QZR_OK, 2);
    Send(0, 20);
    EXPECT_EQ(m_pHandler->OnPacket(QZR_CORRUPT_FILE, nullptr), QZR_OK);
    EXPECT_EQ(Events(), (Trace{"s0@10", "s0@20", "fail", "done2"}));
    EXPECT_EQ(m_pSink->m_events[3].status, QZR_CORRUPT_FILE);

    // From then on everything passes straight through.
    Send(1, 5);
    m_pHandler->OnStreamDone(QZR_OK, 0);
    EXPECT_EQ(Events(), (Trace{"s0@10", "s0@20", "fail", "done2", "s1@5", "done0"}));
}

TEST_F(MergeSortTest, CloseDeliversNothingAndLetsGoOfTheSink)
{
    MakeHandler(2);
    Send(0, 10);
    const size_t before = m_pSink->m_events.size();
    EXPECT_EQ(m_pHandler->Close(), QZR_OK);
    EXPECT_EQ(m_pSink->m_events.size(), before);
    EXPECT_EQ(m_pHandler->OnPacket(QZR_OK, nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(m_pHandler->InitSourceHandler(nullptr, nullptr), QZR_INVALID_PARAMETER);
}

}  // namespace
