// A player's error fan-out: every error goes to the sinks registered for its severity, in
// registration order. Errors raised at interrupt time are queued and delivered from a
// zero-delay scheduler callback; queued errors always go out before a newer one.
#pragma once

#include <cstdint>

#include "framework/engine/error_sink_interfaces.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/simple_list.h"

class CQZErrorSinkControl final : public IQZErrorSinkControl {
public:
    CQZErrorSinkControl();
    CQZErrorSinkControl(const CQZErrorSinkControl&) = delete;
    CQZErrorSinkControl& operator=(const CQZErrorSinkControl&) = delete;
    virtual ~CQZErrorSinkControl();

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Null is ignored (QZR_OK); each sink is held with a reference.
    QZRESULT AddErrorSink(IQZErrorSink* pSink, uint8_t unLowSeverity, uint8_t unHighSeverity) override;
    // Drops the first record of the sink; QZR_FAIL when it is not registered.
    QZRESULT RemoveErrorSink(IQZErrorSink* pSink) override;

    // Takes the engine's IQZInterruptState and IQZScheduler.
    void Init(IUnknown* pEngine);
    // Always QZR_OK. A delivery walks a referenced copy of the sinks, so a sink may add or
    // remove sinks from inside its call: a removed one is told nothing more, an added one
    // starts with the next error.
    QZRESULT ErrorOccurred(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode, const char* pszUserString,
                           const char* pszMoreInfoURL);
    // Releases the sinks, the queued errors, the delivery callback, interrupt state and scheduler.
    void Close();

    int32_t GetQueuedCount() const { return m_pQueue ? m_pQueue->GetCount() : 0; }

private:
    struct SinkRecord;
    struct QueuedError;

    static void ErrorCallback(void* pContext);
    void ReportPendingErrors();
    void CallReport(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL);
    bool IsRegistered(IQZErrorSink* pSink) const;

    CQZSimpleList m_sinks;
    IQZInterruptState* m_pInterruptState = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    CQZSimpleList* m_pQueue = nullptr;
    CQZGenericCallback* m_pCallback = nullptr;
};
