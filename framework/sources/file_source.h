// The file source: the player's source for local files ("file:", "fd:") and progressive HTTP
// downloads. It opens the URL through the local or the HTTP file system, tries every file as
// a metafile first, takes the file's type from the HTTP "Content-Type", the file system's
// MIME mapper or the content recogniser, and runs the file format that type selects (a
// stream description goes back to the player as a "vortane-sdp" URL). It then hands the
// format's headers and packets to the player as time-ordered events, with buffering, seeks,
// pauses, reverse play and status reports. Everything runs on the engine thread; only the
// reference counts are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "framework/engine/asm/bandwidth_manager_interfaces.h"
#include "framework/engine/source_kinds.h"
#include "framework/interfaces/network_services.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/file_recognizer.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_interfaces.h"
#include "framework/runtime/source_buffer_stats.h"

class QZPlayer;

inline constexpr GUID IID_IQZFileFormatFinder = {0x00000F10, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// Hands out the file format a source runs.
class IQZFileFormatFinder : public IUnknown {
public:
    // The format with one reference for the caller; QZR_FAIL without one.
    virtual QZRESULT FindFileFormat(IQZFileFormatObject*& pFileFormat) = 0;

protected:
    ~IQZFileFormatFinder() = default;
};

class CQZFileSource final : public QZFileSource,
                            public IQZFormatResponse,
                            public IQZHTTPRedirectResponse,
                            public IQZPDStatusMgr,
                            public IQZPDStatusObserver,
                            public IQZFileFormatFinder {
public:
    static constexpr const char* kMetafileType = "application/ewm";
    static constexpr const char* kPlusURLType = "application/x-qj-plusurl";
    static constexpr const char* kSDPType = "application/sdp";
    static constexpr uint32_t kSDPReadSize = 4096;

    CQZFileSource();
    ~CQZFileSource() override;

    // The base's faces, then IQZFormatResponse, IQZPDStatusMgr, IQZPDStatusObserver and
    // IQZFileFormatFinder, then whatever the file format, the bandwidth-info object, the player
    // and the context answer.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return QZSource::AddRef(); }
    uint32_t Release() override { return QZSource::Release(); }

    // QZFileSource.
    QZRESULT Setup(CQZURL* pURL, bool bAltURL) override;
    void SetSchemeExtensionPairClaimedEnumerator(IQZPluginSearchEnumerator* pEnumerator) override;

    // The steps of the file-format choice.
    QZRESULT ExtendedSetup(const char* pszURL);
    QZRESULT FinishSetup(QZRESULT status, const char* pszMimeType);
    QZRESULT AttempToLoadFilePlugin(const char* pszMimeType);
    QZRESULT InitializeFileFormat();
    QZRESULT GetFileDone(QZRESULT status, IQZBuffer* pData);

    // IQZFormatResponse.
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    using QZSource::PacketReady;
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT StreamDone(uint16_t unStreamNumber) override;
    QZRESULT SeekDone(QZRESULT status) override;

    // IQZHTTPRedirectResponse: a redirect of an http URL to a network scheme is handed to the
    // player; one to a local scheme is refused.
    QZRESULT RedirectDone(IQZBuffer* pLocation) override;

    // IQZPDStatusMgr: one observer at most.
    QZRESULT AddObserver(IQZPDStatusObserver* pObserver) override;
    QZRESULT RemoveObserver(IQZPDStatusObserver* pObserver) override;
    QZRESULT SetStatusUpdateGranularityMsec(uint32_t ulMs) override;
    // IQZPDStatusObserver: the format's download reports, passed on to the observer.
    QZRESULT OnDownloadProgress(IUnknown* pSource, uint32_t ulDurationSoFar, uint32_t ulBytesSoFar,
                                int32_t lTimeSurplus) override;
    QZRESULT OnTotalDurChanged(IUnknown* pSource, uint32_t ulDuration) override;
    QZRESULT OnDownloadComplete(IUnknown* pSource) override;
    QZRESULT SrcClaimsSeekSupport(IUnknown* pSource, bool bSeekSupport) override;
    QZRESULT OnDownloadPause(IUnknown* pSource) override;
    QZRESULT OnDownloadResume(IUnknown* pSource) override;

    // IQZFileFormatFinder.
    QZRESULT FindFileFormat(IQZFileFormatObject*& pFileFormat) override;

    // QZSource.
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override;
    QZRESULT GetID(uint32_t& ulRegistryId) override;
    QZRESULT LogInformation(const char*, const char*) override { return QZR_OK; }
    QZRESULT UpdateRegistry(uint32_t ulRegistryId) override;
    QZRESULT DoCleanup(uint32_t ulEndCode) override;
    QZRESULT DoSeek(uint32_t ulSeekTime) override;
    QZRESULT DoPause() override;
    QZRESULT DoResume(uint32_t ulStartTick, uint32_t ulBudget) override;
    QZRESULT StartInitialization() override;
    QZRESULT StopInitialization() override { return DoPause(); }
    uint16_t GetNumStreams() override { return static_cast<uint16_t>(m_ulStreamsProcessed); }
    QZRESULT GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pStreamInfo) override;
    QZRESULT GetEvent(uint16_t unStreamNumber, CQZEvent*& pEvent, uint32_t ulStartTick, uint32_t ulBudget) override;
    QZRESULT UpdateStatistics() override;
    bool IsSimulatedNetworkPlayback() override { return m_pBandwidthInfo != nullptr; }
    bool IsSourceDone() override { return m_bSourceDone; }
    QZRESULT SetEndOfClip(bool bEndedAtClipEnd) override;
    QZRESULT AdjustClipBandwidthStats(bool bOn) override;
    bool IsClipBandwidthStatsOn() override { return m_bClipBandwidthCounted; }
    bool CanBeResumed() override;
    QZRESULT ReSetup() override;
    QZRESULT FillRecordControl(uint32_t ulStartTick) override;
    bool IsPacketlessSource() override { return m_bPacketless; }
    bool UsesNetworkAccess() override;
    QZRESULT _ProcessIdle(bool bFirst, uint32_t ulStartTick, uint32_t ulBudget) override;
    QZRESULT ReBuffer(uint32_t ulStartTick, uint32_t ulBudget) override;
    bool ShouldDisableFastStart() override;
    QZRESULT ProcessFileHeader() override;
    QZRESULT ProcessStreamHeaders(IQZValues* pHeader, STREAM_INFO*& pStreamInfo) override;
    const char* GetRedirectURL() override;
    const char* GetSDPURL() override;

    // The fill loop: asks the format for packets while a stream should be filled.
    QZRESULT FillBuffers(uint32_t ulStartTick, uint32_t ulBudget);
    // Whether a stream should be asked for a packet now, and which.
    bool SelectNextStreamToFill(STREAM_INFO*& pStreamInfo);
    void CalculateCurrentBuffering();

    // What tests and the player read.
    const std::string& MimeType() const { return m_mimeType; }
    bool IsMetafileView() const { return (GetSourceState() & STATE_METAFILE_MIME) != 0; }
    bool IsLocal() const { return m_bLocal; }
    bool RecogniserStarted() const { return m_bRecogniserStarted; }
    IQZFileObject* FileObject() const { return m_pFileObject; }
    uint32_t FirstPacketTime() const { return m_ulFirstPacketTime; }

private:
    class CMimeFinderFileResponse;
    class CFileReader;
    class SourceBandwidthInfo;

    // Per stream, beside its record: packets received and lost, the last packet's offset from
    // the clip start, and whether the stream is done and the format said so. (The record's own
    // done flag is the player's: set by the source, it would stop the player's fetching before
    // the queued packets went out.)
    struct StreamCounts {
        uint32_t ulReceived = 0;
        uint32_t ulLost = 0;
        uint32_t ulOffset = 0;
        bool bDone = false;
        bool bDoneReported = false;
    };

    QZRESULT OpenFileSystem();
    QZRESULT ContinueWithFileHeader(QZRESULT status, IQZValues* pHeader);
    void RecordAndReport(QZRESULT code);
    void CleanupFileObjects();
    // Frees the statistics of every stream record.
    void DeleteStreamStats();
    QZPlayer* Player() const;
    bool BudgetExceeded(uint32_t ulStartTick, uint32_t ulBudget) const;
    uint32_t PlayerVelocityOrNormal() const;
    StreamCounts& CountsOf(uint16_t unStreamNumber) { return m_counts[unStreamNumber]; }
    void MarkStreamDone(STREAM_INFO* pStreamInfo, bool bReported);
    QZRESULT TakeEvent(STREAM_INFO* pStreamInfo, CQZEvent*& pEvent);
    template <class F>
    void ForEachObserver(F notify);

    IQZFileSystemObject* m_pFileSystem = nullptr;
    IQZFileObject* m_pFileObject = nullptr;
    IQZRequestHandler* m_pRequestHandler = nullptr;
    IQZFileFormatObject* m_pFileFormat = nullptr;
    IQZFileFormatObject* m_pProbeKeepAlive = nullptr;
    IUnknown* m_pPendingFormat = nullptr;
    IQZPluginSearchEnumerator* m_pClaimedEnumerator = nullptr;
    std::string m_mimeType = "*";
    CMimeFinderFileResponse* m_pMimeFinder = nullptr;
    CQZFileRecognizer* m_pRecognizer = nullptr;
    CFileReader* m_pFileReader = nullptr;
    SourceBandwidthInfo* m_pBandwidthInfo = nullptr;
    QZSourceBufferStats* m_pSourceBufferStats = nullptr;
    IQZPDStatusObserver* m_pObserver = nullptr;
    std::map<uint16_t, StreamCounts> m_counts;

    bool m_bLocal = false;
    bool m_bProbeDone = false;
    bool m_bContentTypeTaken = false;
    bool m_bMapperAsked = false;
    bool m_bRecogniserStarted = false;
    bool m_bReSetup = false;
    bool m_bFirstPacketPending = true;
    bool m_bInitializationStarted = false;
    bool m_bPacketless = false;
    bool m_bPacketArrived = false;
    bool m_bSourceDone = false;
    bool m_bEndedAtClipEnd = false;
    bool m_bClipBandwidthCounted = false;
    bool m_bInIdlePass = false;
    bool m_bRecordControlSeek = false;
    uint16_t m_unPendingSeeks = 0;
    uint32_t m_ulStreamsNotDone = 0;
    uint32_t m_ulFirstPacketTime = 0;
    uint32_t m_ulMaxMinBuffering = 0;
    uint32_t m_ulLastBufferingTick = 0;
    uint32_t m_ulDurationBeforeClip = 0;
    uint16_t m_unLastPercent = 0;
    uint16_t m_unFastStartStatus = 0;
};
