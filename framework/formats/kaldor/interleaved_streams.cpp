/*
 * Reads interleaved packets and hands them to the format response as each stream asks. A step
 * stores its continuation in m_state, asks the chunk reader for a seek or read, and goes on when
 * the reader calls back. Opening scans packet headers for the time base; afterwards packets are
 * queued per stream and sent in time order. Seek consults the index table, the file's index chain
 * or the data itself, and reverse play repeats the reading over windows that move towards the
 * start. A callback may close the reader, which empties m_streams, so that is tested after calling
 * out.
 */
#include "framework/formats/kaldor/interleaved_streams.h"

#include <algorithm>
#include <cstring>

#include "framework/formats/kaldor/internal_timestamps.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_file_object2_interfaces.h"

namespace {

// Holds a reference on the reader while it calls out, so that an answer that closes and
// releases it does not pull it away underneath.
class InterleavedSelfHold {
public:
    explicit InterleavedSelfHold(CInterleavedStreams* p) : m_p(p) { m_p->AddRef(); }
    ~InterleavedSelfHold() { m_p->Release(); }
    InterleavedSelfHold(const InterleavedSelfHold&) = delete;
    InterleavedSelfHold& operator=(const InterleavedSelfHold&) = delete;

private:
    CInterleavedStreams* m_p;
};

// The first timestamps of the opening scan stop once a packet lies this far after the base.
constexpr uint32_t kInterleavedScanWindow = 60001;
constexpr uint32_t kInterleavedStackArea = 4096;

}  // namespace

// The list takes its own reference on the packet, given back by Remove, so the caller still
// releases its own.
void CInterleavedStreams::PacketList::AddTail(IQZPacket* pPacket, uint32_t ulLength)
{
    pPacket->AddRef();
    m_entries.push_back({pPacket, ulLength});
    m_ulTotalSize += ulLength;
}

// Takes an entry already popped from m_entries, so the list no longer holds the packet when
// Release runs. The total stops at 0 instead of wrapping.
void CInterleavedStreams::PacketList::Remove(Entry entry)
{
    m_ulTotalSize = m_ulTotalSize >= entry.ulLength ? m_ulTotalSize - entry.ulLength : 0;
    entry.pPacket->Release();
}

void CInterleavedStreams::PacketList::RemoveHead()
{
    if (m_entries.empty())
        return;
    Entry entry = m_entries.front();
    m_entries.pop_front();
    Remove(entry);
}

void CInterleavedStreams::PacketList::RemoveTail()
{
    if (m_entries.empty())
        return;
    Entry entry = m_entries.back();
    m_entries.pop_back();
    Remove(entry);
}

void CInterleavedStreams::PacketList::RemoveAll()
{
    while (!m_entries.empty())
        RemoveHead();
}

CInterleavedStreams::CInterleavedStreams(uint32_t ulFileVersion) : m_ulFileVersion(ulFileVersion) {}

CInterleavedStreams::~CInterleavedStreams()
{
    Close(0);
}

// Only IUnknown is answered here; other interfaces are left to the owner. After Close there is no
// owner and the answer is QZR_NOINTERFACE.
QZRESULT CInterleavedStreams::QueryInterface(const GUID& iid, void** out)
{
    if (IsEqualGUID(iid, IID_IUnknown)) {
        AddRef();
        *out = static_cast<IQZASMSource*>(this);
        return QZR_OK;
    }
    if (m_pOwner)
        return m_pOwner->QueryInterface(iid, out);
    *out = nullptr;
    return QZR_NOINTERFACE;
}

// Takes ownership of both property pointers: pProperties is deleted here, the array by the next
// call, ReleaseMediaProperties or Close. It has to run before Init, because the opening scan
// passes over packets whose stream number is not in m_streamMap.
QZRESULT CInterleavedStreams::CreateStreamStructures(uint16_t unCount, KDFFPLINMediaProperties* pMediaProperties,
                                                     KDFFPLINProperties* pProperties, bool bWithIndex)
{
    delete[] m_pMediaProperties;
    m_pMediaProperties = pMediaProperties;
    m_unCount = unCount;
    m_ulFillThreshold = m_ulReapThreshold = 1;
    if (pProperties) {
        m_ulFileDuration = pProperties->duration;
        delete pProperties;
    }
    m_streams = std::vector<Stream>(unCount);
    m_streamMap.clear();
    // unCount is no valid index and so stands for "no video stream"; StepBack tests for it by
    // comparing with the stream count.
    m_unLastVideo = unCount;
    m_ulLongestDuration = 0;
    for (uint16_t i = 0; i < unCount; ++i) {
        const KDFFPLINMediaProperties& media = m_pMediaProperties[i];
        m_ulLongestDuration = std::max(m_ulLongestDuration, media.duration);
        // The map leads from the file's stream number to the index used here, with 0xFFFF in the
        // gaps: streams numbered 0 and 3 give 0, 0xFFFF, 0xFFFF, 1.
        if (media.stream_number >= m_streamMap.size())
            m_streamMap.resize(size_t(media.stream_number) + 1, 0xFFFF);
        m_streamMap[media.stream_number] = i;
        Stream& stream = m_streams[i];
        if (media.mimeIs("video/x-qj-vistrel")) {
            stream.kind = kVideoStream;
            m_unLastVideo = i;
        } else if (media.mimeIs("audio/x-qj-auvela")) {
            stream.kind = kAudioStream;
        } else if (media.mimeIs("application/x-qj-tallivo") ||
                   media.mimeIs("application/x-qj-imagemap") ||
                   media.mimeIs("image_map/x-qj-vistrel") ||
                   media.mimeIs("syncMM/x-qj-vistrel")) {
            stream.kind = kEventStream;
        }
        if (stream.kind == kGenericStream)
            m_bAllKnown = false;
        else
            m_bKnownKind = true;
    }
    if (bWithIndex && unCount) {
        const uint32_t d = m_ulLongestDuration;
        // The spacing grows with the duration while the capacity stays between 32 and 2048. A
        // duration of 60000 gives spacing 50 and capacity 1200; one of 600000 gives 292 and 2048.
        const uint32_t granularity = std::clamp<uint32_t>(d / 2048, 50, 15000);
        const uint32_t capacity = d < 1600 ? 32 : d < 102400 ? d / 50 : 2048;
        m_pIndexTable = std::make_unique<CFileIndexTable>();
        // A table that cannot be set up is dropped and the call still succeeds, so code using
        // m_pIndexTable has to test it for null.
        if (QZ_FAILED(m_pIndexTable->Init(unCount, granularity, capacity, false)))
            m_pIndexTable.reset();
    }
    return QZR_OK;
}

// A base of 0 cannot be lowered by the opening scan, and it ends that scan at the first packet of
// a known stream.
void CInterleavedStreams::SetRecordedAsLive(bool bLive)
{
    m_bRecordedAsLive = bLive;
    if (bLive)
        m_ulTimeBase = 0;
}

QZRESULT CInterleavedStreams::Init(uint16_t unId, IUnknown* pContext, IQZCommonClassFactory* pClassFactory,
                                   CStreamResponse* pOwner, IQZFormatResponse* pFormatResponse,
                                   IQZFileObject* pFileObject, uint32_t ulDataOffset, uint32_t ulIndexOffset)
{
    // One Init per Close: the reader object of an earlier call still stands until Close removes
    // it.
    if (m_state != kIdle || m_pRIFFReader)
        return QZR_FAIL;
    // The new value gets its reference before the old one is dropped, so passing the object
    // already held cannot destroy it in between.
    auto keep = [](auto*& member, auto* value) {
        if (value)
            value->AddRef();
        QZReleaseAndNull(member);
        member = value;
    };
    keep(m_pContext, pContext);
    keep(m_pClassFactory, pClassFactory);
    keep(m_pOwner, pOwner);
    keep(m_pFormatResponse, pFormatResponse);
    keep(m_pFileObject, pFileObject);
    m_unId = unId;
    m_ulDataOffset = ulDataOffset;
    m_ulIndexOffset = ulIndexOffset;
    m_pRIFFReader = new (std::nothrow) CRIFFReader(m_pContext, this, m_pFileObject);
    if (!m_pRIFFReader)
        return QZR_OUTOFMEMORY;
    m_pRIFFReader->AddRef();
    // Set before Open, because RIFFOpenDone accepts no other state, even when it is called from
    // inside Open. If Open fails with the state untouched, the owner has not been told and the
    // caller learns of it from the result alone.
    m_state = kOpening;
    QZRESULT res = m_pRIFFReader->Open(nullptr);
    if (QZ_FAILED(res) && m_state == kOpening)
        m_state = kIdle;
    return res;
}

// After this GetStreamHeader refuses to work, as it reads from this array. Reading and seeking go
// on, because they use m_streams.
void CInterleavedStreams::ReleaseMediaProperties()
{
    delete[] m_pMediaProperties;
    m_pMediaProperties = nullptr;
}

QZRESULT CInterleavedStreams::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusText, uint16_t& unPercentDone)
{
    if (!m_pFileObject) {
        unStatusCode = 4;
        pStatusText = nullptr;
        unPercentDone = 0;
        return QZR_OK;
    }
    IQZPendingStatus* pStatus = nullptr;
    if (QZ_FAILED(m_pFileObject->QueryInterface(IID_IQZPendingStatus, reinterpret_cast<void**>(&pStatus))))
        return QZR_OK;
    QZRESULT res = pStatus->GetStatus(unStatusCode, pStatusText, unPercentDone);
    pStatus->Release();
    return res;
}

// The reader and file pointers are moved to locals and cleared before their Close is called, so a
// call that comes back in here does not close them twice. Clearing m_streams tells methods further
// up the stack to stop.
void CInterleavedStreams::Close(uint16_t)
{
    if (m_pRIFFReader) {
        CRIFFReader* pReader = m_pRIFFReader;
        m_pRIFFReader = nullptr;
        pReader->Close();
        pReader->Release();
    }
    if (m_pFileObject) {
        IQZFileObject* pFile = m_pFileObject;
        m_pFileObject = nullptr;
        pFile->Close();
        pFile->Release();
    }
    m_pIndexTable.reset();
    m_streamMap.clear();
    m_streams.clear();
    m_unCount = 0;
    ReleaseMediaProperties();
    QZReleaseAndNull(m_pOwner);
    QZReleaseAndNull(m_pFormatResponse);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pClassFactory);
    m_state = kIdle;
}

// ---- chunk-reader steps ----

void CInterleavedStreams::SeekAbsolute(State next, uint32_t ulOffset)
{
    // The state goes first: RIFFSeekDone picks the next step by it, and StepFailed uses the same
    // value to decide who hears of a failure.
    m_state = next;
    if (!m_pRIFFReader)
        return StepFailed();
    // The chunk reader's absolute seek needs the file size; without it the seek is made
    // relative to where the reader stands, so files of unknown size still read.
    QZRESULT res = m_pRIFFReader->GetFileSize()
                       ? m_pRIFFReader->FileSeek(ulOffset)
                       : m_pRIFFReader->Seek(int64_t(ulOffset) - int64_t(m_pRIFFReader->GetOffset()), true);
    if (QZ_FAILED(res))
        StepFailed();
}

void CInterleavedStreams::SeekRelative(State next, uint32_t ulDistance)
{
    m_state = next;
    if (!m_pRIFFReader || QZ_FAILED(m_pRIFFReader->Seek(ulDistance, true)))
        StepFailed();
}

void CInterleavedStreams::ReadBytes(State next, uint32_t ulCount)
{
    m_state = next;
    if (!m_pRIFFReader || QZ_FAILED(m_pRIFFReader->Read(ulCount)))
        StepFailed();
}

// Sends a failed request to the ending that fits its phase: opening steps answer the owner, packet
// steps end the streams, and the rest report a failed seek to the format response.
void CInterleavedStreams::StepFailed()
{
    switch (m_state) {
    case kOpening:
    case kSeekToData:
    case kReadDataHeader:
    case kScanHeader:
    case kScanSkip:
    case kSeekToFirstPacket:
        FinishOpening(QZR_FAIL);
        break;
    case kReadHeader:
    case kReadPayload:
    case kSkipUnknown:
    case kSkipKeyFrameMode:
    case kReverseSeek:
        HandleBadRead();
        break;
    default:
        SeekFinished(QZR_FAIL);
        break;
    }
}

// ---- chunk-reader callbacks ----

QZRESULT CInterleavedStreams::RIFFOpenDone(QZRESULT status)
{
    // An answer that arrives in a state that did not ask for it is turned down and leaves the
    // reader idle; the other callbacks do the same.
    if (m_state != kOpening) {
        m_state = kIdle;
        return QZR_UNEXPECTED;
    }
    if (QZ_FAILED(status)) {
        FinishOpening(status);
        return QZR_OK;
    }
    const uint32_t ulType = m_pRIFFReader->FileType();
    if (ulType != KD_FILE_HEADER_ID && ulType != KD_STREAM_FILE_HEADER_ID) {
        FinishOpening(QZR_INVALID_FILE);
        return QZR_OK;
    }
    SeekAbsolute(kSeekToData, m_ulDataOffset);
    return QZR_OK;
}

// The continuation of SearchData. The chunk offset found replaces the one given to Init, so
// FindFirstKeyframe's fallback starts from this chunk too.
QZRESULT CInterleavedStreams::RIFFFindChunkDone(QZRESULT status, uint32_t)
{
    if (m_state != kFindData) {
        m_state = kIdle;
        return QZR_UNEXPECTED;
    }
    if (QZ_FAILED(status)) {
        SeekFinished(QZR_FAIL);
        return QZR_OK;
    }
    // The reader stands behind the chunk's id and size; the packets begin behind the rest
    // of the data header.
    m_ulDataOffset = uint32_t(m_pRIFFReader->GetOffset() - 8);
    SeekRelative(kSeekScanSkip, KD_DATA_HEADER_SIZE - 8);
    return QZR_OK;
}

QZRESULT CInterleavedStreams::RIFFReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    // Spans the whole call, since the step chosen below may end in a callback that closes and
    // releases this object.
    InterleavedSelfHold hold(this);
    switch (m_state) {
    case kReadDataHeader:
        OpenDataHeaderRead(status, pBuffer);
        return QZR_OK;
    case kScanHeader:
        OpeningHeaderRead(status, pBuffer);
        return QZR_OK;
    case kReadHeader:
        HeaderRead(status, pBuffer);
        return QZR_OK;
    case kReadPayload:
        PayloadRead(status, pBuffer);
        return QZR_OK;
    case kReadIndexHeader:
        IndexHeaderRead(status, pBuffer);
        return QZR_OK;
    case kReadIndexRecord:
        IndexRecordRead(status, pBuffer);
        return QZR_OK;
    case kSeekScanHeader:
        SeekScanHeaderRead(status, pBuffer);
        return QZR_OK;
    default:
        m_state = kIdle;
        return QZR_UNEXPECTED;
    }
}

QZRESULT CInterleavedStreams::RIFFSeekDone(QZRESULT status)
{
    InterleavedSelfHold hold(this);
    const bool bOk = QZ_SUCCEEDED(status);
    switch (m_state) {
    case kSeekToData:
        if (!bOk)
            FinishOpening(QZR_FAIL);
        else
            ReadBytes(kReadDataHeader, KD_DATA_HEADER_SIZE);
        return QZR_OK;
    case kScanSkip:
        if (!bOk)
            FinishOpening(QZR_FAIL);
        else
            ReadBytes(kScanHeader, KD_PACKET_HEADER_SIZE);
        return QZR_OK;
    case kSeekToFirstPacket:
        FinishOpening(status);
        return QZR_OK;
    // These three moves share one continuation: the next packet header is read from wherever the
    // reader now stands.
    case kSkipUnknown:
    case kSkipKeyFrameMode:
    case kReverseSeek:
        if (!bOk)
            HandleBadRead();
        else
            ReadNextHeader();
        return QZR_OK;
    case kSeekToIndex:
        // An unreachable index chunk is not fatal once an earlier chunk of the chain has given
        // some stream a place to start.
        if (!bOk) {
            if (AnySeekRecord())
                FindFirstKeyframe();
            else
                SeekFinished(QZR_FAIL);
        } else {
            ReadBytes(kReadIndexHeader, KD_INDEX_HEADER_SIZE);
        }
        return QZR_OK;
    case kSeekScanSkip:
        if (!bOk)
            SeekFinished(QZR_FAIL);
        else
            ReadBytes(kSeekScanHeader, KD_PACKET_HEADER_SIZE);
        return QZR_OK;
    case kSeekToKeyFrame:
        SeekFinished(bOk ? QZR_OK : QZR_FAIL);
        return QZR_OK;
    default:
        m_state = kIdle;
        return QZR_UNEXPECTED;
    }
}

// ---- opening ----

void CInterleavedStreams::OpenDataHeaderRead(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status) || !pBuffer || pBuffer->GetSize() != KD_DATA_HEADER_SIZE)
        return FinishOpening(QZR_FAIL);
    // The header's content is not looked at, only its size. Reading it leaves the reader at the
    // first packet, where the scan begins.
    m_bScanSawPacket = false;
    m_ulScanPrevTime = 0;
    ReadBytes(kScanHeader, KD_PACKET_HEADER_SIZE);
}

void CInterleavedStreams::OpeningHeaderRead(QZRESULT status, IQZBuffer* pBuffer)
{
    PacketHeader header;
    const bool bWhole = QZ_SUCCEEDED(status) && pBuffer && pBuffer->GetSize() == KD_PACKET_HEADER_SIZE &&
                        header.unpack(pBuffer->GetBuffer(), KD_PACKET_HEADER_SIZE) && header.object_version == 0;
    if (!bWhole) {
        // The data may end before every stream has shown a packet: the scan then ends there.
        if (QZ_SUCCEEDED(status) && m_bScanSawPacket)
            return ScanEnded();
        return FinishOpening(QZR_FAIL);
    }
    if (header.length < KD_PACKET_HEADER_SIZE)
        return FinishOpening(QZR_FAIL);
    // Packets of streams that are not read (the physical streams of a multi-rate stream read
    // over a linear file system) are passed over, as reading does.
    const uint16_t unIndex = StreamIndex(header.stream_number);
    if (unIndex == 0xFFFF)
        return SeekRelative(kScanSkip, header.length - KD_PACKET_HEADER_SIZE);
    // A time below the one before it makes ScanEnded ask for deep queues, so that packets can be
    // put in order before they are sent.
    if (m_bScanSawPacket && header.timestamp < m_ulScanPrevTime)
        m_bTimestampsBackwards = true;
    m_ulScanPrevTime = header.timestamp;
    m_bScanSawPacket = true;
    Stream& stream = m_streams[unIndex];
    if (!stream.bFirstSeen) {
        stream.bFirstSeen = true;
        stream.ulLastTime = header.timestamp;
        // The base becomes the lowest of the streams' first timestamps: first packets at 5200 and
        // 5000 give 5000.
        if (!m_bRecordedAsLive && header.timestamp < m_ulTimeBase)
            m_ulTimeBase = header.timestamp;
    }
    const bool bAllSeen = std::all_of(m_streams.begin(), m_streams.end(), [](const Stream& s) { return s.bFirstSeen; });
    // The scan ends when every stream has been seen, when the base cannot go lower, or when a
    // packet lies beyond the window: with a base of 5000 that is one at 65001.
    if (bAllSeen || m_ulTimeBase == 0 || header.timestamp - m_ulTimeBase >= kInterleavedScanWindow)
        return ScanEnded();
    SeekRelative(kScanSkip, header.length - KD_PACKET_HEADER_SIZE);
}

void CInterleavedStreams::ScanEnded()
{
    if (m_ulTimeBase == 0xFFFFFFFF)
        m_ulTimeBase = 0;
    if (m_bTimestampsBackwards) {
        // ContinueAfterFill now reads until 2000 packets are queued or each unfinished stream has
        // one, and DeliverLoop pauses again once fewer than 1999 are left.
        m_ulFillThreshold = 2000;
        m_ulReapThreshold = 1999;
    }
    // The scan left the file's own times here. 0xFFFFFFFF instead makes a stream's first packet
    // count as a new time in FillOnePacket.
    for (Stream& stream : m_streams)
        stream.ulLastTime = 0xFFFFFFFF;
    SeekAbsolute(kSeekToFirstPacket, m_ulDataOffset + KD_DATA_HEADER_SIZE);
}

void CInterleavedStreams::FinishOpening(QZRESULT status)
{
    // Idle before the owner is told, because GetStreamHeader works in no other state and the owner
    // may ask for headers from within the call.
    m_state = kIdle;
    if (m_ulTimeBase == 0xFFFFFFFF)
        m_ulTimeBase = 0;
    if (m_pOwner)
        m_pOwner->StreamInitDone(m_unId, status);
}

// ---- reading and delivering ----

uint16_t CInterleavedStreams::StreamIndex(uint16_t unNumber) const
{
    // 0xFFFF marks a stream number that is not read, whether it lies beyond the map or in a gap.
    return unNumber < m_streamMap.size() ? m_streamMap[unNumber] : 0xFFFF;
}

uint32_t CInterleavedStreams::QueuedCount() const
{
    uint32_t n = 0;
    for (const Stream& stream : m_streams)
        n += stream.queue.Count();
    return n;
}

bool CInterleavedStreams::AllDoneOrQueued() const
{
    // A finished stream will bring no more packets, so it must not hold up the others.
    return std::all_of(m_streams.begin(), m_streams.end(), [](const Stream& s) { return s.bDone || !s.queue.Empty(); });
}

bool CInterleavedStreams::AllDoneOrRequested() const
{
    return std::all_of(m_streams.begin(), m_streams.end(), [](const Stream& s) { return s.bDone || s.bRequested; });
}

QZRESULT CInterleavedStreams::GetPacket(uint16_t unStream)
{
    if (unStream >= m_streams.size())
        return QZR_UNEXPECTED;
    InterleavedSelfHold hold(this);
    Stream& stream = m_streams[unStream];
    if (stream.bDone) {
        if (m_pFormatResponse)
            m_pFormatResponse->StreamDone(unStream);
        return QZR_OK;
    }
    if (stream.bRequested)
        return QZR_UNEXPECTED;
    // A stream has at most one open request. While another step is running the request is only
    // noted, and the end of that step serves it.
    stream.bRequested = true;
    // Nothing more will be read, so the queues are all that is left. If every unfinished stream is
    // waiting after delivery has stopped, they are ended here, as no later event would answer
    // them.
    if (m_bBadRead) {
        if (m_state == kIdle) {
            DeliverLoop();
            if (!m_streams.empty() && AllDoneOrRequested())
                for (uint16_t i = 0; i < m_streams.size(); ++i)
                    if (!m_streams[i].bDone)
                        MakeDone(i);
        }
        return QZR_OK;
    }
    if (m_state == kIdle)
        Process();
    return QZR_OK;
}

// Sends what can be sent, then starts a read if more packets are needed. No read is started when a
// callback has begun a step of its own, such as a seek, when the reader was closed, or after a bad
// read.
void CInterleavedStreams::Process()
{
    if (m_bStepBack && Reverse())
        return StepBack();
    DeliverLoop();
    if (m_state != kIdle || m_streams.empty() || m_bBadRead)
        return;
    if (Reverse()) {
        if (m_bStepBack)
            StepBack();
        else if (!m_bWindowReached)
            ReadNextHeader();
        return;
    }
    // With a threshold of 1 this reads only when nothing is queued; the higher one keeps packets
    // back for ordering.
    if (QueuedCount() < m_ulReapThreshold && !AllDoneOrQueued())
        ReadNextHeader();
}

void CInterleavedStreams::DeliverLoop()
{
    const State before = m_state;
    // A GetPacket made from within PacketReady finds a state that is not idle and only notes its
    // request. Process is thus not entered a second time, and this loop picks the request up.
    m_state = kDelivering;
    while (!m_streams.empty() && SendNextPacket()) {
        if (m_streams.empty())
            return;
        // Below the threshold an unread packet might be earlier than the queued ones, so reading
        // comes first, unless every unfinished stream already shows its next packet.
        if (!Reverse() && QueuedCount() < m_ulReapThreshold && !AllDoneOrQueued())
            break;
        if (Reverse() && !m_bWindowReached)
            break;
    }
    // Restored only if unchanged: a seek or close made in a callback has set a state of its own,
    // which must stand.
    if (m_state == kDelivering)
        m_state = before == kDelivering ? kIdle : before;
}

// Takes one packet off a queue, to deliver or to drop it, and returns true if it did. Forwards it
// picks the earliest head, backwards the latest tail; at equal times the stream with the lower
// index wins.
bool CInterleavedStreams::SendNextPacket()
{
    int best = -1;
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const Stream& s = m_streams[i];
        if (s.bDone || s.queue.Empty())
            continue;
        if (best < 0) {
            best = int(i);
            continue;
        }
        if (Reverse()) {
            const int32_t diff = int32_t(s.queue.Tail()->GetTime() - m_streams[best].queue.Tail()->GetTime());
            if (diff > 0)
                best = int(i);
        } else {
            // The signed difference keeps the order across the 32-bit wrap: 0xFFFFFFF0 against
            // 0x10 gives -32, so the first counts as earlier.
            const int32_t diff = int32_t(s.queue.Head()->GetTime() - m_streams[best].queue.Head()->GetTime());
            if (diff < 0)
                best = int(i);
        }
    }
    if (best < 0 || (Reverse() && !m_bWindowReached))
        return false;
    Stream& stream = m_streams[best];
    // The chosen packet is not passed over for a later one of another stream. If its stream has
    // not asked, everything waits, which keeps the order across streams.
    if (!stream.bRequested)
        return false;
    IQZPacket* pPacket = Reverse() ? stream.queue.Tail() : stream.queue.Head();
    // Removing the entry drops the queue's reference, so one is taken here to last through the
    // delivery.
    pPacket->AddRef();
    if (Reverse())
        stream.queue.RemoveTail();
    else
        stream.queue.RemoveHead();
    // The last packet of a reverse window is being taken; these flags make Process move on to the
    // window before it.
    if (Reverse() && QueuedCount() == 0) {
        m_bWindowReached = false;
        m_bStepBack = true;
    }
    // A stream that does not take everything gets only rule 2 packets; others are dropped and its
    // request stays open for the next round. The request is cleared before PacketReady, which may
    // bring a new one, and stream is not used after that call, since a close would have destroyed
    // it.
    if (stream.bDeliverAll || pPacket->GetASMRuleNumber() == 2) {
        stream.bRequested = false;
        stream.ulLastTime = pPacket->GetTime();
        stream.unLastRule = pPacket->GetASMRuleNumber();
        if (m_pFormatResponse)
            m_pFormatResponse->PacketReady(QZR_OK, pPacket);
    }
    pPacket->Release();
    return true;
}

void CInterleavedStreams::ReadNextHeader()
{
    ReadBytes(kReadHeader, KD_PACKET_HEADER_SIZE);
}

void CInterleavedStreams::ReportCorrupt()
{
    IQZErrorMessages* pMessages = nullptr;
    if (m_pContext &&
        QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&pMessages)))) {
        pMessages->Report(3, QZR_CORRUPT_FILE, 0, nullptr, nullptr);
        pMessages->Release();
    }
}

void CInterleavedStreams::HeaderRead(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status)) {
        ReportCorrupt();
        return HandleBadRead();
    }
    // A header cut short is a file that ends inside its data, not the data's clean end.
    const uint32_t ulGot = pBuffer ? pBuffer->GetSize() : 0;
    if (ulGot > 0 && ulGot < KD_PACKET_HEADER_SIZE) {
        ReportCorrupt();
        return HandleBadRead();
    }
    PacketHeader header;
    // No bytes at all, or bytes that are not a usable packet header, end the data without a
    // corruption report.
    if (ulGot != KD_PACKET_HEADER_SIZE || !header.unpack(pBuffer->GetBuffer(), KD_PACKET_HEADER_SIZE) ||
        header.object_version != 0 || header.length < KD_PACKET_HEADER_SIZE)
        return HandleBadRead();
    m_current.unStream = StreamIndex(header.stream_number);
    m_current.ulTime = header.timestamp;
    m_current.ulPayload = header.length - KD_PACKET_HEADER_SIZE;
    m_current.unRule = header.asm_rule;
    m_current.unFlags = header.flags;
    // The reader stands behind the header, so the packet starts one header length earlier. Index
    // entries and reverse windows are kept in terms of this start.
    m_current.ulOffset = uint32_t(m_pRIFFReader->GetOffset() - KD_PACKET_HEADER_SIZE);
    // Comes before the size check: this payload is passed over and not read into memory, so its
    // size sets no limit.
    if (m_current.unStream == 0xFFFF)
        return SeekRelative(kSkipUnknown, m_current.ulPayload);
    // A packet too large to read is damage, not the end of the data: the streams that played
    // up to it would otherwise end as if the file were whole.
    if (m_current.ulPayload > kMaxPayload) {
        ReportCorrupt();
        return HandleBadRead();
    }
    // The packet that reaches the window's end lies outside the window. Its header is dropped, and
    // what was queued can now be sent, latest first.
    if (Reverse() && !m_bWindowReached && ReverseWindowReachedBy(m_current.ulOffset, m_current.ulTime)) {
        m_state = kIdle;
        return Process();
    }
    Stream& stream = m_streams[m_current.unStream];
    const bool bKey = (m_current.unFlags & KD_KEY_FRAME_FLAG) != 0;
    bool bSkip = false;
    // In key-frame-only mode an audio packet also needs a release. FillOnePacket grants it to the
    // audio streams with a video key frame and TakePacket uses it up, so one release lets at most
    // one packet of an audio stream through.
    if (bKey) {
        stream.bSkipUntilKeyFrame = false;
        bSkip = m_bKeyFrameOnly && stream.kind == kAudioStream && !stream.bAudioReleased;
    } else {
        bSkip = m_bKeyFrameOnly || stream.bSkipUntilKeyFrame;
    }
    if (bSkip) {
        // The skipped packet is still reported to the index table, though it never reaches a
        // queue.
        if (m_pIndexTable)
            m_pIndexTable->UpdateTimeRange(m_current.unStream, m_current.ulTime);
        return SeekRelative(kSkipKeyFrameMode, m_current.ulPayload);
    }
    // With no payload there is nothing to read; the packet goes on without a buffer and
    // FillOnePacket marks it as lost.
    if (m_current.ulPayload == 0)
        return TakePacket(nullptr);
    ReadBytes(kReadPayload, m_current.ulPayload);
}

void CInterleavedStreams::PayloadRead(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status) || !pBuffer || pBuffer->GetSize() != m_current.ulPayload) {
        ReportCorrupt();
        return HandleBadRead();
    }
    TakePacket(pBuffer);
}

// Jumps over data that no stream can use yet, to the nearest recorded key frame ahead.
// kSkipUnknown is used because its continuation reads a packet header. False means that no record
// lies ahead, and the caller reads on in place.
bool CInterleavedStreams::MoveToWaitingKeyFrame()
{
    const uint32_t ulHere = uint32_t(m_pRIFFReader->GetOffset());
    uint32_t ulBest = 0xFFFFFFFF;
    for (const Stream& s : m_streams)
        if (s.bWaitingForKeyFrame && s.seek.bValid && s.seek.ulOffset > ulHere)
            ulBest = std::min(ulBest, s.seek.ulOffset);
    if (ulBest == 0xFFFFFFFF)
        return false;
    SeekAbsolute(kSkipUnknown, ulBest);
    return true;
}

void CInterleavedStreams::TakePacket(IQZBuffer* pBuffer)
{
    Stream& stream = m_streams[m_current.unStream];
    const bool bKey = (m_current.unFlags & KD_KEY_FRAME_FLAG) != 0;
    // After a seek, packets are dropped until a key frame at or after the stream's own record.
    // With video recorded at 4000 and audio at 4500, reading starts early enough for both, and
    // audio packets before 4500 are dropped.
    if (stream.bWaitingForKeyFrame) {
        if (bKey && (!stream.seek.bValid || m_current.ulTime >= stream.seek.ulTime)) {
            stream.bWaitingForKeyFrame = false;
        } else {
            // A jump would lose packets to any stream that has already started, so those must all
            // be waiting; event streams are left out of this test.
            const bool bAllWait = std::all_of(m_streams.begin(), m_streams.end(), [](const Stream& s) {
                return s.bWaitingForKeyFrame || s.kind == kEventStream;
            });
            if (stream.seek.bValid && bAllWait && MoveToWaitingKeyFrame())
                return;
            return ReadNextHeader();
        }
    }
    IQZPacket* pPacket = nullptr;
    if (!m_pClassFactory ||
        QZ_FAILED(m_pClassFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pPacket))) || !pPacket) {
        MakeDone(m_current.unStream);
        m_state = kIdle;
        return;
    }
    // Uses up the release that let this audio packet through; the next one needs another video key
    // frame.
    if (m_bKeyFrameOnly && stream.kind == kAudioStream)
        stream.bAudioReleased = false;
    FillOnePacket(pPacket, pBuffer);
    pPacket->Release();
    // FillOnePacket may end a stream and so call out. If that closed the reader, there is nothing
    // to continue.
    if (!m_streams.empty())
        ContinueAfterFill();
}

void CInterleavedStreams::FillOnePacket(IQZPacket* pPacket, IQZBuffer* pBuffer)
{
    const uint16_t unIndex = m_current.unStream;
    Stream& stream = m_streams[unIndex];
    const bool bKey = (m_current.unFlags & KD_KEY_FRAME_FLAG) != 0;
    uint32_t t = m_current.ulTime;
    // p and r are the time and rule of the packet queued last or, with an empty queue, of the one
    // delivered last. The choices below depend on what changed since.
    const uint32_t p = stream.queue.Empty() ? stream.ulLastTime : stream.queue.Tail()->GetTime();
    const uint16_t r = stream.queue.Empty() ? stream.unLastRule : stream.queue.Tail()->GetASMRuleNumber();
    uint8_t flags = bKey ? 3 : 2;
    uint16_t rule = bKey ? 0 : 1;
    IQZBuffer* pShifted = nullptr;
    switch (stream.kind) {
    case kVideoStream:
        // With a base of 0 nothing needs shifting. The shifted copy gets room for twice the input,
        // on the stack up to 4096 bytes, so packets of up to 2048 bytes need no heap. If shifting
        // fails, the packet goes on with its original bytes.
        if (m_ulTimeBase && pBuffer && HasInternalTimestamps(pBuffer->GetBuffer(), pBuffer->GetSize())) {
            const uint32_t ulCapacity = 2 * pBuffer->GetSize();
            uint8_t stackArea[kInterleavedStackArea];
            std::unique_ptr<uint8_t[]> heapArea;
            uint8_t* pDest = stackArea;
            if (ulCapacity > sizeof stackArea) {
                heapArea.reset(new uint8_t[ulCapacity]);
                pDest = heapArea.get();
            }
            uint32_t ulOut = 0;
            if (QZ_SUCCEEDED(OffsetInternalTimestamps(pBuffer->GetBuffer(), pBuffer->GetSize(), t, m_ulTimeBase, false,
                                                      pDest, ulCapacity, ulOut)) &&
                ulOut <= ulCapacity &&
                QZ_SUCCEEDED(m_pClassFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&pShifted))) &&
                pShifted) {
                pShifted->Set(pDest, ulOut);
                pBuffer = pShifted;
            }
        }
        t -= m_ulTimeBase;
        // A changed subscription waits for a new time, so that packets sharing one time are
        // handled alike. 1 takes key frames only, 2 takes everything, and 3 also doubles each rule
        // 0 packet under rule 2.
        if (t != p) {
            switch (stream.unPendingSubscription) {
            case 1:
                stream.bDeliverAll = false;
                stream.bDuplicateKeyFrames = false;
                break;
            case 2:
                stream.bDeliverAll = true;
                stream.bDuplicateKeyFrames = false;
                break;
            case 3:
                stream.bDeliverAll = true;
                stream.bDuplicateKeyFrames = true;
                break;
            default:
                break;
            }
            stream.unPendingSubscription = 0;
        }
        // A repeated time gets 0; a new time gets 3 for a key packet or after rule 0 or 2,
        // otherwise 2. Two key packets at 4000 followed by other packets at 4040 and 4080 get 3,
        // 0, 3 and 2 when everything is delivered.
        flags = t == p ? 0 : (r == 0 || bKey || r == 2) ? 3 : 2;
        // When not everything is wanted, SendNextPacket lets only rule 2 through, so key frames
        // take that number and the rest keep rule 1 and are dropped.
        rule = stream.bDeliverAll ? (bKey ? 0 : 1) : (bKey ? 2 : 1);
        if (m_bKeyFrameOnly && bKey)
            for (Stream& other : m_streams)
                if (other.kind == kAudioStream)
                    other.bAudioReleased = true;
        break;
    case kAudioStream:
        t -= m_ulTimeBase;
        flags = (r == 0 || bKey) ? 3 : 2;
        break;
    case kGenericStream:
        if (m_ulFileVersion == 1) {
            rule = m_current.unRule;
            // The pending rules are copied, not moved, so later changes build on them, and they
            // too take effect at a new time. Without current rules every packet passes; with them
            // rule 10 is looked up at byte 1, bit 2.
            if (t != p && stream.pPendingRules)
                stream.pCurrentRules = std::make_unique<std::array<uint8_t, 32>>(*stream.pPendingRules);
            if (stream.pCurrentRules && !((*stream.pCurrentRules)[rule / 8] & (1u << (rule % 8)))) {
                QZReleaseAndNull(pShifted);
                return;
            }
        }
        break;
    case kEventStream:
        break;
    }
    // The index holds the file's own times, the scale seek targets are given in.
    if (m_pIndexTable) {
        if (bKey)
            m_pIndexTable->SetIndex(unIndex, m_current.ulTime, m_current.ulOffset, nullptr);
        else
            m_pIndexTable->UpdateTimeRange(unIndex, m_current.ulTime);
    }
    if (!pBuffer)
        pPacket->SetAsLost();
    pPacket->Set(pBuffer, t, unIndex, flags, rule);
    stream.queue.AddTail(pPacket, pBuffer ? pBuffer->GetSize() : 0);
    // The twin has the same buffer, time and flags as the first packet and differs only in its
    // rule.
    if (stream.bDuplicateKeyFrames && rule == 0) {
        IQZPacket* pTwin = nullptr;
        if (QZ_SUCCEEDED(m_pClassFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pTwin))) && pTwin) {
            pTwin->Set(pBuffer, t, unIndex, flags, 2);
            stream.queue.AddTail(pTwin, pBuffer ? pBuffer->GetSize() : 0);
            pTwin->Release();
        } else {
            MakeDone(unIndex);
        }
    }
    QZReleaseAndNull(pShifted);
}

void CInterleavedStreams::ContinueAfterFill()
{
    // Forwards, reading goes on until the queues hold enough or every unfinished stream has a
    // packet. Backwards the whole window is queued before anything is sent, because its last
    // packet goes out first.
    m_state = kIdle;
    if (Reverse()) {
        if (!m_bWindowReached)
            return ReadNextHeader();
        return Process();
    }
    if (QueuedCount() < m_ulFillThreshold && !AllDoneOrQueued())
        return ReadNextHeader();
    Process();
}

void CInterleavedStreams::MakeDone(uint16_t unStream)
{
    Stream& stream = m_streams[unStream];
    // A stream without an open request hears of its end at its next GetPacket. With one, the
    // request is cleared before the call out, so it is answered only once.
    stream.bDone = true;
    if (stream.bRequested) {
        stream.bRequested = false;
        if (m_pFormatResponse)
            m_pFormatResponse->StreamDone(unStream);
    }
}

// Ends reading until Seek clears m_bBadRead, both for damage and for the normal end of the data.
// What is already queued is still delivered.
void CInterleavedStreams::HandleBadRead()
{
    InterleavedSelfHold hold(this);
    m_state = kIdle;
    m_bBadRead = true;
    for (Stream& stream : m_streams)
        stream.bWaitingForKeyFrame = false;
    DeliverLoop();
    if (m_streams.empty())
        return;
    const bool bAllDoneOrAsked = AllDoneOrRequested();
    for (uint16_t i = 0; i < m_streams.size(); ++i) {
        if (m_streams.empty())
            return;
        Stream& stream = m_streams[i];
        // A stream with packets left stays open while some other stream has yet to ask, and
        // GetPacket drains it later. If all have asked and delivery still stopped, nothing can
        // move any more, so all are ended.
        if (!stream.bDone && (bAllDoneOrAsked || stream.queue.Empty()))
            MakeDone(i);
    }
}

// ---- modes and subscriptions ----

void CInterleavedStreams::SetKeyFrameOnlyModeFlag(bool bOn)
{
    // A change in either direction makes each stream wait for a key frame; HeaderRead lifts the
    // wait when that stream's next one arrives.
    if (bOn != m_bKeyFrameOnly)
        for (Stream& stream : m_streams)
            stream.bSkipUntilKeyFrame = true;
    m_bKeyFrameOnly = bOn;
}

void CInterleavedStreams::SetVelocity(int32_t lVelocity)
{
    m_lVelocity = lVelocity;
}

QZRESULT CInterleavedStreams::Subscribe(uint16_t unStream, uint16_t unRule)
{
    if (unStream >= m_streams.size())
        return QZR_UNEXPECTED;
    Stream& stream = m_streams[unStream];
    switch (stream.kind) {
    case kVideoStream:
        // Two subscriptions add up in either order: rule 0 gives 2 and rule 2 after it gives 3,
        // while rule 2 first gives 1 and rule 0 then gives 3. FillOnePacket applies the result at
        // the next new time.
        if (unRule == 2)
            stream.unPendingSubscription = stream.unPendingSubscription == 2 ? 3 : 1;
        else
            stream.unPendingSubscription = stream.unPendingSubscription == 1 ? 3 : 2;
        return QZR_OK;
    case kGenericStream:
        // The rule mask has 32 bytes, one bit for each of 256 rules, so a higher number would fall
        // outside it.
        if (unRule >= 256)
            return QZR_FAIL;
        SubscribeGenericRule(stream, unRule, true);
        return QZR_OK;
    default:
        return QZR_OK;
    }
}

QZRESULT CInterleavedStreams::Unsubscribe(uint16_t unStream, uint16_t unRule)
{
    if (unStream >= m_streams.size())
        return QZR_UNEXPECTED;
    Stream& stream = m_streams[unStream];
    // For other kinds of stream the call succeeds without any effect.
    if (stream.kind != kGenericStream)
        return QZR_OK;
    if (unRule >= 256)
        return QZR_FAIL;
    SubscribeGenericRule(stream, unRule, false);
    return QZR_OK;
}

void CInterleavedStreams::SubscribeGenericRule(Stream& stream, uint16_t unRule, bool bOn)
{
    // The first change starts from the rules in force or from an empty mask. A stream without
    // rules passes every packet, so its first subscription narrows it to that one rule. Rule 10 is
    // the bit of value 4 in byte 1.
    if (!stream.pPendingRules)
        stream.pPendingRules = stream.pCurrentRules ? std::make_unique<std::array<uint8_t, 32>>(*stream.pCurrentRules)
                                                    : std::make_unique<std::array<uint8_t, 32>>();
    uint8_t& byte = (*stream.pPendingRules)[unRule / 8];
    const uint8_t bit = uint8_t(1u << (unRule % 8));
    byte = bOn ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

// ---- seeking ----

bool CInterleavedStreams::AnySeekRecord() const
{
    return std::any_of(m_streams.begin(), m_streams.end(), [](const Stream& s) { return s.seek.bValid; });
}

QZRESULT CInterleavedStreams::Seek(uint16_t, uint32_t ulTime)
{
    InterleavedSelfHold hold(this);
    // Drops queued packets and open requests alike, so each stream has to ask again after a seek.
    for (Stream& stream : m_streams) {
        stream.queue.RemoveAll();
        stream.bRequested = stream.bDone = stream.bSkipUntilKeyFrame = stream.bAudioReleased = false;
        stream.bWaitingForKeyFrame = false;
        stream.seek = SeekRecord();
        stream.ulLastTime = 0xFFFFFFFF;
    }
    m_bBadRead = false;
    m_bWindowReached = m_bWindowUseTime = m_bStepBack = false;
    // Index entries and packet headers carry the file's own times, so the base is added back:
    // 10000 with a base of 2000 looks for 12000.
    m_ulSeekTarget = ulTime + m_ulTimeBase;
    uint32_t ulOffset = 0;
    uint32_t ulFound = 0;
    const QZRESULT found = SearchIndexTable(ulOffset, ulFound);
    // The index table comes first, then the file's index chain, which is not used for time 0, then
    // the last point the table knows. A scan from the start of the data is the last resort.
    if (found == QZR_OK) {
        SeekAbsolute(kSeekScanSkip, ulOffset);
    } else if (m_ulIndexOffset && ulTime != 0) {
        // The chain is followed until every stream has a record, so records left by the table
        // would end it too early.
        for (Stream& stream : m_streams)
            stream.seek = SeekRecord();
        m_visitedIndexOffsets.clear();
        StartIndexChain(m_ulIndexOffset);
    } else if (found == QZR_AT_END) {
        SeekAbsolute(kSeekScanSkip, ulOffset);
    } else {
        SearchData();
    }
    return QZR_OK;
}

// Besides its results this sets the seek record of each stream the table can answer for. It
// returns the furthest offset, from which the caller scans on towards the target; one covered
// stream is enough for QZR_OK.
QZRESULT CInterleavedStreams::SearchIndexTable(uint32_t& ulOffset, uint32_t& ulTime)
{
    ulOffset = ulTime = 0;
    if (!m_pIndexTable)
        return QZR_FAIL;
    bool bCovered = false;
    bool bAtEnd = false;
    for (uint16_t i = 0; i < m_streams.size(); ++i) {
        uint32_t t = m_ulSeekTarget;
        uint32_t offset = 0;
        const QZRESULT res = m_pIndexTable->GetIndex(i, t, offset, nullptr);
        if (QZ_FAILED(res))
            continue;
        m_streams[i].seek = {true, t, offset};
        bCovered |= res == QZR_OK;
        bAtEnd |= res == QZR_AT_END;
        ulOffset = std::max(ulOffset, offset);
        ulTime = std::max(ulTime, t);
    }
    return bCovered ? QZR_OK : bAtEnd ? QZR_AT_END : QZR_FAIL;
}

// Finds the data chunk and from there scans packet headers from its start, which needs no index at
// all.
void CInterleavedStreams::SearchData()
{
    m_state = kFindData;
    if (!m_pRIFFReader || QZ_FAILED(m_pRIFFReader->FindChunk(KD_DATA_ID, false)))
        SeekFinished(QZR_FAIL);
}

void CInterleavedStreams::StartIndexChain(uint32_t ulOffset)
{
    m_visitedIndexOffsets.insert(ulOffset);
    SeekAbsolute(kSeekToIndex, ulOffset);
}

// A chunk that cannot be read, or that is no index, leaves the records gathered so far to decide.
// With none, the first case fails the seek and the second falls back to scanning the data.
void CInterleavedStreams::IndexHeaderRead(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status) || !pBuffer || pBuffer->GetSize() != KD_INDEX_HEADER_SIZE) {
        if (AnySeekRecord())
            return FindFirstKeyframe();
        return SeekFinished(QZR_FAIL);
    }
    m_indexHeader = IndexHeader();
    if (!m_indexHeader.unpack(pBuffer->GetBuffer(), KD_INDEX_HEADER_SIZE) || m_indexHeader.object_id != KD_INDX_ID ||
        m_indexHeader.object_version != 0) {
        if (AnySeekRecord())
            return FindFirstKeyframe();
        return SearchData();
    }
    m_unIndexStream = StreamIndex(m_indexHeader.stream_number);
    m_ulIndexRecordsLeft = m_indexHeader.num_indices;
    // An empty chunk, or one for a stream that is not read, still counts for its link to the next
    // chunk.
    if (m_ulIndexRecordsLeft == 0 || m_unIndexStream == 0xFFFF)
        return AfterIndexChunk();
    ReadBytes(kReadIndexRecord, KD_INDEX_RECORD_SIZE);
}

void CInterleavedStreams::IndexRecordRead(QZRESULT status, IQZBuffer* pBuffer)
{
    IndexRecord record;
    if (QZ_FAILED(status) || !pBuffer || pBuffer->GetSize() != KD_INDEX_RECORD_SIZE ||
        !record.unpack(pBuffer->GetBuffer(), KD_INDEX_RECORD_SIZE) || record.object_version != 0)
        return SeekFinished(QZR_FAIL);
    Stream& stream = m_streams[m_unIndexStream];
    if (m_pIndexTable)
        m_pIndexTable->SetIndex(m_unIndexStream, record.timestamp, record.offset, nullptr);
    bool bEnd = --m_ulIndexRecordsLeft == 0;
    // Records before the target count and, playing forwards, one exactly at it: a key frame at
    // the target is where the stream starts.
    const bool bAtTarget = record.timestamp == m_ulSeekTarget && !Reverse();
    // This relies on records in rising time order. With records at 0, 4000, 5000 and 6000, a
    // target of 5000 gives 5000 forwards and 4000 backwards, and a target of 4500 gives 4000 both
    // ways.
    if (record.timestamp < m_ulSeekTarget || bAtTarget) {
        stream.seek = {true, record.timestamp, record.offset};
        bEnd = bEnd || bAtTarget;
    } else {
        // The stream's first record already lies past the target, so it is the earliest place to
        // start: a target of 1000 with a first record at 3000 gives 3000.
        if (!stream.seek.bValid)
            stream.seek = {true, record.timestamp, record.offset};
        bEnd = true;
    }
    if (!bEnd)
        return ReadBytes(kReadIndexRecord, KD_INDEX_RECORD_SIZE);
    AfterIndexChunk();
}

void CInterleavedStreams::AfterIndexChunk()
{
    // A chunk serves one stream, so the chain is followed until each stream has a record or no
    // link is left.
    const bool bAllHave = std::all_of(m_streams.begin(), m_streams.end(), [](const Stream& s) { return s.seek.bValid; });
    const uint32_t ulNext = m_indexHeader.next_index_header;
    if (bAllHave || ulNext == 0)
        return FindFirstKeyframe();
    // A chain that points back at a chunk read before would never end.
    if (m_visitedIndexOffsets.count(ulNext))
        return SeekFinished(QZR_FAIL);
    StartIndexChain(ulNext);
}

void CInterleavedStreams::SeekScanHeaderRead(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status))
        return SeekFinished(QZR_FAIL);
    PacketHeader header;
    // The end of the data (a short read or the bytes of the next chunk) ends the scan.
    if (!pBuffer || pBuffer->GetSize() != KD_PACKET_HEADER_SIZE ||
        !header.unpack(pBuffer->GetBuffer(), KD_PACKET_HEADER_SIZE) || header.object_version != 0 ||
        header.length < KD_PACKET_HEADER_SIZE)
        return FindFirstKeyframe();
    // Playing forwards, a key frame exactly at the target is where its stream starts: the scan
    // ends past it. Playing backwards the target ends the stretch and is not part of it.
    if (header.timestamp > m_ulSeekTarget ||
        (header.timestamp == m_ulSeekTarget && (Reverse() || !(header.flags & KD_KEY_FRAME_FLAG))))
        return FindFirstKeyframe();
    const uint16_t unIndex = StreamIndex(header.stream_number);
    if (unIndex == 0xFFFF)
        return SeekRelative(kSeekScanSkip, header.length - KD_PACKET_HEADER_SIZE);
    Stream& stream = m_streams[unIndex];
    const uint32_t ulOffset = uint32_t(m_pRIFFReader->GetOffset() - KD_PACKET_HEADER_SIZE);
    // Later key frames replace earlier ones, so each stream ends up with its last one before the
    // target, or at it when playing forwards. Payloads are skipped, not read.
    if ((header.flags & KD_KEY_FRAME_FLAG) && (!stream.seek.bValid || header.timestamp > stream.seek.ulTime)) {
        stream.seek = {true, header.timestamp, ulOffset};
        if (m_pIndexTable)
            m_pIndexTable->SetIndex(unIndex, header.timestamp, ulOffset, nullptr);
    } else if (m_pIndexTable) {
        m_pIndexTable->UpdateTimeRange(unIndex, header.timestamp);
    }
    SeekRelative(kSeekScanSkip, header.length - KD_PACKET_HEADER_SIZE);
}

void CInterleavedStreams::FindFirstKeyframe()
{
    for (Stream& stream : m_streams)
        stream.bWaitingForKeyFrame = true;
    // Reading starts at the lowest recorded offset so that no stream's start is missed: records at
    // 9000 and 12000 start at 9000. Without any record it starts at the first packet of the data.
    uint32_t ulOffset = 0xFFFFFFFF;
    uint32_t ulTime = 0;
    for (const Stream& stream : m_streams)
        if (stream.seek.bValid && stream.seek.ulOffset < ulOffset) {
            ulOffset = stream.seek.ulOffset;
            ulTime = stream.seek.ulTime;
        }
    if (ulOffset == 0xFFFFFFFF) {
        ulOffset = m_ulDataOffset + KD_DATA_HEADER_SIZE;
        ulTime = 0;
    }
    // The first reverse window runs from this key frame to the target. No offset is known for its
    // end, so the end is judged by time; the windows StepBack makes are judged by offset.
    if (Reverse()) {
        m_ulWindowStartOffset = ulOffset;
        m_ulWindowStartTime = ulTime;
        m_ulWindowEndOffset = 0;
        m_ulWindowEndTime = m_ulSeekTarget;
        m_bWindowUseTime = true;
        m_bWindowReached = false;
    }
    SeekAbsolute(kSeekToKeyFrame, ulOffset);
}

void CInterleavedStreams::SeekFinished(QZRESULT status)
{
    InterleavedSelfHold hold(this);
    // Idle before SeekDone, so that a GetPacket made inside it can start reading at once. Requests
    // that came while the seek was running were only noted, and the check after the call starts
    // them.
    m_state = kIdle;
    if (m_pFormatResponse)
        m_pFormatResponse->SeekDone(status);
    if (QZ_SUCCEEDED(status) && m_state == kIdle && !m_streams.empty() && AllDoneOrRequested())
        Process();
}

// ---- reverse play ----

bool CInterleavedStreams::ReverseWindowReachedBy(uint32_t ulOffset, uint32_t ulTime)
{
    const bool bReached = m_bWindowUseTime ? ulTime >= m_ulWindowEndTime : ulOffset >= m_ulWindowEndOffset;
    if (bReached) {
        m_bWindowReached = true;
        // An empty window has no last packet whose removal would ask for the step back, so it is
        // asked for here.
        if (QueuedCount() == 0)
            m_bStepBack = true;
    }
    return bReached;
}

// Moves to the stretch before the one just played. If that began at time 8000 and offset 50000,
// the lookup for 7999 might give a key frame at 6000 and offset 38000, and the new window covers
// offsets 38000 up to 50000.
void CInterleavedStreams::StepBack()
{
    m_bStepBack = false;
    m_bWindowReached = false;
    // The file's start has been played: nothing lies before it.
    if (m_ulWindowStartTime == 0)
        return HandleBadRead();
    uint32_t t = m_ulWindowStartTime - 1;
    uint32_t ulOffset = 0;
    QZRESULT res = QZR_FAIL;
    // Key frames of the last video stream set the windows. Otherwise SearchIndexTable answers; it
    // reads its target from m_ulSeekTarget, which is therefore lent to it and put back.
    if (m_pIndexTable && m_unLastVideo < m_streams.size()) {
        res = m_pIndexTable->GetIndex(m_unLastVideo, t, ulOffset, nullptr);
    } else {
        const uint32_t ulSaved = m_ulSeekTarget;
        m_ulSeekTarget = t;
        res = SearchIndexTable(ulOffset, t);
        m_ulSeekTarget = ulSaved;
    }
    // An offset that is not earlier would play the same stretch again without end. Without an
    // index table the lookup fails too, so reverse play then ends after its first window.
    if (QZ_FAILED(res) || ulOffset >= m_ulWindowStartOffset)
        return HandleBadRead();
    m_ulWindowEndOffset = m_ulWindowStartOffset;
    m_ulWindowEndTime = m_ulWindowStartTime;
    m_ulWindowStartOffset = ulOffset;
    m_ulWindowStartTime = t;
    m_bWindowUseTime = false;
    for (Stream& stream : m_streams) {
        // The new window does not continue the one before. Its first packets have to count as a
        // new time, and 0xFFFF is neither 0 nor 2, the earlier rules that FillOnePacket tests for.
        stream.ulLastTime = 0xFFFFFFFF;
        stream.unLastRule = 0xFFFF;
    }
    SeekAbsolute(kReverseSeek, ulOffset);
}
