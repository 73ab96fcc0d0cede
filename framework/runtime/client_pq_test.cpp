/*
 * Drives ClientPQ with chosen times and checks which callbacks run, in what order, and who still
 * holds them. The fixture builds a queue on a fake context and computes due times from the same
 * base second as the queue. Callbacks write their ids to a shared log when run, and the fixture
 * keeps a reference on each one, so a count of 1 means that the queue has let go.
 */
#include "framework/runtime/client_pq.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/callback_test_fakes.h"
#include "framework/runtime/platform_context_test_fakes.h"

namespace {

class ClientPQTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pContext->AddRef();
        m_pQueue = new ClientPQ(m_pContext, nullptr, nullptr);
        QZGetWallClockTime(m_base.tv_sec, m_base.tv_usec);
        // The queue drops the microseconds of its base too; without this the slot numbers in the
        // tests would not match.
        m_base.tv_usec = 0;
    }
    void TearDown() override
    {
        // The queue goes first and gives back its references, so that the live count below can
        // reach 0.
        delete m_pQueue;
        for (RecordingCallback* callback : m_callbacks)
            callback->Release();
        m_pContext->Release();
        EXPECT_EQ(RecordingCallback::s_live.load(), 0);
    }

    // Seconds and microseconds after the wheel's base time at construction.
    Timeval At(int32_t sec, int32_t usec = 0) const
    {
        // Going through microseconds carries an overflow into the seconds: At(0, 1500000) is one
        // and a half seconds after the base.
        int64_t micros = static_cast<int64_t>(m_base.tv_sec + sec) * 1000000 + usec;
        return Timeval{static_cast<int32_t>(micros / 1000000), static_cast<int32_t>(micros % 1000000)};
    }

    RecordingCallback* Callback(int id)
    {
        // The reference from Make stays with the fixture until TearDown.
        RecordingCallback* callback = RecordingCallback::Make(m_log, id);
        m_callbacks.push_back(callback);
        return callback;
    }

    uint32_t Enter(int id, Timeval due) { return m_pQueue->enter(due, Callback(id)); }

    ManualClocks m_clocks;
    FakePlatformContext* m_pContext = new FakePlatformContext;
    ClientPQ* m_pQueue = nullptr;
    Timeval m_base{};
    RunLog m_log;
    std::vector<RecordingCallback*> m_callbacks;
};

constexpr Timeval kImmediate{0, 0};

TEST_F(ClientPQTest, OrderOfOnePass)
{
    Enter(1, kImmediate);
    Enter(2, At(0, 10 * 15625 + 100));
    Enter(3, At(0, 10 * 15625 + 200));
    Enter(4, kImmediate);
    Enter(5, At(20));
    Enter(6, At(20));
    Enter(7, At(-1));
    Enter(8, kImmediate);
    Enter(9, At(0, 5 * 15625));
    EXPECT_EQ(m_pQueue->m_ulCount, 9u);
    EXPECT_TRUE(m_pQueue->m_earliest == kImmediate);
    EXPECT_EQ(m_pQueue->execute(At(21)), 9u);
    // Immediate entries come first in order of entry, then the other overflow entries by time: 7,
    // then 6 before 5, as the newer of two equal times leads. The wheel follows, although 9 is due
    // long before 6: slot 5, then slot 10 with its newest entry first.
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1, 4, 8, 7, 6, 5, 9, 3, 2}));
    EXPECT_EQ(m_pQueue->m_ulCount, 0u);
    EXPECT_EQ(m_pQueue->m_earliest.tv_sec, PQ::kNoEarliest);
}

TEST_F(ClientPQTest, EightSecondsOutWaitsInTheOverflowList)
{
    // 8 seconds is slot 512, just outside the wheel, while 7.99 seconds falls in slot 511, the
    // last one.
    Enter(1, At(8));
    Enter(2, At(7, 990000));
    EXPECT_TRUE(m_pQueue->m_earliest == At(7, 990000));
    EXPECT_EQ(m_pQueue->execute(At(7, 995000)), 1u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2}));
    EXPECT_TRUE(m_pQueue->m_earliest == At(8));
    // One microsecond too early is enough to hold the entry back, since overflow entries are
    // compared with their exact time.
    EXPECT_EQ(m_pQueue->execute(At(7, 999999)), 0u);
    EXPECT_EQ(m_pQueue->execute(At(8)), 1u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2, 1}));
}

TEST_F(ClientPQTest, WheelAdvancesAndKeepsLaterSlots)
{
    Enter(1, At(1));
    Enter(2, At(3));
    Enter(3, At(0, 500000));
    EXPECT_TRUE(m_pQueue->m_earliest == At(0, 500000));
    EXPECT_EQ(m_pQueue->execute(At(1, 10000)), 2u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{3, 1}));
    EXPECT_TRUE(m_pQueue->m_earliest == At(3));
    // The pass at 1.01 s moved the base to 1.015625 s, so 9 s is now slot 511 and fits in the
    // wheel. Its place in the ring wraps round to (65 + 511) mod 512 = 64.
    Enter(4, At(9));
    EXPECT_EQ(m_pQueue->execute(At(8, 999999)), 1u);
    EXPECT_EQ(m_pQueue->execute(At(9)), 1u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{3, 1, 2, 4}));
}

TEST_F(ClientPQTest, BeforeTheBaseOnlyOverflowEntriesAreTaken)
{
    Enter(1, At(-2));
    Enter(2, At(0, 1000));
    Enter(3, At(-1, 500000));
    // A time before the base leaves the wheel alone; entry 3, half a second before the base, is
    // not due yet either.
    EXPECT_EQ(m_pQueue->execute(At(-1)), 1u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1}));
    EXPECT_EQ(m_pQueue->m_ulCount, 2u);
    // Entry 2 is due 1000 microseconds later than this, but slot 0 is taken as a whole.
    EXPECT_EQ(m_pQueue->execute(At(0)), 2u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1, 3, 2}));
}

TEST_F(ClientPQTest, RemovalByHandle)
{
    uint32_t first = Enter(1, At(1));
    uint32_t second = Enter(2, kImmediate);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // One reference is the fixture's, the other the queue's.
    EXPECT_EQ(m_callbacks[0]->RefCount(), 2u);
    EXPECT_TRUE(m_pQueue->removeifexists(first));
    EXPECT_EQ(m_callbacks[0]->RefCount(), 1u);
    EXPECT_FALSE(m_pQueue->removeifexists(first));
    m_pQueue->remove(first);
    EXPECT_EQ(m_callbacks[0]->RefCount(), 1u);
    EXPECT_FALSE(m_pQueue->removeifexists(77));
    EXPECT_FALSE(m_pQueue->removeifexists(0));
    // The removed entry is taken out as well but not counted as run.
    EXPECT_EQ(m_pQueue->execute(At(2)), 1u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{2}));
    EXPECT_FALSE(m_pQueue->removeifexists(second));
}

TEST_F(ClientPQTest, RemovingARunningEntryChangesNothing)
{
    RecordingCallback* callback = Callback(1);
    uint32_t handle = m_pQueue->enter(kImmediate, callback);
    bool removed = true;
    // Calls back into the queue from a running callback, which execute allows by letting go of the
    // mutex.
    callback->m_action = [&] {
        removed = m_pQueue->removeifexists(handle);
        m_pQueue->enter(kImmediate, Callback(2));
    };
    EXPECT_EQ(m_pQueue->execute(At(0)), 1u);
    EXPECT_FALSE(removed);
    EXPECT_EQ(callback->RefCount(), 1u);
    // The entry added during the pass waits for the next one, because the due list was already
    // taken out.
    EXPECT_EQ(m_pQueue->m_ulCount, 1u);
    EXPECT_EQ(m_pQueue->execute(At(0)), 1u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1, 2}));
}

TEST_F(ClientPQTest, RecyclesAtMostFiftyEntries)
{
    for (int i = 0; i < 60; ++i)
        Enter(i, At(0, i * 1000));
    // Of the 60 entries 50 are kept for reuse and 10 deleted; the ten entered next come from the
    // kept ones.
    EXPECT_EQ(m_pQueue->execute(At(1)), 60u);
    EXPECT_EQ(m_pQueue->RecycledCount(), 50);
    for (int i = 0; i < 10; ++i)
        Enter(100 + i, kImmediate);
    EXPECT_EQ(m_pQueue->RecycledCount(), 40);
    EXPECT_EQ(m_pQueue->execute(At(1)), 10u);
    EXPECT_EQ(m_pQueue->RecycledCount(), 50);
}

TEST_F(ClientPQTest, DestructionReleasesWithoutRunning)
{
    Enter(1, At(1));
    Enter(2, At(30));
    uint32_t removed = Enter(3, kImmediate);
    // Its callback is released now, so destruction must not release it again.
    m_pQueue->remove(removed);
    delete m_pQueue;
    // TearDown deletes the pointer again, which does nothing for null.
    m_pQueue = nullptr;
    EXPECT_TRUE(m_log.Ids().empty());
    for (RecordingCallback* callback : m_callbacks)
        EXPECT_EQ(callback->RefCount(), 1u);
}

TEST_F(ClientPQTest, SharedTableGivesUniqueHandles)
{
    // Declared before the queues so that it outlives them: their destructors still give handles
    // back.
    CQZID ids(100, 51);
    ClientPQ a(m_pContext, &ids, m_pQueue->Mutex());
    ClientPQ b(m_pContext, &ids, m_pQueue->Mutex());
    EXPECT_EQ(a.enter(At(1), Callback(1)), 1u);
    EXPECT_EQ(b.enter(At(1), Callback(2)), 2u);
    // Handle 2 was entered through b, yet a can remove it since the lookup goes by table only.
    // That is why queues with a common table also need a common mutex.
    EXPECT_TRUE(a.removeifexists(2));
    EXPECT_EQ(b.execute(At(2)), 0u);
    EXPECT_EQ(a.execute(At(2)), 1u);
    EXPECT_EQ(ids.count(), 0u);
}

// A queue whose context makes no mutex (and that was given none) runs its calls unlocked, execute
// included.
TEST_F(ClientPQTest, AQueueWithoutAMutexStillRunsItsEntries)
{
    // Without a context there is no class factory to make a mutex.
    ClientPQ unlocked(nullptr, nullptr, nullptr);
    ASSERT_EQ(unlocked.Mutex(), nullptr);
    unlocked.enter(kImmediate, Callback(1));
    unlocked.enter(At(1), Callback(2));
    unlocked.remove(unlocked.enter(At(1), Callback(3)));
    EXPECT_EQ(unlocked.execute(At(2)), 2u);
    EXPECT_EQ(m_log.Ids(), (std::vector<int>{1, 2}));
}

} // namespace
