// Platform synchronisation primitives of the framework: recursive mutexes, a do-nothing
// mutex, condition variables timed on the monotonic clock, and events with manual or
// automatic reset. These are plain objects owned by whoever made them; the
// reference-counted wrappers live in qz_thread_objects.h.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

#include "framework/runtime/qz_result.h"

// A mutex. Every real framework mutex is recursive: the holder may lock again and must
// unlock as often.
class QZMutex {
public:
    virtual ~QZMutex() = default;
    virtual QZRESULT Lock() = 0;
    virtual QZRESULT Unlock() = 0;
    // QZR_OK when taken, QZR_FAIL when another thread holds it.
    virtual QZRESULT Trylock() = 0;

    // A new recursive POSIX mutex.
    static QZRESULT MakeMutex(QZMutex*& pMutex);
    // A new mutex that locks nothing.
    static QZRESULT MakeStubMutex(QZMutex*& pMutex);
};

class QZUnixMutex : public QZMutex {
public:
    QZRESULT Lock() override { return _Lock(); }
    QZRESULT Unlock() override { return _Unlock(); }
    QZRESULT Trylock() override { return _TryLock(); }

protected:
    virtual QZRESULT _Lock() = 0;
    virtual QZRESULT _Unlock() = 0;
    virtual QZRESULT _TryLock() = 0;
};

class QZPthreadMutex : public QZUnixMutex {
public:
    QZPthreadMutex();
    ~QZPthreadMutex() override;
    QZPthreadMutex(const QZPthreadMutex&) = delete;
    QZPthreadMutex& operator=(const QZPthreadMutex&) = delete;

    pthread_mutex_t* NativeMutex() { return &m_mutex; }

protected:
    QZRESULT _Lock() override;
    QZRESULT _Unlock() override;
    QZRESULT _TryLock() override;

private:
    pthread_mutex_t m_mutex;
};

// The stub mutex: Lock and Unlock succeed and do nothing, Trylock is not implemented.
class QZGenMutex : public QZMutex {
public:
    QZRESULT Lock() override { return QZR_OK; }
    QZRESULT Unlock() override { return QZR_OK; }
    QZRESULT Trylock() override { return QZR_NOTIMPL; }
};

// Holds a QZMutex locked for the life of the guard.
class QZMutexLock {
public:
    explicit QZMutexLock(QZMutex* pMutex) : m_pMutex(pMutex) { m_pMutex->Lock(); }
    ~QZMutexLock() { m_pMutex->Unlock(); }
    QZMutexLock(const QZMutexLock&) = delete;
    QZMutexLock& operator=(const QZMutexLock&) = delete;

private:
    QZMutex* m_pMutex;
};

// A condition variable with its own recursive mutex, which the waiter holds (locked once)
// around Wait and TimedWait.
class QZUnixCondition {
public:
    virtual ~QZUnixCondition() = default;
    // Waits once; the caller checks its predicate again.
    QZRESULT Wait() { return _Wait(); }
    // QZR_OK when woken, QZR_WOULD_BLOCK when the time ran out, QZR_FAIL otherwise.
    QZRESULT TimedWait(uint32_t ulMilliseconds) { return _TimedWait(ulMilliseconds); }
    QZRESULT Broadcast() { return _Broadcast(); }
    QZRESULT Signal() { return _Signal(); }

protected:
    virtual QZRESULT _Wait() = 0;
    virtual QZRESULT _TimedWait(uint32_t ulMilliseconds) = 0;
    virtual QZRESULT _Broadcast() = 0;
    virtual QZRESULT _Signal() = 0;
};

class QZPthreadCondition : public QZUnixCondition {
public:
    // Makes a condition and its mutex; pMutex is owned by the condition and lives as
    // long as it does.
    static QZRESULT MakeCondition(QZUnixCondition*& pCondition, QZMutex*& pMutex);

    ~QZPthreadCondition() override;
    QZPthreadCondition(const QZPthreadCondition&) = delete;
    QZPthreadCondition& operator=(const QZPthreadCondition&) = delete;

protected:
    QZRESULT _Wait() override;
    QZRESULT _TimedWait(uint32_t ulMilliseconds) override;
    QZRESULT _Broadcast() override;
    QZRESULT _Signal() override;

private:
    QZPthreadCondition();

    QZPthreadMutex m_mutex;
    pthread_cond_t m_cond;
};

// Waits without a time limit.
inline constexpr uint32_t QZ_INFINITE = 0xFFFFFFFF;

class QZEvent {
public:
    virtual ~QZEvent() = default;
    virtual QZRESULT SignalEvent() = 0;
    virtual QZRESULT ResetEvent() = 0;
    virtual void* GetEventHandle() = 0;
    // Waits until the event is signalled or the time (QZ_INFINITE: none) runs out:
    // QZR_OK, QZR_WOULD_BLOCK on time-out, QZR_FAIL on other failures.
    virtual QZRESULT Wait(uint32_t ulMilliseconds) = 0;

    // A new event, not signalled. The name is a label only and may be null.
    static QZRESULT MakeEvent(QZEvent*& pEvent, const char* pszName, bool bManualReset);
};

class QZUnixEvent : public QZEvent {
public:
    QZUnixEvent(const char* pszName, bool bManualReset);
    ~QZUnixEvent() override;
    QZUnixEvent(const QZUnixEvent&) = delete;
    QZUnixEvent& operator=(const QZUnixEvent&) = delete;

    QZRESULT SignalEvent() override;
    QZRESULT ResetEvent() override;
    void* GetEventHandle() override { return m_pCondition; }
    QZRESULT Wait(uint32_t ulMilliseconds) override;

    bool IsValid() const { return m_pCondition != nullptr; }

private:
    // A label only.
    std::string m_strName;
    uint32_t m_bManualReset;
    uint32_t m_bSignalled = 0;
    QZMutex* m_pMutex = nullptr;
    QZUnixCondition* m_pCondition = nullptr;
};
