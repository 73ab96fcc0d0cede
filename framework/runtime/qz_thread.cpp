/*
 * Runs at most one POSIX thread at a time per object and gives each object a message queue that
 * other threads can post to and read. CreateThread starts StartTrampoline, which records the
 * kernel thread id before entering the caller's function, and returns only after that. A nonzero
 * id therefore means a thread still has to be joined, even if its function has already returned.
 * Terminate, or Exit from another thread, joins it and sets the id back to 0. Queue and id share
 * one mutex; the pthread calls sit behind the _thread_ hooks.
 */
#include "framework/runtime/qz_thread.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

uint32_t QZGetCurrentThreadID()
{
    return static_cast<uint32_t>(gettid());
}

QZRESULT QZThread::MakeThread(QZThread*& pThread)
{
    auto* pNew = new (std::nothrow) QZPthreadThread;
    // The constructor cannot return an error, so a missing condition shows only through IsValid.
    // It is reported as out of memory, with pThread set to null.
    if (pNew && !pNew->IsValid()) {
        delete pNew;
        pNew = nullptr;
    }
    pThread = pNew;
    return pNew ? QZR_OK : QZR_OUTOFMEMORY;
}

// Lives on the creator's stack until the new thread has recorded its id.
struct QZUnixThread::StartRecord {
    QZUnixThread* pThread;
    QZThreadProc pfExecFunc;
    void* pArg;
    std::mutex mutex;
    std::condition_variable started;
    bool bStarted = false;
};

QZUnixThread::QZUnixThread()
{
    QZPthreadCondition::MakeCondition(m_pCondition, m_pQueueMutex);
}

QZUnixThread::~QZUnixThread()
{
    delete m_pCondition;
}

void* QZUnixThread::StartTrampoline(void* pArg)
{
    auto* pRecord = static_cast<StartRecord*>(pArg);
    // Copy the fields first: once bStarted is set, CreateThread may return and the record on its
    // stack is gone.
    QZUnixThread* pThread = pRecord->pThread;
    QZThreadProc pfExecFunc = pRecord->pfExecFunc;
    void* pExecArg = pRecord->pArg;
    {
        QZMutexLock lock(pThread->m_pQueueMutex);
        pThread->m_ulThreadId = QZGetCurrentThreadID();
    }
    {
        // Notify under the mutex, so that the creator cannot leave its wait and destroy the record
        // while notify_one still uses it.
        std::lock_guard<std::mutex> lock(pRecord->mutex);
        pRecord->bStarted = true;
        pRecord->started.notify_one();
    }
    return pfExecFunc(pExecArg);
}

QZRESULT QZUnixThread::CreateThread(QZThreadProc pfExecFunc, void* pArg, uint32_t /*ulCreationFlags*/)
{
    {
        QZMutexLock lock(m_pQueueMutex);
        // A thread that has ended but was not joined still counts, because a new one would
        // overwrite the only handle to it.
        if (m_ulThreadId != 0)
            return QZR_UNEXPECTED;
    }
    StartRecord record{this, pfExecFunc, pArg, {}, {}, false};
    if (_thread_create(&StartTrampoline, &record) != 0) {
        QZMutexLock lock(m_pQueueMutex);
        m_ulThreadId = 0;
        return QZR_FAIL;
    }
    std::unique_lock<std::mutex> lock(record.mutex);
    record.started.wait(lock, [&] { return record.bStarted; });
    return QZR_OK;
}

QZRESULT QZUnixThread::Cancel()
{
    uint32_t ulId;
    GetThreadId(ulId);
    if (ulId == 0)
        return QZR_UNEXPECTED;
    // Only requests cancellation. The id stays set, so Terminate is still needed to join the
    // thread.
    _thread_cancel();
    return QZR_OK;
}

// Waits for the thread to end rather than stopping it. A null return value gives QZR_OK; Exit(3)
// inside the thread ends it with pointer value 3 and gives QZR_FAIL, as does a cancelled thread.
QZRESULT QZUnixThread::Terminate()
{
    uint32_t ulId;
    GetThreadId(ulId);
    if (ulId == 0 || ulId == Self())
        return QZR_UNEXPECTED;
    void* pResult = nullptr;
    int rc = _thread_join(&pResult);
    {
        QZMutexLock lock(m_pQueueMutex);
        m_ulThreadId = 0;
    }
    return (rc != 0 || pResult != nullptr) ? QZR_FAIL : QZR_OK;
}

QZRESULT QZUnixThread::YieldTimeSlice()
{
    usleep(1);
    return QZR_OK;
}

QZRESULT QZUnixThread::Exit(uint32_t ulExitCode)
{
    uint32_t ulId;
    GetThreadId(ulId);
    if (ulId == 0)
        return QZR_UNEXPECTED;
    if (ulId == Self()) {
        // Does not return, so the join below runs only for other callers; for them ulExitCode is
        // unused and the join's result is dropped.
        _thread_exit(ulExitCode);
    }
    Terminate();
    return QZR_OK;
}

QZRESULT QZUnixThread::GetThreadId(uint32_t& ulThreadId)
{
    QZMutexLock lock(m_pQueueMutex);
    ulThreadId = m_ulThreadId;
    return QZR_OK;
}

QZRESULT QZUnixThread::PostMessage(QZThreadMessage* pMsg, void* /*pPlatform*/)
{
    if (!pMsg)
        return QZR_OK;
    QZMutexLock lock(m_pQueueMutex);
    try {
        m_queue.push_back(*pMsg);
    } catch (const std::bad_alloc&) {
        return QZR_OUTOFMEMORY;
    }
    m_pCondition->Signal();
    return QZR_OK;
}

QZRESULT QZUnixThread::GetMessage(QZThreadMessage* pMsg, uint32_t /*ulMsgFilterMin*/, uint32_t /*ulMsgFilterMax*/)
{
    if (!pMsg)
        return QZR_OK;
    QZMutexLock lock(m_pQueueMutex);
    // Check again after each wake-up: it may be spurious, or another reader may have emptied the
    // queue first.
    while (m_queue.empty())
        m_pCondition->Wait();
    *pMsg = m_queue.front();
    m_queue.pop_front();
    return QZR_OK;
}

QZRESULT QZUnixThread::PeekMessage(QZThreadMessage* pMsg, uint32_t /*ulMsgFilterMin*/,
                                   uint32_t /*ulMsgFilterMax*/, bool bRemoveMessage)
{
    if (!pMsg)
        return QZR_OK;
    QZMutexLock lock(m_pQueueMutex);
    if (m_queue.empty())
        return QZR_FAIL;
    *pMsg = m_queue.front();
    if (bRemoveMessage)
        m_queue.pop_front();
    return QZR_OK;
}

QZRESULT QZUnixThread::PeekMessageMatching(QZThreadMessage* pMsg, QZThreadMessage* pMatch, bool bRemoveMessage)
{
    if (!pMsg || !pMatch)
        return QZR_OK;
    // A zero word of the pattern matches anything.
    auto matches = [pMatch](const QZThreadMessage& msg) {
        return (pMatch->m_ulMessage == 0 || pMatch->m_ulMessage == msg.m_ulMessage) &&
               (pMatch->m_pParam1 == nullptr || pMatch->m_pParam1 == msg.m_pParam1) &&
               (pMatch->m_pParam2 == nullptr || pMatch->m_pParam2 == msg.m_pParam2) &&
               (pMatch->m_pPlatformSpecific == nullptr || pMatch->m_pPlatformSpecific == msg.m_pPlatformSpecific);
    };
    QZMutexLock lock(m_pQueueMutex);
    // Searches from the front, so the oldest match wins.
    auto it = std::find_if(m_queue.begin(), m_queue.end(), matches);
    if (it == m_queue.end())
        return QZR_FAIL;
    *pMsg = *it;
    if (bRemoveMessage)
        m_queue.erase(it);
    return QZR_OK;
}

QZPthreadThread::~QZPthreadThread()
{
    if (m_bJoinable)
        pthread_detach(m_thread);
}

int QZPthreadThread::_thread_create(QZThreadProc pfStart, void* pArg)
{
    int rc = pthread_create(&m_thread, nullptr, pfStart, pArg);
    m_bJoinable = (rc == 0);
    return rc;
}

void QZPthreadThread::_thread_exit(uint32_t ulExitCode)
{
    pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(ulExitCode)));
}

int QZPthreadThread::_thread_cancel()
{
    return pthread_cancel(m_thread);
}

int QZPthreadThread::_thread_join(void** ppResult)
{
    int rc = pthread_join(m_thread, ppResult);
    // The join uses up the handle; clearing the flag keeps the destructor from detaching it.
    m_bJoinable = false;
    return rc;
}
