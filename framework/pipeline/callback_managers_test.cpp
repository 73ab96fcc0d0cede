/*
 * Runs the two callback managers against a converter that writes each delivery as a text line into
 * a trace. The non-threaded manager is expected to call straight through, the threaded one to post
 * entries to a scheduler. Three tests use a scheduler that only stores entries, so that the test
 * can look at them and run them by hand; the last two use a SchedulerThread together with a
 * separate driver thread. The fixture owns the converter, the scheduler and the context, and each
 * test has to release its manager before TearDown checks the converter's reference count.
 */
#include "framework/pipeline/callback_managers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/pipeline/data_type_converter.h"
#include "framework/pipeline/data_type_converter_test_fakes.h"

namespace {

using namespace converter_test;

// A converter whose deliveries are noted, with a terminated flag and throttle the test sets.
class NotingConverter final : public CDataTypeConverter {
public:
    explicit NotingConverter(Trace& trace) : m_trace(trace) {}

    QZRESULT CB_OnFileHeader(QZRESULT, IQZValues*) override { return Note("file"); }
    QZRESULT CB_OnStreamHeader(QZRESULT, IQZValues* pHeader) override
    {
        return Note("stream " + std::to_string(pipeline_test::NumberOf(pHeader, "Duration", 0)));
    }
    QZRESULT CB_OnStreamDone(QZRESULT, uint16_t unStreamNumber) override
    {
        return Note("done " + std::to_string(unStreamNumber));
    }
    // Counts itself in, records the highest count seen, yields, notes the packet and counts itself
    // out. Two overlapping deliveries would push m_maxInFlight above 1.
    QZRESULT CB_OnPacket(QZRESULT, IQZPacket* pPacket) override
    {
        const int inFlight = m_inFlight.fetch_add(1) + 1;
        m_maxInFlight = std::max(m_maxInFlight.load(), inFlight);
        // Gives another delivery a chance to enter while this one is still counted, so that an
        // overlap is more likely to show.
        std::this_thread::yield();
        Note("packet " + std::to_string(pPacket->GetTime()));
        m_inFlight.fetch_sub(1);
        return QZR_FAIL;
    }
    QZRESULT CB_OnTermination(QZRESULT status) override { return Note("term " + Hex(status)); }
    IQZMutex* GetThrottleMutex() override { return m_pThrottle; }
    bool IsTerminated() override { return m_bTerminated.load(); }

    // Null means no throttling. The fixture does not release it, so a test that sets it must.
    IQZMutex* m_pThrottle = nullptr;
    std::atomic<bool> m_bTerminated{false};
    std::atomic<int> m_maxInFlight{0};

private:
    // Answers with a failure on purpose: a test can then tell the converter's own answer from the
    // QZR_OK that a manager gives by itself.
    QZRESULT Note(const std::string& line)
    {
        m_trace.Add(line);
        return QZR_FAIL;
    }

    Trace& m_trace;
    std::atomic<int> m_inFlight{0};
};

// Keeps what is entered without running it, so the test runs the entry itself.
class HoldingScheduler final : public IQZScheduler {
public:
    virtual ~HoldingScheduler() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t) override
    {
        // The bare pointer is stored without a reference, so a test has to run the entry while
        // something else still keeps the callback alive.
        m_entered.push_back(pCallback);
        // The handle is the new size: the first entry gets 1, and none gets 0.
        return static_cast<uint32_t>(m_entered.size());
    }
    uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval) override { return RelativeEnter(pCallback, 0); }
    // Reports success but leaves m_entered alone, so an entry once posted stays visible to the
    // test.
    QZRESULT Remove(uint32_t) override { return QZR_OK; }
    QZTimeval GetCurrentSchedulerTime() override { return {0, 0}; }

    std::vector<IQZCallback*> m_entered;
};

class CallbackManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pConverter->AddRef();
        m_pScheduler->AddRef();
    }
    void TearDown() override
    {
        // Zero shows that the test's manager gave its converter reference back; a manager that is
        // leaked, or that keeps the converter, fails here.
        EXPECT_EQ(m_pConverter->Release(), 0u);
        m_pScheduler->Release();
        m_pContext->Release();
    }
    // The caller gets the manager with one reference and has to release it before the test ends.
    CThreadCBMgr* Threaded(IQZScheduler* pScheduler)
    {
        auto* manager = new CThreadCBMgr(m_pConverter, pScheduler);
        manager->AddRef();
        return manager;
    }

    // Stands before the converter, which is built with a reference to it and writes to it for as
    // long as it lives.
    Trace m_trace;
    NotingConverter* m_pConverter = new NotingConverter(m_trace);
    HoldingScheduler* m_pScheduler = new HoldingScheduler;
    pipeline_test::TestContext* m_pContext = QZHeld(new pipeline_test::TestContext);
};

TEST_F(CallbackManagerTest, TheNonThreadedManagerCallsThroughUntilClosed)
{
    auto* manager = new CNonThreadCBMgr(m_pConverter);
    manager->AddRef();
    IQZPacket* packet = pipeline_test::NewPacket(m_pContext, 0, 40);
    // The null header does no harm, as the converter's file header callback never looks at it.
    EXPECT_EQ(manager->OnFileHeader(QZR_OK, nullptr), QZR_FAIL);
    EXPECT_EQ(manager->OnPacket(QZR_OK, packet), QZR_FAIL);
    EXPECT_EQ(manager->OnStreamDone(QZR_OK, 3), QZR_FAIL);
    EXPECT_EQ(manager->OnTermination(QZR_OK), QZR_FAIL);
    EXPECT_EQ(m_trace.Lines(), (std::vector<std::string>{"file", "packet 40", "done 3", "term 00000000"}));
    manager->Close();
    // The answer changes from the converter's QZR_FAIL to QZR_OK, and the trace stays at four
    // lines: the closed manager no longer reaches the converter.
    EXPECT_EQ(manager->OnPacket(QZR_OK, packet), QZR_OK);
    EXPECT_EQ(m_trace.Lines().size(), 4u);
    packet->Release();
    EXPECT_EQ(manager->Release(), 0u);
}

TEST_F(CallbackManagerTest, AfterShutDownEveryCallReturnsAtOnceAndNothingIsPosted)
{
    CThreadCBMgr* manager = Threaded(m_pScheduler);
    manager->ShutDown();
    IQZValues* header = pipeline_test::NewValues(m_pContext);
    IQZPacket* packet = pipeline_test::NewPacket(m_pContext, 0, 1);
    EXPECT_EQ(manager->OnFileHeader(QZR_OK, header), QZR_OK);
    EXPECT_EQ(manager->OnStreamHeader(QZR_OK, header), QZR_OK);
    EXPECT_EQ(manager->OnStreamDone(QZR_OK, 0), QZR_OK);
    EXPECT_EQ(manager->OnPacket(QZR_OK, packet), QZR_OK);
    EXPECT_EQ(manager->OnTermination(QZR_OK), QZR_OK);
    EXPECT_TRUE(m_pScheduler->m_entered.empty());
    // With the test's single reference gone the count is zero, so the shut-down manager kept
    // neither the header nor, below, the packet.
    EXPECT_EQ(header->Release(), 0u);
    EXPECT_EQ(packet->Release(), 0u);
    EXPECT_EQ(manager->Release(), 0u);
}

TEST_F(CallbackManagerTest, ATerminationAfterTheConvertersOwnIsNotPostedAndTheNextCallStillGoes)
{
    CThreadCBMgr* manager = Threaded(m_pScheduler);
    m_pConverter->m_bTerminated = true;
    EXPECT_EQ(manager->OnTermination(QZR_OK), QZR_OK);
    EXPECT_TRUE(m_pScheduler->m_entered.empty());

    // Clearing the flag shows that the refused termination left nothing behind in the manager that
    // would block a later one.
    m_pConverter->m_bTerminated = false;
    // The caller gets QZR_OK at once, although the converter will answer QZR_FAIL when the entry
    // is run below.
    EXPECT_EQ(manager->OnTermination(QZR_FAIL), QZR_OK);
    ASSERT_EQ(m_pScheduler->m_entered.size(), 1u);
    m_pScheduler->m_entered[0]->Func();
    EXPECT_EQ(m_trace.Lines(), (std::vector<std::string>{"term " + Hex(QZR_FAIL)}));
    EXPECT_EQ(manager->Release(), 0u);
}

TEST_F(CallbackManagerTest, AHeaderStaysValidUntilItsDeliveryAfterTheDriverLetItGo)
{
    CThreadCBMgr* manager = Threaded(m_pScheduler);
    IQZValues* header = pipeline_test::NewValues(m_pContext);
    header->SetPropertyULONG32("Duration", 777);
    EXPECT_EQ(manager->OnStreamHeader(QZR_OK, header), QZR_OK);
    // The manager's own reference is left.
    EXPECT_EQ(header->Release(), 1u);
    ASSERT_EQ(m_pScheduler->m_entered.size(), 1u);
    m_pScheduler->m_entered[0]->Func();
    EXPECT_EQ(m_trace.Lines(), (std::vector<std::string>{"stream 777"}));
    EXPECT_EQ(manager->Release(), 0u);
}

TEST_F(CallbackManagerTest, WhileThrottledAPacketWaitsBeforePostingButHeadersPass)
{
    SchedulerThread engine;
    IQZScheduler* scheduler = nullptr;
    engine.Context()->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler));
    CThreadCBMgr* manager = Threaded(scheduler);
    ASSERT_EQ(CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pConverter->m_pThrottle), m_pContext), QZR_OK);
    // The test thread holds the throttle, so the packet call has to come from another thread; made
    // here, it could not wait for the Unlock that follows further down.
    m_pConverter->m_pThrottle->Lock();
    std::atomic<bool> packetReturned{false};
    std::thread driver([&] {
        IQZValues* header = pipeline_test::NewValues(m_pContext);
        header->SetPropertyULONG32("Duration", 5);
        manager->OnStreamHeader(QZR_OK, header);
        manager->OnStreamDone(QZR_OK, 2);
        header->Release();
        IQZPacket* packet = pipeline_test::NewPacket(m_pContext, 0, 60);
        manager->OnPacket(QZR_OK, packet);
        packetReturned = true;
        packet->Release();
    });
    // This line reaches the trace while the throttle is still locked, which proves that the stream
    // header and the stream end did not wait for it.
    ASSERT_TRUE(m_trace.WaitFor("done 2"));
    ASSERT_TRUE(engine.Settle());
    // Both checks are needed: the driver is still inside OnPacket, and no delivery of the packet
    // has been noted either.
    EXPECT_FALSE(packetReturned.load());
    EXPECT_EQ(m_trace.Count("packet 60"), 0u);
    m_pConverter->m_pThrottle->Unlock();
    EXPECT_TRUE(m_trace.WaitFor("packet 60"));
    // The driver's lambda captures manager and packetReturned by reference, so the thread has to
    // end before the manager is shut down and released.
    driver.join();
    EXPECT_EQ(m_trace.Lines(), (std::vector<std::string>{"stream 5", "done 2", "packet 60"}));
    manager->ShutDown();
    manager->Close();
    ASSERT_TRUE(engine.Settle());
    manager->Release();
    scheduler->Release();
    // Released here because neither the converter nor TearDown does it.
    QZReleaseAndNull(m_pConverter->m_pThrottle);
}

TEST_F(CallbackManagerTest, DeliveriesRunOnTheSchedulerOneAtATimeInTheOrderOfTheCalls)
{
    SchedulerThread engine;
    IQZScheduler* scheduler = nullptr;
    engine.Context()->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler));
    CThreadCBMgr* manager = Threaded(scheduler);
    constexpr uint32_t kPackets = 300;
    std::thread driver([&] {
        for (uint32_t time = 0; time < kPackets; ++time) {
            IQZPacket* packet = pipeline_test::NewPacket(m_pContext, 0, time);
            // The converter's answer is not the driver's.
            EXPECT_EQ(manager->OnPacket(QZR_OK, packet), QZR_OK);
            packet->Release();
        }
    });
    driver.join();
    // Packets carry the times 0 to 299, so the wait is for "packet 299". The join only shows that
    // the calls have returned, not that the deliveries have run.
    ASSERT_TRUE(m_trace.WaitFor("packet " + std::to_string(kPackets - 1)));
    std::vector<std::string> expected;
    for (uint32_t time = 0; time < kPackets; ++time)
        expected.push_back("packet " + std::to_string(time));
    EXPECT_EQ(m_trace.Lines(), expected);
    // A highest count of 1 means that no delivery began before the one ahead of it had left the
    // converter.
    EXPECT_EQ(m_pConverter->m_maxInFlight.load(), 1);
    manager->Close();
    ASSERT_TRUE(engine.Settle());
    manager->Release();
    scheduler->Release();
}

}  // namespace
