/*
 * Drives the callback through a scheduler on hand-advanced clocks, and once through a stub that
 * runs it immediately. The fixture tests schedule, move time with Run, then check the run count
 * and the pending mark. The fixture holds one reference each on context, scheduler and callback
 * and gives them back in reverse order.
 */
#include "framework/runtime/generic_callback.h"

#include <gtest/gtest.h>

#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_scheduler.h"

namespace {

struct Counter {
    int runs = 0;
    CQZGenericCallback* again = nullptr;
    IQZScheduler* scheduler = nullptr;
};

void Count(void* pContext)
{
    auto* counter = static_cast<Counter*>(pContext);
    ++counter->runs;
    // The pointer is cleared before scheduling, so the function enters itself again just once.
    if (counter->again) {
        CQZGenericCallback* callback = counter->again;
        counter->again = nullptr;
        callback->ScheduleRelative(counter->scheduler, 10);
    }
}

class GenericCallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pContext->AddRef();
        m_pScheduler = new QZScheduler(m_pContext);
        m_pScheduler->AddRef();
        m_pCallback = new CQZGenericCallback(&m_counter, &Count);
        m_pCallback->AddRef();
    }
    void TearDown() override
    {
        // Null when the test has already given up its reference.
        if (m_pCallback)
            m_pCallback->Release();
        m_pScheduler->Release();
        m_pContext->Release();
    }

    void Run(uint32_t ms)
    {
        // Time moves first, so that OnTimeSync finds the entries that came due within ms.
        m_clocks.Advance(ms);
        m_pScheduler->OnTimeSync(false);
    }

    ManualClocks m_clocks;
    FakePlatformContext* m_pContext = new FakePlatformContext;
    QZScheduler* m_pScheduler = nullptr;
    CQZGenericCallback* m_pCallback = nullptr;
    Counter m_counter;
};

TEST_F(GenericCallbackTest, SecondScheduleWhilePendingKeepsTheFirstTime)
{
    m_pCallback->ScheduleRelative(m_pScheduler, 200);
    EXPECT_TRUE(m_pCallback->IsPending());
    // Ignored, as a run is pending: nothing has run at 100 ms, and the single run comes at 200 ms.
    m_pCallback->ScheduleRelative(m_pScheduler, 20);
    Run(100);
    EXPECT_EQ(m_counter.runs, 0);
    Run(100);
    EXPECT_EQ(m_counter.runs, 1);
    EXPECT_FALSE(m_pCallback->IsPending());
    Run(1000);
    EXPECT_EQ(m_counter.runs, 1);
    EXPECT_TRUE(m_pScheduler->IsEmpty());
}

TEST_F(GenericCallbackTest, CancelBeforeAndAfterTheRun)
{
    m_pCallback->ScheduleRelative(m_pScheduler, 50);
    m_pCallback->Cancel(m_pScheduler);
    EXPECT_FALSE(m_pCallback->IsPending());
    Run(100);
    EXPECT_EQ(m_counter.runs, 0);

    m_pCallback->ScheduleRelative(m_pScheduler, 0);
    Run(0);
    EXPECT_EQ(m_counter.runs, 1);
    // With no run pending, or with a null scheduler, these calls return early and leave the mark
    // clear.
    m_pCallback->Cancel(m_pScheduler);
    m_pCallback->Cancel(nullptr);
    m_pCallback->ScheduleRelative(nullptr, 0);
    EXPECT_FALSE(m_pCallback->IsPending());
}

TEST_F(GenericCallbackTest, FunctionMayScheduleAgain)
{
    m_counter.again = m_pCallback;
    m_counter.scheduler = m_pScheduler;
    m_pCallback->ScheduleRelative(m_pScheduler, 0);
    Run(0);
    EXPECT_EQ(m_counter.runs, 1);
    EXPECT_TRUE(m_pCallback->IsPending());
    // The second run was entered for 10 ms after the first, so 50 ms covers it.
    Run(50);
    EXPECT_EQ(m_counter.runs, 2);
    EXPECT_FALSE(m_pCallback->IsPending());
}

TEST_F(GenericCallbackTest, LastReleaseLeavesThePendingRun)
{
    m_pCallback->ScheduleRelative(m_pScheduler, 10);
    // The test's reference goes while the run is pending; it relies on the scheduler's entry to
    // keep the object alive.
    m_pCallback->Release();
    m_pCallback = nullptr;
    Run(20);
    EXPECT_EQ(m_counter.runs, 1);
}

// Runs the callback inside RelativeEnter, as a scheduler may when the time has come.
class RunningScheduler final : public IQZScheduler {
public:
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    // Fixed counts, because the object lives on the test's stack and must not be deleted by a
    // Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t) override
    {
        pCallback->Func();
        // This handle names a run that is already over; were it stored, Cancel would pass it to
        // Remove.
        return 7;
    }
    uint32_t AbsoluteEnter(IQZCallback*, QZTimeval) override { return 0; }
    QZRESULT Remove(uint32_t) override
    {
        ++m_removals;
        return QZR_OK;
    }
    QZTimeval GetCurrentSchedulerTime() override { return QZTimeval{0, 0}; }
    int m_removals = 0;
};

TEST_F(GenericCallbackTest, RunInsideRelativeEnterLeavesNothingPending)
{
    RunningScheduler scheduler;
    m_pCallback->ScheduleRelative(&scheduler, 10);
    EXPECT_EQ(m_counter.runs, 1);
    EXPECT_FALSE(m_pCallback->IsPending());
    m_pCallback->Cancel(&scheduler);
    EXPECT_EQ(scheduler.m_removals, 0);

    void* out = nullptr;
    EXPECT_EQ(m_pCallback->QueryInterface(IID_IQZCallback, &out), QZR_OK);
    // Gives back the reference QueryInterface added, leaving the fixture's one.
    EXPECT_EQ(m_pCallback->Release(), 1u);
    EXPECT_EQ(m_pCallback->QueryInterface(IID_IQZScheduler, &out), QZR_NOINTERFACE);
}

} // namespace
