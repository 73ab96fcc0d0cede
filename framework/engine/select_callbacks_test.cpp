/*
 * Exercises the select loop with real descriptors from a socket pair and fakes for the scheduler,
 * the kicker and the network layer. Writing to one end makes the other readable, so a test decides
 * what select finds. Counters and flags in the fakes show which callbacks ran, whether the
 * platform was kicked and what the network layer saw. The fixture closes the sockets, empties the
 * list and then checks that only its own reference to the callback is left.
 */
#include "framework/engine/select_callbacks.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/engine/counting_callback_test_fake.h"

namespace {

// Answers a settable next due time; every other control operation is unused here.
class FakeSchedulerControl final : public IQZScheduler2 {
public:
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    // The fakes are plain members of the fixture, so counting references would have no effect on
    // their lifetime.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QZRESULT StartScheduler() override { return QZR_OK; }
    QZRESULT StopScheduler() override { return QZR_OK; }
    QZRESULT OnTimeSync(bool) override { return QZR_OK; }
    QZRESULT SetInterrupt(bool) override { return QZR_OK; }
    bool IsAtInterruptTime() override { return false; }
    QZRESULT SetMutex(IQZMutex*) override { return QZR_OK; }
    QZRESULT GetMutex(IQZMutex*& pMutex) override
    {
        pMutex = nullptr;
        return QZR_FAIL;
    }
    QZRESULT NotifyPlayState(bool) override { return QZR_OK; }
    bool GetNextEventDueTimeDiff(uint32_t& ulMs) override
    {
        // An empty due means that no event is scheduled, and ulMs is then left untouched.
        if (!due)
            return false;
        ulMs = *due;
        return true;
    }
    QZRESULT WaitForNextEvent(uint32_t) override { return QZR_OK; }
    uint32_t GetThreadID() override { return 0; }
    bool AreImmediatesPending() override { return false; }

    std::optional<uint32_t> due;
};

// Counts the kicks, so a test can tell a needed one from a superfluous one.
class CountingKicker final : public IQZMediaPlatformKicker {
public:
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QZRESULT Kick(uint32_t, uint32_t*) override
    {
        ++kicks;
        return QZR_OK;
    }
    int kicks = 0;
};

// Adds one descriptor of its own and records what it is shown.
class FakeNetwork final : public QZSelectHooks {
public:
    void add_select(int32_t* nfds, fd_set* readfds, fd_set*, fd_set*) override
    {
        // Takes part in the wait the way a network layer would: it sets its bit and raises nfds to
        // cover it.
        FD_SET(fd, readfds);
        if (fd >= *nfds)
            *nfds = fd + 1;
    }
    void process_select(int32_t, fd_set* readfds, fd_set*, fd_set*) override
    {
        // Reads the set after select has run, so the bit tells whether the descriptor was ready.
        sawReady = FD_ISSET(fd, readfds);
    }
    int fd = -1;
    bool sawReady = false;
};

class SelectCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        callback = CountingCallback::Make();
        services.pSchedulerControl = &scheduler;
        services.pKicker = &kicker;
    }
    void TearDown() override
    {
        ::close(fds[0]);
        ::close(fds[1]);
        // The records hold callback references, so the list is emptied before the count is
        // checked.
        list.RemoveAll();
        EXPECT_EQ(callback->m_lRefCount.load(), 1);
        callback->Release();
    }
    // Writes to the far end; fds[0], the end that most tests register, becomes readable.
    void MakeReadable() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }

    int fds[2] = {-1, -1};
    CountingCallback* callback = nullptr;
    FakeSchedulerControl scheduler;
    CountingKicker kicker;
    QZSelectServices services;
    CQZSelectCallbackList list;
    // Long enough that only a failing test would ever wait it out.
    const timeval generous{10, 0};
};

TEST_F(SelectCallbacksTest, ReadCallbackFiresOnceWhenItsDescriptorIsReadable)
{
    ASSERT_EQ(list.Add(callback, fds[0], QZ_SELECT_READ), QZR_OK);
    // One reference is the fixture's and one belongs to the new record.
    EXPECT_EQ(callback->m_lRefCount.load(), 2);
    MakeReadable();
    EXPECT_EQ(list.Select(0, nullptr, nullptr, nullptr, &generous, services), 1);
    EXPECT_EQ(callback->calls, 1);
}

TEST_F(SelectCallbacksTest, ReadAndWriteFlagsGiveOneCallPerReadySet)
{
    ASSERT_EQ(list.Add(callback, fds[0], QZ_SELECT_READ | QZ_SELECT_WRITE), QZR_OK);
    MakeReadable();
    // select counts a descriptor once per set, so being readable and writable at once gives 2.
    EXPECT_EQ(list.Select(0, nullptr, nullptr, nullptr, &generous, services), 2);
    EXPECT_EQ(callback->calls, 2);
}

TEST_F(SelectCallbacksTest, DescriptorEqualToTheCallersNfdsIsWatched)
{
    ASSERT_EQ(list.Add(callback, fds[0], QZ_SELECT_READ), QZR_OK);
    MakeReadable();
    // The caller's nfds stops just short of fds[0]; without the raise to fds[0] + 1 it would not
    // be watched.
    EXPECT_EQ(list.Select(fds[0], nullptr, nullptr, nullptr, &generous, services), 1);
    EXPECT_EQ(callback->calls, 1);
}

TEST_F(SelectCallbacksTest, CallersSetsAreCopiedAndNetworkLayerSeesTheResult)
{
    FakeNetwork network;
    network.fd = fds[1];
    services.pNetwork = &network;
    // Only the network layer's end gets data. The caller's fds[0] is not readable, so its bit
    // survives below only because select worked on a copy.
    ASSERT_EQ(::write(fds[0], "y", 1), 1);
    fd_set callerRead;
    FD_ZERO(&callerRead);
    FD_SET(fds[0], &callerRead);
    EXPECT_EQ(list.Select(fds[0] + 1, &callerRead, nullptr, nullptr, &generous, services), 1);
    EXPECT_TRUE(network.sawReady);
    EXPECT_TRUE(FD_ISSET(fds[0], &callerRead));
}

TEST_F(SelectCallbacksTest, TimeoutShrinksToTheSchedulersNextDueTime)
{
    struct Case {
        const char* name;
        const timeval* timeout;
    };
    const timeval hour{3600, 0};
    const timeval negative{-5, 0};
    // Each of the three timeouts must give way to the due time of 20 ms. The negative one, -5 s,
    // turns into a very large unsigned number and so compares as longer.
    for (const Case& c : {Case{"caller timeout", &hour}, Case{"no timeout", nullptr}, Case{"negative", &negative}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(list.Add(callback, fds[0], QZ_SELECT_READ), QZR_OK);
        scheduler.due = 20;
        // Should the wait ignore the due time, the watchdog ends it by making the descriptor
        // readable, which the call count then shows.
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> guard(lock);
            // Wakes early once done is set; only after the full ten seconds does it write to the
            // socket.
            if (!finished.wait_for(guard, std::chrono::seconds(10), [&] { return done; }))
                MakeReadable();
        });
        EXPECT_EQ(list.Select(0, nullptr, nullptr, nullptr, c.timeout, services), 0);
        {
            std::lock_guard<std::mutex> guard(lock);
            // Set under the lock, so the watchdog either sees it in its check or is already
            // waiting for the notification.
            done = true;
        }
        finished.notify_one();
        watchdog.join();
        EXPECT_EQ(callback->calls, 0);
        // The event was 20 ms away when asked again, not due at once, so there is no kick.
        EXPECT_EQ(kicker.kicks, 0);
        // The next case registers the same descriptor again and must start from an empty list.
        ASSERT_EQ(list.Remove(fds[0], QZ_SELECT_READ), QZR_OK);
    }
}

TEST_F(SelectCallbacksTest, KicksWhenTheNextCallbackIsDueNow)
{
    const timeval zero{0, 0};
    // A due time of 0 asks for a kick, while no due time at all, as set further down, does not.
    scheduler.due = 0;
    EXPECT_EQ(list.Select(0, nullptr, nullptr, nullptr, &zero, services), 0);
    EXPECT_EQ(kicker.kicks, 1);
    scheduler.due = std::nullopt;
    EXPECT_EQ(list.Select(0, nullptr, nullptr, nullptr, &zero, services), 0);
    EXPECT_EQ(kicker.kicks, 1);
}

TEST_F(SelectCallbacksTest, RemoveMatchesDescriptorAndExactFlags)
{
    ASSERT_EQ(list.Add(callback, fds[0], QZ_SELECT_READ), QZR_OK);
    // Equal records may be registered twice, and each successful Remove takes away just one.
    ASSERT_EQ(list.Add(callback, fds[0], QZ_SELECT_READ), QZR_OK);
    EXPECT_EQ(list.Remove(fds[0], QZ_SELECT_READ | QZ_SELECT_WRITE), QZR_FAIL);
    EXPECT_EQ(list.Remove(fds[1], QZ_SELECT_READ), QZR_FAIL);
    EXPECT_EQ(list.Remove(fds[0], QZ_SELECT_READ), QZR_OK);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Remove(fds[0], QZ_SELECT_READ), QZR_OK);
    EXPECT_EQ(list.Remove(fds[0], QZ_SELECT_READ), QZR_FAIL);
    // Both records have given their references back.
    EXPECT_EQ(callback->m_lRefCount.load(), 1);
}

TEST_F(SelectCallbacksTest, DescriptorsAnFdSetCannotHoldAreRefused)
{
    for (int32_t fd : {-1, static_cast<int32_t>(FD_SETSIZE), static_cast<int32_t>(FD_SETSIZE) + 100}) {
        SCOPED_TRACE(fd);
        EXPECT_EQ(list.Add(callback, fd, QZ_SELECT_READ), QZR_INVALID_PARAMETER);
    }
    EXPECT_EQ(list.Add(nullptr, fds[0], QZ_SELECT_READ), QZR_INVALID_PARAMETER);
    EXPECT_EQ(list.GetCount(), 0);
    // The highest number that fits is accepted. It need not be an open descriptor, since this test
    // never calls Select.
    EXPECT_EQ(list.Add(callback, FD_SETSIZE - 1, QZ_SELECT_READ), QZR_OK);
}

TEST_F(SelectCallbacksTest, CallersNfdsBeyondTheSetSizeIsClamped)
{
    ASSERT_EQ(list.Add(callback, fds[0], QZ_SELECT_READ), QZR_OK);
    MakeReadable();
    // The large nfds is cut to FD_SETSIZE, and the registered descriptor is still found.
    EXPECT_EQ(list.Select(FD_SETSIZE * 4, nullptr, nullptr, nullptr, &generous, services), 1);
    EXPECT_EQ(callback->calls, 1);
}

TEST_F(SelectCallbacksTest, CallbackMayRemoveItsOwnRecord)
{
    ASSERT_EQ(list.Add(callback, fds[0], QZ_SELECT_READ), QZR_OK);
    // Deletes the record while its callback is running. The loop goes on from its own copy and
    // reference, so the call ends normally and the list is empty afterwards.
    callback->action = [&] { EXPECT_EQ(list.Remove(fds[0], QZ_SELECT_READ), QZR_OK); };
    MakeReadable();
    EXPECT_EQ(list.Select(0, nullptr, nullptr, nullptr, &generous, services), 1);
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
