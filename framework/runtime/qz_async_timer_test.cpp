#include "framework/runtime/qz_async_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "framework/runtime/qz_thread_objects.h"
#include "framework/runtime/qz_ticks.h"

namespace {

constexpr uint32_t kGenerousMs = 10000;

struct TickProbe {
    std::atomic<int> ticks{0};
    std::atomic<uint32_t> timerId{0};
    std::atomic<uint32_t> tickCount{0};
    QZEvent* pTicked = nullptr;
};
TickProbe g_probe;

void CountTick(void* pWindow, uint32_t ulMessage, uint32_t ulTimerId, uint32_t ulTickCount)
{
    g_probe.tickCount = ulTickCount;
    EXPECT_EQ(pWindow, nullptr);
    EXPECT_EQ(ulMessage, 0u);
    g_probe.timerId = ulTimerId;
    if (++g_probe.ticks == 2)
        g_probe.pTicked->SignalEvent();
}

TEST(QZAsyncTimerTest, FunctionFormTicksAfterEachPeriodUntilKilled)
{
    QZEvent* pTicked = nullptr;
    ASSERT_EQ(QZEvent::MakeEvent(pTicked, nullptr, true), QZR_OK);
    g_probe.ticks = 0;
    g_probe.pTicked = pTicked;
    QZSetTickClock([]() -> uint64_t { return 7000123; });
    const auto start = std::chrono::steady_clock::now();
    uint32_t ulId = QZAsyncTimer::SetTimer(20, &CountTick, nullptr);
    ASSERT_NE(ulId, 0u);
    ASSERT_EQ(pTicked->Wait(kGenerousMs), QZR_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_TRUE(QZAsyncTimer::KillTimer(ulId));
    QZSetTickClock(nullptr);
    EXPECT_EQ(g_probe.tickCount.load(), 7000u);
    const int ticksAtKill = g_probe.ticks;
    EXPECT_EQ(g_probe.timerId.load(), ulId);
    EXPECT_FALSE(QZAsyncTimer::KillTimer(ulId));
    EXPECT_EQ(g_probe.ticks.load(), ticksAtKill);
    delete pTicked;
}

TEST(QZAsyncTimerTest, ThreadFormPostsMessageOneWithThePeriod)
{
    auto* pReceiver = new CQZThread;
    pReceiver->AddRef();
    auto* pTimer = new CQZAsyncTimer;
    pTimer->AddRef();
    uint32_t ulId = pTimer->SetTimer(15, pReceiver);
    ASSERT_NE(ulId, 0u);
    QZThreadMessage got;
    ASSERT_EQ(pReceiver->GetMessage(&got, 0, 0), QZR_OK);
    EXPECT_EQ(got.m_ulMessage, QZ_MSG_TIMER_TICK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got.m_pParam1), 15u);
    EXPECT_EQ(pTimer->KillTimer(ulId), QZR_OK);
    EXPECT_EQ(pTimer->KillTimer(ulId), QZR_OK);
    EXPECT_EQ(pTimer->KillTimer(12345), QZR_OK);
    EXPECT_FALSE(QZAsyncTimer::KillTimer(12345));
    pTimer->Release();
    pReceiver->Release();
}

TEST(QZAsyncTimerTest, ThreadFormNeedsANativeThread)
{
    auto* pTimer = new CQZAsyncTimer;
    pTimer->AddRef();
    struct NotAThread : IQZThread {
        QZRESULT QueryInterface(const GUID&, void** out) override
        {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        QZRESULT CreateThread(QZThreadProc, void*, uint32_t) override { return QZR_FAIL; }
        QZRESULT Suspend() override { return QZR_FAIL; }
        QZRESULT Resume() override { return QZR_FAIL; }
        QZRESULT Cancel() override { return QZR_FAIL; }
        QZRESULT Terminate() override { return QZR_FAIL; }
        QZRESULT SetPriority(uint32_t) override { return QZR_FAIL; }
        QZRESULT GetPriority(uint32_t&) override { return QZR_FAIL; }
        QZRESULT YieldTimeSlice() override { return QZR_FAIL; }
        QZRESULT Exit(uint32_t) override { return QZR_FAIL; }
        QZRESULT GetThreadId(uint32_t&) override { return QZR_FAIL; }
        QZRESULT SetThreadName(const char*) override { return QZR_FAIL; }
        QZRESULT GetThreadName(const char*&) override { return QZR_FAIL; }
        QZRESULT PostMessage(QZThreadMessage*, void*) override { return QZR_FAIL; }
        QZRESULT GetMessage(QZThreadMessage*, uint32_t, uint32_t) override { return QZR_FAIL; }
        QZRESULT PeekMessage(QZThreadMessage*, uint32_t, uint32_t, bool) override { return QZR_FAIL; }
        QZRESULT PeekMessageMatching(QZThreadMessage*, QZThreadMessage*, bool) override { return QZR_FAIL; }
        QZRESULT DispatchMessage(QZThreadMessage*) override { return QZR_FAIL; }
    } notAThread;
    EXPECT_EQ(pTimer->SetTimer(10, &notAThread), 0u);
    pTimer->Release();
}

// Timer functions that set and kill timers, their own included, while another thread
// kills timers too: nothing deadlocks and every timer stops.
struct Juggler {
    std::atomic<uint32_t> helperId{0};
    std::atomic<int> selfKilled{0};
    QZEvent* pDone = nullptr;
};
Juggler g_juggler;

void HelperTick(void*, uint32_t, uint32_t, uint32_t) {}

void JuggleTick(void*, uint32_t, uint32_t ulTimerId, uint32_t)
{
    uint32_t ulHelper = g_juggler.helperId.exchange(0);
    if (ulHelper == 0) {
        g_juggler.helperId = QZAsyncTimer::SetTimer(5, &HelperTick, nullptr);
        return;
    }
    QZAsyncTimer::KillTimer(ulHelper);
    // Kills itself; the next kill of the same id finds nothing.
    EXPECT_TRUE(QZAsyncTimer::KillTimer(ulTimerId));
    EXPECT_FALSE(QZAsyncTimer::KillTimer(ulTimerId));
    ++g_juggler.selfKilled;
    g_juggler.pDone->SignalEvent();
}

TEST(QZAsyncTimerTest, TimerFunctionsMaySetAndKillTimers)
{
    QZEvent* pDone = nullptr;
    ASSERT_EQ(QZEvent::MakeEvent(pDone, nullptr, true), QZR_OK);
    g_juggler.pDone = pDone;
    g_juggler.selfKilled = 0;
    uint32_t ulId = QZAsyncTimer::SetTimer(10, &JuggleTick, nullptr);
    ASSERT_NE(ulId, 0u);
    ASSERT_EQ(pDone->Wait(kGenerousMs), QZR_OK);
    EXPECT_EQ(g_juggler.selfKilled.load(), 1);
    EXPECT_FALSE(QZAsyncTimer::KillTimer(ulId));
    delete pDone;
}

// A timer function that sets and kills a timer while another thread is killing its own
// timer: the kill waits for the function without holding the timers' lock.
struct Racer {
    QZEvent* pTicked = nullptr;
    QZEvent* pKilling = nullptr;
    std::atomic<bool> helperWorked{false};
};
Racer g_racer;

void RaceTick(void*, uint32_t, uint32_t, uint32_t)
{
    g_racer.pTicked->SignalEvent();
    if (g_racer.pKilling->Wait(kGenerousMs) != QZR_OK)
        return;
    uint32_t ulHelper = QZAsyncTimer::SetTimer(1000, &HelperTick, nullptr);
    g_racer.helperWorked = ulHelper != 0 && QZAsyncTimer::KillTimer(ulHelper);
}

TEST(QZAsyncTimerTest, KillingATimerWhoseFunctionSetsTimers)
{
    ASSERT_EQ(QZEvent::MakeEvent(g_racer.pTicked, nullptr, true), QZR_OK);
    ASSERT_EQ(QZEvent::MakeEvent(g_racer.pKilling, nullptr, true), QZR_OK);
    g_racer.helperWorked = false;
    uint32_t ulId = QZAsyncTimer::SetTimer(5, &RaceTick, nullptr);
    ASSERT_NE(ulId, 0u);
    ASSERT_EQ(g_racer.pTicked->Wait(kGenerousMs), QZR_OK);
    g_racer.pKilling->SignalEvent();
    EXPECT_TRUE(QZAsyncTimer::KillTimer(ulId));
    EXPECT_TRUE(g_racer.helperWorked.load());
    delete g_racer.pTicked;
    delete g_racer.pKilling;
}

}  // namespace
