/*
 * Implements the mutexes, condition variable and events on top of POSIX threads. An event is a
 * flag guarded by the mutex inside its condition: signalling sets the flag and wakes waiters, and
 * waiting loops until the flag is set or the deadline passes. Factories allocate without throwing
 * and report failure through the result code and a null pointer.
 */
#include "framework/runtime/qz_sync.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <new>

QZRESULT QZMutex::MakeMutex(QZMutex*& pMutex)
{
    pMutex = new (std::nothrow) QZPthreadMutex;
    return pMutex ? QZR_OK : QZR_OUTOFMEMORY;
}

QZRESULT QZMutex::MakeStubMutex(QZMutex*& pMutex)
{
    pMutex = new (std::nothrow) QZGenMutex;
    return pMutex ? QZR_OK : QZR_OUTOFMEMORY;
}

QZPthreadMutex::QZPthreadMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Lets the holding thread lock again. The type must be set before pthread_mutex_init, which
    // reads the attributes; afterwards they can be destroyed.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

QZPthreadMutex::~QZPthreadMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

QZRESULT QZPthreadMutex::_Lock()
{
    return pthread_mutex_lock(&m_mutex) == 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT QZPthreadMutex::_Unlock()
{
    return pthread_mutex_unlock(&m_mutex) == 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT QZPthreadMutex::_TryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT QZPthreadCondition::MakeCondition(QZUnixCondition*& pCondition, QZMutex*& pMutex)
{
    auto* pNew = new (std::nothrow) QZPthreadCondition;
    pCondition = pNew;
    pMutex = pNew ? &pNew->m_mutex : nullptr;
    return pNew ? QZR_OK : QZR_OUTOFMEMORY;
}

QZPthreadCondition::QZPthreadCondition()
{
    // Deadlines are taken from the monotonic clock so that setting the wall clock
    // neither fires nor stalls a timed wait.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
}

QZPthreadCondition::~QZPthreadCondition()
{
    pthread_cond_destroy(&m_cond);
}

// The wait gives up only one level of the recursive mutex. If the caller held it twice, it would
// stay locked during the wait and no signaller could get in.
QZRESULT QZPthreadCondition::_Wait()
{
    return pthread_cond_wait(&m_cond, m_mutex.NativeMutex()) == 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT QZPthreadCondition::_TimedWait(uint32_t ulMilliseconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ulMilliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(ulMilliseconds % 1000) * 1000000L;
    // The nanoseconds must stay below one second or the wait is rejected. For 1500 ms at .7 s,
    // 700000000 + 500000000 carries one second and leaves 200000000. Both parts are below a
    // second, so one carry is enough.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc = pthread_cond_timedwait(&m_cond, m_mutex.NativeMutex(), &deadline);
    if (rc == 0)
        return QZR_OK;
    return rc == ETIMEDOUT ? QZR_WOULD_BLOCK : QZR_FAIL;
}

QZRESULT QZPthreadCondition::_Broadcast()
{
    pthread_cond_broadcast(&m_cond);
    return QZR_OK;
}

QZRESULT QZPthreadCondition::_Signal()
{
    pthread_cond_signal(&m_cond);
    return QZR_OK;
}

QZRESULT QZEvent::MakeEvent(QZEvent*& pEvent, const char* pszName, bool bManualReset)
{
    auto* pNew = new (std::nothrow) QZUnixEvent(pszName, bManualReset);
    // The constructor cannot return a result, so a failed condition shows up as a null pointer
    // here.
    if (pNew && !pNew->IsValid()) {
        delete pNew;
        pNew = nullptr;
    }
    pEvent = pNew;
    return pNew ? QZR_OK : QZR_OUTOFMEMORY;
}

QZUnixEvent::QZUnixEvent(const char* pszName, bool bManualReset)
    : m_strName(pszName ? pszName : ""), m_bManualReset(bManualReset ? 1 : 0)
{
    QZPthreadCondition::MakeCondition(m_pCondition, m_pMutex);
}

QZUnixEvent::~QZUnixEvent()
{
    // The mutex is a member of the condition and goes with it, so m_pMutex must not be deleted.
    delete m_pCondition;
}

QZRESULT QZUnixEvent::SignalEvent()
{
    // Setting the flag under the mutex keeps a signal from falling between a waiter's check and
    // its sleep.
    QZMutexLock lock(m_pMutex);
    m_bSignalled = 1;
    // A manual-reset signal releases all waiters; an automatic one can satisfy only one, so one is
    // woken.
    return m_bManualReset ? m_pCondition->Broadcast() : m_pCondition->Signal();
}

QZRESULT QZUnixEvent::ResetEvent()
{
    QZMutexLock lock(m_pMutex);
    m_bSignalled = 0;
    return QZR_OK;
}

QZRESULT QZUnixEvent::Wait(uint32_t ulMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    // Taken before locking, so time spent getting the mutex counts too.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ulMilliseconds);
    QZMutexLock lock(m_pMutex);
    // A wake-up without a signal (spurious, or another waiter took an automatic-reset
    // signal first) waits again for what is left of the time.
    while (!m_bSignalled) {
        QZRESULT res;
        if (ulMilliseconds == QZ_INFINITE) {
            res = m_pCondition->Wait();
        } else {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return QZR_WOULD_BLOCK;
            // Rounded up so that the wait never ends before the deadline.
            const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            res = m_pCondition->TimedWait(static_cast<uint32_t>(leftMs));
        }
        // A time-out is not returned here: the flag is checked once more, so a signal arriving at
        // the last moment still counts.
        if (res == QZR_FAIL)
            return res;
    }
    // Cleared while the mutex is still held, so one automatic-reset signal lets exactly one waiter
    // through.
    if (!m_bManualReset)
        m_bSignalled = 0;
    return QZR_OK;
}
