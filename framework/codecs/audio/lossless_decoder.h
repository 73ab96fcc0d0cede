// The lossless codec's block decoder: 16-bit PCM in blocks of 64 to 4096 samples per channel, mono or
// stereo with inter-channel decorrelation, a linear predictor of order up to 64 per channel and
// Huffman-coded residuals. Reads never pass the block's bytes: a block that runs past them fails.
#pragma once

#include <cstdint>

inline constexpr int kLsdHeaderBytes = 24;
inline constexpr int kLsdMaxBlockSamples = 4096;
inline constexpr int kLsdMaxOrder = 64;

struct lsd_format {
    int channels;
    int bitsPerSample;
    int sampleRate;
    uint32_t maxBlockBytes;
};

struct lsd_state {
    int32_t coefficients[2][kLsdMaxOrder];
    int32_t samples[2][kLsdMaxBlockSamples];
    int residualMode[2];
    int64_t residuals[kLsdMaxBlockSamples];
};

// The bytes of a block and the bit position reached in them.
struct lsd_cursor {
    const uint8_t* data;
    uint32_t length;
    uint64_t bitPosition;
};

enum lsd_header_result { LSD_HEADER_OK = 0, LSD_HEADER_BAD = 1, LSD_HEADER_VERSION = 2 };

// Builds the shared code tables once; later calls do nothing.
void lsd_decode_init();
// A new zeroed state, or null without memory.
lsd_state* lsd_decode_open();
void lsd_decode_close(lsd_state* state);
// Reads the 24-byte stream header into the format.
lsd_header_result lsd_decode_file_header(const uint8_t* data, uint32_t length, lsd_format* format);
// Decodes one block at the cursor into interleaved samples (16-bit, or 8-bit bytes less 128); returns
// the samples per channel, or 0 for a block that cannot be decoded (the cursor is then undefined).
int lsd_decode_block(lsd_state* state, const lsd_format* format, void* output, int maxSamplesPerChannel,
                     lsd_cursor* cursor);
