/*
 * Checks the reference-counted wrappers from the caller's side: which interfaces they answer to,
 * that calls reach the platform object, and that the reference count ends at 0. Each test takes
 * the first reference itself with AddRef, and each successful Query adds one that has to be
 * released before the final count is checked.
 */
#include "framework/runtime/qz_thread_objects.h"

#include <gtest/gtest.h>


namespace {

template <class I>
I* Query(IUnknown* pUnknown, const GUID& iid)
{
    void* pOut = nullptr;
    return QZ_SUCCEEDED(pUnknown->QueryInterface(iid, &pOut)) ? static_cast<I*>(pOut) : nullptr;
}

TEST(CQZThreadTest, AnswersItsInterfacesAndForwardsToThePlatformThread)
{
    auto* pThread = new CQZThread;
    pThread->AddRef();
    IQZNativeThread* pNative = Query<IQZNativeThread>(static_cast<IQZThread*>(pThread), IID_IQZNativeThread);
    ASSERT_NE(pNative, nullptr);
    IUnknown* pUnknown = Query<IUnknown>(pNative, IID_IUnknown);
    // Asked through the second interface, IUnknown must still be the pointer reached through
    // IQZThread.
    EXPECT_EQ(pUnknown, static_cast<IUnknown*>(static_cast<IQZThread*>(pThread)));
    EXPECT_EQ(Query<IQZEvent>(static_cast<IQZThread*>(pThread), IID_IQZEvent), nullptr);

    QZThread* pPlatform = nullptr;
    ASSERT_EQ(pNative->GetQZThread(pPlatform), QZR_OK);
    ASSERT_NE(pPlatform, nullptr);

    QZThreadMessage msg;
    msg.m_ulMessage = 9;
    ASSERT_EQ(pThread->PostMessage(&msg, nullptr), QZR_OK);
    QZThreadMessage got;
    ASSERT_EQ(pPlatform->PeekMessage(&got, 0, 0, false), QZR_OK);
    // The peek above left the message queued. Here msg is the pattern: only its id 9 is nonzero,
    // so only the id is compared, and the match is removed.
    ASSERT_EQ(pThread->PeekMessageMatching(&got, &msg, true), QZR_OK);
    EXPECT_EQ(got.m_ulMessage, 9u);
    EXPECT_EQ(pThread->PeekMessage(&got, 0, 0, true), QZR_FAIL);
    EXPECT_EQ(pThread->Terminate(), QZR_UNEXPECTED);

    EXPECT_EQ(pThread->SetThreadName("worker"), QZR_OK);
    const char* pszName = nullptr;
    EXPECT_EQ(pThread->GetThreadName(pszName), QZR_NOTIMPL);

    // AddRef and the two successful queries made three references; the failed IQZEvent query added
    // none. The count goes 2, 1, 0.
    pUnknown->Release();
    pNative->Release();
    EXPECT_EQ(pThread->Release(), 0u);
}

TEST(CVortaneEventTest, FailsUntilInitialisedAndInitialisesOnce)
{
    auto* pEvent = new CVortaneEvent;
    pEvent->AddRef();
    EXPECT_EQ(pEvent->SignalEvent(), QZR_FAIL);
    EXPECT_EQ(pEvent->ResetEvent(), QZR_FAIL);
    EXPECT_EQ(pEvent->Wait(0), QZR_FAIL);
    EXPECT_EQ(pEvent->GetEventHandle(), nullptr);

    ASSERT_EQ(pEvent->Init("ready", false), QZR_OK);
    // The refused call asks for manual reset. The event stays automatic: the unlimited wait below
    // uses up the signal, and the wait after it would block.
    EXPECT_EQ(pEvent->Init("ready", true), QZR_ALREADY_INITIALIZED);
    EXPECT_EQ(pEvent->Wait(0), QZR_WOULD_BLOCK);
    EXPECT_EQ(pEvent->SignalEvent(), QZR_OK);
    EXPECT_EQ(pEvent->Wait(QZ_INFINITE), QZR_OK);
    EXPECT_EQ(pEvent->Wait(0), QZR_WOULD_BLOCK);
    EXPECT_NE(pEvent->GetEventHandle(), nullptr);
    EXPECT_EQ(pEvent->Release(), 0u);
}

TEST(CQZMutexTest, LocksRecursively)
{
    auto* pMutex = new CQZMutex;
    pMutex->AddRef();
    IQZMutex* pAgain = Query<IQZMutex>(pMutex, IID_IQZMutex);
    ASSERT_EQ(pAgain, pMutex);
    EXPECT_EQ(pMutex->Lock(), QZR_OK);
    // The same thread already holds the mutex, so this takes it a second time and two Unlocks
    // follow.
    EXPECT_EQ(pMutex->TryLock(), QZR_OK);
    EXPECT_EQ(pMutex->Unlock(), QZR_OK);
    EXPECT_EQ(pMutex->Unlock(), QZR_OK);
    pAgain->Release();
    EXPECT_EQ(pMutex->Release(), 0u);
}

}  // namespace
