// The presentation's error: the first error of a presentation is kept (with its severity,
// user code and texts) and delivered by the timeline loop; out of memory and a machine too
// slow are delivered at once and end the presentation. Also the error texts of the engine.
#include <cstring>

#include "framework/engine/audio_services.h"
#include "framework/engine/error_sink_translator.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"

namespace {

// Reports of these severities are only passed on: debug messages, not errors.
constexpr uint8_t kSeverityDebug = 6;

// A copy (delete[]) of the text, none for a null or empty text.
char* CopyText(const char* pszText)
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
    m_pszLastUserString = CopyText(pszUserString);
    delete[] m_pszLastMoreInfoURL;
    m_pszLastMoreInfoURL = CopyText(pszMoreInfoURL);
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

// Error routing (retries with the other kind of source, alternate URLs, the next group's own
// errors) comes with the error features; until then every source error is the
// presentation's error.
QZRESULT QZPlayer::ReportError(QZSource*, QZRESULT code, const char* pszUserString)
{
    return Report(3, code, 0, pszUserString, nullptr);
}
