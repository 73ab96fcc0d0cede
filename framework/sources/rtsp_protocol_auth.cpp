// The RTSP adapter's answer to a server's challenge: the authentication dialogue is made
// through the class factory and given the challenge; the credentials it adds to the request
// go out with the description asked again, and with every request of the session after it.
// Without a dialogue, or when it gives up, the open fails as not authorised.
#include "framework/interfaces/site_faces.h"
#include "framework/net/net_results.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_header.h"
#include "framework/sources/rtsp_protocol.h"
#include "framework/sources/values_text.h"

namespace {

constexpr uint32_t kMaxAuthRefusals = 3;

}  // namespace

QZRESULT RTSPProtocol::HandleWWWAuthentication(QZRESULT status, IQZValues* pHeaders)
{
    if (status != QZR_NOT_AUTHORIZED)
        return QZR_OK;
    m_pSource->StopDataWait();
    // Credentials the server refused: the dialogue hears so, and a new one is asked, a few
    // times at most.
    if (m_authConversation.IsValid())
        ++m_ulAuthRefusals;
    EndAuthentication(false);
    if (m_ulAuthRefusals > kMaxAuthRefusals) {
        Unauthorized();
        return QZR_OK;
    }
    IUnknown* pObject = nullptr;
    if (QZ_SUCCEEDED(CreateInstanceCCF(IID_IQZClientAuthConversation, reinterpret_cast<void**>(&pObject), m_pContext)) &&
        pObject) {
        _CRARIdizirIziruridovodi_SP setup;
        setup = pObject;
        if (setup.IsValid()) {
            IUnknown* pPlayer = m_pSource->ProtocolPlayer();
            setup->SetContext(pPlayer ? pPlayer : m_pContext);
        }
        m_authConversation = pObject;
        pObject->Release();
    }
    if (!m_authConversation.IsValid() ||
        QZ_FAILED(CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&m_pAuthRequest), m_pContext)) ||
        !m_pAuthRequest) {
        Unauthorized();
        return QZR_OK;
    }
    m_pAuthRequest->SetURL(m_pSource->RequestURL().c_str());
    IQZValues* pRequestHeaders = nullptr;
    CreateValuesCCF(pRequestHeaders, m_pContext);
    if (pRequestHeaders) {
        m_pAuthRequest->SetRequestHeaders(pRequestHeaders);
        pRequestHeaders->Release();
    }
    // The challenge, with where it came from, as the HTTP file object gives it.
    IQZValues* pResponse = nullptr;
    CreateValuesCCF(pResponse, m_pContext);
    if (pResponse) {
        std::string challenge;
        if (ReadValuesText(pHeaders, "WWW-Authenticate", challenge))
            SetCStringPropertyCCF(pResponse, "WWW-Authenticate", challenge.c_str(), m_pContext);
        SetCStringPropertyCCF(pResponse, "_server", m_host.c_str(), m_pContext);
        SetCStringPropertyCCF(pResponse, "_protocol", "rtsp", m_pContext);
        pResponse->SetPropertyULONG32("_statuscode", 401);
        m_pAuthRequest->SetResponseHeaders(pResponse);
        pResponse->Release();
    }
    m_bAuthPending = true;
    return m_authConversation->BeginAuthentication(static_cast<IQZClientAuthResponse*>(this), m_pAuthRequest);
}

QZRESULT RTSPProtocol::ResponseReady(QZRESULT status, IQZRequest*)
{
    if (!m_bAuthPending)
        return QZR_UNEXPECTED;
    if (QZ_FAILED(status)) {
        Unauthorized();
        return QZR_OK;
    }
    // The description goes out again from the idle pass, outside the dialogue's call.
    m_bAuthRetryPending = true;
    return QZR_OK;
}

QZRESULT RTSPProtocol::RetryWithCredentials()
{
    m_bAuthRetryPending = false;
    m_bAuthPending = false;
    IQZValues* pHeaders = nullptr;
    if (!m_pClient || !m_pAuthRequest || QZ_FAILED(m_pAuthRequest->GetRequestHeaders(pHeaders)) || !pHeaders) {
        Unauthorized();
        return QZR_OK;
    }
    // The description goes out as first asked, with the credentials added: the source's own request
    // headers are taken over, theirs winning.
    CQZHeader::mergeHeaders(pHeaders, m_pSource->RequestHeaders());
    m_pSource->StartDataWait(true);
    const QZRESULT result = m_pClient->RequestStreamDescription(m_path.c_str(), pHeaders);
    pHeaders->Release();
    return QZ_FAILED(result) ? result : QZR_OK;
}

void RTSPProtocol::Unauthorized()
{
    m_bAuthPending = m_bAuthRetryPending = false;
    m_authConversation.Release();
    QZReleaseAndNull(m_pAuthRequest);
    m_pSource->StopDataWait();
    m_pSource->ReportError(QZR_NOT_AUTHORIZED);
}

void RTSPProtocol::EndAuthentication(bool bAccepted)
{
    if (m_authConversation.IsValid() && m_authConversation->IsAuthenticationDone())
        m_authConversation->SetAuthenticationResult(bAccepted);
    m_authConversation.Release();
    QZReleaseAndNull(m_pAuthRequest);
    m_bAuthPending = m_bAuthRetryPending = false;
}
