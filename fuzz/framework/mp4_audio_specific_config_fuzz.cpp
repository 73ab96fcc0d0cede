// Reads an AudioSpecificConfig from the input through the plain bit reader: every byte pattern is
// read or refused without touching memory outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/codecs/audio/mpeg4/audio_specific_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BITSTREAM* bs = nullptr;
    if (newBitstream(&bs) != 0)
        return 0;
    feedBitstream(bs, data, static_cast<int>(size * 8));
    setAtBitstream(bs, 0, 1);
    CAudioSpecificConfig config;
    if (config.Read(*bs) == QZR_OK && config.GetGASpecificConfig().GetPCE().GetNChannels() > 15 * 3 * 2 + 3)
        std::abort();
    deleteBitstream(bs);
    return 0;
}
