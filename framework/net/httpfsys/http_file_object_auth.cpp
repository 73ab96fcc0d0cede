// The HTTP file object's answer to 401 and 407: the challenge texts recorded in the registry,
// whether the connection survives, the response headers an authentication dialogue reads, and
// the dialogue itself, made through the class factory. Credentials the dialogue adds are kept
// in memory for the origin that challenged and are sent to it alone.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "framework/net/httpfsys/http_credential_store.h"
#include "framework/net/httpfsys/http_file_object.h"
#include "framework/net/httpfsys/http_log_category.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/site/site_faces.h"

namespace {

// Adds the text under the name, or replaces the value already there.
void RecordRegistryText(IQZRegistry* pRegistry, IUnknown* pContext, const char* pszName, const std::string& text)
{
    if (text.empty())
        return;
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(CreateStringBufferCCF(pBuffer, text.c_str(), pContext)) || !pBuffer)
        return;
    if (pRegistry->GetId(pszName) == 0)
        pRegistry->AddStr(pszName, pBuffer);
    else
        pRegistry->SetStrByName(pszName, pBuffer);
    pBuffer->Release();
}

bool RequestIsAltURL(IQZRequest* pRequest)
{
    IQZValues* pHeaders = nullptr;
    if (QZ_FAILED(pRequest->GetRequestHeaders(pHeaders)) || !pHeaders)
        return false;
    uint32_t ulValue = 0;
    const bool bAlt = (QZ_SUCCEEDED(pHeaders->GetPropertyULONG32("IsAltURL", ulValue)) && ulValue == 1) ||
                      CStringPropertyText(pHeaders, "IsAltURL").value_or("") == "1";
    pHeaders->Release();
    return bAlt;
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

    IQZValues* pHeaders = nullptr;
    if (QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(pHeaders)) && pHeaders) {
        SetCStringPropertyCCF(pHeaders, "_host", (m_bUseProxy ? m_proxyHost : m_url.host).c_str(), m_pContext);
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
            SetCStringPropertyCCF(pHeaders, "_server", (bProxyAnswer ? m_proxyHost : m_url.host).c_str(), m_pContext);
        }
        SetCStringPropertyCCF(pHeaders, "_protocol", "http", m_pContext);
        pHeaders->SetPropertyULONG32("_statuscode", ulStatus);
        pHeaders->Release();
    }

    // A dialogue whose credentials came back refused hears so and is let go.
    if (m_pAuthConversation && m_pAuthConversation->IsAuthenticationDone()) {
        m_pAuthConversation->SetAuthenticationResult(false);
        QZReleaseAndNull(m_pAuthConversation);
    }
    QZRESULT made = QZR_OK;
    if (!m_pAuthConversation) {
        IUnknown* pObject = nullptr;
        made = CreateInstanceCCF(IID_IQZClientAuthConversation, reinterpret_cast<void**>(&pObject), m_pContext);
        if (QZ_SUCCEEDED(made) && pObject) {
            RARIdizirIziruridovodi* pSetup = nullptr;
            if (QZ_SUCCEEDED(pObject->QueryInterface(IID_RARIdizirIziruridovodi, reinterpret_cast<void**>(&pSetup))) &&
                pSetup) {
                pSetup->SetContext(m_pContext);
                pSetup->Release();
            }
            if (QZ_FAILED(pObject->QueryInterface(IID_IQZClientAuthConversation,
                                                  reinterpret_cast<void**>(&m_pAuthConversation))))
                m_pAuthConversation = nullptr;
            pObject->Release();
        } else if (QZ_SUCCEEDED(made)) {
            made = QZR_OUTOFMEMORY;
        }
    }
    if (m_pAuthConversation && !m_pAuthConversation->IsAuthenticationDone())
        return m_pAuthConversation->BeginAuthentication(static_cast<IQZClientAuthResponse*>(this), m_pRequest);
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
        IQZValues* pHeaders = nullptr;
        if (pRequest && QZ_SUCCEEDED(pRequest->GetRequestHeaders(pHeaders)) && pHeaders) {
            const std::string origin = HTTPOriginOf(m_filename);
            const std::string server = CStringPropertyText(pHeaders, "Authorization").value_or("");
            const std::string proxy = CStringPropertyText(pHeaders, "Proxy-Authorization").value_or("");
            if (!server.empty())
                HTTPCredentialStore::Instance().Set(origin, false, server);
            if (!proxy.empty())
                HTTPCredentialStore::Instance().Set(m_bUseProxy ? ProxyOrigin() : origin, true, proxy);
            pHeaders->Release();
        }
        // The request goes out again from the idle pass, outside whatever the dialogue runs in.
        m_bAuthRetryPending = true;
    }
    ScheduleIdle(0);
    return QZR_OK;
}
