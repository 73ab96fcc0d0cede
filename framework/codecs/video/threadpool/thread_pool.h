// The decoding pool: workers in a ring take one compressed frame each, in stream order; each
// call hands the new frame to the next worker and, once the pipeline is full, collects the
// result of the oldest. The process-wide registry holds up to three pools; the plain functions
// at the end are what the decoder calls, by pool index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/codecs/video/threadpool/growth.h"
#include "framework/codecs/video/threadpool/thread_controller.h"

namespace threadpool {

class CThreadPool {
public:
    CThreadPool() = default;
    virtual ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // count workers, each with a clone of the prototype; false (with its line printed) for a
    // count below 2, a second call, a null prototype or a worker that cannot be made.
    virtual bool Init(IDecoder* prototype, uint32_t count);
    virtual bool IsInitialized() const { return m_initialized; }
    // Stops and joins every worker; true when all stopped.
    virtual bool Free();
    // Hands the relay's request to the next worker; collected says whether the relay then holds
    // the result of the oldest picture in flight.
    virtual bool Decode(IDecoder* relay, bool& collected);
    // Collects the oldest picture in flight without handing over a frame; collected is false
    // when none is in flight.
    bool Drain(IDecoder* relay, bool& collected);
    // Waits for every worker, flushes their decoders and drops the pictures in flight.
    virtual bool Flush();
    virtual int WaitGrowth(CGrowth* growth, uint32_t stage, uint32_t value);
    virtual int NotifyGrowth(CGrowth* growth, uint32_t stage, uint32_t value);
    virtual int ReleaseGrowth(CGrowth* growth);
    virtual CGrowth* AcquireGrowth(CThreadController* controller);
    virtual bool UpdateThread(CThreadController* controller);
    // Waits until every worker but the given one is idle.
    void WaitOthersIdle(CThreadController* controller);

    uint32_t size() const { return uint32_t(m_controllers.size()); }
    uint32_t inFlight() const { return m_inFlight; }
    bool filling() const { return m_filling; }
    CThreadController* controllerAt(uint32_t index) { return m_controllers[index].get(); }

private:
    bool collect(IDecoder* relay);
    void destroyControllers();

    std::vector<std::unique_ptr<CThreadController>> m_controllers;
    CThreadController* m_previous = nullptr;
    uint32_t m_submitIndex = 0;
    uint32_t m_collectIndex = 0;
    uint32_t m_inFlight = 0;
    bool m_filling = true;
    bool m_initialized = false;
};

inline constexpr int kThreadPoolSlots = 3;

// The process-wide table of pools.
class IThreadPool {
public:
    // A new pool in the first free slot: its index, or -1 (with its line printed).
    static int CreateThreadPool();
    static CThreadPool* GetThreadPool(int index);
    // Whether a slot is free now (another thread may take it before a CreateThreadPool).
    static bool hasFreeSlot();
    // Deletes the slot's pool; false (with its line printed) for an empty slot.
    static bool ReleaseThreadPool(int index);
};

}  // namespace threadpool

// What the decoder calls: each forwards to the pool at poolIndex.
bool ThreadPool_Flush(int poolIndex);
bool ThreadPool_UpdateThread(threadpool::CThreadController* controller, int poolIndex);
threadpool::CGrowth* ThreadPool_AcquireGrowth(threadpool::CThreadController* controller, int poolIndex);
int ThreadPool_ReleaseGrowth(threadpool::CGrowth* growth, int poolIndex);
int ThreadPool_NotifyGrowth(threadpool::CGrowth* growth, uint32_t stage, uint32_t value, int poolIndex);
int ThreadPool_WaitGrowth(threadpool::CGrowth* growth, uint32_t stage, uint32_t value, int poolIndex);
void ThreadPool_WaitOthersIdle(threadpool::CThreadController* controller, int poolIndex);
