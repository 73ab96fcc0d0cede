// Inverse MDCT of one channel: the DCT-IV output unfolded into the 2N-point transform, windowed with
// the sine or Kaiser-Bessel-derived window and overlap-added with the previous frame of the output
// channel. The result is kept as raw samples (PCM x 8) and, without SBR, written as 16-bit PCM.
#include <cstring>

#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_vector_kernels.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"

namespace {

constexpr int kLongHalf = 1024;
constexpr int kShortHalf = 128;
constexpr int kFlatLength = 448;  // (1024 - 128) / 2

// The 2N transform samples from the N DCT-IV outputs.
void unfoldTransform(const int32_t* y, int half, int32_t* x)
{
    // For half = 1024, x[0..511] is y[512..1023], x[512..1535] is y[1023] down to y[0] negated,
    // and x[1536..2047] is y[0..511] negated.
    const int quarter = half / 2;
    for (int n = 0; n < quarter; n++)
        x[n] = y[n + quarter];
    for (int n = quarter; n < 3 * quarter; n++)
        x[n] = -y[3 * quarter - 1 - n];
    for (int n = 3 * quarter; n < 2 * half; n++)
        x[n] = -y[n - 3 * quarter];
}

// First half of a long window sequence over the previous overlap, straight from the DCT-IV output y:
// the transform's first half is y[n + 512] and then -y[1535 - n].
void longRisingHalf(const int32_t* y, const int32_t* over, int32_t* out, const int32_t* window)
{
    // The window product keeps only the high word, so a full-scale weight halves the DCT output.
    // The flat window parts elsewhere shift right by 1 to match this.
    for (int n = 0; n < kLongHalf / 2; n++)
        out[n] = over[n] + ewac_MulHigh(y[n + kLongHalf / 2], window[n]);
    for (int n = kLongHalf / 2; n < kLongHalf; n++)
        out[n] = over[n] + ewac_MulHigh(-y[3 * kLongHalf / 2 - 1 - n], window[n]);
}

// The windowed second half for the next frame: the transform's second half is -y[511 - n], then -y[n - 512].
void longFallingHalf(const int32_t* y, int32_t* over, const int32_t* window)
{
    // The falling slope is the rising table read backwards, from entry 1023 down to 0.
    for (int n = 0; n < kLongHalf / 2; n++)
        over[n] = ewac_MulHigh(-y[kLongHalf / 2 - 1 - n], window[kLongHalf - 1 - n]);
    for (int n = kLongHalf / 2; n < kLongHalf; n++)
        over[n] = ewac_MulHigh(-y[n - kLongHalf / 2], window[kLongHalf - 1 - n]);
}

}  // namespace

void ewac_DecWindowOverlapNoClip(int32_t* buf0, int32_t* over0, int32_t* out0, int winTypeCurr, int winTypePrev)
{
    const AACComputedTables& tables = ewac_Tables();
    // The rising half must run first: it consumes the old overlap, which longFallingHalf then
    // overwrites. The previous shape belongs to the rise, the current one to the fall.
    longRisingHalf(buf0, over0, out0, tables.windowLong[winTypePrev & 1]);
    longFallingHalf(buf0, over0, tables.windowLong[winTypeCurr & 1]);
}

void ewac_DecWindowOverlapLongStartNoClip(int32_t* buf0, int32_t* over0, int32_t* out0, int winTypeCurr,
                                          int winTypePrev)
{
    const AACComputedTables& tables = ewac_Tables();
    int32_t x[2 * kLongHalf];
    unfoldTransform(buf0, kLongHalf, x);
    longRisingHalf(buf0, over0, out0, tables.windowLong[winTypePrev & 1]);
    const int32_t* shortWindow = tables.windowShort[winTypeCurr & 1];
    // Weight 1 over the first 448 samples. Together with the 128-sample short slope and the 448
    // zeros below, this fills the 1024 overlap samples.
    for (int n = 0; n < kFlatLength; n++)
        over0[n] = x[kLongHalf + n] >> 1;
    for (int n = 0; n < kShortHalf; n++)
        over0[kFlatLength + n] = ewac_MulHigh(x[kLongHalf + kFlatLength + n], shortWindow[kShortHalf - 1 - n]);
    std::memset(over0 + kFlatLength + kShortHalf, 0, sizeof(int32_t) * kFlatLength);
}

void ewac_DecWindowOverlapLongStopNoClip(int32_t* buf0, int32_t* over0, int32_t* out0, int winTypeCurr,
                                         int winTypePrev)
{
    const AACComputedTables& tables = ewac_Tables();
    int32_t x[2 * kLongHalf];
    unfoldTransform(buf0, kLongHalf, x);
    const int32_t* shortWindow = tables.windowShort[winTypePrev & 1];
    // The window is 0 here, so the output is the previous overlap alone.
    for (int n = 0; n < kFlatLength; n++)
        out0[n] = over0[n];
    // Samples 448 to 575 cross-fade with the falling slope of the previous frame's last short
    // window, hence the previous shape.
    for (int n = 0; n < kShortHalf; n++)
        out0[kFlatLength + n] = over0[kFlatLength + n] + ewac_MulHigh(x[kFlatLength + n], shortWindow[n]);
    for (int n = kFlatLength + kShortHalf; n < kLongHalf; n++)
        out0[n] = over0[n] + (x[n] >> 1);
    longFallingHalf(buf0, over0, tables.windowLong[winTypeCurr & 1]);
}

void ewac_DecWindowOverlapShortNoClip(int32_t* buf0, int32_t* over0, int32_t* out0, int winTypeCurr, int winTypePrev)
{
    const AACComputedTables& tables = ewac_Tables();
    const int32_t* current = tables.windowShort[winTypeCurr & 1];
    // Must start at zero because the short windows accumulate into it, each overlapping the next
    // by 128 samples. Window 0 covers 448 to 703 and window 7 covers 1344 to 1599.
    int32_t sum[2 * kLongHalf] = {};
    for (int w = 0; w < 8; w++) {
        int32_t x[2 * kShortHalf];
        unfoldTransform(buf0 + w * kShortHalf, kShortHalf, x);
        // Only window 0 overlaps the previous frame, so it alone rises with that frame's shape.
        const int32_t* rising = w == 0 ? tables.windowShort[winTypePrev & 1] : current;
        int32_t* target = sum + kFlatLength + w * kShortHalf;
        for (int m = 0; m < kShortHalf; m++)
            target[m] += ewac_MulHigh(x[m], rising[m]);
        for (int m = 0; m < kShortHalf; m++)
            target[kShortHalf + m] += ewac_MulHigh(x[kShortHalf + m], current[kShortHalf - 1 - m]);
    }
    for (int n = 0; n < kLongHalf; n++)
        out0[n] = over0[n] + sum[n];
    // Comes after the output loop, which still needs the old overlap.
    std::memcpy(over0, sum + kLongHalf, sizeof(int32_t) * kLongHalf);
}

namespace {

void windowAndOverlap(int winSequence, int32_t* coef, int32_t* over, int32_t* raw, int shape, int prevShape)
{
    switch (winSequence) {
    case AACOnlyLong:
        ewac_DecWindowOverlapNoClip(coef, over, raw, shape, prevShape);
        break;
    case AACLongStart:
        ewac_DecWindowOverlapLongStartNoClip(coef, over, raw, shape, prevShape);
        break;
    case AACEightShort:
        ewac_DecWindowOverlapShortNoClip(coef, over, raw, shape, prevShape);
        break;
    // Takes AACLongStop and any other value, so each sequence writes both raw and overlap.
    default:
        ewac_DecWindowOverlapLongStopNoClip(coef, over, raw, shape, prevShape);
        break;
    }
}

}  // namespace

int16_t ewac_ClipToPCM(int32_t raw)
{
    // The 64-bit sum keeps the rounding term from overflowing near the top of the int32_t range.
    // Halves round upwards: 12 (1.5) gives 2 and -12 (-1.5) gives -1.
    const int32_t pcm = static_cast<int32_t>((static_cast<int64_t>(raw) + 4) >> 3);
    if (pcm > 32767)
        return 32767;
    if (pcm < -32768)
        return -32768;
    return static_cast<int16_t>(pcm);
}

// ch selects the decoded spectrum and the raw buffer, while chOut selects the overlap, the
// previous shape and the PCM slot, so the history follows the output channel. The DCT works in
// place, so the spectrum in ws->coef is gone afterwards.
int ewac_IMDCT(AACDecoderInstance* inst, int ch, int chOut, int16_t* outbuf)
{
    AACWorkState* ws = inst ? inst->psInfoBase : nullptr;
    if (!ws)
        return AACErrInputUnderflow;
    const AACICSInfo* icsInfo = &ws->icsInfo[ch];
    int32_t* coef = ws->coef[ch];
    int32_t* raw = ws->rawOut[ch];
    int32_t* over = ws->overlap[chOut];
    const int shape = icsInfo->winShape;
    const int prevShape = ws->prevWinShape[chOut];
    const bool vector = ewac_VectorLevel() == AACVectorLevel::kAvx2;
    if (icsInfo->winSequence != AACEightShort) {
        ewac_DCT4(1, coef, ws->gbCurrent[ch]);
    } else if (vector) {
        // The eight short windows share the channel's single guard-bit count, here and in the
        // scalar loop.
        ewac_DCT4ShortWindowsAvx2(coef, ewac_DCT4InputShift(ws->gbCurrent[ch]));
    } else {
        for (int w = 0; w < 8; w++)
            ewac_DCT4(0, coef + w * kShortHalf, ws->gbCurrent[ch]);
    }
    // PCM is interleaved: channel chOut starts at that offset and steps by nChans. A null pointer
    // suppresses the PCM, and outbuf is then left untouched.
    int16_t* pcm = inst->sbrEnabled ? nullptr : outbuf + chOut;
    if (vector) {
        ewac_WindowOverlapAvx2(icsInfo->winSequence, coef, over, raw, shape, prevShape, pcm, inst->nChans);
    } else {
        windowAndOverlap(icsInfo->winSequence, coef, over, raw, shape, prevShape);
        if (pcm) {
            for (int i = 0; i < kAACFrameLength; i++)
                pcm[i * inst->nChans] = ewac_ClipToPCM(raw[i]);
        }
    }
    // Hands out a pointer into the work state, so the samples last only until this channel's next
    // transform.
    inst->rawSampleBuf[ch] = raw;
    inst->rawSampleBytes = 4;
    // Three fraction bits in a four-byte sample, matching PCM x 8.
    inst->rawSampleFBits = 3;
    // Stored last, for the next frame's rising slope on this output channel.
    ws->prevWinShape[chOut] = shape;
    return AACErrNone;
}
