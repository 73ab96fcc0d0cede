// Decodes the input as lossless blocks after a header whose channels and block size come from the
// first byte: every byte pattern is decoded or refused without reading past the input or writing
// past the header's block size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/codecs/audio/lossless_audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint16_t channels = (data[0] & 1) + 1;
    const uint32_t samples = 64u << ((data[0] >> 1) % 7);
    const uint32_t blockBytes = samples * 2 * channels;
    const uint8_t header[24] = {'L', 'S', 'D', ':', 1, 3, 0, 0, 0, static_cast<uint8_t>(channels), 0, 16,
                                0, 0, 0xAC, 0x44, static_cast<uint8_t>(blockBytes >> 24), static_cast<uint8_t>(blockBytes >> 16),
                                static_cast<uint8_t>(blockBytes >> 8), static_cast<uint8_t>(blockBytes), 0, 0, 0, 0};
    CLSDDec* decoder = nullptr;
    if (CLSDDec::CreateObject(&decoder) != QZR_OK)
        return 0;
    decoder->AddRef();
    if (decoder->OpenDecoder(0, header, sizeof header) == QZR_OK) {
        std::vector<int16_t> out(blockBytes / 2);
        const uint8_t* p = data + 1;
        size_t left = size - 1;
        while (left > 0) {
            uint32_t consumed = 0;
            uint32_t written = static_cast<uint32_t>(out.size());
            if (decoder->Decode(p, static_cast<uint32_t>(left), consumed, out.data(), written, false) != QZR_OK ||
                consumed == 0)
                break;
            if (consumed > left || written > out.size())
                std::abort();
            p += consumed;
            left -= consumed;
        }
    }
    decoder->Release();
    return 0;
}
