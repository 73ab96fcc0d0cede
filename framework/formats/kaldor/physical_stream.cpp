/*
 * Runs one file object through an asynchronous state machine: each step sets m_state, issues a
 * Seek or Read, and the callbacks InitDone, SeekDone and ReadDone use that state to choose the
 * next step or the answer to the logical stream. Opening seeks to the data header and reads it.
 * Positioning walks index chunks, then index records, then seeks to a packet; after that, packets
 * are read one after another as header and payload. Init has to come first, and GetPacket is taken
 * only in PSStateReady, while Seek replaces whatever is under way. A waiting m_unSwitchTarget
 * turns the next GetPacket or Seek into a stream switch.
 */
#include "framework/formats/kaldor/physical_stream.h"

#include "framework/formats/kaldor/interleaved_streams.h"
#include "framework/formats/kaldor/logical_stream.h"
#include "framework/runtime/qz_guids.h"

namespace {

// Keeps the reader alive until the method holding it returns. A callback into the logical stream
// or the file may drop the last outside reference while the method still has members to touch.
class PhysicalStreamHold {
public:
    explicit PhysicalStreamHold(CPhysicalStream* p) : m_p(p) { m_p->AddRef(); }
    ~PhysicalStreamHold() { m_p->Release(); }
    PhysicalStreamHold(const PhysicalStreamHold&) = delete;
    PhysicalStreamHold& operator=(const PhysicalStreamHold&) = delete;

private:
    CPhysicalStream* m_p;
};

// A failed step in one of these states is answered with StreamInitDone. ReadDone deals with
// PSStateClosing before it asks here.
bool PhysicalStateOpening(CPhysicalStream::PhysicalStreamState state)
{
    return state == CPhysicalStream::PSStateClosing || state == CPhysicalStream::PSStateInitPending ||
           state == CPhysicalStream::PSStateSeekData || state == CPhysicalStream::PSStateReadDataHeader;
}

// The steps of an index search up to the seek to its packet; their failures go to PositionFailed.
// States in neither group belong to reading packets, and a failure there ends the stream.
bool PhysicalStatePositioning(CPhysicalStream::PhysicalStreamState state)
{
    return state == CPhysicalStream::PSStateSeekIndex || state == CPhysicalStream::PSStateReadIndexHeader ||
           state == CPhysicalStream::PSStateReadIndexRecord || state == CPhysicalStream::PSStateSeekPacket;
}

}  // namespace

// 0xFFFF stands for no waiting switch. Starting with a real target makes the first GetPacket or
// Seek go through DoStreamSwitch, which also maps the physical stream to the logical one.
CPhysicalStream::CPhysicalStream(uint16_t unIndex) : m_unSwitchTarget(unIndex) {}

CPhysicalStream::~CPhysicalStream()
{
    if (m_pFileObject) {
        m_pFileObject->Close();
        QZReleaseAndNull(m_pFileObject);
    }
    QZReleaseAndNull(m_pErrorMessages);
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pContext);
}

QZRESULT CPhysicalStream::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse),
                                        QZ_QI_ENTRY(IQZThreadSafeMethods)};
    return QIFind(entries, iid, out);
}

QZRESULT CPhysicalStream::Init(uint16_t unIndex, uint16_t unStreamNumber, IUnknown* pContext, CLogicalStream* pLogical,
                               IQZFileObject* pFileObject, uint32_t ulDataOffset, uint32_t ulIndexOffset)
{
    // A reader that already holds a file or is busy is refused before any member changes, as is a
    // null file or context.
    if (m_state != PSStateReady || m_pFileObject || !pFileObject || !pContext)
        return QZR_UNEXPECTED;
    PhysicalStreamHold hold(this);
    // The file and the context are held by reference until CloseDone or the destructor. The
    // logical stream is a plain pointer, so its owner has to call Detach or close the reader
    // before it goes away.
    pFileObject->AddRef();
    m_pFileObject = pFileObject;
    pContext->AddRef();
    m_pContext = pContext;
    m_pLogicalStream = pLogical;
    // A context without a class factory does not fail the open. It shows at the first packet,
    // where DeliverPacket ends the stream.
    pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pClassFactory));
    void* pMessages = nullptr;
    if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZErrorMessages, &pMessages)))
        m_pErrorMessages = static_cast<IQZErrorMessages*>(pMessages);
    m_unCallbackIndex = unIndex;
    m_unStreamNumber = unStreamNumber;
    m_ulDataOffset = ulDataOffset;
    m_ulIndexOffset = ulIndexOffset;
    // Set before the call because the file may answer InitDone from inside Init, and InitDone
    // accepts no other state.
    m_state = PSStateInitPending;
    QZRESULT res = m_pFileObject->Init(IQZFileObject::kRead | IQZFileObject::kBinary, this);
    // The state is put back only if InitDone has not run meanwhile; otherwise a state it set would
    // be lost.
    if (QZ_FAILED(res) && m_state == PSStateInitPending)
        m_state = PSStateReady;
    return res;
}

void CPhysicalStream::ReadBytes(PhysicalStreamState next, uint32_t ulCount)
{
    // The state goes first because the file may answer from inside Read. A refused read is fed to
    // ReadDone as a failure, so callers need no check of their own and the state passed as next
    // decides who hears of it.
    m_state = next;
    if (!m_pFileObject || QZ_FAILED(m_pFileObject->Read(ulCount)))
        ReadDone(QZR_FAIL, nullptr);
}

void CPhysicalStream::SeekTo(PhysicalStreamState next, uint32_t ulOffset, bool bRelative)
{
    // Works as ReadBytes does: a refused seek ends in SeekDone with the new state, so a refused
    // PSStateSeekIndex, for instance, arrives at PositionFailed.
    m_state = next;
    if (!m_pFileObject || QZ_FAILED(m_pFileObject->Seek(ulOffset, bRelative)))
        SeekDone(QZR_FAIL);
}

QZRESULT CPhysicalStream::InitDone(QZRESULT status)
{
    PhysicalStreamHold hold(this);
    if (m_state != PSStateInitPending) {
        m_state = PSStateReady;
        return QZR_UNEXPECTED;
    }
    if (QZ_FAILED(status)) {
        m_state = PSStateReady;
        if (m_pLogicalStream)
            m_pLogicalStream->StreamInitDone(m_unCallbackIndex, status);
        return QZR_OK;
    }
    // Success is not reported yet. The logical stream hears StreamInitDone after the data header
    // has been read.
    SeekTo(PSStateSeekData, m_ulDataOffset, false);
    return QZR_OK;
}

void CPhysicalStream::PositionFailed(QZRESULT status)
{
    // The state and the wanted flag are settled before the callback, since the logical stream may
    // start its next request from inside it. StreamDone carries no status, so a packet request
    // does not learn the reason.
    m_state = PSStateReady;
    if (!m_pLogicalStream)
        return;
    if (m_bPacketWanted) {
        m_bPacketWanted = false;
        m_pLogicalStream->StreamDone(m_unCallbackIndex);
    } else {
        m_pLogicalStream->StreamSeekDone(m_unCallbackIndex, status);
    }
}

void CPhysicalStream::EndOfStream()
{
    // Ready comes before the callback so that a Seek or GetPacket made from inside StreamDone is
    // accepted and its state is not overwritten afterwards.
    m_state = PSStateReady;
    if (m_pLogicalStream)
        m_pLogicalStream->StreamDone(m_unCallbackIndex);
}

QZRESULT CPhysicalStream::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    PhysicalStreamHold hold(this);
    // Seek sets this flag when it replaces a pending read. The cancelled answer belongs to the
    // dropped request and has to leave m_state alone, which by now describes the new search. The
    // flag swallows one answer.
    if (status == QZR_CANCELLED && m_bIgnoreCancelledRead) {
        m_bIgnoreCancelledRead = false;
        return QZR_OK;
    }
    const PhysicalStreamState state = m_state;
    if (QZ_FAILED(status)) {
        // Closing may fail a read still under way. It gets no answer of its own, because CloseDone
        // reports the end of the reader.
        if (state == PSStateClosing)
            return QZR_OK;
        m_state = PSStateReady;
        if (PhysicalStateOpening(state)) {
            if (m_pLogicalStream)
                m_pLogicalStream->StreamInitDone(m_unCallbackIndex, status);
        } else if (PhysicalStatePositioning(state)) {
            PositionFailed(status);
        } else {
            EndOfStream();
        }
        return QZR_OK;
    }
    // A missing buffer counts as 0 bytes, so the length checks below treat it as a short read.
    const uint8_t* p = pBuffer ? pBuffer->GetBuffer() : nullptr;
    const uint32_t n = pBuffer ? pBuffer->GetSize() : 0;
    switch (state) {
    case PSStateReadDataHeader:
        m_state = PSStateReady;
        m_dataHeader.unpack(p, n);
        if (m_pLogicalStream)
            m_pLogicalStream->StreamInitDone(m_unCallbackIndex, QZR_OK);
        return QZR_OK;
    case PSStateReadPacketHeader: {
        // A short header is the end of the data.
        if (n < KD_PACKET_HEADER1_SIZE) {
            EndOfStream();
            return QZR_OK;
        }
        PacketHeader1 header;
        header.unpack(p, n);
        PacketHeaderRead(header);
        return QZR_OK;
    }
    case PSStateReadPayload:
        // A payload cut off by the end of the file is dropped whole rather than delivered in part.
        if (n < m_ulPayloadLength) {
            EndOfStream();
            return QZR_OK;
        }
        PayloadRead(pBuffer);
        return QZR_OK;
    case PSStateReadIndexHeader: {
        IndexHeader header;
        // The length is tested first so that unpack is not asked to read a short chunk.
        const bool bRead = n >= KD_INDEX_HEADER_SIZE && header.unpack(p, n);
        if (bRead && header.object_id == KD_INDX_ID && header.object_version == 0) {
            if (header.stream_number == m_unReadStreamNumber) {
                m_ulIndexRecordsLeft = header.num_indices;
                if (m_ulIndexRecordsLeft == 0) {
                    PositionFailed(QZR_FAIL);
                    return QZR_OK;
                }
                // The records follow their header directly, so reading goes on without a seek.
                ReadBytes(PSStateReadIndexRecord, KD_INDEX_RECORD_SIZE);
                return QZR_OK;
            }
            if (header.next_index_header != 0) {
                // A chain that comes back to a chunk it passed would be walked for ever.
                if (!m_visitedIndexOffsets.insert(header.next_index_header).second) {
                    PositionFailed(QZR_FAIL);
                    return QZR_OK;
                }
                SeekTo(PSStateSeekIndex, header.next_index_header, false);
                return QZR_OK;
            }
        }
        // Reached for a short or unknown index header, and also when the chain ends with a next
        // offset of 0 before a chunk of the wanted stream was found. Both are reported as a
        // corrupt file.
        const char* pszName = nullptr;
        if (m_pFileObject)
            m_pFileObject->GetFilename(pszName);
        if (m_pErrorMessages) {
            const std::string text = std::string("Kaldor File Format: Corrupt Media File \"") + (pszName ? pszName : "") +
                                     "\". The file is unreadable.";
            m_pErrorMessages->Report(1, QZR_INVALID_FILE, 0, text.c_str(), nullptr);
        }
        PositionFailed(QZR_INVALID_FILE);
        return QZR_INVALID_FILE;
    }
    case PSStateReadIndexRecord: {
        IndexRecord record;
        if (n < KD_INDEX_RECORD_SIZE || !record.unpack(p, n) || record.object_version != 0) {
            PositionFailed(QZR_FAIL);
            return QZR_OK;
        }
        if (m_ulIndexRecordsLeft)
            --m_ulIndexRecordsLeft;
        // The last record counts as a match whatever its time, so a target past the end of the
        // index still gets a position.
        const bool bLast = m_ulIndexRecordsLeft == 0;
        const IndexRecord* pTaken = nullptr;
        // With records at 0, 5000 and 10000 and a target of 7000, the first two are passed and
        // 10000 stops the search. First-at-or-after takes 10000; the other rule takes the kept
        // record, 5000.
        if (m_bFirstAtOrAfter) {
            if (record.timestamp >= m_ulTargetTime || bLast)
                pTaken = &record;
        } else if (record.timestamp >= m_ulTargetTime || bLast) {
            // The last record before the target (also when the chain ends before it), else this one.
            pTaken = m_bHasPendingRecord ? &m_pendingIndexRecord : &record;
        }
        if (!pTaken) {
            // Copied by value because the local record is gone when the next one arrives in
            // another callback.
            m_pendingIndexRecord = record;
            m_bHasPendingRecord = true;
            ReadBytes(PSStateReadIndexRecord, KD_INDEX_RECORD_SIZE);
            return QZR_OK;
        }
        const uint32_t ulOffset = pTaken->offset;
        m_bHasPendingRecord = false;
        SeekTo(PSStateSeekPacket, ulOffset, false);
        return QZR_OK;
    }
    default:
        m_state = PSStateReady;
        return QZR_UNEXPECTED;
    }
}

void CPhysicalStream::PacketHeaderRead(PacketHeader1& header)
{
    if (!TakeHeader(header))
        return;
    m_state = PSStateReadPayload;
    // A packet of exactly the header size has a payload length of 0. It still asks for a read, so
    // it reaches PayloadRead by the same way as the others.
    ReadBytes(PSStateReadPayload, m_ulPayloadLength);
}

bool CPhysicalStream::TakeHeader(PacketHeader1& header)
{
    // Only version 1 packets belong to physical streams; a length below the header or a
    // payload above the cap is no packet of this stream either.
    if (header.object_version != 1 || header.length < KD_PACKET_HEADER1_SIZE ||
        header.length - KD_PACKET_HEADER1_SIZE > CInterleavedStreams::kMaxPayload) {
        EndOfStream();
        return false;
    }
    // The check above has ruled out lengths below the header, so this cannot go below zero: with a
    // 13-byte header a length of 17 leaves 4, and a length of 5 never gets here.
    m_ulPayloadLength = header.length - KD_PACKET_HEADER1_SIZE;
    if (m_pLogicalStream)
        header.asm_rule = uint16_t(header.asm_rule + m_pLogicalStream->RuleOffset(m_unReadIndex));
    // PayloadRead runs in a later callback, when the header local to ReadDone is gone, so it takes
    // time, flags and the changed rule from this copy.
    m_packetHeader = header;
    return true;
}

void CPhysicalStream::PayloadRead(IQZBuffer* pBuffer)
{
    m_state = PSStateReady;
    DeliverPacket(pBuffer, m_packetHeader.timestamp, m_packetHeader.asm_flags, m_packetHeader.asm_rule);
}

QZRESULT CPhysicalStream::DeliverPacket(IQZBuffer* pBuffer, uint32_t ulTime, uint8_t unFlags, uint16_t unRule)
{
    // The logical stream may ask for the next packet from inside StreamPacketReady, and GetPacket
    // refuses a reader that is not Ready.
    m_state = PSStateReady;
    IQZPacket* pPacket = nullptr;
    QZRESULT res = m_pClassFactory ? m_pClassFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pPacket))
                                   : QZR_UNEXPECTED;
    // The packet carries the stream number given to Init, the one GetPacket checks, and not
    // m_unReadStreamNumber, from which the bytes were read and which changes with a switch.
    if (QZ_SUCCEEDED(res) && pPacket)
        res = pPacket->Set(pBuffer, ulTime, m_unStreamNumber, unFlags, unRule);
    if (QZ_FAILED(res) || !pPacket) {
        // A packet that cannot be made ends the stream rather than leaving its reader waiting.
        QZReleaseAndNull(pPacket);
        EndOfStream();
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    }
    // Only packets with a buffer move the last packet time, from which DoStreamSwitch works out
    // where the next stream is entered.
    if (pBuffer) {
        m_ulLastPacketTime = ulTime;
        m_bHasDelivered = true;
    }
    res = m_pLogicalStream ? m_pLogicalStream->StreamPacketReady(m_unCallbackIndex, QZR_OK, pPacket) : QZR_OK;
    // The reader's own reference ends here, so a receiver that keeps the packet needs one of its
    // own.
    pPacket->Release();
    return res;
}

QZRESULT CPhysicalStream::SeekDone(QZRESULT status)
{
    PhysicalStreamHold hold(this);
    // The counterpart of the flag in ReadDone: the cancelled seek was replaced by a newer request
    // whose state must stay.
    if (status == QZR_CANCELLED && m_bIgnoreCancelledSeek) {
        m_bIgnoreCancelledSeek = false;
        return QZR_OK;
    }
    const PhysicalStreamState state = m_state;
    if (QZ_FAILED(status)) {
        m_state = PSStateReady;
        if (PhysicalStateOpening(state)) {
            if (m_pLogicalStream)
                m_pLogicalStream->StreamInitDone(m_unCallbackIndex, status);
        } else if (PhysicalStatePositioning(state)) {
            PositionFailed(status);
        } else {
            EndOfStream();
        }
        return QZR_OK;
    }
    switch (state) {
    case PSStateSeekData:
        ReadBytes(PSStateReadDataHeader, KD_DATA_HEADER_SIZE);
        return QZR_OK;
    case PSStateSeekIndex:
        ReadBytes(PSStateReadIndexHeader, KD_INDEX_HEADER_SIZE);
        return QZR_OK;
    case PSStateSkipSwitchOff:
        SwitchOffSkipDone();
        return QZR_OK;
    case PSStateSeekPacket:
        // The mapping changes once the file stands at the packet, not when the switch is asked
        // for. The flag is cleared so that a later plain Seek does not map again.
        if (m_bMapAfterSeek) {
            m_bMapAfterSeek = false;
            if (m_pLogicalStream)
                m_pLogicalStream->MapPhysicalStreamToLogicalStream(m_unReadStreamNumber, m_unReadIndex);
            // Completion is held back when the reader entered before packets that were already
            // delivered; DoStreamSwitch decides this.
            if (!m_bDeferSwitchCompletion)
                CompleteStreamSwitch(m_unReadStreamNumber);
        }
        // A switch started by GetPacket goes straight on to the packet, so its caller hears one
        // answer. A Seek is answered here and reads nothing.
        if (m_bPacketWanted) {
            ReadNextHeader();
        } else {
            m_state = PSStateReady;
            if (m_pLogicalStream)
                m_pLogicalStream->StreamSeekDone(m_unCallbackIndex, QZR_OK);
        }
        return QZR_OK;
    default:
        m_state = PSStateReady;
        return QZR_UNEXPECTED;
    }
}

void CPhysicalStream::StartIndexSearch()
{
    // Each search starts a fresh set holding its first chunk, so a chain that points back to the
    // start is caught at that link.
    m_visitedIndexOffsets = {m_ulIndexOffset};
    SeekTo(PSStateSeekIndex, m_ulIndexOffset, false);
}

void CPhysicalStream::ReadNextHeader()
{
    // The position is settled from here on, so the request is no longer marked as waiting for one.
    // The header is read where the file stands, normally right behind the previous payload.
    m_bPacketWanted = false;
    ReadBytes(PSStateReadPacketHeader, KD_PACKET_HEADER1_SIZE);
}

QZRESULT CPhysicalStream::GetPacket(uint16_t unIndex, uint16_t unStreamNumber)
{
    if (m_state != PSStateReady || unStreamNumber != m_unStreamNumber)
        return QZR_UNEXPECTED;
    PhysicalStreamHold hold(this);
    // Answers carry the index of the latest caller, so it is replaced with each request.
    m_unCallbackIndex = unIndex;
    // A waiting switch takes the place of the plain read; the packet is remembered in
    // m_bPacketWanted and read when the search has ended.
    if (m_unSwitchTarget != 0xFFFF)
        DoStreamSwitch(true);
    else
        ReadNextHeader();
    return QZR_OK;
}

void CPhysicalStream::DoStreamSwitch(bool bPacketWanted)
{
    if (m_bHasDelivered) {
        // The new stream is entered the overlap before the last delivered packet: 10000 with an
        // overlap of 2000 gives 8000. An overlap of 12000 would go below zero and gives 0.
        m_ulTargetTime = m_ulLastPacketTime > m_ulMinimumSwitchOverlap ? m_ulLastPacketTime - m_ulMinimumSwitchOverlap : 0;
        m_bDeferSwitchCompletion = false;
        m_bFirstAtOrAfter = false;
        if (m_bSeekGreaterOnSwitch && m_ulTargetTime != 0) {
            // A video stream without overlap starts at the key frame before and passes over
            // what was already delivered.
            if (m_pLogicalStream && m_pLogicalStream->IsVideo() && m_ulMinimumSwitchOverlap == 0)
                m_bDeferSwitchCompletion = true;
            else
                m_bFirstAtOrAfter = true;
        }
    } else {
        // Nothing was delivered since the start or the last Seek, so m_ulTargetTime keeps the time
        // Seek gave it, or its initial 0.
        m_bFirstAtOrAfter = false;
        m_bDeferSwitchCompletion = false;
    }
    // The switch target is an index and the index chunks are matched by stream number, so it is
    // translated before it is cleared.
    m_unReadStreamNumber = m_pLogicalStream ? m_pLogicalStream->PhysicalStreamNumber(m_unSwitchTarget) : 0xFFFF;
    m_unSwitchTarget = 0xFFFF;
    m_bPacketWanted = bPacketWanted;
    m_bMapAfterSeek = true;
    m_bHasPendingRecord = false;
    StartIndexSearch();
}

QZRESULT CPhysicalStream::Seek(uint16_t unIndex, uint32_t ulTime)
{
    PhysicalStreamHold hold(this);
    m_ulTargetTime = ulTime;
    // Forgetting the delivered packets makes a waiting switch aim at ulTime instead of the last
    // packet time.
    m_bHasDelivered = false;
    m_unCallbackIndex = unIndex;
    if (m_unSwitchTarget != 0xFFFF) {
        DoStreamSwitch(false);
        return QZR_OK;
    }
    m_bPacketWanted = false;
    m_bFirstAtOrAfter = false;
    m_bDeferSwitchCompletion = false;
    m_unReadStreamNumber = m_pLogicalStream ? m_pLogicalStream->PhysicalStreamNumber(m_unReadIndex) : 0xFFFF;
    // Both flags are taken from the state being replaced, so they have to be worked out before
    // StartIndexSearch overwrites it.
    m_bIgnoreCancelledRead = m_state == PSStateReadPacketHeader || m_state == PSStateReadPayload ||
                             m_state == PSStateReadIndexHeader || m_state == PSStateReadIndexRecord;
    m_bIgnoreCancelledSeek =
        m_state == PSStateSkipSwitchOff || m_state == PSStateSeekIndex || m_state == PSStateSeekPacket;
    m_bHasPendingRecord = false;
    StartIndexSearch();
    return QZR_OK;
}

QZRESULT CPhysicalStream::Close(uint16_t unIndex)
{
    PhysicalStreamHold hold(this);
    // Set before the file is closed, so that ReadDone recognises a read failing because of it and
    // stays silent.
    m_state = PSStateClosing;
    m_unCallbackIndex = unIndex;
    // Without a file nothing would call back, so the answer is given directly.
    if (!m_pFileObject)
        return CloseDone(QZR_OK);
    return m_pFileObject->Close();
}

QZRESULT CPhysicalStream::CloseDone(QZRESULT status)
{
    PhysicalStreamHold hold(this);
    QZReleaseAndNull(m_pFileObject);
    QZReleaseAndNull(m_pErrorMessages);
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pContext);
    // The pointer is cleared before the callback, so a second CloseDone finds no logical stream
    // and the close is reported once.
    CLogicalStream* pLogical = m_pLogicalStream;
    m_pLogicalStream = nullptr;
    if (pLogical)
        pLogical->StreamCloseDone(m_unCallbackIndex, status);
    return QZR_OK;
}
