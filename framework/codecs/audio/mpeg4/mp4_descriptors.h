// Readers of the MPEG-4 systems descriptors that carry a stream's decoder configuration: the
// ES_Descriptor with its DecoderConfigDescriptor, DecoderSpecifcInfo and SLConfigDescriptor. Each
// Unpack takes a cursor and the bytes remaining; on success both move past what was consumed.
// Truncated input or an unexpected tag gives QZR_INVALID_PARAMETER.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/runtime/qz_result.h"

class MP4BaseDescriptor {
public:
    virtual ~MP4BaseDescriptor() = default;
    // Flags bit 0: descriptor lengths in this stream are over-stated by 2.
    virtual QZRESULT Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t flags) = 0;

    uint8_t tag = 0;
    uint32_t flags = 0;
};

// ISO/IEC 14496-1 (1999) SLConfigDescriptor custom fields.
class SLConfigPredefined {
public:
    // Accepts durations and the start time stamps of a stream without time stamps.
    QZRESULT Unpack(const uint8_t*& cursor, uint32_t& remaining);

    bool useAccessUnitStartFlag = false;
    bool useAccessUnitEndFlag = false;
    bool useRandomAccessPointFlag = false;
    bool usePaddingFlag = false;
    bool useTimeStampsFlag = false;
    bool useWallClockTimeStampFlag = false;
    bool useIdleFlag = false;
    bool durationFlag = false;
    uint32_t timeStampResolution = 0;
    uint32_t OCRResolution = 0;
    uint8_t timeStampLength = 0;
    uint8_t OCRLength = 0;
    uint8_t AU_Length = 0;
    uint8_t instantBitrateLength = 0;
    uint8_t degradationPriorityLength = 0;
    uint8_t seqNumLength = 0;
    uint32_t timeScale = 0;
    uint16_t accessUnitDuration = 0;
    uint16_t compositionUnitDuration = 0;
    double wallClockTimeStamp = 0.0;
};

class SLConfigDescriptor : public MP4BaseDescriptor {
public:
    QZRESULT Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t flags) override;

    uint8_t declaredSize = 0;
    uint8_t predefined = 0;
    std::unique_ptr<SLConfigPredefined> custom;
    bool OCRstreamFlag = false;
    uint8_t reserved = 0;
    uint16_t OCR_ES_Id = 0;
};

class DecoderSpecifcInfo : public MP4BaseDescriptor {
public:
    QZRESULT Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t flags) override;

    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes;
};

class DecoderConfigDescriptor : public MP4BaseDescriptor {
public:
    QZRESULT Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t flags) override;

    uint8_t declaredSize = 0;
    uint8_t objectTypeIndication = 0;
    uint8_t streamType = 0;
    bool upStream = false;
    bool reservedBit = false;
    uint32_t bufferSizeDB = 0;
    uint32_t maxBitrate = 0;
    uint32_t avgBitrate = 0;
    std::unique_ptr<DecoderSpecifcInfo> decoderSpecificInfo;
};

class ES_Descriptor : public MP4BaseDescriptor {
public:
    // Callers pass flags 0. Reading ends at a successful decoder configuration.
    QZRESULT Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t flags) override;

    uint16_t declaredSize = 0;
    uint16_t ES_ID = 0;
    bool streamDependenceFlag = false;
    bool URL_Flag = false;
    bool OCRstreamFlag = false;
    uint8_t streamPriority = 0;
    uint16_t dependsOn_ES_ID = 0;
    std::unique_ptr<char[]> URL;
    uint16_t OCR_ES_Id = 0;
    std::unique_ptr<DecoderConfigDescriptor> decoderConfig;
    std::unique_ptr<SLConfigDescriptor> slConfig;
};
