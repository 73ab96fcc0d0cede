/*
 * Feeds the player's audio through an equalizer by way of an audio hook. The members keep the
 * format and the settings, while the equalizer state exists only when the processor is enabled, a
 * sample rate is known and EQInit succeeded. Setters change the members first and then the state
 * if there is one, so settings made earlier, or kept across a disable, come back when SetupEQData
 * builds a new state.
 */
#include "framework/clientkit/eq_processor.h"

#include <algorithm>

#include "framework/clientkit/client_player_interface.h"

namespace {

void HookInit(const QZAudioFormat* pFormat, void* pUserInfo)
{
    if (pFormat)
        static_cast<CQZEQProcessor*>(pUserInfo)->OnHookInit(*pFormat);
}

void HookBuffer(uint8_t* pSamples, uint32_t ulSize, uint32_t, uint32_t, void* pUserInfo)
{
    static_cast<CQZEQProcessor*>(pUserInfo)->OnHookBuffer(pSamples, ulSize);
}

}  // namespace

const QZAudioHookCallbacks CQZEQProcessor::kHookCallbacks = {&HookInit, &HookBuffer};

CQZEQProcessor* CQZEQProcessor::CreateEQProcessor(IQZClientPlayer* pClientPlayer)
{
    if (!pClientPlayer)
        return nullptr;
    auto* processor = new CQZEQProcessor;
    if (!pClientPlayer->AddAudioHook(&kHookCallbacks, processor)) {
        delete processor;
        return nullptr;
    }
    return processor;
}

void CQZEQProcessor::DestroyEQProcessor(IQZClientPlayer* pClientPlayer, CQZEQProcessor* pProcessor)
{
    if (!pProcessor)
        return;
    // Unhooked before the delete, as the hook was given the raw pointer and a later callback would
    // use freed memory.
    if (pClientPlayer)
        pClientPlayer->RemoveAudioHook(&kHookCallbacks, pProcessor);
    delete pProcessor;
}

CQZEQProcessor::~CQZEQProcessor()
{
    FreeState();
}

void CQZEQProcessor::FreeState()
{
    EQFree(m_pState);
    m_pState = nullptr;
}

void CQZEQProcessor::Enable(bool bEnable)
{
    if (bEnable == m_bEnabled)
        return;
    m_bEnabled = bEnable;
    if (!bEnable)
        FreeState();
    else if (m_format.ulSamplesPerSec != 0)
        SetupEQData();
}

void CQZEQProcessor::SetGain(int32_t lBand, int32_t lGain)
{
    if (lBand < 0 || lBand >= kEQBandCount)
        return;
    // Clamped before the comparison, so repeating an out-of-range value counts as no change.
    lGain = EQClampGain(lGain);
    if (lGain == m_lGains[lBand])
        return;
    m_lGains[lBand] = lGain;
    if (m_pState)
        EQSetGain(m_pState, m_lGains);
}

int32_t CQZEQProcessor::GetGain(int32_t lBand) const
{
    return lBand >= 0 && lBand < kEQBandCount ? m_lGains[lBand] : 0;
}

void CQZEQProcessor::SetPreGain(int32_t lGain)
{
    lGain = EQClampGain(lGain);
    if (lGain == m_lPreGain)
        return;
    m_lPreGain = lGain;
    // While the automatic pre-gain is on, the value is just remembered; EnableAutoPreGain(false)
    // hands it to the state later.
    if (m_pState && !m_bAutoPreGain)
        EQSetPreGain(m_pState, m_lPreGain);
}

void CQZEQProcessor::EnableAutoPreGain(bool bEnable)
{
    if (bEnable == m_bAutoPreGain)
        return;
    m_bAutoPreGain = bEnable;
    if (!m_pState)
        return;
    EQEnableAutoPreGain(m_pState, bEnable);
    if (!bEnable)
        EQSetPreGain(m_pState, m_lPreGain);
}

void CQZEQProcessor::SetReverb(int32_t lRoomSize, int32_t lLevel)
{
    // A negative argument keeps the current value and a large one is capped, so SetReverb(-1, 5)
    // leaves the room size alone.
    const int32_t room = lRoomSize < 0 ? m_lRoomSize : std::min(lRoomSize, kEQReverbSteps);
    const int32_t level = lLevel < 0 ? m_lLevel : std::min(lLevel, kEQReverbSteps);
    if (room == m_lRoomSize && level == m_lLevel)
        return;
    m_lRoomSize = room;
    m_lLevel = level;
    if (m_pState)
        EQSetReverb(m_pState, m_lRoomSize, m_lLevel);
}

void CQZEQProcessor::GetReverb(int32_t* plRoomSize, int32_t* plLevel) const
{
    if (plRoomSize)
        *plRoomSize = m_lRoomSize;
    if (plLevel)
        *plLevel = m_lLevel;
}

bool CQZEQProcessor::SetupEQData()
{
    // The old state goes first because the rate or channel count may have changed; if EQInit then
    // fails, buffers pass unchanged.
    FreeState();
    if (m_format.ulSamplesPerSec == 0)
        return false;
    m_pState = EQInit(m_format.ulSamplesPerSec, m_format.uChannels);
    if (!m_pState)
        return false;
    EQSetGain(m_pState, m_lGains);
    EQEnableAutoPreGain(m_pState, m_bAutoPreGain);
    if (!m_bAutoPreGain)
        EQSetPreGain(m_pState, m_lPreGain);
    EQSetReverb(m_pState, m_lRoomSize, m_lLevel);
    return true;
}

void CQZEQProcessor::OnHookInit(const QZAudioFormat& format)
{
    // Kept even while disabled, so a later Enable can build the state without waiting for another
    // init call.
    m_format = format;
    if (m_bEnabled)
        SetupEQData();
}

void CQZEQProcessor::OnHookBuffer(uint8_t* pSamples, uint32_t ulSize)
{
    // The state holds 16-bit samples only; other formats pass unchanged.
    if (!m_bEnabled || !m_pState || !pSamples || m_format.uBitsPerSample != 16)
        return;
    auto* samples = reinterpret_cast<int16_t*>(pSamples);
    // Works in place on the samples of all channels together: 4096 bytes are 2048 samples.
    EQProcess(m_pState, samples, samples, static_cast<int32_t>(ulSize / 2));
}
