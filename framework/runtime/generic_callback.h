// A one-shot scheduler callback that calls a plain function with a context pointer and
// remembers whether a run is pending.
#pragma once

#include <atomic>
#include <cstdint>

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
    uint32_t AddRef() override;
    uint32_t Release() override;

    // Clears the pending mark first, so that the function may schedule again.
    QZRESULT Func() override;

    // Enters one run in ulMs milliseconds unless one is pending (the earlier time stays).
    void ScheduleRelative(IQZScheduler* pScheduler, uint32_t ulMs);
    // Removes the pending run, if any.
    void Cancel(IQZScheduler* pScheduler);
    bool IsPending() const { return m_ulPendingHandle != 0; }

private:
    static constexpr uint32_t kEntering = 0xFFFFFFFF;

    std::atomic<int32_t> m_lRefCount{0};
    Function m_pfFunction;
    void* m_pContext;
    uint32_t m_ulPendingHandle = 0;
};
