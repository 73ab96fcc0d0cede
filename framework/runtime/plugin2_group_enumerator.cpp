#include "framework/runtime/plugin2_group_enumerator.h"

CQZPlugin2GroupEnumerator::CQZPlugin2GroupEnumerator(IQZPlugin2Handler* pHandler) : m_pPlugin2Handler(pHandler)
{
    if (m_pPlugin2Handler)
        m_pPlugin2Handler->AddRef();
}

CQZPlugin2GroupEnumerator::~CQZPlugin2GroupEnumerator()
{
    delete m_pPluginList;
    if (m_pPlugin2Handler)
        m_pPlugin2Handler->Release();
}

QZRESULT CQZPlugin2GroupEnumerator::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPluginGroupEnumerator), QZ_QI_ENTRY(IQZPluginGroupEnumerator),
                                  QZ_QI_ENTRY(IQZPluginQuery)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZPlugin2GroupEnumerator::Init(const GUID& groupId)
{
    delete m_pPluginList;
    m_pPluginList = new CQZSimpleList;
    m_ulNumPlugins = 0;
    if (!m_pPlugin2Handler)
        return QZR_FAIL;
    IQZPlugin2HandlerEnumeratorInterface* pEnumerator = nullptr;
    if (QZ_FAILED(m_pPlugin2Handler->QueryInterface(IID_IQZPlugin2HandlerEnumeratorInterface,
                                                    reinterpret_cast<void**>(&pEnumerator))) ||
        !pEnumerator)
        return QZR_FAIL;
    pEnumerator->FindGroupEnum(groupId);
    uint32_t ulCount = 0;
    if (QZ_FAILED(pEnumerator->GetNumPluginsInGroup(groupId, ulCount))) {
        pEnumerator->Release();
        return QZR_FAIL;
    }
    m_ulNumPlugins = ulCount;
    for (uint32_t n = ulCount; n-- > 0;) {
        uint32_t ulPluginIndex = 0;
        pEnumerator->GetPluginIndexInGroup(groupId, n, ulPluginIndex);
        m_pPluginList->AddTail(reinterpret_cast<void*>(static_cast<uintptr_t>(ulPluginIndex)));
    }
    pEnumerator->Release();
    return QZR_OK;
}

bool CQZPlugin2GroupEnumerator::PluginIndexAt(uint32_t ulPosition, uint32_t& ulPluginIndex) const
{
    if (!m_pPluginList || ulPosition >= static_cast<uint32_t>(m_pPluginList->GetCount()))
        return false;
    ulPluginIndex = static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(m_pPluginList->GetAt(m_pPluginList->FindIndex(static_cast<int32_t>(ulPosition)))));
    return true;
}

QZRESULT CQZPlugin2GroupEnumerator::GetPlugin(uint32_t ulIndex, IUnknown*& pPlugin)
{
    uint32_t ulPluginIndex = 0;
    if (!m_pPlugin2Handler || !PluginIndexAt(ulIndex, ulPluginIndex))
        return QZR_NOINTERFACE;
    IUnknown* pInstance = nullptr;
    m_pPlugin2Handler->GetInstance(ulPluginIndex, pInstance);
    if (!pInstance)
        return QZR_NOINTERFACE;
    pPlugin = pInstance;
    return QZR_OK;
}

QZRESULT CQZPlugin2GroupEnumerator::GetNumPluginsGivenGroup(const GUID& groupId, uint32_t& ulNumPlugins)
{
    ulNumPlugins = 0;
    QZRESULT res = Init(groupId);
    if (QZ_SUCCEEDED(res))
        ulNumPlugins = m_ulNumPlugins;
    return res;
}

QZRESULT CQZPlugin2GroupEnumerator::GetPluginInfo(const GUID&, uint32_t ulIndex, IQZValues*& pValues)
{
    uint32_t ulPluginIndex = 0;
    if (!m_pPlugin2Handler || !PluginIndexAt(ulIndex, ulPluginIndex))
        return QZR_FAIL;
    IQZValues* pInfo = nullptr;
    m_pPlugin2Handler->GetPluginInfo(ulPluginIndex, pInfo);
    if (!pInfo)
        return QZR_FAIL;
    pValues = pInfo;
    return QZR_OK;
}
