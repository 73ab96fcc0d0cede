// SBR envelope adjustment: the generated high band is measured per envelope, given the transmitted
// energies through limited and boosted gains, and completed with noise or sinusoids.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_sbr_float.h"
#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_sbr_tables.h"

namespace {

constexpr int kGainFracBits = 24;
constexpr int kNoiseFracBits = 9;   // noise amplitudes in the standard's QMF units
constexpr int kSineFracBits = 5;    // sinusoid amplitudes: 32 x the standard's QMF units, as the matrix
// Largest magnitude a sample keeps after adjustment. The inner loop clamps to 2^30 first, and a
// slot that exceeds this limit gets a second pass down to it.
constexpr int32_t kSlotLimit = (1 << 29) - 1;

// The smoothing filter, Q31, newest first.
constexpr int32_t kSmooth[kSBRSmoothLength] = {0x2AAAAAAB, 647472402, 468515432, 247312451, 68355480};

// Index of the envelope where a transient starts, or -1 for none. The default case counts back
// from the end of the frame: with 4 envelopes, pointer 3 gives 2, while pointer 1 gives 4, which
// matches no envelope of this frame and is carried into the next through laPrev.
int transientEnvelope(const SBRGrid* grid)
{
    switch (grid->frameClass) {
    case kSBRFixFix:
        return -1;
    case kSBRVarFix:
        return grid->pointer > 1 ? grid->pointer - 1 : -1;
    default:
        return grid->pointer == 0 ? -1 : grid->numEnv + 1 - grid->pointer;
    }
}

// Limiter gains as energies: 0.70795^2, 1, 1.41254^2; the fourth is unlimited.
SBRFloat limiterGain(int index)
{
    static constexpr uint32_t kGains[3] = {538152103u, 1073741824u, 2142404046u};  // Q30
    if (index >= 3)
        return {int64_t{1} << 30, 34};  // 10^10 and more: no limit
    return ewac_SBRFloatMake(kGains[index], -30);
}

using Int128 = __int128;

// Clamps to 2^40 rather than to the full 64-bit range, so that a sinusoid or noise can still be
// added without overflow before the final clamp to 2^30.
inline int64_t saturate64(Int128 v)
{
    constexpr int64_t kLimit = int64_t{1} << 40;
    return static_cast<int64_t>(v > kLimit ? kLimit : v < -kLimit ? -kLimit : v);
}

inline int32_t saturate(int64_t v, int32_t limit)
{
    return static_cast<int32_t>(v > limit ? limit : v < -limit ? -limit : v);
}

using UInt128 = unsigned __int128;

// The energy of a subband over the slots, in squared matrix units.
UInt128 subbandEnergy(const int32_t (*X)[64][2], int k, int iStart, int iEnd)
{
    UInt128 sum = 0;
    for (int l = iStart; l < iEnd; l++) {
        const int64_t re = X[l][k][0], im = X[l][k][1];
        // Each square is at most 2^62, so the two together fit an unsigned 64-bit value. Further
        // slots can exceed that, hence the 128-bit sum.
        sum += static_cast<uint64_t>(re * re) + static_cast<uint64_t>(im * im);
    }
    return sum;
}

// A sum of squared matrix values in the standard's units: the matrix holds 32 times its values.
SBRFloat energyOf(UInt128 sum)
{
    int shift = 0;
    while ((sum >> shift) >> 62)
        shift++;
    // The factor 32 becomes 2^10 once squared, so 10 leaves the exponent: a lone sample of 32 sums
    // to 1024 and yields an energy of 1. The shift restores the scale of the low bits dropped to
    // fit 62.
    return ewac_SBRFloatMake(static_cast<uint64_t>(sum >> shift), shift - 10);
}

// Amplitudes for one envelope, indexed by subband relative to kStart. Noise and sinusoids carry
// different fraction bits, so the slot loop scales them differently.
struct EnvelopeGains {
    int64_t gain[kSBRMaxBands];   // Q24; beyond 32 bits where a quiet source needs a large gain
    int32_t noise[kSBRMaxBands];  // kNoiseFracBits
    int32_t sine[kSBRMaxBands];   // kSineFracBits
    uint8_t sineIndex[kSBRMaxBands];
};

// Works in energies throughout and takes square roots only at the end. It measures XBuf over the
// envelope's own slots, so it must run before those slots are overwritten with adjusted values.
void computeGains(SBRWorkState* psi, const SBRHeader* hdr, const SBRGrid* grid, const SBRFreqTables* freq,
                  const SBRChannel* chan, int ch, int e, int la, bool transient, EnvelopeGains* out)
{
    const int kx = freq->kStart;
    const int M = freq->numQMFBands;
    // Borders count pairs of slots: an envelope from border 0 to 16 covers 32 slots, shifted by
    // the fixed offset into the matrix.
    const int iStart = 2 * grid->envTimeBorder[e] + kSBRAdjustOffset;
    const int iEnd = 2 * grid->envTimeBorder[e + 1] + kSBRAdjustOffset;
    const int slots = iEnd - iStart;
    const int32_t(*X)[64][2] = psi->XBuf;
    const bool highRes = grid->freqRes[e] != 0;
    const uint8_t* table = highRes ? freq->freqHigh : freq->freqLow;
    const int bands = highRes ? freq->nHigh : freq->nLow;
    // The second noise floor applies from the envelope that starts at or after its border. With
    // noise border 8, an envelope starting at 0 uses floor 0 and one starting at 8 uses floor 1.
    const int q = grid->numNoiseFloors > 1 && grid->envTimeBorder[e] >= grid->noiseTimeBorder[1] ? 1 : 0;
    std::memset(out, 0, sizeof(*out));

    SBRFloat eOrig[kSBRMaxBands] = {}, eCurr[kSBRMaxBands] = {}, noiseQ[kSBRMaxBands] = {};
    uint8_t sineMapped[kSBRMaxBands] = {};

    // Sinusoids in the middle subband of the high-resolution bands that flag them.
    if (chan->addHarmonicFlag[1]) {
        for (int b = 0; b < freq->nHigh; b++) {
            // A newly flagged sinusoid waits for the transient envelope, while one already present
            // in the previous frame sounds from the start. With la 2, a new one is absent in
            // envelopes 0 and 1; with la -1 it starts at once. A band from 40 to 47 places it in
            // subband 43.
            if (chan->addHarmonic[1][b] && (e >= la || chan->addHarmonic[0][b]))
                out->sineIndex[(freq->freqHigh[b] + freq->freqHigh[b + 1]) / 2 - kx] = 1;
        }
    }
    for (int b = 0; b < bands; b++) {
        const SBRFloat energy = ewac_SBRFloatMake(static_cast<uint32_t>(psi->envDataDequant[ch][e][b]),
                                                  psi->envDataDequantScale[ch][e] - 29);
        // One sinusoid marks its whole envelope band, because the gain rule below changes for all
        // subbands of that band, not just the one that carries it.
        uint8_t sine = 0;
        for (int k = table[b]; k < table[b + 1]; k++)
            sine |= out->sineIndex[k - kx];
        UInt128 sum = 0;
        for (int k = table[b]; k < table[b + 1]; k++) {
            eOrig[k - kx] = energy;
            sineMapped[k - kx] = sine;
            if (!hdr->interpFreq)
                sum += subbandEnergy(X, k, iStart, iEnd);
        }
        if (!hdr->interpFreq) {
            // Without interpolation the band shares one mean over slots and subbands, for example
            // 32 x 3 = 96 values, so level differences inside the band survive the gain.
            const int count = slots * (table[b + 1] - table[b]);
            const SBRFloat mean = ewac_SBRFloatDiv(energyOf(sum), ewac_SBRFloatMake(static_cast<uint64_t>(count), 0));
            for (int k = table[b]; k < table[b + 1]; k++)
                eCurr[k - kx] = mean;
        }
    }
    if (hdr->interpFreq) {
        const SBRFloat count = ewac_SBRFloatMake(static_cast<uint64_t>(slots), 0);
        for (int m = 0; m < M; m++) {
            eCurr[m] = ewac_SBRFloatDiv(energyOf(subbandEnergy(X, kx + m, iStart, iEnd)), count);
        }
    }
    for (int b = 0; b < freq->numNoiseFloorBands; b++) {
        const SBRFloat level = ewac_SBRFloatMake(static_cast<uint32_t>(psi->noiseDataDequant[ch][q][b]), -24);
        for (int k = freq->freqNoise[b]; k < freq->freqNoise[b + 1]; k++)
            noiseQ[k - kx] = level;
    }

    const SBRFloat one = ewac_SBRFloatMake(1, 0);
    const SBRFloat boostLimit = ewac_SBRFloatMake(0x2830AFD3, -28);  // 1.584893192^2
    const SBRFloat limGain = limiterGain(hdr->limiterGains);
    SBRFloat gain[kSBRMaxBands], noise[kSBRMaxBands], sine[kSBRMaxBands];
    for (int lim = 0; lim < freq->numLimiters; lim++) {
        const int m0 = freq->freqLimiter[lim];
        const int m1 = freq->freqLimiter[lim + 1];
        SBRFloat sumOrig{0, 0}, sumCurr{0, 0};
        for (int m = m0; m < m1; m++) {
            sumOrig = ewac_SBRFloatAdd(sumOrig, eOrig[m]);
            sumCurr = ewac_SBRFloatAdd(sumCurr, eCurr[m]);
        }
        // The ceiling follows the limiter band's overall energy ratio, so a single weak subband
        // cannot demand a gain far above its neighbours'.
        SBRFloat maxGain = ewac_SBRFloatMul(limGain, ewac_SBRFloatDiv(sumOrig, sumCurr));
        const SBRFloat unlimited = limiterGain(3);
        if (hdr->limiterGains == 3 || ewac_SBRFloatLess(unlimited, maxGain))
            maxGain = unlimited;

        SBRFloat denominator{0, 0};
        for (int m = m0; m < m1; m++) {
            const SBRFloat onePlusQ = ewac_SBRFloatAdd(one, noiseQ[m]);
            // Adding one keeps the divisor of the gain nonzero for a silent source. With eOrig
            // 100, eCurr 24 and noiseQ 1, noise is 50 and the gain is 100 / (25 x 2) = 2, giving
            // 48 + 50 = 98 of the wanted 100.
            const SBRFloat onePlusCurr = ewac_SBRFloatAdd(one, eCurr[m]);
            noise[m] = ewac_SBRFloatDiv(ewac_SBRFloatMul(eOrig[m], noiseQ[m]), onePlusQ);
            sine[m] = out->sineIndex[m] ? ewac_SBRFloatDiv(eOrig[m], onePlusQ) : SBRFloat{0, 0};
            SBRFloat g = ewac_SBRFloatDiv(eOrig[m], ewac_SBRFloatMul(onePlusCurr, onePlusQ));
            if (sineMapped[m])
                g = ewac_SBRFloatMul(g, noiseQ[m]);
            if (ewac_SBRFloatLess(maxGain, g)) {
                // Noise shrinks by the same ratio as the gain to keep their balance: a gain of 8
                // held to 2 leaves a quarter of the noise.
                noise[m] = ewac_SBRFloatMul(noise[m], ewac_SBRFloatDiv(maxGain, g));
                g = maxGain;
            }
            gain[m] = g;
            SBRFloat term = ewac_SBRFloatAdd(ewac_SBRFloatMul(eCurr[m], g), sine[m]);
            // Counts noise only where the slot loop will add it. The two conditions must stay in
            // step, or the boost would compensate for energy that is never output.
            if (!out->sineIndex[m] && !transient)
                term = ewac_SBRFloatAdd(term, noise[m]);
            denominator = ewac_SBRFloatAdd(denominator, term);
        }
        // Makes up the energy lost to limiting, up to a factor of about 2.51. In the example above
        // it is 100 / 98, about 1.02.
        SBRFloat boost = ewac_SBRFloatDiv(sumOrig, denominator);
        if (ewac_SBRFloatLess(boostLimit, boost))
            boost = boostLimit;
        for (int m = m0; m < m1; m++) {
            out->gain[m] = ewac_SBRFloatToFixed64(ewac_SBRFloatSqrt(ewac_SBRFloatMul(gain[m], boost)), kGainFracBits);
            out->noise[m] = ewac_SBRFloatToFixed(ewac_SBRFloatSqrt(ewac_SBRFloatMul(noise[m], boost)), kNoiseFracBits);
            out->sine[m] = ewac_SBRFloatToFixed(ewac_SBRFloatSqrt(ewac_SBRFloatMul(sine[m], boost)), kSineFracBits);
        }
    }
}

// Rewrites the high band in place, envelope by envelope. The noise position, sinusoid phase and
// smoothing ring live in the channel and run on across slots and frames, so slots must be
// processed in order.
SBR_VECTOR_CLONES
void cloneAdjustHighFreq(SBRWorkState* psi, SBRHeader* hdr, SBRGrid* grid, SBRFreqTables* freq, SBRChannel* chan,
                         int ch)
{
    const int kx = freq->kStart;
    const int M = freq->numQMFBands;
    const int la = transientEnvelope(grid);
    const bool smoothing = hdr->smoothMode == 0;
    if (chan->reset)
        chan->noiseTabIndex = 0;
    int32_t(*X)[64][2] = psi->XBuf;
    EnvelopeGains gains;
    for (int e = 0; e < grid->numEnv; e++) {
        const bool transient = e == la || e == chan->laPrev;
        computeGains(psi, hdr, grid, freq, chan, ch, e, la, transient, &gains);
        if (e == 0 && chan->reset && smoothing) {
            // Fills all but one entry of the ring with the first envelope's values. The first slot
            // writes the remaining one, so smoothing starts without gains from before the reset.
            for (int j = 0; j < kSBRSmoothLength - 1; j++) {
                std::memcpy(chan->gTemp[chan->gIndexRing], gains.gain, sizeof(gains.gain));
                std::memcpy(chan->qTemp[chan->gIndexRing], gains.noise, sizeof(gains.noise));
                chan->gIndexRing = (chan->gIndexRing + 1) % kSBRSmoothLength;
            }
        }
        const int iStart = 2 * grid->envTimeBorder[e] + kSBRAdjustOffset;
        const int iEnd = 2 * grid->envTimeBorder[e + 1] + kSBRAdjustOffset;
        for (int l = iStart; l < iEnd; l++) {
            // The ring is fed in each slot, even when smoothing is skipped, so the history is
            // complete when a smoothed envelope follows a transient one.
            const int newest = chan->gIndexRing;
            std::memcpy(chan->gTemp[newest], gains.gain, sizeof(gains.gain));
            std::memcpy(chan->qTemp[newest], gains.noise, sizeof(gains.noise));
            chan->gIndexRing = (newest + 1) % kSBRSmoothLength;
            uint32_t magnitudes = 0;
            for (int m = 0; m < M; m++) {
                int64_t g = gains.gain[m];
                int32_t qn = gains.noise[m];
                if (smoothing && !transient) {
                    Int128 gs = 0;
                    int64_t qs = 0;
                    for (int j = 0; j < kSBRSmoothLength; j++) {
                        const int idx = (newest - j + kSBRSmoothLength) % kSBRSmoothLength;
                        // The weights sum to exactly 2^31, so a constant gain passes unchanged.
                        // Gains may exceed 32 bits, which is why this sum needs 128 bits and the
                        // noise sum does not.
                        gs += static_cast<Int128>(chan->gTemp[idx][m]) * kSmooth[j];
                        qs += static_cast<int64_t>(chan->qTemp[idx][m]) * kSmooth[j];
                    }
                    g = static_cast<int64_t>(gs >> 31);
                    qn = static_cast<int32_t>(qs >> 31);
                }
                int32_t* y = X[l][kx + m];
                int64_t re = 0;
                int64_t im = 0;
                // Below 2^32 the product with a 32-bit sample fits 64 bits, so the costly wide
                // multiplication is kept for larger gains.
                if (g < (int64_t{1} << 32)) {
                    re = (static_cast<int64_t>(y[0]) * g) >> kGainFracBits;
                    im = (static_cast<int64_t>(y[1]) * g) >> kGainFracBits;
                } else {
                    re = saturate64((static_cast<Int128>(y[0]) * g) >> kGainFracBits);
                    im = saturate64((static_cast<Int128>(y[1]) * g) >> kGainFracBits);
                }
                const int noiseIndex = (chan->noiseTabIndex + m + 1) & 511;
                if (gains.sineIndex[m]) {
                    const int32_t s = gains.sine[m];
                    const int32_t sign = ((m + kx) & 1) ? -1 : 1;
                    // The phase advances a quarter turn per slot: real, imaginary, negative real,
                    // negative imaginary. Odd subbands flip the imaginary steps. The amplitude
                    // already has the matrix's scale and needs no shift.
                    switch (chan->sinIndex) {
                    case 0: re += s; break;
                    case 1: im += sign * s; break;
                    case 2: re -= s; break;
                    default: im -= sign * s; break;
                    }
                } else if (!transient) {
                    re += (static_cast<int64_t>(qn) * ewac_sbrNoiseTable[noiseIndex][0]) >> 35;
                    im += (static_cast<int64_t>(qn) * ewac_sbrNoiseTable[noiseIndex][1]) >> 35;
                }
                y[0] = saturate(re, 1 << 30);
                y[1] = saturate(im, 1 << 30);
                magnitudes |= ewac_Magnitude(y[0]) | ewac_Magnitude(y[1]);
            }
            // The OR of the magnitudes has a bit at 29 or above only if some sample does, so the
            // second pass runs just for such slots, and the mask is rebuilt from the clamped
            // values.
            if (magnitudes > static_cast<uint32_t>(kSlotLimit)) {
                magnitudes = 0;
                for (int m = 0; m < M; m++) {
                    int32_t* y = X[l][kx + m];
                    y[0] = saturate(y[0], kSlotLimit);
                    y[1] = saturate(y[1], kSlotLimit);
                    magnitudes |= ewac_Magnitude(y[0]) | ewac_Magnitude(y[1]);
                }
            }
            chan->gbMask[l >= 32] |= magnitudes;
            // Moves on by the band's width even if no noise was added, so the table position
            // depends only on the slots processed. The mask wraps it at 512.
            chan->noiseTabIndex = (chan->noiseTabIndex + M) & 511;
            chan->sinIndex = (chan->sinIndex + 1) & 3;
        }
    }
    // Must follow the last envelope, since computeGains compares these flags with the current ones
    // to tell continuing sinusoids from new ones.
    std::memcpy(chan->addHarmonic[0], chan->addHarmonic[1], kSBRMaxBands);
    chan->addHarmonicFlag[0] = chan->addHarmonicFlag[1];
    // A transient index equal to numEnv lies just past this frame, so envelope 0 of the next one
    // is treated as transient.
    chan->laPrev = la == grid->numEnv ? 0 : -1;
}

}  // namespace

// Expects the generated high band in XBuf. Running it twice on a frame would scale adjusted
// samples again and advance the channel's state twice.
void ewac_AdjustHighFreq(SBRWorkState* psi, SBRHeader* hdr, SBRGrid* grid, SBRFreqTables* freq, SBRChannel* chan,
                         int ch)
{
    cloneAdjustHighFreq(psi, hdr, grid, freq, chan, ch);
}
