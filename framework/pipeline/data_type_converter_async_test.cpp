// The converter on a thread of its own, delivering on a real scheduler's engine-loop thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "framework/pipeline/data_type_converter.h"
#include "framework/pipeline/data_type_converter_test_fakes.h"

namespace {

using namespace converter_test;

// Holds a script until the test opens it.
class Gate {
public:
    // Once open, the gate stays open, so it makes no difference whether the script reaches Pass
    // before or after this call.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }
    // Returns false if the deadline passes first, so a failing test ends instead of hanging its
    // script thread.
    bool Pass()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
};

// Each test opens a converter over a scripted driver and reads the results from one trace shared
// by the output and the response. Scripts run on the converter's thread and deliveries on the
// engine's, so tests wait for a trace line before they check anything.
class AsyncConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDriver->AddRef();
        m_pConverter->AddRef();
        m_pConverter->SetClientContext(m_pEngine->Context());
        m_pOutput->AddRef();
        m_pResponse->AddRef();
    }
    void TearDown() override
    {
        m_pConverter->Close();
        // The test's reference must be the last one once Close has returned; a count above zero
        // means that something still holds the converter.
        EXPECT_EQ(m_pConverter->Release(), 0u);
        delete m_pEngine;
        m_pOutput->Release();
        m_pResponse->Release();
        // The driver goes last, so that a zero count also shows the converter gave back each
        // reference it took.
        EXPECT_EQ(m_pDriver->Release(), 0u);
    }

    QZRESULT Open(uint32_t ulTimeout = 0, uint32_t ulGuids = 0)
    {
        static const GUID handler = {0x5A5A5A5A, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
        IQZValues* options = pipeline_test::NewValues(m_pEngine->Context());
        // A zero timeout leaves the option unset, and Drive then arms no watchdog.
        if (ulTimeout)
            options->SetPropertyULONG32("InProgressTimeout", ulTimeout);
        QZRESULT res = m_pConverter->Open(nullptr, ulGuids, ulGuids ? &handler : nullptr, 0, nullptr, options,
                                          m_pResponse, m_pOutput);
        options->Release();
        return res;
    }

    // Made before the scheduler, which takes its clock at construction.
    ManualClocks m_clocks;
    SchedulerThread* m_pEngine = new SchedulerThread;
    Trace m_trace;
    // Members are initialised in declaration order: the converter needs the driver, and the output
    // and response need the trace.
    ScriptedDriver* m_pDriver = new ScriptedDriver;
    ScriptedConverter* m_pConverter = new ScriptedConverter(m_pDriver);
    TraceOutput* m_pOutput = new TraceOutput(m_trace);
    TraceResponse* m_pResponse = new TraceResponse(m_trace);
};

TEST_F(AsyncConverterTest, OpenWaitsForTheThreadAndEachDriveIsOnePassOfOneDriver)
{
    ASSERT_EQ(Open(), QZR_OK);
    EXPECT_EQ(m_pDriver->m_inits, 1);
    // The script sends no termination of its own, so the one in the trace is supplied by RunPasses
    // from the script's result.
    m_pDriver->m_script = [](ScriptedDriver& driver) {
        driver.SendStreamHeader(1000);
        driver.SendPacket(500);
        return QZR_OK;
    };
    ASSERT_EQ(m_pConverter->Drive("first.wmv", nullptr), QZR_OK);
    ASSERT_TRUE(m_trace.WaitFor("terminate 00000000"));
    // Without this the next wait would be met at once by the first pass's line.
    m_trace.Clear();
    ASSERT_EQ(m_pConverter->Drive("second.wmv", nullptr), QZR_OK);
    ASSERT_TRUE(m_trace.WaitFor("terminate 00000000"));
    // The header gives a duration of 1000 and reports 0, the packet at 500 gives 500 * 100 / 1000
    // = 50, and a good end after 50 adds the 100. The output's "term" comes before the response's
    // "terminate", so waiting for the latter covers the whole pass.
    EXPECT_EQ(m_trace.Lines(), (std::vector<std::string>{"stream 1000", "progress 0", "packet 500", "progress 50",
                                                         "progress 100", "term 00000000", "terminate 00000000"}));
    EXPECT_EQ(m_pDriver->Drives(), (std::vector<std::string>{"first.wmv -> <null>", "second.wmv -> <null>"}));
    EXPECT_EQ(m_pConverter->m_created, 1);

    // Close ends the thread, which closes its driver.
    EXPECT_EQ(m_pConverter->Close(), QZR_OK);
    EXPECT_EQ(m_pDriver->m_fullCloses, 1);
    EXPECT_EQ(m_pConverter->GetState(), CDataTypeConverter::kClosed);
}

TEST_F(AsyncConverterTest, AFailingThreadSetUpFailsTheOpenAndLeavesItClosed)
{
    struct Case {
        const char* name;
        QZRESULT initResult;
        uint32_t guids;
    };
    // Both cases use the same converter, so the second also shows that it can be opened again
    // after a failed open.
    for (const Case& c : {Case{"driver init", QZR_OUTOFMEMORY, 0}, Case{"handler by guid", QZR_OK, 1}}) {
        m_pDriver->m_initResult = c.initResult;
        const int closes = m_pDriver->m_fullCloses;
        EXPECT_EQ(Open(0, c.guids), c.guids ? QZR_FAIL : c.initResult) << c.name;
        EXPECT_EQ(m_pConverter->GetState(), CDataTypeConverter::kClosed) << c.name;
        // The driver is closed even when its own set-up failed, because the thread body closes
        // whatever driver InitDriver stored.
        EXPECT_EQ(m_pDriver->m_fullCloses, closes + 1) << c.name;
        EXPECT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_UNEXPECTED) << c.name;
    }
    EXPECT_TRUE(m_trace.Lines().empty());
}

TEST_F(AsyncConverterTest, PauseHoldsTheDriverAtItsNextPacketWhileHeadersPassAndResumeLetsItGo)
{
    ASSERT_EQ(Open(), QZR_OK);
    Gate gate;
    m_pDriver->m_script = [&](ScriptedDriver& driver) {
        driver.SendPacket(100);
        // Keeps the second packet back until Pause has taken effect; otherwise it could be
        // delivered while the pass is still running.
        gate.Pass();
        driver.SendStreamHeader(7);
        driver.SendPacket(200);
        m_trace.Add("second packet sent");
        return QZR_OK;
    };
    ASSERT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_OK);
    // A delivered packet proves that the pass is running, the one state in which Pause succeeds.
    ASSERT_TRUE(m_trace.WaitFor("packet 100"));
    ASSERT_EQ(m_pConverter->Pause(), QZR_OK);
    EXPECT_EQ(m_pConverter->Pause(), QZR_UNEXPECTED);
    gate.Open();
    ASSERT_TRUE(m_trace.WaitFor("stream 7"));
    // Lets the engine finish what it has, so that the zero counts below mean held and not merely
    // late.
    ASSERT_TRUE(m_pEngine->Settle());
    EXPECT_EQ(m_trace.Count("packet 200"), 0u);
    // The script is still inside SendPacket: the pause blocks the driver's thread itself, not just
    // the output.
    EXPECT_EQ(m_trace.Count("second packet sent"), 0u);

    ASSERT_EQ(m_pConverter->Resume(), QZR_OK);
    EXPECT_EQ(m_pConverter->Resume(), QZR_UNEXPECTED);
    ASSERT_TRUE(m_trace.WaitFor("terminate 00000000"));
    EXPECT_EQ(m_trace.Count("packet 200"), 1u);
}

TEST_F(AsyncConverterTest, TheWatchdogStopsAPassWhosePacketTimeStoppedGrowing)
{
    ASSERT_EQ(Open(5000), QZR_OK);
    Gate gate;
    m_pDriver->m_script = [&](ScriptedDriver& driver) {
        // Holds the packet until Drive has armed the watchdog at packet time 0. Had the packet
        // come first, the watchdog would start from 1000 and the first check would already stop
        // the pass.
        gate.Pass();
        driver.SendPacket(1000);
        driver.WaitForStop();
        return QZR_OK;
    };
    ASSERT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_OK);
    gate.Open();
    ASSERT_TRUE(m_trace.WaitFor("packet 1000"));

    // The first check sees the time grown since the drive and looks again later.
    m_clocks.Advance(5000);
    ASSERT_TRUE(m_pEngine->Settle());
    EXPECT_EQ(m_pDriver->Stops(), 0);
    EXPECT_EQ(m_trace.Count("term " + Hex(QZR_CLOSED)), 0u);

    // The time is still 1000, the value kept by the first check, so this check stops the pass.
    m_clocks.Advance(5000);
    ASSERT_TRUE(m_trace.WaitFor("terminate " + Hex(QZR_CLOSED)));
    // Stop sends the termination before it stops the driver, so the trace line alone does not mean
    // that the driver's count has moved.
    EXPECT_TRUE(m_pDriver->WaitForStop());
    EXPECT_EQ(m_pDriver->Stops(), 1);
    EXPECT_EQ(m_trace.Count("term " + Hex(QZR_CLOSED)), 1u);
}

TEST_F(AsyncConverterTest, CloseDuringAPassStopsItOnceAndEndsTheThread)
{
    ASSERT_EQ(Open(), QZR_OK);
    m_pDriver->m_script = [](ScriptedDriver& driver) {
        driver.SendPacket(100);
        driver.WaitForStop();
        // This late, successful termination must be dropped, since Close has already ended the
        // pass with QZR_CLOSED.
        driver.Sink()->OnTermination(QZR_OK);
        return QZR_OK;
    };
    ASSERT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_OK);
    ASSERT_TRUE(m_trace.WaitFor("packet 100"));
    EXPECT_EQ(m_pConverter->Close(), QZR_OK);
    EXPECT_EQ(m_pDriver->Stops(), 1);
    EXPECT_EQ(m_pDriver->m_fullCloses, 1);
    // Gives a wrongly delivered second termination time to reach the trace before the counts are
    // read.
    ASSERT_TRUE(m_pEngine->Settle());
    EXPECT_EQ(m_trace.Count("term " + Hex(QZR_CLOSED)), 1u);
    EXPECT_EQ(m_trace.Count("term 00000000"), 0u);
}

}  // namespace
