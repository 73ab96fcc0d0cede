/*
 * Tests the platform threads together with the mutex, event and condition they build on. The queue
 * tests mostly run without starting a thread, since the queue belongs to the thread object and
 * works from the calling thread. Where a second thread is needed, it receives a pointer to data on
 * the test's stack, so Terminate has to join it before that data goes away or is read. Result
 * variables start with a value the test does not expect, so a step that never ran is noticed.
 */
#include "framework/runtime/qz_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "framework/runtime/qz_sync.h"

namespace {

// Deadline for anything a test waits on; reached only when the code under test is broken.
constexpr uint32_t kThreadGenerousMs = 10000;

// Builds a message from plain numbers. A parameter left at 0 becomes a null pointer, which
// PeekMessageMatching treats as matching anything.
QZThreadMessage Message(uint32_t id, uintptr_t p1 = 0, uintptr_t p2 = 0)
{
    QZThreadMessage msg;
    msg.m_ulMessage = id;
    msg.m_pParam1 = reinterpret_cast<void*>(p1);
    msg.m_pParam2 = reinterpret_cast<void*>(p2);
    return msg;
}

std::unique_ptr<QZThread> MakeThread()
{
    QZThread* pThread = nullptr;
    // EXPECT does not leave the function, so after a failure the caller gets an empty pointer.
    EXPECT_EQ(QZThread::MakeThread(pThread), QZR_OK);
    return std::unique_ptr<QZThread>(pThread);
}

std::unique_ptr<QZEvent> MakeEvent(bool bManualReset)
{
    QZEvent* pEvent = nullptr;
    EXPECT_EQ(QZEvent::MakeEvent(pEvent, "test", bManualReset), QZR_OK);
    return std::unique_ptr<QZEvent>(pEvent);
}

TEST(QZThreadQueue, DeliversInPostingOrder)
{
    auto thread = MakeThread();
    for (uint32_t id = 1; id <= 3; ++id) {
        // The same local is reused for each post, so the reads below also show that the queue
        // keeps copies: ids 1, 2, 3 with parameters 10, 20, 30.
        QZThreadMessage msg = Message(id, id * 10);
        ASSERT_EQ(thread->PostMessage(&msg), QZR_OK);
    }
    for (uint32_t id = 1; id <= 3; ++id) {
        QZThreadMessage got;
        ASSERT_EQ(thread->GetMessage(&got, 0, 0), QZR_OK);
        EXPECT_EQ(got.m_ulMessage, id);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(got.m_pParam1), id * 10);
    }
}

TEST(QZThreadQueue, NullMessagesAreAcceptedAndIgnored)
{
    auto thread = MakeThread();
    EXPECT_EQ(thread->PostMessage(nullptr), QZR_OK);
    // With an empty queue this would block for good if the null check came after the wait.
    EXPECT_EQ(thread->GetMessage(nullptr, 0, 0), QZR_OK);
    EXPECT_EQ(thread->PeekMessage(nullptr, 0, 0, true), QZR_OK);
    QZThreadMessage msg;
    EXPECT_EQ(thread->PeekMessageMatching(&msg, nullptr, true), QZR_OK);
    // Still empty: the null post above queued nothing.
    EXPECT_EQ(thread->PeekMessage(&msg, 0, 0, true), QZR_FAIL);
}

TEST(QZThreadQueue, PeekKeepsOrRemovesTheOldest)
{
    auto thread = MakeThread();
    QZThreadMessage got;
    EXPECT_EQ(thread->PeekMessage(&got, 0, 0, false), QZR_FAIL);
    QZThreadMessage first = Message(7), second = Message(8);
    thread->PostMessage(&first);
    thread->PostMessage(&second);
    ASSERT_EQ(thread->PeekMessage(&got, 0, 0, false), QZR_OK);
    EXPECT_EQ(got.m_ulMessage, 7u);
    ASSERT_EQ(thread->PeekMessage(&got, 0, 0, true), QZR_OK);
    EXPECT_EQ(got.m_ulMessage, 7u);
    ASSERT_EQ(thread->PeekMessage(&got, 0, 0, true), QZR_OK);
    EXPECT_EQ(got.m_ulMessage, 8u);
    EXPECT_EQ(thread->PeekMessage(&got, 0, 0, true), QZR_FAIL);
}

TEST(QZThreadQueue, PeekMatchingComparesNonZeroWordsOnly)
{
    auto thread = MakeThread();
    // a and b share the first parameter, b and c the id and the second parameter, so each pattern
    // below has to skip or choose between near matches.
    QZThreadMessage a = Message(1, 5, 6), b = Message(2, 5, 7), c = Message(2, 9, 7);
    thread->PostMessage(&a);
    thread->PostMessage(&b);
    thread->PostMessage(&c);

    QZThreadMessage got;
    // Id 2 alone would find b first; the first parameter 9 rules it out, so c is found and stays
    // queued.
    QZThreadMessage pattern = Message(2, 9);
    ASSERT_EQ(thread->PeekMessageMatching(&got, &pattern, false), QZR_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got.m_pParam1), 9u);

    // Both b and c have 7 as second parameter. The older b is taken, which its first parameter 5
    // shows.
    pattern = Message(0, 0, 7);
    ASSERT_EQ(thread->PeekMessageMatching(&got, &pattern, true), QZR_OK);
    EXPECT_EQ(got.m_ulMessage, 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got.m_pParam1), 5u);

    pattern = Message(3);
    EXPECT_EQ(thread->PeekMessageMatching(&got, &pattern, true), QZR_FAIL);

    // An all-zero pattern takes the oldest message.
    pattern = Message(0);
    ASSERT_EQ(thread->PeekMessageMatching(&got, &pattern, true), QZR_OK);
    EXPECT_EQ(got.m_ulMessage, 1u);
    // With b and a removed, c is the one message left.
    ASSERT_EQ(thread->PeekMessage(&got, 0, 0, true), QZR_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got.m_pParam1), 9u);
    EXPECT_EQ(thread->PeekMessage(&got, 0, 0, true), QZR_FAIL);
}

// What ReceiveOne needs: the queue to read, an event to announce itself on, and room for the
// message.
struct Receiver {
    QZThread* pThread;
    QZEvent* pWaiting;
    QZThreadMessage received;
};

void* ReceiveOne(void* pArg)
{
    auto* pReceiver = static_cast<Receiver*>(pArg);
    // Signals before the call, because nothing can be signalled once GetMessage blocks.
    pReceiver->pWaiting->SignalEvent();
    pReceiver->pThread->GetMessage(&pReceiver->received, 0, 0);
    return nullptr;
}

TEST(QZThreadQueue, GetMessageBlocksUntilAnotherThreadPosts)
{
    auto thread = MakeThread();
    auto waiting = MakeEvent(true);
    Receiver receiver{thread.get(), waiting.get(), {}};
    ASSERT_EQ(thread->CreateThread(&ReceiveOne, &receiver, 0), QZR_OK);
    // This tells only that the receiver is about to call GetMessage. The post may land before or
    // during its wait, and must be delivered in both cases.
    ASSERT_EQ(waiting->Wait(kThreadGenerousMs), QZR_OK);

    QZThreadMessage msg = Message(42, 1, 2);
    ASSERT_EQ(thread->PostMessage(&msg), QZR_OK);
    // The join makes the thread's write to receiver visible here, so it can be read without a
    // lock.
    ASSERT_EQ(thread->Terminate(), QZR_OK);
    EXPECT_EQ(receiver.received.m_ulMessage, 42u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(receiver.received.m_pParam2), 2u);
}

// Records what a thread sees when it uses its own thread object. The results start as QZR_OK
// because QZR_UNEXPECTED is expected.
struct SelfControl {
    QZThread* pThread;
    uint32_t ulIdSeen = 0;
    uint32_t ulIdFromThread = 0;
    QZRESULT terminateResult = QZR_OK;
    QZRESULT createResult = QZR_OK;
};

void* ControlSelf(void* pArg)
{
    auto* pControl = static_cast<SelfControl*>(pArg);
    pControl->ulIdSeen = QZGetCurrentThreadID();
    pControl->pThread->GetThreadId(pControl->ulIdFromThread);
    // The caller's own id matches the recorded one, so this is refused instead of joining itself.
    pControl->terminateResult = pControl->pThread->Terminate();
    // Refused because the id is nonzero, so ControlSelf does not start itself over and over.
    pControl->createResult = pControl->pThread->CreateThread(&ControlSelf, pArg, 0);
    return nullptr;
}

TEST(QZThreadControl, ErrorsWithoutAThreadAndFromTheThreadItself)
{
    auto thread = MakeThread();
    // Starts nonzero, so that reading 0 proves GetThreadId wrote it.
    uint32_t ulId = 1;
    EXPECT_EQ(thread->GetThreadId(ulId), QZR_OK);
    EXPECT_EQ(ulId, 0u);
    EXPECT_EQ(thread->Terminate(), QZR_UNEXPECTED);
    EXPECT_EQ(thread->Exit(0), QZR_UNEXPECTED);
    EXPECT_EQ(thread->Cancel(), QZR_UNEXPECTED);
    EXPECT_EQ(thread->Suspend(), QZR_FAIL);
    EXPECT_EQ(thread->Resume(), QZR_FAIL);
    EXPECT_EQ(thread->DispatchMessage(nullptr), QZR_FAIL);
    // GetPriority reports success without writing its argument, so 77 has to survive.
    uint32_t ulPriority = 77;
    EXPECT_EQ(thread->SetPriority(3), QZR_OK);
    EXPECT_EQ(thread->GetPriority(ulPriority), QZR_OK);
    EXPECT_EQ(ulPriority, 77u);
    EXPECT_EQ(thread->YieldTimeSlice(), QZR_OK);

    SelfControl control{thread.get()};
    ASSERT_EQ(thread->CreateThread(&ControlSelf, &control, 0), QZR_OK);
    // No waiting is needed: CreateThread returns after the id is recorded, and the id stays until
    // Terminate even if the function has already ended.
    uint32_t ulRunningId = 0;
    thread->GetThreadId(ulRunningId);
    EXPECT_NE(ulRunningId, 0u);
    EXPECT_NE(ulRunningId, QZGetCurrentThreadID());
    ASSERT_EQ(thread->Terminate(), QZR_OK);

    EXPECT_EQ(control.ulIdSeen, ulRunningId);
    EXPECT_EQ(control.ulIdFromThread, ulRunningId);
    EXPECT_EQ(control.terminateResult, QZR_UNEXPECTED);
    EXPECT_EQ(control.createResult, QZR_UNEXPECTED);
    thread->GetThreadId(ulId);
    EXPECT_EQ(ulId, 0u);
}

// Any non-null return value makes Terminate report QZR_FAIL.
void* ReturnNonZero(void*)
{
    return reinterpret_cast<void*>(5);
}

void* ExitFromInside(void* pArg)
{
    // Ends the thread here with exit code 3, which the join sees as a non-null result.
    static_cast<QZThread*>(pArg)->Exit(3);
    return nullptr;
}

TEST(QZThreadControl, TerminateReportsTheThreadsReturnValueAndAllowsANewThread)
{
    auto thread = MakeThread();
    ASSERT_EQ(thread->CreateThread(&ReturnNonZero, nullptr, 0), QZR_OK);
    EXPECT_EQ(thread->Terminate(), QZR_FAIL);

    // Works on the same object because the Terminate above set the id back to 0, although it
    // answered QZR_FAIL.
    ASSERT_EQ(thread->CreateThread(&ExitFromInside, thread.get(), 0), QZR_OK);
    EXPECT_EQ(thread->Terminate(), QZR_FAIL);

    auto waiting = MakeEvent(true);
    Receiver receiver{thread.get(), waiting.get(), {}};
    ASSERT_EQ(thread->CreateThread(&ReceiveOne, &receiver, 0), QZR_OK);
    // Posted before Exit, since Exit only joins and the thread would otherwise stay in GetMessage
    // and never end.
    QZThreadMessage msg = Message(1);
    thread->PostMessage(&msg);
    // Exit from another thread joins the thread.
    EXPECT_EQ(thread->Exit(0), QZR_OK);
    uint32_t ulId = 1;
    thread->GetThreadId(ulId);
    EXPECT_EQ(ulId, 0u);
}

TEST(QZMutexTest, RecursiveAndExclusive)
{
    QZMutex* pRaw = nullptr;
    ASSERT_EQ(QZMutex::MakeMutex(pRaw), QZR_OK);
    std::unique_ptr<QZMutex> mutex(pRaw);
    ASSERT_EQ(mutex->Lock(), QZR_OK);
    ASSERT_EQ(mutex->Lock(), QZR_OK);
    // Third lock by the same thread, so the mutex is free only after three Unlocks.
    EXPECT_EQ(mutex->Trylock(), QZR_OK);

    // Starts as QZR_OK, the opposite of the first expected answer; that answer, QZR_FAIL, is in
    // turn the opposite of the second.
    std::atomic<QZRESULT> otherResult{QZR_OK};
    auto thread = MakeThread();
    struct Probe {
        QZMutex* pMutex;
        std::atomic<QZRESULT>* pResult;
    } probe{mutex.get(), &otherResult};
    // Captures nothing, so it converts to a QZThreadProc; its data comes through pArg.
    auto tryFromOther = [](void* pArg) -> void* {
        auto* p = static_cast<Probe*>(pArg);
        QZRESULT res = p->pMutex->Trylock();
        // Give the mutex back before the thread ends, or it would stay locked by a thread that is
        // gone.
        if (res == QZR_OK)
            p->pMutex->Unlock();
        p->pResult->store(res);
        return nullptr;
    };
    ASSERT_EQ(thread->CreateThread(tryFromOther, &probe, 0), QZR_OK);
    thread->Terminate();
    // Held by this thread, so the other one is turned away at once instead of waiting.
    EXPECT_EQ(otherResult.load(), QZR_FAIL);

    mutex->Unlock();
    mutex->Unlock();
    mutex->Unlock();
    ASSERT_EQ(thread->CreateThread(tryFromOther, &probe, 0), QZR_OK);
    thread->Terminate();
    EXPECT_EQ(otherResult.load(), QZR_OK);
}

// Lock and Unlock report success, but Trylock answers QZR_NOTIMPL, so a caller testing for QZR_OK
// does not count the stub as taken.
TEST(QZMutexTest, StubMutexLocksNothing)
{
    QZMutex* pRaw = nullptr;
    ASSERT_EQ(QZMutex::MakeStubMutex(pRaw), QZR_OK);
    std::unique_ptr<QZMutex> mutex(pRaw);
    EXPECT_EQ(mutex->Lock(), QZR_OK);
    EXPECT_EQ(mutex->Unlock(), QZR_OK);
    EXPECT_EQ(mutex->Trylock(), QZR_NOTIMPL);
}

TEST(QZEventTest, ManualResetStaysSignalledUntilReset)
{
    auto event = MakeEvent(true);
    EXPECT_EQ(event->Wait(0), QZR_WOULD_BLOCK);
    ASSERT_EQ(event->SignalEvent(), QZR_OK);
    // A zero, an unlimited and a 10 ms wait all pass on one signal, because none of them uses it
    // up.
    EXPECT_EQ(event->Wait(0), QZR_OK);
    EXPECT_EQ(event->Wait(QZ_INFINITE), QZR_OK);
    EXPECT_EQ(event->Wait(10), QZR_OK);
    ASSERT_EQ(event->ResetEvent(), QZR_OK);
    EXPECT_EQ(event->Wait(0), QZR_WOULD_BLOCK);
    EXPECT_NE(event->GetEventHandle(), nullptr);
}

TEST(QZEventTest, AutomaticResetLetsOneWaitThrough)
{
    auto event = MakeEvent(false);
    event->SignalEvent();
    // Returns at once, as the signal given before the wait was kept; this wait uses it up and the
    // next one would block.
    EXPECT_EQ(event->Wait(QZ_INFINITE), QZR_OK);
    EXPECT_EQ(event->Wait(0), QZR_WOULD_BLOCK);
}

TEST(QZEventTest, TimedWaitRunsOutWhenNobodySignals)
{
    auto event = MakeEvent(false);
    // Taken before the wait and from a clock that is never set back, so the difference covers at
    // least the whole wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event->Wait(30), QZR_WOULD_BLOCK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(QZEventTest, WaitWithoutLimitReturnsWhenAnotherThreadSignals)
{
    auto event = MakeEvent(false);
    auto thread = MakeThread();
    auto signal = [](void* pArg) -> void* {
        static_cast<QZEvent*>(pArg)->SignalEvent();
        return nullptr;
    };
    ASSERT_EQ(thread->CreateThread(signal, event.get(), 0), QZR_OK);
    // The signal may come before or after this wait starts. The event remembers it, so neither
    // order hangs.
    EXPECT_EQ(event->Wait(QZ_INFINITE), QZR_OK);
    thread->Terminate();
    // The wait above used up the single signal.
    EXPECT_EQ(event->Wait(0), QZR_WOULD_BLOCK);
}

// A wake-up of the condition without a signal (here: a broadcast on the event's own
// condition) must not end the wait.
TEST(QZEventTest, WakeUpWithoutSignalKeepsWaiting)
{
    auto event = MakeEvent(false);
    auto started = MakeEvent(true);
    auto thread = MakeThread();
    struct Waiter {
        QZEvent* pEvent;
        QZEvent* pStarted;
        // Both start with the values of a wait that has not ended; the thread writes result before
        // done.
        std::atomic<QZRESULT> result{QZR_FAIL};
        std::atomic<bool> done{false};
    } waiter{event.get(), started.get()};
    auto wait = [](void* pArg) -> void* {
        auto* p = static_cast<Waiter*>(pArg);
        p->pStarted->SignalEvent();
        // Has a limit, so a lost signal shows up as QZR_WOULD_BLOCK instead of a test that hangs.
        p->result = p->pEvent->Wait(kThreadGenerousMs);
        p->done = true;
        return nullptr;
    };
    ASSERT_EQ(thread->CreateThread(wait, &waiter, 0), QZR_OK);
    ASSERT_EQ(started->Wait(kThreadGenerousMs), QZR_OK);
    // The event's handle is its condition passed as void*, which lets the test wake the waiter
    // without setting the signal.
    auto* pCondition = static_cast<QZUnixCondition*>(event->GetEventHandle());
    for (int i = 0; i < 20; ++i) {
        pCondition->Broadcast();
        // Sleeps briefly, giving the woken thread a chance to run and, if it wrongly ended its
        // wait, to set done.
        thread->YieldTimeSlice();
    }
    EXPECT_FALSE(waiter.done.load());
    // Now a real signal: the wait has to end with QZR_OK, not by running out of time.
    event->SignalEvent();
    thread->Terminate();
    EXPECT_EQ(waiter.result.load(), QZR_OK);
}

TEST(QZConditionTest, TimedWaitAnswersWouldBlock)
{
    QZUnixCondition* pRaw = nullptr;
    QZMutex* pMutex = nullptr;
    ASSERT_EQ(QZPthreadCondition::MakeCondition(pRaw, pMutex), QZR_OK);
    std::unique_ptr<QZUnixCondition> condition(pRaw);
    // The wait is entered with the condition's mutex held and returns holding it again, even after
    // the time ran out, so the Unlock below is needed.
    pMutex->Lock();
    EXPECT_EQ(condition->TimedWait(5), QZR_WOULD_BLOCK);
    pMutex->Unlock();
    // With nobody waiting, Signal and Broadcast still succeed.
    EXPECT_EQ(condition->Signal(), QZR_OK);
    EXPECT_EQ(condition->Broadcast(), QZR_OK);
}

}  // namespace
