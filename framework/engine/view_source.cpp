/*
 * Forwards view-source requests to one registered handler, on which it holds a reference. With
 * none registered, CanViewSource answers false and the other requests return QZR_NOT_INITIALIZED.
 */
#include "framework/engine/view_source.h"

QZViewSource::~QZViewSource() { QZReleaseAndNull(m_pHandler); }

QZRESULT QZViewSource::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZClientViewSource),
        QZ_QI_ENTRY(IQZClientViewSource),
        QZ_QI_ENTRY(IQZClientViewSourceSink),
    };
    return QIFind(entries, iid, out);
}

bool QZViewSource::CanViewSource(IQZStreamSource* pSource)
{
    return m_pHandler && m_pHandler->CanViewSource(pSource);
}

QZRESULT QZViewSource::DoViewSource(IUnknown* pPlayer, IQZStreamSource* pSource)
{
    return m_pHandler ? m_pHandler->DoViewSource(pPlayer, pSource) : QZR_NOT_INITIALIZED;
}

QZRESULT QZViewSource::GetViewSourceURL(IUnknown* pPlayer, IQZStreamSource* pSource,
                                        IQZViewSourceURLResponse* pResponse)
{
    return m_pHandler ? m_pHandler->GetViewSourceURL(pPlayer, pSource, pResponse) : QZR_NOT_INITIALIZED;
}

QZRESULT QZViewSource::RegisterViewSourceHdlr(IQZClientViewSource* pHandler)
{
    // Null is accepted but does not unregister: the current handler stays.
    if (!pHandler)
        return QZR_OK;
    // Taken before the old reference is released, so registering the same handler again cannot
    // destroy it in between.
    pHandler->AddRef();
    QZReleaseAndNull(m_pHandler);
    m_pHandler = pHandler;
    return QZR_OK;
}
