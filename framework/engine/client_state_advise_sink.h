// A player's fan-out of client-state changes to the application's state sinks; changes raised
// at interrupt time reach sinks that are not interrupt-safe from a zero-delay scheduler
// callback, in order.
#pragma once

#include <cstdint>

#include "framework/engine/deferred_fan_out.h"
#include "framework/interfaces/client_state_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CQZClientStateAdviseSink final : public IQZClientStateAdviseSink, public IQZInterruptSafe {
public:
    // The event of a state change in the mask and in queued entries.
    static constexpr uint32_t kStateChangeEvent = 1;
    static constexpr uint32_t kInitialEventMask = 15;

    CQZClientStateAdviseSink();
    virtual ~CQZClientStateAdviseSink() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Takes the engine's interrupt state and scheduler; changes before it are lost.
    void Init(IUnknown* pEngine) { m_fanOut.Init(pEngine); }
    QZRESULT AddClientStateAdviseSink(IQZClientStateAdviseSink* pSink) { return m_fanOut.AddSink(pSink); }
    // QZR_FAIL when the sink is not registered; its pending changes are dropped.
    QZRESULT RemoveClientStateAdviseSink(IQZClientStateAdviseSink* pSink) { return m_fanOut.RemoveSink(pSink); }

    QZRESULT OnStateChange(uint16_t unOldState, uint16_t unNewState) override;
    bool IsInterruptSafe() override { return false; }

    uint32_t GetEventMask() const { return m_fanOut.GetEventMask(); }
    void SetEventMask(uint32_t ulMask) { m_fanOut.SetEventMask(ulMask); }
    void ClearEventBits(uint32_t ulBits) { m_fanOut.ClearEventBits(ulBits); }
    void SetEventBits(uint32_t ulBits) { m_fanOut.SetEventBits(ulBits); }

private:
    static void Issue(IUnknown* pSink, uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond, const char* pszText);

    CQZDeferredFanOut m_fanOut;
};
