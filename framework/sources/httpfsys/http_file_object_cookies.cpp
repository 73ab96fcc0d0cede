// The HTTP file object's cookie handling with "MangleCookies": the answer's "Set-Cookie"
// values are rewritten to carry their scope, and the request's "Cookie" text is filtered so
// that a scoped cookie goes only to the hosts and paths it covers.
#include <cstring>
#include <string>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/key_value_list.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_url.h"
#include "framework/sources/httpfsys/http_cookies.h"
#include "framework/sources/httpfsys/http_file_object.h"

namespace {

// Tells a header that is present but empty from a missing one, which the callers' value_or("")
// cannot do.
bool CookieHeaderPresent(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return false;
    pBuffer->Release();
    return true;
}

// A URL's cookie scope from its unescaped "host", "path" (directory) and "fullpath" properties.
struct CookieScope {
    // Empty when the URL cannot be parsed or has no host; UnmangleAllCookies takes that as a
    // failure.
    std::string host;
    std::string directory;
    std::string fullPath;
};

CookieScope CookieScopeOfURL(const std::string& url, IUnknown* pContext)
{
    CookieScope scope;
    CQZURL parsed(url.c_str(), pContext);
    if (QZ_FAILED(parsed.GetLastError()))
        return scope;
    IQZValues* pProperties = parsed.GetProperties();
    if (!pProperties)
        return scope;
    // A missing property becomes an empty string, so one absent part does not lose the others.
    scope.host = BufferPropertyText(pProperties, "host").value_or("");
    scope.directory = RootedCookiePath(BufferPropertyText(pProperties, "path").value_or(""));
    scope.fullPath = RootedCookiePath(BufferPropertyText(pProperties, "fullpath").value_or(""));
    pProperties->Release();
    return scope;
}

}  // namespace

// Scopes the cookie by the URL this object has open, then records the result through
// StoreMangledCookie. When the text cannot be rewritten it returns QZR_FAIL and records nothing,
// and the caller leaves the header as it was.
QZRESULT CHTTPFileObject::MangleSetCookie(const std::string& value, std::string& mangled)
{
    const CookieScope scope = CookieScopeOfURL(m_filename, m_pContext);
    if (!MangleSetCookieText(value, scope.host, scope.directory, mangled))
        return QZR_FAIL;
    return StoreMangledCookie(mangled);
}

QZRESULT CHTTPFileObject::StoreMangledCookie(const std::string& mangled)
{
    const std::string part = MangledCookieNameValue(mangled);
    // Collects the cookies of one URL: the parts "a=1" and "b=2" become "a=1;b=2". Reset empties
    // the list.
    m_mangledCookies += (m_mangledCookies.empty() ? "" : ";") + part;
    return QZR_OK;
}

// Rewrites the answer's headers in place. Headers that offer a key/value list can hold several
// "Set-Cookie" values, and each is handled in turn; otherwise the single property is rewritten. A
// cookie that cannot be mangled does not fail the call, which returns QZR_OK in each case.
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
                // The text is copied out before the buffer is released.
                const std::string value = BufferText(pValue);
                pValue->Release();
                // Cleared so that the loop condition cannot see the released buffer if the next
                // call leaves the pointer untouched.
                pValue = nullptr;
                std::string mangled;
                // A value that already bears the mark is skipped, so a second pass over the same
                // headers neither mangles it twice nor adds it to m_mangledCookies again.
                if (value.compare(0, 5, kMangledCookieMark) == 0 || QZ_FAILED(MangleSetCookie(value, mangled)))
                    continue;
                IQZBuffer* pMangled = nullptr;
                if (QZ_SUCCEEDED(CreateStringBufferCCF(pMangled, mangled.c_str(), m_pContext)) && pMangled) {
                    // Replaces the value the iterator gave last, so it must come before the next
                    // GetNextString.
                    pIter->ReplaceCurr(pMangled);
                    pMangled->Release();
                }
            }
            pIter->Release();
        }
        pList->Release();
    } else {
        const std::string value = CStringPropertyText(pHeaders, "Set-Cookie").value_or("");
        std::string mangled;
        // The presence test is needed because a missing header also reads as "" above.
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
    // The scope comes from the request's own URL, not from m_filename as when a cookie is set.
    const CookieScope scope = CookieScopeOfURL(CleanHTTPRequestURL(pszURL, m_baseURL), m_pContext);
    // Cookies are matched by host, so without one there is nothing to filter by.
    if (scope.host.empty())
        return QZR_FAIL;
    IQZValues* pHeaders = nullptr;
    if (QZ_FAILED(pRequest->GetRequestHeaders(pHeaders)) || !pHeaders)
        return QZR_OK;
    if (CookieHeaderPresent(pHeaders, "Cookie")) {
        // The filter gets the request's full path, whereas MangleSetCookie scopes a cookie with
        // the directory.
        const std::string text = CStringPropertyText(pHeaders, "Cookie").value_or("");
        if (!text.empty())
            SetCStringPropertyCCF(pHeaders, "Cookie",
                                  FilterRequestCookies(text, scope.host, scope.fullPath).c_str(),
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
    // Removal needs one of two optional interfaces: IQZValues2 is asked first, IQZValuesRemove
    // second. Headers with neither are left unchanged.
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
