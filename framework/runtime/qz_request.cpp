/*
 * Keeps a request's URL, header sets, user context and requester, and builds new requests from
 * existing ones. Interface pointers pass through two small helpers, which keep one reference for
 * each held pointer and give one more to whoever asks. Both copy functions first make the new
 * object and fill its context part, then differ over the headers: one shares both sets, the other
 * merges the request set into a fresh one.
 */
#include "framework/runtime/qz_request.h"

#include <cstring>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_header.h"

namespace {

// The new pointer gains its reference before the old one loses its own, so setting the pointer
// already held cannot destroy it midway.
template <typename I>
void Hold(I*& pHeld, I* pNew)
{
    if (pNew)
        pNew->AddRef();
    if (pHeld)
        pHeld->Release();
    pHeld = pNew;
}

// Overwrites the out-parameter without releasing what it held, so callers pass a pointer that owns
// nothing.
template <typename I>
QZRESULT HandOut(I* pHeld, I*& pOut)
{
    pOut = pHeld;
    if (pHeld)
        pHeld->AddRef();
    return QZR_OK;
}

// Makes the request and copies the context part; the caller copies the headers.
void CreateWithContext(IQZRequest* pSource, IQZRequest*& pNew, IUnknown* pContext)
{
    pNew = nullptr;
    if (!pSource || QZ_FAILED(CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pNew), pContext)) ||
        !pNew) {
        pNew = nullptr;
        return;
    }
    IQZRequestContext* pFrom = nullptr;
    IQZRequestContext* pTo = nullptr;
    pSource->QueryInterface(IID_IQZRequestContext, reinterpret_cast<void**>(&pFrom));
    pNew->QueryInterface(IID_IQZRequestContext, reinterpret_cast<void**>(&pTo));
    // When either side lacks the context interface, the new request is still returned, without
    // user context and requester.
    if (pFrom && pTo) {
        IUnknown* pUnknown = nullptr;
        pFrom->GetUserContext(pUnknown);
        pTo->SetUserContext(pUnknown);
        if (pUnknown)
            pUnknown->Release();
        pUnknown = nullptr;
        // SetRequester refuses null, so it is called only when there is a requester; the user
        // context above may be passed on as null.
        if (QZ_SUCCEEDED(pFrom->GetRequester(pUnknown)) && pUnknown) {
            pTo->SetRequester(pUnknown);
            pUnknown->Release();
        }
    }
    if (pFrom)
        pFrom->Release();
    if (pTo)
        pTo->Release();
}

} // namespace

CQZRequest::~CQZRequest()
{
    delete[] m_pszURL;
    // The interface type is spelled out because it cannot be deduced from nullptr.
    Hold<IQZValues>(m_pRequestHeaders, nullptr);
    Hold<IQZValues>(m_pResponseHeaders, nullptr);
    Hold<IUnknown>(m_pUserContext, nullptr);
    Hold<IUnknown>(m_pRequester, nullptr);
}

QZRESULT CQZRequest::QueryInterface(const GUID& iid, void** out)
{
    // Both bases bring an IUnknown; answering with the IQZRequest one each time keeps a single
    // identity for the object.
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRequest), QZ_QI_ENTRY(IQZRequest),
                                  QZ_QI_ENTRY(IQZRequestContext)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZRequest::SetRequestHeaders(IQZValues* pRequestHeaders)
{
    Hold(m_pRequestHeaders, pRequestHeaders);
    return QZR_OK;
}

QZRESULT CQZRequest::GetRequestHeaders(IQZValues*& pRequestHeaders)
{
    return HandOut(m_pRequestHeaders, pRequestHeaders);
}

QZRESULT CQZRequest::SetResponseHeaders(IQZValues* pResponseHeaders)
{
    Hold(m_pResponseHeaders, pResponseHeaders);
    return QZR_OK;
}

QZRESULT CQZRequest::GetResponseHeaders(IQZValues*& pResponseHeaders)
{
    return HandOut(m_pResponseHeaders, pResponseHeaders);
}

QZRESULT CQZRequest::SetURL(const char* pszURL)
{
    char* pCopy = nullptr;
    if (pszURL) {
        const size_t length = std::strlen(pszURL);
        pCopy = new char[length + 1];
        std::memcpy(pCopy, pszURL, length + 1);
    }
    // The old text goes only after the copy is made, so a caller may pass back the pointer it got
    // from GetURL.
    delete[] m_pszURL;
    m_pszURL = pCopy;
    return QZR_OK;
}

QZRESULT CQZRequest::GetURL(const char*& pszURL)
{
    pszURL = m_pszURL;
    return QZR_OK;
}

QZRESULT CQZRequest::SetUserContext(IUnknown* pUserContext)
{
    Hold(m_pUserContext, pUserContext);
    return QZR_OK;
}

QZRESULT CQZRequest::GetUserContext(IUnknown*& pUserContext)
{
    // HandOut succeeds even with nothing held, so the result is taken from the pointer.
    HandOut(m_pUserContext, pUserContext);
    return pUserContext ? QZR_OK : QZR_FAIL;
}

QZRESULT CQZRequest::SetRequester(IUnknown* pRequester)
{
    if (!pRequester || m_pRequester)
        return QZR_FAIL;
    Hold(m_pRequester, pRequester);
    return QZR_OK;
}

QZRESULT CQZRequest::GetRequester(IUnknown*& pRequester)
{
    HandOut(m_pRequester, pRequester);
    return pRequester ? QZR_OK : QZR_FAIL;
}

void CQZRequest::CreateFromCCF(IQZRequest* pSource, IQZRequest*& pNew, IUnknown* pContext)
{
    CreateWithContext(pSource, pNew, pContext);
    if (!pNew)
        return;
    IQZValues* pHeaders = nullptr;
    pSource->GetRequestHeaders(pHeaders);
    pNew->SetRequestHeaders(pHeaders);
    if (pHeaders)
        pHeaders->Release();
    pHeaders = nullptr;
    pSource->GetResponseHeaders(pHeaders);
    pNew->SetResponseHeaders(pHeaders);
    if (pHeaders)
        pHeaders->Release();
}

void CQZRequest::CreateFromCCFWithRequestHeaderOnly(IQZRequest* pSource, IQZRequest*& pNew, IUnknown* pContext)
{
    CreateWithContext(pSource, pNew, pContext);
    if (!pNew)
        return;
    IQZValues* pHeaders = nullptr;
    pSource->GetRequestHeaders(pHeaders);
    // The new request stays valid here, with no header set at all.
    if (!pHeaders)
        return;
    IQZValues* pCopy = nullptr;
    if (QZ_SUCCEEDED(CreateValuesCCF(pCopy, pContext)) && pCopy) {
        CQZHeader::mergeHeaders(pCopy, pHeaders);
        pNew->SetRequestHeaders(pCopy);
        pCopy->Release();
    }
    pHeaders->Release();
}
