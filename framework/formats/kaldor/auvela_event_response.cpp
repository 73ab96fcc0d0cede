// The companion reader of the plain Auvela file: its header (".ewe", 0xFD and a version below
// 3), then records of start, end, payload length and payload, each turned into an event
// packet record (sequence number, start, end, length, payload) for the owner.
#include <cstring>

#include "framework/formats/kaldor/auvela_plain_file_format.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

namespace {

// The first five of the seven header bytes; the version follows them as a big-endian word.
constexpr uint8_t kCompanionMagic[5] = {'.', 'e', 'w', 'e', 0xFD};
// Five magic bytes plus two version bytes. SeekTo also uses this as the offset of the first
// record.
constexpr uint32_t kCompanionHeaderSize = 7;
// Start (4 bytes), end (4) and payload length (2).
constexpr uint32_t kRecordHeaderSize = 10;

// Writes the low bytes of v, highest first: 0x1234 in 2 bytes becomes 12 34. Bits above the
// requested width are dropped.
void EventPut(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

}  // namespace

// Both pointers are stored as passed, with no AddRef here. A counted reference to the owner would
// form a cycle, because the owner holds a reference to this object.
CKDAuvelaEventResponse::CKDAuvelaEventResponse(CKaldorAuvelaFileFormat* pOwner, IUnknown* pContext)
    : m_pOwner(pOwner), m_pContext(pContext)
{
}

QZRESULT CKDAuvelaEventResponse::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse),
                                        QZ_QI_ENTRY(IQZFileExistsResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT CKDAuvelaEventResponse::Open()
{
    if (!m_pFile)
        return QZR_UNEXPECTED;
    // Set before Init, so that an answer arriving inside the call finds the state InitDone
    // expects.
    m_state = kOpening;
    const QZRESULT res = m_pFile->Init(IQZFileObject::kRead | IQZFileObject::kBinary, this);
    if (QZ_FAILED(res))
        m_state = kIdle;
    return res;
}

// The answer to the owner's existence query. A file that exists is opened, and InitDone reports
// the result; a missing file or a failed Open is reported from here, so the owner's open sequence
// can go on.
QZRESULT CKDAuvelaEventResponse::DoesExistDone(bool bExists)
{
    if (m_state != kIdle)
        return QZR_UNEXPECTED;
    if (bExists && QZ_SUCCEEDED(Open()))
        return QZR_OK;
    if (m_pOwner)
        m_pOwner->CompanionOpened(false);
    return QZR_OK;
}

QZRESULT CKDAuvelaEventResponse::InitDone(QZRESULT status)
{
    if (m_state != kOpening)
        return QZR_UNEXPECTED;
    m_state = kIdle;
    if (m_pOwner)
        m_pOwner->CompanionOpened(QZ_SUCCEEDED(status));
    return QZR_OK;
}

// Starts the chain Seek, SeekDone, Read, ReadDone, which ends in the owner's CompanionHeaderRead.
// Only one operation runs at a time, so a call outside kIdle is refused.
QZRESULT CKDAuvelaEventResponse::ReadHeader()
{
    if (!m_pFile || m_state != kIdle)
        return QZR_UNEXPECTED;
    m_state = kSeekingToHeader;
    const QZRESULT res = m_pFile->Seek(0, false);
    if (QZ_FAILED(res))
        m_state = kIdle;
    return res;
}

// Reads the record at the current file position in two steps, fixed part then payload. The owner
// gets CompanionRecordRead, or CompanionEnded when no whole record could be read.
QZRESULT CKDAuvelaEventResponse::ReadRecord()
{
    if (!m_pFile || m_state != kIdle)
        return QZR_UNEXPECTED;
    m_state = kReadingRecordHeader;
    const QZRESULT res = m_pFile->Read(kRecordHeaderSize);
    if (QZ_FAILED(res))
        m_state = kIdle;
    return res;
}

// There is no index, so a seek goes back to the first record and reads forward until one starts at
// or after ulTime. That record is delivered just as ReadRecord would deliver it.
QZRESULT CKDAuvelaEventResponse::SeekTo(uint32_t ulTime)
{
    if (!m_pFile || m_state != kIdle)
        return QZR_UNEXPECTED;
    m_ulSeekTime = ulTime;
    m_state = kSeekingToFirstRecord;
    const QZRESULT res = m_pFile->Seek(kCompanionHeaderSize, false);
    if (QZ_FAILED(res))
        m_state = kIdle;
    return res;
}

QZRESULT CKDAuvelaEventResponse::SeekDone(QZRESULT status)
{
    // The owner's callbacks may drop the last outside reference, so the object holds itself until
    // the end.
    AddRef();
    QZRESULT res = QZR_OK;
    if (status == QZR_CANCELLED) {
        // A superseded seek.
    } else if (m_state == kSeekingToHeader) {
        if (QZ_FAILED(status) || QZ_FAILED(m_pFile->Read(kCompanionHeaderSize))) {
            m_state = kIdle;
            if (m_pOwner)
                m_pOwner->CompanionHeaderRead(QZ_FAILED(status) ? status : QZR_FAIL, false);
        } else {
            m_state = kReadingHeader;
        }
    } else if (m_state == kSeekingToFirstRecord) {
        // Set before the Read, in case its answer comes inside the call; Ended puts the state back
        // to kIdle on failure.
        m_state = kSeekReadingRecordHeader;
        if (QZ_FAILED(status) || QZ_FAILED(m_pFile->Read(kRecordHeaderSize)))
            Ended();
    } else {
        res = QZR_UNEXPECTED;
    }
    Release();
    return res;
}

QZRESULT CKDAuvelaEventResponse::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    // A failed read leaves p null and n 0, so the length checks below reject it without touching
    // the buffer.
    const uint8_t* p = pBuffer && QZ_SUCCEEDED(status) ? pBuffer->GetBuffer() : nullptr;
    const uint32_t n = p ? pBuffer->GetSize() : 0;
    AddRef();
    QZRESULT res = QZR_OK;
    switch (m_state) {
    case kReadingHeader: {
        m_state = kIdle;
        // The length is tested first, which keeps memcmp and the version read off a null or short
        // buffer. Version 2 passes, version 3 does not.
        const bool bValid = n == kCompanionHeaderSize && memcmp(p, kCompanionMagic, 5) == 0 && QZReadBE16(p + 5) < 3;
        // Numbering restarts with the header only; SeekTo leaves it alone, so numbers run on
        // across seeks.
        if (bValid)
            m_unSequence = 0;
        if (m_pOwner)
            m_pOwner->CompanionHeaderRead(QZ_FAILED(status) ? status : QZR_OK, bValid);
        break;
    }
    case kReadingRecordHeader:
    case kSeekReadingRecordHeader:
        // A short or failed read here is also how the normal end of the file shows.
        if (n != kRecordHeaderSize) {
            Ended();
            break;
        }
        m_ulStart = QZReadBE32(p);
        m_ulEnd = QZReadBE32(p + 4);
        m_unLength = QZReadBE16(p + 8);
        // Record starts count in units of 100 of the seek time: with a seek to 5000, start 49
        // (4900) is passed over and start 50 is delivered. The product is 64 bits wide, since a
        // 32-bit one could wrap.
        if (m_state == kSeekReadingRecordHeader)
            m_state = uint64_t(m_ulStart) * 100 < m_ulSeekTime ? kSeekPassingRecord : kSeekReadingRecord;
        else
            m_state = kReadingPayload;
        // An empty payload needs no Read; the payload step is run directly with no buffer, where n
        // and m_unLength are both 0.
        if (m_unLength == 0) {
            ReadDone(QZR_OK, nullptr);
        } else if (QZ_FAILED(m_pFile->Read(m_unLength))) {
            Ended();
        }
        break;
    case kReadingPayload:
    case kSeekReadingRecord:
    case kSeekPassingRecord:
        if (n != m_unLength || (m_unLength && !p) || (!p && QZ_FAILED(status))) {
            Ended();
            break;
        }
        // A passed record's payload is read only to move the file position to the next record
        // header.
        if (m_state == kSeekPassingRecord) {
            m_state = kSeekReadingRecordHeader;
            if (QZ_FAILED(m_pFile->Read(kRecordHeaderSize)))
                Ended();
            break;
        }
        RecordRead(pBuffer);
        break;
    default:
        res = QZR_UNEXPECTED;
    }
    Release();
    return res;
}

void CKDAuvelaEventResponse::RecordRead(IQZBuffer* pPayload)
{
    // Idle before the owner is told, so it can ask for the next record from inside its callback.
    m_state = kIdle;
    IQZBuffer* pRecord = nullptr;
    // Sequence 2, start 4, end 4 and length 2 make 12 bytes; a 5-byte payload gives a 17-byte
    // record.
    const uint32_t ulSize = 12u + m_unLength;
    if (QZ_FAILED(CreateSizedBufferCCF(pRecord, m_pContext, ulSize, false, 0)) || !pRecord) {
        QZReleaseAndNull(pRecord);
        Ended();
        return;
    }
    uint8_t* q = pRecord->GetBuffer();
    EventPut(q, m_unSequence++, 2);
    EventPut(q + 2, m_ulStart, 4);
    EventPut(q + 6, m_ulEnd, 4);
    EventPut(q + 10, m_unLength, 2);
    if (m_unLength)
        memcpy(q + 12, pPayload->GetBuffer(), m_unLength);
    // The start goes out unscaled. The reference held here is released right after, so an owner
    // that keeps the record needs its own.
    if (m_pOwner)
        m_pOwner->CompanionRecordRead(pRecord, m_ulStart);
    pRecord->Release();
}

// Both the normal end and a failed read or allocation come here. The state is reset first, so the
// owner may start a new operation from the callback.
void CKDAuvelaEventResponse::Ended()
{
    m_state = kIdle;
    if (m_pOwner)
        m_pOwner->CompanionEnded();
}
