/*
 * Drives a transfer port and the stage in front of it with fakes, and checks when events reach the
 * sink and when the two objects are freed. The fixture's tests send events into m_pInput, which is
 * the stage; the stage passes them to the port, and the port hands them to the RecordingSink,
 * either within the call or from a scheduler entry. Tests that use a scheduler give it to the
 * context before MakePort. The last test works without the fixture and queues records straight on
 * a port.
 */
#include "framework/pipeline/source_transfer_port.h"

#include <gtest/gtest.h>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_handler.h"
#include "framework/runtime/registry_test_fakes.h"

namespace {

using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using registry_test::FakeScheduler;

// A base stage that says when it is destroyed.
class WatchedStage final : public CSourceHandler {
public:
    // The flag belongs to the fixture and is written from the destructor, so it must outlive the
    // stage.
    WatchedStage(IUnknown* pContext, bool* pDestroyed) : CSourceHandler(pContext), m_pDestroyed(pDestroyed) {}
    ~WatchedStage() override { *m_pDestroyed = true; }

private:
    bool* m_pDestroyed;
};

// Runs a 0 ms entry inside RelativeEnter and still hands out a handle.
class ImmediateScheduler final : public IQZScheduler {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~ImmediateScheduler() = default;
    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t) override
    {
        // Counting comes before the callback, so the first call returns handle 101, the second
        // 102. The handle is handed out only after its entry has already run.
        ++m_ulEntered;
        pCallback->Func();
        return 100 + m_ulEntered;
    }
    uint32_t AbsoluteEnter(IQZCallback*, QZTimeval) override { return 0; }
    QZRESULT Remove(uint32_t) override
    {
        ++m_ulRemoved;
        return QZR_OK;
    }
    QZTimeval GetCurrentSchedulerTime() override { return {0, 0}; }
    uint32_t m_ulEntered = 0;
    uint32_t m_ulRemoved = 0;
};

class TransferPortTest : public ::testing::Test {
protected:
    TransferPortTest()
    {
        m_pContext->AddRef();
        m_pSink->AddRef();
    }
    // Tests that have already set m_pInput to null skip the closing step. For the others, closing
    // comes before the last releases, as a release alone would leave the pair alive.
    ~TransferPortTest() override
    {
        // The port and its stage hold each other until one of them is closed.
        if (m_pInput) {
            IQZSourceHandler* pHandler = nullptr;
            if (QZ_SUCCEEDED(m_pInput->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(&pHandler)))) {
                pHandler->Close();
                pHandler->Release();
            }
        }
        QZReleaseAndNull(m_pInput);
        m_pSink->Release();
        m_pContext->Release();
    }
    // A port around a base stage; m_pInput is the chain's entry.
    void MakePort()
    {
        // The test's own reference keeps the stage alive across Create. Once it is released below,
        // the stage lives only through the port and m_pInput.
        auto* pStage = new WatchedStage(m_pContext, &m_bStageDestroyed);
        pStage->AddRef();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(CSourceTransferPort::Create(&m_pInput, pStage, nullptr, m_pSink, m_pContext), QZR_OK);
        // Both sides are brought to the IQZSourceInput base before the addresses are compared,
        // because a class with several bases can have a different address for each of them.
        EXPECT_EQ(static_cast<void*>(m_pInput), static_cast<void*>(static_cast<IQZSourceInput*>(pStage)));
        pStage->Release();
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
    IQZSourceInput* m_pInput = nullptr;
    bool m_bStageDestroyed = false;
};

TEST_F(TransferPortTest, WithoutASchedulerEveryEventIsDeliveredBeforeTheCallReturns)
{
    MakePort();
    IQZValues* pHeader = pipeline_test::FileHeader(m_pContext, 1);
    m_pInput->OnFileHeader(QZR_OK, pHeader);
    ASSERT_EQ(m_pSink->m_events.size(), 1u);
    // The pointers are compared, not the contents: stage and port pass the very same header on
    // without cloning it.
    EXPECT_EQ(m_pSink->m_events[0].header, pHeader);
    m_pInput->OnStreamDone(QZR_OK, 0);
    EXPECT_EQ(m_pSink->m_events.size(), 2u);
    pHeader->Release();
}

TEST_F(TransferPortTest, EventsBeforeTheSchedulerRunsShareOneEntryAndArriveInOrder)
{
    auto* pScheduler = new FakeScheduler;
    m_pContext->SetScheduler(pScheduler);
    MakePort();
    IQZPacket* pFirst = pipeline_test::NewPacket(m_pContext, 0, 10);
    IQZPacket* pSecond = pipeline_test::NewPacket(m_pContext, 0, 20);

    m_pInput->OnPacket(QZR_OK, pFirst);
    m_pInput->OnPacket(QZR_OK, pSecond);
    EXPECT_TRUE(m_pSink->m_events.empty());
    // The second packet finds an entry already waiting and joins it, so two packets cost one
    // entry.
    EXPECT_EQ(pScheduler->Entered(), 1u);

    EXPECT_EQ(pScheduler->RunAll(), 1u);
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@10", "s0@20"}));

    // The first entry is used up, so a further packet has to ask for a new one. Without that it
    // would stay queued and the event count would stop at two.
    m_pInput->OnPacket(QZR_OK, pFirst);
    EXPECT_EQ(pScheduler->Entered(), 2u);
    pScheduler->RunAll();
    EXPECT_EQ(m_pSink->m_events.size(), 3u);
    pFirst->Release();
    pSecond->Release();
}

// The callback runs before RelativeEnter returns its handle. A port that stored that handle as
// pending afterwards would enter nothing for the second event and would try to remove a finished
// entry on closing; the counts of 2 entered and 0 removed rule out both.
TEST_F(TransferPortTest, ASchedulerThatRunsAtOnceLeavesNoEntryPending)
{
    auto* pScheduler = new ImmediateScheduler;
    m_pContext->SetScheduler(pScheduler);
    MakePort();

    m_pInput->OnStreamDone(QZR_OK, 0);
    m_pInput->OnStreamDone(QZR_OK, 1);

    EXPECT_EQ(pScheduler->m_ulEntered, 2u);
    ASSERT_EQ(m_pSink->m_events.size(), 2u);
    EXPECT_EQ(m_pSink->m_events[1].stream, 1);
    IQZSourceHandler* pHandler = nullptr;
    m_pInput->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(&pHandler));
    pHandler->Close();
    pHandler->Release();
    EXPECT_EQ(pScheduler->m_ulRemoved, 0u);
    EXPECT_EQ(m_pSink->m_events.back().status, QZR_CLOSED);
}

TEST_F(TransferPortTest, TerminationThroughThePortFreesPortAndStage)
{
    auto* pScheduler = new FakeScheduler;
    pScheduler->AddRef();
    m_pContext->SetScheduler(pScheduler);
    MakePort();
    IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, 10);

    m_pInput->OnPacket(QZR_OK, pPacket);
    m_pInput->OnTermination(QZR_NO_DATA);
    // Accepted but not delivered: only the first packet and the termination are counted at the
    // end.
    m_pInput->OnPacket(QZR_OK, pPacket);  // the stage has no sink any more
    // Drops the last outside reference to the stage, so the flag checked next shows that the port
    // no longer holds it.
    QZReleaseAndNull(m_pInput);
    // The stage went with the termination; the port lives on in its entry until it delivers.
    EXPECT_TRUE(m_bStageDestroyed);
    EXPECT_TRUE(m_pSink->m_events.empty());
    pScheduler->RunAll();

    ASSERT_EQ(m_pSink->m_events.size(), 2u);
    EXPECT_EQ(m_pSink->m_events[1].kind, SinkEvent::Termination);
    EXPECT_EQ(m_pSink->m_events[1].status, QZR_NO_DATA);
    EXPECT_EQ(pScheduler->Waiting(), 0u);
    pPacket->Release();
    pScheduler->Release();
}

// No scheduler is set, so the closed status reaches the sink within the first Close and the second
// one adds nothing. Both references to the stage have to go before the destroyed flag can be
// checked.
TEST_F(TransferPortTest, ClosingTheStageSendsClosedOnceAndFreesBoth)
{
    MakePort();
    IQZSourceHandler* pHandler = nullptr;
    ASSERT_EQ(m_pInput->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(&pHandler)), QZR_OK);
    pHandler->Close();
    pHandler->Close();
    pHandler->Release();
    QZReleaseAndNull(m_pInput);

    EXPECT_TRUE(m_bStageDestroyed);
    ASSERT_EQ(m_pSink->m_events.size(), 1u);
    EXPECT_EQ(m_pSink->m_events[0].status, QZR_CLOSED);
}

// Queues records directly, to show how a queue is delivered.
class InspectablePort final : public CSourceTransferPort {
public:
    using CSourceTransferPort::_Dispatch;
    using CSourceTransferPort::QueueRecord;
};

TEST(TransferPortDispatchTest, AQueuedTerminationDropsLaterRecordsAndAnUnknownKindFails)
{
    auto* pContext = new TestContext;
    pContext->AddRef();
    auto* pSink = new RecordingSink;
    pSink->AddRef();
    IQZPacket* pPacket = pipeline_test::NewPacket(pContext, 3, 30);

    // The record kinds to queue, the answer expected from _Dispatch and the events the sink should
    // have seen.
    struct Case {
        std::vector<uint32_t> kinds;
        QZRESULT result;
        std::vector<SinkEvent::Kind> delivered;
    };
    // In the first case kind 5 arrives as the termination, and the 3 and 4 behind it are dropped.
    // In the second the unknown 9 neither stops the packet behind it nor decides the result, since
    // a later record succeeds. In the third 9 comes last, so the packet is delivered and the call
    // still fails.
    const Case cases[] = {
        {{3, 5, 3, 4}, QZR_OK, {SinkEvent::Packet, SinkEvent::Termination}},
        {{9, 3, 0}, QZR_OK, {SinkEvent::Packet}},
        {{3, 9}, QZR_FAIL, {SinkEvent::Packet}},
    };
    for (const Case& c : cases) {
        auto* pPort = new InspectablePort;
        pPort->AddRef();
        pPort->Init(nullptr, nullptr, pSink);
        // Only kind 3 is given the packet; the other records carry null pointers and stream 0.
        for (uint32_t kind : c.kinds)
            pPort->QueueRecord(kind, QZR_OK, nullptr, kind == 3 ? pPacket : nullptr, 0);
        // The sink is shared by all cases, so whatever the previous port sent while closing must
        // be cleared before this one is dispatched.
        pSink->Clear();

        EXPECT_EQ(pPort->_Dispatch(), c.result);

        std::vector<SinkEvent::Kind> delivered;
        for (const SinkEvent& event : pSink->m_events)
            delivered.push_back(event.kind);
        EXPECT_EQ(delivered, c.delivered);
        pPort->Close();
        pPort->Release();
    }
    pPacket->Release();
    pSink->Release();
    pContext->Release();
}

}  // namespace
