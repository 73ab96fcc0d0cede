#include "framework/runtime/client_registry.h"

#include <new>

#include "framework/runtime/client_prop_watch.h"

QZClientRegistry::QZClientRegistry() : m_pEngine(new (std::nothrow) CommonRegistry) {}

QZClientRegistry::~QZClientRegistry() { Close(); }

QZRESULT QZClientRegistry::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRegistry), QZ_QI_ENTRY(IQZRegistry)};
    return QIFind(entries, iid, out);
}

void QZClientRegistry::Init(IUnknown* pContext)
{
    if (pContext)
        pContext->AddRef();
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    if (m_pEngine)
        m_pEngine->Init(pContext);
}

void QZClientRegistry::Close()
{
    delete m_pEngine;
    m_pEngine = nullptr;
    QZReleaseAndNull(m_pContext);
}

QZRESULT QZClientRegistry::CreatePropWatch(IQZPropWatch*& pPropWatch)
{
    if (!m_pEngine)
        return QZR_FAIL;
    auto* watch = new (std::nothrow) QZClientPropWatch(m_pEngine, m_pContext);
    if (!watch)
        return QZR_OUTOFMEMORY;
    watch->AddRef();
    pPropWatch = watch;
    return QZR_OK;
}

uint32_t QZClientRegistry::AddComp(const char* pszName) { return m_pEngine ? m_pEngine->AddComp(pszName) : 0; }

uint32_t QZClientRegistry::AddInt(const char* pszName, int32_t nValue)
{
    return m_pEngine ? m_pEngine->AddInt(pszName, nValue) : 0;
}

QZRESULT QZClientRegistry::GetIntByName(const char* pszName, int32_t& nValue)
{
    return m_pEngine ? m_pEngine->GetInt(pszName, nValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::GetIntById(uint32_t ulId, int32_t& nValue)
{
    return m_pEngine ? m_pEngine->GetInt(ulId, nValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::SetIntByName(const char* pszName, int32_t nValue)
{
    return m_pEngine ? m_pEngine->SetInt(pszName, nValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::SetIntById(uint32_t ulId, int32_t nValue)
{
    return m_pEngine ? m_pEngine->SetInt(ulId, nValue) : QZR_FAIL;
}

uint32_t QZClientRegistry::AddStr(const char* pszName, IQZBuffer* pValue)
{
    return m_pEngine ? m_pEngine->AddStr(pszName, pValue) : 0;
}

QZRESULT QZClientRegistry::GetStrByName(const char* pszName, IQZBuffer*& pValue)
{
    pValue = nullptr;
    return m_pEngine ? m_pEngine->GetStr(pszName, pValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::GetStrById(uint32_t ulId, IQZBuffer*& pValue)
{
    pValue = nullptr;
    return m_pEngine ? m_pEngine->GetStr(ulId, pValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::SetStrByName(const char* pszName, IQZBuffer* pValue)
{
    return m_pEngine ? m_pEngine->SetStr(pszName, pValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::SetStrById(uint32_t ulId, IQZBuffer* pValue)
{
    return m_pEngine ? m_pEngine->SetStr(ulId, pValue) : QZR_FAIL;
}

uint32_t QZClientRegistry::AddBuf(const char* pszName, IQZBuffer* pValue)
{
    return m_pEngine ? m_pEngine->AddBuf(pszName, pValue) : 0;
}

QZRESULT QZClientRegistry::GetBufByName(const char* pszName, IQZBuffer*& pValue)
{
    return m_pEngine ? m_pEngine->GetBuf(pszName, pValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::GetBufById(uint32_t ulId, IQZBuffer*& pValue)
{
    return m_pEngine ? m_pEngine->GetBuf(ulId, pValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::SetBufByName(const char* pszName, IQZBuffer* pValue)
{
    return m_pEngine ? m_pEngine->SetBuf(pszName, pValue) : QZR_FAIL;
}

QZRESULT QZClientRegistry::SetBufById(uint32_t ulId, IQZBuffer* pValue)
{
    return m_pEngine ? m_pEngine->SetBuf(ulId, pValue) : QZR_FAIL;
}

uint32_t QZClientRegistry::AddIntRef(const char* pszName, int32_t* pValue)
{
    return m_pEngine ? m_pEngine->AddIntRef(pszName, pValue) : 0;
}

uint32_t QZClientRegistry::DeleteByName(const char* pszName) { return m_pEngine ? m_pEngine->Del(pszName) : 0; }

uint32_t QZClientRegistry::DeleteById(uint32_t ulId) { return m_pEngine ? m_pEngine->Del(ulId) : 0; }

_QZPropType QZClientRegistry::GetTypeByName(const char* pszName)
{
    return m_pEngine ? m_pEngine->GetType(pszName) : PROP_TYPE_UNKNOWN;
}

_QZPropType QZClientRegistry::GetTypeById(uint32_t ulId)
{
    return m_pEngine ? m_pEngine->GetType(ulId) : PROP_TYPE_UNKNOWN;
}

uint32_t QZClientRegistry::FindParentIdByName(const char* pszName)
{
    return m_pEngine ? m_pEngine->FindParentKey(pszName) : 0;
}

uint32_t QZClientRegistry::FindParentIdById(uint32_t ulId) { return m_pEngine ? m_pEngine->FindParentKey(ulId) : 0; }

QZRESULT QZClientRegistry::GetPropName(uint32_t ulId, IQZBuffer*& pName)
{
    return m_pEngine ? m_pEngine->GetPropName(ulId, pName) : QZR_FAIL;
}

uint32_t QZClientRegistry::GetId(const char* pszName) { return m_pEngine ? m_pEngine->GetId(pszName) : 0; }

QZRESULT QZClientRegistry::GetPropListOfRoot(IQZValues*& pValues)
{
    return m_pEngine ? m_pEngine->GetPropList(pValues) : QZR_FAIL;
}

QZRESULT QZClientRegistry::GetPropListByName(const char* pszName, IQZValues*& pValues)
{
    return m_pEngine ? m_pEngine->GetPropList(pszName, pValues) : QZR_FAIL;
}

QZRESULT QZClientRegistry::GetPropListById(uint32_t ulId, IQZValues*& pValues)
{
    return m_pEngine ? m_pEngine->GetPropList(ulId, pValues) : QZR_FAIL;
}

uint32_t QZClientRegistry::GetNumPropsAtRoot() { return m_pEngine ? m_pEngine->Count() : 0; }

uint32_t QZClientRegistry::GetNumPropsByName(const char* pszName) { return m_pEngine ? m_pEngine->Count(pszName) : 0; }

uint32_t QZClientRegistry::GetNumPropsById(uint32_t ulId) { return m_pEngine ? m_pEngine->Count(ulId) : 0; }
