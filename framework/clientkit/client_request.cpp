#include "framework/clientkit/client_request.h"

#include <cstring>
#include <new>

#include "framework/clientkit/client_buffer.h"

namespace {

constexpr const char* kContentType = "Content-Type";

// Holds the object in place of the one in the slot.
template <class I>
QZRESULT HoldObject(I*& pSlot, I* pObject)
{
    if (!pObject)
        return QZR_INVALID_PARAMETER;
    if (pSlot == pObject)
        return QZR_OK;
    pObject->AddRef();
    QZReleaseAndNull(pSlot);
    pSlot = pObject;
    return QZR_OK;
}

template <class I>
QZRESULT HandObject(I* pSlot, I*& pOut)
{
    pOut = pSlot;
    if (!pSlot)
        return QZR_FAIL;
    pSlot->AddRef();
    return QZR_OK;
}

}  // namespace

CQZClientRequest::CQZClientRequest(IQZCommonClassFactory* pFactory, const char* pszURL, const char* pszMimeType)
    : m_pFactory(pFactory)
{
    if (m_pFactory)
        m_pFactory->AddRef();
    if (pszURL && *pszURL)
        SetURL(pszURL);
    SetMimeType(pszMimeType);
}

CQZClientRequest::~CQZClientRequest()
{
    QZReleaseAndNull(m_pRequestHeaders);
    QZReleaseAndNull(m_pResponseHeaders);
    QZReleaseAndNull(m_pUserContext);
    QZReleaseAndNull(m_pRequester);
    QZReleaseAndNull(m_pFactory);
    delete[] m_pszURL;
}

QZRESULT CQZClientRequest::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRequest), QZ_QI_ENTRY(IQZRequest), QZ_QI_ENTRY(IQZRequestContext)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZClientRequest::SetRequestHeaders(IQZValues* pRequestHeaders) { return HoldObject(m_pRequestHeaders, pRequestHeaders); }
QZRESULT CQZClientRequest::GetRequestHeaders(IQZValues*& pRequestHeaders) { return HandObject(m_pRequestHeaders, pRequestHeaders); }
QZRESULT CQZClientRequest::SetResponseHeaders(IQZValues* pResponseHeaders) { return HoldObject(m_pResponseHeaders, pResponseHeaders); }
QZRESULT CQZClientRequest::GetResponseHeaders(IQZValues*& pResponseHeaders) { return HandObject(m_pResponseHeaders, pResponseHeaders); }
QZRESULT CQZClientRequest::SetUserContext(IUnknown* pUserContext) { return HoldObject(m_pUserContext, pUserContext); }
QZRESULT CQZClientRequest::GetUserContext(IUnknown*& pUserContext) { return HandObject(m_pUserContext, pUserContext); }
QZRESULT CQZClientRequest::SetRequester(IUnknown* pRequester) { return HoldObject(m_pRequester, pRequester); }
QZRESULT CQZClientRequest::GetRequester(IUnknown*& pRequester) { return HandObject(m_pRequester, pRequester); }

QZRESULT CQZClientRequest::SetURL(const char* pszURL)
{
    if (!pszURL || !*pszURL)
        return QZR_INVALID_PARAMETER;
    delete[] m_pszURL;
    const size_t length = std::strlen(pszURL);
    m_pszURL = new (std::nothrow) char[length + 1];
    if (!m_pszURL)
        return QZR_OUTOFMEMORY;
    std::memcpy(m_pszURL, pszURL, length + 1);
    return QZR_OK;
}

QZRESULT CQZClientRequest::GetURL(const char*& pszURL)
{
    pszURL = m_pszURL;
    return m_pszURL ? QZR_OK : QZR_FAIL;
}

QZRESULT CQZClientRequest::GetMimeType(IQZBuffer** ppMimeType)
{
    if (!ppMimeType)
        return QZR_INVALID_PARAMETER;
    *ppMimeType = nullptr;
    if (!m_pResponseHeaders)
        return QZR_FAIL;
    return m_pResponseHeaders->GetPropertyCString(kContentType, *ppMimeType);
}

QZRESULT CQZClientRequest::SetMimeType(const char* pszMimeType)
{
    if (!pszMimeType || !*pszMimeType) {
        ClearMimeType();
        return QZR_OK;
    }
    if (!m_pResponseHeaders) {
        if (!m_pFactory)
            return QZR_FAIL;
        void* pObject = nullptr;
        const QZRESULT res = m_pFactory->CreateInstance(IID_IQZValues, &pObject);
        if (QZ_FAILED(res) || !pObject)
            return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
        m_pResponseHeaders = static_cast<IQZValues*>(pObject);
    }
    auto* buffer = new (std::nothrow) CQZClientBuffer;
    if (!buffer)
        return QZR_OUTOFMEMORY;
    buffer->AddRef();
    QZRESULT res = buffer->Set(reinterpret_cast<const uint8_t*>(pszMimeType),
                               static_cast<uint32_t>(std::strlen(pszMimeType) + 1));
    if (QZ_SUCCEEDED(res))
        res = m_pResponseHeaders->SetPropertyCString(kContentType, buffer);
    buffer->Release();
    return res;
}

void CQZClientRequest::ClearMimeType()
{
    IQZBuffer* pMimeType = nullptr;
    if (m_pResponseHeaders && QZ_SUCCEEDED(m_pResponseHeaders->GetPropertyCString(kContentType, pMimeType)) &&
        pMimeType)
        pMimeType->SetSize(0);
    QZReleaseAndNull(pMimeType);
}
