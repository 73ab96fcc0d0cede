// The player's side of its audio timeline: the audio player's time syncs and the replacement
// of the audio player.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZAudioPlayerResponse = {0x281E3CF3, 0x728B, 0x4648, {0xB0, 0x0E, 0x01, 0x65, 0xF4, 0xF0, 0xAF, 0xDA}};
inline constexpr GUID IID_IQZAudioPlayerManager = {0xAECF1C5D, 0x44D1, 0x45A9, {0x91, 0xC6, 0x97, 0xF1, 0x9D, 0x00, 0x16, 0xB9}};

class IQZAudioPlayer;

class IQZAudioPlayerResponse : public IUnknown {
public:
    virtual QZRESULT OnTimeSync(uint32_t ulCurrentTime) = 0;

protected:
    ~IQZAudioPlayerResponse() = default;
};

class IQZAudioPlayerManager : public IUnknown {
public:
    virtual QZRESULT Replace(IQZAudioPlayer* pAudioPlayer) = 0;
    virtual QZRESULT Remove(IQZAudioPlayer* pAudioPlayer) = 0;

protected:
    ~IQZAudioPlayerManager() = default;
};
