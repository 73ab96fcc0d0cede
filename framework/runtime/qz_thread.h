// Platform threads of the framework: POSIX threads, each with a message queue. These are
// plain objects owned by whoever made them; the reference-counted wrapper CQZThread lives
// in qz_thread_objects.h.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <deque>

#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_sync.h"

// A queued message: id, two parameters and a platform word. Messages are copied on
// posting and on receipt; the parameters are pointer-sized because callers pass pointers.
struct QZThreadMessage {
    uint32_t m_ulMessage = 0;
    void* m_pParam1 = nullptr;
    void* m_pParam2 = nullptr;
    void* m_pPlatformSpecific = nullptr;
};

// Stops a timer thread.
inline constexpr uint32_t QZ_MSG_STOP_TIMER = 200;

using QZThreadProc = void* (*)(void* pArg);

// The calling thread's id: its kernel thread id, never 0.
uint32_t QZGetCurrentThreadID();

class QZThread {
public:
    virtual ~QZThread() = default;

    virtual QZRESULT CreateThread(QZThreadProc pfExecFunc, void* pArg, uint32_t ulCreationFlags) = 0;
    virtual QZRESULT Suspend() = 0;
    virtual QZRESULT Resume() = 0;
    virtual QZRESULT Cancel() { return QZR_NOTIMPL; }
    virtual QZRESULT Terminate() { return QZR_NOTIMPL; }
    virtual QZRESULT SetPriority(uint32_t ulPriority) = 0;
    virtual QZRESULT GetPriority(uint32_t& ulPriority) = 0;
    virtual QZRESULT YieldTimeSlice() = 0;
    virtual QZRESULT Exit(uint32_t ulExitCode) = 0;
    virtual QZRESULT GetThreadId(uint32_t& ulThreadId) = 0;
    virtual void SetThreadName(const char* /*pszName*/) {}
    virtual QZRESULT PostMessage(QZThreadMessage* pMsg, void* pPlatform = nullptr) = 0;
    virtual QZRESULT GetMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax) = 0;
    virtual QZRESULT PeekMessage(QZThreadMessage* /*pMsg*/, uint32_t /*ulMsgFilterMin*/,
                                 uint32_t /*ulMsgFilterMax*/, bool /*bRemoveMessage*/)
    {
        return QZR_NOTIMPL;
    }
    virtual QZRESULT PeekMessageMatching(QZThreadMessage* /*pMsg*/, QZThreadMessage* /*pMatch*/,
                                         bool /*bRemoveMessage*/)
    {
        return QZR_NOTIMPL;
    }
    virtual QZRESULT DispatchMessage(QZThreadMessage* pMsg) = 0;

    // A new platform thread object with no thread running.
    static QZRESULT MakeThread(QZThread*& pThread);
};

// The message queue and thread id shared by the Unix threads.
class QZUnixThread : public QZThread {
public:
    ~QZUnixThread() override;

    QZRESULT CreateThread(QZThreadProc pfExecFunc, void* pArg, uint32_t ulCreationFlags) override;
    QZRESULT Suspend() override { return QZR_FAIL; }
    QZRESULT Resume() override { return QZR_FAIL; }
    QZRESULT Cancel() override;
    QZRESULT Terminate() override;
    QZRESULT SetPriority(uint32_t) override { return QZR_OK; }
    QZRESULT GetPriority(uint32_t&) override { return QZR_OK; }
    QZRESULT YieldTimeSlice() override;
    QZRESULT Exit(uint32_t ulExitCode) override;
    QZRESULT GetThreadId(uint32_t& ulThreadId) override;
    QZRESULT PostMessage(QZThreadMessage* pMsg, void* pPlatform = nullptr) override;
    QZRESULT GetMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax) override;
    QZRESULT PeekMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax,
                         bool bRemoveMessage) override;
    QZRESULT PeekMessageMatching(QZThreadMessage* pMsg, QZThreadMessage* pMatch, bool bRemoveMessage) override;
    QZRESULT DispatchMessage(QZThreadMessage*) override { return QZR_FAIL; }
    virtual uint32_t Self() { return QZGetCurrentThreadID(); }

    static uint32_t GetCurrentThreadID() { return QZGetCurrentThreadID(); }

    // The QZR_OUTOFMEMORY result when the queue or its condition could not be made.
    bool IsValid() const { return m_pCondition != nullptr; }

protected:
    QZUnixThread();

    // 0 on success, an errno value otherwise; the new thread starts in pfStart.
    virtual int _thread_create(QZThreadProc pfStart, void* pArg) = 0;
    [[noreturn]] virtual void _thread_exit(uint32_t ulExitCode) = 0;
    virtual int _thread_cancel() = 0;
    // Joins the thread and gives its return value.
    virtual int _thread_join(void** ppResult) = 0;

private:
    struct StartRecord;
    static void* StartTrampoline(void* pArg);

    // Guarded by m_pQueueMutex.
    uint32_t m_ulThreadId = 0;
    std::deque<QZThreadMessage> m_queue;
    QZUnixCondition* m_pCondition = nullptr;
    QZMutex* m_pQueueMutex = nullptr;
};

class QZPthreadThread : public QZUnixThread {
public:
    QZPthreadThread() = default;
    // Does not stop a running thread; one that was never joined is detached so that its
    // resources go when it ends.
    ~QZPthreadThread() override;

protected:
    int _thread_create(QZThreadProc pfStart, void* pArg) override;
    [[noreturn]] void _thread_exit(uint32_t ulExitCode) override;
    int _thread_cancel() override;
    int _thread_join(void** ppResult) override;

private:
    pthread_t m_thread{};
    bool m_bJoinable = false;
};
