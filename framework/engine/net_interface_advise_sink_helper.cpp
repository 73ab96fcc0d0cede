#include "framework/engine/net_interface_advise_sink_helper.h"

#include <new>

QZNetInterfaceAdviseSinkHelper::~QZNetInterfaceAdviseSinkHelper()
{
    Leave();
}

void QZNetInterfaceAdviseSinkHelper::Leave()
{
    if (m_pNetInterfaces && m_pAdviseSink)
        m_pNetInterfaces->RemoveAdviseSink(m_pAdviseSink);
    if (m_pAdviseSink) {
        m_pAdviseSink->Detach();
        QZReleaseAndNull(m_pAdviseSink);
    }
    QZReleaseAndNull(m_pNetInterfaces);
}

QZRESULT QZNetInterfaceAdviseSinkHelper::Init(IUnknown* pContext, void* pUserData, Callback callback)
{
    if (!pContext || !pUserData || !callback)
        return QZR_INVALID_PARAMETER;
    Leave();
    const QZRESULT asked = pContext->QueryInterface(IID_IQZNetInterfaces, reinterpret_cast<void**>(&m_pNetInterfaces));
    if (QZ_FAILED(asked) || !m_pNetInterfaces) {
        m_pNetInterfaces = nullptr;
        return QZ_FAILED(asked) ? asked : QZR_NOINTERFACE;
    }
    m_pAdviseSink = new (std::nothrow) AdviseSink(pUserData, callback);
    QZRESULT res = QZR_OUTOFMEMORY;
    if (m_pAdviseSink) {
        m_pAdviseSink->AddRef();
        res = m_pNetInterfaces->AddAdviseSink(m_pAdviseSink);
        if (QZ_SUCCEEDED(res))
            return QZR_OK;
        m_pAdviseSink->Detach();
    }
    QZReleaseAndNull(m_pAdviseSink);
    QZReleaseAndNull(m_pNetInterfaces);
    return res;
}

QZRESULT QZNetInterfaceAdviseSinkHelper::AdviseSink::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZNetInterfacesAdviseSink),
        QZ_QI_ENTRY(IQZNetInterfacesAdviseSink),
    };
    return QIFind(entries, iid, out);
}

QZRESULT QZNetInterfaceAdviseSinkHelper::AdviseSink::NetInterfacesUpdated()
{
    return m_callback ? m_callback(m_pUserData) : QZR_OK;
}
