/*
 * Files callbacks by due time and runs them in passes. Enter puts an entry in its queue and
 * shortens that queue's countdown; OnTimeSync later advances the clock, runs the queues whose
 * countdown has run out and computes the countdowns anew. An interrupt timer, when enabled, and a
 * timeline are set up at each start and shut down in StopScheduler. An engine loop can sleep in
 * WaitForNextEvent, which entries and finished callbacks cut short. Timer calls that start or
 * stop, event signals and callbacks happen with the queue mutex released.
 */
#include "framework/runtime/qz_scheduler.h"

#include <algorithm>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_thread.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_wall_clock.h"
#include "framework/runtime/scheduler_timeline.h"
#include "framework/runtime/scheduler_timer.h"

namespace {

// Stands for "no entry queued"; MsUntil stops one below it, so a real distance can't be mistaken
// for it.
constexpr uint32_t kNoDueTime = 0xFFFFFFFF;
// Repeat passes over immediate work stop after this many callbacks.
constexpr uint32_t kImmediateRepeatLimit = 100;

// Zero seconds and zero microseconds is the due time Enter gives to work with no delay. It sorts
// ahead of any wall clock time, so such an entry shows up as a queue's earliest.
bool IsImmediate(Timeval t)
{
    return t.tv_sec == 0 && t.tv_usec == 0;
}

// Carries whole seconds over so that tv_usec stays below 1000000: {10, 999000} plus 5 ms gives
// 1004000 microseconds, hence {11, 4000}. The 64-bit sum keeps a large ulMs from overflowing.
Timeval AddMilliseconds(Timeval t, uint32_t ulMs)
{
    int64_t micros = static_cast<int64_t>(t.tv_usec) + static_cast<int64_t>(ulMs) * 1000;
    t.tv_sec = static_cast<int32_t>(t.tv_sec + micros / 1000000);
    t.tv_usec = static_cast<int32_t>(micros % 1000000);
    return t;
}

// Signed, and negative when t1 lies before t0. From {1, 900000} to {2, 100000} it is 1000000 -
// 800000 = 200000.
int64_t MicrosBetween(Timeval t0, Timeval t1)
{
    return (static_cast<int64_t>(t1.tv_sec) - t0.tv_sec) * 1000000 + (static_cast<int64_t>(t1.tv_usec) - t0.tv_usec);
}

} // namespace

// Holds the queue mutex for a scope.
class QZScheduler::Lock {
public:
    // The mutex must not be null. The bare blocks around a Lock in the methods below end the hold
    // before timers, events or callbacks are called.
    explicit Lock(IQZMutex* pMutex) : m_pMutex(pMutex) { m_pMutex->Lock(); }
    ~Lock() { m_pMutex->Unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    IQZMutex* m_pMutex;
};

// The context is kept without taking a reference, and later starts use it again, so it must
// outlive the scheduler.
QZScheduler::QZScheduler(IUnknown* pContext) : m_pContext(pContext)
{
    // One id table and one mutex serve all three queues; Remove relies on this when it looks for a
    // handle in queue after queue.
    m_pIds = new CQZID(100, 51);
    CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pQueueMutex), pContext);
    for (ClientPQ*& queue : m_pQueues)
        queue = new ClientPQ(pContext, m_pIds, m_pQueueMutex);
    // An event that can't be initialised is dropped. Callbacks still run without it, but
    // WaitForNextEvent then answers QZR_FAIL.
    if (QZ_SUCCEEDED(CreateInstanceCCF(IID_IQZEvent, reinterpret_cast<void**>(&m_pWaitEvent), pContext)) &&
        m_pWaitEvent && QZ_FAILED(m_pWaitEvent->Init("Scheduler_Wait", false)))
        QZReleaseAndNull(m_pWaitEvent);
    ReadPrefUINT32(pContext, "SchedulerMinimumGranularity", m_ulMinGranularity);
    m_ulGranularity = m_ulMinGranularity;
    int32_t micros = 0;
    QZGetWallClockTime(m_current.tv_sec, micros);
    m_current.tv_usec = micros;
    m_ulLastTick = GetTickCount();
    m_ulOwnerThread = QZGetCurrentThreadID();
    for (uint32_t& countdown : m_ulCountdown)
        countdown = m_ulGranularity;
}

QZScheduler::~QZScheduler()
{
    // Comes first so that the timer and the timeline are stopped before the queues they lead to
    // are deleted. The id table and the mutex go after the queues, which were built on them.
    StopScheduler();
    delete m_pTimeline;
    for (ClientPQ*& queue : m_pQueues) {
        delete queue;
        queue = nullptr;
    }
    delete m_pIds;
    QZReleaseAndNull(m_pQueueMutex);
    QZReleaseAndNull(m_pWaitEvent);
    QZReleaseAndNull(m_pExternalWaitEvent);
    QZReleaseAndNull(m_pExternalMutex);
}

QZRESULT QZScheduler::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZScheduler),
        QZ_QI_ENTRY(IQZScheduler2),
        QZ_QI_ENTRY(IQZSchedulerWaitEvent),
        QZ_QI_UNKNOWN_ENTRY(IQZScheduler),
    };
    return QIFind(entries, iid, out);
}

// Rounds down to whole milliseconds: 1999 microseconds give 1, and an immediate entry gives 0
// because its due time lies far before the clock.
uint32_t QZScheduler::MsUntil(Timeval t0, Timeval t1)
{
    int64_t micros = MicrosBetween(t0, t1);
    if (micros <= 0)
        return 0;
    return static_cast<uint32_t>(std::min<int64_t>(micros / 1000, kNoDueTime - 1));
}

// Call with the queue mutex held. An empty queue gets one granularity, so it is looked at again
// after that time and _Execute returns at once if it is still empty.
uint32_t QZScheduler::CountdownOf(ClientPQ* pQueue)
{
    return pQueue->m_ulCount == 0 ? m_ulGranularity : MsUntil(m_current, pQueue->m_earliest);
}

uint32_t QZScheduler::RelativeEnter(IQZCallback* pCallback, uint32_t ulMs)
{
    return Enter(pCallback, nullptr, ulMs);
}

uint32_t QZScheduler::AbsoluteEnter(IQZCallback* pCallback, QZTimeval tVal)
{
    Timeval due{tVal.tv_sec, tVal.tv_usec};
    return Enter(pCallback, &due, 0);
}

// Returns the handle for Remove, or 0 for a null callback. The interrupt-safe question is asked
// first, so a callback that answers yes to both goes to the interrupt-safe queue.
uint32_t QZScheduler::Enter(IQZCallback* pCallback, const Timeval* pDue, uint32_t ulMs)
{
    if (!pCallback)
        return 0;
    int queueIndex = SYSTEM;
    IQZInterruptSafe* safe = nullptr;
    IQZInterruptOnly* only = nullptr;
    if (pCallback->QueryInterface(IID_IQZInterruptSafe, reinterpret_cast<void**>(&safe)) == QZR_OK && safe &&
        safe->IsInterruptSafe()) {
        queueIndex = INTERRUPT_SAFE;
    } else if (pCallback->QueryInterface(IID_IQZInterruptOnly, reinterpret_cast<void**>(&only)) == QZR_OK &&
               only && only->IsInterruptOnly()) {
        queueIndex = INTERRUPT_ONLY;
    }

    ClientPQ* queue = m_pQueues[queueIndex];
    IQZEvent* waitEvent = nullptr;
    IQZEvent* externalEvent = nullptr;
    uint32_t handle;
    {
        Lock lock(m_pQueueMutex);
        // Stays zero when no due time and no delay are given, which makes the entry immediate. A
        // delay counts from m_current, the clock as the last pass or start left it.
        Timeval due{0, 0};
        if (pDue)
            due = *pDue;
        else if (ulMs != 0)
            due = AddMilliseconds(m_current, ulMs);
        handle = queue->enter_locked(due, pCallback);
        // Lets the next pass notice the new entry: for an immediate one the countdown becomes 0,
        // and the queue is due however little time has passed.
        m_ulCountdown[queueIndex] = CountdownOf(queue);
        if (m_bWaiting)
            waitEvent = m_pWaitEvent;
        externalEvent = m_pExternalWaitEvent;
    }
    QZReleaseAndNull(safe);
    QZReleaseAndNull(only);
    // m_bWake is left alone here, so a sleeper in WaitForNextEvent only works out its due time
    // again and may go on sleeping.
    if (waitEvent)
        waitEvent->SignalEvent();
    if (externalEvent)
        externalEvent->SignalEvent();
    return handle;
}

// Answers QZR_OK whether or not the handle was found. Countdowns are not touched, so a queue may
// come due for an entry already gone; the end of that pass sets them right.
QZRESULT QZScheduler::Remove(uint32_t ulHandle)
{
    if (!m_pQueues[INTERRUPT_SAFE]->removeifexists(ulHandle) &&
        !m_pQueues[INTERRUPT_ONLY]->removeifexists(ulHandle))
        m_pQueues[SYSTEM]->remove(ulHandle);
    return QZR_OK;
}

// Ticks since the last pass or start are not added.
QZTimeval QZScheduler::GetCurrentSchedulerTime()
{
    Lock lock(m_pQueueMutex);
    return QZTimeval{m_current.tv_sec, m_current.tv_usec};
}

QZRESULT QZScheduler::StartScheduler()
{
    return StartSchedulerImplementation(false);
}

// Stops first, so a restart builds a fresh timer and picks up the current interrupt setting.
// Queued entries keep their due times while the clock is set to the wall clock again.
QZRESULT QZScheduler::StartSchedulerImplementation(bool bStartFlag)
{
    StopScheduler();
    QZRESULT result = QZR_OK;
    CAsyncTimer* timer = nullptr;
    {
        Lock lock(m_pQueueMutex);
        int32_t micros = 0;
        QZGetWallClockTime(m_current.tv_sec, micros);
        m_current.tv_usec = micros;
        m_ulLastTick = GetTickCount();
        m_ulGranularity = m_ulMinGranularity;
        if (m_bInterruptEnabled) {
            if (!m_pInterruptTimer)
                m_pInterruptTimer = new CAsyncTimer(m_pContext, this);
            m_pInterruptTimer->SetGranularity(m_ulMinGranularity);
            timer = m_pInterruptTimer;
        }
    }
    if (timer) {
        result = timer->Start();
        // A timer that fails to start doesn't hold up the rest: the timeline is still set up and
        // resumed, and the failure is only reported in the result. The member is cleared under the
        // mutex before the delete because IsAtInterruptTime and NotifyPlayState use it under that
        // mutex.
        if (QZ_FAILED(result)) {
            {
                Lock lock(m_pQueueMutex);
                m_pInterruptTimer = nullptr;
            }
            delete timer;
        }
    }
    if (!m_pTimeline)
        m_pTimeline = new Timeline;
    m_pTimeline->Init(m_pContext, static_cast<IQZScheduler*>(this));
    m_pTimeline->SetStartTime(0);
    m_pTimeline->SetGranularity(m_ulMinGranularity);
    m_pTimeline->SetStartFlag(bStartFlag);
    m_pTimeline->Resume();
    return result;
}

// Does nothing when nothing was started. The timeline object is kept for the next start, which
// initialises it again.
QZRESULT QZScheduler::StopScheduler()
{
    CAsyncTimer* timer;
    {
        Lock lock(m_pQueueMutex);
        timer = m_pInterruptTimer;
    }
    if (timer) {
        // Called without the queue mutex, so that a pass on the timer thread that still needs the
        // mutex can finish.
        timer->Stop();
        {
            Lock lock(m_pQueueMutex);
            m_pInterruptTimer = nullptr;
        }
        delete timer;
    }
    if (m_pTimeline) {
        m_pTimeline->Pause();
        m_pTimeline->Done();
    }
    return QZR_OK;
}

QZRESULT QZScheduler::OnTimeSync(bool bAtInterrupt)
{
    IQZMutex* external;
    {
        Lock lock(m_pQueueMutex);
        external = m_pExternalMutex;
    }
    // Taken before the guard below, so with a mutex set a second thread waits for its turn and
    // then runs its own pass instead of skipping it. The order is external mutex first, queue
    // mutex second.
    if (external)
        external->Lock();
    // Keeps passes from nesting: a call made while a pass runs, such as from a callback, skips the
    // work and still returns QZR_OK.
    if (m_bInTimeSync.exchange(1) == 0) {
        ExecuteCurrentFunctions(bAtInterrupt);
        m_bInTimeSync.store(0);
    }
    if (external)
        external->Unlock();
    return QZR_OK;
}

// Call with the queue mutex held. A true result with no queue marked due means an earliest entry
// has changed since last noted; the pass then runs no callbacks but refreshes the countdowns.
bool QZScheduler::UpdateCurrentTime(bool bAtInterrupt, bool (&due)[QUEUE_COUNT])
{
    uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    uint32_t elapsed = now - m_ulLastTick;
    // With a countdown of 5, a pass after 3 ms leaves 2; another 3 ms later 2 is not above 3 and
    // the queue is due. The spent countdown is left as it is, since the end of the pass replaces
    // it.
    auto countDown = [&](int index) {
        if (m_ulCountdown[index] > elapsed)
            m_ulCountdown[index] -= elapsed;
        else
            due[index] = true;
    };
    countDown(INTERRUPT_SAFE);
    countDown(bAtInterrupt ? INTERRUPT_ONLY : SYSTEM);
    m_current = AddMilliseconds(m_current, elapsed);
    m_ulLastTick = now;
    if (due[SYSTEM] || due[INTERRUPT_SAFE] || due[INTERRUPT_ONLY])
        return true;
    bool changed = false;
    for (int i = 0; i < QUEUE_COUNT; ++i) {
        if (m_pQueues[i]->m_ulCount != 0 && !(m_pQueues[i]->m_earliest == m_lastEarliest[i])) {
            m_lastEarliest[i] = m_pQueues[i]->m_earliest;
            changed = true;
        }
    }
    return changed;
}

void QZScheduler::ExecuteCurrentFunctions(bool bAtInterrupt)
{
    bool due[QUEUE_COUNT] = {};
    Timeval now;
    {
        Lock lock(m_pQueueMutex);
        if (!UpdateCurrentTime(bAtInterrupt, due))
            return;
        // Taken once, so the queues of this pass are all run against the same time.
        now = m_current;
    }
    bool pending[QUEUE_COUNT] = {};
    uint32_t ranSystem = 0;
    for (int index : {INTERRUPT_SAFE, INTERRUPT_ONLY, SYSTEM}) {
        if (due[index]) {
            uint32_t ran = _Execute(m_pQueues[index], now, pending[index]);
            if (index == SYSTEM)
                ranSystem = ran;
        }
    }
    Lock lock(m_pQueueMutex);
    // Goes before the countdowns are computed, because CountdownOf uses the granularity for empty
    // queues.
    if (ranSystem > 0)
        AdaptGranularity();
    m_bImmediatesPending = pending[SYSTEM] || pending[INTERRUPT_SAFE] || pending[INTERRUPT_ONLY];
    for (int i = 0; i < QUEUE_COUNT; ++i)
        m_ulCountdown[i] = CountdownOf(m_pQueues[i]);
}

// Runs the queue once, then again as long as its head is immediate, so work entered by callbacks
// with no delay needn't wait for the next pass. Returns the number of callbacks run.
uint32_t QZScheduler::_Execute(ClientPQ* pQueue, Timeval now, bool& bImmediatesPending)
{
    {
        Lock lock(m_pQueueMutex);
        if (pQueue->m_ulCount == 0)
            return 0;
    }
    uint32_t total = pQueue->execute(now);
    if (total > 0)
        SignalAfterExecution();
    uint32_t repeats = 0;
    for (;;) {
        bool immediate;
        {
            Lock lock(m_pQueueMutex);
            immediate = pQueue->m_ulCount != 0 && IsImmediate(pQueue->m_earliest);
        }
        if (!immediate) {
            bImmediatesPending = false;
            break;
        }
        bImmediatesPending = true;
        // Keeps callbacks that re-enter themselves from holding the pass forever. If each repeat
        // runs one callback, the loop ends after 100 repeats with bImmediatesPending left true.
        // The first run above doesn't count.
        if (repeats >= kImmediateRepeatLimit)
            break;
        uint32_t ran = pQueue->execute(now);
        repeats += ran;
        total += ran;
        if (ran > 0)
            SignalAfterExecution();
    }
    return total;
}

void QZScheduler::SignalAfterExecution()
{
    IQZEvent* waitEvent = nullptr;
    IQZEvent* externalEvent;
    {
        Lock lock(m_pQueueMutex);
        if (m_bWaiting) {
            // Tells WaitForNextEvent to return even if nothing is due yet, unlike the plain signal
            // sent by Enter.
            m_bWake = true;
            waitEvent = m_pWaitEvent;
        }
        externalEvent = m_pExternalWaitEvent;
    }
    if (waitEvent)
        waitEvent->SignalEvent();
    if (externalEvent)
        externalEvent->SignalEvent();
}

// Call with the queue mutex held. Shortens the tick when the next system entry falls well inside
// it, and restores the minimum setting once the system queue is empty. With the default of 5 ms
// neither branch changes anything.
void QZScheduler::AdaptGranularity()
{
    ClientPQ* system = m_pQueues[SYSTEM];
    if (system->m_ulCount == 0) {
        if (m_ulGranularity < m_ulMinGranularity && m_ulMinGranularity - m_ulGranularity > 4)
            SetGranularity(m_ulMinGranularity);
        return;
    }
    if (m_ulGranularity < 6)
        return;
    int64_t d = MicrosBetween(m_current, system->m_earliest) / 1000;
    // Changes of less than 5 ms aren't worth restarting the timeline. At 20 ms, an entry due in 12
    // sets 12, one due in 17 changes nothing, and one due in 3 sets 5, the floor. Immediate and
    // overdue entries give d below 1 and are left out.
    if (d < 1 || d >= m_ulGranularity || m_ulGranularity - d < 5)
        return;
    SetGranularity(static_cast<uint32_t>(std::max<int64_t>(d, 5)));
}

void QZScheduler::SetGranularity(uint32_t ulMs)
{
    m_ulGranularity = ulMs;
    // Null until the first start. A running timeline is paused around the change.
    if (m_pTimeline) {
        m_pTimeline->Pause();
        m_pTimeline->SetGranularity(ulMs);
        m_pTimeline->Resume();
    }
}

QZRESULT QZScheduler::SetInterrupt(bool bEnable)
{
    Lock lock(m_pQueueMutex);
    m_bInterruptEnabled = bEnable;
    return QZR_OK;
}

bool QZScheduler::IsInterruptEnabled()
{
    Lock lock(m_pQueueMutex);
    return m_bInterruptEnabled;
}

// True only on the interrupt timer's own thread, while interrupts are enabled.
bool QZScheduler::IsAtInterruptTime()
{
    Lock lock(m_pQueueMutex);
    return m_bInterruptEnabled && m_pInterruptTimer && m_pInterruptTimer->InTimerThread();
}

// Holds a reference until destruction. Passing null while none is set succeeds and leaves the
// place free for a later call.
QZRESULT QZScheduler::SetMutex(IQZMutex* pMutex)
{
    Lock lock(m_pQueueMutex);
    if (m_pExternalMutex)
        return QZR_UNEXPECTED;
    m_pExternalMutex = pMutex;
    if (m_pExternalMutex)
        m_pExternalMutex->AddRef();
    return QZR_OK;
}

// On success the caller owns a reference and must release it; on failure pMutex is null.
QZRESULT QZScheduler::GetMutex(IQZMutex*& pMutex)
{
    Lock lock(m_pQueueMutex);
    pMutex = m_pExternalMutex;
    if (!pMutex)
        return QZR_FAIL;
    pMutex->AddRef();
    return QZR_OK;
}

QZRESULT QZScheduler::NotifyPlayState(bool bPlaying)
{
    Lock lock(m_pQueueMutex);
    if (m_pInterruptTimer)
        m_pInterruptTimer->NotifyPlayState(bPlaying);
    return QZR_OK;
}

// Looks at all three queues and leaves ulMs untouched when they are empty. Ticks since the last
// pass are added to a copy of the clock: 3 ms after a pass, an entry 20 ms from m_current is 17 ms
// away.
bool QZScheduler::GetNextEventDueTimeDiff(uint32_t& ulMs)
{
    Lock lock(m_pQueueMutex);
    bool any = false;
    Timeval earliest{0, 0};
    for (ClientPQ* queue : m_pQueues) {
        if (queue->m_ulCount == 0)
            continue;
        // The flag is needed because a zero time is also a valid due time and can't mean "none
        // yet".
        if (!any || queue->m_earliest < earliest)
            earliest = queue->m_earliest;
        any = true;
    }
    if (!any)
        return false;
    Timeval projected = AddMilliseconds(m_current, GetTickCount() - m_ulLastTick);
    ulMs = MsUntil(projected, earliest);
    return true;
}

// Interrupt-only entries are left out, as the engine thread doesn't run them. The distance is
// measured from m_current, without the ticks since the last pass.
uint32_t QZScheduler::GetCBDueTimeInMs()
{
    Lock lock(m_pQueueMutex);
    bool any = false;
    Timeval earliest{0, 0};
    auto consider = [&](ClientPQ* queue) {
        if (queue->m_ulCount == 0)
            return;
        if (!any || queue->m_earliest < earliest)
            earliest = queue->m_earliest;
        any = true;
    };
    consider(m_pQueues[SYSTEM]);
    // Without an interrupt timer only the engine thread runs the interrupt-safe queue.
    if (!m_pInterruptTimer)
        consider(m_pQueues[INTERRUPT_SAFE]);
    return any ? MsUntil(m_current, earliest) : kNoDueTime;
}

QZRESULT QZScheduler::SetWaitEvent(IQZEvent* pEvent)
{
    if (!pEvent)
        return QZR_POINTER;
    Lock lock(m_pQueueMutex);
    // The first event is kept, with a reference. Later ones are ignored, though the answer is
    // still QZR_OK.
    if (!m_pExternalWaitEvent) {
        m_pExternalWaitEvent = pEvent;
        pEvent->AddRef();
    }
    return QZR_OK;
}

// Allows one waiter at a time; a second gets QZR_UNEXPECTED. A limit of 0 never sleeps and only
// reports whether work is due.
QZRESULT QZScheduler::WaitForNextEvent(uint32_t ulMaxMs)
{
    {
        Lock lock(m_pQueueMutex);
        if (!m_pWaitEvent)
            return QZR_FAIL;
        if (m_bWaiting)
            return QZR_UNEXPECTED;
        // Reset before m_bWaiting is set: other threads signal this event only when they see that
        // flag, so a signal meant for this wait isn't wiped out.
        m_pWaitEvent->ResetEvent();
        m_bWake = false;
        m_bWaiting = true;
    }
    uint32_t due = kNoDueTime;
    int64_t remaining = ulMaxMs;
    bool waited = false;
    uint32_t firstTick = 0;
    QZRESULT failure = QZR_OK;
    for (;;) {
        GetNextEventDueTimeDiff(due);
        // The sleep ends at the limit or the next due time, whichever is nearer: a limit of 50
        // with work due in 20 waits 20.
        int64_t wait = std::min<int64_t>(remaining, due);
        bool wake;
        {
            Lock lock(m_pQueueMutex);
            wake = m_bWake;
        }
        if (wait <= 0 || wake)
            break;
        if (!waited) {
            firstTick = GetTickCount();
            waited = true;
        }
        QZRESULT result = m_pWaitEvent->Wait(static_cast<uint32_t>(wait));
        // QZR_WOULD_BLOCK has the high bit set and so counts as failed, but here it doesn't end
        // the wait as an error.
        if (QZ_FAILED(result) && result != QZR_WOULD_BLOCK) {
            failure = result;
            break;
        }
        remaining = wait - static_cast<int64_t>(GetTickCount() - firstTick);
        {
            Lock lock(m_pQueueMutex);
            wake = m_bWake;
        }
        if (remaining <= 0 || wake)
            break;
    }
    bool wake;
    {
        Lock lock(m_pQueueMutex);
        m_bWaiting = false;
        wake = m_bWake;
    }
    if (QZ_FAILED(failure))
        return failure;
    // QZR_OK means callbacks ran during the wait or work was already due at the last look;
    // otherwise the answer is QZR_WOULD_BLOCK.
    return (wake || due == 0) ? QZR_OK : QZR_WOULD_BLOCK;
}

// Reports what the last full pass left behind, true when it stopped at the repeat limit; entries
// made since then don't change it.
bool QZScheduler::AreImmediatesPending()
{
    Lock lock(m_pQueueMutex);
    return m_bImmediatesPending;
}

bool QZScheduler::IsEmpty()
{
    Lock lock(m_pQueueMutex);
    return m_pQueues[SYSTEM]->m_ulCount == 0 && m_pQueues[INTERRUPT_SAFE]->m_ulCount == 0 &&
           m_pQueues[INTERRUPT_ONLY]->m_ulCount == 0;
}

uint32_t QZScheduler::GetGranularity()
{
    Lock lock(m_pQueueMutex);
    return m_ulGranularity;
}
