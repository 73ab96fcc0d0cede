// One stored audio-family stream header in memory (".ew" 0xFD, versions 3, 4 and 5), and its
// reader. Every field the stored header holds is checked against the bytes given before it is
// read; a header that is cut short is refused, never read past its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_result.h"

inline constexpr QZRESULT QZR_INVALID_REVISION = static_cast<QZRESULT>(0x80040006u);
inline constexpr uint32_t EW_STREAM_HEADER_MAGIC = 0x2E6577FD;

// The version-5 body as stored, decoded into plain fields (pattern and opaque data point into
// the bytes read).
struct EWFormat5 {
    uint16_t version = 0;
    uint16_t revision = 0;
    uint16_t headerLength = 0;
    uint16_t flavorIndex = 0;
    uint32_t granularity = 0;
    uint32_t totalBytes = 0;
    uint32_t bytesPerMinute = 0;
    uint32_t bytesPerMinute2 = 0;
    uint16_t interleaveFactor = 0;
    uint16_t interleaveBlockSize = 0;
    uint16_t codecFrameSize = 0;
    uint32_t userData = 0;
    uint32_t sampleRate = 0;
    uint32_t actualSampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    char interleaverId[4] = {};
    char codecId[4] = {};
    uint8_t interleaved = 0;
    uint8_t flag2 = 0;
    uint8_t streamType = 0;
    uint8_t hasPattern = 0;
    const uint8_t* pattern = nullptr;
    uint64_t patternCount = 0;
    uint32_t opaqueLength = 0;
    const uint8_t* opaque = nullptr;

    // pData is the header from offset 16 (the second version word), ulLength the bytes from
    // there. The position behind the opaque data, or null when any announced field is missing.
    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

class CStreamParam {
public:
    CStreamParam() = default;
    ~CStreamParam() = default;
    CStreamParam(const CStreamParam&) = delete;
    CStreamParam& operator=(const CStreamParam&) = delete;

    // Reads one stored header; *pConsumed (when given) is the bytes the header occupies.
    QZRESULT ReadOneEWHeader(const uint8_t* pData, uint32_t ulLength, uint32_t* pConsumed = nullptr);
    // The version readers: pData is the header behind its version word; ulConsumed counts from there.
    QZRESULT ReadFormat3Header(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed);
    QZRESULT ReadFormat4Header(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed);
    QZRESULT ReadFormat5Header(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed);

    uint16_t usHeaderLength = 0;
    uint16_t usFlavorIndex = 0;
    uint32_t ulGranularity = 0;
    uint32_t ulTotalBytes = 0;
    uint32_t ulBytesPerMinute = 0;
    uint32_t ulBytesPerMinute2 = 0;
    uint16_t usInterleaveFactor = 0;
    uint16_t usInterleaveBlockSize = 0;
    uint16_t usCodecFrameSize = 0;
    uint8_t ucIsInterleavePatternPresent = 0;
    std::vector<uint16_t> interleavePattern;
    uint32_t ulUserData = 0;
    uint32_t ulSampleRate = 0;
    uint32_t ulActualSampleRate = 0;
    uint16_t usBitsPerSample = 0;
    uint16_t usNumChannels = 0;
    std::string interleaverId;
    std::string codecId;
    uint8_t ucIsInterleaved = 0;
    uint8_t ucFlag2 = 0;
    uint8_t ucStreamType = 0;
    uint32_t ulOpaqueDataLength = 0;
    std::vector<uint8_t> opaqueData;
    std::string texts[4];
};
