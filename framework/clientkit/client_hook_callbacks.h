// The two plain callback records an app hands to the client player: an audio hook, which sees
// (and may change in place) every block of the player's final 16-bit PCM, and a statistics
// observer, told when a watched statistic is added, changes or goes. Any entry may be empty.
#pragma once

#include <cstdint>

#include "framework/audio/audio_services.h"

struct QZAudioHookCallbacks {
    void (*OnInit)(const QZAudioFormat* pFormat, void* pUserInfo);
    void (*OnBuffer)(uint8_t* pSamples, uint32_t ulSize, uint32_t ulAudioTimeMs, uint32_t ulStreamType,
                     void* pUserInfo);
};

// Statistic types: 1 composite (has children), 2 integer (the value addresses an int32_t),
// 4 text (the value addresses a zero-terminated string); an added composite reports type 0.
inline constexpr uint32_t kQZStatisticComposite = 1;
inline constexpr uint32_t kQZStatisticInteger = 2;
inline constexpr uint32_t kQZStatisticText = 4;

struct QZStatisticsCallbacks {
    void (*OnAdded)(const char* pszName, uint32_t ulType, const void* pValue, void* pUserInfo);
    void (*OnModified)(const char* pszName, uint32_t ulType, const void* pValue, void* pUserInfo);
    void (*OnDeleted)(const char* pszName, void* pUserInfo);
};
