// The RTSP protocol adapter between a network source and the RTSP client protocol object:
// it opens the session with the source's host, path and session headers, answers the
// client's reports (options, description, set-up, play, redirects, alerts, stream ends) by
// calls on the source, drives play, pause, seek and resume, hands out the client's packets
// as events and reports the statistics to the server. QZProtocol keeps what any protocol
// needs; RTSPProtocol is the RTSP one. Engine thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/data_revert_controller.h"
#include "framework/engine/event_list.h"
#include "framework/engine/source_interfaces.h"
#include "framework/engine/statistics_interface.h"
#include "framework/interfaces/connection_bw_interfaces.h"
#include "framework/runtime/qz_client_auth_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_smart_pointers.h"
#include "framework/sources/rtsp_client_interfaces.h"
#include "framework/sources/rtsp_statistics_report.h"

class QZSource;

// What a protocol asks of its network source.
class QZProtocolSource {
public:
    virtual IUnknown* ProtocolContext() = 0;
    // The player the source plays for (not add-referenced; null without one): the
    // authentication dialogue asks it for credentials.
    virtual IUnknown* ProtocolPlayer() { return nullptr; }
    // The source as the player's bandwidth manager knows it (null when it has none).
    virtual QZSource* ProtocolBandwidthSource() { return nullptr; }
    // The client's bandwidth detection, handed over when the session opens and taken back when
    // the client is shut down.
    virtual void InitABD(IQZAutoBWDetection*) {}
    virtual void ShutdownABD(IQZAutoBWDetection*) {}
    virtual IQZValues* RequestHeaders() = 0;
    // The source's request (not add-referenced; may be null): it takes the server's
    // description response headers.
    virtual IQZRequest* Request() = 0;
    virtual std::string RequestURL() = 0;
    virtual IQZRegistry* Registry() = 0;
    virtual uint32_t StatisticsId() = 0;
    // True while the source still processes the file header: set-up waits for it.
    virtual bool FileHeaderPending() = 0;
    virtual const std::vector<std::string>& InformationLog() = 0;
    virtual QZSessionReportFigures SessionFigures() = 0;
    virtual void ReportError(QZRESULT status) = 0;
    virtual QZRESULT TransportStarted(int32_t lMode) = 0;
    virtual QZRESULT TransportSucceeded(int32_t lMode, uint16_t unCloakPort) = 0;
    virtual QZRESULT FileHeaderReady(IQZValues* pHeader) = 0;
    virtual QZRESULT HeaderCallback(IQZValues* pHeader) = 0;
    virtual QZRESULT SetOption(uint32_t ulOption, uint32_t ulValue) = 0;
    virtual QZRESULT SetCookie(const char* pszCookie) = 0;
    virtual bool CheckTransportTimeout(uint32_t ulNow) = 0;
    virtual void StartDataWait(bool bConnectionWait) = 0;
    virtual void StopDataWait() = 0;
    virtual QZRESULT SetRedirectURL(const char* pszHost, const char* pszResource, uint16_t unPort,
                                    const char* pszURL) = 0;
    virtual QZRESULT HandleStreamDone(QZRESULT status, uint16_t unStream) = 0;
    virtual QZRESULT SetEndOfClip(bool bFlag) = 0;
    virtual QZRESULT SetReconnectInfo(IQZValues* pValues) = 0;
    virtual QZRESULT Initialize() = 0;
    // The stream's preroll changed; its start times follow.
    virtual void SetStreamPreroll(uint16_t unStream, uint32_t ulPrerollMs) = 0;
    virtual QZRESULT EventReady(CQZEvent* pEvent) = 0;

protected:
    ~QZProtocolSource() = default;
};

// True for the URLs a server may send the player to: the RTSP family, or HTTP for cloaking.
bool IsNetworkURL(const char* pszURL);

inline constexpr const char* kDefaultClientVersion = "Kaldor Player VortaneClient/10.0.0.19915 (ios60-gcc42-gmake-armv7)";
inline constexpr uint32_t kAlertAwareServerVersion = 0xA0101142;

class RTSPProtocol final : public IQZRTSPResponseSink,
                           public IQZPendingStatus,
                           public IQZStatistics,
                           public IQZClientAuthResponse,
                           public IQZASMSource,
                           public IQZAtomicRuleChange,
                           public IQZBackChannel,
                           public DataRevertControllerResponse {
public:
    explicit RTSPProtocol(QZProtocolSource* pSource);
    virtual ~RTSPProtocol();
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Configuration the source gives before setup.
    void set_client_id(const std::string& id) { m_clientId = id; }
    void set_transport(int32_t lMode, uint32_t ulMask);
    void set_proxy(const std::string& host, uint16_t unPort);
    void set_server_timeout(uint32_t ulSeconds) { m_ulServerTimeout = ulSeconds; }
    void set_palomir(bool bOn) { m_bPalomirRequested = bOn; }
    // The cloaking ports the client may try in turn.
    void SetCloakPortAttempted(const std::vector<uint16_t>& ports) { m_cloakPorts = ports; }
    // Prefetch and fast start, told to the client (a session set up in prefetch begins its
    // prefetch at set-up).
    void EnterPrefetch() { m_bPrefetch = true; }
    QZRESULT LeavePrefetch();
    QZRESULT EnterFastStart();
    QZRESULT LeaveFastStart();
    // The client version text; the setting "ClientVersion" replaces the default.
    const std::string& ClientVersion() const { return m_clientVersion; }

    QZRESULT setup(const char* pszHost, const char* pszPath, uint16_t unPort, bool bSourceFlag, bool bCloaked,
                   bool bSDPMode, uint16_t unCloakPort);
    QZRESULT pause();
    QZRESULT seek(uint32_t ulPosition, uint32_t ulEnd);
    QZRESULT resume(uint32_t ulEnd);
    QZRESULT stop();
    // One idle pass (not nested); the sticky result once set.
    QZRESULT process_idle();
    QZRESULT GetEvent(uint16_t unStream, CQZEvent*& pEvent);
    // The client's buffering figures of the stream (all 0, and 0 answered, without a client);
    // a third figure above 0 means data has arrived.
    QZRESULT GetCurrentBuffering(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest, uint32_t& ulBytes,
                                 bool& bDone);
    QZRESULT GetStatus(uint16_t& unStatus, std::string& text, uint16_t& unPercent);
    // IQZPendingStatus: the same, the text as a buffer (none while there is no text).
    QZRESULT GetStatus(uint16_t& unStatus, IQZBuffer*& pText, uint16_t& unPercent) override;
    // IQZStatistics: the registry id is kept for the client, which is given it at setup; the
    // update is the client statistics' own (QZR_FAIL without them).
    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override;
    QZRESULT UpdateStatistics() override;
    // The client's answers through its second interface; 0 without it.
    bool IsRateAdaptationUsed();
    uint32_t GetTDTFeatureLevel();
    QZRESULT send_statistics(uint32_t ulMask);
    QZRESULT GetStreamStatistics(uint16_t unStream, STREAM_STATS*& pStats);
    // The stream's statistics move to the registry id, keeping their values; the client is
    // given the new ones. 0 also for an unknown stream; QZR_FAIL without a registry.
    QZRESULT UpdateRegistry(uint16_t unStream, uint32_t ulRegistryId);
    bool IsSourceDone() const { return m_bSourceDone; }
    bool IsLive() const { return m_bLive; }
    bool IsSaveAllowed() const { return m_bSaveAllowed; }
    const char* get_protocol_name() const { return "RTSP"; }
    // The adapter keeps no protocol version of its own.
    uint16_t get_protocol_version() const { return 0; }
    uint32_t GetServerVersion() const { return m_ulServerVersion; }
    int32_t TransportMode() const { return m_lTransportMode; }
    const std::string& ClientGUID() const { return m_clientGUID; }
    IQZValues* SessionHeaders() const { return m_pSessionHeaders; }
    const std::string& Path() const { return m_path; }
    // The text of the server's last alert.
    const std::string& AlertText() const { return m_alertText; }

    // IQZRTSPResponseSink.
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT HandleOptionsResponse(QZRESULT status, IQZValues* pHeaders) override;
    QZRESULT HandleWWWAuthentication(QZRESULT status, IQZValues* pHeaders) override;
    QZRESULT HandleStreamDescriptionResponse(QZRESULT status, IQZValues* pFileHeader,
                                             const std::vector<IQZValues*>* pStreamHeaders,
                                             IQZValues* pResponseHeaders) override;
    QZRESULT HandleSetupResponse(QZRESULT status) override;
    QZRESULT HandlePlayResponse(QZRESULT status) override;
    QZRESULT HandleTeardownResponse(QZRESULT) override { return QZR_OK; }
    // "MaximumASMBandwidth" caps the source at the buffer's decimal bandwidth through the
    // player's bandwidth manager; "DataConvertBuffer" is control data for the revert
    // controller. Other parameters answer QZR_NOTIMPL.
    QZRESULT HandleSetParameterRequest(uint32_t ulNumber, const char* pszName, IQZBuffer* pBuffer) override;
    // Only "DataConvertBuffer", its content in base64.
    QZRESULT HandleSetParameterRequest(const char* pszName, const char* pszValue, const char* pszContent) override;
    QZRESULT HandleSetParameterResponse(QZRESULT) override { return QZR_OK; }
    QZRESULT HandleSetParameterResponseWithValues(QZRESULT status, IQZValues* pValues) override;
    QZRESULT HandleRedirectRequest(const char* pszURL, uint32_t ulMsFromNow) override;
    QZRESULT HandleUseProxyRequest(const char* pszURL) override;
    QZRESULT HandleAlertRequest(QZRESULT status, int32_t lCode, const char* pszText) override;
    QZRESULT HandlePacket(QZRESULT status, const char* pszSession, IQZPacket* pPacket) override;
    QZRESULT HandleProtocolError(QZRESULT status) override;
    QZRESULT HandleStreamDone(QZRESULT status, uint16_t unStream) override;
    QZRESULT HandleSourceDone() override;
    QZRESULT HandlePrerollChange(uint32_t ulType, uint32_t ulValue) override;

    // IQZClientAuthResponse: the dialogue's answer to the server's challenge.
    QZRESULT ResponseReady(QZRESULT status, IQZRequest* pRequest) override;

    // Rules, sent to the client as rule lists; QZR_FAIL without a client. IQZASMSource is
    // answered once a stream header carried a rule book.
    QZRESULT Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) override;
    QZRESULT Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) override;
    QZRESULT RuleChange(CQZSimpleList* pChanges) override;
    // A back-channel packet, sent by the client.
    QZRESULT PacketReady(IQZPacket* pPacket) override;
    // DataRevertControllerResponse: the described headers as they are to be used, and control
    // data for the server (base64 in a "DataConvertBuffer" set-parameter request).
    QZRESULT RevertHeadersDone(IQZValues* pFileHeader, CQZSimpleList* pStreamHeaders, IQZValues* pResponseHeaders,
                               bool bReverted) override;
    QZRESULT SendControlBuffer(IQZBuffer* pBuffer) override;

private:
    struct StreamRecord {
        uint32_t averageBitRate = 0;
        uint16_t number = 0;
        std::string mimeType;
        STREAM_STATS* pStats = nullptr;
        bool done = false;
        bool bRuleBook = false;
    };
    // A one-rule list to the client's subscribe or unsubscribe.
    QZRESULT SendRule(uint16_t unStreamNumber, uint16_t unRuleNumber, bool bOn);
    void initialize_members();
    // Hands the client the cloaking ports and the values a tunnel carries.
    void SetCloakInfo();
    QZRESULT server_hello();
    QZRESULT InitSockets();
    QZRESULT send_setup_request();
    QZRESULT process();
    void ShutdownClient();
    // A live multicast description that brings no data is followed over its file header's
    // "UnicastURL"; QZR_FAIL without one.
    QZRESULT SwitchToUnicast();
    // Tells the revert controller the session is over and lets it go.
    void ReleaseRevert();
    void ClearStreams();
    STREAM_STATS* create_statistics(uint16_t unStream);
    void SetSticky(QZRESULT result);
    // The challenge cannot be answered: the open fails as not authorised.
    void Unauthorized();
    // The description asked again with the dialogue's credentials.
    QZRESULT RetryWithCredentials();
    // Tells the dialogue whether its credentials were taken, and lets it go.
    void EndAuthentication(bool bAccepted);
    // Every "Set-Cookie" value of the headers goes to the source; with bSplitForAgent and a
    // user agent beginning "Cisco IP/TV", each value is cut at every ";" and each piece goes
    // on its own.
    void PassCookies(IQZValues* pHeaders, bool bSplitForAgent);

    QZProtocolSource* m_pSource;
    IUnknown* m_pContext = nullptr;
    IQZPreferences* m_pPrefs = nullptr;
    IQZRTSPClientProtocol* m_pClient = nullptr;
    IQZRTSPClientProtocol2* m_pClient2 = nullptr;
    // Restores the headers of data a server converted for transport; released by stop.
    DataRevertController* m_pRevert = nullptr;
    IQZValues* m_pSessionHeaders = nullptr;
    // What the client gives at setup: the object it holds for the session and its statistics.
    IUnknown* m_pHeldObject = nullptr;
    IQZStatistics* m_pClientStatistics = nullptr;
    uint32_t m_ulRegistryId = 0;
    // The authentication dialogue answering the server's challenge, and its request.
    _CIQZClientAuthConversation_SP m_authConversation;
    IQZRequest* m_pAuthRequest = nullptr;
    uint32_t m_ulAuthRefusals = 0;
    bool m_bAuthPending = false;
    bool m_bAuthRetryPending = false;
    std::string m_host;
    std::string m_path;
    uint16_t m_unPort = 0;
    uint16_t m_unCloakPort = 0;
    std::vector<uint16_t> m_cloakPorts;
    std::string m_proxyHost;
    uint16_t m_unProxyPort = 0;
    std::string m_clientId;
    std::string m_clientGUID;
    std::string m_clientVersion = kDefaultClientVersion;
    uint32_t m_ulServerTimeout = 90;
    uint32_t m_ulServerVersion = 0;
    uint32_t m_ulStatsMask = 1;
    int32_t m_lTransportMode = -1;
    uint32_t m_ulTransportMask = 0;
    QZRESULT m_sticky = QZR_OK;
    int32_t m_lAlertCode = 0;
    std::string m_alertText;
    uint32_t m_ulPendingAction = 0;
    bool m_bSocketsReady = false;
    bool m_bRTPOnly = false;
    bool m_bIdleRunning = false;
    // Flags of the session.
    bool m_bLive = false;
    bool m_bSaveAllowed = false;
    bool m_bFirstPlayPending = true;
    bool m_bOptionsAnswered = false;
    bool m_bSourceDone = false;
    bool m_bProxy = false;
    bool m_bCloaked = false;
    bool m_bPaused = false;
    bool m_bPalomirRequested = false;
    bool m_bPrefetch = false;
    bool m_bSourceFlag = false;
    bool m_bSDPMode = false;
    bool m_bPlaying = false;
    bool m_bSeekPending = false;
    bool m_bHeadersReceived = false;
    // The described file header's "UnicastURL" (empty without one).
    std::string m_unicastURL;
    // Some stream header carried "ASMRuleBook".
    bool m_bAnyRuleBook = false;
    bool m_bDataReceived = false;
    uint32_t m_ulSeekPosition = 0;
    uint32_t m_ulSeekEnd = 0;
    uint32_t m_ulLastPacketTick = 0;
    uint32_t m_ulOpenTick = 0;
    uint32_t m_ulStreamsNotDone = 0;
    std::map<uint16_t, StreamRecord> m_streams;
    std::vector<uint16_t> m_streamOrder;
};
