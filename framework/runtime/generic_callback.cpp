/*
 * Keeps at most one scheduler run outstanding through a single handle, where 0 means idle:
 * entering sets it, running or cancelling clears it.
 */
#include "framework/runtime/generic_callback.h"

CQZGenericCallback::CQZGenericCallback(void* pContext, Function pfFunction)
    : m_pfFunction(pfFunction), m_pContext(pContext)
{
}

QZRESULT CQZGenericCallback::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZCallback), QZ_QI_UNKNOWN_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZGenericCallback::Func()
{
    m_ulPendingHandle = 0;
    if (m_pfFunction)
        m_pfFunction(m_pContext);
    return QZR_OK;
}

void CQZGenericCallback::ScheduleRelative(IQZScheduler* pScheduler, uint32_t ulMs)
{
    if (!pScheduler || m_ulPendingHandle != 0)
        return;
    // A non-zero marker holds the place while RelativeEnter runs. If Func runs inside that call
    // and leaves 0, the returned handle is not stored.
    m_ulPendingHandle = kEntering;
    uint32_t handle = pScheduler->RelativeEnter(this, ulMs);
    if (m_ulPendingHandle != 0)
        m_ulPendingHandle = handle;
}

void CQZGenericCallback::Cancel(IQZScheduler* pScheduler)
{
    if (!pScheduler || m_ulPendingHandle == 0)
        return;
    pScheduler->Remove(m_ulPendingHandle);
    m_ulPendingHandle = 0;
}
