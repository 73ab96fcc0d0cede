/*
 * Checks the callback queue with callbacks that log their id and give a preset answer. The fixture
 * keeps one reference to each of its three callbacks, so a count of 2 means that the queue holds
 * one as well. One test blocks a real producer thread and frees it in each of the three possible
 * ways; the others run on a single thread.
 */
#include "framework/pipeline/callback_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "tests/support/yielding_wait.h"

namespace {

using pipeline_test::TestContext;

class CountingCallback final : public IQZCallback {
public:
    CountingCallback(std::vector<int>* pLog, int id, QZRESULT answer) : m_pLog(pLog), m_id(id), m_answer(answer) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~CountingCallback() = default;
    QZRESULT Func() override
    {
        m_pLog->push_back(m_id);
        return m_answer;
    }
    // Lets a test see from outside whether the queue holds the callback, without touching the
    // queue or its lock.
    int32_t References() const { return m_lRefCount.load(); }

private:
    std::vector<int>* m_pLog;
    int m_id;
    QZRESULT m_answer;
};

class CallbackQueueTest : public ::testing::Test {
protected:
    CallbackQueueTest()
    {
        m_pContext->AddRef();
        for (int id = 0; id < 3; ++id) {
            m_callbacks.push_back(new CountingCallback(&m_log, id, QZR_OK));
            m_callbacks.back()->AddRef();
        }
    }
    ~CallbackQueueTest() override
    {
        for (CountingCallback* pCallback : m_callbacks)
            pCallback->Release();
        m_pContext->Release();
    }

    TestContext* m_pContext = new TestContext;
    std::vector<CountingCallback*> m_callbacks;
    std::vector<int> m_log;
};

TEST_F(CallbackQueueTest, AProducerOverTheLimitWaitsUntilTheConsumerLetsItGo)
{
    enum class Release { Execute, Remove, StopThrottling };
    for (Release release : {Release::Execute, Release::Remove, Release::StopThrottling}) {
        CQZCallbackQueue queue(2);
        ASSERT_EQ(queue.Init(m_pContext), QZR_OK);
        m_log.clear();
        std::atomic<int> added{0};
        std::thread producer([&] {
            for (CountingCallback* pCallback : m_callbacks) {
                queue.AddCallback(pCallback);
                ++added;
            }
        });

        // The third callback is in the queue (it holds a reference) and its producer waits.
        ASSERT_TRUE(WaitUntil([&] { return m_callbacks[2]->References() == 2; }));
        // The counter goes up only after AddCallback returns, so 2 shows that the third call is
        // still inside.
        EXPECT_EQ(added.load(), 2);

        // The third reference was taken under the queue's lock, and each of these calls takes the
        // same lock. Its signal therefore comes after the producer's reset and cannot be missed.
        switch (release) {
        case Release::Execute:
            EXPECT_EQ(queue.ExecuteAllCallbacks(), QZR_OK);
            break;
        case Release::Remove:
            EXPECT_EQ(queue.RemoveAllCallbacks(), QZR_OK);
            break;
        case Release::StopThrottling:
            EXPECT_EQ(queue.StopThrottling(), QZR_OK);
            break;
        }
        producer.join();
        EXPECT_EQ(added.load(), 3);
        // Only Execute runs the callbacks; the other two ways free the producer with an empty log.
        EXPECT_EQ(m_log, release == Release::Execute ? (std::vector<int>{0, 1, 2}) : std::vector<int>{});
        if (release == Release::StopThrottling) {
            // No producer waits any more, however full the queue.
            for (CountingCallback* pCallback : m_callbacks)
                EXPECT_EQ(queue.AddCallback(pCallback), QZR_OK);
        }
    }
    // The queues are destroyed by now, so a count of 1 also proves that the destructor released
    // what StopThrottling had left queued: three callbacks, each added twice.
    for (CountingCallback* pCallback : m_callbacks)
        EXPECT_EQ(pCallback->References(), 1);
}

TEST_F(CallbackQueueTest, ANonZeroResultStopsExecutionAndLeavesTheRestQueued)
{
    CQZCallbackQueue queue(0);
    ASSERT_EQ(queue.Init(m_pContext), QZR_OK);
    auto* pFailing = new CountingCallback(&m_log, 9, QZR_NO_DATA);
    pFailing->AddRef();
    queue.AddCallback(m_callbacks[0]);
    queue.AddCallback(pFailing);
    queue.AddCallback(m_callbacks[1]);

    // The failing callback is removed and run once, its answer is returned, and callback 1 stays
    // queued for the next call.
    EXPECT_EQ(queue.ExecuteAllCallbacks(), QZR_NO_DATA);
    EXPECT_EQ(m_log, (std::vector<int>{0, 9}));
    EXPECT_EQ(queue.ExecuteAllCallbacks(), QZR_OK);
    EXPECT_EQ(m_log, (std::vector<int>{0, 9, 1}));
    pFailing->Release();
}

TEST_F(CallbackQueueTest, BeforeInitEveryOperationFails)
{
    CQZCallbackQueue queue(2);
    EXPECT_EQ(queue.AddCallback(m_callbacks[0]), QZR_FAIL);
    EXPECT_EQ(queue.ExecuteAllCallbacks(), QZR_FAIL);
    EXPECT_EQ(queue.RemoveAllCallbacks(), QZR_FAIL);
    // A null context is refused before any factory is asked for.
    EXPECT_EQ(queue.Init(nullptr), QZR_FAIL);
}

}  // namespace
