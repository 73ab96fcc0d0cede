// SBR high-frequency generation: the low band's subbands are patched upwards, each filtered by a
// second-order linear predictor from its own covariances and weighted by the chirp factor of the
// target's noise band.
#include <bit>
#include <cstdint>

#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_sbr_state.h"

namespace {

constexpr int32_t kQ31(double v) { return static_cast<int32_t>(v * 2147483648.0); }

// New chirp factors by previous and current inverse-filtering mode (off, light, medium, strong).
constexpr int32_t kNewBandwidth[4][4] = {
    {0, kQ31(0.6), kQ31(0.9), kQ31(0.98)},
    {kQ31(0.6), kQ31(0.75), kQ31(0.9), kQ31(0.98)},
    {0, kQ31(0.75), kQ31(0.9), kQ31(0.98)},
    {0, kQ31(0.75), kQ31(0.9), kQ31(0.98)},
};

using Int128 = __int128;

struct Complex64 {
    int64_t re;
    int64_t im;
};

constexpr int kAlphaFracBits = 29;
constexpr int64_t kAlphaLimit = int64_t{4} << kAlphaFracBits;  // |alpha| must stay below 4
constexpr int64_t kAlphaRound = int64_t{1} << (kAlphaFracBits - 1);

int bitLength(Int128 v)
{
    const unsigned __int128 m = static_cast<unsigned __int128>(v < 0 ? -v : v);
    const uint64_t high = static_cast<uint64_t>(m >> 64);
    return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<uint64_t>(m));
}

// Prediction coefficients of one source subband over the 40 slots, Q29; false when the predictor is
// off (both zero). The covariances keep every bit of the subband's values (a tone makes the matrix
// nearly singular, so its determinant is a small difference of large products), and the determinant
// and numerators are formed in 128 bits.
bool predictionCoefficients(const int32_t (*X)[64][2], int p, Complex64* alpha0, Complex64* alpha1)
{
    // Values below 2^27 keep each sum of 76 products below 2^61.
    uint32_t peak = 0;
    for (int n = 0; n < kSBRMatrixSlots; n++)
        peak |= ewac_Magnitude(X[n][p][0]) | ewac_Magnitude(X[n][p][1]);
    int shift = 0;
    while ((peak >> shift) >= (1u << 27))
        shift++;
    // r01 = phi(0,1), r02 = phi(0,2), r11 = phi(1,1), r12 = phi(1,2), r22 = phi(2,2)
    int64_t r01re = 0, r01im = 0, r02re = 0, r02im = 0, r11 = 0, r12re = 0, r12im = 0, r22 = 0;
    for (int n = 0; n < kSBRMatrixSlots - 2; n++) {
        const int64_t x0re = X[n + 2][p][0] >> shift, x0im = X[n + 2][p][1] >> shift;
        const int64_t x1re = X[n + 1][p][0] >> shift, x1im = X[n + 1][p][1] >> shift;
        const int64_t x2re = X[n][p][0] >> shift, x2im = X[n][p][1] >> shift;
        r01re += x0re * x1re + x0im * x1im;
        r01im += x0im * x1re - x0re * x1im;
        r02re += x0re * x2re + x0im * x2im;
        r02im += x0im * x2re - x0re * x2im;
        r11 += x1re * x1re + x1im * x1im;
        r12re += x1re * x2re + x1im * x2im;
        r12im += x1im * x2re - x1re * x2im;
        r22 += x2re * x2re + x2im * x2im;
    }
    if (r11 == 0 && r22 == 0)
        return false;

    // det = phi(2,2) phi(1,1) - |phi(1,2)|^2 (1 - 10^-6), the factor as 0x7FFFF79C / 2^31
    const Int128 abs12 = static_cast<Int128>(r12re) * r12re + static_cast<Int128>(r12im) * r12im;
    Int128 det = static_cast<Int128>(r22) * r11 - abs12 + (abs12 >> 31) * 2148;
    Int128 a1re = 0, a1im = 0;
    if (det > 0) {
        // phi(0,1) phi(1,2) - phi(0,2) phi(1,1)
        Int128 nre = static_cast<Int128>(r01re) * r12re - static_cast<Int128>(r01im) * r12im -
                     static_cast<Int128>(r02re) * r11;
        Int128 nim = static_cast<Int128>(r01re) * r12im + static_cast<Int128>(r01im) * r12re -
                     static_cast<Int128>(r02im) * r11;
        const Int128 limit = det * 4;
        if (nre >= limit || nre <= -limit || nim >= limit || nim <= -limit)
            return false;
        // |n| < 4 det: with det below 2^95 the numerators take the 29 fraction bits
        const int down = bitLength(det) > 95 ? bitLength(det) - 95 : 0;
        det >>= down;
        nre >>= down;
        nim >>= down;
        a1re = (nre << kAlphaFracBits) / det;
        a1im = (nim << kAlphaFracBits) / det;
    }
    Int128 a0re = 0, a0im = 0;
    if (r11 > 0) {
        // -(phi(0,1) + alpha1 conj(phi(1,2))) / phi(1,1)
        const Int128 sre = (static_cast<Int128>(r01re) << kAlphaFracBits) + a1re * r12re + a1im * r12im;
        const Int128 sim = (static_cast<Int128>(r01im) << kAlphaFracBits) + a1im * r12re - a1re * r12im;
        a0re = -sre / r11;
        a0im = -sim / r11;
        if (a0re >= kAlphaLimit || a0re <= -kAlphaLimit || a0im >= kAlphaLimit || a0im <= -kAlphaLimit)
            return false;
    }
    const Int128 limit = static_cast<Int128>(16) << (2 * kAlphaFracBits);
    if (a0re * a0re + a0im * a0im >= limit || a1re * a1re + a1im * a1im >= limit)
        return false;
    *alpha0 = {static_cast<int64_t>(a0re), static_cast<int64_t>(a0im)};
    *alpha1 = {static_cast<int64_t>(a1re), static_cast<int64_t>(a1im)};
    return true;
}

inline int32_t saturate30(int64_t v)
{
    constexpr int64_t kLimit = int64_t{1} << 30;
    return static_cast<int32_t>(v > kLimit ? kLimit : v < -kLimit ? -kLimit : v);
}

}  // namespace

int32_t ewac_ChirpFactor(int32_t previous, int prevMode, int mode)
{
    const int64_t next = kNewBandwidth[prevMode & 3][mode & 3];
    int64_t bw = 0;
    if (next < previous)
        bw = (next * 3 + previous) >> 2;  // 0.75 new + 0.25 old
    else
        bw = (next * 29 + static_cast<int64_t>(previous) * 3) >> 5;  // 0.90625 new + 0.09375 old
    if (bw < kQ31(0.015625))
        return 0;
    if (bw >= kQ31(0.99609375))
        return kQ31(0.99609375);
    return static_cast<int32_t>(bw);
}

namespace {

SBR_VECTOR_CLONES
void cloneGenerateHighFreq(SBRWorkState* psi, SBRGrid* grid, SBRFreqTables* freq, SBRChannel* chan)
{
    for (int n = 0; n < freq->numNoiseFloorBands; n++) {
        chan->chirpFact[n] = ewac_ChirpFactor(chan->chirpFact[n], chan->invfMode[0][n], chan->invfMode[1][n]);
        chan->invfMode[0][n] = chan->invfMode[1][n];
    }
    int32_t(*X)[64][2] = psi->XBuf;
    const int start = 2 * grid->envTimeBorder[0] + kSBRAdjustOffset;
    const int end = 2 * grid->envTimeBorder[grid->numEnv] + kSBRAdjustOffset;

    // The predictor of each source subband, computed on first use: patches share their sources.
    Complex64 alphas[32][2];
    uint8_t known[32] = {};  // 1 computed, 2 computed and off
    int k = freq->kStart;
    for (int patch = 0; patch < freq->numPatches; patch++) {
        for (int x = 0; x < freq->patchNumSubbands[patch]; x++, k++) {
            const int p = freq->patchStartSubband[patch] + x;
            int band = 0;
            while (band + 1 < freq->numNoiseFloorBands && k >= freq->freqNoise[band + 1])
                band++;
            const int64_t bw = chan->chirpFact[band];
            if (bw != 0 && !known[p]) {
                known[p] = predictionCoefficients(X, p, &alphas[p][0], &alphas[p][1]) ? 1 : 2;
                if (known[p] == 2)
                    alphas[p][0] = alphas[p][1] = {};
            }
            const Complex64 alpha0 = bw ? alphas[p][0] : Complex64{};
            const Complex64 alpha1 = bw ? alphas[p][1] : Complex64{};
            uint32_t magnitudes[2] = {};
            if (bw == 0) {
                for (int l = start; l < end; l++) {
                    X[l][k][0] = X[l][p][0];
                    X[l][k][1] = X[l][p][1];
                    magnitudes[l >= 32] |= ewac_Magnitude(X[l][k][0]) | ewac_Magnitude(X[l][k][1]);
                }
            } else {
                const int64_t bw2 = (bw * bw) >> 31;
                const int64_t c0re = (bw * alpha0.re) >> 31, c0im = (bw * alpha0.im) >> 31;
                const int64_t c1re = (bw2 * alpha1.re) >> 31, c1im = (bw2 * alpha1.im) >> 31;
                for (int l = start; l < end; l++) {
                    const int64_t x1re = X[l - 1][p][0], x1im = X[l - 1][p][1];
                    const int64_t x2re = X[l - 2][p][0], x2im = X[l - 2][p][1];
                    // the prediction rounded once
                    const int64_t re = static_cast<int64_t>(
                        (static_cast<Int128>(c0re * x1re - c0im * x1im) + (c1re * x2re - c1im * x2im) + kAlphaRound) >>
                        kAlphaFracBits);
                    const int64_t im = static_cast<int64_t>(
                        (static_cast<Int128>(c0re * x1im + c0im * x1re) + (c1re * x2im + c1im * x2re) + kAlphaRound) >>
                        kAlphaFracBits);
                    X[l][k][0] = saturate30(X[l][p][0] + re);
                    X[l][k][1] = saturate30(X[l][p][1] + im);
                    magnitudes[l >= 32] |= ewac_Magnitude(X[l][k][0]) | ewac_Magnitude(X[l][k][1]);
                }
            }
            chan->gbMask[0] |= magnitudes[0];
            chan->gbMask[1] |= magnitudes[1];
        }
    }
}

}  // namespace

void ewac_GenerateHighFreq(SBRWorkState* psi, SBRGrid* grid, SBRFreqTables* freq, SBRChannel* chan, int)
{
    cloneGenerateHighFreq(psi, grid, freq, chan);
}
