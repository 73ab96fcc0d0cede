// Mixing and volume on 8-bit (unsigned, mono) or 16-bit (signed) PCM, as the session assembles
// its blocks.
#pragma once

#include <cstdint>

class CQZMixer {
public:
    // Copies or adds (saturating) the source into the destination at the volume (0 to 100);
    // with bMonoToStereo every source sample fills a stereo frame. bDestHasData tells whether
    // the destination holds data and is set. Answers the bytes written.
    static uint32_t MixBuffer(const uint8_t* pSrc, uint8_t* pDest, uint32_t ulSrcBytes, bool bMonoToStereo,
                              uint16_t uVolume, uint16_t uBitsPerSample, bool& bDestHasData);
    // Scales the samples in place by the volume (0 to 100).
    static void ApplyVolume(uint8_t* pBuffer, uint32_t ulBytes, uint16_t uVolume, uint16_t uBitsPerSample);
};
