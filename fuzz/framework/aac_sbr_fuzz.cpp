// Feeds the AAC decoder HE-AAC streams: ADTS frames whose fill elements carry SBR payloads, decoded
// through AACDecode with its vector kernels or its scalar code as the top bit of the first byte says,
// with a flush between two passes when its low bit is set. Every byte pattern of the payloads must be
// decoded or refused without touching memory outside the decoder's state.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"

namespace {

void decodeAllSBRFuzzInput(AACDecoderInstance* decoder, const uint8_t* data, int size, int maxCalls)
{
    std::vector<int16_t> pcm(6 * 2048);
    const uint8_t* input = data;
    int left = size;
    for (int calls = 0; left > 0 && calls < maxCalls; calls++) {
        if (AACDecode(decoder, &input, &left, pcm.data()) != 0) {
            input++;
            left--;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    AACDecoderInstance* decoder = AACInitDecoder();
    if (!decoder)
        return 0;
    const uint8_t mode = data[0];
    ewac_SetVectorLevel(mode & 0x80 ? AACVectorLevel::kNone : AACVectorLevel::kAvx2);
    decodeAllSBRFuzzInput(decoder, data + 1, static_cast<int>(size - 1), 48);
    if (mode & 1) {
        AACFlushCodec(decoder);
        decodeAllSBRFuzzInput(decoder, data + 1, static_cast<int>(size - 1), 4);
    }
    AACFrameInfo last;
    AACGetLastFrameInfo(decoder, &last);
    AACFreeDecoder(decoder);
    return 0;
}
