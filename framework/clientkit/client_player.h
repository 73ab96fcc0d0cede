// CQZClientPlayer: the client kit's player over one engine player, which it owns for its whole
// life. At creation it wires the engine player to a client sink, a site supplier, a client
// context, an equaliser and a statistic tracker; it opens presentations through client
// requests and answers positions, lengths, titles and states from what the sink and the site
// supplier recorded. Its operations run on the app's thread; those that change the player hold
// the engine's core mutex, under which the engine thread runs the player's steps and notices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/clientkit/client_callbacks.h"
#include "framework/clientkit/client_data_stream.h"
#include "framework/clientkit/client_engine.h"
#include "framework/clientkit/client_player_interface.h"
#include "framework/clientkit/client_window.h"
#include "framework/clientkit/flat_array.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_request_interfaces.h"

class CQZClientSink;
class CQZClientSiteSupplier;
class CQZClientContext;
class CQZEQProcessor;
class CQZStatisticTracker;
class IQZVolume;
class IQZQuickSeek;

class CQZClientPlayer final : public IQZClientPlayer, public CQZClientDataStreamOwner {
public:
    // The new player with one reference; the engine and the engine player each get one.
    static CQZClientPlayer* Create(IQZClientEngine* pEngine, IQZPlayer* pPlayer, SQZClientWindow* pWindow,
                                   void* pUserInfo, const QZClientCallbacks* pCallbacks);
    ~CQZClientPlayer() override;

    QZRESULT GetQZClientEngine(IQZClientEngine** ppEngine) override;
    QZRESULT GetQZPlayer(IQZPlayer** ppPlayer) override;
    QZRESULT OpenURL(const char* pszURL, const char* pszMimeType) override;
    QZRESULT OpenData(const char* pszURL, const char* pszMimeType, uint32_t ulExpectedSize, bool bAutoPlay,
                      void** ppHandle) override;
    QZRESULT WriteData(void* pHandle, uint32_t ulCount, const uint8_t* pData) override;
    void CloseData(void* pHandle) override;
    bool GetOpenedURL(char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength) override;
    bool CanViewSource() override;
    void ViewSource() override;
    QZRESULT Authenticate(bool bAccept, const char* pszUser, const char* pszPassword) override;
    int32_t GetContentState() override;
    bool SetStatus(const char* pszStatus) override;
    QZRESULT Play() override;
    void Pause() override;
    void Stop() override;
    bool GetBufferedRange(uint32_t* pulStart, uint32_t* pulEnd, uint32_t* pulMax) override;
    bool GetSeekRange(uint32_t* pulStart, uint32_t* pulEnd) override;
    QZRESULT GetLumbrelTimelineInfo(uint32_t* pulTimelineStart, uint32_t* pulBufferedStart,
                                    uint32_t* pulEarliestSeek, uint32_t* pulBufferedEnd,
                                    uint32_t* pulTimelineEnd) override;
    bool StartSeeking() override { return true; }
    QZRESULT SetPosition(uint32_t ulPositionMs) override;
    void StopSeeking() override {}
    uint32_t GetPosition() override;
    uint32_t GetLength() override;
    bool IsLive() override;
    std::string GetTitle() override;
    std::string GetContextURL() override;
    bool HasVisualContent() override;
    void GetIdealSize(int32_t* plWidth, int32_t* plHeight) override;
    uint32_t GetClipBandwidth() override;
    void SetSize(int32_t lWidth, int32_t lHeight) override;
    uint16_t GetSourceCount() override;
    uint16_t GetGroupCount() override;
    uint16_t GetCurrentGroup() override;
    bool GetGroupURL(uint16_t unIndex, char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength) override;
    bool GetGroupTitle(uint16_t unIndex, char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength) override;
    QZRESULT SetCurrentGroup(uint16_t unIndex) override;
    bool AppendGroup(const char* pszURL) override;
    void RemoveGroup(uint16_t unIndex) override;
    void DrawSite(const QZxRect& rect) override;
    void SetVolume(uint16_t unVolume) override;
    uint16_t GetVolume() override;
    void Mute(bool bMute) override;
    bool IsMuted() override;
    void EnableEQ(bool bEnable) override;
    bool IsEQEnabled() override;
    void SetEQGain(int32_t lBand, int32_t lGain) override;
    int32_t GetEQGain(int32_t lBand) override;
    void SetEQPreGain(int32_t lGain) override;
    int32_t GetEQPreGain() override;
    void EnableEQAutoPreGain(bool bEnable) override;
    bool IsEQAutoPreGainEnabled() override;
    void SetEQReverb(int32_t lRoomSize, int32_t lReverb) override;
    void GetEQReverb(int32_t* plRoomSize, int32_t* plReverb) override;
    bool AddAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo) override;
    bool RemoveAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo) override;
    bool GetVideoAttribute(int32_t lKey, float* pfValue) override;
    bool SetVideoAttribute(int32_t lKey, float fValue) override;
    bool GetStatistic(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulType,
                      uint32_t* pulSize) override;
    bool AddStatisticObserver(const char* pszName, const QZStatisticsCallbacks* pCallbacks, void* pUserInfo) override;
    void RemoveStatisticObserver(const char* pszName, const QZStatisticsCallbacks* pCallbacks,
                                 void* pUserInfo) override;
    bool GetRegistryData(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulType,
                         uint32_t* pulSize) override;
    bool SetRegistryData(const char* pszName, const uint8_t* pData, uint32_t ulCount, uint32_t ulType) override;
    // No record service exists in this system: these answer their neutral values.
    bool EnableLumbrel(bool) override { return false; }
    bool IsLumbrelEnabled() override { return false; }
    bool SetPreferredLumbrelSize(uint32_t) override { return false; }
    uint32_t GetPreferredLumbrelSize() override { return 0; }
    uint32_t GetLumbrelSize() override { return 0; }
    CQZClientContext* CreateClientContext(IQZClientPlayer* pClientPlayer, CQZClientSiteSupplier* pSupplier,
                                          CQZClientSink* pSink, void* pUserInfo,
                                          const QZClientCallbacks* pCallbacks) override;

    // What the data streams use.
    QZRESULT GetQZPlayer(IUnknown*& pPlayer) override;
    QZRESULT GetQZClientEngine(IUnknown*& pEngine) override;
    QZRESULT OpenRequest(IQZRequest* pRequest) override;

    CQZClientSink* GetSink() const { return m_pSink; }
    CQZClientContext* GetContext() const { return m_pContext; }
    CQZEQProcessor* GetEqualizer() const { return m_pEqualizer; }

private:
    CQZClientPlayer(IQZClientEngine* pEngine, IQZPlayer* pPlayer);
    void Init(SQZClientWindow* pWindow, void* pUserInfo, const QZClientCallbacks* pCallbacks);
    // Lets go of what the player made and closes the engine player; under the core mutex.
    void Close();
    QZRESULT LoadRequest(IQZRequest* pRequest);
    bool IsRequestOpenOrPending(IQZRequest* pRequest);
    // The stream of the index in the data-stream list, or none.
    CQZClientDataStream* DataStreamAt(uint32_t ulIndex) const;
    // Finds the stream of the handle; false when it is not in the list.
    bool FindDataStream(const void* pHandle, uint32_t* pulIndex) const;
    void DeleteDataStream(uint32_t ulIndex);
    IQZGroupManager* GroupManager();
    // A group's URL or title: the first non-blank of the group's, its tracks' and the player's.
    std::string FindGroupValue(uint16_t unIndex, bool bTitle);

    IQZClientEngine* m_pEngine;
    IQZPlayer* m_pPlayer;
    IQZCoreMutex* m_pCoreMutex = nullptr;
    IQZQuickSeek* m_pQuickSeek = nullptr;
    IQZVolume* m_pDeviceVolume = nullptr;
    CQZClientSink* m_pSink = nullptr;
    CQZClientContext* m_pContext = nullptr;
    CQZEQProcessor* m_pEqualizer = nullptr;
    CQZStatisticTracker* m_pStatisticTracker = nullptr;
    CQZClientSiteSupplier* m_pSiteSupplier = nullptr;
    // One stream pointer a record; made on the first OpenData.
    std::unique_ptr<CQZFlatArray> m_pDataStreams;
    IQZRequest* m_pOpenedRequest = nullptr;
    const QZClientEngineCallbacks* m_pEngineCallbacks = nullptr;
};
