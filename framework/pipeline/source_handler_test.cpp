#include "framework/pipeline/source_handler.h"

#include <gtest/gtest.h>

#include "framework/pipeline/pipeline_test_fakes.h"

namespace {

using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;

class SourceHandlerTest : public ::testing::Test {
protected:
    SourceHandlerTest()
    {
        m_pContext->AddRef();
        m_pSink->AddRef();
        m_pStage->AddRef();
        m_pStage->InitSourceHandler(m_pSink, nullptr);
    }
    ~SourceHandlerTest() override
    {
        m_pStage->Release();
        m_pSink->Release();
        m_pContext->Release();
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
    CSourceHandler* m_pStage = new CSourceHandler(m_pContext);
};

TEST_F(SourceHandlerTest, PassesEventsOnAndForwardsExactlyOneTermination)
{
    IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, 40);
    m_pSink->m_answer = QZR_FAIL;
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 1), QZR_OK);
    EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_FAIL);
    m_pSink->m_answer = QZR_OK;

    EXPECT_EQ(m_pStage->OnTermination(QZR_CORRUPT_FILE), QZR_OK);
    EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
    EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_OK);
    EXPECT_EQ(m_pStage->Close(), QZR_OK);

    ASSERT_EQ(m_pSink->m_events.size(), 3u);
    EXPECT_EQ(m_pSink->m_events[0].kind, SinkEvent::StreamDone);
    EXPECT_EQ(m_pSink->m_events[0].stream, 1);
    EXPECT_EQ(m_pSink->m_events[1].kind, SinkEvent::Packet);
    EXPECT_EQ(m_pSink->m_events[2].kind, SinkEvent::Termination);
    EXPECT_EQ(m_pSink->m_events[2].status, QZR_CORRUPT_FILE);
    pPacket->Release();
}

TEST_F(SourceHandlerTest, CloseTerminatesTheSinkWithClosed)
{
    EXPECT_EQ(m_pStage->Close(), QZR_OK);
    ASSERT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(m_pSink->m_events.back().status, QZR_CLOSED);
}

TEST_F(SourceHandlerTest, AnswersBothSourceInterfacesWithTheSamePointer)
{
    void* pHandler = nullptr;
    void* pInput = nullptr;
    void* pOther = reinterpret_cast<void*>(1);
    ASSERT_EQ(m_pStage->QueryInterface(IID_IQZSourceHandler, &pHandler), QZR_OK);
    ASSERT_EQ(m_pStage->QueryInterface(IID_IQZSourceInput, &pInput), QZR_OK);
    EXPECT_EQ(pHandler, pInput);
    EXPECT_EQ(m_pStage->QueryInterface(IID_IQZValues, &pOther), QZR_NOINTERFACE);
    EXPECT_EQ(pOther, nullptr);
    m_pStage->Release();
    m_pStage->Release();
}

}  // namespace
