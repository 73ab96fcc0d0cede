// TARV Decode over arbitrary frames: the first byte picks the flavour, the second the loss
// bits; the decoder is set up from the flavour's own records and fed the rest as one block, then
// flushed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/codecs/audio/tarvel_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p, size_t n)
{
    if (n < 2)
        return 0;
    const uint16_t flavor = p[0] % kTarvelFlavorCount;
    const uint32_t lossBits = p[1] | 0xFFFFFF00u;
    CEWTarvel2 codec;
    uint32_t size = 0;
    const auto* opaque = static_cast<const uint8_t*>(codec.GetProperty(flavor, 18, &size));
    std::vector<uint8_t> records(opaque, opaque + size);
    uint32_t bytes = 0;
    uint32_t frameBytes = 0;
    std::memcpy(&frameBytes, codec.GetProperty(flavor, 13, &bytes), 4);
    const auto* format = static_cast<const TarvelFormatRecord*>(codec.GetProperty(flavor, 2, &bytes));
    ewdecoder_init_params params;
    params.sampleRate = format->sampleRate;
    params.channels = format->channels;
    params.frameSize = frameBytes;
    params.opaqueData = records.data();
    params.opaqueDataLength = size;
    if (QZ_FAILED(codec.InitDecoder(&params)))
        return 0;
    std::vector<uint8_t> out(codec.SamplesPerFrame() * 2 * 8);
    codec.Decode(p + 2, uint32_t(n - 2), out.data(), uint32_t(out.size()), &bytes, lossBits);
    codec.SetFlush(out.data(), uint32_t(out.size()), &bytes);
    return 0;
}
