#include "framework/runtime/qz_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "framework/runtime/callback_test_fakes.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_thread.h"
#include "tests/support/yielding_wait.h"

namespace {

constexpr QZTimeval kDueNow{0, 0};

class SchedulerTestBase : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_pScheduler) {
            m_pScheduler->StopScheduler();
            EXPECT_EQ(m_pScheduler->Release(), 0u);
        }
        for (RecordingCallback* callback : m_callbacks)
            callback->Release();
        m_pContext->Release();
        EXPECT_EQ(RecordingCallback::s_live.load(), 0);
    }

    void Make()
    {
        m_pScheduler = new QZScheduler(m_pContext);
        m_pScheduler->AddRef();
    }

    RecordingCallback* Callback(int id)
    {
        RecordingCallback* callback = RecordingCallback::Make(m_log, id);
        m_callbacks.push_back(callback);
        return callback;
    }

    FakePlatformContext* m_pContext = []() {
        auto* context = new FakePlatformContext;
        context->AddRef();
        return context;
    }();
    QZScheduler* m_pScheduler = nullptr;
    RunLog m_log;
    std::vector<RecordingCallback*> m_callbacks;
};

// Both clocks set by hand.
class SchedulerTest : public SchedulerTestBase {
protected:
    void SetUp() override { Make(); }

    void Advance(uint32_t ms) { m_clocks.Advance(ms); }
    void Sync(bool atInterrupt = false) { m_pScheduler->OnTimeSync(atInterrupt); }

    ManualClocks m_clocks;
};

TEST_F(SchedulerTest, ImmediatesFirstThenDueOrderWithinASlotNewestFirst)
{
    uint32_t a = m_pScheduler->RelativeEnter(Callback(1), 30);
    uint32_t b = m_pScheduler->RelativeEnter(Callback(2), 0);
    uint32_t c = m_pScheduler->AbsoluteEnter(Callback(3), kDueNow);
    uint32_t d = m_pScheduler->RelativeEnter(Callback(4), 25);
    m_pScheduler->RelativeEnter(Callback(5), 100);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(d, a + 3);
    EXPECT_EQ(m_pScheduler->AbsoluteEnter(nullptr, kDueNow), 0u);
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2, 3}));
    Advance(40);
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2, 3, 4, 1}));
    Advance(100);
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2, 3, 4, 1, 5}));
    EXPECT_TRUE(m_pScheduler->IsEmpty());
}

TEST_F(SchedulerTest, ClockIsWallTimeAdvancedByTicks)
{
    QZTimeval start = m_pScheduler->GetCurrentSchedulerTime();
    EXPECT_EQ(start.tv_sec, 1797415200);
    EXPECT_EQ(start.tv_usec, 250000);
    Advance(1800);
    EXPECT_EQ(m_pScheduler->GetCurrentSchedulerTime().tv_usec, 250000);
    Sync();
    QZTimeval now = m_pScheduler->GetCurrentSchedulerTime();
    EXPECT_EQ(now.tv_sec, 1797415202);
    EXPECT_EQ(now.tv_usec, 50000);
    m_clocks.SetWall(1797415300000000);
    m_pScheduler->StartScheduler();
    now = m_pScheduler->GetCurrentSchedulerTime();
    EXPECT_EQ(now.tv_sec, 1797415300);
    EXPECT_EQ(now.tv_usec, 0);
}

TEST_F(SchedulerTest, FarAndPastDueEntries)
{
    m_pScheduler->RelativeEnter(Callback(1), 9000);
    QZTimeval now = m_pScheduler->GetCurrentSchedulerTime();
    m_pScheduler->AbsoluteEnter(Callback(2), QZTimeval{now.tv_sec - 5, now.tv_usec});
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2}));
    Advance(8999);
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2}));
    Advance(1);
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2, 1}));
}

TEST_F(SchedulerTest, LongRelativeTimesInSixtyFourBits)
{
    const uint32_t cases[] = {0x7FFFFFFF, 4000001, 4000000, 3000000, 2147484};
    // Longest first, so that the removed entries waiting in the queue lie later.
    for (uint32_t ms : cases) {
        uint32_t handle = m_pScheduler->RelativeEnter(Callback(1), ms);
        uint32_t due = 0;
        EXPECT_TRUE(m_pScheduler->GetNextEventDueTimeDiff(due));
        EXPECT_EQ(due, ms);
        EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), ms);
        m_pScheduler->Remove(handle);
    }
}

TEST_F(SchedulerTest, RoutingByInterruptAnswers)
{
    struct Case {
        bool answersSafe;
        bool safe;
        bool answersOnly;
        bool only;
        bool runsAtSystemTime;
        bool runsAtInterruptTime;
    };
    const Case cases[] = {
        {false, false, false, false, true, false},
        {true, true, false, false, true, true},
        {true, true, true, true, true, true},
        {false, false, true, true, false, true},
        {true, false, true, false, true, false},
        {true, false, true, true, false, true},
    };
    int id = 0;
    auto make = [&](const Case& c) {
        RecordingCallback* callback = Callback(++id);
        callback->m_bAnswersSafe = c.answersSafe;
        callback->m_bSafe = c.safe;
        callback->m_bAnswersOnly = c.answersOnly;
        callback->m_bOnly = c.only;
        m_pScheduler->RelativeEnter(callback, 0);
        return id;
    };
    auto ran = [&](int which) {
        std::vector<int> ids = m_log.Ids();
        return std::find(ids.begin(), ids.end(), which) != ids.end();
    };
    for (const Case& c : cases) {
        int atSystem = make(c);
        Sync(false);
        EXPECT_EQ(ran(atSystem), c.runsAtSystemTime) << atSystem;
        Sync(true);
        EXPECT_TRUE(ran(atSystem)) << atSystem;

        int atInterrupt = make(c);
        Sync(true);
        EXPECT_EQ(ran(atInterrupt), c.runsAtInterruptTime) << atInterrupt;
        Sync(false);
        EXPECT_TRUE(ran(atInterrupt)) << atInterrupt;
        EXPECT_TRUE(m_pScheduler->IsEmpty());
    }
}

TEST_F(SchedulerTest, DueTimesOverTheQueues)
{
    uint32_t ms = 1234;
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 0xFFFFFFFFu);
    EXPECT_FALSE(m_pScheduler->GetNextEventDueTimeDiff(ms));
    EXPECT_EQ(ms, 1234u);

    RecordingCallback* only = Callback(1);
    only->m_bAnswersOnly = only->m_bOnly = true;
    m_pScheduler->RelativeEnter(only, 400);
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 0xFFFFFFFFu);
    EXPECT_TRUE(m_pScheduler->GetNextEventDueTimeDiff(ms));
    EXPECT_EQ(ms, 400u);

    RecordingCallback* safe = Callback(2);
    safe->m_bAnswersSafe = safe->m_bSafe = true;
    m_pScheduler->RelativeEnter(safe, 350);
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 350u);

    m_pScheduler->RelativeEnter(Callback(3), 300);
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 300u);
    Advance(50);
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 300u);
    EXPECT_TRUE(m_pScheduler->GetNextEventDueTimeDiff(ms));
    EXPECT_EQ(ms, 250u);
    Sync();
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 250u);
    Advance(400);
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 250u);
    EXPECT_TRUE(m_pScheduler->GetNextEventDueTimeDiff(ms));
    EXPECT_EQ(ms, 0u);
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2, 3}));
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 0xFFFFFFFFu);
    EXPECT_FALSE(m_pScheduler->IsEmpty());
}

TEST_F(SchedulerTest, RemoveIsAlwaysOkAndCannotStopARunningCallback)
{
    uint32_t handle = m_pScheduler->RelativeEnter(Callback(1), 10);
    EXPECT_EQ(m_pScheduler->Remove(handle), QZR_OK);
    EXPECT_EQ(m_pScheduler->Remove(handle), QZR_OK);
    EXPECT_EQ(m_pScheduler->Remove(0), QZR_OK);
    EXPECT_EQ(m_pScheduler->Remove(999), QZR_OK);
    EXPECT_EQ(m_callbacks[0]->RefCount(), 1u);

    RecordingCallback* self = Callback(2);
    uint32_t own = 0;
    self->m_action = [&] { m_pScheduler->Remove(own); };
    own = m_pScheduler->RelativeEnter(self, 5);
    Advance(20);
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2}));
    EXPECT_EQ(self->RefCount(), 1u);
    EXPECT_EQ(m_pScheduler->Remove(own), QZR_OK);
}

TEST_F(SchedulerTest, ImmediateRepeatsStopAfterAHundred)
{
    RecordingCallback* repeater = Callback(1);
    bool again = true;
    repeater->m_action = [&] {
        if (again)
            m_pScheduler->RelativeEnter(repeater, 0);
    };
    m_pScheduler->RelativeEnter(repeater, 0);
    Sync();
    EXPECT_EQ(m_log.Size(), 101u);
    EXPECT_TRUE(m_pScheduler->AreImmediatesPending());
    again = false;
    Sync();
    EXPECT_EQ(m_log.Size(), 102u);
    EXPECT_FALSE(m_pScheduler->AreImmediatesPending());
}

TEST_F(SchedulerTest, TimeSyncInsideACallbackDoesNothing)
{
    RecordingCallback* outer = Callback(1);
    outer->m_action = [&] {
        m_pScheduler->RelativeEnter(Callback(2), 50);
        Advance(100);
        Sync();
    };
    m_pScheduler->RelativeEnter(outer, 0);
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1}));
    Sync();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1, 2}));
}

TEST_F(SchedulerTest, MutexAndWaitEventAreSetOnce)
{
    IQZMutex* got = nullptr;
    EXPECT_EQ(m_pScheduler->GetMutex(got), QZR_FAIL);
    EXPECT_EQ(got, nullptr);
    IQZMutex* first = nullptr;
    IQZMutex* second = nullptr;
    CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&first), m_pContext);
    CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&second), m_pContext);
    EXPECT_EQ(m_pScheduler->SetMutex(first), QZR_OK);
    EXPECT_EQ(m_pScheduler->SetMutex(second), QZR_UNEXPECTED);
    EXPECT_EQ(m_pScheduler->GetMutex(got), QZR_OK);
    EXPECT_EQ(got, first);
    got->Release();
    m_pScheduler->RelativeEnter(Callback(1), 0);
    Sync();
    EXPECT_EQ(m_log.Size(), 1u);

    IQZEvent* kept = nullptr;
    IQZEvent* ignored = nullptr;
    CreateEventCCF(kept, m_pContext, nullptr, true);
    CreateEventCCF(ignored, m_pContext, nullptr, true);
    EXPECT_EQ(m_pScheduler->SetWaitEvent(nullptr), QZR_POINTER);
    EXPECT_EQ(m_pScheduler->SetWaitEvent(kept), QZR_OK);
    EXPECT_EQ(m_pScheduler->SetWaitEvent(ignored), QZR_OK);
    m_pScheduler->RelativeEnter(Callback(2), 1000);
    EXPECT_EQ(kept->Wait(0), QZR_OK);
    EXPECT_EQ(ignored->Wait(0), QZR_WOULD_BLOCK);
    kept->ResetEvent();
    Advance(1000);
    Sync();
    EXPECT_EQ(kept->Wait(0), QZR_OK);

    kept->Release();
    ignored->Release();
    first->Release();
    second->Release();
}

TEST_F(SchedulerTest, QueryInterfaceAnswersThreeInterfaces)
{
    for (const GUID* iid : {&IID_IUnknown, &IID_IQZScheduler, &IID_IQZScheduler2, &IID_IQZSchedulerWaitEvent}) {
        void* out = nullptr;
        EXPECT_EQ(m_pScheduler->QueryInterface(*iid, &out), QZR_OK);
        static_cast<IUnknown*>(out)->Release();
    }
    void* out = &out;
    EXPECT_EQ(m_pScheduler->QueryInterface(IID_IQZSchedulerInterruptSupport, &out), QZR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_pScheduler->GetThreadID(), QZGetCurrentThreadID());
    EXPECT_FALSE(m_pScheduler->IsInterruptEnabled());
    m_pScheduler->SetInterrupt(true);
    EXPECT_TRUE(m_pScheduler->IsInterruptEnabled());
    EXPECT_FALSE(m_pScheduler->IsAtInterruptTime());
}

TEST_F(SchedulerTest, ReleaseDropsWaitingCallbacksWithoutRunning)
{
    m_pScheduler->RelativeEnter(Callback(1), 0);
    m_pScheduler->RelativeEnter(Callback(2), 20000);
    EXPECT_EQ(m_callbacks[0]->RefCount(), 2u);
    EXPECT_EQ(m_pScheduler->Release(), 0u);
    m_pScheduler = nullptr;
    EXPECT_TRUE(m_log.Ids().empty());
    EXPECT_EQ(m_callbacks[0]->RefCount(), 1u);
    EXPECT_EQ(m_callbacks[1]->RefCount(), 1u);
}

// The current time sits 10 ms into a 1/64-second slot, so that an entry 8 ms out lies in
// the next slot.
class GranularityTest : public SchedulerTestBase {
protected:
    void SetUp() override { m_clocks.SetWall(1797415200260000); }
    ManualClocks m_clocks;
};

TEST_F(GranularityTest, FollowsANearSystemEntryAndReturnsToTheMinimum)
{
    m_pContext->Prefs().SetText("SchedulerMinimumGranularity", "20");
    Make();
    m_pScheduler->StartScheduler();
    EXPECT_EQ(m_pScheduler->GetGranularity(), 20u);
    m_pScheduler->RelativeEnter(Callback(1), 0);
    m_pScheduler->RelativeEnter(Callback(2), 8);
    m_pScheduler->OnTimeSync(false);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1}));
    EXPECT_EQ(m_pScheduler->GetGranularity(), 8u);
    m_clocks.Advance(8);
    m_pScheduler->OnTimeSync(false);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1, 2}));
    EXPECT_EQ(m_pScheduler->GetGranularity(), 20u);
}

TEST_F(GranularityTest, DefaultMinimumStaysAtFive)
{
    Make();
    m_pScheduler->StartScheduler();
    m_pScheduler->RelativeEnter(Callback(1), 0);
    m_pScheduler->RelativeEnter(Callback(2), 8);
    m_pScheduler->OnTimeSync(false);
    EXPECT_EQ(m_pScheduler->GetGranularity(), 5u);
}

// The real clocks, for waits and threads.
class SchedulerThreadTest : public SchedulerTestBase {
protected:
    void SetUp() override { Make(); }
};

TEST_F(SchedulerThreadTest, NoInterruptThreadUnlessEnabledBeforeStart)
{
    RecordingCallback* only = Callback(1);
    only->m_bAnswersOnly = only->m_bOnly = true;
    // 0 until the callback ran, then 2 when it ran at interrupt time, else 1.
    std::atomic<int> atInterrupt{0};
    only->m_action = [&] { atInterrupt = m_pScheduler->IsAtInterruptTime() ? 2 : 1; };
    m_pScheduler->StartScheduler();
    m_pScheduler->RelativeEnter(only, 0);
    m_pScheduler->OnTimeSync(false);
    EXPECT_EQ(m_log.Size(), 0u);

    m_pScheduler->SetInterrupt(true);
    m_pScheduler->OnTimeSync(false);
    EXPECT_EQ(m_log.Size(), 0u);
    EXPECT_EQ(m_pScheduler->StartScheduler(), QZR_OK);
    EXPECT_TRUE(WaitUntil([&] { return atInterrupt.load() != 0; }));
    EXPECT_EQ(atInterrupt.load(), 2);
    EXPECT_FALSE(m_pScheduler->IsAtInterruptTime());
    EXPECT_EQ(m_pScheduler->NotifyPlayState(true), QZR_OK);
    EXPECT_EQ(m_pScheduler->NotifyPlayState(false), QZR_OK);

    RecordingCallback* safe = Callback(2);
    safe->m_bAnswersSafe = safe->m_bSafe = true;
    m_pScheduler->RelativeEnter(safe, 30000);
    EXPECT_EQ(m_pScheduler->GetCBDueTimeInMs(), 0xFFFFFFFFu);
    m_pScheduler->StopScheduler();
    EXPECT_LE(m_pScheduler->GetCBDueTimeInMs(), 30000u);
}

TEST_F(SchedulerThreadTest, WaitForNextEvent)
{
    EXPECT_EQ(m_pScheduler->WaitForNextEvent(20), QZR_WOULD_BLOCK);
    m_pScheduler->RelativeEnter(Callback(1), 60000);
    EXPECT_EQ(m_pScheduler->WaitForNextEvent(20), QZR_WOULD_BLOCK);
    m_pScheduler->RelativeEnter(Callback(2), 0);
    EXPECT_EQ(m_pScheduler->WaitForNextEvent(60000), QZR_OK);
    m_pScheduler->OnTimeSync(false);

    std::atomic<QZRESULT> waited{QZR_FAIL};
    std::thread waiter([&] {
        QZRESULT result;
        do {
            result = m_pScheduler->WaitForNextEvent(60000);
        } while (result == QZR_UNEXPECTED);
        waited = result;
    });
    EXPECT_TRUE(WaitUntil([&] { return m_pScheduler->WaitForNextEvent(0) == QZR_UNEXPECTED; }));
    m_pScheduler->RelativeEnter(Callback(3), 0);
    m_pScheduler->OnTimeSync(false);
    waiter.join();
    EXPECT_EQ(waited.load(), QZR_OK);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2, 3}));
}

TEST_F(SchedulerThreadTest, NoWaitEventWithoutEvents)
{
    m_pScheduler->Release();
    m_pContext->Factory().m_bMakesEvents = false;
    Make();
    EXPECT_EQ(m_pScheduler->WaitForNextEvent(10), QZR_FAIL);
    m_pScheduler->RelativeEnter(Callback(1), 0);
    m_pScheduler->OnTimeSync(false);
    EXPECT_EQ(m_log.Size(), 1u);
}

TEST_F(SchedulerThreadTest, EngineLoopWokenByEntriesFromAnotherThread)
{
    IQZEvent* wake = nullptr;
    ASSERT_EQ(CreateEventCCF(wake, m_pContext, "engine", false), QZR_OK);
    m_pScheduler->SetWaitEvent(wake);
    m_pScheduler->StartScheduler();
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop) {
            m_pScheduler->OnTimeSync(false);
            uint32_t due = m_pScheduler->GetCBDueTimeInMs();
            wake->Wait(std::min<uint32_t>(due, 5000));
        }
    });
    // The entries are due at times from one base, so that their order does not depend on
    // how soon after one another the producer makes them.
    std::thread producer([&] {
        const QZTimeval base = m_pScheduler->GetCurrentSchedulerTime();
        const auto after = [&](int32_t ms) {
            const int64_t usec = int64_t{base.tv_usec} + int64_t{ms} * 1000;
            return QZTimeval{base.tv_sec + static_cast<int32_t>(usec / 1000000), static_cast<int32_t>(usec % 1000000)};
        };
        m_pScheduler->AbsoluteEnter(Callback(3), after(80));
        m_pScheduler->AbsoluteEnter(Callback(1), after(0));
        m_pScheduler->AbsoluteEnter(Callback(2), after(40));
    });
    producer.join();
    EXPECT_TRUE(WaitUntil([&] { return m_log.Size() == 3; }));
    stop = true;
    wake->SignalEvent();
    engine.join();
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1, 2, 3}));
    wake->Release();
}

} // namespace
