// Feeds the AAC decoder ADTS streams, ADIF streams and raw data blocks with parameters taken from the
// input, with its vector kernels or its scalar code as the top bit of the first byte says: every byte pattern
// must be decoded or refused without touching memory outside the decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"

namespace {

constexpr int kAACFuzzSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000, 44000};

void decodeAllAACFuzzInput(AACDecoderInstance* decoder, const uint8_t* data, int size, int maxCalls)
{
    std::vector<int16_t> pcm(6 * 2048);
    const uint8_t* input = data;
    int left = size;
    // Refusals leave the input; the caller then skips a byte, as a player would.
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
    const uint8_t* body = data + 1;
    int bodySize = static_cast<int>(size - 1);
    if (mode & 1) {
        // Raw data blocks: channels, rate and profile from the first bytes, each block the rest in slices.
        AACFrameInfo info{};
        info.nChans = (mode >> 1) & 7;
        info.sampRateCore = kAACFuzzSampleRates[body[0] % 13];
        info.profile = (mode >> 4) & 3;
        AACSetRawBlockParams(decoder, (mode >> 6) & 1, &info);
        decodeAllAACFuzzInput(decoder, body + 1, bodySize - 1, 64);
    } else {
        // ADTS or ADIF, as the first bytes say; then again after a flush.
        decodeAllAACFuzzInput(decoder, body, bodySize, 64);
        AACFlushCodec(decoder);
        decodeAllAACFuzzInput(decoder, body, bodySize, 4);
    }
    AACFrameInfo last;
    AACGetLastFrameInfo(decoder, &last);
    AACFreeDecoder(decoder);
    return 0;
}
