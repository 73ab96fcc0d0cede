// The request a source opens with (and the record control of a network URL), the URL it
// reports, and hyper-navigation from its content (relative URLs joined to the source's URL).
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "framework/engine/qz_record_control.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/request_headers.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_request.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_url.h"

namespace {

bool StartsWithNoCase(const char* pszText, const char* pszPrefix)
{
    return pszText && strncasecmp(pszText, pszPrefix, std::strlen(pszPrefix)) == 0;
}

constexpr char kMetafileMime[] = "mimeType=application/ewm";

bool EndsWithMetafileMime(const char* pszText)
{
    const size_t length = std::strlen(pszText);
    const size_t option = sizeof kMetafileMime - 1;
    return length > option && std::strcmp(pszText + length - option, kMetafileMime) == 0 &&
           (pszText[length - option - 1] == '?' || pszText[length - option - 1] == '&');
}

char* CopyOf(const char* pszText)
{
    const size_t length = std::strlen(pszText);
    auto* copy = new char[length + 1];
    std::memcpy(copy, pszText, length + 1);
    return copy;
}

} // namespace

QZRESULT QZSource::SetRequest(const CQZURL& url, bool bIsAltURL)
{
    if (!m_pContext)
        return QZR_FAIL;
    IQZCommonClassFactory* factory = nullptr;
    m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
    if (!factory)
        return QZR_OK;
    QZReleaseAndNull(m_pRequest);

    IQZSourcePlayerServices* services = AskPlayerServices();
    if (m_pPlayer) {
        if (IQZRequest* playerRequest = m_pPlayer->GetPresentationRequest()) {
            if (services && services->HasOpenPersistentRoot()) {
                CQZRequest::CreateFromCCFWithRequestHeaderOnly(playerRequest, m_pRequest, m_pContext);
            } else if (m_pPlayer->IsOpenedByClient()) {
                playerRequest->AddRef();
                m_pRequest = playerRequest;
            }
            if (m_pRequest)
                m_pPlayer->ClearOpenedByClient();
            playerRequest->Release();
        }
    }

    IQZValues* requestProps = nullptr;
    if (services && m_pSourceInfo) {
        IQZValues* trackProps = nullptr;
        if (QZ_SUCCEEDED(services->GetTrack(m_pSourceInfo->m_unGroupIndex, m_pSourceInfo->m_unTrackIndex, trackProps,
                                            requestProps))) {
            uint32_t duration = 0;
            if (trackProps && QZ_SUCCEEDED(trackProps->GetPropertyULONG32("Duration", duration))) {
                if (!requestProps)
                    CreateValuesCCF(requestProps, m_pContext);
                if (requestProps) {
                    char text[16];
                    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(duration));
                    SetCStringPropertyCCF(requestProps, "Duration", text, m_pContext);
                }
            }
        }
        QZReleaseAndNull(trackProps);
    }
    QZReleaseAndNull(services);

    const QZRESULT res = ::SetRequest(url.GetPassedURL(), bIsAltURL, m_pPreferences, m_pRegistry, requestProps,
                                      factory, m_pRequest);
    QZReleaseAndNull(requestProps);
    factory->Release();
    if (QZ_SUCCEEDED(res) && url.GetProtocol() != QZ_PROTOCOL_NONE && url.GetProtocol() != QZ_PROTOCOL_FILE)
        SetUpRecordControl(url.GetProtocol() == QZ_PROTOCOL_RTSP);
    return res;
}

void QZSource::SetUpRecordControl(bool bIsRTSP)
{
    IUnknown* self = static_cast<IQZStreamSource*>(this);
    if (m_pRecordControl) {
        m_pRecordControl->SetSource(self);
    } else if (auto* control = new (std::nothrow) QZRecordControl(m_pPlayer, self)) {
        control->AddRef();
        if (control->HasRecordSource()) {
            m_pRecordControl = control;
            m_bRecordControlActive = control->IsPullMode();
            control->SetSource(self);
        } else {
            control->Release();
        }
    }
    if (!bIsRTSP || !m_bRecordControlActive)
        return;

    // A recording that plays back takes over the velocity of a streamed source.
    IQZRecordSource* recordSource = nullptr;
    if (QZ_FAILED(m_pRecordControl->GetRecordSource(recordSource)))
        return;
    QZReleaseAndNull(m_pRecordVelocity);
    recordSource->QueryInterface(IID_IQZPlaybackVelocity, reinterpret_cast<void**>(&m_pRecordVelocity));
    recordSource->Release();
    if (m_pRecordVelocity && m_pVelocityResponse) {
        m_pRecordVelocity->InitVelocityControl(m_pVelocityResponse);
        QZReleaseAndNull(m_pVelocityResponse);
    }
}

const char* QZSource::GetURL()
{
    const char* requestURL = nullptr;
    if (m_pRequest && QZ_SUCCEEDED(m_pRequest->GetURL(requestURL)) && requestURL &&
        (!m_pszURLText || strcasecmp(requestURL, m_pszURLText) != 0)) {
        delete[] m_pszURLText;
        m_pszURLText = CopyOf(requestURL);
    }
    // A text that carries the option already keeps it once: without the request (a failed
    // source releases it when it stops) the text is not taken afresh.
    if (m_pszURLText && (m_ulSourceState & STATE_METAFILE_MIME) && !EndsWithMetafileMime(m_pszURLText)) {
        const size_t size = std::strlen(m_pszURLText) + 26;
        auto* withMime = new char[size];
        std::snprintf(withMime, size, "%s%s%s", m_pszURLText,
                      std::strchr(m_pszURLText, '?') ? "&mimeType=" : "?mimeType=", "application/ewm");
        delete[] m_pszURLText;
        m_pszURLText = withMime;
    }
    return m_pszURLText;
}

namespace {

bool HasScheme(IQZValues* pProperties)
{
    IQZBuffer* scheme = nullptr;
    if ((QZ_FAILED(pProperties->GetPropertyBuffer("scheme", scheme)) || !scheme) &&
        (QZ_FAILED(pProperties->GetPropertyCString("scheme", scheme)) || !scheme))
        return false;
    const bool present = scheme->GetSize() > 0 && scheme->GetBuffer()[0] != '\0';
    scheme->Release();
    return present;
}

} // namespace

QZRESULT QZSource::Execute(const char* pURL, const char* pTargetInstance, const char* pTargetApplication,
                           const char* pTargetRegion, IQZValues* pParams)
{
    // Relative URLs are joined to the source's URL unless the presentation came from a
    // "mem:" URL and the target is not the player.
    bool convert = !m_pPlayer || (pTargetInstance && strcasecmp(pTargetInstance, "_player") == 0);
    if (!convert) {
        const char* playerURL = nullptr;
        IQZRequest* request = m_pPlayer->GetPresentationRequest();
        if (request)
            request->GetURL(playerURL);
        convert = !StartsWithNoCase(playerURL, "mem:");
        QZReleaseAndNull(request);
    }

    std::string full = pURL ? pURL : "";
    if (convert && pURL && !StartsWithNoCase(pURL, "command:")) {
        CQZURL parsed(pURL, m_pContext);
        IQZValues* properties = parsed.GetProperties();
        const bool relative = !properties || !HasScheme(properties);
        QZReleaseAndNull(properties);
        const char* sourceURL = GetURL();
        if (relative && sourceURL) {
            CQZString prefix;
            CQZString root;
            char* fragment = nullptr;
            if (QZ_SUCCEEDED(CQZURL::GeneratePrefixRootFragment(sourceURL, prefix, root, &fragment, m_pContext)))
                full = std::string(pURL[0] == '/' ? static_cast<const char*>(root) : static_cast<const char*>(prefix)) +
                       pURL;
            delete[] fragment;
        }
    }

    QZRESULT res = QZR_OK;
    if (IQZSourcePlayerServices* services = AskPlayerServices()) {
        AddRef();
        res = services->ExecuteWithContext(pURL ? full.c_str() : nullptr, pTargetInstance, pTargetApplication,
                                           pTargetRegion, pParams, static_cast<IQZStreamSource*>(this));
        Release();
        services->Release();
    }
    return res;
}
