/*
 * Turns objects into byte records appended to one chunked store and turns them back in the order
 * they came. Each record is a 20-byte header, holding the total length and the interface id of the
 * kind, followed by the packed payload. Cache appends at the write position, while Retrieve reads
 * at the read position and lets Rebuild pick the unpacker by that id. Retrieving frees no store
 * space; Flush drops the store and sets both positions back to zero.
 */
#include "framework/runtime/fifo_cache.h"

#include <cstring>
#include <new>
#include <vector>

#include "framework/runtime/chunky_res.h"
#include "framework/runtime/client_packet.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_time_stamped_buffer.h"
#include "framework/runtime/qz_values_interfaces.h"

namespace {

// Tells Cache which interface pKindObject points to, and so which cast and packer are valid for
// it.
enum class Kind { ClientPacket, TimeStampedBuffer, Buffer, Packet };

// Lays out the length as two bytes, low byte first, then two zero bytes and the 16-byte id. A
// record of 300 bytes starts with 0x2C 0x01 (44 + 256). The length includes the header and must
// fit in 16 bits, which Cache checks beforehand.
void WriteRecordHeader(uint8_t* p, uint32_t ulRecordLength, const GUID& kind)
{
    p[0] = static_cast<uint8_t>(ulRecordLength);
    p[1] = static_cast<uint8_t>(ulRecordLength >> 8);
    p[2] = 0;
    p[3] = 0;
    std::memcpy(p + 4, &kind, sizeof(GUID));
}

}  // namespace

QZFIFOCache::QZFIFOCache(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

QZFIFOCache::~QZFIFOCache()
{
    // The store was made with the context, so it goes before the context's reference is given up.
    Flush();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT QZFIFOCache::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFIFOCache), QZ_QI_ENTRY(IQZFIFOCache)};
    return QIFind(entries, iid, out);
}

QZRESULT QZFIFOCache::Cache(IUnknown* pObject)
{
    if (!pObject)
        return QZR_FAIL;
    // The store is made on first use and again after a Flush; without one Retrieve answers
    // QZR_UNEXPECTED.
    if (!m_pStore) {
        m_pStore = new (std::nothrow) CChunkyRes(m_pContext);
        if (!m_pStore)
            return QZR_OUTOFMEMORY;
    }

    IUnknown* pKindObject = nullptr;
    Kind kind = Kind::ClientPacket;
    const GUID* pKindId = nullptr;
    // The order matters: the first interface an object answers for decides its record. A
    // time-stamped buffer is also a plain buffer, so it has to be tried first or its time stamp
    // would be lost.
    const struct {
        Kind kind;
        const GUID* id;
    } kinds[] = {{Kind::ClientPacket, &IID_IQZClientPacket},
                 {Kind::TimeStampedBuffer, &IID_IQZTimeStampedBuffer},
                 {Kind::Buffer, &IID_IQZBuffer},
                 {Kind::Packet, &IID_IQZPacket}};
    for (const auto& candidate : kinds) {
        // A match leaves a reference in pKindObject, which each later path has to release.
        if (QZ_SUCCEEDED(pObject->QueryInterface(*candidate.id, reinterpret_cast<void**>(&pKindObject))) &&
            pKindObject) {
            kind = candidate.kind;
            pKindId = candidate.id;
            break;
        }
    }
    if (!pKindId) {
        IUnknown* pValues = nullptr;
        // Asked only to choose the error code; the reference it yields is dropped at once.
        if (QZ_SUCCEEDED(pObject->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pValues))) && pValues) {
            pValues->Release();
            return QZR_NOTIMPL;
        }
        return QZR_UNEXPECTED;
    }

    // Packing runs twice: here with no destination, to learn the payload's size, and again below
    // into the record.
    uint32_t ulPayload = 0;
    switch (kind) {
    case Kind::ClientPacket:
        ClientPacket::Pack(static_cast<IQZClientPacket*>(pKindObject), nullptr, ulPayload, m_pContext);
        break;
    case Kind::TimeStampedBuffer:
        CQZTimeStampedBuffer::Pack(static_cast<IQZTimeStampedBuffer*>(pKindObject), nullptr, 0, ulPayload);
        break;
    case Kind::Buffer:
        ulPayload = static_cast<IQZBuffer*>(pKindObject)->GetSize();
        break;
    case Kind::Packet:
        CQZPacket::Pack(static_cast<IQZPacket*>(pKindObject), nullptr, ulPayload, m_pContext);
        break;
    }
    // Checked before the header is added: the largest payload, 65515, gives a record of 65535, the
    // most the length field can hold.
    if (ulPayload > kMaxPayload) {
        pKindObject->Release();
        return QZR_INVALID_PARAMETER;
    }
    uint32_t ulRecordLength = kRecordHeaderSize + ulPayload;

    std::vector<uint8_t> temporary;
    char* pInPlace = nullptr;
    uint8_t* pRecord = nullptr;
    // The record is built straight in the store when it offers one contiguous piece at the write
    // position; otherwise it is built in a temporary and copied in.
    if (QZ_SUCCEEDED(m_pStore->GetContiguousDataPointer(m_ulWritePosition, pInPlace, ulRecordLength)) && pInPlace) {
        pRecord = reinterpret_cast<uint8_t*>(pInPlace);
    } else {
        temporary.resize(ulRecordLength);
        pRecord = temporary.data();
    }
    WriteRecordHeader(pRecord, ulRecordLength, *pKindId);
    uint8_t* pPayload = pRecord + kRecordHeaderSize;
    uint32_t ulWritten = 0;
    switch (kind) {
    case Kind::ClientPacket:
        ClientPacket::Pack(static_cast<IQZClientPacket*>(pKindObject), pPayload, ulWritten, m_pContext);
        break;
    case Kind::TimeStampedBuffer:
        CQZTimeStampedBuffer::Pack(static_cast<IQZTimeStampedBuffer*>(pKindObject), reinterpret_cast<char*>(pPayload),
                                   ulPayload, ulWritten);
        break;
    case Kind::Buffer:
        if (ulPayload)
            std::memcpy(pPayload, static_cast<IQZBuffer*>(pKindObject)->GetBuffer(), ulPayload);
        break;
    case Kind::Packet:
        CQZPacket::Pack(static_cast<IQZPacket*>(pKindObject), pPayload, ulWritten, m_pContext);
        break;
    }
    pKindObject->Release();

    // A record has at least 20 bytes, so an empty temporary means that it was built in place.
    if (!temporary.empty()) {
        QZRESULT res = m_pStore->SetData(m_ulWritePosition, reinterpret_cast<const char*>(temporary.data()),
                                         ulRecordLength);
        if (QZ_FAILED(res))
            return res;
    }
    // Moved only once the record is complete, so after a failed SetData the next Cache writes over
    // the same place.
    m_ulWritePosition += ulRecordLength;
    return QZR_OK;
}

QZRESULT QZFIFOCache::Retrieve(IUnknown*& pObject)
{
    if (!m_pStore)
        return QZR_UNEXPECTED;
    pObject = nullptr;
    uint8_t header[kRecordHeaderSize];
    uint32_t ulRead = 0;
    // Nothing left to read is the normal end of the queue: success, with pObject null.
    if (QZ_FAILED(m_pStore->GetData(m_ulReadPosition, reinterpret_cast<char*>(header), kRecordHeaderSize, ulRead)) ||
        ulRead == 0)
        return QZR_OK;
    uint32_t ulRecordStart = m_ulReadPosition;
    m_ulReadPosition += ulRead;
    uint32_t ulRecordLength = header[0] | (header[1] << 8);
    if (ulRead < kRecordHeaderSize || ulRecordLength < kRecordHeaderSize) {
        // Moves on by the larger of the recorded length and the bytes read. With a recorded length
        // of 5 and 20 bytes read it moves 20, so a bad record cannot hold the reader in place.
        m_ulReadPosition = ulRecordStart + (ulRecordLength > ulRead ? ulRecordLength : ulRead);
        return QZR_FAIL;
    }
    uint32_t ulPayload = ulRecordLength - kRecordHeaderSize;
    std::vector<uint8_t> payload(ulPayload);
    // Reset from the header's count, so that a payload read that delivers nothing is seen as short
    // below.
    ulRead = 0;
    if (ulPayload)
        m_pStore->GetData(m_ulReadPosition, reinterpret_cast<char*>(payload.data()), ulPayload, ulRead);
    // Set before the payload is judged or rebuilt, so a record that fails is skipped and the next
    // call starts at the following one.
    m_ulReadPosition = ulRecordStart + ulRecordLength;
    if (ulRead < ulPayload)
        return QZR_FAIL;
    GUID kind;
    std::memcpy(&kind, header + 4, sizeof kind);
    return Rebuild(kind, payload.data(), ulPayload, pObject);
}

// Makes an object of the recorded kind; on success the caller owns the reference in pObject.
QZRESULT QZFIFOCache::Rebuild(const GUID& kind, const uint8_t* pPayload, uint32_t ulLength, IUnknown*& pObject)
{
    if (IsEqualGUID(kind, IID_IQZClientPacket)) {
        IQZClientPacket* pClient = nullptr;
        ClientPacket::UnPack(pClient, pPayload, ulLength, m_pContext);
        pObject = pClient;
    } else if (IsEqualGUID(kind, IID_IQZPacket)) {
        IQZPacket* pPacket = nullptr;
        CQZPacket::UnPack(pPacket, pPayload, ulLength, m_pContext);
        pObject = pPacket;
    } else if (IsEqualGUID(kind, IID_IQZTimeStampedBuffer)) {
        IQZTimeStampedBuffer* pBuffer = nullptr;
        CQZTimeStampedBuffer::UnPack(pBuffer, reinterpret_cast<const char*>(pPayload), ulLength);
        pObject = pBuffer;
    } else if (IsEqualGUID(kind, IID_IQZBuffer)) {
        IQZBuffer* pBuffer = nullptr;
        QZRESULT res = CreateAndSetBufferCCF(pBuffer, pPayload, ulLength, m_pContext);
        // A buffer may have been created before setting its bytes failed, so it is released here
        // and pObject stays null.
        if (QZ_FAILED(res)) {
            if (pBuffer)
                pBuffer->Release();
            return res;
        }
        pObject = pBuffer;
    } else {
        return QZR_NOTIMPL;
    }
    // The unpackers' own results are not looked at; whether they produced an object decides.
    return pObject ? QZR_OK : QZR_FAIL;
}

QZRESULT QZFIFOCache::Flush()
{
    delete m_pStore;
    m_pStore = nullptr;
    m_ulReadPosition = 0;
    m_ulWritePosition = 0;
    return QZR_OK;
}
