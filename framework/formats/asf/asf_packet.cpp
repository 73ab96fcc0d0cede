#include "framework/formats/asf/asf_packet.h"

#include <cstring>
#include <new>

#include "framework/formats/asf/asf_unpack.h"
#include "framework/runtime/packing.h"

QZRESULT CQZASFPayloadParsingInfo::UnpackInc(const uint8_t** ppCursor, uint32_t* pulRemaining)
{
    if (!ppCursor || !pulRemaining)
        return QZR_FAIL;
    CQZASFCursor cursor(*ppCursor, *pulRemaining);
    uint8_t ucFirst = 0;
    if (!cursor.Read(ucFirst))
        return cursor.Result();
    m_ulErrorCorrectionPresent = (ucFirst >> 7) & 1;
    if (m_ulErrorCorrectionPresent) {
        // Two bytes of error correction data, no opaque data, no length type.
        if (ucFirst != 0x82)
            return QZR_FAIL;
        uint8_t ucData = 0;
        if (!cursor.Read(ucData))
            return cursor.Result();
        m_ucErrorCorrectionType = ucData & 0x0F;
        m_ucErrorCorrectionNumber = ucData >> 4;
        if (!cursor.Read(m_ucErrorCorrectionCycle))
            return cursor.Result();
    } else {
        // The byte was the length type flags.
        cursor = CQZASFCursor(*ppCursor, *pulRemaining);
        m_ucErrorCorrectionType = m_ucErrorCorrectionNumber = m_ucErrorCorrectionCycle = 0;
    }
    uint8_t ucLengthTypeFlags = 0;
    uint8_t ucPropertyFlags = 0;
    cursor.Read(ucLengthTypeFlags) && cursor.Read(ucPropertyFlags);
    if (!cursor.Ok())
        return cursor.Result();
    m_ulMultiplePayloadsPresent = ucLengthTypeFlags & 1;
    m_ucSequenceType = (ucLengthTypeFlags >> 1) & 3;
    m_ucPaddingLengthType = (ucLengthTypeFlags >> 3) & 3;
    m_ucPacketLengthType = (ucLengthTypeFlags >> 5) & 3;
    m_ucReplicatedDataLengthType = ucPropertyFlags & 3;
    m_ucOffsetIntoMediaObjectLengthType = (ucPropertyFlags >> 2) & 3;
    m_ucMediaObjectNumberLengthType = (ucPropertyFlags >> 4) & 3;
    m_ucStreamNumberLengthType = (ucPropertyFlags >> 6) & 3;
    m_ulPacketLength = m_ulSequence = m_ulPaddingLength = 0;
    cursor.ReadUINTx(m_ucPacketLengthType, m_ulPacketLength);
    cursor.ReadUINTx(m_ucSequenceType, m_ulSequence);
    cursor.ReadUINTx(m_ucPaddingLengthType, m_ulPaddingLength);
    cursor.Read(m_ulSendTime);
    cursor.Read(m_unDuration);
    if (!cursor.Ok())
        return cursor.Result();
    m_ulParsingInformationLength = *pulRemaining - cursor.Remaining();
    *ppCursor = cursor.Position();
    *pulRemaining = cursor.Remaining();
    return QZR_OK;
}

CQZASFPayload::~CQZASFPayload()
{
    SetBuffer(nullptr);
}

CQZASFPayload::CQZASFPayload(const CQZASFPayload& other)
{
    CopyFields(other);
    CopySegmentInfo(&other);
}

CQZASFPayload& CQZASFPayload::operator=(const CQZASFPayload& other)
{
    if (this == &other)
        return *this;
    CopyFields(other);
    CopySegmentInfo(&other);
    return *this;
}

void CQZASFPayload::CopyFields(const CQZASFPayload& other)
{
    SetBuffer(other.m_pBuffer);
    m_ulSendTime = other.m_ulSendTime;
    m_ulPreroll = other.m_ulPreroll;
    m_ullPacketOffset = other.m_ullPacketOffset;
    m_ucStreamNumber = other.m_ucStreamNumber;
    m_ulKeyFrame = other.m_ulKeyFrame;
    m_ulMediaObjectNumber = other.m_ulMediaObjectNumber;
    m_ulOffsetIntoMediaObject = other.m_ulOffsetIntoMediaObject;
    m_ulReplicatedDataLength = other.m_ulReplicatedDataLength;
    m_ulPayloadLength = other.m_ulPayloadLength;
    m_ulReplicatedDataOffset = other.m_ulReplicatedDataOffset;
    m_ulPayloadDataOffset = other.m_ulPayloadDataOffset;
    m_ulPresentationTime = other.m_ulPresentationTime;
    m_ulMediaObjectSize = other.m_ulMediaObjectSize;
    m_ulPresentationTimeKnown = other.m_ulPresentationTimeKnown;
    m_ulMediaObjectSizeKnown = other.m_ulMediaObjectSizeKnown;
}

void CQZASFPayload::Reset()
{
    static const CQZASFPayload empty;
    CopyFields(empty);
    m_ulSegmentCount = 0;
    m_pSegmentOffsets.reset();
    m_pSegmentLengths.reset();
}

void CQZASFPayload::SetBuffer(IQZBuffer* pBuffer)
{
    if (pBuffer)
        pBuffer->AddRef();
    if (m_pBuffer)
        m_pBuffer->Release();
    m_pBuffer = pBuffer;
}

QZRESULT CQZASFPayload::SetNumSegments(uint32_t ulCount)
{
    if (ulCount == 0)
        return QZR_INVALID_PARAMETER;
    std::unique_ptr<uint32_t[]> offsets(new (std::nothrow) uint32_t[ulCount]());
    std::unique_ptr<uint32_t[]> lengths(new (std::nothrow) uint32_t[ulCount]());
    if (!offsets || !lengths)
        return QZR_OUTOFMEMORY;
    m_pSegmentOffsets = std::move(offsets);
    m_pSegmentLengths = std::move(lengths);
    m_ulSegmentCount = ulCount;
    return QZR_OK;
}

QZRESULT CQZASFPayload::SetSegment(uint32_t ulIndex, uint32_t ulOffset, uint32_t ulLength)
{
    if (ulIndex >= m_ulSegmentCount || !m_pSegmentOffsets || !m_pSegmentLengths)
        return QZR_UNEXPECTED;
    m_pSegmentOffsets[ulIndex] = ulOffset;
    m_pSegmentLengths[ulIndex] = ulLength;
    return QZR_OK;
}

QZRESULT CQZASFPayload::CopySegmentInfo(const CQZASFPayload* pSource)
{
    if (!pSource)
        return QZR_INVALID_PARAMETER;
    if (!pSource->m_ulSegmentCount || !pSource->m_pSegmentOffsets || !pSource->m_pSegmentLengths)
        return QZR_OK;
    const uint32_t ulCount = pSource->m_ulSegmentCount;
    std::unique_ptr<uint32_t[]> offsets(new (std::nothrow) uint32_t[ulCount]);
    std::unique_ptr<uint32_t[]> lengths(new (std::nothrow) uint32_t[ulCount]);
    if (!offsets || !lengths)
        return QZR_OUTOFMEMORY;
    std::memcpy(offsets.get(), pSource->m_pSegmentOffsets.get(), ulCount * sizeof(uint32_t));
    std::memcpy(lengths.get(), pSource->m_pSegmentLengths.get(), ulCount * sizeof(uint32_t));
    m_pSegmentOffsets = std::move(offsets);
    m_pSegmentLengths = std::move(lengths);
    m_ulSegmentCount = ulCount;
    return QZR_OK;
}

CQZASFPacket::CQZASFPacket(uint32_t ulPacketSize, uint64_t ullPacketNumber, uint32_t ulPreroll,
                           uint64_t ullPacketOffset)
    : m_ulPacketSize(ulPacketSize), m_ullPacketNumber(ullPacketNumber), m_ullPacketOffset(ullPacketOffset),
      m_ulPreroll(ulPreroll)
{
}

CQZASFPacket::~CQZASFPacket()
{
    if (m_pBuffer)
        m_pBuffer->Release();
}

void CQZASFPacket::Clear()
{
    if (m_pBuffer)
        m_pBuffer->Release();
    m_pBuffer = nullptr;
    m_pData = nullptr;
    m_ulDataSize = 0;
    if (m_pParsingInfo)
        *m_pParsingInfo = CQZASFPayloadParsingInfo();
    for (uint32_t i = 0; i < m_ulPayloadCount; ++i)
        m_pPayloads[i].Reset();
    m_ulPayloadCount = 0;
}

QZRESULT CQZASFPacket::GrowPayloadArray(uint32_t ulCount)
{
    if (ulCount == 0)
        return QZR_FAIL;
    if (ulCount <= m_ulPayloadCapacity)
        return QZR_OK;
    std::unique_ptr<CQZASFPayload[]> payloads(new (std::nothrow) CQZASFPayload[ulCount]);
    if (!payloads)
        return QZR_OUTOFMEMORY;
    m_pPayloads = std::move(payloads);
    m_ulPayloadCapacity = ulCount;
    return QZR_OK;
}

QZRESULT CQZASFPacket::Parse(IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return QZR_FAIL;
    Clear();
    pBuffer->AddRef();
    m_pBuffer = pBuffer;
    if (!m_pParsingInfo) {
        m_pParsingInfo.reset(new (std::nothrow) CQZASFPayloadParsingInfo);
        if (!m_pParsingInfo)
            return QZR_FAIL;
    }
    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    if (pBuffer->Get(pData, ulSize) != QZR_OK || !pData)
        return QZR_FAIL;
    const uint8_t* pCursor = pData;
    uint32_t ulRemaining = ulSize;
    QZRESULT res = m_pParsingInfo->UnpackInc(&pCursor, &ulRemaining);
    if (res != QZR_OK)
        return res;
    const CQZASFPayloadParsingInfo& info = *m_pParsingInfo;
    const CQZASFPayloadLayout layout = {info.m_ulParsingInformationLength,     info.m_ulPaddingLength,
                                        info.m_ulPacketLength,                 info.m_ucReplicatedDataLengthType,
                                        info.m_ucOffsetIntoMediaObjectLengthType, info.m_ucMediaObjectNumberLengthType,
                                        info.m_ulMultiplePayloadsPresent};
    uint32_t ulCount = 0;
    // Most packets fit the records of the packets before: one pass fills them. Only a packet
    // with more payloads is counted first and the records grown.
    if (m_ulPayloadCapacity > 0) {
        res = ParseAllPayloads(pBuffer, layout, m_pPayloads.get(), m_ulPayloadCapacity, &ulCount);
        if (res == QZR_OK) {
            m_ulPayloadCount = ulCount;
            return QZR_OK;
        }
        for (uint32_t i = 0; i < m_ulPayloadCapacity; ++i)
            m_pPayloads[i].Reset();
    }
    res = ParseAllPayloads(pBuffer, layout, nullptr, 0, &ulCount);
    if (res != QZR_OK)
        return res;
    res = GrowPayloadArray(ulCount);
    if (res != QZR_OK)
        return res;
    res = ParseAllPayloads(pBuffer, layout, m_pPayloads.get(), m_ulPayloadCapacity, &ulCount);
    if (res != QZR_OK) {
        for (uint32_t i = 0; i < m_ulPayloadCapacity; ++i)
            m_pPayloads[i].Reset();
        return res;
    }
    m_ulPayloadCount = ulCount;
    return QZR_OK;
}

QZRESULT CQZASFPacket::ParseAllPayloads(IQZBuffer* pBuffer, const CQZASFPayloadLayout& layout,
                                        CQZASFPayload* pPayloads, uint32_t ulCapacity, uint32_t* pulCount)
{
    if (layout.ulParsingInformationLength == 0 || !pBuffer || !pulCount)
        return QZR_UNEXPECTED;
    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    pBuffer->Get(pData, ulSize);
    if (!pData || ulSize < layout.ulParsingInformationLength)
        return QZR_UNEXPECTED;
    m_pData = pData;
    m_ulDataSize = ulSize;
    const uint8_t* pCursor = pData + layout.ulParsingInformationLength;
    uint32_t ulRemaining = ulSize - layout.ulParsingInformationLength;
    if (ulRemaining < layout.ulPaddingLength)
        return QZR_UNEXPECTED;
    // The padding lies after the last payload.
    ulRemaining -= layout.ulPaddingLength;

    uint32_t ulPayloads = 1;
    uint32_t ulPayloadLengthType = 0;
    if (layout.ulMultiplePayloadsPresent) {
        uint8_t ucFlags = 0;
        if (UnpackUINT8Inc(&pCursor, &ulRemaining, &ucFlags) != QZR_OK)
            return QZR_FAIL;
        ulPayloads = ucFlags & 0x3F;
        ulPayloadLengthType = ucFlags >> 6;
    }
    uint32_t ulIndex = 0;
    for (uint32_t i = 0; i < ulPayloads; ++i) {
        if (pPayloads && ulIndex >= ulCapacity)
            return QZR_FAIL;
        uint32_t ulMade = 0;
        QZRESULT res = ParsePayloadInc(&pCursor, &ulRemaining, layout, ulPayloadLengthType,
                                       pPayloads ? pPayloads + ulIndex : nullptr,
                                       pPayloads ? ulCapacity - ulIndex : 0, &ulMade);
        if (res != QZR_OK)
            return res;
        ulIndex += ulMade;
    }
    *pulCount = ulIndex;
    return QZR_OK;
}

QZRESULT CQZASFPacket::ParsePayloadInc(const uint8_t** ppCursor, uint32_t* pulRemaining,
                                       const CQZASFPayloadLayout& layout, uint32_t ulPayloadLengthType,
                                       CQZASFPayload* pPayloads, uint32_t ulCapacity, uint32_t* pulCount)
{
    PayloadHeader header = {0, 0, 0, 0};
    uint32_t ulStreamByte = 0;
    QZRESULT res = UnpackUINTxLEInc(ppCursor, pulRemaining, 1, &ulStreamByte);
    header.ucStreamByte = uint8_t(ulStreamByte);
    if (res == QZR_OK)
        res = UnpackUINTxLEInc(ppCursor, pulRemaining, layout.ucMediaObjectNumberLengthType, &header.ulMediaObjectNumber);
    if (res == QZR_OK)
        res = UnpackUINTxLEInc(ppCursor, pulRemaining, layout.ucOffsetIntoMediaObjectLengthType,
                               &header.ulOffsetIntoMediaObject);
    if (res == QZR_OK)
        res = UnpackUINTxLEInc(ppCursor, pulRemaining, layout.ucReplicatedDataLengthType,
                               &header.ulReplicatedDataLength);
    if (res != QZR_OK)
        return res;
    if (header.ulReplicatedDataLength == 1)
        return ParseCompressedPayloadsInc(ppCursor, pulRemaining, layout, ulPayloadLengthType, header, pPayloads,
                                          ulCapacity, pulCount);
    return ParseUnCompressedPayloadsInc(ppCursor, pulRemaining, layout, ulPayloadLengthType, header, pPayloads,
                                        ulCapacity, pulCount);
}

void CQZASFPacket::FillPayload(CQZASFPayload& payload, const PayloadHeader& header) const
{
    payload.Reset();
    payload.m_ulSendTime = m_pParsingInfo ? m_pParsingInfo->m_ulSendTime : 0;
    payload.m_ulPreroll = m_ulPreroll;
    payload.m_ullPacketOffset = m_ullPacketOffset;
    payload.SetBuffer(m_pBuffer);
    payload.m_ucStreamNumber = header.ucStreamByte & 0x7F;
    payload.m_ulKeyFrame = header.ucStreamByte >> 7;
    payload.m_ulMediaObjectNumber = header.ulMediaObjectNumber;
}

QZRESULT CQZASFPacket::ParseUnCompressedPayloadsInc(const uint8_t** ppCursor, uint32_t* pulRemaining,
                                                    const CQZASFPayloadLayout& layout, uint32_t ulPayloadLengthType,
                                                    const PayloadHeader& header, CQZASFPayload* pPayloads,
                                                    uint32_t ulCapacity, uint32_t* pulCount)
{
    const uint32_t ulReplicatedDataOffset = uint32_t(*ppCursor - m_pData);
    uint32_t ulMediaObjectSize = 0;
    uint32_t ulPresentationTime = 0;
    uint32_t ulKnown = 0;
    uint32_t ulSkip = header.ulReplicatedDataLength;
    if (header.ulReplicatedDataLength >= 8) {
        if (UnpackUINTxLEInc(ppCursor, pulRemaining, 3, &ulMediaObjectSize) != QZR_OK ||
            UnpackUINTxLEInc(ppCursor, pulRemaining, 3, &ulPresentationTime) != QZR_OK)
            return QZR_FAIL;
        ulKnown = 1;
        ulSkip -= 8;
    }
    // Replicated data shorter than 8 bytes carries neither size nor time; it is stepped over all
    // the same, so that it never becomes the start of the payload.
    if (*pulRemaining < ulSkip)
        return QZR_FAIL;
    *ppCursor += ulSkip;
    *pulRemaining -= ulSkip;

    uint32_t ulPayloadLength = *pulRemaining;
    if (layout.ulMultiplePayloadsPresent && ulPayloadLengthType != 0) {
        if (UnpackUINTxLEInc(ppCursor, pulRemaining, ulPayloadLengthType, &ulPayloadLength) != QZR_OK ||
            *pulRemaining < ulPayloadLength)
            return QZR_FAIL;
    } else if (layout.ulPacketLength != 0 && layout.ulPacketLength < m_ulDataSize) {
        // The bytes past the packet length belong to no payload.
        const uint32_t ulBeyond = m_ulDataSize - layout.ulPacketLength;
        if (ulBeyond > ulPayloadLength)
            return QZR_FAIL;
        ulPayloadLength -= ulBeyond;
    }

    if (pPayloads) {
        if (ulCapacity == 0)
            return QZR_FAIL;
        CQZASFPayload& payload = pPayloads[0];
        FillPayload(payload, header);
        payload.m_ulOffsetIntoMediaObject = header.ulOffsetIntoMediaObject;
        payload.m_ulReplicatedDataLength = header.ulReplicatedDataLength;
        payload.m_ulPayloadLength = ulPayloadLength;
        payload.m_ulReplicatedDataOffset = ulReplicatedDataOffset;
        payload.m_ulPayloadDataOffset = uint32_t(*ppCursor - m_pData);
        payload.m_ulPresentationTime = ulPresentationTime;
        payload.m_ulMediaObjectSize = ulMediaObjectSize;
        payload.m_ulPresentationTimeKnown = ulKnown;
        payload.m_ulMediaObjectSizeKnown = ulKnown;
    }
    *ppCursor += ulPayloadLength;
    *pulRemaining -= ulPayloadLength;
    *pulCount = 1;
    return QZR_OK;
}

QZRESULT CQZASFPacket::ParseCompressedPayloadsInc(const uint8_t** ppCursor, uint32_t* pulRemaining,
                                                  const CQZASFPayloadLayout& layout, uint32_t ulPayloadLengthType,
                                                  const PayloadHeader& header, CQZASFPayload* pPayloads,
                                                  uint32_t ulCapacity, uint32_t* pulCount)
{
    uint8_t ucDelta = 0;
    if (UnpackUINT8Inc(ppCursor, pulRemaining, &ucDelta) != QZR_OK)
        return QZR_FAIL;
    uint32_t ulDataLength = *pulRemaining;
    if (layout.ulMultiplePayloadsPresent && ulPayloadLengthType != 0) {
        if (UnpackUINTxLEInc(ppCursor, pulRemaining, ulPayloadLengthType, &ulDataLength) != QZR_OK ||
            *pulRemaining < ulDataLength)
            return QZR_FAIL;
    }
    const uint8_t* pSub = *ppCursor;
    uint32_t ulLeft = ulDataLength;
    uint32_t ulIndex = 0;
    while (ulLeft > 0) {
        const uint32_t ulSubLength = *pSub;
        ++pSub;
        --ulLeft;
        if (ulSubLength > ulLeft)
            return QZR_FAIL;
        if (pPayloads) {
            if (ulIndex >= ulCapacity)
                return QZR_FAIL;
            CQZASFPayload& payload = pPayloads[ulIndex];
            FillPayload(payload, header);
            payload.m_ulMediaObjectNumber = header.ulMediaObjectNumber + ulIndex;
            payload.m_ulPayloadLength = ulSubLength;
            payload.m_ulMediaObjectSize = ulSubLength;
            payload.m_ulReplicatedDataOffset = uint32_t(pSub - m_pData);
            payload.m_ulPayloadDataOffset = payload.m_ulReplicatedDataOffset;
            payload.m_ulPresentationTime = header.ulOffsetIntoMediaObject + ulIndex * ucDelta;
            payload.m_ulPresentationTimeKnown = 1;
            payload.m_ulMediaObjectSizeKnown = 1;
        }
        pSub += ulSubLength;
        ulLeft -= ulSubLength;
        ++ulIndex;
    }
    *ppCursor += ulDataLength;
    *pulRemaining -= ulDataLength;
    *pulCount = ulIndex;
    return QZR_OK;
}
