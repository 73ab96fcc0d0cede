/*
 * Copies, mixes and scales PCM by turning a volume of 0 to 100 into a factor of 0 to 256 and
 * dividing by 256 after the multiplication. The 16-bit samples pass through memcpy helpers, so the
 * byte buffers need no alignment, and sums are clamped instead of wrapping.
 */
#include "framework/audio/audio_mixer.h"

#include <algorithm>
#include <cstring>

namespace {

int16_t ScaledSample16(int32_t x, int32_t v)
{
    // At volume 100 v is 256 and the product stays in range: 32767 * 256 is 0x7FFF00. The limits
    // below come into play for volumes above 100.
    const int32_t t = x * v;
    if (t >= 0x800000)
        return 0x7FFF;
    if (t < -0x800000)
        return -32768;
    return static_cast<int16_t>(t >> 8);
}

int16_t LoadSample16(const uint8_t* p)
{
    int16_t s;
    std::memcpy(&s, p, sizeof s);
    return s;
}

void StoreSample16(uint8_t* p, int32_t s)
{
    const int16_t v = static_cast<int16_t>(std::clamp(s, -32768, 32767));
    std::memcpy(p, &v, sizeof v);
}

} // namespace

uint32_t CQZMixer::MixBuffer(const uint8_t* pSrc, uint8_t* pDest, uint32_t ulSrcBytes, bool bMonoToStereo,
                             uint16_t uVolume, uint16_t uBitsPerSample, bool& bDestHasData)
{
    // At volume 100 the factor is exactly 1, so with nothing to add to, the bytes can be copied
    // whatever the sample width.
    if (!bMonoToStereo && !bDestHasData && uVolume == 100) {
        std::memcpy(pDest, pSrc, ulSrcBytes);
        bDestHasData = true;
        return ulSrcBytes;
    }
    const int32_t v = uVolume * 256 / 100;
    if (uBitsPerSample == 16) {
        const uint32_t ulSamples = ulSrcBytes / 2;
        for (uint32_t i = 0; i < ulSamples; ++i) {
            const int32_t x = LoadSample16(pSrc + 2 * i);
            if (bMonoToStereo) {
                uint8_t* pFrame = pDest + 4 * i;
                int32_t value;
                if (bDestHasData)
                    value = LoadSample16(pFrame) + ((x * v) >> 8);
                else
                    value = ScaledSample16(x, v);
                StoreSample16(pFrame, value);
                StoreSample16(pFrame + 2, value);
            } else if (bDestHasData) {
                StoreSample16(pDest + 2 * i, LoadSample16(pDest + 2 * i) + ((x * v) >> 8));
            } else {
                StoreSample16(pDest + 2 * i, ScaledSample16(x, v));
            }
        }
    } else if (uBitsPerSample == 8) {
        for (uint32_t i = 0; i < ulSrcBytes; ++i) {
            const int32_t scaled = pSrc[i] * v;
            if (bDestHasData)
                pDest[i] = static_cast<uint8_t>(std::min(255, pDest[i] + scaled / 256));
            else
                pDest[i] = static_cast<uint8_t>(scaled >= 0x10000 ? 255 : scaled / 256);
        }
    }
    // Set after the loops, because their branches ask whether data was there before this call.
    bDestHasData = true;
    return bMonoToStereo ? 2 * ulSrcBytes : ulSrcBytes;
}

void CQZMixer::ApplyVolume(uint8_t* pBuffer, uint32_t ulBytes, uint16_t uVolume, uint16_t uBitsPerSample)
{
    const int32_t v = uVolume * 256 / 100;
    if (uBitsPerSample == 16) {
        // An odd last byte is half a sample and stays as it is.
        for (uint32_t i = 0; i + 1 < ulBytes; i += 2)
            StoreSample16(pBuffer + i, ScaledSample16(LoadSample16(pBuffer + i), v));
    } else if (uBitsPerSample == 8) {
        for (uint32_t i = 0; i < ulBytes; ++i)
            pBuffer[i] = static_cast<uint8_t>(std::min(255, (pBuffer[i] * v) >> 8));
    }
}
