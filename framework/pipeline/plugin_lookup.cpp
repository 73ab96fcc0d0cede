#include "framework/pipeline/plugin_lookup.h"

#include "framework/runtime/qz_plugin_search_interfaces.h"

namespace {

template <class I>
QZRESULT Ask(IUnknown* pObject, const GUID& iid, I*& pOut)
{
    pOut = nullptr;
    if (!pObject)
        return QZR_NOINTERFACE;
    const QZRESULT res = pObject->QueryInterface(iid, reinterpret_cast<void**>(&pOut));
    if (QZ_SUCCEEDED(res) && !pOut)
        return QZR_NOINTERFACE;
    return res;
}

// Runs the call on the set search of the handler that the source answers as handlerIid.
template <class Call>
QZRESULT WithSetSearch(IUnknown* pSource, const GUID& handlerIid, Call call)
{
    IUnknown* pHandler = nullptr;
    QZRESULT res = Ask(pSource, handlerIid, pHandler);
    if (QZ_FAILED(res))
        return res;
    IQZPluginValuesSearch* pSearch = nullptr;
    res = Ask(pHandler, IID_IQZPluginValuesSearch, pSearch);
    pHandler->Release();
    if (QZ_FAILED(res))
        return res;
    res = call(pSearch);
    pSearch->Release();
    return res;
}

}  // namespace

QZRESULT FindPluginByPairs(IUnknown* pContext, const char* pszName1, const char* pszValue1, const char* pszName2,
                           const char* pszValue2, IUnknown*& pInstance)
{
    pInstance = nullptr;
    IQZPlugin2Handler* pHandler = nullptr;
    QZRESULT res = Ask(pContext, IID_IQZPlugin2Handler, pHandler);
    if (QZ_FAILED(res))
        return res;
    res = pHandler->FindPluginByProperties(pszName1, pszValue1, pszName2, pszValue2, nullptr, nullptr, pInstance);
    pHandler->Release();
    return res;
}

QZRESULT FindPluginBySet(IUnknown* pContext, IQZValues* pQuery, IUnknown*& pInstance)
{
    pInstance = nullptr;
    return WithSetSearch(pContext, IID_IQZPlugin2Handler, [&](IQZPluginValuesSearch* pSearch) {
        return pSearch->FindPluginUsingValues(pQuery, pInstance);
    });
}

QZRESULT FindPluginGroupBySet(IUnknown* pHandlerSource, IQZValues* pQuery, IQZPluginSearchEnumerator*& pEnumerator)
{
    pEnumerator = nullptr;
    return WithSetSearch(pHandlerSource, IID_IQZPluginHandler3, [&](IQZPluginValuesSearch* pSearch) {
        return pSearch->FindGroupOfPluginsUsingValues(pQuery, pEnumerator);
    });
}

QZRESULT GetPluginInGroup(IQZPluginSearchEnumerator* pEnumerator, uint32_t ulIndex, IUnknown*& pInstance)
{
    pInstance = nullptr;
    if (!pEnumerator || ulIndex >= pEnumerator->GetNumPlugins())
        return QZR_FAIL;
    IQZPluginSearchMembers* pMembers = nullptr;
    QZRESULT res = Ask(pEnumerator, IID_IQZPluginSearchMembers, pMembers);
    if (QZ_FAILED(res))
        return res;
    res = pMembers->GetPluginInstance(ulIndex, pInstance);
    pMembers->Release();
    return res;
}

QZRESULT AddPluginMountPoint(IUnknown* pHandlerSource, const char* pszName, uint32_t ulFirst, uint32_t ulSecond,
                             IQZBuffer* pBuffer)
{
    return WithSetSearch(pHandlerSource, IID_IQZPluginHandler3, [&](IQZPluginValuesSearch* pSearch) {
        return pSearch->AddPluginHandlerMountPoint(pszName, ulFirst, ulSecond, pBuffer);
    });
}
