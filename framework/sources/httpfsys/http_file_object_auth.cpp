// The HTTP file object's answer to 401 and 407: the challenge texts recorded in the registry,
// whether the connection survives, the response headers an authentication dialogue reads, and
// the dialogue itself, made through the class factory. Credentials the dialogue adds are kept
// in memory for the origin that challenged and are sent to it alone.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "framework/interfaces/site_faces.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/sources/httpfsys/http_credential_store.h"
#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_log_category.h"

namespace {

// Adds the text under the name, or replaces the value already there.
void RecordRegistryText(IQZRegistry* pRegistry, IUnknown* pContext, const char* pszName, const std::string& text)
{
    if (text.empty())
        return;
    _CIQZBuffer_SP buffer;
    if (QZ_FAILED(CreateStringBufferCCF(*buffer.ptr_reference(), text.c_str(), pContext)) || !buffer.IsValid())
        return;
    if (pRegistry->GetId(pszName) == 0)
        pRegistry->AddStr(pszName, buffer);
    else
        pRegistry->SetStrByName(pszName, buffer);
}

bool RequestIsAltURL(IQZRequest* pRequest)
{
    _CIQZValues_SP headers;
    if (QZ_FAILED(pRequest->GetRequestHeaders(*headers.ptr_reference())) || !headers.IsValid())
        return false;
    uint32_t ulValue = 0;
    return (QZ_SUCCEEDED(headers->GetPropertyULONG32("IsAltURL", ulValue)) && ulValue == 1) ||
           CStringPropertyText(headers, "IsAltURL").value_or("") == "1";
}

}  // namespace

QZRESULT CHTTPFileObject::HandleUnAuthorized(HTTPResponseMessage& response, uint32_t ulBufferSize,
                                             uint32_t ulHeaderLength)
{
    QZLog1(kHTTPLogCategory, "_HandleUnauthorized buffer size %lu hdr size %lu", static_cast<unsigned long>(ulBufferSize),
           static_cast<unsigned long>(ulHeaderLength));
    if (!m_pRequest)
        return QZR_UNEXPECTED;
    // What follows the header belongs to the refused answer, never to the file.
    m_headerFragment.clear();
    m_bHeaderParsed = false;

    IQZRegistry* pRegistry = nullptr;
    if (m_pContext && QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&pRegistry))) &&
        pRegistry) {
        RecordRegistryText(pRegistry, m_pContext, "proxy-authentication.http.realm.recent",
                           response.getHeaderValue("Proxy-Authenticate"));
        RecordRegistryText(pRegistry, m_pContext, "authentication.http.realm.recent",
                           response.getHeaderValue("WWW-Authenticate"));
        pRegistry->Release();
    }
    // Alternate URLs are never authenticated.
    if (RequestIsAltURL(m_pRequest)) {
        ResponseReady(QZR_NOT_AUTHORIZED, m_pRequest);
        return QZR_OK;
    }
    m_bAuthPending = true;

    _CIQZValues_SP headers;
    if (QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(*headers.ptr_reference())) && headers.IsValid()) {
        SetCStringPropertyCCF(headers, "_host", (m_bUseProxy ? m_proxyHost : m_url.host).c_str(), m_pContext);
        const std::string connection = response.getHeaderValue("Connection");
        const bool bStays = m_bServerKeepAlive ? strncasecmp(connection.c_str(), "close", 5) != 0
                                               : strncasecmp(connection.c_str(), "keep-alive", 10) == 0;
        const bool bHadSocket = m_pSocket != nullptr;
        if (!bStays) {
            if (m_pSocket)
                CloseConnection();
            m_bServerKeepAlive = true;
            m_bConnected = false;
        }
        uint32_t ulLength = 0;
        if ((bStays || !bHadSocket) && response.getHeaderValue("content-length", ulLength)) {
            const uint32_t ulReceived = ulBufferSize >= ulHeaderLength ? ulBufferSize - ulHeaderLength : 0;
            if (ulReceived < ulLength)
                m_ulBodySkip = ulLength - ulReceived;
        }
        const uint32_t ulStatus = static_cast<uint32_t>(std::atoi(response.m_errorCode.c_str()));
        if (!m_url.host.empty()) {
            const bool bProxyAnswer = ulStatus == 407 && m_bUseProxy && !m_proxyHost.empty();
            SetCStringPropertyCCF(headers, "_server", (bProxyAnswer ? m_proxyHost : m_url.host).c_str(), m_pContext);
        }
        SetCStringPropertyCCF(headers, "_protocol", "http", m_pContext);
        headers->SetPropertyULONG32("_statuscode", ulStatus);
    }

    // A dialogue whose credentials came back refused hears so and is let go.
    if (m_authConversation.IsValid() && m_authConversation->IsAuthenticationDone()) {
        m_authConversation->SetAuthenticationResult(false);
        m_authConversation.Release();
    }
    QZRESULT made = QZR_OK;
    if (!m_authConversation.IsValid()) {
        IUnknown* pObject = nullptr;
        made = CreateInstanceCCF(IID_IQZClientAuthConversation, reinterpret_cast<void**>(&pObject), m_pContext);
        if (QZ_SUCCEEDED(made) && pObject) {
            _CRARIdizirIziruridovodi_SP setup;
            setup = pObject;
            if (setup.IsValid())
                setup->SetContext(m_pContext);
            m_authConversation = pObject;
            pObject->Release();
        } else if (QZ_SUCCEEDED(made)) {
            made = QZR_OUTOFMEMORY;
        }
    }
    if (m_authConversation.IsValid() && !m_authConversation->IsAuthenticationDone())
        return m_authConversation->BeginAuthentication(static_cast<IQZClientAuthResponse*>(this), m_pRequest);
    ResponseReady(QZR_NOT_AUTHORIZED, m_pRequest);
    return QZ_FAILED(made) ? made : QZR_NOT_AUTHORIZED;
}

QZRESULT CHTTPFileObject::ResponseReady(QZRESULT status, IQZRequest* pRequest)
{
    if (QZ_FAILED(status)) {
        m_bAuthPending = false;
        m_bAuthRetryPending = false;
        m_LastError = QZR_NOT_AUTHORIZED;
    } else {
        _CIQZValues_SP headers;
        if (pRequest && QZ_SUCCEEDED(pRequest->GetRequestHeaders(*headers.ptr_reference())) && headers.IsValid()) {
            const std::string origin = HTTPOriginOf(m_filename);
            const std::string server = CStringPropertyText(headers, "Authorization").value_or("");
            const std::string proxy = CStringPropertyText(headers, "Proxy-Authorization").value_or("");
            if (!server.empty())
                HTTPCredentialStore::Instance().Set(origin, false, server);
            if (!proxy.empty())
                HTTPCredentialStore::Instance().Set(m_bUseProxy ? ProxyOrigin() : origin, true, proxy);
        }
        // The request goes out again from the idle pass, outside whatever the dialogue runs in.
        m_bAuthRetryPending = true;
    }
    ScheduleIdle(0);
    return QZR_OK;
}
