// The options of the HTTP file object's request URL: the agent it names ("Agent"), and a
// URL packed in the runtime's text form ("TessolanURL") that replaces the request's URL,
// with the cookies it brings ("Cookies"). Also the agent of the file system's options and
// the language of the registry, sent with every request.
#include <strings.h>

#include <cstring>
#include <vector>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/perplex.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/text_codecs.h"
#include "framework/sources/httpfsys/http_file_object.h"

namespace {

bool HTTPOptionsStartWith(const std::string& text, const char* pszPrefix)
{
    return strncasecmp(text.c_str(), pszPrefix, std::strlen(pszPrefix)) == 0;
}

bool IsHTTPURLText(const std::string& text)
{
    return HTTPOptionsStartWith(text, "http://") || HTTPOptionsStartWith(text, "chttp://");
}

} // namespace

std::string HTTPFileSystemAgent(IQZValues* pOptions) { return PropertyText(pOptions, "Agent"); }

void CHTTPFileObject::ReadLanguage()
{
    IQZRegistry* pRegistry = nullptr;
    if (!m_language.empty() || !m_pContext ||
        QZ_FAILED(m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&pRegistry))) || !pRegistry)
        return;
    IQZBuffer* pValue = nullptr;
    if (QZ_SUCCEEDED(pRegistry->GetStrByName("ApplicationData.Language", pValue)) && pValue) {
        const char* pszText = reinterpret_cast<const char*>(pValue->GetBuffer());
        m_language.assign(pszText ? pszText : "", pszText ? strnlen(pszText, pValue->GetSize()) : 0);
        pValue->Release();
    }
    pRegistry->Release();
}

void CHTTPFileObject::ReadURLOptions(bool bAbsolute)
{
    m_urlAgent.clear();
    if (m_filename.empty())
        return;
    CQZURL url((bAbsolute ? m_filename : "http://x/" + m_filename).c_str(), m_pContext);
    IQZValues* pOptions = url.GetOptions();
    if (!pOptions)
        return;
    m_urlAgent = PropertyText(pOptions, "Agent");
    const std::string packed = PropertyText(pOptions, "TessolanURL");
    std::vector<uint8_t> bytes(packed.size() / 6 * 4 + 1, 0);
    uint32_t ulLength = 0;
    if (!packed.empty() && CQZPerplex::DePerplex(packed.c_str(), bytes.data(), uint32_t(bytes.size()), ulLength)) {
        const std::string unpacked(reinterpret_cast<const char*>(bytes.data()),
                                   strnlen(reinterpret_cast<const char*>(bytes.data()), ulLength));
        // Only an http URL that could be requested as it stands may replace the request's.
        HTTPURLParts parts;
        if (IsHTTPURLText(unpacked) && QZ_SUCCEEDED(AnalyzeHTTPURL(unpacked, parts))) {
            m_pRequest->SetURL(unpacked.c_str());
            m_filename = CleanHTTPRequestURL(unpacked, "");
            const std::string cookies = PropertyText(pOptions, "Cookies");
            std::vector<char> unescaped(cookies.size() + 1, 0);
            const int32_t lLength =
                cookies.empty() ? -1 : URLUnescapeBuffer(cookies.data(), int32_t(cookies.size()), unescaped.data());
            if (lLength > 0) {
                IQZValues* pHeaders = nullptr;
                if (QZ_FAILED(m_pRequest->GetRequestHeaders(pHeaders)) || !pHeaders) {
                    CreateValuesCCF(pHeaders, m_pContext);
                    if (pHeaders)
                        m_pRequest->SetRequestHeaders(pHeaders);
                }
                if (pHeaders) {
                    const std::string before = PropertyText(pHeaders, "Cookie");
                    std::string value(unescaped.data(), size_t(lLength));
                    if (!before.empty())
                        value += ";" + before;
                    SetCStringPropertyCCF(pHeaders, "Cookie", value.c_str(), m_pContext);
                    pHeaders->Release();
                }
            }
        }
    }
    pOptions->Release();
}
