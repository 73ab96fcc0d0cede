// The presentation's error: the first error of a presentation is kept (with its severity,
// user code and texts) and delivered by the timeline loop; out of memory and a machine too
// slow are delivered at once and end the presentation. Also the error texts of the engine.
#include <cstring>

#include "framework/audio/audio_services.h"
#include "framework/engine/error_sink_translator.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/next_group_manager.h"
#include "framework/engine/prefetch_manager.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/qz_url.h"

namespace {

// Reports of these severities are only passed on: debug messages, not errors.
constexpr uint8_t kSeverityDebug = 6;

// A copy (delete[]) of the text, none for a null or empty text.
char* CopyErrorText(const char* pszText)
{
    if (!pszText || !*pszText)
        return nullptr;
    const size_t length = std::strlen(pszText);
    char* copy = new char[length + 1];
    std::memcpy(copy, pszText, length + 1);
    return copy;
}

} // namespace

void QZPlayer::SetLastError(QZRESULT code)
{
    if (code == QZR_OK)
        return;
    if (m_lastError == QZR_OK) {
        m_lastError = code;
        m_bStopped = true;
        if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
            pAudioPlayer->SetErrorMark(true);
    }
    if (code != QZR_SLOW_MACHINE && code != QZR_OUTOFMEMORY)
        return;
    DeliverErrorToSinks();
    m_bStopped = true;
    m_bPresentationOpen = true;
    StopAllStreams(END_CODE_FATAL_ERROR);
    ResetPlayer();
    TellSiteSupplierDone();
}

void QZPlayer::DeliverErrorToSinks()
{
    if (m_pErrorSinkControl)
        m_pErrorSinkControl->ErrorOccurred(m_unLastSeverity, static_cast<uint32_t>(m_lastError), m_ulLastUserCode,
                                           m_pszLastUserString, m_pszLastMoreInfoURL);
}

QZRESULT QZPlayer::Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                          const char* pszMoreInfoURL)
{
    if (unSeverity == kSeverityDebug || unSeverity == QZ_SEVERITY_CORE_DEBUG || ulCode == QZR_OK) {
        if (m_pErrorSinkControl)
            m_pErrorSinkControl->ErrorOccurred(unSeverity, static_cast<uint32_t>(ulCode), ulUserCode, pszUserString,
                                               pszMoreInfoURL);
        return QZR_OK;
    }
    if (m_lastError != QZR_OK) {
        m_bStopped = true;
        return QZR_OK;
    }
    // The texts are kept before the error is recorded, so that an error delivered at once
    // (out of memory, a machine too slow) reaches the sinks with them.
    m_unLastSeverity = unSeverity;
    m_ulLastUserCode = ulUserCode;
    delete[] m_pszLastUserString;
    m_pszLastUserString = CopyErrorText(pszUserString);
    delete[] m_pszLastMoreInfoURL;
    m_pszLastMoreInfoURL = CopyErrorText(pszMoreInfoURL);
    const bool bEndsAtOnce = ulCode == QZR_SLOW_MACHINE || ulCode == QZR_OUTOFMEMORY;
    SetLastError(ulCode);
    m_bStopped = true;
    // An error delivered at once has ended the presentation already; marking it open again
    // would send its closing events a second time.
    if (!bEndsAtOnce)
        m_bPresentationOpen = true;
    if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
        pAudioPlayer->SetErrorMark(true);
    return QZR_OK;
}

IQZBuffer* QZPlayer::GetErrorText(QZRESULT ulCode)
{
    if (!m_pEngine)
        return nullptr;
    void* found = nullptr;
    if (QZ_FAILED(m_pEngine->QueryInterface(IID_IQZErrorMessages, &found)) || !found)
        return nullptr;
    auto* pMessages = static_cast<IQZErrorMessages*>(found);
    IQZBuffer* pText = pMessages->GetErrorText(ulCode);
    pMessages->Release();
    return pText;
}

namespace {

// The transport failure of a network URL that a source of the other kind may get past.
constexpr QZRESULT kTransportFailure = static_cast<QZRESULT>(0x80040077u);
// The server's own errors: another URL of the same presentation would meet them too.
constexpr uint32_t kFirstServerError = 0x80041901u;
constexpr uint32_t kLastServerError = 0x80041936u;

bool IsTriedWithAlternates(QZRESULT code)
{
    const auto ulCode = static_cast<uint32_t>(code);
    return code != QZR_SERVER_ALERT && code != QZR_NOT_AUTHORIZED &&
           (ulCode < kFirstServerError || ulCode > kLastServerError);
}

// Appends the entry, with the error as its retry error, unless it is queued already.
void QueueForRetry(CQZSimpleList*& pQueue, SourceInfo* pEntry, QZRESULT code, const char* pszText)
{
    if (!pQueue)
        pQueue = new CQZSimpleList;
    if (pQueue->Find(pEntry))
        return;
    pEntry->m_retryError = code;
    pEntry->m_retryErrorText = pszText ? pszText : "";
    pQueue->AddTail(pEntry);
}

} // namespace

bool QZPlayer::IsNetworkSourceURL(QZSource* pSource)
{
    if (CQZURL* pURL = pSource->GetURLObject())
        return pURL->IsNetworkProtocol();
    const char* pszURL = pSource->GetURL();
    return pszURL && CQZURL(pszURL, m_pEngine).IsNetworkProtocol();
}

SourceInfo* QZPlayer::FindEntryOfSource(QZSource* pSource, bool& bAhead)
{
    bAhead = false;
    void* found = nullptr;
    if (pSource->GetURL() && m_pSourceMap && m_pSourceMap->Lookup(pSource, found) && found)
        return static_cast<SourceInfo*>(found);
    SourceInfo* pEntry = nullptr;
    bAhead = true;
    if (m_pNextGroupManager && m_pNextGroupManager->Lookup(pSource, pEntry))
        return pEntry;
    if (m_pPrefetchManager && m_pPrefetchManager->Lookup(pSource, pEntry))
        return pEntry;
    return nullptr;
}

QZRESULT QZPlayer::ReportError(QZSource* pSource, QZRESULT code, const char* pszUserString)
{
    CQZString retryText;
    SourceInfo* pEntry = nullptr;
    bool bAhead = false;
    if (pSource && code != QZR_PROXY_DNR && code != QZR_DNR)
        pEntry = FindEntryOfSource(pSource, bAhead);
    if (pEntry) {
        // The other kind of source for a network URL's transport failure, once each way; a
        // file source failing again (a URL a file format claims) is not retried any more.
        const bool bLocal = pSource->IsLocalSource();
        if (code == kTransportFailure && IsNetworkSourceURL(pSource) &&
            (bLocal ? !pEntry->m_bNetworkSourceFailed && !pEntry->m_bFileSourceFailed
                    : !pEntry->m_bFileSourceFailed)) {
            (bLocal ? pEntry->m_bFileSourceFailed : pEntry->m_bNetworkSourceFailed) = true;
            QueueForRetry(m_pOppositeSourceQueue, pEntry, code, pszUserString);
            return QZR_OK;
        }
        if (pEntry->m_bOpenedFromAltURL && !pSource->HasAltURL()) {
            // The last alternate failed too: the error that sent the entry to its first
            // alternate is the presentation's.
            ClearErrorState();
            if (pEntry->m_retryError != QZR_OK) {
                code = pEntry->m_retryError;
                retryText = pEntry->m_retryErrorText;
                pszUserString = retryText.IsEmpty() ? nullptr : static_cast<const char*>(retryText);
            }
            if (!bAhead) {
                // A presentation that was playing when its source was lost has nothing to
                // play from the alternate that could not be opened either: the entry leaves
                // the active sources, so that the presentation ends with the error once what
                // was received has played.
                if (m_bInitialized && !pSource->IsInitialized())
                    pEntry->LeaveActiveSources();
                return Report(3, code, 0, pszUserString, nullptr);
            }
        } else if (IsTriedWithAlternates(code) && pSource->HasAltURL()) {
            QueueForRetry(m_pAltURLQueue, pEntry, code, pszUserString);
            return QZR_OK;
        }
    }
    if (pSource && m_pNextGroupManager && m_pNextGroupManager->ReportError(pSource, code, pszUserString))
        return QZR_OK;
    return Report(3, code, 0, pszUserString, nullptr);
}
