/*
 * Starts and ends the real engine thread and watches it through EngineThreadId and through
 * callbacks that report where they ran or what they made. Waits for the engine thread are bounded
 * by guards of 5 or 10 seconds, so that a hang shows as a failed check. The platform is shared by
 * the whole process, so the tests give back what they took, and those that started the thread wait
 * for it to end.
 */
#include "framework/clientkit/media_platform_obj.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "framework/engine/client_engine.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

// Tells the id of the thread it ran on.
class ThreadRecordingCallback final : public IQZCallback {
public:
    virtual ~ThreadRecordingCallback() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        // A promise takes one value only, so each such callback may run once; a second set_value
        // would throw.
        ranOn.set_value(QZGetCurrentThreadID());
        return QZR_OK;
    }
    std::promise<uint32_t> ranOn;
};

// Enters a callback from the test's thread and answers the thread it ran on (0: it did not run).
uint32_t ThreadOfAnEnteredCallback(IQZMediaPlatform* platform)
{
    IQZScheduler* scheduler = nullptr;
    if (QZ_FAILED(platform->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler))))
        return 0;
    auto* callback = new ThreadRecordingCallback;
    // The test's own reference keeps the callback and its promise alive until the result has been
    // read.
    callback->AddRef();
    std::future<uint32_t> ran = callback->ranOn.get_future();
    scheduler->RelativeEnter(callback, 0);
    const uint32_t id = ran.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? ran.get() : 0;
    scheduler->Release();
    callback->Release();
    return id;
}

// Waits, yielding, until the engine thread has ended; false when it did not within the guard.
bool EngineThreadEnds()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls because ReleaseMediaPlatform returns before the thread has ended: it merely enters the
    // callback that starts the shutdown.
    while (QZMediaPlatformObj::EngineThreadId() != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(MediaPlatformObjTest, SetUpFailsWhileAnEngineExists)
{
    IQZClientEngine* engine = nullptr;
    // While this engine exists, the request for a platform has to fail, which takes the path where
    // the new thread deletes the object itself.
    ASSERT_EQ(QZDLL_CreateEngine(engine), QZR_OK);
    testing::internal::CaptureStdout();
    IQZMediaPlatform* platform = nullptr;
    EXPECT_EQ(QZMediaPlatformObj::CreateMediaPlatform(platform), QZR_FAIL);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can not load vortane media platform.\n");
    EXPECT_EQ(platform, nullptr);
    // The failed start must leave no instance behind, or the id would not be 0 and a later test
    // would meet its remains.
    EXPECT_EQ(QZMediaPlatformObj::EngineThreadId(), 0u);
    QZDLL_CloseEngine(engine);
}

TEST(MediaPlatformObjTest, OnePlatformOnOneThreadUntilTheFinalRelease)
{
    IQZMediaPlatform* first = nullptr;
    IQZMediaPlatform* second = nullptr;
    ASSERT_EQ(QZMediaPlatformObj::CreateMediaPlatform(first, "player"), QZR_OK);
    const uint32_t engineThread = QZMediaPlatformObj::EngineThreadId();
    ASSERT_EQ(QZMediaPlatformObj::CreateMediaPlatform(second), QZR_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(QZMediaPlatformObj::EngineThreadId(), engineThread);
    EXPECT_NE(engineThread, QZGetCurrentThreadID());
    EXPECT_EQ(ThreadOfAnEnteredCallback(first), engineThread);

    // The user count goes from 2 to 1, so the thread must go on running callbacks.
    QZMediaPlatformObj::ReleaseMediaPlatform(second);
    EXPECT_EQ(ThreadOfAnEnteredCallback(first), engineThread);
    // The count reaches 0 here, which enters the final-release callback and ends the thread.
    QZMediaPlatformObj::ReleaseMediaPlatform(first);
    ASSERT_TRUE(EngineThreadEnds());

    IQZMediaPlatform* again = nullptr;
    ASSERT_EQ(QZMediaPlatformObj::CreateMediaPlatform(again), QZR_OK);
    const uint32_t newThread = QZMediaPlatformObj::EngineThreadId();
    // Only checked for not being 0, not for differing from the earlier id, since the system may
    // use a thread id again.
    EXPECT_NE(newThread, 0u);
    EXPECT_EQ(ThreadOfAnEnteredCallback(again), newThread);
    QZMediaPlatformObj::ReleaseMediaPlatform(again);
    EXPECT_TRUE(EngineThreadEnds());
}

// Makes a scheduler through the platform's class factory on another thread while it runs on
// the engine thread, and tells whether that finished within the guard.
class SchedulerMakingCallback final : public IQZCallback {
public:
    explicit SchedulerMakingCallback(IQZMediaPlatform* platform) : m_platform(platform) {}
    virtual ~SchedulerMakingCallback() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        // The task needs a thread of its own, as the engine thread is occupied by this callback.
        // If making a scheduler needed a lock held around callbacks, the task could not finish
        // while Func waits for it.
        std::future<QZRESULT> made = std::async(std::launch::async, [this] {
            void* scheduler = nullptr;
            const QZRESULT res = CreateInstanceCCF(IID_IQZScheduler, &scheduler, m_platform);
            if (scheduler)
                static_cast<IQZScheduler*>(scheduler)->Release();
            return res;
        });
        // Shorter than the 10 seconds the test waits, so a blocked task is reported as QZR_FAIL by
        // the callback before the test gives up.
        const bool bInTime = made.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // Not in time: the other thread is waiting for this callback; it finishes once it returns.
        result.set_value(bInTime ? made.get() : QZR_FAIL);
        // The future of std::async waits for its task when destroyed. Left as a local, it would
        // block the engine thread at the end of Func, while the task waits for that very thread;
        // moved into the member, it lets Func return.
        if (!bInTime)
            detached = std::move(made);
        return QZR_OK;
    }
    std::promise<QZRESULT> result;
    std::future<QZRESULT> detached;

private:
    // Held without a reference of its own; the test gives the platform back only after it has the
    // result.
    IQZMediaPlatform* m_platform;
};

// Another thread may use the platform's class factory while a callback runs on the engine thread.
TEST(MediaPlatformObjTest, ASchedulerIsMadeOnAnotherThreadWhileACallbackRuns)
{
    IQZMediaPlatform* platform = nullptr;
    ASSERT_EQ(QZMediaPlatformObj::CreateMediaPlatform(platform), QZR_OK);
    IQZScheduler* scheduler = nullptr;
    ASSERT_EQ(platform->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler)), QZR_OK);
    auto* callback = new SchedulerMakingCallback(platform);
    callback->AddRef();
    std::future<QZRESULT> made = callback->result.get_future();
    scheduler->RelativeEnter(callback, 0);
    ASSERT_EQ(made.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(made.get(), QZR_OK);
    if (callback->detached.valid())
        callback->detached.wait();
    // The scheduler reference goes back before the platform, so nothing of the test's is left on
    // it when the engine thread closes it.
    scheduler->Release();
    callback->Release();
    QZMediaPlatformObj::ReleaseMediaPlatform(platform);
    EXPECT_TRUE(EngineThreadEnds());
}

}  // namespace
