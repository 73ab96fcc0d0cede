/*
 * Exercises the pace maker with real threads and a response that counts its callbacks under a
 * mutex. Most cases start the thread suspended, so that after the first pace each further one has
 * to be asked for with Signal and the counts can be foretold. Tests wait on the response's
 * condition variable instead of sleeping, and the fixture's destructor brings the thread to an end
 * before the response and the factory are released.
 */
#include "framework/video/video_pace_maker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "framework/clientkit/media_platform_hooks.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

// Counts the notices; OnPace can be held inside until the test lets it go.
class CountingPaceResponse final : public IQZPaceMakerResponse {
public:
    virtual ~CountingPaceResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPaceMakerResponse), QZ_QI_ENTRY(IQZPaceMakerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnPaceStart(uint32_t) override { return Note(starts); }
    QZRESULT OnPaceEnd(uint32_t) override { return Note(ends); }
    QZRESULT OnPace(uint32_t) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++paces;
        m_changed.notify_all();
        // The wait gives up the mutex, so while the pacing thread is held here the test can still
        // read the counts and call SetHold.
        m_changed.wait(lock, [&] { return !holdInPace; });
        return QZR_OK;
    }
    // Waits (with a deadline) until the condition holds under the lock.
    bool WaitFor(const std::function<bool()>& condition)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns false after 5 seconds, so a missing callback fails the test instead of hanging
        // it.
        return m_changed.wait_for(lock, std::chrono::seconds(5), condition);
    }
    void SetHold(bool hold)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        holdInPace = hold;
        m_changed.notify_all();
    }
    int Paces()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return paces;
    }

    int starts = 0;
    int ends = 0;
    int paces = 0;
    bool holdInPace = false;

private:
    QZRESULT Note(int& counter)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++counter;
        m_changed.notify_all();
        return QZR_OK;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

class VideoPaceMakerTest : public ::testing::Test {
protected:
    VideoPaceMakerTest()
    {
        factory->AddRef();
        response->AddRef();
        paceMaker->AddRef();
    }
    ~VideoPaceMakerTest() override
    {
        if (paceMaker) {
            // The order lets a thread leave from either wait: hibernation is lifted first, then
            // the active flag is cleared, and only then is the wake event signalled. Signalling
            // before Stop could let the thread pace once more and wait again. Without a started
            // thread these calls have nothing to wait for.
            paceMaker->Hibernate(false);
            paceMaker->Stop();
            paceMaker->Signal();
            paceMaker->WaitForStop();
            paceMaker->Release();
        }
        response->Release();
        factory->Release();
    }
    // Started suspended: it paces once at start, then once per signal.
    void StartSuspended()
    {
        // Requested before Start so that the thread's first pass already sees it; otherwise the 5
        // ms interval could add paces of its own.
        ASSERT_EQ(paceMaker->Suspend(true), QZR_OK);
        uint32_t id = 0;
        ASSERT_EQ(paceMaker->Start(response, 0, 5, id), QZR_OK);
        ASSERT_TRUE(response->WaitFor([&] { return response->paces == 1; }));
    }

    FakePlatformFactory* factory = new FakePlatformFactory;
    CountingPaceResponse* response = new CountingPaceResponse;
    CVideoPaceMaker* paceMaker = new CVideoPaceMaker(factory);
};

TEST_F(VideoPaceMakerTest, StartErrors)
{
    uint32_t id = 0;
    EXPECT_EQ(paceMaker->Start(nullptr, 0, 5, id), QZR_INVALID_PARAMETER);
    // A failed Start clears the active flag again, so there is nothing to stop.
    EXPECT_EQ(paceMaker->Stop(), QZR_UNEXPECTED);
    EXPECT_EQ(paceMaker->Start(response, 0, 0, id), QZR_INVALID_PARAMETER);
    // The response was kept by the failed start, so a second start is refused.
    EXPECT_EQ(paceMaker->Start(response, 0, 5, id), QZR_UNEXPECTED);
    EXPECT_EQ(paceMaker->SetPriority(0), QZR_UNEXPECTED);

    auto* fresh = new CVideoPaceMaker(factory);
    fresh->AddRef();
    // The events are made by Start, so before it there is nothing to signal.
    EXPECT_EQ(fresh->Signal(), QZR_UNEXPECTED);
    // With a valid response and interval, the failure now comes from the events that cannot be
    // made.
    factory->m_bMakesEvents = false;
    EXPECT_TRUE(QZ_FAILED(fresh->Start(response, 0, 5, id)));
    EXPECT_EQ(fresh->Stop(), QZR_UNEXPECTED);
    fresh->Release();
}

TEST_F(VideoPaceMakerTest, SuspendTwiceAndResumeWhileRunning)
{
    // No thread is started here: the request flag alone decides the results, and asking for the
    // state already requested is refused.
    EXPECT_EQ(paceMaker->Suspend(true), QZR_OK);
    EXPECT_EQ(paceMaker->Suspend(true), QZR_UNEXPECTED);
    EXPECT_EQ(paceMaker->Suspend(false), QZR_OK);
    EXPECT_EQ(paceMaker->Suspend(false), QZR_UNEXPECTED);
}

TEST_F(VideoPaceMakerTest, OnePacePerSignalAndOneForSignalsDuringAPace)
{
    StartSuspended();
    ASSERT_EQ(paceMaker->WaitForSuspend(), QZR_OK);
    EXPECT_EQ(response->starts, 1);
    for (int n = 2; n <= 4; ++n) {
        paceMaker->Signal();
        ASSERT_TRUE(response->WaitFor([&] { return response->paces == n; }));
        paceMaker->WaitForSuspend();
    }
    response->SetHold(true);
    paceMaker->Signal();
    // The fifth pace is counted on entry, so from here the thread sits inside OnPace while the
    // signals arrive.
    ASSERT_TRUE(response->WaitFor([&] { return response->paces == 5; }));
    for (int i = 0; i < 3; ++i)
        paceMaker->Signal();
    response->SetHold(false);
    // The three signals set the same event and give one pace: 5 + 1 = 6, not 8.
    ASSERT_TRUE(response->WaitFor([&] { return response->paces == 6; }));
    // Stop and a last signal: the thread ends after the wait, without further paces.
    paceMaker->Stop();
    paceMaker->Signal();
    paceMaker->WaitForStop();
    EXPECT_LE(response->Paces(), 7);
    EXPECT_EQ(response->ends, 1);
}

TEST_F(VideoPaceMakerTest, HibernateParksTheThreadUntilWoken)
{
    StartSuspended();
    EXPECT_EQ(paceMaker->Hibernate(true), QZR_OK);
    EXPECT_EQ(paceMaker->Hibernate(true), QZR_UNEXPECTED);
    // Gets the thread out of its suspended wait, as it reads the hibernation request only after a
    // pace.
    paceMaker->Signal();
    ASSERT_EQ(paceMaker->WaitForHibernate(), QZR_OK);
    // The count may be 1 or 2, depending on whether the thread read the request straight after its
    // first pace or after the signalled one, so it is taken from the run.
    const int parked = response->Paces();
    paceMaker->Signal();
    paceMaker->Signal();
    EXPECT_EQ(response->Paces(), parked);
    EXPECT_EQ(paceMaker->Hibernate(false), QZR_OK);
    // Once unparked, the thread goes on to the suspended wait, which Hibernate(false) does not
    // end; it takes a set wake event to reach the next pace.
    paceMaker->Signal();
    EXPECT_TRUE(response->WaitFor([&] { return response->paces > parked; }));
}

TEST_F(VideoPaceMakerTest, StopWithoutSignalLeavesASuspendedThreadWaiting)
{
    StartSuspended();
    paceMaker->WaitForSuspend();
    EXPECT_EQ(paceMaker->Stop(), QZR_OK);
    EXPECT_EQ(paceMaker->Stop(), QZR_UNEXPECTED);
    // The stopped thread is still in its endless wait, so OnPaceEnd cannot have come yet.
    EXPECT_EQ(response->ends, 0);
    paceMaker->Signal();
    EXPECT_EQ(paceMaker->WaitForStop(), QZR_OK);
    EXPECT_EQ(response->ends, 1);
    // The active flag is checked right after the wait, so the waking signal ends the loop and the
    // count stays at 1.
    EXPECT_EQ(response->Paces(), 1);
}

TEST_F(VideoPaceMakerTest, UnsuspendedPacesByInterval)
{
    uint32_t id = 0;
    ASSERT_EQ(paceMaker->Start(response, 0, 1, id), QZR_OK);
    EXPECT_TRUE(response->WaitFor([&] { return response->paces >= 3; }));
}

TEST_F(VideoPaceMakerTest, IdsAreUniqueAndReleaseWhileRunningKeepsTheObjectUntilTheThreadEnds)
{
    uint32_t first = 0;
    uint32_t second = 0;
    ASSERT_EQ(paceMaker->Suspend(true), QZR_OK);
    ASSERT_EQ(paceMaker->Start(response, 0, 5, first), QZR_OK);
    auto* other = new CVideoPaceMaker(factory);
    other->AddRef();
    ASSERT_EQ(other->Start(response, 0, 1, second), QZR_OK);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    // Both pace makers share the response, so its counters add up the callbacks of two threads.
    ASSERT_TRUE(response->WaitFor([&] { return response->starts == 2; }));
    // The caller lets go while the thread runs; the thread ends after its timed wait and
    // drops the last reference itself.
    other->Stop();
    other->Release();
    // Only the released pace maker can have ended; the fixture's own is suspended and not stopped.
    EXPECT_TRUE(response->WaitFor([&] { return response->ends == 1; }));
}

TEST(VideoPaceMakerHookTest, TheMediaPlatformMakesVideoPaceMakers)
{
    RegisterVideoPaceMaker();
    ASSERT_EQ(QZMediaPlatformHooks::PaceMakerHook(), &CreateVideoPaceMaker);
    auto* factory = new FakePlatformFactory;
    factory->AddRef();
    void* object = nullptr;
    ASSERT_EQ(CreateVideoPaceMaker(IID_IQZPaceMaker, factory, &object), QZR_OK);
    static_cast<IQZPaceMaker*>(object)->Release();
    EXPECT_EQ(CreateVideoPaceMaker(IID_IQZThread, factory, &object), QZR_NOINTERFACE);
    // The output is cleared before the id is checked, so the pointer from the earlier call does
    // not survive a refusal.
    EXPECT_EQ(object, nullptr);
    // The hook is global to the process, so it is cleared for the tests that follow.
    QZMediaPlatformHooks::SetPaceMakerHook(nullptr);
    factory->Release();
}

}  // namespace
