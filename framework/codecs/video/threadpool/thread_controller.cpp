/*
 * Runs one worker thread that sleeps until its state becomes assigned, decodes a frame, then
 * passes through headerDone back to idle. Other threads drive it with SetState and WaitState,
 * which share one event with the reads of the state and the stop flag. The decoder must be set
 * before the first SetState(assigned), because run calls it without a null check.
 */
#include "framework/codecs/video/threadpool/thread_controller.h"

#include <new>

namespace threadpool {

namespace {

// A field's value read under the event's lock.
template <typename T>
T readUnder(CPTCondEvent& event, const T& field)
{
    T value{};
    // The copy is made inside the call handed to Test, so the caller gets a snapshot that may be
    // out of date by the time it is used.
    auto read = [&] {
        value = field;
        return true;
    };
    CLockedCall<decltype(read)> probe(read);
    event.Test(probe);
    return value;
}

}  // namespace

CThreadController::CThreadController(uint32_t growthCount)
    : m_growthCount(growthCount),
      m_thread(CThreadUtilFactory::GetInstance().CreateThread()),
      m_event(CThreadUtilFactory::GetInstance().CreateEvent())
{
    m_growths.reserve(growthCount);
    for (uint32_t i = 0; i < growthCount; ++i) {
        // A failed allocation ends the loop with fewer growths than m_growthCount, which valid()
        // detects. The reserve above keeps emplace_back from reallocating while the raw pointer
        // has no owner.
        auto* growth = new (std::nothrow) CGrowth;
        if (!growth) {
            break;
        }
        growth->index = i;
        m_growths.emplace_back(growth);
    }
}

CThreadController::~CThreadController()
{
    if (m_thread) {
        m_thread->Destroy();
    }
}

bool CThreadController::valid() const
{
    if (!m_event || m_growths.size() != m_growthCount) {
        return false;
    }
    for (const auto& growth : m_growths) {
        if (!growth->valid()) {
            return false;
        }
    }
    return true;
}

void* CThreadController::run(void* self)
{
    auto& controller = *static_cast<CThreadController*>(self);
    while (!controller.stopRequested()) {
        controller.WaitState(assigned, false);
        // WaitState also returns on a stop, so without this second test the worker would decode a
        // frame that was not assigned.
        if (controller.stopRequested()) {
            break;
        }
        controller.decoder->Decode();
        // The decoder may already have reported headerDone during Decode, through the pool's
        // UpdateThread.
        if (controller.state() != headerDone) {
            controller.SetState(headerDone);
        }
        controller.SetState(idle);
    }
    return nullptr;
}

bool CThreadController::StartThread()
{
    if (!m_thread) {
        printPoolError("ERROR:[CThreadController::StartThread]Null thread");
        return false;
    }
    if (!m_thread->Create(&CThreadController::run, this)) {
        printPoolError("ERROR:[CThreadController::StartThread]Failed to create thread");
        return false;
    }
    return true;
}

bool CThreadController::StopThread()
{
    if (!m_thread) {
        printPoolError("ERROR:[CThreadController::StopThread]Null thread");
        return false;
    }
    // A worker in the middle of Decode still overwrites this state with headerDone and idle; the
    // separate stop flag survives that and ends its loop.
    SetState(stopping);
    m_thread->Destroy();
    return true;
}

int CThreadController::WaitState(eThreadState wanted, bool negate)
{
    CStateChecker checker(*this, wanted, negate);
    // A zero answer only starts another wait. The result is 1 for a stop as well, so a caller that
    // cares must ask stopRequested.
    while (m_event->Wait(checker, kStateWaitMicroseconds) == 0) {
    }
    return 1;
}

void CThreadController::SetState(eThreadState newState)
{
    CStateChecker checker(*this, newState, false);
    m_event->Signal(checker);
}

CGrowth* CThreadController::AssignGrowth()
{
    // The controller keeps ownership; the pointer handed out is good only as long as the
    // controller lives.
    for (const auto& growth : m_growths) {
        if (growth->TryAcquire()) {
            return growth.get();
        }
    }
    return nullptr;
}

eThreadState CThreadController::state() { return readUnder(*m_event, m_state); }

bool CThreadController::stopRequested() { return readUnder(*m_event, m_stopRequested); }

}  // namespace threadpool
