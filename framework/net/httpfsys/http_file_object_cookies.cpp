// The HTTP file object's cookie handling with "MangleCookies": the answer's "Set-Cookie"
// values are rewritten to carry their scope, and the request's "Cookie" text is filtered so
// that a scoped cookie goes only to the hosts and paths it covers.
#include <cstring>
#include <string>

#include "framework/net/httpfsys/http_cookies.h"
#include "framework/net/httpfsys/http_file_object.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/key_value_list.h"
#include "framework/runtime/qz_guids.h"

namespace {

std::string CookieBufferText(IQZBuffer* pBuffer)
{
    if (!pBuffer || !pBuffer->GetBuffer())
        return {};
    const char* pszText = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    return std::string(pszText, strnlen(pszText, pBuffer->GetSize()));
}

std::string CookieHeaderText(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return {};
    std::string text = CookieBufferText(pBuffer);
    pBuffer->Release();
    return text;
}

bool CookieHeaderPresent(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return false;
    pBuffer->Release();
    return true;
}

}  // namespace

QZRESULT CHTTPFileObject::MangleSetCookie(const std::string& value, std::string& mangled)
{
    if (!MangleSetCookieText(value, m_url.host, CookieURLDirectory(m_url.path), mangled))
        return QZR_FAIL;
    return StoreMangledCookie(mangled);
}

QZRESULT CHTTPFileObject::StoreMangledCookie(const std::string& mangled)
{
    const std::string part = MangledCookieNameValue(mangled);
    m_mangledCookies += (m_mangledCookies.empty() ? "" : ";") + part;
    return QZR_OK;
}

QZRESULT CHTTPFileObject::MangleAllSetCookies(IQZRequest* pRequest)
{
    IQZValues* pHeaders = nullptr;
    if (!pRequest || QZ_FAILED(pRequest->GetResponseHeaders(pHeaders)) || !pHeaders)
        return QZR_OK;
    IQZKeyValueList* pList = nullptr;
    if (QZ_SUCCEEDED(pHeaders->QueryInterface(IID_IQZKeyValueList, reinterpret_cast<void**>(&pList))) && pList) {
        IQZKeyValueListIterOneKey* pIter = nullptr;
        if (QZ_SUCCEEDED(pList->GetIterOneKey("Set-Cookie", pIter)) && pIter) {
            IQZBuffer* pValue = nullptr;
            while (QZ_SUCCEEDED(pIter->GetNextString(pValue)) && pValue) {
                const std::string value = CookieBufferText(pValue);
                pValue->Release();
                pValue = nullptr;
                std::string mangled;
                if (value.compare(0, 5, kMangledCookieMark) == 0 || QZ_FAILED(MangleSetCookie(value, mangled)))
                    continue;
                IQZBuffer* pMangled = nullptr;
                if (QZ_SUCCEEDED(CreateStringBufferCCF(pMangled, mangled.c_str(), m_pContext)) && pMangled) {
                    pIter->ReplaceCurr(pMangled);
                    pMangled->Release();
                }
            }
            pIter->Release();
        }
        pList->Release();
    } else {
        const std::string value = CookieHeaderText(pHeaders, "Set-Cookie");
        std::string mangled;
        if (CookieHeaderPresent(pHeaders, "Set-Cookie") && value.compare(0, 5, kMangledCookieMark) != 0 &&
            QZ_SUCCEEDED(MangleSetCookie(value, mangled)))
            SetCStringPropertyCCF(pHeaders, "Set-Cookie", mangled.c_str(), m_pContext);
    }
    pHeaders->Release();
    return QZR_OK;
}

QZRESULT CHTTPFileObject::UnmangleAllCookies(IQZRequest* pRequest)
{
    const char* pszURL = nullptr;
    if (!pRequest || QZ_FAILED(pRequest->GetURL(pszURL)) || !pszURL)
        return QZR_UNEXPECTED;
    HTTPURLParts parts;
    if (QZ_FAILED(AnalyzeHTTPURL(CleanHTTPRequestURL(pszURL, m_baseURL), parts)) || parts.host.empty())
        return QZR_FAIL;
    IQZValues* pHeaders = nullptr;
    if (QZ_FAILED(pRequest->GetRequestHeaders(pHeaders)) || !pHeaders)
        return QZR_OK;
    if (CookieHeaderPresent(pHeaders, "Cookie")) {
        const std::string text = CookieHeaderText(pHeaders, "Cookie");
        if (!text.empty())
            SetCStringPropertyCCF(pHeaders, "Cookie",
                                  FilterRequestCookies(text, parts.host, CookieURLFullPath(parts.path)).c_str(),
                                  m_pContext);
    }
    pHeaders->Release();
    return QZR_OK;
}

void CHTTPFileObject::ResetRequestHeader(IQZRequest* pRequest)
{
    IQZValues* pHeaders = nullptr;
    if (!pRequest || QZ_FAILED(pRequest->GetRequestHeaders(pHeaders)) || !pHeaders)
        return;
    IQZValues2* pRemovable = nullptr;
    IQZValuesRemove* pRemover = nullptr;
    if (QZ_SUCCEEDED(pHeaders->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pRemovable))) && pRemovable) {
        pRemovable->RemoveCString("Cookie");
        pRemovable->RemoveCString("PlayerCookie");
        pRemovable->Release();
    } else if (QZ_SUCCEEDED(pHeaders->QueryInterface(IID_IQZValuesRemove, reinterpret_cast<void**>(&pRemover))) &&
               pRemover) {
        pRemover->RemoveCString("Cookie");
        pRemover->RemoveCString("PlayerCookie");
        pRemover->Release();
    }
    pHeaders->Release();
}
