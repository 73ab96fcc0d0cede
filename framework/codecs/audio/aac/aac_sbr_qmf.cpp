// The SBR filter banks: 32-band complex QMF analysis of the core output and 64-band QMF synthesis
// into PCM at twice the rate, each through 64-point complex FFTs with pre- and post-twiddles, run for
// eight slots at a time.
// Subband samples are 32 times the standard's QMF values; the synthesis delay line holds 16 times
// the standard's values, so that the output is the standard's in 16-bit PCM units.
#include <cmath>
#include <cstdint>

#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_sbr_tables.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_vector_kernels.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"

namespace {

struct QMFTwiddles {
    int32_t analysisPre[64][2];   // e^(-i pi n / 64)
    int32_t analysisPost[32][2];  // e^(i pi (2k + 1) / 256)
    int32_t synthesisPre[2][64][2];   // e^(i pi 255 k / 128), e^(i pi 253 k / 128)
    int32_t synthesisPost[2][64][2];  // e^(i pi (2m - 127.5) / 128), e^(i pi (2m - 126.5) / 128)
};

int32_t q31(double v)
{
    const double scaled = std::round(v * 2147483648.0);
    return scaled >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(scaled);
}

void setAngle(int32_t* out, double angle)
{
    out[0] = q31(std::cos(angle));
    out[1] = q31(std::sin(angle));
}

const QMFTwiddles& qmfTwiddles()
{
    static const QMFTwiddles tables = [] {
        QMFTwiddles t{};
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < 64; n++)
            setAngle(t.analysisPre[n], -pi * n / 64);
        for (int k = 0; k < 32; k++)
            setAngle(t.analysisPost[k], pi * (2 * k + 1) / 256);
        for (int k = 0; k < 64; k++) {
            setAngle(t.synthesisPre[0][k], pi * 255 * k / 128);
            setAngle(t.synthesisPre[1][k], pi * 253 * k / 128);
            setAngle(t.synthesisPost[0][k], pi * (2 * k - 127.5) / 128);
            setAngle(t.synthesisPost[1][k], pi * (2 * k - 126.5) / 128);
        }
        return t;
    }();
    return tables;
}

constexpr int64_t kRoundQ31 = int64_t{1} << 30;
// The window sums have 45 fraction bits (14 of the input, 31 of the window); u keeps 20 down to 10 of
// them, and at 10 the transform's output is at the subband values' scale.
constexpr int kMinUShift = 25;
constexpr int kMaxUShift = 35;

// (re + i im) x (c + i s), Q31 twiddle, rounded.
inline void rotateQ31(int32_t re, int32_t im, const int32_t* cs, int32_t* outRe, int32_t* outIm)
{
    const int64_t r = re;
    const int64_t i = im;
    *outRe = static_cast<int32_t>((r * cs[0] - i * cs[1] + kRoundQ31) >> 31);
    *outIm = static_cast<int32_t>((r * cs[1] + i * cs[0] + kRoundQ31) >> 31);
}

inline int32_t saturateInput(int32_t x, int fBitsIn)
{
    constexpr int32_t kLimit = 1 << 30;
    int64_t v = fBitsIn < 14 ? static_cast<int64_t>(x) << (14 - fBitsIn) : static_cast<int64_t>(x) >> (fBitsIn - 14);
    return static_cast<int32_t>(v > kLimit ? kLimit : v < -kLimit ? -kLimit : v);
}

void accumulate64(int64_t* acc, const int32_t* v, const int32_t* c)
{
    for (int n = 0; n < 64; n++)
        acc[n] += static_cast<int64_t>(v[n]) * c[n];
}

__attribute__((target("avx2"))) void accumulate64Avx2(int64_t* acc, const int32_t* v, const int32_t* c)
{
    for (int n = 0; n < 64; n++)
        acc[n] += static_cast<int64_t>(v[n]) * c[n];
}

}  // namespace

void ewac_SBRAccumulate64(int64_t* acc, const int32_t* v, const int32_t* c)
{
    if (ewac_VectorLevel() == AACVectorLevel::kAvx2)
        accumulate64Avx2(acc, v, c);
    else
        accumulate64(acc, v, c);
}

int16_t ewac_SynthesisPCM(int32_t highWord)
{
    const int64_t pcm = (static_cast<int64_t>(highWord) + 4) >> 3;
    return static_cast<int16_t>(pcm > 32767 ? 32767 : pcm < -32768 ? -32768 : pcm);
}

namespace {

constexpr int kBatch = 8;  // transforms run together, one a vector lane
constexpr int kLaneValues = 64 * 2 * kBatch;

inline int32_t& laneRe(int32_t* lanes, int p, int t)
{
    return lanes[16 * p + t];
}

inline int32_t& laneIm(int32_t* lanes, int p, int t)
{
    return lanes[16 * p + 8 + t];
}

// The 64-point FFT of the first count transforms of the lanes.
void transform8(int32_t* lanes, int count)
{
    if (ewac_VectorLevel() == AACVectorLevel::kAvx2) {
        ewac_R4FFT64x8Avx2(lanes);
        return;
    }
    int32_t fft[128];
    for (int t = 0; t < count; t++) {
        for (int p = 0; p < 64; p++) {
            fft[2 * p] = laneRe(lanes, p, t);
            fft[2 * p + 1] = laneIm(lanes, p, t);
        }
        ewac_R4FFT(0, fft);
        for (int p = 0; p < 64; p++) {
            laneRe(lanes, p, t) = fft[2 * p];
            laneIm(lanes, p, t) = fft[2 * p + 1];
        }
    }
}

SBR_VECTOR_CLONES
void cloneQMFAnalysis(const int32_t* inbuf, int32_t* delay, int32_t (*XBuf)[64][2], int slots, int fBitsIn,
                      int* delayIdx, int qmfaBands, uint32_t* magnitudes)
{
    const QMFTwiddles& tw = qmfTwiddles();
    for (int first = 0; first < slots; first += kBatch) {
        const int count = slots - first < kBatch ? slots - first : kBatch;
        alignas(32) int32_t lanes[kLaneValues] = {};
        int uShift[kBatch];
        for (int t = 0; t < count; t++) {
            // The delay line holds the samples newest first, twice over, so that the 320 ages from a
            // block's start are contiguous: a new block goes in reversed, 32 places before the previous one.
            const int position = *delayIdx == 0 ? 9 : *delayIdx - 1;
            *delayIdx = position;
            int32_t* block = delay + 32 * position;
            const int32_t* in = inbuf + 32 * (first + t);
            for (int i = 0; i < 32; i++) {
                block[31 - i] = saturateInput(in[i], fBitsIn);
                block[320 + 31 - i] = block[31 - i];
            }
            int64_t acc[64] = {};
            for (int j = 0; j < 5; j++)
                ewac_SBRAccumulate64(acc, block + 64 * j, ewac_sbrAnalysisWindow[j]);
            // u[n] as finely as the transform's headroom allows (|u| below 2^28, so that its unscaled first
            // pass cannot overflow), at least 10 and at most 20 fraction bits over the input's PCM units:
            // the transform's passes then round below the subband values' last bit.
            uint64_t peak = 0;
            for (int n = 0; n < 64; n++)
                peak |= static_cast<uint64_t>(acc[n] < 0 ? -acc[n] : acc[n]);
            int shift = kMinUShift;
            while (shift < kMaxUShift && (peak >> shift) >= (uint64_t{1} << 28))
                shift++;
            uShift[t] = shift;
            for (int n = 0; n < 64; n++) {
                const int64_t u = (acc[n] + (int64_t{1} << (shift - 1))) >> shift;
                // conj(u e^(i pi n / 64)): the forward FFT then gives the conjugate of the inverse transform
                laneRe(lanes, n, t) = static_cast<int32_t>((u * tw.analysisPre[n][0] + kRoundQ31) >> 31);
                laneIm(lanes, n, t) = static_cast<int32_t>((u * tw.analysisPre[n][1] + kRoundQ31) >> 31);
            }
        }
        transform8(lanes, count);
        for (int t = 0; t < count; t++) {
            int32_t(*X)[2] = XBuf[first + t];
            uint32_t bits = 0;
            // back from u's scale to the subband values' (u at 10 fraction bits gives them), rounded once
            const int down = 31 + kMaxUShift - uShift[t];
            const int64_t round = int64_t{1} << (down - 1);
            for (int k = 0; k < qmfaBands; k++) {
                // conj(e^(i phi) F) = e^(-i phi) conj(F)
                const int64_t fre = laneRe(lanes, k, t);
                const int64_t fim = laneIm(lanes, k, t);
                const int32_t* cs = tw.analysisPost[k];
                const int32_t re = static_cast<int32_t>((fre * cs[0] - fim * cs[1] + round) >> down);
                const int32_t im = static_cast<int32_t>((fre * cs[1] + fim * cs[0] + round) >> down);
                X[k][0] = re;
                X[k][1] = -im;
                bits |= ewac_Magnitude(re) | ewac_Magnitude(im);
            }
            for (int k = qmfaBands; k < 64; k++) {
                X[k][0] = 0;
                X[k][1] = 0;
            }
            magnitudes[first + t] = bits;
        }
    }
}

}  // namespace

void ewac_QMFAnalysis(const int32_t* inbuf, int32_t* delay, int32_t (*XBuf)[64][2], int slots, int fBitsIn,
                      int* delayIdx, int qmfaBands, uint32_t* magnitudes)
{
    cloneQMFAnalysis(inbuf, delay, XBuf, slots, fBitsIn, delayIdx, qmfaBands, magnitudes);
}

namespace {

SBR_VECTOR_CLONES
void cloneQMFSynthesis(const int32_t (*XBuf)[64][2], int slots, const int* qmfsBands, int32_t* delay, int* delayIdx,
                       int16_t* outbuf, int nChans)
{
    const QMFTwiddles& tw = qmfTwiddles();
    for (int first = 0; first < slots; first += kBatch) {
        const int count = slots - first < kBatch ? slots - first : kBatch;
        alignas(32) int32_t lanes[2][kLaneValues] = {};
        for (int half = 0; half < 2; half++) {
            for (int t = 0; t < count; t++) {
                const int32_t(*X)[2] = XBuf[first + t];
                for (int k = 0; k < qmfsBands[first + t]; k++) {
                    // conj(X) e^(i pi c k / 128), the input quartered for the transform's headroom
                    rotateQ31(X[k][0] >> 2, -(X[k][1] >> 2), tw.synthesisPre[half][k], &laneRe(lanes[half], k, t),
                              &laneIm(lanes[half], k, t));
                }
            }
            transform8(lanes[half], count);
        }
        for (int t = 0; t < count; t++) {
            const int position = *delayIdx == 0 ? 9 : *delayIdx - 1;
            *delayIdx = position;
            int32_t* v = delay + 128 * position;
            for (int half = 0; half < 2; half++) {
                for (int m = 0; m < 64; m++) {
                    const int32_t* cs = tw.synthesisPost[half][m];
                    const int64_t re = static_cast<int64_t>(laneRe(lanes[half], m, t)) * cs[0] +
                                       static_cast<int64_t>(laneIm(lanes[half], m, t)) * cs[1];
                    v[2 * m + half] = static_cast<int32_t>((re + (int64_t{1} << 31)) >> 32);
                }
            }
            int64_t acc[64] = {};
            int block = position;
            for (int j = 0; j < 10; j++) {
                ewac_SBRAccumulate64(acc, delay + 128 * block + (j & 1) * 64, ewac_sbrSynthesisWindow[j]);
                block = block == 9 ? 0 : block + 1;
            }
            int16_t* out = outbuf + 64 * (first + t) * nChans;
            for (int n = 0; n < 64; n++)
                out[n * nChans] = ewac_SynthesisPCM(static_cast<int32_t>(acc[n] >> 32));
        }
    }
}

}  // namespace

void ewac_QMFSynthesis(const int32_t (*XBuf)[64][2], int slots, const int* qmfsBands, int32_t* delay, int* delayIdx,
                       int16_t* outbuf, int nChans)
{
    cloneQMFSynthesis(XBuf, slots, qmfsBands, delay, delayIdx, outbuf, nChans);
}
