/*
 * Drives a kicker by hand, with the test's thread in the place of the engine loop. The fixture
 * makes a platform on this thread, takes its kicker and two schedulers from it and calls
 * StartOnDemandKick; the tests then enter callbacks, run passes with Kick2 and put Wait2 on a
 * helper thread. Callbacks count their runs in atomics, so a count can be read from another
 * thread. Schedulers and kicker are released before the platform closes.
 */
#include "framework/clientkit/media_platform_kicker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "framework/clientkit/media_platform.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

// Counts its runs; while told to, enters itself again at once on every run.
class KickerTestCallback final : public IQZCallback {
public:
    explicit KickerTestCallback(IQZScheduler* pScheduler) : m_pScheduler(pScheduler) {}
    virtual ~KickerTestCallback() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        runs.fetch_add(1);
        // Entering itself with delay 0 leaves the scheduler due again as soon as the run is over.
        if (reenter.load())
            m_pScheduler->RelativeEnter(this, 0);
        return QZR_OK;
    }
    std::atomic<int> runs{0};
    std::atomic<bool> reenter{false};

private:
    // Held without a reference of its own; the fixture keeps the schedulers until TearDown.
    IQZScheduler* m_pScheduler;
};

// A platform initialised on the test's thread, its kicker and two more schedulers of it.
class MediaPlatformKickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
        // This is the reference TearDown gives back, expecting 0 to remain.
        platform->AddRef();
        ASSERT_EQ(platform->Init(nullptr), QZR_OK);
        ASSERT_EQ(platform->QueryInterface(IID_IQZMediaPlatformKicker2, reinterpret_cast<void**>(&kicker)), QZR_OK);
        for (IQZScheduler*& scheduler : schedulers) {
            void* made = nullptr;
            ASSERT_EQ(platform->CreateInstance(IID_IQZScheduler, &made), QZR_OK);
            scheduler = static_cast<IQZScheduler*>(made);
        }
        // Comes after the schedulers are made, since it hands the wait event only to those already
        // listed.
        ASSERT_EQ(kicker->StartOnDemandKick(threadId), QZR_OK);
    }
    void TearDown() override
    {
        for (IQZScheduler*& scheduler : schedulers)
            QZReleaseAndNull(scheduler);
        QZReleaseAndNull(kicker);
        platform->Close();
        // A platform reference that a test forgot to release shows here as a count above 0.
        EXPECT_EQ(platform->Release(), 0u);
    }
    KickerTestCallback* NewCallback(IQZScheduler* scheduler)
    {
        auto* callback = new KickerTestCallback(scheduler);
        callback->AddRef();
        callbacks.push_back(callback);
        return callback;
    }
    // Runs after TearDown, so the callbacks outlive the schedulers they were entered in, and tests
    // may read their counts to the end.
    ~MediaPlatformKickerTest() override
    {
        for (KickerTestCallback* callback : callbacks)
            callback->Release();
    }
    // Runs Wait2 on its own thread; a sleep that does not end within the guard counts as lost.
    bool WaitEnds(uint32_t timeoutMs, IQZScheduler* unblockWith)
    {
        auto waiting = std::async(std::launch::async, [&] { return kicker->Wait2(threadId, timeoutMs); });
        if (waiting.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return waiting.get() == QZR_OK;
        // The sleep was lost. A new entry wakes it, because the future of std::async waits for its
        // task when destroyed and the test would otherwise hang.
        unblockWith->RelativeEnter(NewCallback(unblockWith), 0);
        waiting.wait();
        return false;
    }

    const uint32_t threadId = QZGetCurrentThreadID();
    CQZMediaPlatform* platform = nullptr;
    IQZMediaPlatformKicker2* kicker = nullptr;
    IQZScheduler* schedulers[2] = {};
    std::vector<KickerTestCallback*> callbacks;
};

TEST_F(MediaPlatformKickerTest, Kick2ReportsZeroWhenOneSchedulerIsDueNowAndAnotherLater)
{
    KickerTestCallback* busy = NewCallback(schedulers[0]);
    // After its run this callback is due again at 0, while the other scheduler is due in 100 ms.
    // The smaller value has to win, so Kick2 must give 0 and not skip it as if nothing were due.
    busy->reenter = true;
    schedulers[0]->RelativeEnter(busy, 0);
    const uint32_t later = schedulers[1]->RelativeEnter(NewCallback(schedulers[1]), 100);
    // A start value outside the expected results, so the 0 checked below must have been written by
    // Kick2.
    uint32_t sleepMs = 12345;
    ASSERT_EQ(kicker->Kick2(threadId, sleepMs), QZR_OK);
    EXPECT_GT(busy->runs.load(), 0);
    EXPECT_EQ(sleepMs, 0u);
    busy->reenter = false;
    // This pass runs the busy callback a last time. Only the 100 ms entry is left, so the sleep
    // lies between 1 and 100.
    kicker->Kick2(threadId, sleepMs);
    EXPECT_GT(sleepMs, 0u);
    EXPECT_LE(sleepMs, 100u);
    schedulers[1]->Remove(later);
}

TEST_F(MediaPlatformKickerTest, EmptySchedulersSleepUntilAnotherThreadEntersACallback)
{
    uint32_t sleepMs = 0;
    ASSERT_EQ(kicker->Kick2(threadId, sleepMs), QZR_OK);
    ASSERT_EQ(sleepMs, 0xFFFFFFFFu);
    KickerTestCallback* entered = NewCallback(schedulers[1]);
    // The entry may come before or after the sleep begins; either order has to end it.
    std::thread other([&] { schedulers[1]->RelativeEnter(entered, 0); });
    EXPECT_TRUE(WaitEnds(0xFFFFFFFF, schedulers[1]));
    other.join();
    // Wait2 only wakes up; the callback itself runs in this pass, on the test's thread.
    kicker->Kick2(threadId, sleepMs);
    EXPECT_EQ(entered->runs.load(), 1);
}

TEST_F(MediaPlatformKickerTest, ACallbackEnteredBetweenKick2AndWait2IsNotLost)
{
    uint32_t sleepMs = 0;
    kicker->Kick2(threadId, sleepMs);
    ASSERT_EQ(sleepMs, 0xFFFFFFFFu);
    // Drain a wake-up left by earlier work, so that only the entry below can end the sleep.
    kicker->Wait2(threadId, 1);
    KickerTestCallback* entered = NewCallback(schedulers[0]);
    // Entered before Wait2 starts, so the event has to keep the signal until someone waits.
    schedulers[0]->RelativeEnter(entered, 0);
    EXPECT_TRUE(WaitEnds(0xFFFFFFFF, schedulers[0]));
}

TEST_F(MediaPlatformKickerTest, WaitWithTimeoutZeroAndADueCallbackReturnsAtOnce)
{
    schedulers[0]->RelativeEnter(NewCallback(schedulers[0]), 0);
    // With timeout 0 no sleep comes first, and the due check finds 0 at once.
    EXPECT_EQ(kicker->Wait2(threadId, 0), QZR_OK);
}

TEST_F(MediaPlatformKickerTest, UnknownThreadsAndTheOlderKick)
{
    uint32_t sleepMs = 0;
    EXPECT_EQ(kicker->Kick2(0, sleepMs), QZR_INVALID_PARAMETER);
    // No scheduler was added for this id, so the kicker has no entry for it.
    EXPECT_EQ(kicker->Kick2(threadId + 1, sleepMs), QZR_FAIL);
    EXPECT_EQ(kicker->Wait2(threadId + 1, 0), QZR_FAIL);
    EXPECT_EQ(kicker->StartOnDemandKick(0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(kicker->StartOnDemandKick(threadId + 1), QZR_FAIL);
    KickerTestCallback* due = NewCallback(schedulers[0]);
    schedulers[0]->RelativeEnter(due, 0);
    IQZMediaPlatformKicker* older = nullptr;
    ASSERT_EQ(kicker->QueryInterface(IID_IQZMediaPlatformKicker, reinterpret_cast<void**>(&older)), QZR_OK);
    // The older call accepts null when the caller does not want the suggested sleep.
    EXPECT_EQ(older->Kick(threadId, nullptr), QZR_OK);
    EXPECT_EQ(due->runs.load(), 1);
    older->Release();
}

}  // namespace
