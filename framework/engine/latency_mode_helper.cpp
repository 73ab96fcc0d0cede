#include "framework/engine/latency_mode_helper.h"

#include <cstdio>

#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_guids.h"

const CQZLatencyModeHelper::Defaults CQZLatencyModeHelper::zm_pDefaults[3] = {
    {2000, 15000, 2000, 1000, 1000, 3000},
    {1000, 1000, 0, 500, 100, 1500},
    {0, 0, 0, 250, 0, 0},
};

CQZLatencyModeHelper::~CQZLatencyModeHelper()
{
    Close();
}

void CQZLatencyModeHelper::Close()
{
    QZReleaseAndNull(m_pPreferences);
    QZReleaseAndNull(m_pResendBufferControl);
    QZReleaseAndNull(m_pAudioPushdown);
    m_lLatencyMode = kNoMode;
}

QZRESULT CQZLatencyModeHelper::Init(IUnknown* pContext)
{
    if (!pContext)
        return QZR_INVALID_PARAMETER;
    Close();
    QZRESULT res = pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPreferences));
    if (QZ_SUCCEEDED(res))
        res = pContext->QueryInterface(IID_IQZResendBufferControl2, reinterpret_cast<void**>(&m_pResendBufferControl));
    if (QZ_SUCCEEDED(res))
        res = pContext->QueryInterface(IID_IQZAudioPushdown2, reinterpret_cast<void**>(&m_pAudioPushdown));
    return res;
}

uint32_t CQZLatencyModeHelper::getValue(int32_t lMode, const char* pszName, uint32_t Defaults::*member)
{
    // A mode from the header may be any number: outside 0 to 2 mode 0's record holds, but
    // the preference keeps the mode's own number. Without a mode, mode 0 answers.
    if (lMode == kNoMode)
        lMode = 0;
    uint32_t ulValue = zm_pDefaults[lMode >= 0 && lMode <= 2 ? lMode : 0].*member;
    char szName[64];
    std::snprintf(szName, sizeof szName, "LatencyMode%d%s", static_cast<int>(lMode), pszName);
    ReadPrefUINT32(m_pPreferences, szName, ulValue);
    return ulValue;
}

QZRESULT CQZLatencyModeHelper::OnFileHeader(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_INVALID_PARAMETER;
    uint32_t ulLive = 0;
    if (QZ_FAILED(pHeader->GetPropertyULONG32("LiveStream", ulLive)) || ulLive != 1)
        return QZR_OK;
    uint32_t ulMode = 0;
    pHeader->GetPropertyULONG32("LatencyMode", ulMode);
    uint32_t ulMinimize = 0;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("MinimizeLatency", ulMinimize)) && ulMinimize == 1)
        ulMode = 2;
    bool bMinimize = false;
    if (QZ_SUCCEEDED(ReadPrefBOOL(m_pPreferences, "MinimizeLatency", bMinimize)) && bMinimize)
        ulMode = 2;
    ReadPrefUINT32(m_pPreferences, "LatencyMode", ulMode);
    pHeader->SetPropertyULONG32("LatencyMode", ulMode);
    m_lLatencyMode = static_cast<int32_t>(ulMode);
    if (m_lLatencyMode == kNoMode || !m_pAudioPushdown)
        return QZR_INVALID_PARAMETER;
    return m_pAudioPushdown->SetAudioPushdown(getValue(m_lLatencyMode, "AudioPushdown", &Defaults::ulAudioPushdown));
}

QZRESULT CQZLatencyModeHelper::setupResendBuffer(int32_t lMode)
{
    if (lMode == kNoMode || !m_pResendBufferControl)
        return QZR_INVALID_PARAMETER;
    return m_pResendBufferControl->SetResendDelays(
        getValue(lMode, "MinimumResendDelay", &Defaults::ulMinimumResendDelay),
        getValue(m_lLatencyMode, "MaximumResendDelay", &Defaults::ulMaximumResendDelay),
        getValue(lMode, "ExtraBufferingResendDelay", &Defaults::ulExtraBufferingResendDelay));
}

QZRESULT CQZLatencyModeHelper::SetTransportDelays()
{
    return m_lLatencyMode == kNoMode ? QZR_OK : setupResendBuffer(m_lLatencyMode);
}

uint32_t CQZLatencyModeHelper::MaxResendBufferDelay()
{
    return getValue(m_lLatencyMode, "MaximumResendDelay", &Defaults::ulMaximumResendDelay);
}

uint32_t CQZLatencyModeHelper::MaxPrerollIncrement()
{
    return getValue(m_lLatencyMode, "MaxPrerollIncrement", &Defaults::ulMaxPrerollIncrement);
}

uint32_t CQZLatencyModeHelper::RebufferPrerollIncrement()
{
    return getValue(m_lLatencyMode, "RebufferPrerollIncrement", &Defaults::ulRebufferPrerollIncrement);
}
