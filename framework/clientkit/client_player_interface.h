// IQZClientPlayer: the client kit's abstract player, one per opened presentation, over one
// engine player. Its operations are called on the app's thread and return at once; result
// codes are QZR_ codes, flags 0 or non-zero. Its reference count is atomic; a release of a
// player without references stops the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/clientkit/client_hook_callbacks.h"
#include "framework/clientkit/client_ref_count.h"
#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/unknown.h"

class IQZClientEngine;
class IQZPlayer;
class CQZClientSiteSupplier;
class CQZClientSink;
struct QZClientCallbacks;
class CQZClientContext;

class IQZClientPlayer {
public:
    // The client kit's count written out, not QZ_CLIENTKIT_REFCOUNT_IMPL: this base is no
    // interface, so it has no AddRef to override.
    uint32_t AddRef() { return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1); }
    uint32_t Release()
    {
        const int32_t before = m_lRefCount.fetch_sub(1);
        if (before < 1)
            QZClientKitReleaseFault(__FILE__);
        if (before == 1)
            delete this;
        return static_cast<uint32_t>(before - 1);
    }

    virtual ~IQZClientPlayer() = default;

    virtual QZRESULT GetQZClientEngine(IQZClientEngine** ppEngine) = 0;
    virtual QZRESULT GetQZPlayer(IQZPlayer** ppPlayer) = 0;
    virtual QZRESULT OpenURL(const char* pszURL, const char* pszMimeType) = 0;
    virtual QZRESULT OpenData(const char* pszURL, const char* pszMimeType, uint32_t ulExpectedSize, bool bAutoPlay,
                              void** ppHandle) = 0;
    virtual QZRESULT WriteData(void* pHandle, uint32_t ulCount, const uint8_t* pData) = 0;
    virtual void CloseData(void* pHandle) = 0;
    virtual bool GetOpenedURL(char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength) = 0;
    virtual bool CanViewSource() = 0;
    virtual void ViewSource() = 0;
    virtual QZRESULT Authenticate(bool bAccept, const char* pszUser, const char* pszPassword) = 0;
    virtual int32_t GetContentState() = 0;
    virtual bool SetStatus(const char* pszStatus) = 0;
    virtual QZRESULT Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual bool GetBufferedRange(uint32_t* pulStart, uint32_t* pulEnd, uint32_t* pulMax) = 0;
    virtual bool GetSeekRange(uint32_t* pulStart, uint32_t* pulEnd) = 0;
    virtual QZRESULT GetLumbrelTimelineInfo(uint32_t* pulTimelineStart, uint32_t* pulBufferedStart,
                                            uint32_t* pulEarliestSeek, uint32_t* pulBufferedEnd,
                                            uint32_t* pulTimelineEnd) = 0;
    virtual bool StartSeeking() = 0;
    virtual QZRESULT SetPosition(uint32_t ulPositionMs) = 0;
    virtual void StopSeeking() = 0;
    virtual uint32_t GetPosition() = 0;
    virtual uint32_t GetLength() = 0;
    virtual bool IsLive() = 0;
    // Copies of the sink's texts (empty when there are none), safe on any thread.
    virtual std::string GetTitle() = 0;
    virtual std::string GetContextURL() = 0;
    virtual bool HasVisualContent() = 0;
    virtual void GetIdealSize(int32_t* plWidth, int32_t* plHeight) = 0;
    virtual uint32_t GetClipBandwidth() = 0;
    virtual void SetSize(int32_t lWidth, int32_t lHeight) = 0;
    virtual uint16_t GetSourceCount() = 0;
    virtual uint16_t GetGroupCount() = 0;
    virtual uint16_t GetCurrentGroup() = 0;
    virtual bool GetGroupURL(uint16_t unIndex, char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength) = 0;
    virtual bool GetGroupTitle(uint16_t unIndex, char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength) = 0;
    virtual QZRESULT SetCurrentGroup(uint16_t unIndex) = 0;
    virtual bool AppendGroup(const char* pszURL) = 0;
    virtual void RemoveGroup(uint16_t unIndex) = 0;
    virtual void DrawSite(const QZxRect& rect) = 0;
    virtual void SetVolume(uint16_t unVolume) = 0;
    virtual uint16_t GetVolume() = 0;
    virtual void Mute(bool bMute) = 0;
    virtual bool IsMuted() = 0;
    virtual void EnableEQ(bool bEnable) = 0;
    virtual bool IsEQEnabled() = 0;
    virtual void SetEQGain(int32_t lBand, int32_t lGain) = 0;
    virtual int32_t GetEQGain(int32_t lBand) = 0;
    virtual void SetEQPreGain(int32_t lGain) = 0;
    virtual int32_t GetEQPreGain() = 0;
    virtual void EnableEQAutoPreGain(bool bEnable) = 0;
    virtual bool IsEQAutoPreGainEnabled() = 0;
    virtual void SetEQReverb(int32_t lRoomSize, int32_t lReverb) = 0;
    virtual void GetEQReverb(int32_t* plRoomSize, int32_t* plReverb) = 0;
    virtual bool AddAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo) = 0;
    virtual bool RemoveAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo) = 0;
    virtual bool GetVideoAttribute(int32_t lKey, float* pfValue) = 0;
    virtual bool SetVideoAttribute(int32_t lKey, float fValue) = 0;
    virtual bool GetStatistic(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulType,
                              uint32_t* pulSize) = 0;
    virtual bool AddStatisticObserver(const char* pszName, const QZStatisticsCallbacks* pCallbacks,
                                      void* pUserInfo) = 0;
    virtual void RemoveStatisticObserver(const char* pszName, const QZStatisticsCallbacks* pCallbacks,
                                         void* pUserInfo) = 0;
    virtual bool GetRegistryData(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulType,
                                 uint32_t* pulSize) = 0;
    virtual bool SetRegistryData(const char* pszName, const uint8_t* pData, uint32_t ulCount, uint32_t ulType) = 0;
    virtual bool EnableLumbrel(bool bEnable) = 0;
    virtual bool IsLumbrelEnabled() = 0;
    virtual bool SetPreferredLumbrelSize(uint32_t ulSize) = 0;
    virtual uint32_t GetPreferredLumbrelSize() = 0;
    virtual uint32_t GetLumbrelSize() = 0;
    virtual CQZClientContext* CreateClientContext(IQZClientPlayer* pClientPlayer, CQZClientSiteSupplier* pSupplier,
                                                  CQZClientSink* pSink, void* pUserInfo,
                                                  const QZClientCallbacks* pCallbacks) = 0;

protected:
    IQZClientPlayer() = default;
    IQZClientPlayer(const IQZClientPlayer&) = delete;
    IQZClientPlayer& operator=(const IQZClientPlayer&) = delete;

    std::atomic<int32_t> m_lRefCount{0};
};

// Registry value types of GetRegistryData and SetRegistryData.
inline constexpr uint32_t kQZRegistryInteger = 2;
inline constexpr uint32_t kQZRegistryText = 4;
