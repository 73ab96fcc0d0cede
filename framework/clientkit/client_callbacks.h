// QZClientCallbacks: the plain function pointers through which the client kit's engine-side
// objects report to the app-facing layer. Every entry takes the user info first, is called
// on the engine thread, and is skipped when empty. The table is handed by pointer, never
// copied, and outlives its users.
#pragma once

#include <cstdint>

struct QZClientCallbacks {
    void (*OnVisualStateChanged)(void* pUserInfo, bool bHasVisualContent);
    void (*OnIdealSizeChanged)(void* pUserInfo, int32_t lWidth, int32_t lHeight);
    void (*OnLengthChanged)(void* pUserInfo, uint32_t ulLengthMs);
    void (*OnTitleChanged)(void* pUserInfo, const char* pszTitle);
    void (*OnTracksChanged)(void* pUserInfo);
    void (*OnTrackStarted)(void* pUserInfo, uint16_t unGroupIndex);
    void (*OnContacting)(void* pUserInfo, const char* pszHost);
    void (*OnBuffering)(void* pUserInfo, uint32_t ulReasonFlags, uint16_t unPercent);
    void (*OnContentStateChanged)(void* pUserInfo, int32_t lOldState, int32_t lNewState);
    void (*OnContentConcluded)(void* pUserInfo);
    void (*OnStatusChanged)(void* pUserInfo, const char* pszStatus);
    void (*OnVolumeChanged)(void* pUserInfo, uint16_t unVolume);
    void (*OnMuteChanged)(void* pUserInfo, bool bMuted);
    void (*OnEncodedBitrateChanged)(void* pUserInfo, int32_t lBitsPerSecond);
    void (*OnErrorOccurred)(void* pUserInfo, uint32_t ulResultCode, uint32_t ulUserCode, const char* pszErrorText,
                            const char* pszUserString, const char* pszMoreInfoURL);
    bool (*GoToURL)(void* pUserInfo, const char* pszURL, const char* pszTarget, bool bIsPlayerURL,
                    bool bIsAutoActivated);
    bool (*RequestAuthentication)(void* pUserInfo, const char* pszServer, const char* pszRealm, bool bIsProxy);
    bool (*RequestUpgrade)(void* pUserInfo, const char* pszURL, uint32_t ulCount, const char* const* ppszComponents,
                           bool bIsBlocking);
    bool (*HasComponent)(void* pUserInfo, const char* pszComponent);
    // Present in the record but empty in the built-in table; nothing calls them.
    void (*Reserved1)(void* pUserInfo);
    void (*Reserved2)(void* pUserInfo);
};

static_assert(sizeof(QZClientCallbacks) == 21 * sizeof(void (*)()));
