/*
 * Passes a client-state change to the shared fan-out as an event code with two 32-bit numbers, and
 * turns such an event back into the typed sink call in Issue, the callback given to the fan-out at
 * construction.
 */
#include "framework/engine/client_state_advise_sink.h"

CQZClientStateAdviseSink::CQZClientStateAdviseSink() : m_fanOut(&CQZClientStateAdviseSink::Issue, kInitialEventMask) {}

QZRESULT CQZClientStateAdviseSink::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZClientStateAdviseSink),
        QZ_QI_ENTRY(IQZClientStateAdviseSink),
        QZ_QI_ENTRY(IQZInterruptSafe),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZClientStateAdviseSink::OnStateChange(uint16_t unOldState, uint16_t unNewState)
{
    m_fanOut.CallAll(kStateChangeEvent, unOldState, unNewState, nullptr);
    return QZR_OK;
}

void CQZClientStateAdviseSink::Issue(IUnknown* pSink, uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond,
                                     const char*)
{
    if (ulEvent != kStateChangeEvent)
        return;
    // Both numbers began as uint16_t in OnStateChange, so narrowing them loses nothing.
    static_cast<IQZClientStateAdviseSink*>(pSink)->OnStateChange(static_cast<uint16_t>(ulFirst),
                                                                 static_cast<uint16_t>(ulSecond));
}
