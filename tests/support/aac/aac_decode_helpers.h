// Helpers of the AAC decoder's tests: whole streams through the public entry points, and the
// comparison of our PCM with the reference decoder's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"

struct AACDecodedStream {
    std::vector<std::vector<int16_t>> frames;  // interleaved, channels x 1024 each
    AACFrameInfo info{};
    int error = 0;  // the first failure, 0 when every byte was decoded
};

// Calls AACDecode until the bytes are used up or it fails.
AACDecodedStream decodeAACBytes(AACDecoderInstance* decoder, const std::vector<uint8_t>& bytes);
AACDecodedStream decodeAACBytes(const std::vector<uint8_t>& bytes);
// Raw data blocks, one call each, after AACSetRawBlockParams.
AACDecodedStream decodeAACRawBlocks(const std::vector<std::vector<uint8_t>>& blocks, int channels, int sampleRate);

struct AACMatchFigures {
    double snrDecibels = 0.0;
    double rmsDifference = 0.0;  // in LSB
    double maxDifference = 0.0;  // in LSB, over samples whose reference lies within full scale
    size_t samples = 0;
};

// Our frames against the reference's; order maps our channel c to the reference's channel order[c].
AACMatchFigures compareWithReference(const std::vector<std::vector<int16_t>>& ours,
                                     const std::vector<std::vector<float>>& reference, int channels,
                                     const std::vector<int>& order);
