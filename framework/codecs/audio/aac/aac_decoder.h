// Fixed-point AAC Low Complexity decoder: ADTS frames, an ADIF header followed by raw data blocks, or
// bare raw data blocks whose parameters the caller sets. Output is 16-bit interleaved PCM, 1 to 6
// channels, 1024 samples per channel and frame. Integer arithmetic only; all memory is taken by
// AACInitDecoder, decoding allocates nothing. A handle is used by one thread at a time.
#pragma once

#include <cstdint>

struct AACDecoderInstance;

// Filled by AACGetLastFrameInfo and read by AACSetRawBlockParams; nine 32-bit fields in this order.
struct AACFrameInfo {
    int32_t bitRate;
    int32_t nChans;
    int32_t sampRateCore;
    int32_t sampRateOut;
    int32_t bitsPerSample;
    int32_t outputSamps;  // interleaved samples of the frame: channels x 1024 (x 2 with SBR)
    int32_t profile;
    int32_t tnsUsed;
    int32_t pnsUsed;
};

enum : int {
    AACErrNone = 0,
    AACErrInputUnderflow = -1,
    AACErrNullPointer = -2,
    AACErrBadADTSHeader = -3,
    AACErrBadADIFHeader = -4,
    AACErrBadSampleRate = -5,
    AACErrChannelMap = -7,
    AACErrSyntaxElement = -8,
    AACErrDequantize = -9,
    AACErrStereo = -10,
    AACErrNoiseSubst = -11,
    AACErrShortBlocks = -12,
    AACErrTNS = -13,
    AACErrIMDCT = -14,
    AACErrTooManyChannels = -15,
    AACErrSBRInit = -16,
    AACErrSBRBitstream = -17,
    AACErrSBRData = -18,
    AACErrSBRFormat = -19,
    AACErrSBRTooManyChannels = -20,
    AACErrSBRSampleRate = -21,
    AACErrRawBlockParams = -22,
};

// AAC profiles as the headers code them.
enum : int { AACProfileMain = 0, AACProfileLC = 1, AACProfileSSR = 2 };

// A new decoder, or null when its memory cannot be had.
AACDecoderInstance* AACInitDecoder();
// Frees the decoder; null is ignored.
void AACFreeDecoder(AACDecoderInstance* decoder);
// Decodes one raw data block from *input (*bytesLeft bytes) into output (channels x 1024 samples, or twice
// that with SBR). On success moves *input past the block, lowers *bytesLeft by as much and returns 0; on
// error returns a negative code and moves neither.
int AACDecode(AACDecoderInstance* decoder, const uint8_t** input, int* bytesLeft, int16_t* output);
// Forgets the overlap of the previous frames, for a new stream position; format and parameters stay.
int AACFlushCodec(AACDecoderInstance* decoder);
// The parameters of the last frame; all zero for a null decoder.
void AACGetLastFrameInfo(AACDecoderInstance* decoder, AACFrameInfo* info);
// Switches to bare raw data blocks. copyLast keeps the stream's channels, rate and profile; otherwise they
// come from info (nChans, sampRateCore, profile).
int AACSetRawBlockParams(AACDecoderInstance* decoder, int copyLast, const AACFrameInfo* info);
