/*
 * Describes the wanted handler as a property set holding the plug-in type and the class id as
 * text, then asks the plug-in found for its source handler interface. The constructor collects the
 * context's interfaces once, and a lookup fails at once if one of them is absent.
 */
#include "framework/pipeline/source_handler_loader.h"

#include "framework/pipeline/plugin_lookup.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guid.h"
#include "framework/runtime/qz_guids.h"

SourceHandlerLoader::SourceHandlerLoader(IUnknown* pContext) : m_pContext(pContext)
{
    if (!m_pContext)
        return;
    m_pContext->AddRef();
    // Null after a failed query is what the lookup and the destructor test for.
    if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory))))
        m_pFactory = nullptr;
    if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&m_pPluginHandler))))
        m_pPluginHandler = nullptr;
}

SourceHandlerLoader::~SourceHandlerLoader()
{
    if (m_pPluginHandler)
        m_pPluginHandler->Release();
    if (m_pFactory)
        m_pFactory->Release();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT SourceHandlerLoader::GetSourceHandler(const GUID* pGuid, IQZSourceHandler*& pHandler)
{
    // Cleared first, so the early returns leave the caller with null.
    pHandler = nullptr;
    if (!m_pContext || !m_pFactory || !m_pPluginHandler || !pGuid)
        return QZR_FAIL;
    char szGuid[64] = {};
    if (!CQZGUID(*pGuid).Get(szGuid, sizeof(szGuid)))
        return QZR_FAIL;
    IQZValues* pQuery = nullptr;
    QZRESULT res = CreateValuesCCF(pQuery, m_pContext);
    if (QZ_FAILED(res))
        return res;
    SetCStringPropertyCCF(pQuery, "PluginType", "PLUGIN_SOURCE_HANDLER", m_pContext);
    SetCStringPropertyCCF(pQuery, "SOURCE_HANDLER_GUID", szGuid, m_pContext);
    IUnknown* pFound = nullptr;
    res = FindPluginBySet(m_pContext, pQuery, pFound);
    pQuery->Release();
    if (QZ_FAILED(res))
        return res;
    if (!pFound)
        return QZR_FAIL;
    // The reference taken here is the caller's; the one on pFound goes whether or not the query
    // worked.
    res = pFound->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(&pHandler));
    pFound->Release();
    // Success without a pointer becomes a failure, so QZR_OK guarantees a handler.
    if (QZ_SUCCEEDED(res) && !pHandler)
        res = QZR_FAIL;
    return res;
}
