/*
 * Builds the pool's threads, events and factory on pthread calls. An event's mutex guards the
 * state its conditions touch: Signal changes it and broadcasts, while Test and both waits read it.
 * A condition must therefore not call back into the same event. Each wait sleeps at most once, so
 * a caller that needs the condition to hold loops, as CGrowth::Wait does.
 */
#include "framework/codecs/video/threadpool/pthread_layer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>

namespace threadpool {

bool CPTThread::Create(Function function, void* argument)
{
    if (m_running) {
        return false;
    }
    m_running = pthread_create(&m_id, nullptr, function, argument) == 0;
    return m_running;
}

void CPTThread::Destroy()
{
    // A thread can't join itself, so a call from inside leaves m_running set and the join to a
    // later call from another thread.
    if (!m_running || pthread_equal(m_id, pthread_self())) {
        return;
    }
    pthread_join(m_id, nullptr);
    m_running = false;
}

void CPTThread::Exit(void* code)
{
    if (m_running && pthread_equal(m_id, pthread_self())) {
        pthread_exit(code);
    }
}

CPTCondEvent::CPTCondEvent()
{
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_cond_init(&m_cond, nullptr);
}

CPTCondEvent::~CPTCondEvent()
{
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

int CPTCondEvent::Wait(ICondition& condition)
{
    pthread_mutex_lock(&m_mutex);
    if (!condition.IsTrue()) {
        pthread_cond_wait(&m_cond, &m_mutex);
    }
    pthread_mutex_unlock(&m_mutex);
    return 1;
}

namespace {

// How long a timed wait watches its condition before it sleeps. On a busy machine a thread that
// sleeps may wait milliseconds for a processor once woken, while most of the pool's waits (a
// reference a few rows ahead, a worker's picture header) end within a fraction of that.
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(150);

}  // namespace

int CPTCondEvent::Wait(ICondition& condition, uint64_t microseconds)
{
    const auto spinEnd =
        std::chrono::steady_clock::now() + std::min<std::chrono::microseconds>(kSpinBeforeSleeping,
                                                                                std::chrono::microseconds(microseconds));
    // The test comes before the clock check, so even a zero timeout tests the condition once.
    do {
        if (Test(condition)) {
            return 1;
        }
        for (int i = 0; i < 64; ++i) {
            cpuRelax();
        }
    } while (std::chrono::steady_clock::now() < spinEnd);
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    // With tv_nsec at 600000000, a wait of 2700000 microseconds gives 1300000000 here: tv_sec
    // grows by 2 + 1 and tv_nsec becomes 300000000, under the full second that
    // pthread_cond_timedwait rejects.
    const uint64_t nanoseconds = uint64_t(deadline.tv_nsec) + (microseconds % 1000000) * 1000;
    deadline.tv_sec += time_t(microseconds / 1000000 + nanoseconds / 1000000000);
    deadline.tv_nsec = long(nanoseconds % 1000000000);
    pthread_mutex_lock(&m_mutex);
    int result = 1;
    // A Signal may have come since the last Test; sleeping without this check would miss its
    // broadcast.
    if (!condition.IsTrue()) {
        pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
        result = 0;
    }
    pthread_mutex_unlock(&m_mutex);
    return result;
}

void CPTCondEvent::Signal(ICondition& condition)
{
    pthread_mutex_lock(&m_mutex);
    condition.SetTrue();
    // Waiters may need different values, so all of them wake and test their own condition.
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

bool CPTCondEvent::Test(ICondition& condition)
{
    pthread_mutex_lock(&m_mutex);
    const bool result = condition.IsTrue();
    pthread_mutex_unlock(&m_mutex);
    return result;
}

CThreadUtilFactory& CThreadUtilFactory::GetInstance()
{
    static CPthreadFactory factory;
    return factory;
}

// The caller owns the object; null means memory ran out, which CGrowth::valid reports for its
// event.
CPTThread* CPthreadFactory::CreateThread() { return new (std::nothrow) CPTThread; }
CPTCondEvent* CPthreadFactory::CreateEvent() { return new (std::nothrow) CPTCondEvent; }
CPTMutex* CPthreadFactory::CreateMutex() { return new (std::nothrow) CPTMutex; }

void printPoolError(const std::string& line)
{
    std::puts(line.c_str());
    std::fflush(stdout);
}

}  // namespace threadpool
