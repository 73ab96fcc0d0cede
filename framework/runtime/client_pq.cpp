/*
 * Files callbacks by due time, takes the due ones out in one step and runs them. EnterElem puts an
 * entry in the wheel or the overflow list and gets its handle from the id table; _remove_head
 * unlinks what is due as a single list, which execute then walks. Removal by handle only marks an
 * entry, and the entry itself is freed when its time comes. ClientPQ adds a mutex around these
 * steps and a list of entries for reuse. Its methods ending in a lock-free helper exist so that
 * the mutex is not taken twice.
 */
#include "framework/runtime/client_pq.h"

#include <new>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_wall_clock.h"

namespace {

bool IsImmediateEntry(const PQElem* pElem)
{
    return pElem->m_lSec == 0 && pElem->m_lUsec == 0;
}

// Whether the entry's due time is not after t.
bool IsDueAt(const PQElem* pElem, Timeval t)
{
    return !(t < Timeval{pElem->m_lSec, pElem->m_lUsec});
}

// Holds the queue mutex, when the queue has one: without one (none given and the context made none)
// the queue runs unlocked. It can be let go for a while and taken again.
class QueueLock {
public:
    explicit QueueLock(IQZMutex* pMutex) : m_pMutex(pMutex) { Lock(); }
    ~QueueLock() { Unlock(); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

    void Lock()
    {
        // The held flag makes a repeated Lock or Unlock do nothing, so the destructor is correct
        // in whichever state the owner left the lock.
        if (m_pMutex && !m_bHeld)
            m_pMutex->Lock();
        m_bHeld = true;
    }
    void Unlock()
    {
        if (m_pMutex && m_bHeld)
            m_pMutex->Unlock();
        m_bHeld = false;
    }

private:
    IQZMutex* m_pMutex;
    bool m_bHeld = false;
};

} // namespace

PQ::PQ(CQZID* pIds) : m_pIds(pIds), m_bOwnsIds(pIds == nullptr)
{
    // The microseconds are read but not kept: the wheel's base starts on a whole second.
    int32_t micros = 0;
    QZGetWallClockTime(m_base.tv_sec, micros);
    if (m_bOwnsIds)
        m_pIds = new CQZID(10000, 5001);
}

PQ::~PQ()
{
    DropAll();
    if (m_bOwnsIds)
        delete m_pIds;
}

// With the base at second 100, a due time of 100.5 s gives 500000 / 15625 = slot 32, and 108 s
// gives 512, one past the wheel. The division truncates toward zero, so a time less than one slot
// before the base also gives 0.
int64_t PQ::SlotIndex(Timeval t) const
{
    int64_t micros = (static_cast<int64_t>(t.tv_sec) - m_base.tv_sec) * 1000000 +
                     (static_cast<int64_t>(t.tv_usec) - m_base.tv_usec);
    return micros / kSlotMicroseconds;
}

uint32_t PQ::enter(Timeval due, IQZCallback* pCallback)
{
    return EnterElem(new_elem(), due, pCallback);
}

// Takes a reference on the callback, which must not be null. Callers that share the queue between
// threads must hold the mutex, since lists, counts and the id table change together.
uint32_t PQ::EnterElem(PQElem* elem, Timeval due, IQZCallback* pCallback)
{
    if (!elem)
        return 0;
    pCallback->AddRef();
    elem->m_pCallback = pCallback;
    elem->m_bTaken = 0;
    elem->m_lSec = due.tv_sec;
    elem->m_lUsec = due.tv_usec;
    elem->m_pNext = nullptr;

    int64_t index = SlotIndex(due);
    if (index >= 0 && index < kSlots) {
        WheelSlot& slot = Slot(static_cast<int>(index));
        elem->m_pNext = slot.head;
        slot.head = elem;
        if (!slot.tail)
            slot.tail = elem;
        ++slot.count;
        ++m_ulWheelCount;
    } else if (IsImmediateEntry(elem) && m_pOverflow && IsImmediateEntry(m_pOverflow) && m_pLastImmediate) {
        // Immediate entries keep their order of entry: each goes behind the last one, found
        // through m_pLastImmediate without walking the list.
        elem->m_pNext = m_pLastImmediate->m_pNext;
        m_pLastImmediate->m_pNext = elem;
        m_pLastImmediate = elem;
    } else {
        if (IsImmediateEntry(elem))
            m_pLastImmediate = elem;
        PQElem** link = &m_pOverflow;
        // Stops at the first entry that is not earlier, so among equal due times the newest comes
        // first.
        while (*link && Timeval{(*link)->m_lSec, (*link)->m_lUsec} < due)
            link = &(*link)->m_pNext;
        elem->m_pNext = *link;
        *link = elem;
    }

    if (m_earliest.tv_sec == kNoEarliest || due < m_earliest)
        m_earliest = due;
    ++m_ulCount;
    uint32_t handle = m_pIds->create(elem);
    elem->m_ulHandle = handle;
    return handle;
}

// Unlinks everything due at now and returns it as one list, overflow entries ahead of wheel
// entries whatever their due times. Slots are taken whole, so a wheel entry can come out slightly
// before its exact time; overflow entries are compared exactly. All immediate entries leave here,
// which is why m_pLastImmediate is cleared first.
PQElem* PQ::_remove_head(Timeval now)
{
    m_pLastImmediate = nullptr;
    PQElem* wheelHead = nullptr;
    PQElem** wheelTail = &wheelHead;
    uint32_t taken = 0;

    int64_t n = SlotIndex(now);
    if (n >= 0) {
        // At most the 512 slots are visited, however far now lies ahead; the base then moves by 8
        // seconds.
        int last = n < kSlots - 1 ? static_cast<int>(n) : kSlots - 1;
        for (int i = 0; i <= last && m_ulWheelCount != 0; ++i) {
            WheelSlot& slot = Slot(i);
            if (!slot.head)
                continue;
            *wheelTail = slot.head;
            // The tail pointer lets a whole slot be appended in one step.
            wheelTail = &slot.tail->m_pNext;
            taken += slot.count;
            m_ulWheelCount -= slot.count;
            slot = WheelSlot{};
        }
        *wheelTail = nullptr;
        // The remaining slots move down: the ring's first slot advances past the taken ones.
        int shift = last + 1;
        // Example: now 1.01 s after the base is slot 64, so shift is 65 and the base moves on by
        // 65 * 15625 = 1015625 microseconds. The ring start must move by the same 65, or the
        // remaining entries would change their due slots.
        m_firstSlot = (m_firstSlot + shift) & (kSlots - 1);
        int64_t micros = static_cast<int64_t>(m_base.tv_usec) + static_cast<int64_t>(shift) * kSlotMicroseconds;
        m_base.tv_sec += static_cast<int32_t>(micros / 1000000);
        m_base.tv_usec = static_cast<int32_t>(micros % 1000000);
    }

    PQElem* dueHead = nullptr;
    PQElem** dueTail = &dueHead;
    while (m_pOverflow && (IsImmediateEntry(m_pOverflow) || IsDueAt(m_pOverflow, now))) {
        *dueTail = m_pOverflow;
        dueTail = &m_pOverflow->m_pNext;
        m_pOverflow = m_pOverflow->m_pNext;
        ++taken;
    }
    *dueTail = wheelHead;

    // Entries marked removed were still counted, so they are subtracted here with the others.
    m_ulCount -= taken;
    RecomputeEarliest();
    return dueHead;
}

void PQ::RecomputeEarliest()
{
    m_earliest = Timeval{kNoEarliest, 0};
    for (int i = 0; i < kSlots && m_ulWheelCount != 0; ++i) {
        if (PQElem* first = Slot(i).head) {
            // The head is the slot's newest entry, not necessarily its earliest.
            m_earliest = Timeval{first->m_lSec, first->m_lUsec};
            break;
        }
    }
    if (m_pOverflow) {
        Timeval head{m_pOverflow->m_lSec, m_pOverflow->m_lUsec};
        if (m_earliest.tv_sec == kNoEarliest || head < m_earliest)
            m_earliest = head;
    }
}

PQElem* PQ::get_execute_list(Timeval now)
{
    return _remove_head(now);
}

void PQ::execute_element(PQElem* pElem)
{
    if (!pElem->m_bRemoved && pElem->m_pCallback)
        pElem->m_pCallback->Func();
}

void PQ::free_callback(IQZCallback* pCallback)
{
    if (pCallback)
        pCallback->Release();
}

PQElem* PQ::new_elem()
{
    return new (std::nothrow) PQElem;
}

void PQ::free_elem(PQElem*& pElem)
{
    delete pElem;
    pElem = nullptr;
}

uint32_t PQ::execute(Timeval now)
{
    uint32_t ran = 0;
    PQElem* list = get_execute_list(now);
    while (list) {
        PQElem* elem = list;
        list = list->m_pNext;
        // Set before the callback runs, so that a removal from inside it is refused and cannot
        // release the callback a second time.
        elem->m_bTaken = 1;
        bool removed = elem->m_bRemoved != 0;
        if (!removed) {
            execute_element(elem);
            free_callback(elem->m_pCallback);
            ++ran;
        }
        elem->m_pCallback = nullptr;
        if (elem->m_ulHandle)
            m_pIds->destroy(elem->m_ulHandle);
        free_elem(elem);
    }
    return ran;
}

// The entry stays linked and counted until it comes due, because a singly linked list offers no
// cheap way to unlink it. The callback is released at once, and m_bTaken makes a second removal
// return false.
bool PQ::MarkRemoved(uint32_t ulHandle)
{
    auto* elem = static_cast<PQElem*>(m_pIds->get(ulHandle));
    if (!elem || elem->m_bTaken)
        return false;
    elem->m_bRemoved = 1;
    free_callback(elem->m_pCallback);
    elem->m_pCallback = nullptr;
    elem->m_bTaken = 1;
    return true;
}

void PQ::remove(uint32_t ulHandle)
{
    MarkRemoved(ulHandle);
}

bool PQ::removeifexists(uint32_t ulHandle)
{
    return MarkRemoved(ulHandle);
}

void PQ::DropAll()
{
    // The largest time makes every overflow entry due and covers all slots.
    PQElem* list = _remove_head(Timeval{INT32_MAX, 999999});
    while (list) {
        PQElem* elem = list;
        list = list->m_pNext;
        if (elem->m_ulHandle)
            m_pIds->destroy(elem->m_ulHandle);
        if (!elem->m_bRemoved)
            free_callback(elem->m_pCallback);
        delete elem;
    }
}

ClientPQ::ClientPQ(IUnknown* pContext, CQZID* pIds, IQZMutex* pMutex) : PQ(pIds), m_pMutex(pMutex)
{
    if (m_pMutex)
        m_pMutex->AddRef();
    else
        CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), pContext);
}

ClientPQ::~ClientPQ()
{
    {
        // Emptied here under the mutex because the id table may be shared with other queues; the
        // base destructor then finds nothing left. The lock's scope has to end before the mutex is
        // released.
        QueueLock lock(m_pMutex);
        while (m_pRecycled) {
            PQElem* elem = m_pRecycled;
            m_pRecycled = elem->m_pNext;
            delete elem;
        }
        m_usRecycled = 0;
        DropAll();
    }
    QZReleaseAndNull(m_pMutex);
}

uint32_t ClientPQ::enter(Timeval due, IQZCallback* pCallback)
{
    QueueLock lock(m_pMutex);
    return enter_locked(due, pCallback);
}

uint32_t ClientPQ::enter_locked(Timeval due, IQZCallback* pCallback)
{
    return EnterElem(TakeRecycled(), due, pCallback);
}

// Each entry is marked and read under the mutex, but its callback runs without it, so callbacks
// may enter and remove entries.
uint32_t ClientPQ::execute(Timeval now)
{
    uint32_t ran = 0;
    QueueLock lock(m_pMutex);
    PQElem* list = get_execute_list(now);
    while (list) {
        PQElem* elem = list;
        list = list->m_pNext;
        elem->m_bTaken = 1;
        // Read only when the entry's turn comes: an earlier callback of the same pass can still
        // cancel it.
        bool removed = elem->m_bRemoved != 0;
        IQZCallback* callback = elem->m_pCallback;
        elem->m_pCallback = nullptr;
        lock.Unlock();
        if (!removed) {
            callback->Func();
            callback->Release();
        }
        lock.Lock();
        // The handle lives until the callback has returned, so a removal meanwhile finds the entry
        // and sees it as taken.
        if (elem->m_ulHandle)
            m_pIds->destroy(elem->m_ulHandle);
        Recycle(elem);
        if (!removed)
            ++ran;
    }
    return ran;
}

PQElem* ClientPQ::new_elem()
{
    QueueLock lock(m_pMutex);
    return TakeRecycled();
}

// A reused entry is reset completely, otherwise its old handle and taken mark would carry over.
PQElem* ClientPQ::TakeRecycled()
{
    if (!m_pRecycled)
        return PQ::new_elem();
    PQElem* elem = m_pRecycled;
    m_pRecycled = elem->m_pNext;
    --m_usRecycled;
    *elem = PQElem{};
    return elem;
}

void ClientPQ::free_elem(PQElem*& pElem)
{
    QueueLock lock(m_pMutex);
    Recycle(pElem);
}

// Keeps the entry while fewer than 50 are stored, else deletes it; the caller's pointer is null
// afterwards either way.
void ClientPQ::Recycle(PQElem*& pElem)
{
    pElem->m_bRemoved = 0;
    if (m_usRecycled < m_usRecycleLimit) {
        pElem->m_pNext = m_pRecycled;
        m_pRecycled = pElem;
        ++m_usRecycled;
        pElem = nullptr;
        return;
    }
    PQ::free_elem(pElem);
}

void ClientPQ::remove(uint32_t ulHandle)
{
    QueueLock lock(m_pMutex);
    PQ::remove(ulHandle);
}

bool ClientPQ::removeifexists(uint32_t ulHandle)
{
    QueueLock lock(m_pMutex);
    return PQ::removeifexists(ulHandle);
}
