// The engine's side of an audio player for end-to-end renderer tests: the context the audio
// player is given (its time-sync response, ignored) and the engine's player as a renderer asks
// it (the audio player and the error messages). Header-only.
#pragma once

#include "framework/audio/audio_services.h"
#include "framework/interfaces/audio_player_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/unknown.h"

namespace audio_test {

// The engine's context with the audio player's time-sync response, which the test ignores.
class PlayerContext final : public IQZAudioPlayerResponse {
public:
    explicit PlayerContext(IUnknown* pEngine) : m_pEngine(pEngine) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZAudioPlayerResponse)) {
            *out = static_cast<IQZAudioPlayerResponse*>(this);
            return QZR_OK;
        }
        return m_pEngine->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    QZRESULT OnTimeSync(uint32_t) override { return QZR_OK; }

private:
    IUnknown* m_pEngine;
};

// The engine's player as the renderer asks it: its audio player and the error messages.
class EnginePlayer final : public IUnknown {
public:
    EnginePlayer(IUnknown* pAudioPlayer, IQZErrorMessages* pErrors) : m_pAudioPlayer(pAudioPlayer), m_pErrors(pErrors) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZErrorMessages))
            return m_pErrors->QueryInterface(iid, out);
        return m_pAudioPlayer->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

private:
    IUnknown* m_pAudioPlayer;
    IQZErrorMessages* m_pErrors;
};

}  // namespace audio_test
