// ASF data packets: the error correction data and payload parsing information at the start of
// a packet, and the payloads (single, multiple and compressed) as records that point into the
// packet buffer and hold a reference on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_result.h"

struct CQZASFPayloadParsingInfo {
    uint32_t m_ulErrorCorrectionPresent = 0;
    uint8_t m_ucErrorCorrectionType = 0;
    uint8_t m_ucErrorCorrectionNumber = 0;
    uint8_t m_ucErrorCorrectionCycle = 0;
    uint32_t m_ulMultiplePayloadsPresent = 0;
    uint8_t m_ucSequenceType = 0;
    uint8_t m_ucPaddingLengthType = 0;
    uint8_t m_ucPacketLengthType = 0;
    uint8_t m_ucReplicatedDataLengthType = 0;
    uint8_t m_ucOffsetIntoMediaObjectLengthType = 0;
    uint8_t m_ucMediaObjectNumberLengthType = 0;
    // Kept but not used: the stream number is always one byte.
    uint8_t m_ucStreamNumberLengthType = 0;
    uint32_t m_ulPacketLength = 0;
    uint32_t m_ulSequence = 0;
    uint32_t m_ulPaddingLength = 0;
    uint32_t m_ulSendTime = 0;
    uint16_t m_unDuration = 0;
    // Bytes from the start of the packet to the first payload.
    uint32_t m_ulParsingInformationLength = 0;

    // Reads the error correction data (only the 0x82 form) and the parsing information.
    QZRESULT UnpackInc(const uint8_t** ppCursor, uint32_t* pulRemaining);
};

class CQZASFPayload {
public:
    CQZASFPayload() = default;
    ~CQZASFPayload();
    // Copies every field with a reference of its own on the buffer, and the segments.
    CQZASFPayload(const CQZASFPayload& other);
    // When the source has no segments, the target keeps its own.
    CQZASFPayload& operator=(const CQZASFPayload& other);

    // Releases the buffer, frees the segments and zeroes the fields.
    void Reset();
    // QZR_INVALID_PARAMETER for 0; else both segment arrays are new zeroed ones of that count.
    QZRESULT SetNumSegments(uint32_t ulCount);
    // QZR_UNEXPECTED for an index not below the segment count.
    QZRESULT SetSegment(uint32_t ulIndex, uint32_t ulOffset, uint32_t ulLength);
    QZRESULT CopySegmentInfo(const CQZASFPayload* pSource);
    // Holds a new reference on the buffer, releasing the one held.
    void SetBuffer(IQZBuffer* pBuffer);

    uint32_t m_ulSendTime = 0;
    uint32_t m_ulPreroll = 0;
    uint64_t m_ullPacketOffset = 0;
    IQZBuffer* m_pBuffer = nullptr;
    uint8_t m_ucStreamNumber = 0;
    uint32_t m_ulKeyFrame = 0;
    uint32_t m_ulMediaObjectNumber = 0;
    uint32_t m_ulOffsetIntoMediaObject = 0;
    uint32_t m_ulReplicatedDataLength = 0;
    uint32_t m_ulPayloadLength = 0;
    // Both from the start of the buffer.
    uint32_t m_ulReplicatedDataOffset = 0;
    uint32_t m_ulPayloadDataOffset = 0;
    uint32_t m_ulPresentationTime = 0;
    uint32_t m_ulMediaObjectSize = 0;
    uint32_t m_ulSegmentCount = 0;
    std::unique_ptr<uint32_t[]> m_pSegmentOffsets;
    std::unique_ptr<uint32_t[]> m_pSegmentLengths;
    uint32_t m_ulPresentationTimeKnown = 0;
    uint32_t m_ulMediaObjectSizeKnown = 0;

private:
    void CopyFields(const CQZASFPayload& other);
};

// The fields that ParseAllPayloads reads from the parsing information and the packet.
struct CQZASFPayloadLayout {
    uint32_t ulParsingInformationLength;
    uint32_t ulPaddingLength;
    uint32_t ulPacketLength;
    uint8_t ucReplicatedDataLengthType;
    uint8_t ucOffsetIntoMediaObjectLengthType;
    uint8_t ucMediaObjectNumberLengthType;
    uint32_t ulMultiplePayloadsPresent;
};

class CQZASFPacket {
public:
    CQZASFPacket(uint32_t ulPacketSize, uint64_t ullPacketNumber, uint32_t ulPreroll, uint64_t ullPacketOffset);
    ~CQZASFPacket();
    CQZASFPacket(const CQZASFPacket&) = delete;
    CQZASFPacket& operator=(const CQZASFPacket&) = delete;

    // On failure the payload count stays 0.
    QZRESULT Parse(IQZBuffer* pBuffer);
    void Clear();
    // 0 gives QZR_FAIL; the array only grows.
    QZRESULT GrowPayloadArray(uint32_t ulCount);

    // Each step answers the number of records it made (or would make without an array).
    QZRESULT ParseAllPayloads(IQZBuffer* pBuffer, const CQZASFPayloadLayout& layout, CQZASFPayload* pPayloads,
                              uint32_t ulCapacity, uint32_t* pulCount);
    QZRESULT ParsePayloadInc(const uint8_t** ppCursor, uint32_t* pulRemaining, const CQZASFPayloadLayout& layout,
                             uint32_t ulPayloadLengthType, CQZASFPayload* pPayloads, uint32_t ulCapacity,
                             uint32_t* pulCount);

    uint32_t m_ulPacketSize;
    uint64_t m_ullPacketNumber;
    uint64_t m_ullPacketOffset;
    uint32_t m_ulPreroll;
    IQZBuffer* m_pBuffer = nullptr;
    std::unique_ptr<CQZASFPayloadParsingInfo> m_pParsingInfo;
    uint32_t m_ulPayloadCapacity = 0;
    uint32_t m_ulPayloadCount = 0;
    std::unique_ptr<CQZASFPayload[]> m_pPayloads;

private:
    struct PayloadHeader {
        uint8_t ucStreamByte;
        uint32_t ulMediaObjectNumber;
        uint32_t ulOffsetIntoMediaObject;
        uint32_t ulReplicatedDataLength;
    };
    void FillPayload(CQZASFPayload& payload, const PayloadHeader& header) const;
    QZRESULT ParseUnCompressedPayloadsInc(const uint8_t** ppCursor, uint32_t* pulRemaining,
                                          const CQZASFPayloadLayout& layout, uint32_t ulPayloadLengthType,
                                          const PayloadHeader& header, CQZASFPayload* pPayloads, uint32_t ulCapacity,
                                          uint32_t* pulCount);
    QZRESULT ParseCompressedPayloadsInc(const uint8_t** ppCursor, uint32_t* pulRemaining,
                                        const CQZASFPayloadLayout& layout, uint32_t ulPayloadLengthType,
                                        const PayloadHeader& header, CQZASFPayload* pPayloads, uint32_t ulCapacity,
                                        uint32_t* pulCount);

    // The buffer being parsed.
    const uint8_t* m_pData = nullptr;
    uint32_t m_ulDataSize = 0;
};
