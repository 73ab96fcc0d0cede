// The ASF reader behind the ASF file-format plug-in: over a file object it checks the file,
// walks the header objects, probes for an index behind the Data Object, groups the ASF streams
// into engine streams (one per bitrate mutual exclusion, one per other stream) and hands out
// the file header, one stream header per group and the packets of the subscribed sub-streams
// in time order, read one data packet at a time on demand. Seeks go by the seek index, by the
// index objects read when a seek needs them, or by proportion. Engine thread only; the file
// object may answer inside the call that asked.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/formats/asf/asf_depacketizer.h"
#include "framework/formats/asf/asf_description_objects.h"
#include "framework/formats/asf/asf_header_objects.h"
#include "framework/formats/asf/asf_index.h"
#include "framework/formats/asf/asf_packet.h"
#include "framework/formats/asf/asf_stream_info.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

// The plug-in's version, given by the front and the reader alike.
inline constexpr uint32_t QZ_ASF_PLUGIN_VERSION = 0xA00024DD;
// The answer of the reader's Advise, whatever the question.
inline constexpr QZRESULT QZR_ASF_ADVISE_ANSWER = 0x00040096;
// Header objects larger than this are skipped, never read.
inline constexpr uint64_t QZ_ASF_MAX_HEADER_OBJECT_SIZE = 16u * 1024 * 1024;

class CASFFileFormatFile : public IQZPlugin,
                           public IQZFileFormatObject,
                           public IQZFileResponse,
                           public IQZInterruptSafe,
                           public IQZASMSource,
                           public IQZAdvise,
                           public CQZBaseCountingObject {
public:
    enum ASFReaderState : uint32_t {
        kClosed = 0,
        kReady = 1,
        kOpening = 2,
        kCheckSeek = 3,
        kCheckRead = 4,
        kHeaderSeek = 5,
        kObjectHeader = 6,
        kObjectBody = 7,
        kProbeHeader = 8,
        kDataStartSeek = 9,
        kProbeSeek = 10,
        kPacketRead = 11,
        kSending = 12,
        kPacketSeek = 13,
        kIndexSeek = 14,
        kIndexHeader = 15,
        kIndexBody = 16,
    };

    static QZRESULT QZCreateFFInstance(IUnknown** ppObject);

    CASFFileFormatFile();
    virtual ~CASFFileFormatFile();
    CASFFileFormatFile(const CASFFileFormatFile&) = delete;
    CASFFileFormatFile& operator=(const CASFFileFormatFile&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZPlugin
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfoURL, uint32_t& ulVersionNumber) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;

    // IQZFileFormatObject
    QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                               const char**& ppFileOpenNames) override;
    QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse, IQZFileObject* pFileObject) override;
    QZRESULT GetFileHeader() override;
    QZRESULT GetStreamHeader(uint16_t unGroup) override;
    QZRESULT GetPacket(uint16_t unGroup) override;
    QZRESULT Seek(uint32_t ulTime) override;
    QZRESULT Close() override;

    // IQZFileResponse
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT SeekDone(QZRESULT status) override;

    // IQZInterruptSafe, IQZASMSource, IQZAdvise
    bool IsInterruptSafe() override { return true; }
    QZRESULT Subscribe(uint16_t unGroup, uint16_t unRule) override;
    QZRESULT Unsubscribe(uint16_t unGroup, uint16_t unRule) override;
    QZRESULT Advise(uint32_t) override { return QZR_ASF_ADVISE_ANSWER; }

    // Per ASF stream number.
    uint32_t GetAvgBitrate(uint16_t unStreamNumber) const;
    uint32_t GetDuration(uint16_t unStreamNumber) const;
    QZRESULT GetTypeSpecificData(uint16_t unStreamNumber, const uint8_t** ppData, uint32_t* pulLength) const;
    QZRESULT GetAudioInfo(uint16_t unStreamNumber, uint16_t* punChannels, uint32_t* pulSamplesPerSecond,
                          uint16_t* punBitsPerSample) const;
    QZRESULT GetVideoInfo(uint16_t unStreamNumber, uint32_t* pulWidth, uint32_t* pulHeight) const;
    QZRESULT GetVideoFrameRate(uint16_t unStreamNumber, uint32_t* pulRate) const;
    bool IsSingleStreamAudioFile() const;

    uint32_t GetState() const { return m_ulState; }
    uint32_t GetGroupCount() const { return m_ulGroupCount; }
    const CQZStreamInfo* GetGroup(uint32_t ulGroup) const { return ulGroup < m_ulGroupCount ? &m_pGroups[ulGroup] : nullptr; }

private:
    // Opening and the header walk.
    QZRESULT SeekTo(uint64_t ullPosition);
    QZRESULT ReadBytes(uint32_t ulCount);
    void FailOpen(QZRESULT status);
    void FailHeaderWalk(QZRESULT status);
    void OnObjectHeader(IQZBuffer* pBuffer);
    void OnObjectBody(QZRESULT status, IQZBuffer* pBuffer, uint32_t ulRead);
    void OnProbeHeader(QZRESULT status, IQZBuffer* pBuffer);
    void FinishHeaderWalk();
    uint64_t HeaderObjectLimit() const;
    void ReleaseRoles();
    void ReleaseHeaderObjects();

    // Headers and groups.
    QZRESULT SendFileHeader();
    QZRESULT SetupStreamObjects(bool& bHeaderExtensionSeen);
    QZRESULT CountNumWMStreams(uint16_t* pNumbers, uint32_t& ulCount) const;
    QZRESULT BuildStreamNumberMaps();
    void FillSubStream(CQZSubStreamInfo& subStream, uint16_t unStreamNumber) const;
    QZRESULT SortSubStreamsByBitRate();
    uint8_t GetStreamType(uint16_t unStreamNumber) const;
    const CQZASFStreamPropertiesObject* GetStreamProperties(uint16_t unStreamNumber) const;
    const CQZASFExtendedStreamPropertiesObject* GetExtendedStreamProperties(uint16_t unStreamNumber) const;
    uint32_t GetFileDuration() const;
    uint32_t GetFilePreroll() const;
    bool IsBroadcast() const;
    void SetTACInfo(IQZValues* pHeader) const;
    void SetExtendedContentProperty(IQZValues* pHeader, const char* pszKey) const;
    QZRESULT SetASMRuleBook(IQZValues* pHeader, const CQZStreamInfo& group) const;
    QZRESULT GetOpaqueData(const CQZStreamInfo& group, uint8_t* pOut, size_t& ulSize) const;
    QZRESULT SetOpaqueData(IQZValues* pHeader, const CQZStreamInfo& group) const;
    void SetTypeSpecificProperties(IQZValues* pHeader, const CQZStreamInfo& group) const;

    // Packets and seeks.
    void SendPacketsAndReadIfNeed();
    void ReadNextPacket();
    bool SendPacketFromAnyQueue();
    bool SendPacketFromThisQueue(uint32_t ulGroup);
    void EndAllStreams();
    void OnPacketRead(QZRESULT status, IQZBuffer* pBuffer);
    QZRESULT ProcessPacketBuffer(IQZBuffer* pBuffer);
    QZRESULT ProcessParsedPacket(CQZASFPacket& packet);
    QZRESULT AddASFPacketToIndex(const CQZASFPacket& packet);
    QZRESULT SetupASFIndex();
    void QueueFinishedPacket(IQZPacket* pPacket, uint32_t ulGroup);
    void ReleaseHeldPackets();
    void ReSeek();
    void SeekToPosition(uint64_t ullPosition);
    uint64_t PacketNumberOf(uint64_t ullPosition) const;
    bool SearchIndexTable(uint32_t ulTime, bool bNearest, uint64_t& ullOffset);
    bool CanUseIndexObjectsForSeeking() const;
    // Whether the file object reads best in order (its seeks wait for the download to get there).
    bool FileObjectPrefersLinear() const;
    uint64_t ProportionalPosition(uint32_t ulTime) const;
    void NoIndexSeek();
    void EndSeek(QZRESULT status);
    void OnIndexSeekDone(QZRESULT status);
    void OnIndexHeader(QZRESULT status, IQZBuffer* pBuffer);
    void OnIndexBody(QZRESULT status, IQZBuffer* pBuffer);
    uint16_t GetSimpleIndexObjectStreamNumber(uint32_t ulIndex) const;
    void UpdateDuration();
    void ReportCorruptFile();

    uint32_t m_ulState = kClosed;
    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZRequest* m_pRequest = nullptr;
    IQZFormatResponse* m_pResponse = nullptr;
    IQZFileObject* m_pFileObject = nullptr;
    // The 64-bit seeks of the file object, when it has them.
    IQZFileObject2* m_pFileObject2 = nullptr;
    uint64_t m_ullConsumed = 0;
    uint64_t m_ullTarget = 0;
    // Every object read, in file order, one reference each.
    std::vector<CQZASFObject*> m_HeaderObjects;
    uint32_t m_ulObjectType = 0;
    uint64_t m_ullObjectSize = 0;
    // Where the Header Object ends: its children are never read past it.
    uint64_t m_ullHeaderEnd = 0;
    CQZASFFilePropertiesObject* m_pFileProperties = nullptr;
    CQZASFContentDescriptionObject* m_pContentDescription = nullptr;
    CQZASFExtendedContentDescriptionObject* m_pExtendedContentDescription = nullptr;
    CQZASFStreamBitratePropertiesObject* m_pStreamBitrateProperties = nullptr;
    CQZASFMetadataObject* m_pMetadata = nullptr;
    CQZASFMetadataObject* m_pMetadataLibrary = nullptr;
    std::vector<CQZASFMutualExclusionObject*> m_MutualExclusions;
    CQZASFIndexParametersObject* m_pIndexParameters = nullptr;
    CQZASFDataObject* m_pDataObject = nullptr;
    std::vector<uint16_t> m_StreamNumbers;
    uint32_t m_ulGroupCount = 0;
    std::unique_ptr<CQZStreamInfo[]> m_pGroups;
    uint64_t m_ullPacketNumber = 0;
    std::unique_ptr<CQZASFDepacketizer> m_pDepacketizer;
    // Parses every data packet; kept so its payload records are reused packet to packet.
    std::unique_ptr<CQZASFPacket> m_pPacket;
    std::unique_ptr<CQZASFIndex> m_pIndex;
    // The index could not be made for this file; packets go on without it.
    bool m_bIndexUnavailable = false;
    // The damage of the file is told once.
    bool m_bCorruptReported = false;
    uint64_t m_ullDataStart = 0;
    uint32_t m_ulSimpleIndexesImported = 0;
    uint32_t m_ulSeekTarget = 0;
    uint8_t m_StreamToGroup[128];
    uint8_t m_StreamToSubStream[128];
    // One reference each.
    std::map<uint16_t, CQZASFStreamPropertiesObject*> m_StreamProperties;
    std::map<uint16_t, CQZASFExtendedStreamPropertiesObject*> m_ExtendedStreamProperties;
    uint32_t m_ulLastPacketTime = 0;
    bool m_bSeekable = true;
    bool m_bIndexProbePending = false;
    bool m_bReSeekInProgress = false;
    // Counts the steps back, so that a read that caused one stops there.
    uint32_t m_ulReSeekCount = 0;
    bool m_bPreferLinear = false;
    // A seek to the data failed: no packet is read until a seek succeeds.
    bool m_bPositionLost = false;
    uint16_t m_unSeekReferenceStream = 0;
    uint32_t m_ulGroupsCatchingUp = 0;
    std::deque<IQZPacket*> m_HeldPackets;
    // ReadNextPacket's loop runs; a read asked meanwhile waits for it.
    bool m_bReadingPackets = false;
    bool m_bNextPacketWanted = false;
};

// Stores "ASFFlags" for a group of n sub-streams: the rule count 2n, then a flag word per rule (2
// for the key-frame rules, 0 for the others), all big-endian. QZR_FAIL for n = 0 or a null argument.
QZRESULT QZASFSetASFFlags(IQZValues* pHeader, IUnknown* pContext, uint16_t unSubStreams);

// Stores the first record of the name for the stream (with a value) under the key by its data
// type; no such record is no failure. QZR_FAIL for a missing argument or no records.
QZRESULT QZASFSetMetadataObjectProperty(IQZValues* pHeader, const char* pszRecordName, const char* pszKey,
                                        uint16_t unStreamNumber, const CQZASFMetadataObject* pMetadata,
                                        IUnknown* pContext);
// The same under the key with the sub-stream index appended in decimal.
QZRESULT QZASFSetMetadataObjectSubStreamProperty(IQZValues* pHeader, const char* pszRecordName, const char* pszKey,
                                                 uint16_t unStreamNumber, uint32_t ulIndex,
                                                 const CQZASFMetadataObject* pMetadata, IUnknown* pContext);
