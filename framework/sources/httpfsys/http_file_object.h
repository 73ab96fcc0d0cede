// The HTTP file object: opens an "http:" or "chttp:" URL as an asynchronous file. It resolves
// the host and connects through the context's network services, writes the request, parses
// and repairs the answer, follows redirects, decodes chunked and ICY bodies and stores every
// body byte at its offset in a store shared by the objects reading the same URL. Reads and
// seeks are served from the store while the download runs; a seek outside the stored data
// becomes a byte-range request, and a server that drops the connection is asked again from
// the end of the stored data. Everything runs on the engine thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/network_services.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/net/net_services_interfaces.h"
#include "framework/runtime/chunky_res.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_client_auth_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_interfaces.h"
#include "framework/runtime/qz_format_info_interfaces.h"
#include "framework/runtime/qz_http_file_object_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_proxy_auto_config_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_smart_pointers.h"
#include "framework/sources/httpfsys/http_chunked_decoder.h"
#include "framework/sources/httpfsys/http_parser.h"
#include "framework/sources/httpfsys/http_url.h"

class CCacheEntry;
class HTTPTCPResponse;

class CHTTPFileObject final : public IQZFileObject,
                              public IQZRequestHandler,
                              public IQZHTTPRedirect,
                              public IQZFileStat,
                              public IQZFileMimeMapper,
                              public IQZPendingStatus,
                              public IQZAdvise,
                              public IQZFileExists,
                              public IQZPDStatusMgr,
                              public IQZClientAuthResponse,
                              public IQZProxyAutoConfigCallback,
                              public IQZFileObjectExt2,
                              public IQZGetFileFromSamePool,
                              public IQZTimeoutSettings {
public:
    static constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
    // A seek at most this far ahead of the download waits for it.
    static constexpr uint32_t kSeekAheadWindow = 0x40000;
    static constexpr uint32_t kMaxRedirects = 20;
    static constexpr uint32_t kMaxNestedReads = 50;
    static constexpr uint32_t kPollMs = 50;

    // The base URL completes relative URLs (a pool object's directory); may be empty.
    CHTTPFileObject(IUnknown* pContext, const std::string& baseURL);
    CHTTPFileObject(const CHTTPFileObject&) = delete;
    CHTTPFileObject& operator=(const CHTTPFileObject&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZFileObject.
    QZRESULT Init(uint32_t ulFlags, IQZFileResponse* pResponse) override;
    // The part of the URL after its last "/".
    QZRESULT GetFilename(const char*& pszFileName) override;
    QZRESULT Close() override;
    QZRESULT Read(uint32_t ulCount) override;
    // The body of a POST request (one with a caller "Content-length"), after the request
    // went out; the response asks for more with WriteDone(QZR_OK) while some is owed.
    // QZR_FAIL without a connection, without a body owed or without a buffer.
    QZRESULT Write(IQZBuffer* pBuffer) override;
    QZRESULT Seek(uint32_t ulOffset, bool bRelative) override;

    // IQZRequestHandler: QZR_FAIL for a request without a URL.
    QZRESULT SetRequest(IQZRequest* pRequest) override;
    QZRESULT GetRequest(IQZRequest*& pRequest) override;

    // IQZHTTPRedirect: redirects are offered to the response first.
    QZRESULT Init(IQZHTTPRedirectResponse* pResponse) override;
    QZRESULT SetResponseObject(IQZHTTPRedirectResponse* pResponse) override;

    QZRESULT Stat(IQZFileStatResponse* pResponse) override;
    QZRESULT FindMimeType(const char* pszURL, IQZFileMimeMapperResponse* pResponse) override;
    // 3 contacting (with "Contacting <host>..."), 2 buffering (with a percentage), 4 ready.
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override;
    QZRESULT Advise(uint32_t ulInfo) override;
    // Opens the URL when it is not open yet; a true answer adds "Pragma: no-cache" to the
    // request headers, so that the open that follows bypasses caches.
    QZRESULT DoesExist(const char* pszPath, IQZFileExistsResponse* pResponse) override;

    // One observer per object: progress (with the file format's duration converter, at most
    // once per granularity), total duration, completion (once) and whether seeking works.
    QZRESULT AddObserver(IQZPDStatusObserver* pObserver) override;
    QZRESULT RemoveObserver(IQZPDStatusObserver* pObserver) override;
    QZRESULT SetStatusUpdateGranularityMsec(uint32_t ulMs) override;

    // The authentication dialogue's answer: 0 or more sends the request again with the
    // credentials it added (kept for this origin only); negative fails the open.
    QZRESULT ResponseReady(QZRESULT status, IQZRequest* pRequest) override;

    // The auto-configuration service's answer (http_proxy_choice.cpp): the first entry of
    // the list it gives is tried, the next ones when the open through it fails.
    QZRESULT GetProxyInfoDone(QZRESULT status, const char* pszProxyInfo) override;

    // From the relay.
    QZRESULT GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses);
    QZRESULT EventPending(uint32_t ulEvent, QZRESULT status);

    // Another URL with the same object (http_file_object_reuse.cpp).
    QZRESULT Reset() override;
    QZRESULT OpenURL(const char* pszURL, bool bForceNewConnection) override;
    // A new object whose base URL is this URL's directory (for relative URLs of one pool).
    QZRESULT GetFileObjectFromPool(IQZGetFileFromSamePoolResponse* pResponse) override;

    // IQZTimeoutSettings, in milliseconds.
    QZRESULT GetConnectionTimeout(uint32_t& ulMs) override;
    QZRESULT SetConnectionTimeout(uint32_t ulMs) override;
    QZRESULT GetServerTimeout(uint32_t& ulMs) override;
    QZRESULT SetServerTimeout(uint32_t ulMs) override;
    // The memory the store holds now.
    uint32_t StoreMemoryInUse() const { return m_pChunkyRes ? m_pChunkyRes->GetCurrentMemoryUsage() : 0; }
    // The agent of the file system's options, sent when the URL names none.
    void SetFileSystemAgent(const std::string& agent) { m_fsAgent = agent; }
    // Every newly stored byte is appended, in order, to this file.
    void SetDestinationFile(const std::string& fileName);

    // Cookies with "MangleCookies" (http_file_object_cookies.cpp): the answer's "Set-Cookie"
    // values of the request's response headers are mangled so that their scope travels in
    // their text; the request's "Cookie" text is filtered for the request's host and path.
    QZRESULT MangleAllSetCookies(IQZRequest* pRequest);
    // QZR_FAIL (nothing kept) when neither the value nor the URL gives a domain and a path.
    QZRESULT MangleSetCookie(const std::string& value, std::string& mangled);
    QZRESULT StoreMangledCookie(const std::string& mangled);
    QZRESULT UnmangleAllCookies(IQZRequest* pRequest);
    // Removes "Cookie" and "PlayerCookie" from the request headers.
    void ResetRequestHeader(IQZRequest* pRequest);
    // The name-and-value parts of the cookies mangled since the request was set, joined by ";".
    const std::string& MangledCookies() const { return m_mangledCookies; }

    // The disk cache (http_file_object_cache.cpp): the response headers as bytes and back.
    QZRESULT CreateBufferFromValues(IQZValues* pValues, IQZBuffer*& pBuffer);
    QZRESULT CreateValuesFromBuffer(IQZBuffer* pBuffer, IQZValues*& pValues);
    bool HasCacheEntry() const { return m_pCacheEntry != nullptr; }
    bool CacheEnabled() const { return m_bCacheEnabled; }
    const std::string& CacheFolder() const { return m_cacheFolder; }
    uint32_t CacheMaxSize() const { return m_ulCacheMaxSize; }
    uint32_t CacheCutOffDate() const { return m_ulCacheCutOffDate; }
    // Seconds since 1970; 0 until an answer said.
    uint32_t ExpiryTime() const { return m_ulExpiryTime; }
    uint32_t LastModified() const { return m_ulLastModified; }

private:
    ~CHTTPFileObject();

    static void CallbackProc(void* pContext);
    void ScheduleIdle(uint32_t ulMs);
    QZRESULT ProcessIdle();
    // How long the pending connect may still take before it is given up.
    uint32_t ConnectWaitLeft() const;
    void FinishOpen(QZRESULT status);
    // Leaves the shared store (deleted with its last cursor).
    void ReleaseStore();

    // Opening and the exchange.
    QZRESULT OpenFile();
    QZRESULT BeginGet();
    void CloseConnection();
    // Turns TLS on for the new socket (an https URL); fails when the socket has none.
    QZRESULT MakeSocketSecure();
    QZRESULT WriteRequest();
    QZRESULT ReadFromSocket();
    QZRESULT HandleData(const char* pData, uint32_t ulLength);
    QZRESULT HandleHeaderRead();
    QZRESULT HandleResponse(HTTPResponseMessage& response, uint32_t ulHeaderLength);
    QZRESULT HandleSuccess(HTTPResponseMessage& response, uint32_t ulHeaderLength);
    QZRESULT HandleRedirect(HTTPResponseMessage& response, uint32_t ulStatus);
    // 401 and 407 (http_file_object_auth.cpp): ulBufferSize bytes received, the first
    // ulHeaderLength of them the header block.
    QZRESULT HandleUnAuthorized(HTTPResponseMessage& response, uint32_t ulBufferSize, uint32_t ulHeaderLength);
    QZRESULT HandleFail(uint32_t ulStatus);
    // The request URL's options (http_request_options.cpp); a packed "TessolanURL" that
    // unpacks to an http URL replaces the request's URL. bAbsolute: the request's URL has
    // an http scheme.
    void ReadURLOptions(bool bAbsolute);
    // "ApplicationData.Language" of the registry, for Accept-Language.
    void ReadLanguage();
    // Proxy choice (http_proxy_choice.cpp) for the analysed URL: with "HTTPProxyAutoConfig"
    // (else "ProxyAutoConfig") 0, the proxy of "HTTPProxySupport", "HTTPProxyHost" and
    // "HTTPProxyPort" unless "NoProxyFor" exempts the host; else the context's
    // auto-configuration service, asked once per host (QZR_WOULD_BLOCK while it thinks).
    QZRESULT ChooseProxy();
    void TakeProxyEntry(size_t index);
    // True when another entry of the service's list is left and its open has started.
    bool TryNextProxy();
    void AbortProxyQuery();
    // "host:port" of the proxy, under which its credentials are kept.
    std::string ProxyOrigin() const;
    QZRESULT ReOpen();
    void HandleConnectionEnd();

    // The disk cache: the settings (at creation), the process-wide entry of a "chttp:" request
    // (held until the object closes or another request is set), the lookup before the request,
    // the answer's freshness, and the store of a finished download.
    void CacheSupport_InitObject();
    void CacheSupport_SetRequest();
    void CacheSupport_Close();
    void CacheSupport_Reset();
    QZRESULT CacheSupport_OpenFile();
    QZRESULT CacheSupport_HandleSuccess(HTTPResponseMessage& response);
    QZRESULT CacheSupport_ReadDone();

    // Storing and reading.
    QZRESULT StoreBody(const char* pData, uint32_t ulLength);
    QZRESULT StorePlain(const char* pData, uint32_t ulLength);
    void SetReadContentsDone(bool bDone);
    void CheckComplete();
    bool WholeStored();
    uint32_t ContiguousEnd();
    uint32_t Available() { return ContiguousEnd() - m_ulReadPosition; }
    QZRESULT ProcessPendingReads();
    void CheckPendingSeek();
    void EndSeek(QZRESULT status);
    QZRESULT ByteRangeSeek(uint32_t ulOffset);
    // Keeps the download at the first byte the reader needs next (behind the download, in a
    // hole before it, or past bytes it would fetch again). True when it asked for a range.
    bool EnsureReadingWisely();
    // The download reached bytes already stored from the read position on: stopped when the
    // rest is stored too, else moved to the first missing byte. True when it asked for a range.
    bool StopRedundantDownload();
    // With "HTTPMemCacheSize": when the store is full and the reader runs short, drops the
    // least recently used data down to three quarters of it. True when it trimmed.
    bool TrimMemCacheIfNeeded();
    QZRESULT ServerReconnect();
    bool SocketReadingPaused();
    void SaveNewBytes();
    void AddNoCacheHeader();
    // The change bits: 1 progress, 4 total duration, 8 complete, 16/32 seeking supported or not.
    void ReportChange(uint32_t ulBits);
    void ReportProgress(bool bForce);
    // Error reports to the context's error messages, the URL in the text without its
    // password: the lost connection in every mode, the others only in server mode.
    void ReportConnectionFailure();
    void ReportConnectionTimeout();
    void ReportServerDisconnected();
    // Reports the lost connection once.
    void ReportLostConnection();
    void ReportDocumentMissing();
    void ReportGeneralFailure();
    // A ranged answer whose bytes start elsewhere than the range asked: the server's fault.
    void ReportRangeMismatch();
    void ReportError(QZRESULT code, const std::string& text, bool bServerModeOnly);
    std::string ReportedURL() const;

    IUnknown* m_pContext = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    // The context marks a server host (IQZServerControl).
    bool m_bServerMode = false;
    IQZFileResponse* m_pFileResponse = nullptr;
    IQZHTTPRedirectResponse* m_pRedirectResponse = nullptr;
    IQZFileMimeMapperResponse* m_pMimeMapperResponse = nullptr;
    IQZFileStatResponse* m_pStatResponse = nullptr;
    IQZFileExistsResponse* m_pExistsResponse = nullptr;
    IQZPDStatusObserver* m_pObserver = nullptr;
    IQZMediaBytesToMediaDur* m_pBytesToDur = nullptr;
    IQZRequest* m_pRequest = nullptr;
    CQZGenericCallback* m_pCallback = nullptr;
    HTTPTCPResponse* m_pTCPResponse = nullptr;
    IQZResolve* m_pResolver = nullptr;
    IQZSocket* m_pSocket = nullptr;
    CChunkyRes* m_pChunkyRes = nullptr;
    std::string m_storeKey;

    std::string m_baseURL;
    std::string m_filename;
    HTTPURLParts m_url;
    std::string m_lastConnectKey;
    std::string m_request;
    size_t m_ulRequestWritten = 0;
    std::string m_headerFragment;
    HTTPParser m_parser;
    std::unique_ptr<HTTPChunkedDecoder> m_pChunked;
    std::string m_mimeType;
    std::string m_saveFileName;
    uint32_t m_ulSavedUpTo = 0;

    QZRESULT m_LastError = QZR_OK;
    bool m_bClosed = false;
    bool m_bInitPending = false;
    bool m_bMimeMapperPending = false;
    bool m_bExistsPending = false;
    bool m_bObserverListMade = false;
    bool m_bReportedComplete = false;
    bool m_bSeekSupportReported = false;
    bool m_bOpenPending = false;
    bool m_bOpenDone = false;
    bool m_bSucceeded = false;
    bool m_bConnecting = false;
    bool m_bConnected = false;
    bool m_bRequestSent = false;
    // The request goes out on a connection kept from the previous URL.
    bool m_bReusedConnection = false;
    uint32_t m_ulPostBodyRemaining = 0;
    // Counts the connections closed, so that a pass over one notices its end.
    uint32_t m_ulConnectionCount = 0;
    bool m_bHeaderParsed = false;
    bool m_bReadContentsDone = false;
    bool m_bSizeKnown = false;
    bool m_bHaveContentLength = false;
    bool m_bServerKeepAlive = true;
    bool m_bSupportsByteRanges = true;
    bool m_bUseHTTP10 = false;
    bool m_bRangeRequested = false;
    bool m_bAwaitingRangeConfirm = false;
    bool m_bSeekPending = false;
    bool m_bReadDuringSeek = false;
    bool m_bAllowLinearSeek = true;
    bool m_bICY = false;
    bool m_bGzip = false;
    bool m_bPartialContent = false;
    bool m_bConnectTimedOut = false;
    // A reconnection failed: what is stored is served, nothing more comes.
    bool m_bGaveUp = false;
    // The lost connection has been reported (once, when the first read comes up short for it).
    bool m_bLossReported = false;
    bool m_bInReadDone = false;
    bool m_bSaveToFile = false;
    uint32_t m_ulNestedReads = 0;
    uint32_t m_ulRangeStart = 0;
    uint32_t m_ulReadPosition = 0;
    uint32_t m_ulWritePosition = 0;
    uint32_t m_ulContiguousEnd = 0;
    uint32_t m_ulContentSize = 0;
    uint32_t m_ulContentLength = 0;
    uint32_t m_ulBodyBytes = 0;
    uint32_t m_ulFileSize = kUnknownSize;
    uint32_t m_ulMetaInterval = 0;
    uint32_t m_ulNextMetaOffset = 0;
    uint32_t m_ulMetaSkip = 0;
    uint32_t m_ulMinHeaderBytes = 5;
    uint32_t m_ulRedirectCount = 0;
    uint32_t m_ulConnectionTimeout = 30000;
    uint32_t m_ulServerTimeout = 20000;
    uint32_t m_ulStatusGranularity = 3000;
    uint32_t m_ulLastReportTick = 0;
    bool m_bProgressReported = false;
    uint32_t m_ulTotalDur = kUnknownSize;
    uint32_t m_ulReportedTotalDur = kUnknownSize;
    uint32_t m_ulDurSoFar = kUnknownSize;
    uint32_t m_ulBytesSoFar = kUnknownSize;
    uint32_t m_ulBufferAheadAmount = 0;
    uint32_t m_ulMemCacheSize = 0;
    uint32_t m_ulMaxChunkSize = kHTTPDefaultMaxChunkSize;
    // Tick of the start of the connect, and of the last data from the server.
    uint32_t m_ulConnectStartTick = 0;
    uint32_t m_ulLastDataTick = 0;
    std::deque<uint32_t> m_PendingReads;
    bool m_bMangleCookies = false;
    _CIQZClientAuthConversation_SP m_authConversation;
    bool m_bAuthPending = false;
    bool m_bAuthRetryPending = false;
    // Bytes of a refused answer's body still to drop.
    uint32_t m_ulBodySkip = 0;
    // Requests go through a proxy: the request target is then the whole URL.
    bool m_bUseProxy = false;
    std::string m_proxyHost;
    uint16_t m_usProxyPort = 0;
    IQZProxyAutoConfig* m_pProxyAutoConfig = nullptr;
    bool m_bPACAsked = false;
    bool m_bPACPending = false;
    bool m_bPACInQuery = false;
    // The open is for the auto-configuration service itself: it never waits for the service.
    bool m_bNoAutoConfig = false;
    // The service's answer for m_pacHost, and the entry in use.
    struct ProxyEntry {
        bool bDirect;
        std::string host;
        uint16_t usPort;
    };
    std::vector<ProxyEntry> m_pacEntries;
    size_t m_pacIndex = 0;
    std::string m_pacHost;
    std::string m_mangledCookies;
    std::string m_urlAgent;
    std::string m_fsAgent;
    std::string m_language;
    uint32_t m_ulExpiryTime = 0;
    uint32_t m_ulLastModified = 0;
    bool m_bCacheEnabled = true;
    uint32_t m_ulCacheMaxSize = 0x400000;
    std::string m_cacheFolder;
    uint32_t m_ulCacheCutOffDate = 0;
    // Each object keeps its own default freshness in seconds.
    uint32_t m_ulDefTtl = 3600;
    CCacheEntry* m_pCacheEntry = nullptr;
    bool m_bNormalizeCacheKey = false;
};

// The "Agent" text of a file system's options; empty when there is none.
std::string HTTPFileSystemAgent(IQZValues* pOptions);
