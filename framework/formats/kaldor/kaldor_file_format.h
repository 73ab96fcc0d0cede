// The file-format plug-in of the Kaldor container. Over a file object it reads the header
// chunks through the chunk reader (file header, PROP, CONT, every MDPR), chooses how packets
// are read (the interleaved reader of the DATA chunk, or the logical streams of a multi-rate
// file) and hands a file that is no container file to the plain Auvela audio reader. All
// calls arrive on the engine thread; the object takes no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/formats/kaldor/auvela_plain_file_format.h"
#include "framework/formats/kaldor/interleaved_streams.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/formats/kaldor/logical_stream.h"
#include "framework/formats/kaldor/riff_reader.h"
#include "framework/formats/kaldor/stream_response.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_dir_handler_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/runtime/qz_format_info_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"

inline constexpr GUID IID_IQZContentRecordability = {0x5A2E8C13, 0x61B0, 0x4F7E, {0x9D, 0x3C, 0x0B, 0x88, 0x42, 0x6A, 0x17, 0xE4}};

// Whether content may be recorded: a marker the engine sets on a file format.
class IQZContentRecordability : public IUnknown {
public:
    virtual QZRESULT SetContentMarker(uint8_t unMarker) = 0;
    virtual QZRESULT GetContentMarker(uint8_t& unMarker) = 0;

protected:
    ~IQZContentRecordability() = default;
};

// The result of an open of a multi-rate file over a file system that reads front to back
// only, when no physical stream can be read instead.
inline constexpr QZRESULT QZR_KALDOR_LINEAR_UNSUPPORTED = static_cast<QZRESULT>(0x80040029u);

// Several bases derive from IUnknown, so a pointer to this class doesn't convert to IUnknown by
// itself; the code goes through IQZPlugin to name one of them. Raw interface pointers kept as
// members generally hold one reference each, released in Close or the destructor.
class CKaldorFileFormat : public IQZPlugin,
                          public IQZFileFormatObject,
                          public CRIFFResponse,
                          public CStreamResponse,
                          public IQZPendingStatus,
                          public IQZBandwidthNegotiator,
                          public IQZFileStatResponse,
                          public IQZFileSystemManagerResponse,
                          public IQZDirHandlerResponse,
                          public IQZASMSource,
                          public IQZInterruptSafe,
                          public IQZLiveFileFormatInfo,
                          public IQZThreadSafeMethods,
                          public IQZAdvise,
                          public IQZPDStatusMgr,
                          public IQZPDStatusObserver,
                          public IQZMediaBytesToMediaDur,
                          public IQZPlaybackVelocity,
                          public IQZContentRecordability,
                          public CQZBaseCountingObject {
public:
    // Names the step whose answer is awaited. Each find state has a matching read state, and
    // RIFFFindChunkDone moves from one to the other. A callback that arrives in a state it doesn't
    // belong to is refused.
    enum KaldorState : uint32_t {
        // Both the state before an open and the state after EndOpen. A failed open thus returns
        // here, while a successful one goes on to KDStateInitDone.
        KDStateReady = 0,
        KDStateClosed = 1,
        KDStateOpenPending = 2,
        KDStateFindFileHeader = 3,
        KDStateReadFileHeader = 4,
        KDStateFindProp = 5,
        KDStateReadProp = 6,
        KDStateFindCont = 7,
        KDStateReadCont = 8,
        KDStateFindMdpr = 9,
        KDStateReadMdpr = 10,
        KDStateFileSystemInit = 11,
        // Set while the chosen packet reader starts; it lasts until StreamInitDone has counted the
        // final answer.
        KDStateStreamInit = 12,
        KDStateDirectory = 13,
        // The file is no container and is being rewound; RIFFSeekDone accepts its answer in this
        // state alone.
        KDStateRewindForAudio = 15,
        KDStateRestart = 16,
        // Entered when all started streams have answered, also when one of them failed. The status
        // passed to InitDone carries the difference.
        KDStateInitDone = 17,
        KDStateStreamHeaders = 18,
        KDStatePacketsUnprimed = 19,
        KDStatePrimingAfterHeaders = 20,
        KDStateSeekDone = 21,
        KDStatePrimingAfterSeek = 22,
    };

    CKaldorFileFormat();
    virtual ~CKaldorFileFormat();
    // A copy would release the same references a second time, so copying is ruled out.
    CKaldorFileFormat(const CKaldorFileFormat&) = delete;
    CKaldorFileFormat& operator=(const CKaldorFileFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZPlugin
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfoURL, uint32_t& ulVersionNumber) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;
    // A hook for derived formats; does nothing here.
    virtual void CopyMetaInfo(IQZValues* pFileInfo, IQZValues* pFileHeader);

    // IQZFileFormatObject
    QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                               const char**& ppFileOpenNames) override;
    // A good return value means that the open has started. Its outcome is delivered by InitDone on
    // pResponse, possibly before this call returns.
    QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse, IQZFileObject* pFileObject) override;
    QZRESULT GetFileHeader() override;
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override;
    QZRESULT GetPacket(uint16_t unStreamNumber) override;
    QZRESULT Seek(uint32_t ulTime) override;
    QZRESULT Close() override;

    // CRIFFResponse
    QZRESULT RIFFOpenDone(QZRESULT status) override;
    // The open sequence relies on the open, find, read and seek answers. Close, descend, ascend
    // and get-chunk answers are not part of it and are turned down.
    QZRESULT RIFFCloseDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT RIFFFindChunkDone(QZRESULT status, uint32_t ulChunkSize) override;
    QZRESULT RIFFDescendDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT RIFFAscendDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT RIFFReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT RIFFSeekDone(QZRESULT status) override;
    QZRESULT RIFFGetChunkDone(QZRESULT, uint32_t, IQZBuffer*) override { return QZR_NOTIMPL; }

    // CStreamResponse
    QZRESULT StreamInitDone(uint16_t unStreamNumber, QZRESULT status) override;
    // Nothing waits for a stream to finish closing, so the answer is simply accepted.
    QZRESULT StreamCloseDone(uint16_t, QZRESULT) override { return QZR_OK; }
    QZRESULT StreamPacketReady(uint16_t unStreamNumber, QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT StreamSeekDone(uint16_t unStreamNumber, QZRESULT status) override;
    QZRESULT StreamDone(uint16_t unStreamNumber) override;

    // IQZPendingStatus
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override;
    // IQZBandwidthNegotiator
    QZRESULT SetBandwidthInfo(IQZValues* pValues) override;
    // IQZFileStatResponse
    QZRESULT StatDone(QZRESULT status, uint64_t ullSize, uint32_t ulCreationTime, uint32_t ulAccessTime,
                      uint32_t ulModificationTime, uint32_t ulMode) override;
    // IQZFileSystemManagerResponse
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) override;
    // No directory objects are asked for.
    QZRESULT DirObjectReady(QZRESULT, IUnknown*) override { return QZR_NOTIMPL; }
    // IQZDirHandlerResponse
    QZRESULT InitDirHandlerDone(QZRESULT status) override;
    QZRESULT CloseDirHandlerDone(QZRESULT) override { return QZR_OK; }
    QZRESULT MakeDirDone(QZRESULT) override { return QZR_UNEXPECTED; }
    QZRESULT ReadDirDone(QZRESULT status, IQZBuffer* pName) override;
    // Reads a file chosen among bandwidth variants again as a container file, after the
    // plain audio reader refused it.
    QZRESULT Restart(IQZFileObject* pFileObject);
    // IQZLiveFileFormatInfo
    QZRESULT VerifyFileCompatibility(IQZValues*, IQZValues*) override { return QZR_OK; }
    // Stream compatibility is always denied, whereas the file check above always succeeds.
    QZRESULT VerifyStreamCompatibility(IQZValues*, IQZValues*) override { return QZR_FAIL; }
    bool IsLiveResendRequired(uint16_t unStreamNumber) override;
    QZRESULT GetResendBitrate(uint16_t, uint32_t& ulBitrate) override;
    QZRESULT GetResendDuration(IQZPacket* pPacket, uint32_t& ulDuration) override;
    QZRESULT FormResendPacket(IQZPacket* pPacket, IQZPacket*& pResendPacket) override;
    // IQZPDStatusMgr
    QZRESULT AddObserver(IQZPDStatusObserver* pObserver) override;
    QZRESULT RemoveObserver(IQZPDStatusObserver* pObserver) override;
    QZRESULT SetStatusUpdateGranularityMsec(uint32_t ulMs) override;
    // IQZPDStatusObserver (of the file object)
    QZRESULT OnDownloadProgress(IUnknown*, uint32_t, uint32_t, int32_t) override { return QZR_OK; }
    QZRESULT OnTotalDurChanged(IUnknown* pSource, uint32_t ulDuration) override;
    QZRESULT OnDownloadComplete(IUnknown* pSource) override;
    QZRESULT SrcClaimsSeekSupport(IUnknown* pSource, bool bSeekSupport) override;
    QZRESULT OnDownloadPause(IUnknown* pSource) override;
    QZRESULT OnDownloadResume(IUnknown* pSource) override;
    // IQZMediaBytesToMediaDur
    QZRESULT ConvertFileOffsetToDur(uint64_t ullOffset, uint64_t ullFileSize, uint32_t& ulDuration) override;
    QZRESULT GetFileDuration(uint64_t ullFileSize, uint32_t& ulDuration) override;

    // Meta information and statistics of the headers.
    QZRESULT ExtractMetaInfo(IQZValues* pHeader, const KDFFPLINLogicalStream& record);
    QZRESULT InjectMetaInfoIntoStreamHeaders();
    QZRESULT AddMetaInfo(IQZValues* pFileHeader, const std::string& list);
    static void CopyHeader(IQZValues* pDestination, IQZValues* pSource);
    QZRESULT AddTypeSpecificStats(bool bSetStreamProperties);
    // Rewrites $StreamNBandwidth of the physical stream numbers into the logical streams'.
    void FixupFileRuleBook(std::string& text) const;
    static uint32_t GetImageMapDuration(IQZBuffer* pBuffer);
    // IQZASMSource
    QZRESULT Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) override;
    QZRESULT Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) override;
    // IQZInterruptSafe, IQZThreadSafeMethods
    bool IsInterruptSafe() override { return true; }
    uint32_t IsThreadSafe() override { return 5; }
    // IQZAdvise: QZR_OK for QZ_ADVISE_LINEAR when the file has an index.
    QZRESULT Advise(uint32_t ulInfo) override;
    // IQZPlaybackVelocity
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* pResponse) override;
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override { return m_lVelocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override { return m_bKeyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override;
    // IQZContentRecordability
    QZRESULT SetContentMarker(uint8_t unMarker) override;
    QZRESULT GetContentMarker(uint8_t& unMarker) override;

    // What the tests and the plain audio adapter read.
    KaldorState State() const { return m_ulState; }
    // The pointer is lent without a reference and is null once Close has run.
    IQZFormatResponse* FormatResponse() const { return m_pFormatResponse; }
    // An index past the end gives null, which Subscribe and Unsubscribe turn into QZR_UNEXPECTED.
    // The pointer comes without a reference and is valid only while the stream stays in the list.
    CLogicalStream* LogicalStream(uint16_t unIndex) const
    {
        return unIndex < m_LogicalStreams.size() ? m_LogicalStreams[unIndex] : nullptr;
    }
    CInterleavedStreams* InterleavedStreams() const { return m_pInterleavedStreams; }
    // True from construction on, so before the headers are read it doesn't yet say which path the
    // file will take. InterleavedStreams tells whether the reader exists.
    bool IsInterleaved() const { return m_bInterleaved; }
    bool IsPlainAudio() const { return m_bPlainAudio; }
    bool IsLinearFileSystem() const { return m_bLinearFileSystem; }
    // Counts the streams offered to the caller. For a multi-rate file with 6 physical and 2
    // logical streams it is 2.
    uint16_t StreamCount() const { return m_unStreamCount; }
    uint32_t FileVersion() const { return m_ulFileVersion; }
    uint16_t FileFlags() const { return m_unFileFlags; }
    // Null until PROP has been accepted. After that it is a default record, filled in if the file
    // has a CONT chunk.
    const KDFFPLINContent* Content() const { return m_pContent.get(); }
    // Null when the file carries no "logical-fileinfo" stream.
    const KDFFPLINLogicalStream* FileInfo() const { return m_pFileInfo.get(); }

    static const char* const zm_pFileMimeTypes[];
    static const char* const zm_pFileExtensions[];
    static const char* const zm_pFileOpenNames[];

private:
    // One place per possible stream number. bFilled separates a number the file described from one
    // it left out, since a default media record can't show that.
    struct MediaSlot {
        bool bFilled = false;
        KDFFPLINMediaProperties media;
    };

    void EndOpen(QZRESULT status);
    void Report(QZRESULT code, const char* pszFirst, const char* pszClosing);
    QZRESULT StartFind(KaldorState state, uint32_t ulId, bool bFromLast);
    QZRESULT FileHeaderRead(IQZBuffer* pBuffer);
    QZRESULT PropRead(IQZBuffer* pBuffer);
    QZRESULT MediaPropReadDone(IQZBuffer* pBuffer);
    QZRESULT ChooseReadingPath();
    // Changes the stream list only when it succeeds, so the caller may still report on the
    // original file after a failure.
    QZRESULT SetupForInterleavedStream();
    QZRESULT StartInterleaved();
    QZRESULT HandOverToPlainAudio();
    // The type is compared by length and prefix, without relying on a terminating zero.
    bool MimeBegins(const KDFFPLINMediaProperties& media, const char* pszPrefix) const;
    bool AdviseLinear();
    QZRESULT StartLogical();
    QZRESULT OpenContainer();
    void ReleaseLogicalStreams();
    // Headers.
    QZRESULT PrefetchStreamHeader(uint16_t unStreamNumber);
    QZRESULT ExtractFromStreamHeaders();
    void ReadFileInfo(IQZValues* pFileHeader);
    void ClearStreamHeaders();
    // Packets of the logical-stream path.
    struct CPacketListElement {
        bool bEnd = false;
        bool bRequest = false;
        IQZPacket* pPacket = nullptr;
    };
    void DestroyPacketList();
    void PickNextStream();
    QZRESULT ChooseNextStream(QZRESULT res);
    bool StreamMimeIn(uint16_t unStreamNumber, const char* const* ppTypes, size_t unCount) const;
    // Progressive-download reports: 1 progress, 4 total duration, 8 completion.
    void ReportChange(uint32_t ulBits);
    void ReleaseObservers();
    // Bandwidth negotiation.
    QZRESULT BeginBandwidthNegotiation();
    bool NextBWEFile();
    QZRESULT ReadNextDirEntry();
    void WalkCandidates(const std::string& entry);
    QZRESULT BandwidthNegotiationReady();

    IUnknown* m_pContext = nullptr;
    // Required: InitPlugin fails without it, and both kinds of packet reader receive it in Init.
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    IQZRequest* m_pRequest = nullptr;
    // Held while the headers are read and along the interleaved path. StartLogical and
    // HandOverToPlainAudio release it after passing it on, so code that runs later must expect
    // null.
    IQZFileObject* m_pFileObject = nullptr;
    IQZFormatResponse* m_pFormatResponse = nullptr;
    // Stays set after the headers are read and after Close. Its presence is one of the signs by
    // which InitFileFormat recognizes an object already in use.
    CRIFFReader* m_pRIFFReader = nullptr;
    // Refreshed before the reading path is chosen. It decides whether logical streams can be used
    // and whether the interleaved reader is given the index offset.
    bool m_bLinearFileSystem = false;
    bool m_bRemoteURL = false;
    KaldorState m_ulState = KDStateReady;
    // Size announced by the last successful find. A read that returns another number of bytes is
    // refused.
    uint32_t m_ulChunkSize = 0;
    uint32_t m_ulFileVersion = 0;
    // Filled by PropRead and given away by StartInterleaved. The offsets, stream count and flags
    // are copied into the members below, so they stay usable after that.
    std::unique_ptr<KDFFPLINProperties> m_pProperties;
    uint32_t m_ulDataOffset = 0;
    uint32_t m_ulIndexOffset = 0;
    // The number of MDPR chunks to read. It can be smaller than m_unMaxMediaProps, the limit for
    // stream numbers: 4 chunks may carry numbers from 0 to 5 in a version 1 file.
    uint16_t m_unNumStreams = 0;
    uint16_t m_unMaxMediaProps = 0;
    uint16_t m_unFileFlags = 0;
    std::unique_ptr<KDFFPLINContent> m_pContent;
    // Indexed by stream number while the headers are read. If SetupForInterleavedStream succeeds,
    // the kept slots are packed together and the index loses that meaning.
    std::vector<MediaSlot> m_mediaProperties;
    uint16_t m_unMediaPropsRead = 0;
    // Counts logical streams as their MDPR chunks arrive. StartInterleaved replaces it with the
    // number of physical streams it serves.
    uint16_t m_unStreamCount = 0;
    uint16_t m_unPhysicalStreamCount = 0;
    // Starts true, is cleared by the first logical stream, and is set again when a linear file
    // system forces a fall back to physical streams.
    bool m_bInterleaved = true;
    CInterleavedStreams* m_pInterleavedStreams = nullptr;
    // The multi-rate logical streams, one per served stream, each with one reference.
    std::vector<CLogicalStream*> m_LogicalStreams;
    std::unique_ptr<KDFFPLINLogicalStream> m_pFileInfo;
    // The base from which the keys of m_StreamFileInfo are counted. It means nothing while
    // m_pFileInfo is null.
    uint16_t m_unFileInfoStreamNumber = 0;
    // The key is a stream's distance from the file record, less one, so keys start at 0. Gaps are
    // possible, and a lookup has to allow for a missing key.
    std::map<uint16_t, std::unique_ptr<KDFFPLINLogicalStream>> m_StreamFileInfo;
    IQZBuffer* m_pAcceptMetaInfo = nullptr;
    // Answers still expected from StreamInitDone: 1 for the interleaved reader, or one for each
    // logical stream.
    uint16_t m_unPending = 0;
    // Holds the first failure among those answers, or success. It is reset each time a reading
    // path starts.
    QZRESULT m_lInitStatus = QZR_OK;
    // Once set, Subscribe and Unsubscribe accept everything, GetStatus turns to the plain reader,
    // and InitFileFormat refuses another open.
    bool m_bPlainAudio = false;
    CKaldorAuvelaFileFormat* m_pPlainAudioFormat = nullptr;
    bool m_bNoRestart = false;
    IQZPacketTimeOffsetHandler* m_pPacketTimeOffsetHandler = nullptr;
    uint8_t m_ucContentMarker = 0;
    int32_t m_lVelocity = 100;
    bool m_bKeyFrameMode = false;

    // Headers.
    IQZValues* m_pFileInfoValues = nullptr;
    std::string m_ruleBook;
    bool m_bHasRuleBook = false;
    std::vector<IQZValues*> m_StreamHeaders;
    std::vector<IQZBuffer*> m_ppStreamMimeTypes;
    // Packets of the logical-stream path.
    std::vector<CPacketListElement> m_pPacketList;
    uint16_t m_unNextStream = 0xFFFF;
    // Progressive download.
    std::vector<IQZPDStatusObserver*> m_pObserverList;
    // Set when the file object offers download status. While it is set this format is registered
    // there as an observer, so Close has to unregister before releasing it.
    IQZPDStatusMgr* m_pFileStatusMgr = nullptr;
    uint32_t m_ulBytesSoFar = 0xFFFFFFFF;
    uint32_t m_ulTotalFileSize = 0xFFFFFFFF;
    uint32_t m_ulTotalDuration = 0xFFFFFFFF;
    uint32_t m_ulDurationSoFar = 0xFFFFFFFF;
    bool m_bDownloadCompleteReported = false;
    bool m_bTotalDurationReported = false;
    // Bandwidth negotiation and restart.
    IQZValues* m_pBandwidthInfo = nullptr;
    uint32_t m_ulCodecCount = 0;
    uint32_t m_ulBWECursor = 0;
    // The request's "Bandwidth" value divided by 800, so it must not be compared with the raw
    // header number. It stays 0 if the header is absent.
    uint32_t m_ulClientBandwidth = 0;
    IQZFileStat* m_pFileStat = nullptr;
    IQZFileSystemManager* m_pFileSystemManager = nullptr;
    IQZDirHandler* m_pDirHandler = nullptr;
    std::string m_pszDirectoryName;
    std::string m_pszBWEFileName;
    std::string m_pszBestFileName;
    std::string m_pszFallbackFileName;
    bool m_bBestFound = false;
    uint32_t m_ulBestNumber = 0;
    uint32_t m_ulBestIndex = 0;
    bool m_bFallbackFound = false;
    uint32_t m_ulFallbackNumber = 0;
    IQZFileObject* m_pSavedFileObject = nullptr;
    // Stands between the plain audio reader and this format. It is replaced at each handover and
    // released by Close.
    CAuvelaResponse* m_pAuvelaResponse = nullptr;
};

// Holds a reference on the format while a step may lead to its last release.
class KaldorFormatHold {
public:
    // Declare the hold before the first call that might release the format. It covers the rest of
    // the scope, including every early return.
    explicit KaldorFormatHold(CKaldorFileFormat* p) : m_p(p) { static_cast<IQZPlugin*>(m_p)->AddRef(); }
    // This release may destroy the format, so after the scope ends the caller must not touch the
    // object unless it has a reference of its own.
    ~KaldorFormatHold() { static_cast<IQZPlugin*>(m_p)->Release(); }
    // A copied hold would release twice for one AddRef.
    KaldorFormatHold(const KaldorFormatHold&) = delete;
    KaldorFormatHold& operator=(const KaldorFormatHold&) = delete;

private:
    CKaldorFileFormat* m_p;
};

// On success the caller owns one reference in *ppObject; on failure *ppObject is null. A null
// ppObject gives QZR_FAIL. InitPlugin must be called on the new object before it can open a file.
QZRESULT CreateKaldorFileFormat(IUnknown** ppObject);
// The plug-in entry.
QZRESULT KDFF_QZCREATEINSTANCE(IUnknown** ppObject);
// Fills the file source's container hook with this reader.
void InstallKaldorFileFormatHook();
