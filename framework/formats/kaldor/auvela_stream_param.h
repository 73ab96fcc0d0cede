// The parameters of one Auvela stream header as the container's statistics and compatibility
// checks read them. This reader covers the version 4 layout in full; of versions 3 and 5 it
// takes the magic, the version and the codec id only, until the audio codec layer's own
// header reader takes its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_result.h"

inline constexpr QZRESULT QZR_INVALID_REVISION = static_cast<QZRESULT>(0x80040006u);

class CStreamParam {
public:
    CStreamParam() = default;

    // Reads one header from pData; ulConsumed is the bytes it took.
    QZRESULT ReadOneEWHeader(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed);

    uint16_t m_unVersion = 0;
    std::string m_codecId;
    uint16_t m_unCodecFlavor = 0;
    // The 32-bit value at offset 24 of the version 4 layout.
    uint32_t m_ulCodecValue = 0;
    uint32_t m_ulDataLength = 0;
    uint32_t m_ulBytesPerMinute = 0;
    uint16_t m_unInterleaveFactor = 0;
    uint16_t m_unBlockSize = 0;
    uint32_t m_ulCodecValue2 = 0;
    uint32_t m_ulSampleRate = 0;
    uint16_t m_unBitsPerSample = 0;
    uint16_t m_unChannels = 0;
    std::string m_interleaverId;
    uint8_t m_ucInterleavingFlag = 0;
    uint8_t m_ucCodecFlags[2] = {};
    std::string m_texts[4];
    // Optional after the texts: a 32-bit length and that many bytes.
    std::vector<uint8_t> m_codecData;
};
