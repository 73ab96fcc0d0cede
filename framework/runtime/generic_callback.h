// A one-shot scheduler callback that calls a plain function with a context pointer and
// remembers whether a run is pending.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

class CQZGenericCallback : public IQZCallback {
public:
    using Function = void (*)(void* pContext);

    // The count starts at 0; the creator adds the first reference.
    CQZGenericCallback(void* pContext, Function pfFunction);
    virtual ~CQZGenericCallback() = default;
    CQZGenericCallback(const CQZGenericCallback&) = delete;
    CQZGenericCallback& operator=(const CQZGenericCallback&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Clears the pending mark first, so that the function may schedule again.
    QZRESULT Func() override;

    // Enters one run in ulMs milliseconds unless one is pending (the earlier time stays).
    void ScheduleRelative(IQZScheduler* pScheduler, uint32_t ulMs);
    // Removes the pending run, if any.
    void Cancel(IQZScheduler* pScheduler);
    bool IsPending() const { return m_ulPendingHandle != 0; }

private:
    static constexpr uint32_t kEntering = 0xFFFFFFFF;

    Function m_pfFunction;
    void* m_pContext;
    uint32_t m_ulPendingHandle = 0;
};
