// The decoding pool's thread primitives over POSIX threads: a thread that runs one function, an
// event (a mutex with a condition variable) whose waits test a condition under its lock, and a
// mutex, all made by the process-wide factory.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

namespace threadpool {

// A condition an event's waiters test and its signaller makes true, both under the event's lock.
class ICondition {
public:
    virtual ~ICondition() = default;
    virtual bool IsTrue() = 0;
    virtual void SetTrue() = 0;
};

// Runs a function under an event's lock (through Test or Signal) and keeps its answer.
template <typename Function>
class CLockedCall : public ICondition {
public:
    explicit CLockedCall(Function function) : m_function(function) {}
    bool IsTrue() override
    {
        m_result = m_function();
        return true;
    }
    void SetTrue() override { m_result = m_function(); }
    bool result() const { return m_result; }

private:
    Function m_function;
    bool m_result = false;
};

// A short pause for a thread that watches a condition another thread is about to make true.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

class CPTThread {
public:
    using Function = void* (*)(void*);

    CPTThread() = default;
    ~CPTThread() { Destroy(); }
    CPTThread(const CPTThread&) = delete;
    CPTThread& operator=(const CPTThread&) = delete;

    // False when a thread already runs or none can be started.
    bool Create(Function function, void* argument);
    // Joins the thread; nothing when there is none or when called from the thread itself.
    void Destroy();
    // Ends the calling thread when it is this one.
    void Exit(void* code);
    pthread_t GetId() const { return m_id; }

private:
    pthread_t m_id{};
    bool m_running = false;
};

class CPTCondEvent {
public:
    CPTCondEvent();
    ~CPTCondEvent();
    CPTCondEvent(const CPTCondEvent&) = delete;
    CPTCondEvent& operator=(const CPTCondEvent&) = delete;

    // Waits once (no timeout) unless the condition holds; 1.
    int Wait(ICondition& condition);
    // Waits once for at most microseconds unless the condition holds: 1 when it held at the
    // start or came true while the condition was watched (up to 150 microseconds) before
    // sleeping, else 0 (the caller tests again).
    int Wait(ICondition& condition, uint64_t microseconds);
    // Makes the condition true under the lock and wakes every waiter.
    void Signal(ICondition& condition);
    // The condition's value under the lock.
    bool Test(ICondition& condition);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
};

class CPTMutex {
public:
    CPTMutex() { pthread_mutex_init(&m_mutex, nullptr); }
    ~CPTMutex() { pthread_mutex_destroy(&m_mutex); }
    CPTMutex(const CPTMutex&) = delete;
    CPTMutex& operator=(const CPTMutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_mutex); }
    void Unlock() { pthread_mutex_unlock(&m_mutex); }
    // 1 when the lock was taken.
    int TryLock() { return pthread_mutex_trylock(&m_mutex) == 0 ? 1 : 0; }

private:
    pthread_mutex_t m_mutex;
};

class CThreadUtilFactory {
public:
    virtual ~CThreadUtilFactory() = default;
    virtual CPTThread* CreateThread() = 0;
    virtual CPTCondEvent* CreateEvent() = 0;
    virtual CPTMutex* CreateMutex() = 0;

    // The process-wide factory, made on first use.
    static CThreadUtilFactory& GetInstance();
};

class CPthreadFactory : public CThreadUtilFactory {
public:
    CPTThread* CreateThread() override;
    CPTCondEvent* CreateEvent() override;
    CPTMutex* CreateMutex() override;
};

// Writes one pool failure line (a newline is added) to standard output at once.
void printPoolError(const std::string& line);

}  // namespace threadpool
