// CQZEQProcessor: one client player's equaliser settings, registered with that player as an
// audio hook. While enabled and once the audio format is known it holds an equaliser state
// and changes every block of the final PCM in place; otherwise audio passes unchanged.
#pragma once

#include <cstdint>

#include "framework/audio/audio_services.h"
#include "framework/clientkit/client_hook_callbacks.h"
#include "framework/clientkit/eq_state.h"

class IQZClientPlayer;

class CQZEQProcessor {
public:
    // Registered with the client player's AddAudioHook; none when that fails.
    static CQZEQProcessor* CreateEQProcessor(IQZClientPlayer* pClientPlayer);
    static void DestroyEQProcessor(IQZClientPlayer* pClientPlayer, CQZEQProcessor* pProcessor);

    CQZEQProcessor() = default;
    virtual ~CQZEQProcessor();
    CQZEQProcessor(const CQZEQProcessor&) = delete;
    CQZEQProcessor& operator=(const CQZEQProcessor&) = delete;

    void Enable(bool bEnable);
    bool IsEnabled() const { return m_bEnabled; }
    // Bands above 11 are ignored; gains are clamped to -144 ... 144.
    void SetGain(int32_t lBand, int32_t lGain);
    int32_t GetGain(int32_t lBand) const;
    void SetPreGain(int32_t lGain);
    int32_t GetPreGain() const { return m_lPreGain; }
    void EnableAutoPreGain(bool bEnable);
    bool IsAutoPreGainEnabled() const { return m_bAutoPreGain; }
    // A negative value keeps the stored one; others are clamped to 0 ... 12.
    void SetReverb(int32_t lRoomSize, int32_t lLevel);
    void GetReverb(int32_t* plRoomSize, int32_t* plLevel) const;
    // Makes the state for the known format; false without a rate or when it cannot be made.
    bool SetupEQData();

    // The hook's two entries.
    void OnHookInit(const QZAudioFormat& format);
    void OnHookBuffer(uint8_t* pSamples, uint32_t ulSize);

    const EQState* GetState() const { return m_pState; }
    static const QZAudioHookCallbacks kHookCallbacks;

private:
    void FreeState();

    EQState* m_pState = nullptr;
    QZAudioFormat m_format;
    bool m_bEnabled = false;
    bool m_bAutoPreGain = false;
    int32_t m_lPreGain = 0;
    int32_t m_lGains[kEQBandCount] = {};
    int32_t m_lRoomSize = 0;
    int32_t m_lLevel = 0;
};
