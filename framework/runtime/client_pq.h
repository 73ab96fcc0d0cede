// The queue of timed callbacks: a timing wheel of 512 slots of 1/64 second for entries due
// within 8 seconds of the wheel's base time, and an ordered overflow list for all others
// (immediate and past-due ones among them). Due entries are taken in bulk and run with the
// queue mutex released; entries can be removed by handle until they are taken.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_id.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"

// Seconds and microseconds (0..999999) in the scheduler's clock; (0, 0) is immediate.
struct Timeval {
    int32_t tv_sec;
    int32_t tv_usec;
};

inline bool operator==(const Timeval& a, const Timeval& b)
{
    return a.tv_sec == b.tv_sec && a.tv_usec == b.tv_usec;
}
inline bool operator<(const Timeval& a, const Timeval& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec < b.tv_usec);
}

struct PQElem {
    IQZCallback* m_pCallback = nullptr;
    PQElem* m_pNext = nullptr;
    int32_t m_lSec = 0;
    int32_t m_lUsec = 0;
    // Skip the callback when the entry comes due.
    uint32_t m_bRemoved = 0;
    // Removed by handle or taken for execution: a later removal does nothing.
    uint32_t m_bTaken = 0;
    uint32_t m_ulHandle = 0;
};

class PQ {
public:
    static constexpr int kSlots = 512;
    static constexpr int32_t kSlotMicroseconds = 15625;
    // The earliest due time's seconds while the queue holds nothing.
    static constexpr int32_t kNoEarliest = 1;

    // Without a table the queue makes its own of 10000 slots.
    explicit PQ(CQZID* pIds);
    virtual ~PQ();
    PQ(const PQ&) = delete;
    PQ& operator=(const PQ&) = delete;

    // The number of callbacks run (removed entries not counted).
    virtual uint32_t execute(Timeval now);
    virtual uint32_t enter(Timeval due, IQZCallback* pCallback);
    // The due entries, taken out of the queue: due overflow entries, then wheel entries.
    virtual PQElem* get_execute_list(Timeval now);
    virtual void execute_element(PQElem* pElem);
    virtual void free_callback(IQZCallback* pCallback);
    virtual PQElem* new_elem();
    virtual void free_elem(PQElem*& pElem);
    virtual void free_mem() {}
    virtual void remove(uint32_t ulHandle);
    virtual bool removeifexists(uint32_t ulHandle);

    uint32_t m_ulCount = 0;
    // Seconds kNoEarliest: none. Exact only to the slot for wheel entries.
    Timeval m_earliest{kNoEarliest, 0};

protected:
    // Files an entry (callback referenced, handle given); 0 for a null entry.
    uint32_t EnterElem(PQElem* pElem, Timeval due, IQZCallback* pCallback);
    // The slot of a time counted from the wheel's base, in whole 1/64-second steps.
    int64_t SlotIndex(Timeval t) const;
    PQElem* _remove_head(Timeval now);
    // Marks the live entry of the handle removed and releases its callback; whether it did.
    bool MarkRemoved(uint32_t ulHandle);
    void RecomputeEarliest();

    // One slot's list, newest entry first, with its last entry and length so that due
    // slots are joined without walking them.
    struct WheelSlot {
        PQElem* head = nullptr;
        PQElem* tail = nullptr;
        uint32_t count = 0;
    };

    // Slot i of the wheel (i whole 1/64-second steps after the base time).
    WheelSlot& Slot(int i) { return m_slots[(m_firstSlot + i) & (kSlots - 1)]; }

    // A ring: slot i lives at (m_firstSlot + i) mod kSlots.
    WheelSlot m_slots[kSlots];
    int m_firstSlot = 0;
    uint32_t m_ulWheelCount = 0;
    PQElem* m_pOverflow = nullptr;
    PQElem* m_pLastImmediate = nullptr;
    Timeval m_base{0, 0};
    CQZID* m_pIds;
    bool m_bOwnsIds;

    // Takes and drops every entry without running it (destruction).
    void DropAll();
};

class ClientPQ : public PQ {
public:
    static constexpr uint16_t kRecycleLimit = 50;

    // Keeps the mutex with a reference, or makes one through the context's class factory.
    ClientPQ(IUnknown* pContext, CQZID* pIds, IQZMutex* pMutex);
    ~ClientPQ() override;

    uint32_t execute(Timeval now) override;
    uint32_t enter(Timeval due, IQZCallback* pCallback) override;
    // enter for a caller that already holds the queue mutex.
    uint32_t enter_locked(Timeval due, IQZCallback* pCallback);
    PQElem* new_elem() override;
    void free_elem(PQElem*& pElem) override;
    void remove(uint32_t ulHandle) override;
    bool removeifexists(uint32_t ulHandle) override;

    IQZMutex* Mutex() const { return m_pMutex; }
    uint16_t RecycledCount() const { return m_usRecycled; }

private:
    // Both with the queue mutex held.
    PQElem* TakeRecycled();
    void Recycle(PQElem*& pElem);

    PQElem* m_pRecycled = nullptr;
    uint16_t m_usRecycled = 0;
    uint16_t m_usRecycleLimit = kRecycleLimit;
    IQZMutex* m_pMutex = nullptr;
};
