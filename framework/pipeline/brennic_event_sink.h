// Receives the encoding library's events: it notes when the encoding has started and when it
// has finished, and wakes whoever waits for either.
#pragma once

#include <cstdint>

#include "framework/pipeline/encoding_sdk.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"

class CBrennicEventSink final : public IQZTEventSink {
public:
    CBrennicEventSink() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    // Ignored until Init; always QZR_OK.
    QZRESULT HandleEvent(EQZTEvent event, const uint32_t* pValue, const char* pszText, IUnknown* pObject) override;

    // Makes the mutex and the two manual-reset events through the context's class factory.
    QZRESULT Init(IUnknown* pContext);
    bool Started();
    bool Finished();
    // Block, without spinning, until the library reports the start or the end.
    void WaitUntilStarted();
    void WaitUntilFinished();

private:
    ~CBrennicEventSink();

    IQZMutex* m_pMutex = nullptr;
    IQZEvent* m_pStartedEvent = nullptr;
    IQZEvent* m_pFinishedEvent = nullptr;
    bool m_bStarted = false;
    bool m_bFinished = false;
};
