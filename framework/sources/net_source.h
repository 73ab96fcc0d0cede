// The network source: the player's source for the streaming schemes (rtsp, rtspt, rtspu and
// "vortane-sdp" descriptions). It chooses the transport (with the host's transport memory),
// the proxy and the time-outs, runs one RTSP protocol adapter for the session, hands the
// protocol's headers and packets to the player as time-ordered events with buffering, pause,
// seek and prefetch, switches transport or proxy when a connection fails before data arrives,
// reconnects after a break without repeating packets, follows redirects, ends cleanly and
// reports errors. Everything runs on the engine thread; only the reference counts are atomic.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/buffer_control_interfaces.h"
#include "framework/engine/latency_mode_helper.h"
#include "framework/engine/source_kinds.h"
#include "framework/interfaces/network_services.h"
#include "framework/sources/net_source_idle.h"
#include "framework/sources/net_source_reconnect.h"
#include "framework/sources/net_source_setup.h"
#include "framework/sources/net_source_stats.h"
#include "framework/sources/rtsp_protocol.h"

class QZPlayer;

class CQZNetSource : public QZNetSource,
                     public IQZPreferredTransportSink,
                     public QZProtocolSource,
                     public IQZNetTimerTarget {
public:
    // Connection states of the idle step.
    enum ConnectionState : int32_t {
        kNormal = 0,
        kProxyListArrived = 1,
        kWaitingForProxyList = 2,
        kTransportKnown = 3,
        kWaitingForTransport = 4,
        kReconnecting = 5,
        kReconnectScheduled = 6,
        kSeekDuringReconnect = 7,
        kRedirected = 8,
        kRedirectRequested = 9,
        kRedirectRefused = 10,
        kEndHandled = 11,
        kEndOfClip = 12,
    };

    CQZNetSource();
    ~CQZNetSource() override;

    // The base's faces, IQZPreferredTransportSink, then the water-mark control, the protocol,
    // the player and the context.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return QZSource::AddRef(); }
    uint32_t Release() override { return QZSource::Release(); }

    // QZNetSource.
    QZRESULT Setup(const char* pszHost, const char* pszResource, uint16_t unPort, bool bFlag, CQZURL* pURL,
                   bool bAltURL) override;

    // Set-up steps.
    QZRESULT ReadPreferences() override;
    QZRESULT FinishSetup();
    QZRESULT InitializeProtocol();
    QZRESULT set_proxy(const char* pszHost, uint16_t unPort);

    // IQZPreferredTransportSink.
    QZRESULT TransportSucceeded(int32_t lMode, uint16_t unCloakPort) override;
    QZRESULT TransportFailed() override { return QZR_OK; }
    QZRESULT TransportAborted() override;

    // QZProtocolSource: what the RTSP adapter asks of its source.
    IUnknown* ProtocolContext() override { return m_pContext; }
    IUnknown* ProtocolPlayer() override { return m_pPlayer; }
    QZSource* ProtocolBandwidthSource() override { return this; }
    // Registered with the engine's connection bandwidth information, with the host's transport
    // memory; nothing happens without either.
    void InitABD(IQZAutoBWDetection* pDetection) override;
    void ShutdownABD(IQZAutoBWDetection* pDetection) override;
    IQZValues* RequestHeaders() override { return m_pRequestHeaders; }
    IQZRequest* Request() override { return m_pRequest; }
    std::string RequestURL() override { return m_pszURLText ? m_pszURLText : ""; }
    IQZRegistry* Registry() override { return m_pRegistry; }
    uint32_t StatisticsId() override { return m_ulSourceStatsId; }
    bool FileHeaderPending() override { return false; }
    const std::vector<std::string>& InformationLog() override { return m_infoLog.Entries(); }
    QZSessionReportFigures SessionFigures() override;
    void ReportError(QZRESULT status) override;
    QZRESULT TransportStarted(int32_t lMode) override;
    QZRESULT FileHeaderReady(IQZValues* pHeader) override;
    QZRESULT HeaderCallback(IQZValues* pHeader) override;
    QZRESULT SetOption(uint32_t ulOption, uint32_t ulValue) override;
    QZRESULT SetCookie(const char*) override { return QZR_FAIL; }
    bool CheckTransportTimeout(uint32_t ulNow) override;
    void StartDataWait(bool bConnectionWait) override;
    void StopDataWait() override { m_dataWait.Stop(); }
    QZRESULT SetRedirectURL(const char* pszHost, const char* pszResource, uint16_t unPort,
                            const char* pszURL) override;
    QZRESULT HandleStreamDone(QZRESULT status, uint16_t unStream) override;
    QZRESULT SetEndOfClip(bool bFlag) override;
    QZRESULT SetReconnectInfo(IQZValues* pValues) override;
    QZRESULT Initialize() override;
    void SetStreamPreroll(uint16_t unStream, uint32_t ulPrerollMs) override;
    QZRESULT EventReady(CQZEvent* pEvent) override { return QZSource::EventReady(pEvent); }

    // IQZNetTimerTarget.
    void ReportStats() override;
    void StartReconnect() override;

    // QZSource.
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override;
    QZRESULT GetID(uint32_t& ulRegistryId) override;
    QZRESULT LogInformation(const char* pszType, const char* pszData) override;
    QZRESULT UpdateRegistry(uint32_t ulRegistryId) override;
    QZRESULT DoCleanup(uint32_t ulEndCode) override;
    QZRESULT DoSeek(uint32_t ulSeekTime) override;
    QZRESULT DoPause() override;
    QZRESULT DoResume(uint32_t ulStartTick, uint32_t ulBudget) override;
    QZRESULT StartInitialization() override;
    QZRESULT StopInitialization() override;
    uint16_t GetNumStreams() override { return static_cast<uint16_t>(m_ulStreamCount); }
    QZRESULT GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pStreamInfo) override;
    QZRESULT GetEvent(uint16_t unStreamNumber, CQZEvent*& pEvent, uint32_t ulStartTick, uint32_t ulBudget) override;
    QZRESULT UpdateStatistics() override;
    bool IsQJAProtocol() override { return !m_bRTSP; }
    bool IsSourceDone() override { return m_bSourceDone; }
    QZRESULT EnterBufferedPlay() override;
    QZRESULT LeaveBufferedPlay() override;
    QZRESULT AdjustClipBandwidthStats(bool bOn) override;
    bool IsClipBandwidthStatsOn() override { return m_bClipBandwidthCounted; }
    bool CanBeResumed() override;
    const char* GetHost() override { return m_host.c_str(); }
    QZRESULT ReSetup() override;
    const char* GetRedirectURL() override { return m_redirectURL.empty() ? nullptr : m_redirectURL.c_str(); }
    QZRESULT LeavePrefetch() override;
    bool IsPrefetchDone() override { return !(GetSourceState() & STATE_PREFETCHING); }
    void EnterFastStart() override;
    void LeaveFastStart(ZinteraOffReason reason) override;
    QZRESULT FillRecordControl(uint32_t) override { return QZR_FAIL; }
    QZRESULT OnTimeSync(uint32_t ulTime) override;
    bool UsesNetworkAccess() override { return true; }
    bool IsRateAdaptationUsed() override;
    QZRESULT _ProcessIdle(bool bFirst, uint32_t ulStartTick, uint32_t ulBudget) override;
    QZRESULT ReBuffer(uint32_t ulStartTick, uint32_t ulBudget) override;
    bool ShouldDisableFastStart() override;
    uint32_t ComputeMaxLatencyThreshold(uint32_t ulPreroll, uint32_t ulExtra) override;

    // Hooks for a derived source: QZR_ABORT from the pre-hooks skips the default handling.
    virtual QZRESULT PreFileHeaderReadyExt(IQZValues*) { return QZR_OK; }
    virtual QZRESULT PostFileHeaderReadyExt(IQZValues*) { return QZR_OK; }
    virtual QZRESULT PreHeaderCallbackExt(IQZValues*) { return QZR_OK; }
    virtual QZRESULT PostHeaderCallbackExt(IQZValues*) { return QZR_OK; }
    virtual QZRESULT _ProcessIdleExt() { return QZR_OK; }

    // What tests read.
    int32_t GetConnectionState() const { return m_lConnectionState; }
    int32_t CurrentTransport() const { return m_lCurrentMode; }
    int32_t PreferredTransport() const { return m_lPreferredMode; }
    RTSPProtocol* Protocol() const { return m_pProtocol; }
    const QZNetTimeouts& Timeouts() const { return m_timeouts; }
    const std::vector<uint16_t>& CloakPorts() const { return m_cloakPorts; }
    bool UsesProxy() const { return m_bUseProxy; }
    const std::string& ProxyHost() const { return m_proxyHost; }
    uint32_t ReconnectAttempts() const { return m_ulReconnectAttempts; }
    const QZNetSourceOptions& Options() const { return m_options; }
    int32_t LatencyMode() const { return m_latencyMode.GetLatencyMode(); }

private:
    // Per stream, beside its record.
    struct StreamState {
        bool bDone = false;
        // The first failure the protocol ended the stream with; reported at its end.
        QZRESULT doneStatus = QZR_OK;
        bool bReconnectMode = false;
        size_t skip = 0;
        uint32_t ulLastTime = 0;
        std::deque<uint32_t> delivered;
        std::vector<CQZEvent*> postReconnect;
    };

    QZPlayer* Player() const;
    StreamState& StateOf(uint16_t unStream) { return m_streamStates[unStream]; }
    QZRESULT EventFromProtocol(STREAM_INFO* pRecord, CQZEvent*& pEvent, uint32_t ulStartTick, uint32_t ulBudget);
    // Times the event for the player; a remembered event's time goes to the stream's
    // delivered times.
    void TimeEvent(STREAM_INFO* pRecord, CQZEvent* pEvent, bool bRemember = true);
    QZRESULT HandleIdleResult(QZRESULT result);
    QZRESULT SwitchToNextTransport(QZRESULT error);
    QZRESULT HandleTransportSwitch();
    QZRESULT HandleProxySwitch(QZRESULT error);
    QZRESULT AttemptReconnect();
    QZRESULT HandleReconnect();
    void ProcessReconnect(uint16_t unStream, StreamState& state);
    QZRESULT AttemptRedirect();
    QZRESULT HandleRedirect();
    QZRESULT HandleEndOfSource();
    void HandleErrorsAfterFirstData();
    void ActualReportError(QZRESULT code);
    // How the remembered transport of the host ends: removed or aborted while its trial is not
    // established, or removed in any case.
    enum class TransportMemoryEnd { kRemoveUnlessEstablished, kAbortUnlessEstablished, kRemove };
    void GiveUpTransportMemory(TransportMemoryEnd end);
    void Reset();
    void DeleteReconnectEvents();
    void KeepReceivedEvents();
    void ReadTransportMemory();
    void WritePalomirToRegistry();
    void CalculateCurrentBuffering();
    // The latency mode's resend delays to the transport and its preroll increment to the
    // buffer manager.
    void ApplyLatencyMode();
    void CloseWatermark();
    bool IsPrefetchEnded();
    // A live source's audio pulled back to its latency limit, once.
    void EnforceLatencyThreshold();
    void Log(const char* pszName, const char* pszText = nullptr);

    // Target.
    std::string m_host;
    std::string m_resource;
    std::string m_sourceURLText;
    uint16_t m_unPort = 0;
    std::string m_clientId;
    bool m_bRTSP = false;
    bool m_bSDP = false;
    bool m_bPassOn = false;
    bool m_bAltURL = false;
    IQZValues* m_pRequestHeaders = nullptr;

    // Proxy.
    std::string m_proxyHost;
    uint16_t m_unProxyPort = 0;
    bool m_bUseProxy = false;
    bool m_bUserProxy = false;

    // Transport.
    int32_t m_lPreferredMode = kTransportNone;
    int32_t m_lCurrentMode = kTransportNone;
    int32_t m_lForcedMode = kTransportNone;
    uint32_t m_ulTransportMask = 0;
    bool m_bURLTransportRead = false;
    std::vector<uint16_t> m_cloakPorts;
    uint16_t m_unCloakPort = 0;
    IQZPreferredTransport* m_pTransport = nullptr;
    IQZPreferredTransportManager* m_pTransportManager = nullptr;
    QZNetTransportTrial m_trial;

    // Time-outs and settings.
    QZNetTimeouts m_timeouts;
    QZNetDataWait m_dataWait;
    bool m_bFirstDataPending = true;
    bool m_bSendStatistics = true;
    bool m_bUseUDPPort = false;
    bool m_bPalomirRead = false;

    // State.
    int32_t m_lConnectionState = kNormal;
    bool m_bResumePending = false;
    bool m_bInitializationPending = false;
    bool m_bReSetupPending = false;
    bool m_bIdleRunning = false;
    bool m_bReSetupBase = false;

    RTSPProtocol* m_pProtocol = nullptr;

    // Data flow.
    int32_t m_lTimeOffset = 0;
    uint32_t m_ulSeekPosition = 0;
    bool m_bSeekPending = false;
    // A session set up again while paused has not been given the pending seek yet: the resume
    // gives it, once.
    bool m_bSeekOwedToNewSession = false;
    bool m_bProtocolPaused = false;
    bool m_bPalomirChecked = false;
    bool m_bReconnectWithStreams = false;
    // The source finished its initialisation once; a re-set-up (which clears the initialised
    // state) does not run it again. A session that failed before it (a refused transport)
    // initialises in full on the next one.
    bool m_bInitializedBefore = false;
    bool m_bFirstDataReceived = false;
    bool m_bSourceDone = false;
    bool m_bErrorReported = false;
    bool m_bEndOfClip = false;
    bool m_bClipBandwidthCounted = false;
    bool m_bBufferedPlay = false;
    bool m_bExcessBuffering = false;
    bool m_bHasFirstTimeStamp = false;
    uint32_t m_ulFirstTimeStamp = 0;
    uint32_t m_ulLastBufferingTick = 0;
    uint16_t m_unHighestShown = 0;
    uint16_t m_unLastStatus = 0;
    std::map<uint16_t, StreamState> m_streamStates;
    // The live latency mode's delays and preroll increments.
    CQZLatencyModeHelper m_latencyMode;
    // Slows delivery down while the buffer runs far ahead of playback.
    IQZWatermarkBufferControl* m_pWatermark = nullptr;

    // Statistics, options, log, timers.
    QZNetSourceOptions m_options;
    QZNetInfoLog m_infoLog;
    QZNetSourceTimer* m_pStatsTimer = nullptr;
    QZNetSourceTimer* m_pReconnectTimer = nullptr;

    // Reconnect and redirect.
    QZReconnectInfo m_reconnectInfo;
    std::string m_redirectHost;
    std::string m_redirectPath;
    uint16_t m_unRedirectPort = 0;
    std::string m_redirectURL;
    uint32_t m_ulReconnectAttempts = 0;
};
