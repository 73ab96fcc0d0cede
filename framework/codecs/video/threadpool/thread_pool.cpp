/*
 * Spreads frames over a ring of worker threads and gives the results back in the order the frames
 * came in. Decode fills the worker at m_submitIndex and collect empties the one at m_collectIndex;
 * the two indexes chase each other round the ring, m_inFlight apart. The ring fields have no lock
 * of their own, so Init, Decode, Drain, Flush and Free belong to one controlling thread, while
 * workers signal through their controllers and growths. A mutex guards the table of pools, and the
 * plain functions at the end look a pool up there by index on each call.
 */
#include "framework/codecs/video/threadpool/thread_pool.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

namespace threadpool {

CThreadPool::~CThreadPool() { destroyControllers(); }

void CThreadPool::destroyControllers()
{
    // A worker still running is stopped before its decoder goes.
    for (auto& controller : m_controllers) {
        if (controller && controller->state() != stopping) {
            controller->StopThread();
        }
    }
    m_controllers.clear();
    m_previous = nullptr;
}

bool CThreadPool::Init(IDecoder* prototype, uint32_t count)
{
    if (count < 2) {
        printPoolError("ERROR:[CThreadPool::Init]Thread count less than 2");
        return false;
    }
    if (m_initialized) {
        printPoolError("ERROR:[CThreadPool::Init]Thread pool already initialized");
        return false;
    }
    if (!prototype) {
        printPoolError("ERROR:[CThreadPool::Init]Null decoder");
        return false;
    }
    m_filling = true;
    m_submitIndex = m_collectIndex = m_inFlight = 0;
    m_previous = nullptr;
    // All controllers are made before any thread starts, so a failure in this loop leaves no
    // running worker behind.
    for (uint32_t i = 0; i < count; ++i) {
        auto* controller = new (std::nothrow) CThreadController;
        if (!controller || !controller->valid()) {
            delete controller;
            printPoolError("ERROR:[CThreadPool::Init]Failed to create CThreadController objects");
            destroyControllers();
            return false;
        }
        m_controllers.emplace_back(controller);
    }
    for (auto& controller : m_controllers) {
        controller->decoder.reset(prototype->Clone());
        if (!controller->decoder) {
            printPoolError("ERROR:[CThreadPool::Init]Failed to clone decoder");
            destroyControllers();
            return false;
        }
        // The decoder learns its controller before the thread exists, so it can already report
        // through it in its first Decode.
        controller->decoder->Attach(controller.get());
        if (!controller->StartThread()) {
            destroyControllers();
            return false;
        }
    }
    // Set only once every worker runs; after a failure above it stays false and Init may be called
    // again.
    m_initialized = true;
    return true;
}

bool CThreadPool::collect(IDecoder* relay)
{
    CThreadController& worker = *m_controllers[m_collectIndex];
    if (!worker.decoder) {
        printPoolError("ERROR:No decoder attached to the thread");
        return false;
    }
    // The worker's result is read only once it is idle, since until then its decoder may still be
    // writing it. A stop ends this wait too.
    worker.WaitState(idle, false);
    if (!relay->Update(worker.decoder.get(), IDecoder::kToMain)) {
        printPoolError("ERROR:[CThreadPool::Decode]Failed to update decoder parameters from worker thread");
        return false;
    }
    // Reached only after a successful update; a failed one leaves index and count alone, so a
    // later Drain asks the same worker again.
    m_collectIndex = (m_collectIndex + 1) % size();
    --m_inFlight;
    return true;
}

bool CThreadPool::Decode(IDecoder* relay, bool& collected)
{
    collected = false;
    // This test must come before the ring is used: without workers there is no element at
    // m_submitIndex, and size() is 0, which the modulo below cannot take.
    if (!m_initialized) {
        printPoolError("ERROR:[CThreadPool::Decode]Not initialized yet");
        return false;
    }
    if (!relay) {
        printPoolError("ERROR:[CThreadPool::Decode]Null decoder");
        return false;
    }
    CThreadController& worker = *m_controllers[m_submitIndex];
    if (!worker.decoder) {
        printPoolError("ERROR:[CThreadPool::Decode]No decoder attached to the thread");
        return false;
    }
    // The worker chosen here has had its previous result collected, and collect waited for it to
    // be idle, so its decoder can be changed from this thread.
    if (!worker.decoder->Update(relay, IDecoder::kFromMain)) {
        printPoolError("ERROR:[CThreadPool::Decode]Failed to update decoder parameters from main thread");
        return false;
    }
    if (m_previous) {
        // Waits until the previous worker has left assigned, not until it has finished. If its
        // decoder calls UpdateThread after the header, the two frames decode in parallel from
        // there on; otherwise this lasts until its Decode returns.
        m_previous->WaitState(assigned, true);
        if (!worker.decoder->Update(m_previous->decoder.get(), IDecoder::kFromPrevious)) {
            printPoolError("ERROR:[CThreadPool::Decode]Failed to update decoder status from previous thread");
            return false;
        }
    }
    // This wakes the worker, so it has to follow both updates; set earlier, the worker could
    // decode with half of its parameters.
    worker.SetState(assigned);
    m_previous = &worker;
    m_submitIndex = (m_submitIndex + 1) % size();
    ++m_inFlight;
    // Filling until all but one worker hold a frame; from then on each call collects one.
    if (m_inFlight < size()) {
        // With four workers the first three calls leave 1, 2 and 3 in flight, and m_filling
        // becomes true, true, false. The fourth call reaches 4, skips this branch, and collects
        // worker 0, which brings the count back to 3.
        m_filling = m_inFlight < size() - 1;
        return true;
    }
    m_filling = false;
    if (!collect(relay)) {
        return false;
    }
    collected = true;
    return true;
}

bool CThreadPool::Drain(IDecoder* relay, bool& collected)
{
    collected = false;
    if (!m_initialized || !relay) {
        return false;
    }
    // An empty pipeline is a success with collected false, so a caller can loop until collected
    // stays false and still tell a failure apart.
    if (m_inFlight == 0) {
        return true;
    }
    if (!collect(relay)) {
        return false;
    }
    collected = true;
    return true;
}

bool CThreadPool::Flush()
{
    if (!m_initialized) {
        return false;
    }
    for (auto& controller : m_controllers) {
        // The decoder is flushed from this thread, which is why its worker must be idle first.
        controller->WaitState(idle, false);
        if (controller->decoder) {
            controller->decoder->Flush();
        }
    }
    // Equal indexes and a zero count make the ring empty, so results not yet collected are
    // dropped. Clearing m_previous makes the next frame start without status from a frame before
    // the flush.
    m_submitIndex = m_collectIndex = m_inFlight = 0;
    m_filling = true;
    m_previous = nullptr;
    return true;
}

bool CThreadPool::Free()
{
    bool stopped = true;
    for (auto& controller : m_controllers) {
        // Waiting for idle first lets a frame already assigned finish decoding before the stop;
        // its result is not collected.
        controller->WaitState(idle, false);
        if (!controller->StopThread()) {
            // The text takes 48 characters and a 64-bit id at most 16 hex digits, so the line fits
            // in 96 bytes with its terminator.
            char line[96];
            std::snprintf(line, sizeof line, "ERROR:[CThreadPool::Free]Failed to stop thread #%lx",
                          static_cast<unsigned long>(controller->threadId()));
            printPoolError(line);
            stopped = false;
        }
    }
    m_controllers.clear();
    m_previous = nullptr;
    m_initialized = false;
    return stopped;
}

// This and the two growth methods below use only the growth, not the ring, so they work on a pool
// that was never initialized. A 0 can mean a null growth or the growth's own refusal.
int CThreadPool::WaitGrowth(CGrowth* growth, uint32_t stage, uint32_t value)
{
    if (!growth) {
        printPoolError("ERROR:Null growth");
        return 0;
    }
    return growth->Wait(stage, value);
}

int CThreadPool::NotifyGrowth(CGrowth* growth, uint32_t stage, uint32_t value)
{
    if (!growth) {
        printPoolError("ERROR:[CThreadPool::NotifyGrowthNull growth");
        return 0;
    }
    return growth->Set(stage, value);
}

int CThreadPool::ReleaseGrowth(CGrowth* growth)
{
    if (!growth) {
        printPoolError("ERROR:[CThreadPool::ReleaseGrowth]Null growth");
        return 0;
    }
    // Releasing a growth that is not in use is refused, so a double release shows up here with the
    // growth's index.
    if (!growth->Release()) {
        printPoolError("ERROR:[CThreadPool::ReleaseGrowth]Failed to release growth#" + std::to_string(growth->index));
        return 0;
    }
    return 1;
}

CGrowth* CThreadPool::AcquireGrowth(CThreadController* controller)
{
    if (!controller) {
        printPoolError("ERROR:[CThreadPool::AcquireGrowth]Invalid Thread");
        return nullptr;
    }
    return controller->AssignGrowth();
}

bool CThreadPool::UpdateThread(CThreadController* controller)
{
    if (!controller) {
        printPoolError("ERROR:[CThreadPool::UpdateThread]Invalid Thread");
        return false;
    }
    // Called for a worker still inside Decode, this ends the wait on m_previous in the pool's
    // Decode and lets the next frame start early.
    controller->SetState(headerDone);
    return true;
}

void CThreadPool::WaitOthersIdle(CThreadController* controller)
{
    for (auto& other : m_controllers) {
        // A worker calling this from its own Decode is not idle and would wait for itself forever.
        // A null controller matches no worker, so all of them are waited for.
        if (other.get() != controller) {
            other->WaitState(idle, false);
        }
    }
}

namespace {

// Guards the slots of g_pools, not the pools themselves. A null slot is free, and its position is
// the index callers hold.
std::mutex g_registryMutex;
CThreadPool* g_pools[kThreadPoolSlots] = {};

}  // namespace

int IThreadPool::CreateThreadPool()
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (int i = 0; i < kThreadPoolSlots; ++i) {
        if (!g_pools[i]) {
            g_pools[i] = new (std::nothrow) CThreadPool;
            if (g_pools[i]) {
                return i;
            }
            // A failed allocation gives up at once instead of trying the next slot, and falls
            // through to the same line as a full table.
            break;
        }
    }
    printPoolError("ERROR:[CThreadPool::Create] failed to create new ThreadPool");
    return -1;
}

bool IThreadPool::hasFreeSlot()
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return std::find(std::begin(g_pools), std::end(g_pools), nullptr) != std::end(g_pools);
}

CThreadPool* IThreadPool::GetThreadPool(int index)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // The lock covers only the lookup. The pointer is used after it is dropped, so callers must
    // not release a pool that is still in use.
    return index >= 0 && index < kThreadPoolSlots ? g_pools[index] : nullptr;
}

bool IThreadPool::ReleaseThreadPool(int index)
{
    CThreadPool* pool = nullptr;
    {
        // The lock ends with this block because a worker finishing its frame may call a
        // ThreadPool_ function, which takes the same mutex in GetThreadPool; joining that worker
        // with the mutex held would deadlock.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        if (index >= 0 && index < kThreadPoolSlots) {
            pool = g_pools[index];
        }
        if (!pool) {
            printPoolError("ERROR:[CThreadPool::ReleaseThreadPool] fail to release ThreadPool " + std::to_string(index));
            return false;
        }
    }
    // The pool's workers are joined outside the registry's lock; the slot frees after.
    delete pool;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_pools[index] = nullptr;
    return true;
}

}  // namespace threadpool

using threadpool::CGrowth;
using threadpool::CThreadController;
using threadpool::IThreadPool;

// An index out of range or an empty slot gives false here, and null, 0 or no action in the
// functions below, without printing a line.
bool ThreadPool_Flush(int poolIndex)
{
    threadpool::CThreadPool* pool = IThreadPool::GetThreadPool(poolIndex);
    return pool && pool->Flush();
}

bool ThreadPool_UpdateThread(CThreadController* controller, int poolIndex)
{
    threadpool::CThreadPool* pool = IThreadPool::GetThreadPool(poolIndex);
    return pool && pool->UpdateThread(controller);
}

CGrowth* ThreadPool_AcquireGrowth(CThreadController* controller, int poolIndex)
{
    threadpool::CThreadPool* pool = IThreadPool::GetThreadPool(poolIndex);
    return pool ? pool->AcquireGrowth(controller) : nullptr;
}

int ThreadPool_ReleaseGrowth(CGrowth* growth, int poolIndex)
{
    threadpool::CThreadPool* pool = IThreadPool::GetThreadPool(poolIndex);
    return pool ? pool->ReleaseGrowth(growth) : 0;
}

int ThreadPool_NotifyGrowth(CGrowth* growth, uint32_t stage, uint32_t value, int poolIndex)
{
    threadpool::CThreadPool* pool = IThreadPool::GetThreadPool(poolIndex);
    return pool ? pool->NotifyGrowth(growth, stage, value) : 0;
}

int ThreadPool_WaitGrowth(CGrowth* growth, uint32_t stage, uint32_t value, int poolIndex)
{
    threadpool::CThreadPool* pool = IThreadPool::GetThreadPool(poolIndex);
    return pool ? pool->WaitGrowth(growth, stage, value) : 0;
}

void ThreadPool_WaitOthersIdle(CThreadController* controller, int poolIndex)
{
    if (threadpool::CThreadPool* pool = IThreadPool::GetThreadPool(poolIndex)) {
        pool->WaitOthersIdle(controller);
    }
}
