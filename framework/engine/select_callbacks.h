// The engine's select loop: callbacks registered for descriptor readiness, and one wait on
// POSIX select that also wakes for the scheduler's next due callback.
#pragma once

#include <sys/select.h>
#include <sys/time.h>

#include <cstdint>

#include "framework/engine/select_hooks.h"
#include "framework/interfaces/engine_interfaces.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"
#include "framework/runtime/simple_list.h"

// One descriptor registered through Add; holds a reference to its callback.
class CQZSelectCallback {
public:
    CQZSelectCallback(IQZCallback* pCallback, int32_t lFileDescriptor, uint32_t ulFlags);
    CQZSelectCallback(const CQZSelectCallback&) = delete;
    CQZSelectCallback& operator=(const CQZSelectCallback&) = delete;
    ~CQZSelectCallback();

    IQZCallback* m_pCallback;
    int32_t m_lFileDescriptor;
    uint32_t m_ulFlags;
};

// What one select pass consults besides the registered callbacks; each may be null.
struct QZSelectServices {
    QZSelectHooks* pNetwork = nullptr;
    IQZScheduler2* pSchedulerControl = nullptr;
    IQZMediaPlatformKicker* pKicker = nullptr;
};

class CQZSelectCallbackList {
public:
    CQZSelectCallbackList() = default;
    CQZSelectCallbackList(const CQZSelectCallbackList&) = delete;
    CQZSelectCallbackList& operator=(const CQZSelectCallbackList&) = delete;
    ~CQZSelectCallbackList();

    // Appends a record; QZR_INVALID_PARAMETER for a null callback or for a descriptor that
    // an fd_set cannot hold (negative, or at or above FD_SETSIZE).
    QZRESULT Add(IQZCallback* pCallback, int32_t lFileDescriptor, uint32_t ulFlags);
    // Destroys the first record with this descriptor and exactly these flags; QZR_FAIL
    // when none matches.
    QZRESULT Remove(int32_t lFileDescriptor, uint32_t ulFlags);
    // Destroys every record.
    void RemoveAll();
    int32_t GetCount() const { return m_list.GetCount(); }

    // Waits on copies of the caller's sets (absent sets are empty) plus the network layer's
    // and the registered descriptors, no longer than the caller's timeout (none: unbounded)
    // or the scheduler's next due time. Then lets the network layer handle the result, runs
    // each ready callback once per ready set (read, write, exception) and kicks the platform
    // when a scheduler callback is due now. Answers what select answered.
    int32_t Select(int32_t nfds, const fd_set* readfds, const fd_set* writefds, const fd_set* exceptfds,
                   const timeval* timeout, const QZSelectServices& services);

private:
    CQZSimpleList m_list;
};
