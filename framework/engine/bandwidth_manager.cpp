#include "framework/engine/bandwidth_manager.h"

#include <algorithm>
#include <new>

QZSM* QZSM::Create()
{
    return new (std::nothrow) QZSM;
}

QZRESULT QZSM::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZBandwidthManager),
        QZ_QI_ENTRY(IQZBandwidthManager),
    };
    return QIFind(entries, iid, out);
}

QZRESULT QZSM::RegisterSource(QZSource* pSource, IUnknown*)
{
    if (pSource && std::find(m_sources.begin(), m_sources.end(), pSource) == m_sources.end())
        m_sources.push_back(pSource);
    return QZR_OK;
}

QZRESULT QZSM::RegisterSourcesDone()
{
    ++m_ulRegistrationsDone;
    return QZR_OK;
}

QZRESULT QZSM::UnRegisterSource(QZSource* pSource)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), pSource), m_sources.end());
    return QZR_OK;
}
