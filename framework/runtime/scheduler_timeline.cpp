/*
 * Keeps a timeline's flags and interface references, plus a mutex-guarded process-wide table of
 * the timelines now running. Resume enters the object's own address in the table and Pause takes
 * it out. The table holds plain pointers, so the destructor pauses first to leave no entry for a
 * dead object. IsRegistered compares addresses and does not read the timeline it is given.
 */
#include "framework/runtime/scheduler_timeline.h"

#include <mutex>

#include "framework/runtime/qz_ticks.h"

namespace {

// The running timelines, each mapped to itself.
struct TimelineMap {
    std::mutex lock;
    CQZMapPtrToPtr map;
};

TimelineMap& RunningTimelines()
{
    static TimelineMap timelines;
    return timelines;
}

} // namespace

Timeline::~Timeline()
{
    Pause();
    Done();
}

QZRESULT Timeline::Init(IUnknown* pContext, IUnknown* pScheduler)
{
    // Dropping earlier references lets Init be called again; with a null scheduler the object then
    // holds none.
    Done();
    if (!pScheduler)
        return QZR_INVALID_PARAMETER;
    m_pContext = pContext;
    if (m_pContext)
        m_pContext->AddRef();
    pScheduler->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
    pScheduler->QueryInterface(IID_IQZScheduler2, reinterpret_cast<void**>(&m_pScheduler2));
    return QZR_OK;
}

void Timeline::SetStartFlag(bool bSet)
{
    m_ulFlags = bSet ? (m_ulFlags | kStartFlag) : (m_ulFlags & ~kStartFlag);
}

void Timeline::Resume()
{
    m_ulFlags = (m_ulFlags | kRunning) & ~kPaused;
    m_ulResumeTick = GetTickCount();
    TimelineMap& timelines = RunningTimelines();
    std::lock_guard<std::mutex> guard(timelines.lock);
    timelines.map.SetAt(this, this);
}

void Timeline::Pause()
{
    // Without the running flag there is no entry to remove, so the destructor's Pause after an
    // explicit one changes nothing.
    if (!(m_ulFlags & kRunning))
        return;
    m_ulFlags = (m_ulFlags | kPaused) & ~kRunning;
    TimelineMap& timelines = RunningTimelines();
    std::lock_guard<std::mutex> guard(timelines.lock);
    timelines.map.RemoveKey(this);
}

void Timeline::Done()
{
    QZReleaseAndNull(m_pScheduler2);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pContext);
}

bool Timeline::IsRegistered(const Timeline* pTimeline)
{
    TimelineMap& timelines = RunningTimelines();
    std::lock_guard<std::mutex> guard(timelines.lock);
    void* value = nullptr;
    return timelines.map.Lookup(const_cast<Timeline*>(pTimeline), value);
}
