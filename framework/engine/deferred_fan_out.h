// The delivery core shared by a player's fan-out objects: sinks in registration order, an
// event mask, and per-sink queues for events raised at interrupt time. A sink that has not
// declared itself interrupt-safe is only called outside interrupt time: from a zero-delay
// scheduler callback (one entry serves all sinks) or before a newer event delivered directly,
// so that it always receives its events in the order in which they arose.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/simple_list.h"

class CQZDeferredFanOut {
public:
    // Calls the operation that the event bit selects on the sink (the interface pointer
    // that was registered).
    using IssueFunc = void (*)(IUnknown* pSink, uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond,
                               const char* pszText);

    CQZDeferredFanOut(IssueFunc pfIssue, uint32_t ulEventMask);
    CQZDeferredFanOut(const CQZDeferredFanOut&) = delete;
    CQZDeferredFanOut& operator=(const CQZDeferredFanOut&) = delete;
    ~CQZDeferredFanOut();

    // Takes the engine's IQZInterruptState and IQZScheduler; until then events are dropped.
    void Init(IUnknown* pEngine);
    // Appends a record holding a reference, with the sink's IsInterruptSafe answer (false
    // without IQZInterruptSafe). A sink added twice has two records. Null is ignored.
    QZRESULT AddSink(IUnknown* pSink);
    // Removes the first record of the sink with its pending events unread; QZR_FAIL when
    // no record has it.
    QZRESULT RemoveSink(IUnknown* pSink);
    // Drops the event when its bit is masked or before Init. Sinks may add or remove sinks
    // from inside their calls: a removed sink receives nothing more, an added one starts with
    // the next event.
    void CallAll(uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond, const char* pszText);
    // Releases every sink with its pending events, the pending scheduler entry, the interrupt
    // state and the scheduler.
    void Close();

    // The mask may be changed from an application thread while the engine thread fans out.
    uint32_t GetEventMask() const { return m_ulEventMask.load(); }
    void SetEventMask(uint32_t ulMask) { m_ulEventMask.store(ulMask); }
    void ClearEventBits(uint32_t ulBits) { m_ulEventMask.fetch_and(~ulBits); }
    void SetEventBits(uint32_t ulBits) { m_ulEventMask.fetch_or(ulBits); }
    int32_t GetSinkCount() const { return m_sinks.GetCount(); }

private:
    struct PendingEvent;
    struct SinkRecord;

    static void DrainCallback(void* pContext);
    void DrainAll();
    // Delivers the record's pending events oldest first, one at a time; false when the
    // record went away meanwhile.
    bool DeliverPending(uint64_t ulRecordId);
    SinkRecord* FindRecord(uint64_t ulRecordId) const;
    void Arm();

    IssueFunc m_pfIssue;
    std::atomic<uint32_t> m_ulEventMask;
    CQZSimpleList m_sinks;
    uint64_t m_ulNextRecordId = 1;
    IQZInterruptState* m_pInterruptState = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    CQZGenericCallback* m_pCallback = nullptr;
};
