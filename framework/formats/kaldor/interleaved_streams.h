// The packet reader of a Kaldor file whose streams lie interleaved in one DATA chunk: it opens
// its own chunk reader, finds each stream's first timestamp, delivers the packets of all
// streams in timestamp order as the streams ask for them, keeps a seek index while it reads,
// seeks by the INDX chain, the index table or a scan of the data, reads key frames only on
// demand and plays backwards at negative velocity. Stream numbers in every answer are the
// streams' indexes (0 to N-1, in the order of the media properties). Runs on the engine
// thread; only the reference count is atomic.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/formats/kaldor/riff_reader.h"
#include "framework/formats/kaldor/stream_response.h"
#include "framework/runtime/file_index_table.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CInterleavedStreams : public IQZASMSource, public CRIFFResponse, public CQZBaseCountingObject {
public:
    enum StreamKind : uint8_t { kGenericStream, kVideoStream, kAudioStream, kEventStream };

    // One stream's queue of packets, each with its payload length.
    class PacketList {
    public:
        ~PacketList() { RemoveAll(); }
        void AddTail(IQZPacket* pPacket, uint32_t ulLength);
        void RemoveHead();
        void RemoveTail();
        void RemoveAll();
        IQZPacket* Head() const { return m_entries.front().pPacket; }
        IQZPacket* Tail() const { return m_entries.back().pPacket; }
        bool Empty() const { return m_entries.empty(); }
        uint32_t Count() const { return uint32_t(m_entries.size()); }
        uint32_t TotalSize() const { return m_ulTotalSize; }

    private:
        struct Entry {
            IQZPacket* pPacket;
            uint32_t ulLength;
        };
        void Remove(Entry entry);
        std::deque<Entry> m_entries;
        uint32_t m_ulTotalSize = 0;
    };

    explicit CInterleavedStreams(uint32_t ulFileVersion);
    virtual ~CInterleavedStreams();
    CInterleavedStreams(const CInterleavedStreams&) = delete;
    CInterleavedStreams& operator=(const CInterleavedStreams&) = delete;

    // IQZASMSource (and the reference counting of CRIFFResponse).
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT Subscribe(uint16_t unStream, uint16_t unRule) override;
    QZRESULT Unsubscribe(uint16_t unStream, uint16_t unRule) override;

    // Takes the media properties array (count records, allocated with new[]) and the file
    // properties (allocated with new, may be null) over. bWithIndex makes the seek index.
    QZRESULT CreateStreamStructures(uint16_t unCount, KDFFPLINMediaProperties* pMediaProperties,
                                    KDFFPLINProperties* pProperties, bool bWithIndex);
    QZRESULT Init(uint16_t unId, IUnknown* pContext, IQZCommonClassFactory* pClassFactory, CStreamResponse* pOwner,
                  IQZFormatResponse* pFormatResponse, IQZFileObject* pFileObject, uint32_t ulDataOffset,
                  uint32_t ulIndexOffset);
    QZRESULT GetStreamHeader(uint16_t unStream, IQZValues* pValues, bool bRemote);
    void ReleaseMediaProperties();
    QZRESULT GetPacket(uint16_t unStream);
    QZRESULT Seek(uint16_t unStream, uint32_t ulTime);
    void SetKeyFrameOnlyModeFlag(bool bOn);
    void SetVelocity(int32_t lVelocity);
    virtual QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusText, uint16_t& unPercentDone);
    void Close(uint16_t unStream);

    // What the owner reads and sets.
    uint32_t GetFileDuration() const { return m_ulFileDuration; }
    CFileIndexTable* GetIndexTable() const { return m_pIndexTable.get(); }
    uint32_t GetAvgBitRateSum() const { return m_ulAvgBitRateSum; }
    bool HasKnownKind() const { return m_bKnownKind; }
    bool AllKnownKinds() const { return m_bAllKnown; }
    uint32_t GetTimeBase() const { return m_ulTimeBase; }
    void SetVideoPostDecodeDelay(uint32_t ulDelay) { m_ulPostDecodeDelay = ulDelay; }
    void SetRecordedAsLive(bool bLive);
    void SetIndexOffset(uint32_t ulOffset) { m_ulIndexOffset = ulOffset; }

    // CRIFFResponse
    QZRESULT RIFFOpenDone(QZRESULT status) override;
    QZRESULT RIFFCloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT RIFFFindChunkDone(QZRESULT status, uint32_t ulSize) override;
    QZRESULT RIFFDescendDone(QZRESULT) override { return QZR_OK; }
    QZRESULT RIFFAscendDone(QZRESULT) override { return QZR_OK; }
    QZRESULT RIFFReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT RIFFSeekDone(QZRESULT status) override;
    QZRESULT RIFFGetChunkDone(QZRESULT, uint32_t, IQZBuffer*) override { return QZR_OK; }

    // The most a packet's payload may hold.
    static constexpr uint32_t kMaxPayload = 32768;

private:
    enum State : uint32_t {
        kIdle = 0,
        kOpening = 1,
        kSeekToData = 2,
        kReadDataHeader = 3,
        kScanHeader = 4,
        kScanSkip = 5,
        kSeekToFirstPacket = 6,
        kReadHeader = 7,
        kReadPayload = 8,
        kDelivering = 10,
        kSeekToIndex = 11,
        kReadIndexHeader = 12,
        kReadIndexRecord = 13,
        kFindData = 14,
        kSeekScanHeader = 16,
        kSeekScanSkip = 17,
        kSeekToKeyFrame = 18,
        kSkipUnknown = 19,
        kSkipKeyFrameMode = 20,
        kReverseSeek = 21,
    };
    struct SeekRecord {
        bool bValid = false;
        uint32_t ulTime = 0;
        uint32_t ulOffset = 0;
    };
    struct Stream {
        PacketList queue;
        StreamKind kind = kGenericStream;
        bool bRequested = false;
        bool bDone = false;
        bool bWaitingForKeyFrame = false;
        bool bSkipUntilKeyFrame = false;
        bool bAudioReleased = false;
        bool bFirstSeen = false;
        uint32_t ulLastTime = 0xFFFFFFFF;
        uint16_t unLastRule = 0xFFFF;
        bool bDeliverAll = true;
        bool bDuplicateKeyFrames = false;
        uint8_t unPendingSubscription = 0;
        SeekRecord seek;
        std::unique_ptr<std::array<uint8_t, 32>> pCurrentRules;
        std::unique_ptr<std::array<uint8_t, 32>> pPendingRules;
    };
    struct CurrentPacket {
        uint16_t unStream = 0;
        uint32_t ulTime = 0;
        uint32_t ulPayload = 0;
        uint8_t unRule = 0;
        uint8_t unFlags = 0;
        uint32_t ulOffset = 0;
    };

    // Chunk-reader steps; a step that fails at once is answered like a failed callback.
    void SeekAbsolute(State next, uint32_t ulOffset);
    void SeekRelative(State next, uint32_t ulDistance);
    void ReadBytes(State next, uint32_t ulCount);
    void StepFailed();

    // Opening.
    void OpenDataHeaderRead(QZRESULT status, IQZBuffer* pBuffer);
    void OpeningHeaderRead(QZRESULT status, IQZBuffer* pBuffer);
    void FinishOpening(QZRESULT status);
    void ScanEnded();

    // Reading and delivering.
    void Process();
    void ReadNextHeader();
    void HeaderRead(QZRESULT status, IQZBuffer* pBuffer);
    void PayloadRead(QZRESULT status, IQZBuffer* pBuffer);
    void TakePacket(IQZBuffer* pBuffer);
    void FillOnePacket(IQZPacket* pPacket, IQZBuffer* pBuffer);
    void ContinueAfterFill();
    bool SendNextPacket();
    void DeliverLoop();
    void HandleBadRead();
    void MakeDone(uint16_t unStream);
    bool AllDoneOrQueued() const;
    bool AllDoneOrRequested() const;
    uint32_t QueuedCount() const;
    uint16_t StreamIndex(uint16_t unNumber) const;
    void ReportCorrupt();
    bool MoveToWaitingKeyFrame();

    // Seeking.
    QZRESULT SearchIndexTable(uint32_t& ulOffset, uint32_t& ulTime);
    void StartIndexChain(uint32_t ulOffset);
    void IndexHeaderRead(QZRESULT status, IQZBuffer* pBuffer);
    void IndexRecordRead(QZRESULT status, IQZBuffer* pBuffer);
    void AfterIndexChunk();
    void SearchData();
    void SeekScanHeaderRead(QZRESULT status, IQZBuffer* pBuffer);
    void FindFirstKeyframe();
    void SeekFinished(QZRESULT status);
    bool AnySeekRecord() const;

    // Reverse play.
    bool Reverse() const { return m_lVelocity < 0; }
    void StepBack();
    bool ReverseWindowReachedBy(uint32_t ulOffset, uint32_t ulTime);

    // Stream headers.
    void SubscribeGenericRule(Stream& stream, uint16_t unRule, bool bOn);

    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    CStreamResponse* m_pOwner = nullptr;
    IQZFormatResponse* m_pFormatResponse = nullptr;
    IQZFileObject* m_pFileObject = nullptr;
    CRIFFReader* m_pRIFFReader = nullptr;
    KDFFPLINMediaProperties* m_pMediaProperties = nullptr;
    std::unique_ptr<CFileIndexTable> m_pIndexTable;

    uint16_t m_unCount = 0;
    std::vector<uint16_t> m_streamMap;
    std::vector<Stream> m_streams;

    State m_state = kIdle;
    uint16_t m_unId = 0;
    uint32_t m_ulDataOffset = 0;
    uint32_t m_ulIndexOffset = 0;
    std::set<uint32_t> m_visitedIndexOffsets;
    uint32_t m_ulFileVersion;
    uint32_t m_ulTimeBase = 0xFFFFFFFF;
    uint32_t m_ulSeekTarget = 0;
    CurrentPacket m_current;
    IndexHeader m_indexHeader;
    uint16_t m_unIndexStream = 0;
    uint32_t m_ulIndexRecordsLeft = 0;
    uint32_t m_ulScanPrevTime = 0;
    bool m_bScanSawPacket = false;
    uint32_t m_ulFillThreshold = 1;
    uint32_t m_ulReapThreshold = 1;
    bool m_bTimestampsBackwards = false;
    bool m_bRecordedAsLive = false;
    bool m_bBadRead = false;
    bool m_bKeyFrameOnly = false;
    bool m_bAllKnown = true;
    bool m_bKnownKind = false;
    int32_t m_lVelocity = 100;
    // The stretch of file read in reverse play.
    uint32_t m_ulWindowStartOffset = 0;
    uint32_t m_ulWindowStartTime = 0;
    uint32_t m_ulWindowEndOffset = 0;
    uint32_t m_ulWindowEndTime = 0;
    bool m_bWindowReached = false;
    bool m_bWindowUseTime = false;
    bool m_bStepBack = false;
    uint32_t m_ulLongestDuration = 0;
    uint32_t m_ulFileDuration = 0xFFFFFFFF;
    uint32_t m_ulPostDecodeDelay = 0;
    uint32_t m_ulAvgBitRateSum = 0;
    uint16_t m_unLastVideo = 0;
};
