/*
 * Keeps a list of packet records for each stream and answers buffering queries from it. OnPacket
 * appends the time, size and sequence number, while OnTransportTime moves each stream's playing
 * point; records at or before that point leave later, when the next packet or query calls
 * DropPlayed. Init must succeed before InitStream, and packets count only for streams set up by
 * InitStream. The streams share one time offset and one live flag. After Close, Init is needed
 * again.
 */
#include "framework/runtime/source_buffer_stats.h"

#include <new>

namespace {

constexpr uint64_t kWrap = 0xFFFFFFFFull;
constexpr uint32_t kWrapFall = 0x30000000;
constexpr uint32_t kNoSequence = 0xFFFF;

// Counts a wrap when the time falls by kWrapFall or more, then remembers it.
void TrackWraps(uint32_t ulTime, uint32_t& ulLast, uint32_t& ulWraps)
{
    // A smaller fall is taken as a time out of order: from 0x30000000 to 1 it is 0x2FFFFFFF and
    // adds no wrap, while from 0xFFFFFF00 to 100 it is 0xFFFFFE9C and adds one.
    if (ulTime < ulLast && ulLast - ulTime >= kWrapFall)
        ++ulWraps;
    ulLast = ulTime;
}

}  // namespace

QZStreamPktBufInfo::~QZStreamPktBufInfo() { Clear(); }

void QZStreamPktBufInfo::Clear()
{
    // The list holds untyped pointers, so the records have to be cast back and deleted one by one.
    while (!m_records.IsEmpty())
        delete static_cast<Record*>(m_records.RemoveHead());
    m_ulBufferedBytes = 0;
    m_bTransportKnown = false;
    m_ullTransportTime = 0;
    m_ulTransportWraps = 0;
    m_ulLastTransportTime = 0;
    m_ulPacketWraps = 0;
    m_ulLastPacketTime = 0;
    m_bNoPacketYet = true;
    m_ullHighest = 0;
}

bool QZStreamPktBufInfo::AddPacket(uint32_t ulTime, uint32_t ulSize, uint32_t ulSequence)
{
    // The wrap state is worked out on copies and written back only once the record is in the list,
    // so a packet that could not be stored does not shift the times of later ones.
    uint32_t wraps = m_ulPacketWraps;
    uint32_t last = m_ulLastPacketTime;
    TrackWraps(ulTime, last, wraps);
    // kWrap makes the product 64 bits wide. After one wrap, time 100 becomes 0xFFFFFFFF + 100 =
    // 0x100000063.
    uint64_t extended = wraps * kWrap + ulTime;
    auto* record = new (std::nothrow) Record{extended, ulSize, ulSequence};
    // Deleting null does nothing, so one branch serves both a failed allocation and a failed
    // append.
    if (!record || !m_records.AddTail(record)) {
        delete record;
        return false;
    }
    m_ulPacketWraps = wraps;
    m_ulLastPacketTime = last;
    // The first packet sets the highest time whatever its value; after that only a greater time
    // raises it.
    if (m_bNoPacketYet) {
        m_ullHighest = extended;
        m_bNoPacketYet = false;
    } else if (extended > m_ullHighest) {
        m_ullHighest = extended;
    }
    m_ulBufferedBytes += ulSize;
    DropPlayed();
    return true;
}

void QZStreamPktBufInfo::OnTransportTime(uint32_t ulTime, uint32_t ulOffset)
{
    // Wraps are followed even before the first packet, but the time itself is not stored then, so
    // nothing is dropped until a call arrives after that packet.
    TrackWraps(ulTime, m_ulLastTransportTime, m_ulTransportWraps);
    if (m_bNoPacketYet)
        return;
    m_bTransportKnown = true;
    m_ullTransportTime = static_cast<uint64_t>(ulTime) + ulOffset + m_ulTransportWraps * kWrap;
}

void QZStreamPktBufInfo::DropPlayed()
{
    if (!m_bTransportKnown)
        return;
    while (!m_records.IsEmpty()) {
        auto* record = static_cast<Record*>(m_records.GetHead());
        // Records stand in arrival order and the loop ends at the first one still ahead, so an
        // earlier time behind it waits until that one goes. A time equal to the transport time
        // counts as played.
        if (record->time > m_ullTransportTime)
            break;
        m_ulBufferedBytes -= record->size;
        delete static_cast<Record*>(m_records.RemoveHead());
    }
}

const QZStreamPktBufInfo::Record* QZStreamPktBufInfo::Oldest() const
{
    return m_records.IsEmpty() ? nullptr : static_cast<const Record*>(m_records.GetHead());
}

QZRESULT QZStreamPktBufInfo::GetBufferingStats(uint64_t& ullLowest, uint64_t& ullHighest, uint32_t& ulBytes)
{
    if (m_bNoPacketYet)
        return QZR_NO_DATA;
    DropPlayed();
    const Record* oldest = Oldest();
    // With every record played the range shrinks to one point: once 1000, 2000 and 3000 are
    // passed, both ends are 3000.
    ullLowest = oldest ? oldest->time : m_ullHighest;
    ullHighest = m_ullHighest;
    ulBytes = m_ulBufferedBytes;
    return QZR_OK;
}

QZSourceBufferStats::~QZSourceBufferStats() { Close(); }

QZRESULT QZSourceBufferStats::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZSourceBufferingStats3),
        QZ_QI_ENTRY(IQZSourceBufferingStats3),
        QZ_QI_ENTRY(IQZTransportTimeSink),
        QZ_QI_ENTRY(IQZ3gppNADU),
    };
    return QIFind(entries, iid, out);
}

QZRESULT QZSourceBufferStats::Init(IUnknown* pObject)
{
    if (!pObject)
        return QZR_FAIL;
    IQZTransportTimeManager* manager = nullptr;
    if (QZ_FAILED(pObject->QueryInterface(IID_IQZTransportTimeManager, reinterpret_cast<void**>(&manager))) ||
        !manager)
        return QZR_FAIL;
    // Tried before m_pManager changes, so a refusal gives back the new reference and leaves the
    // object as it was. On success m_pManager keeps the reference from QueryInterface.
    if (QZ_FAILED(manager->AddSink(this))) {
        manager->Release();
        return QZR_FAIL;
    }
    QZReleaseAndNull(m_pManager);
    m_pManager = manager;
    return QZR_OK;
}

QZStreamPktBufInfo* QZSourceBufferStats::Stream(uint16_t unStreamNumber) const
{
    void* value = nullptr;
    if (!m_streams.Lookup(static_cast<int32_t>(unStreamNumber), value))
        return nullptr;
    return static_cast<QZStreamPktBufInfo*>(value);
}

QZRESULT QZSourceBufferStats::InitStream(uint16_t unStreamNumber, bool bLive)
{
    // m_pManager also serves as the mark of a successful Init; Close sets it back to null.
    if (!m_pManager)
        return QZR_FAIL;
    QZStreamPktBufInfo* stream = Stream(unStreamNumber);
    if (stream) {
        stream->Clear();
    } else {
        stream = new (std::nothrow) QZStreamPktBufInfo;
        if (!stream)
            return QZR_OUTOFMEMORY;
        m_streams.SetAt(static_cast<int32_t>(unStreamNumber), stream);
    }
    // One flag serves the whole source, so the latest call decides it.
    m_bLive = bLive;
    return QZR_OK;
}

void QZSourceBufferStats::OnPacket(IQZPacket* pPacket) { OnPacket(pPacket, kNoSequence); }

void QZSourceBufferStats::OnPacket(IQZPacket* pPacket, uint16_t unSequenceNumber)
{
    if (!pPacket)
        return;
    uint32_t time = pPacket->GetTime();
    // Done before the stream lookup, so a packet of an unknown stream can also be the first one.
    // On a live source its time becomes the offset: with a first packet at 5000, transport time 0
    // means 5000.
    if (m_bFirstPacket) {
        if (m_bLive)
            m_ulTimeOffset = time;
        m_bFirstPacket = false;
    }
    QZStreamPktBufInfo* stream = Stream(pPacket->GetStreamNumber());
    if (!stream)
        return;
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (!buffer)
        return;
    stream->AddPacket(time, buffer->GetSize(), unSequenceNumber);
    // Gives back the reference from GetBuffer; the record needs only the size.
    buffer->Release();
}

void QZSourceBufferStats::Reset()
{
    for (auto pos = m_streams.GetStartPosition(); pos;) {
        int32_t key = 0;
        void* value = nullptr;
        m_streams.GetNextAssoc(pos, key, value);
        static_cast<QZStreamPktBufInfo*>(value)->Clear();
    }
    // The streams stay in the map and m_bLive is kept, so packets can follow without InitStream,
    // and on a live source the next one sets the offset anew.
    m_bFirstPacket = true;
    m_ulTimeOffset = 0;
}

QZRESULT QZSourceBufferStats::Close()
{
    for (auto pos = m_streams.GetStartPosition(); pos;) {
        int32_t key = 0;
        void* value = nullptr;
        m_streams.GetNextAssoc(pos, key, value);
        delete static_cast<QZStreamPktBufInfo*>(value);
    }
    // The map still holds pointers to the deleted streams; emptying it lets a second Close find
    // none.
    m_streams.RemoveAll();
    if (m_pManager) {
        // RemoveSink may drop the last reference to this object, whose destructor calls Close
        // again. With the field already null that call does nothing more, and the local pointer
        // stays usable for the Release.
        IQZTransportTimeManager* manager = m_pManager;
        m_pManager = nullptr;
        manager->RemoveSink(this);
        manager->Release();
    }
    return QZR_OK;
}

QZRESULT QZSourceBufferStats::OnTransportTime(uint32_t ulCurrentTime)
{
    for (auto pos = m_streams.GetStartPosition(); pos;) {
        int32_t key = 0;
        void* value = nullptr;
        m_streams.GetNextAssoc(pos, key, value);
        static_cast<QZStreamPktBufInfo*>(value)->OnTransportTime(ulCurrentTime, m_ulTimeOffset);
    }
    return QZR_OK;
}

QZRESULT QZSourceBufferStats::GetCurrentBuffering(uint16_t unStreamNumber, uint32_t& ulLowestTimestamp,
                                                  uint32_t& ulHighestTimestamp, uint32_t& ulNumBytes, bool& bDone)
{
    if (!Stream(unStreamNumber))
        return QZR_INVALID_PARAMETER;
    // A known stream gets zeros, so this adds no bytes to the totals in GetTotalBuffering and
    // GetNADUInfo.
    ulLowestTimestamp = 0;
    ulHighestTimestamp = 0;
    ulNumBytes = 0;
    bDone = false;
    return QZR_OK;
}

QZRESULT QZSourceBufferStats::GetTotalBuffering(uint16_t unStreamNumber, uint32_t& ulLowestTimestamp,
                                                uint32_t& ulHighestTimestamp, uint32_t& ulNumBytes, bool& bDone)
{
    QZStreamPktBufInfo* stream = Stream(unStreamNumber);
    if (!stream)
        return QZR_INVALID_PARAMETER;
    uint64_t lowest = 0;
    uint64_t highest = 0;
    QZRESULT res = stream->GetBufferingStats(lowest, highest, ulNumBytes);
    // Set before the return below, so bDone is written even with QZR_NO_DATA, when the times and
    // bytes keep the caller's values.
    bDone = false;
    if (res != QZR_OK)
        return res;
    // Only the low 32 bits are reported: 0x100000063 becomes 99.
    ulLowestTimestamp = static_cast<uint32_t>(lowest);
    ulHighestTimestamp = static_cast<uint32_t>(highest);

    uint32_t currentLowest = 0;
    uint32_t currentHighest = 0;
    uint32_t currentBytes = 0;
    bool currentDone = false;
    if (QZ_FAILED(GetCurrentBuffering(unStreamNumber, currentLowest, currentHighest, currentBytes, currentDone)))
        return QZR_OK;
    if (static_cast<int32_t>(currentHighest - ulHighestTimestamp) >= 1)
        ulHighestTimestamp = currentHighest;
    ulNumBytes += currentBytes;
    bDone = currentDone;
    return QZR_OK;
}

QZRESULT QZSourceBufferStats::GetNADUInfo(uint16_t unStreamNumber, uint16_t& unPlayoutDelay, uint16_t& unNSN,
                                          uint16_t& unNUN, uint16_t& unFBS)
{
    QZStreamPktBufInfo* stream = Stream(unStreamNumber);
    if (!stream)
        return QZR_INVALID_PARAMETER;
    uint32_t currentLowest = 0;
    uint32_t currentHighest = 0;
    uint32_t extraBytes = 0;
    bool currentDone = false;
    QZRESULT res = GetCurrentBuffering(unStreamNumber, currentLowest, currentHighest, extraBytes, currentDone);
    if (QZ_FAILED(res))
        return res;
    // Played records must go first, so that the oldest one left lies after a known transport time
    // and the delay below cannot be negative.
    stream->DropPlayed();

    const QZStreamPktBufInfo::Record* oldest = stream->Oldest();
    // Returns before any output is written. Numbered packets behind an unnumbered one are not
    // reported until that one is played.
    if (oldest && oldest->sequence == kNoSequence)
        return QZR_FAIL;
    if (!oldest) {
        unPlayoutDelay = 0xFFFF;
        unNSN = 0;
        unNUN = 0;
        res = QZR_NO_DATA;
    } else {
        unNSN = static_cast<uint16_t>(oldest->sequence);
        unNUN = 0;
        uint32_t delay = static_cast<uint32_t>(oldest->time - stream->m_ullTransportTime);
        // 0xFFFF covers both an unknown transport time and a delay of 65535 or more. Otherwise a
        // packet at 1500 with transport time 1200 gives 300.
        unPlayoutDelay = !stream->m_bTransportKnown || delay >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(delay);
        res = QZR_OK;
    }

    uint64_t used = static_cast<uint64_t>(stream->m_ulBufferedBytes) + extraBytes;
    // Free space counts in units of 64 bytes, rounded down: 100000 - 24000 = 76000 gives 1187.
    // This test keeps the subtraction from going below zero. Up to 0x3FFFBF free bytes give at
    // most 0xFFFE; anything more is reported as 0xFFFF. It is filled in for an empty stream too.
    if (stream->m_ulNADUBufferSize <= used)
        unFBS = 0;
    else if (stream->m_ulNADUBufferSize - used > 0x3FFFBF)
        unFBS = 0xFFFF;
    else
        unFBS = static_cast<uint16_t>((stream->m_ulNADUBufferSize - used) >> 6);
    return res;
}

QZRESULT QZSourceBufferStats::SetNADUParameters(uint16_t unStreamNumber, uint32_t ulFrequency, uint32_t ulBufferSize)
{
    QZStreamPktBufInfo* stream = Stream(unStreamNumber);
    if (!stream)
        return QZR_INVALID_PARAMETER;
    // No value is refused; a buffer size of 0 makes GetNADUInfo report no free space.
    stream->m_ulNADUFrequency = ulFrequency;
    stream->m_ulNADUBufferSize = ulBufferSize;
    return QZR_OK;
}

QZRESULT QZSourceBufferStats::GetNADUFrequency(uint16_t unStreamNumber, uint32_t& ulFrequency)
{
    QZStreamPktBufInfo* stream = Stream(unStreamNumber);
    if (!stream)
        return QZR_INVALID_PARAMETER;
    ulFrequency = stream->m_ulNADUFrequency;
    return QZR_OK;
}

QZRESULT QZSourceBufferStats::GetNADUBufferSize(uint16_t unStreamNumber, uint32_t& ulBufferSize)
{
    QZStreamPktBufInfo* stream = Stream(unStreamNumber);
    if (!stream)
        return QZR_INVALID_PARAMETER;
    ulBufferSize = stream->m_ulNADUBufferSize;
    return QZR_OK;
}
