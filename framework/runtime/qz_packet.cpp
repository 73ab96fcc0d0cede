/*
 * Implements the packets that carry a buffer with its time, stream number and rule: a plain one,
 * one with an RTP time, one that divides its buffer into payloads, and one that adds replicated
 * data to such a division. The multi-payload packet keeps its data in an embedded plain packet,
 * and the extended packet forwards to a multi-payload packet it owns. Buffers are reference
 * counted: a packet holds one reference, and every getter that returns a buffer adds one for the
 * caller. Plain and RTP packets refuse new content with QZR_UNEXPECTED once they are shared. Pack
 * and UnPack turn a packet into a flat byte record and back.
 */
#include "framework/runtime/qz_packet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/runtime/factory_conveniences.h"

CQZPacket::~CQZPacket()
{
    QZReleaseAndNull(m_pBuffer);
}

QZRESULT CQZPacket::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPacket), QZ_QI_ENTRY(IQZPacket)};
    return QIFind(entries, iid, out);
}

// The caller must release pBuffer, which is null for a packet without data. Whatever pointer it
// held before is overwritten, not released.
QZRESULT CQZPacket::Get(IQZBuffer*& pBuffer, uint32_t& ulTime, uint16_t& unStreamNumber, uint8_t& unASMFlags,
                        uint16_t& unASMRuleNumber)
{
    pBuffer = GetBuffer();
    ulTime = m_ulTime;
    unStreamNumber = m_unStreamNumber;
    unASMFlags = m_unASMFlags;
    unASMRuleNumber = m_unASMRuleNumber;
    return QZR_OK;
}

IQZBuffer* CQZPacket::GetBuffer()
{
    // This reference is the caller's, so the buffer stays valid even if the packet is destroyed
    // first.
    if (m_pBuffer)
        m_pBuffer->AddRef();
    return m_pBuffer;
}

QZRESULT CQZPacket::SetAsLost()
{
    // A lost packet has no data, so one that holds a buffer is left unchanged.
    if (m_pBuffer)
        return QZR_UNEXPECTED;
    m_bIsLost = 1;
    return QZR_OK;
}

// Replaces the whole content without checking for sharing; Set and SetRTP do that before they call
// it.
void CQZPacket::Store(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
                      uint16_t unASMRuleNumber)
{
    // The new buffer gains its reference before the old one is released. When both are the same
    // object, the opposite order could destroy it in between.
    if (pBuffer)
        pBuffer->AddRef();
    QZReleaseAndNull(m_pBuffer);
    m_pBuffer = pBuffer;
    m_ulTime = ulTime;
    m_unStreamNumber = unStreamNumber;
    m_unASMFlags = unASMFlags;
    m_unASMRuleNumber = unASMRuleNumber;
}

QZRESULT CQZPacket::Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
                        uint16_t unASMRuleNumber)
{
    // Other holders of the packet may be reading it, so its content is fixed from the moment it is
    // shared.
    if (IsShared())
        return QZR_UNEXPECTED;
    Store(pBuffer, ulTime, unStreamNumber, unASMFlags, unASMRuleNumber);
    return QZR_OK;
}

namespace {

// Writes byte by byte, low byte first, so the record is the same on every host and p needs no
// alignment: 0x1234 becomes 34 12.
void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// Works in two passes: with a null pDestination it sets ulLength to the size needed, otherwise it
// writes the record, for which the caller must provide that much room. Bytes 0 and 1 hold the lost
// mark and the flags, 2 to 5 the rule and stream numbers, 6 to 9 the time, and the data starts at
// kPackedHeaderSize. Time 1234, stream 2, flags 2 and rule 5 give 00 02 05 00 02 00 D2 04 00 00. A
// null packet leaves ulLength untouched.
void CQZPacket::Pack(IQZPacket* pPacket, uint8_t* pDestination, uint32_t& ulLength, IUnknown* /*pContext*/)
{
    if (!pPacket)
        return;
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    const uint32_t ulDataSize = pBuffer ? pBuffer->GetSize() : 0;
    if (!pDestination) {
        ulLength = kPackedHeaderSize + ulDataSize;
    } else {
        pDestination[0] = pPacket->IsLost() ? 1 : 0;
        pDestination[1] = pPacket->GetASMFlags();
        PutLE16(pDestination + 2, pPacket->GetASMRuleNumber());
        PutLE16(pDestination + 4, pPacket->GetStreamNumber());
        const uint32_t ulTime = pPacket->GetTime();
        // The time goes out as two 16-bit halves, low half first, which makes four little-endian
        // bytes.
        PutLE16(pDestination + 6, static_cast<uint16_t>(ulTime));
        PutLE16(pDestination + 8, static_cast<uint16_t>(ulTime >> 16));
        // Also keeps pBuffer from being used when it is null, as the size is then 0.
        if (ulDataSize)
            std::memcpy(pDestination + kPackedHeaderSize, pBuffer->GetBuffer(), ulDataSize);
        // Adds to ulLength, unlike the measuring pass, so the caller must initialise it and can
        // keep a running total over several packets.
        ulLength += kPackedHeaderSize + ulDataSize;
    }
    if (pBuffer)
        pBuffer->Release();
}

// Leaves pPacket null when the source is null or shorter than the header, or when memory for the
// buffer or the packet can't be had. On success the caller owns one reference.
void CQZPacket::UnPack(IQZPacket*& pPacket, const uint8_t* pSource, uint32_t ulLength, IUnknown* pContext)
{
    pPacket = nullptr;
    if (!pSource || ulLength < kPackedHeaderSize)
        return;
    IQZBuffer* pBuffer = nullptr;
    // A record of exactly the header's size has no data, and its packet gets a null buffer instead
    // of an empty one.
    if (ulLength > kPackedHeaderSize &&
        QZ_FAILED(CreateAndSetBufferCCF(pBuffer, pSource + kPackedHeaderSize, ulLength - kPackedHeaderSize,
                                        pContext))) {
        QZReleaseAndNull(pBuffer);
        return;
    }
    auto* pNew = new (std::nothrow) CQZPacket;
    if (pNew) {
        pNew->AddRef();
        // The high half is widened to 32 bits before the shift, so its top bit doesn't land in a
        // signed int.
        const uint32_t ulTime = GetLE16(pSource + 6) | (uint32_t{GetLE16(pSource + 8)} << 16);
        // The new packet has a single reference, so Set's check for sharing lets this through.
        pNew->Set(pBuffer, ulTime, GetLE16(pSource + 4), pSource[1], GetLE16(pSource + 2));
        // Comes after Set so that SetAsLost can see the buffer: a record marked lost that still
        // carries data keeps the data, and the mark is refused.
        if (pSource[0] != 0)
            pNew->SetAsLost();
        pPacket = pNew;
    }
    // The packet took its own reference in Set; this gives up the local one.
    QZReleaseAndNull(pBuffer);
}

QZRESULT CQZRTPPacket::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRTPPacket), QZ_QI_ENTRY(IQZRTPPacket),
                                  QZ_QI_ENTRY(IQZPacket)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZRTPPacket::Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
                           uint16_t unASMRuleNumber)
{
    // A caller that knows only one time gets it as both: Set with 40 also makes the RTP time 40.
    return SetRTP(pBuffer, ulTime, ulTime, unStreamNumber, unASMFlags, unASMRuleNumber);
}

QZRESULT CQZRTPPacket::GetRTP(IQZBuffer*& pBuffer, uint32_t& ulTime, uint32_t& ulRTPTime, uint16_t& unStreamNumber,
                              uint8_t& unASMFlags, uint16_t& unASMRuleNumber)
{
    ulRTPTime = m_ulRTPTime;
    return CQZPacket::Get(pBuffer, ulTime, unStreamNumber, unASMFlags, unASMRuleNumber);
}

QZRESULT CQZRTPPacket::SetRTP(IQZBuffer* pBuffer, uint32_t ulTime, uint32_t ulRTPTime, uint16_t unStreamNumber,
                              uint8_t unASMFlags, uint16_t unASMRuleNumber)
{
    // Checked here because Store is called directly, without passing through CQZPacket::Set.
    if (IsShared())
        return QZR_UNEXPECTED;
    Store(pBuffer, ulTime, unStreamNumber, unASMFlags, unASMRuleNumber);
    m_ulRTPTime = ulRTPTime;
    return QZR_OK;
}

CQZMultiPayloadPacket::CQZMultiPayloadPacket() = default;

CQZMultiPayloadPacket::~CQZMultiPayloadPacket() = default;

QZRESULT CQZMultiPayloadPacket::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMultiPayloadPacket), QZ_QI_ENTRY(IQZPacket),
                                  QZ_QI_ENTRY(IQZMultiPayloadPacket)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZMultiPayloadPacket::Get(IQZBuffer*& pBuffer, uint32_t& ulTime, uint16_t& unStreamNumber,
                                    uint8_t& unASMFlags, uint16_t& unASMRuleNumber)
{
    return m_Packet.Get(pBuffer, ulTime, unStreamNumber, unASMFlags, unASMRuleNumber);
}

IQZBuffer* CQZMultiPayloadPacket::GetBuffer()
{
    return m_Packet.GetBuffer();
}

uint32_t CQZMultiPayloadPacket::GetTime()
{
    return m_Packet.GetTime();
}

uint16_t CQZMultiPayloadPacket::GetStreamNumber()
{
    return m_Packet.GetStreamNumber();
}

uint8_t CQZMultiPayloadPacket::GetASMFlags()
{
    return m_Packet.GetASMFlags();
}

uint16_t CQZMultiPayloadPacket::GetASMRuleNumber()
{
    return m_Packet.GetASMRuleNumber();
}

bool CQZMultiPayloadPacket::IsLost()
{
    return m_Packet.IsLost();
}

QZRESULT CQZMultiPayloadPacket::SetAsLost()
{
    return m_Packet.SetAsLost();
}

QZRESULT CQZMultiPayloadPacket::Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber,
                                    uint8_t unASMFlags, uint16_t unASMRuleNumber)
{
    return m_Packet.Set(pBuffer, ulTime, unStreamNumber, unASMFlags, unASMRuleNumber);
}

// A single payload is kept in the member m_OnePayload and needs no allocation; other counts use
// the array, which is null until SetNumPayloads has made one. The choice depends on
// m_ulNumPayloads, so count and storage have to change together.
CQZMultiPayloadPacket::PayloadInfo* CQZMultiPayloadPacket::Table()
{
    return m_ulNumPayloads == 1 ? &m_OnePayload : m_pPayloads.get();
}

// Changes the number of entries and keeps those that fit. Zero is refused, and running out of
// memory leaves the old table and count as they were.
QZRESULT CQZMultiPayloadPacket::SetNumPayloads(uint32_t ulCount)
{
    if (ulCount == 0)
        return QZR_INVALID_PARAMETER;
    // Asking for the current count again keeps the entries and their validity.
    if (ulCount == m_ulNumPayloads)
        return QZR_OK;
    // Fetched before the count changes, since Table() would otherwise pick the new storage.
    const PayloadInfo* pOld = Table();
    if (ulCount == 1) {
        // Copied before the reset below, which frees the array that pOld may point into.
        m_OnePayload = pOld ? pOld[0] : PayloadInfo{0, 0};
        m_pPayloads.reset();
    } else {
        // The trailing parentheses zero the entries, so new ones have size 0 and can't pass as
        // filled in.
        std::unique_ptr<PayloadInfo[]> pTable(new (std::nothrow) PayloadInfo[ulCount]());
        if (!pTable)
            return QZR_OUTOFMEMORY;
        // Going from 3 to 5 copies 3 entries and leaves two at zero; going from 5 to 3 copies the
        // first 3.
        if (pOld)
            std::copy_n(pOld, std::min(ulCount, m_ulNumPayloads), pTable.get());
        m_pPayloads = std::move(pTable);
    }
    m_ulNumPayloads = ulCount;
    // After a change of count the table can't be read until SetPayloadInfo finds that it covers
    // the buffer again.
    m_bTableValid = 0;
    return QZR_OK;
}

QZRESULT CQZMultiPayloadPacket::GetPayloadInfo(uint32_t ulIndex, uint32_t& ulOffset, uint32_t& ulSize)
{
    const PayloadInfo* pTable = Table();
    // Entries are withheld until the table has been found to match the buffer; on refusal the
    // outputs keep their old values.
    if (ulIndex >= m_ulNumPayloads || !pTable || !m_bTableValid)
        return QZR_UNEXPECTED;
    ulOffset = pTable[ulIndex].ulOffset;
    ulSize = pTable[ulIndex].ulSize;
    return QZR_OK;
}

// Entries may be set in any order, and the table becomes readable with the call that completes it.
// Coverage is tested only here, so the buffer should be set before the last entry; one set later
// isn't noticed until the next call.
QZRESULT CQZMultiPayloadPacket::SetPayloadInfo(uint32_t ulIndex, uint32_t ulOffset, uint32_t ulSize)
{
    PayloadInfo* pTable = Table();
    if (ulIndex >= m_ulNumPayloads || !pTable)
        return QZR_UNEXPECTED;
    pTable[ulIndex] = {ulOffset, ulSize};
    if (TableCoversBuffer())
        m_bTableValid = 1;
    return QZR_OK;
}

// True when the entries, in index order, follow each other without gap or overlap from offset 0 to
// the end of the buffer. For 100 bytes, {0, 40} and {40, 60} pass, while {0, 40} and {50, 50} fail
// because the second should start at 40. A missing or empty buffer is never covered.
bool CQZMultiPayloadPacket::TableCoversBuffer()
{
    IQZBuffer* pBuffer = m_Packet.GetBuffer();
    if (!pBuffer)
        return false;
    const uint64_t ulBufferSize = pBuffer->GetSize();
    pBuffer->Release();
    if (ulBufferSize == 0)
        return false;
    const PayloadInfo* pTable = Table();
    // Summed in 64 bits, so large 32-bit sizes can't wrap round to the buffer's size by accident.
    uint64_t ulEnd = 0;
    for (uint32_t i = 0; i < m_ulNumPayloads; ++i) {
        // The test for size 0 also catches entries that haven't been filled in yet.
        if (pTable[i].ulOffset != ulEnd || pTable[i].ulSize == 0)
            return false;
        ulEnd += pTable[i].ulSize;
    }
    return ulEnd == ulBufferSize;
}

// The inner packet may fail to be allocated, and a constructor can't return that. The forwarding
// methods therefore test m_pPacket: without it, getters of single values give null, 0 or false,
// and calls with a result give QZR_UNEXPECTED.
CQZPayloadExtPacket::CQZPayloadExtPacket() : m_pPacket(new (std::nothrow) CQZMultiPayloadPacket)
{
    if (m_pPacket)
        m_pPacket->AddRef();
}

CQZPayloadExtPacket::~CQZPayloadExtPacket()
{
    QZReleaseAndNull(m_pPacket);
    QZReleaseAndNull(m_pReplicatedData);
}

QZRESULT CQZPayloadExtPacket::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPayloadExtPacket), QZ_QI_ENTRY(IQZPacket),
                                  QZ_QI_ENTRY(IQZMultiPayloadPacket), QZ_QI_ENTRY(IQZPayloadExtPacket)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZPayloadExtPacket::Get(IQZBuffer*& pBuffer, uint32_t& ulTime, uint16_t& unStreamNumber,
                                  uint8_t& unASMFlags, uint16_t& unASMRuleNumber)
{
    // The outputs stay unset in this case, so callers must look at the result before using them.
    if (!m_pPacket)
        return QZR_UNEXPECTED;
    return m_pPacket->Get(pBuffer, ulTime, unStreamNumber, unASMFlags, unASMRuleNumber);
}

IQZBuffer* CQZPayloadExtPacket::GetBuffer()
{
    return m_pPacket ? m_pPacket->GetBuffer() : nullptr;
}

uint32_t CQZPayloadExtPacket::GetTime()
{
    return m_pPacket ? m_pPacket->GetTime() : 0;
}

uint16_t CQZPayloadExtPacket::GetStreamNumber()
{
    return m_pPacket ? m_pPacket->GetStreamNumber() : 0;
}

uint8_t CQZPayloadExtPacket::GetASMFlags()
{
    return m_pPacket ? m_pPacket->GetASMFlags() : 0;
}

uint16_t CQZPayloadExtPacket::GetASMRuleNumber()
{
    return m_pPacket ? m_pPacket->GetASMRuleNumber() : 0;
}

bool CQZPayloadExtPacket::IsLost()
{
    // Without an inner packet the answer is "not lost", although there is no data either.
    return m_pPacket && m_pPacket->IsLost();
}

QZRESULT CQZPayloadExtPacket::SetAsLost()
{
    return m_pPacket ? m_pPacket->SetAsLost() : QZR_UNEXPECTED;
}

QZRESULT CQZPayloadExtPacket::Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber,
                                  uint8_t unASMFlags, uint16_t unASMRuleNumber)
{
    if (!m_pPacket)
        return QZR_UNEXPECTED;
    return m_pPacket->Set(pBuffer, ulTime, unStreamNumber, unASMFlags, unASMRuleNumber);
}

uint32_t CQZPayloadExtPacket::GetNumPayloads()
{
    return m_pPacket ? m_pPacket->GetNumPayloads() : 0;
}

QZRESULT CQZPayloadExtPacket::SetNumPayloads(uint32_t ulCount)
{
    return m_pPacket ? m_pPacket->SetNumPayloads(ulCount) : QZR_UNEXPECTED;
}

QZRESULT CQZPayloadExtPacket::GetPayloadInfo(uint32_t ulIndex, uint32_t& ulOffset, uint32_t& ulSize)
{
    return m_pPacket ? m_pPacket->GetPayloadInfo(ulIndex, ulOffset, ulSize) : QZR_UNEXPECTED;
}

QZRESULT CQZPayloadExtPacket::SetPayloadInfo(uint32_t ulIndex, uint32_t ulOffset, uint32_t ulSize)
{
    return m_pPacket ? m_pPacket->SetPayloadInfo(ulIndex, ulOffset, ulSize) : QZR_UNEXPECTED;
}

QZRESULT CQZPayloadExtPacket::SetReplicatedData(IQZBuffer* pBuffer)
{
    // One reference is the caller's own; more than one means someone else may be reading the
    // replicated data.
    if (m_lRefCount.load() > 1)
        return QZR_UNEXPECTED;
    // Reference first, release second, so that passing the buffer already held is harmless. Null
    // just clears the data.
    if (pBuffer)
        pBuffer->AddRef();
    QZReleaseAndNull(m_pReplicatedData);
    m_pReplicatedData = pBuffer;
    return QZR_OK;
}

// Returns null when no replicated data was set; otherwise the caller has a reference to release.
IQZBuffer* CQZPayloadExtPacket::GetReplicatedData()
{
    if (m_pReplicatedData)
        m_pReplicatedData->AddRef();
    return m_pReplicatedData;
}
