#include "framework/sources/url_credentials_dialogue.h"

#include <strings.h>

#include <new>
#include <string>
#include <vector>

#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_client_auth_interfaces.h"
#include "framework/runtime/qz_object_setup_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/text_codecs.h"
#include "framework/sources/values_text.h"

namespace {

// Whether the challenge is of the Basic scheme (its name in any case).
bool IsBasicChallenge(const std::string& challenge)
{
    return strncasecmp(challenge.c_str(), "Basic", 5) == 0 && (challenge.size() == 5 || challenge[5] == ' ');
}

class CURLCredentialsDialogue final : public IQZClientAuthConversation,
                                      public IQZAuthenticationManagerResponse,
                                      public RARIdizirIziruridovodi {
public:
    virtual ~CURLCredentialsDialogue()
    {
        QZReleaseAndNull(m_pContext);
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pRequest);
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientAuthConversation),
                                      QZ_QI_ENTRY(IQZClientAuthConversation),
                                      QZ_QI_ENTRY(IQZAuthenticationManagerResponse),
                                      QZ_QI_ENTRY(RARIdizirIziruridovodi)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT SetContext(IUnknown* pContext) override
    {
        if (pContext)
            pContext->AddRef();
        QZReleaseAndNull(m_pContext);
        m_pContext = pContext;
        return QZR_OK;
    }
    QZRESULT SetConfiguration(IQZValues*) override { return QZR_OK; }

    QZRESULT BeginAuthentication(IQZClientAuthResponse* pResponse, IQZRequest* pRequest) override
    {
        if (!pResponse || !pRequest)
            return QZR_INVALID_PARAMETER;
        IQZValues* pChallenge = nullptr;
        std::string challenge;
        std::string protocol;
        if (QZ_SUCCEEDED(pRequest->GetResponseHeaders(pChallenge)) && pChallenge) {
            ReadValuesText(pChallenge, "WWW-Authenticate", challenge);
            ReadValuesText(pChallenge, "_protocol", protocol);
        }
        IQZAuthenticationManager2* pManager = nullptr;
        if (m_pContext)
            m_pContext->QueryInterface(IID_IQZAuthenticationManager2, reinterpret_cast<void**>(&pManager));
        if (protocol != "rtsp" || !IsBasicChallenge(challenge) || !pManager) {
            if (pManager)
                pManager->Release();
            if (pChallenge)
                pChallenge->Release();
            return pResponse->ResponseReady(QZR_NOT_AUTHORIZED, pRequest);
        }
        pResponse->AddRef();
        pRequest->AddRef();
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pRequest);
        m_pResponse = pResponse;
        m_pRequest = pRequest;
        // The player answers at once from the URL's credentials, or later from the application.
        const QZRESULT result =
            pManager->HandleAuthenticationRequest2(static_cast<IQZAuthenticationManagerResponse*>(this), pChallenge);
        pManager->Release();
        pChallenge->Release();
        return result;
    }

    QZRESULT AuthenticationRequestDone(QZRESULT result, const char* pszUser, const char* pszPassword) override
    {
        IQZClientAuthResponse* pResponse = m_pResponse;
        IQZRequest* pRequest = m_pRequest;
        m_pResponse = nullptr;
        m_pRequest = nullptr;
        if (!pResponse)
            return QZR_UNEXPECTED;
        QZRESULT status = QZR_NOT_AUTHORIZED;
        IQZValues* pHeaders = nullptr;
        if (QZ_SUCCEEDED(result) && pszUser && pszPassword && pRequest &&
            QZ_SUCCEEDED(pRequest->GetRequestHeaders(pHeaders)) && pHeaders) {
            const std::string pair = std::string(pszUser) + ":" + pszPassword;
            std::vector<char> encoded((pair.size() + 2) / 3 * 4 + 1);
            BinTo64(reinterpret_cast<const unsigned char*>(pair.data()), int32_t(pair.size()), encoded.data());
            IQZBuffer* pValue = NewTextBuffer("Basic " + std::string(encoded.data()));
            if (pValue) {
                pHeaders->SetPropertyCString("Authorization", pValue);
                pValue->Release();
                m_bDelivered = true;
                status = QZR_OK;
            }
            pHeaders->Release();
        }
        const QZRESULT answer = pResponse->ResponseReady(status, pRequest);
        pResponse->Release();
        if (pRequest)
            pRequest->Release();
        return answer;
    }

    bool IsAuthenticationDone() override { return m_bDelivered; }
    QZRESULT SetAuthenticationResult(bool) override { return QZR_OK; }

private:
    IUnknown* m_pContext = nullptr;
    IQZClientAuthResponse* m_pResponse = nullptr;
    IQZRequest* m_pRequest = nullptr;
    bool m_bDelivered = false;
};

}  // namespace

IUnknown* MakeURLCredentialsDialogue()
{
    return static_cast<IQZClientAuthConversation*>(new (std::nothrow) CURLCredentialsDialogue);
}
