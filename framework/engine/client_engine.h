// QZClientEngine, the process-wide playback engine: it takes the media platform as its
// context, initialises the services all players share on first use, creates, numbers, lists
// and closes the players, feeds platform events and descriptor readiness to them, lends them
// the core mutex, and tears everything down in a fixed order.
#pragma once

#include <sys/select.h>
#include <sys/time.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "framework/audio/audio_session.h"
#include "framework/engine/bandwidth_manager.h"
#include "framework/engine/player_sink_control.h"
#include "framework/engine/res_mgr.h"
#include "framework/engine/select_callbacks.h"
#include "framework/engine/select_hooks.h"
#include "framework/engine/site_services.h"
#include "framework/engine/view_source.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/engine_interfaces.h"
#include "framework/interfaces/network_services.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/net/net_services_interfaces.h"
#include "framework/runtime/credentials_cache.h"
#include "framework/runtime/external_resources.h"
#include "framework/runtime/medium_block_allocator.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_validator.h"
#include "framework/runtime/simple_list.h"

class QZPlayer;

class QZClientEngine final : public IQZClientEngine,
                             public IQZClientEngine2,
                             public IQZClientEngineSelector,
                             public IQZAsyncIOSelection,
                             public IQZClientEngineSetup,
                             public IQZInterruptState,
                             public IQZShutDownEverything,
                             public IQZOverrideDefaultServices,
                             public IQZErrorMessages,
                             public IQZClientEngineMapper,
                             public IQZCoreMutex,
                             public IQZAutoBWCalibrationAdviseSink,
                             public IQZContextUser,
                             public CQZBaseCountingObject {
public:
    QZClientEngine();
    ~QZClientEngine() override;
    QZClientEngine(const QZClientEngine&) = delete;
    QZClientEngine& operator=(const QZClientEngine&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT CreatePlayer(IQZPlayer*& pPlayer) override;
    QZRESULT ClosePlayer(IQZPlayer* pPlayer) override;
    uint16_t GetPlayerCount() override;
    QZRESULT GetPlayer(uint16_t nPlayerNumber, IUnknown*& pUnknown) override;
    QZRESULT EventOccurred(const QZPlatformEvent* pEvent) override;
    QZRESULT Close() override;
    // The plug-in information holding the answer stays referenced until the next call or Close.
    QZRESULT MapFromExtToMime(const char* pszExtension, const char*& pszMimeType);
    int32_t Select(int32_t nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) override;
    // QZR_INVALID_PARAMETER for a null callback or a descriptor an fd_set cannot hold.
    QZRESULT Add(IQZCallback* pCallback, int32_t lFileDescriptor, uint32_t ulFlags) override;
    QZRESULT Remove(int32_t lFileDescriptor, uint32_t ulFlags) override;
    QZRESULT Setup(IUnknown* pContext) override;
    // False, so the interrupt-time restrictions of players and sinks never hold work back;
    // a stand-in installed by SetInterruptStateStandIn answers instead.
    bool AtInterruptTime() override;
    QZRESULT EnterInterruptState() { return QZR_OK; }
    QZRESULT LeaveInterruptState() { return QZR_OK; }
    QZRESULT EnableInterrupt(bool bEnable) override;
    bool IsInterruptEnabled() const { return m_bInterruptEnabled; }
    QZRESULT ShutDown() override;
    QZRESULT StopAllOtherPlayers() override { return QZR_OK; }
    QZRESULT AskAllOtherPlayersToReload() override { return QZR_OK; }
    QZRESULT AskAllOtherPlayersToUnload() override { return QZR_OK; }
    QZRESULT OverrideServices(IUnknown* pServices) override;
    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL) override;
    IQZBuffer* GetErrorText(QZRESULT ulCode) override;
    QZRESULT GetPlayerBySite(IUnknown* pSite, IUnknown*& pUnknown) override;
    QZRESULT LockCoreMutex() override;
    QZRESULT UnlockCoreMutex() override;
    QZRESULT AutoBWCalibrationStarted(const char*) override { return QZR_OK; }
    QZRESULT AutoBWCalibrationDone(QZRESULT status, uint32_t ulBandwidth) override;
    QZRESULT RegisterContext(IUnknown* pContext) override;
    QZRESULT StopAudioPlayback();
    // Made without a reference and not initialised; null when it cannot be made.
    CQZAudioSession* NewAudioSession();
    QZPlayer* NewPlayer();

    // Passes a player's play state to the scheduler control when one is held.
    void NotifyPlayState(bool bPlaying);

    // Test seams: the maker of new players (in place of QZPlayer; null answers none), and an
    // interrupt state whose answer AtInterruptTime passes on (null: none). The stand-in is
    // held with a reference until it is replaced or the engine closes.
    void SetPlayerMaker(std::function<QZPlayer*()> fnMaker) { m_fnNewPlayer = std::move(fnMaker); }
    void SetInterruptStateStandIn(IQZInterruptState* pStandIn);

    QZRESULT GetConstructionResult() const { return m_constructionResult; }
    bool IsInitialized() const { return m_bInitialized; }
    uint32_t GetRegistryId() const { return m_ulRegistryID; }

private:
    // The engine as the context of the objects it makes.
    IUnknown* AsContext() { return static_cast<IQZClientEngine*>(this); }
    // Runs the lazy initialisation when it has not succeeded yet.
    void InitializeIfNeeded();
    void Initialize();
    void InitializeRegistryDefaults();
    void InitializeClientIdentity();
    void InitializeDefaultPreferences();
    void InitializeDataPath();
    void InitializeBandwidth();
    void InitThreadedObjects();
    // Writes the text with its NUL; skipped when its buffer cannot be made.
    void WritePreference(const char* pszName, const char* pszText);
    // The registry string is made only when reading it fails.
    void AddRegistryTextIfAbsent(const char* pszName, const char* pszText);

    // Asks each object in turn; the first that answers wins.
    static bool AskEach(IUnknown* const* objects, uint32_t count, const GUID& iid, void** out);
    QZPlayer* PlayerAt(CQZSimpleList::Position pos) const { return static_cast<QZPlayer*>(pos->item); }

    int32_t m_lPlayerCounter = 0;
    uint32_t m_ulRegistryID = 0;
    IQZRegistry* m_pRegistry = nullptr;
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    CMediumBlockAllocator* m_pAllocator = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZScheduler2* m_pSchedulerControl = nullptr;
    IQZScheduler* m_pOptimizedScheduler = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    CQZAudioSession* m_pAudioSession = nullptr;
    IQZNetServices* m_pNetServices = nullptr;
    IQZAsyncIOSelection* m_pAsyncIOSelection = nullptr;
    bool m_bNetworkThreading = true;
    QZValidator* m_pValidator = nullptr;
    QZSM* m_pBandwidthManager = nullptr;
    CQZPlayerSinkControl* m_pPlayerSinkControl = nullptr;
    CQZCredentialsCache* m_pCredentialsCache = nullptr;
    CQZResMgr* m_pResMgr = nullptr;
    QZExternalResourceManager* m_pExternalResourceManager = nullptr;
    QZViewSource* m_pViewSource = nullptr;
    IQZSystemRequired* m_pSystemRequired = nullptr;
    IQZSiteEventHandler* m_pSiteEventHandler = nullptr;
    IQZMediaPlatformKicker* m_pKicker = nullptr;
    QZProxyManager* m_pProxyManager = nullptr;
    CQZABDCalibrator* m_pCalibrator = nullptr;
    QZPreferredTransportManager* m_pPreferredTransportManager = nullptr;
    QZOverlayManager* m_pOverlayManager = nullptr;
    IQZMultiPlayPauseSupport* m_pMultiPlayPauseSupport = nullptr;
    IUnknown* m_pConnectionBWInfo = nullptr;
    IQZPlugin2Handler* m_pPluginHandler = nullptr;
    CQZSelectCallbackList* m_pSelectCallbacks = nullptr;
    CQZSimpleList m_players;
    QZRESULT m_constructionResult = QZR_OK;
    bool m_bInitialized = false;
    bool m_bInterruptEnabled = true;
    bool m_bInterruptSetByApplication = false;
    IQZMutex* m_pCoreMutex = nullptr;
    IUnknown* m_pContext = nullptr;

    // The network layer's TCP object, made on the first Select and destroyed at Close.
    QZSelectHooks* m_pNetwork = nullptr;
    // The plug-in information whose "FileMime" text MapFromExtToMime handed out.
    IQZValues* m_pMimePluginInfo = nullptr;
    IQZInterruptState* m_pInterruptStateStandIn = nullptr;
    std::function<QZPlayer*()> m_fnNewPlayer;
};

// The process-wide engine: the first call makes it, later calls hand out the same engine
// (without a further reference) and count one more user. QZR_OUTOFMEMORY when it cannot be
// made.
QZRESULT QZDLL_CreateEngine(IQZClientEngine*& pEngine);
// Counts one user less; when none remain the engine is closed, released and forgotten.
QZRESULT QZDLL_CloseEngine(IQZClientEngine* pEngine);
// The users QZDLL_CreateEngine counted and QZDLL_CloseEngine has not given back.
uint16_t QZDLL_GetEngineUsers();
