/*
 * Stands between a caller and a wrapped registry: calls go straight through while m_pWrapped is
 * set and get a fixed answer once it is null. The answer depends on the kind of call. Adds,
 * deletes, ids and counts give 0, and setters give QZR_OK without storing anything. Integer,
 * string, name and list getters give QZR_FAIL, while buffer getters and CreatePropWatch give
 * QZR_OK with a null pointer. The constructor takes a reference on the wrapped registry and
 * ReleaseWrapped gives it back, so holders of this object can go on calling it afterwards.
 */
#include "framework/pipeline/mini_ctx_registry.h"

// A null pWrapped is allowed and gives an object that uses the fixed answers from the start.
CMiniCtxRegistry::CMiniCtxRegistry(IQZRegistry* pWrapped) : m_pWrapped(pWrapped)
{
    if (m_pWrapped)
        m_pWrapped->AddRef();
}

CMiniCtxRegistry::~CMiniCtxRegistry()
{
    ReleaseWrapped();
}

// Can be called more than once: the pointer is null after the first call, so the reference is
// given back a single time. The destructor relies on this when the wrapped registry was let go
// earlier.
void CMiniCtxRegistry::ReleaseWrapped()
{
    if (m_pWrapped)
        m_pWrapped->Release();
    m_pWrapped = nullptr;
}

// Ids other than IID_IQZRegistry, that of IUnknown included, are answered by the wrapped registry,
// so what comes back for them is whatever that registry gives and not this object.
QZRESULT CMiniCtxRegistry::QueryInterface(const GUID& iid, void** out)
{
    if (IsEqualGUID(iid, IID_IQZRegistry)) {
        // This reference belongs to the caller, who has to release it.
        AddRef();
        *out = static_cast<IQZRegistry*>(this);
        return QZR_OK;
    }
    if (!m_pWrapped) {
        *out = nullptr;
        return QZR_FAIL;
    }
    return m_pWrapped->QueryInterface(iid, out);
}

QZRESULT CMiniCtxRegistry::CreatePropWatch(IQZPropWatch*& pPropWatch)
{
    if (m_pWrapped)
        return m_pWrapped->CreatePropWatch(pPropWatch);
    // Nothing to hand out, and no failure either.
    pPropWatch = nullptr;
    return QZR_OK;
}

uint32_t CMiniCtxRegistry::AddComp(const char* pszName)
{
    return m_pWrapped ? m_pWrapped->AddComp(pszName) : 0;
}

uint32_t CMiniCtxRegistry::AddInt(const char* pszName, int32_t nValue)
{
    return m_pWrapped ? m_pWrapped->AddInt(pszName, nValue) : 0;
}

// Without a wrapped registry nValue keeps what the caller put there, so the result has to be
// checked before the value is read.
QZRESULT CMiniCtxRegistry::GetIntByName(const char* pszName, int32_t& nValue)
{
    return m_pWrapped ? m_pWrapped->GetIntByName(pszName, nValue) : QZR_FAIL;
}

QZRESULT CMiniCtxRegistry::GetIntById(uint32_t ulId, int32_t& nValue)
{
    return m_pWrapped ? m_pWrapped->GetIntById(ulId, nValue) : QZR_FAIL;
}

// QZR_OK does not prove that the value was kept: with nothing wrapped it is dropped, and a
// following GetIntByName still gives QZR_FAIL.
QZRESULT CMiniCtxRegistry::SetIntByName(const char* pszName, int32_t nValue)
{
    return m_pWrapped ? m_pWrapped->SetIntByName(pszName, nValue) : QZR_OK;
}

QZRESULT CMiniCtxRegistry::SetIntById(uint32_t ulId, int32_t nValue)
{
    return m_pWrapped ? m_pWrapped->SetIntById(ulId, nValue) : QZR_OK;
}

uint32_t CMiniCtxRegistry::AddStr(const char* pszName, IQZBuffer* pValue)
{
    return m_pWrapped ? m_pWrapped->AddStr(pszName, pValue) : 0;
}

// On the QZR_FAIL path pValue stays as it was, unlike in GetBufByName, which sets it to null.
QZRESULT CMiniCtxRegistry::GetStrByName(const char* pszName, IQZBuffer*& pValue)
{
    return m_pWrapped ? m_pWrapped->GetStrByName(pszName, pValue) : QZR_FAIL;
}

QZRESULT CMiniCtxRegistry::GetStrById(uint32_t ulId, IQZBuffer*& pValue)
{
    return m_pWrapped ? m_pWrapped->GetStrById(ulId, pValue) : QZR_FAIL;
}

QZRESULT CMiniCtxRegistry::SetStrByName(const char* pszName, IQZBuffer* pValue)
{
    return m_pWrapped ? m_pWrapped->SetStrByName(pszName, pValue) : QZR_OK;
}

QZRESULT CMiniCtxRegistry::SetStrById(uint32_t ulId, IQZBuffer* pValue)
{
    return m_pWrapped ? m_pWrapped->SetStrById(ulId, pValue) : QZR_OK;
}

uint32_t CMiniCtxRegistry::AddBuf(const char* pszName, IQZBuffer* pValue)
{
    return m_pWrapped ? m_pWrapped->AddBuf(pszName, pValue) : 0;
}

// A caller has to test pValue as well as the result, since QZR_OK can come with a null buffer.
QZRESULT CMiniCtxRegistry::GetBufByName(const char* pszName, IQZBuffer*& pValue)
{
    if (m_pWrapped)
        return m_pWrapped->GetBufByName(pszName, pValue);
    // Nothing to hand out, and no failure either.
    pValue = nullptr;
    return QZR_OK;
}

QZRESULT CMiniCtxRegistry::GetBufById(uint32_t ulId, IQZBuffer*& pValue)
{
    if (m_pWrapped)
        return m_pWrapped->GetBufById(ulId, pValue);
    // Nothing to hand out, and no failure either.
    pValue = nullptr;
    return QZR_OK;
}

QZRESULT CMiniCtxRegistry::SetBufByName(const char* pszName, IQZBuffer* pValue)
{
    return m_pWrapped ? m_pWrapped->SetBufByName(pszName, pValue) : QZR_OK;
}

QZRESULT CMiniCtxRegistry::SetBufById(uint32_t ulId, IQZBuffer* pValue)
{
    return m_pWrapped ? m_pWrapped->SetBufById(ulId, pValue) : QZR_OK;
}

// The address itself is passed on and no copy of it is kept here.
uint32_t CMiniCtxRegistry::AddIntRef(const char* pszName, int32_t* pValue)
{
    return m_pWrapped ? m_pWrapped->AddIntRef(pszName, pValue) : 0;
}

uint32_t CMiniCtxRegistry::DeleteByName(const char* pszName)
{
    return m_pWrapped ? m_pWrapped->DeleteByName(pszName) : 0;
}

uint32_t CMiniCtxRegistry::DeleteById(uint32_t ulId)
{
    return m_pWrapped ? m_pWrapped->DeleteById(ulId) : 0;
}

// PROP_TYPE_UNKNOWN is the answer when there is no registry to ask.
_QZPropType CMiniCtxRegistry::GetTypeByName(const char* pszName)
{
    return m_pWrapped ? m_pWrapped->GetTypeByName(pszName) : PROP_TYPE_UNKNOWN;
}

_QZPropType CMiniCtxRegistry::GetTypeById(uint32_t ulId)
{
    return m_pWrapped ? m_pWrapped->GetTypeById(ulId) : PROP_TYPE_UNKNOWN;
}

uint32_t CMiniCtxRegistry::FindParentIdByName(const char* pszName)
{
    return m_pWrapped ? m_pWrapped->FindParentIdByName(pszName) : 0;
}

uint32_t CMiniCtxRegistry::FindParentIdById(uint32_t ulId)
{
    return m_pWrapped ? m_pWrapped->FindParentIdById(ulId) : 0;
}

QZRESULT CMiniCtxRegistry::GetPropName(uint32_t ulId, IQZBuffer*& pName)
{
    return m_pWrapped ? m_pWrapped->GetPropName(ulId, pName) : QZR_FAIL;
}

uint32_t CMiniCtxRegistry::GetId(const char* pszName)
{
    return m_pWrapped ? m_pWrapped->GetId(pszName) : 0;
}

QZRESULT CMiniCtxRegistry::GetPropListOfRoot(IQZValues*& pValues)
{
    return m_pWrapped ? m_pWrapped->GetPropListOfRoot(pValues) : QZR_FAIL;
}

QZRESULT CMiniCtxRegistry::GetPropListByName(const char* pszName, IQZValues*& pValues)
{
    return m_pWrapped ? m_pWrapped->GetPropListByName(pszName, pValues) : QZR_FAIL;
}

QZRESULT CMiniCtxRegistry::GetPropListById(uint32_t ulId, IQZValues*& pValues)
{
    return m_pWrapped ? m_pWrapped->GetPropListById(ulId, pValues) : QZR_FAIL;
}

// A 0 can mean an empty root or that no registry is wrapped; the two cannot be told apart here.
uint32_t CMiniCtxRegistry::GetNumPropsAtRoot()
{
    return m_pWrapped ? m_pWrapped->GetNumPropsAtRoot() : 0;
}

uint32_t CMiniCtxRegistry::GetNumPropsByName(const char* pszName)
{
    return m_pWrapped ? m_pWrapped->GetNumPropsByName(pszName) : 0;
}

uint32_t CMiniCtxRegistry::GetNumPropsById(uint32_t ulId)
{
    return m_pWrapped ? m_pWrapped->GetNumPropsById(ulId) : 0;
}
