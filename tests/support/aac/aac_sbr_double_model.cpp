/*
 * Recomputes one channel's SBR output from its core samples and the parsed frame state.
 * decodeFrame() puts eight slots of history and 32 newly analysed slots into m_X, lets
 * generateHighBand() fill the upper subbands from the lower ones, has adjustHighBand() scale them
 * and add noise and sinusoids, and synthesises 64 samples per slot. Delay lines, chirp factors,
 * smoothing rings and the noise and sine positions carry over between calls and are not indexed by
 * channel. Each channel therefore needs its own model, fed with consecutive frames.
 */
#include "tests/support/aac/aac_sbr_double_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_sbr_tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Envelope slot 0 sits at m_X[2], because the predictor in generateHighBand() reads two slots
// back.
constexpr int kAdjustOffset = 2;

// The prototype window and the noise table, from the decoder's Q31 tables (the window is stored there
// in index order for the synthesis).
double window(int n)
{
    return ewac_sbrSynthesisWindow[n / 64][n % 64] / 2147483648.0;
}

std::complex<double> noiseEntry(int index)
{
    return {ewac_sbrNoiseTable[index][0] / 2147483648.0, ewac_sbrNoiseTable[index][1] / 2147483648.0};
}

// Moves a chirp factor towards the target for the old and new filter mode, faster when falling
// than when rising. From 0 with a change of mode 0 to 1 the target is 0.6, giving 0.90625 * 0.6 =
// 0.54375; a repeated mode 0 keeps a quarter of the value per frame until it drops below 1/64 and
// becomes 0.
double nextChirp(double previous, int previousMode, int mode)
{
    static const double kNew[4][4] = {
        {0.0, 0.6, 0.9, 0.98}, {0.6, 0.75, 0.9, 0.98}, {0.0, 0.75, 0.9, 0.98}, {0.0, 0.75, 0.9, 0.98}};
    const double next = kNew[previousMode & 3][mode & 3];
    double bw = next < previous ? 0.75 * next + 0.25 * previous : 0.90625 * next + 0.09375 * previous;
    if (bw < 0.015625)
        bw = 0.0;
    return std::min(bw, 0.99609375);
}

// Index of the envelope that starts at the transient, or -1 for none. In the last case the pointer
// counts back from the frame's end: with 4 envelopes, pointer 2 gives envelope 3, and pointer 1
// gives 4, which is the border after the last envelope and marks the next frame's first one.
int transientEnvelope(const SBRGrid& grid)
{
    if (grid.frameClass == kSBRFixFix)
        return -1;
    if (grid.frameClass == kSBRVarFix)
        return grid.pointer > 1 ? grid.pointer - 1 : -1;
    return grid.pointer == 0 ? -1 : grid.numEnv + 1 - grid.pointer;
}

}  // namespace

void SBRDoubleModel::analyse(const double* in, Complex* subbands)
{
    // The line runs newest first: the 32 inputs go in reversed, so in[31] lands at index 0 and the
    // older 288 samples move up.
    std::memmove(m_analysisDelay + 32, m_analysisDelay, sizeof(double) * 288);
    for (int n = 0; n < 32; n++)
        m_analysisDelay[31 - n] = in[n];
    double u[64] = {};
    for (int n = 0; n < 64; n++) {
        // The 320-tap analysis window is every second coefficient of the 640-tap synthesis window;
        // five windowed blocks fold into 64 values before the modulation.
        for (int j = 0; j < 5; j++)
            u[n] += m_analysisDelay[n + 64 * j] * window(2 * (n + 64 * j));
    }
    for (int k = 0; k < 32; k++) {
        Complex sum = 0.0;
        for (int n = 0; n < 64; n++)
            sum += 2.0 * u[n] * std::polar(1.0, kPi * (k + 0.5) * (2 * n - 0.5) / 64);
        subbands[k] = sum;
    }
}

// Turns one slot of subbands into 64 samples, taking those from index bands upwards as zero. The
// delay line holds ten blocks of 128 values, newest first.
void SBRDoubleModel::synthesise(const Complex* subbands, int bands, double* out)
{
    std::memmove(m_synthesisDelay + 128, m_synthesisDelay, sizeof(double) * 1152);
    for (int n = 0; n < 128; n++) {
        double sum = 0.0;
        for (int k = 0; k < bands; k++)
            sum += (subbands[k] * std::polar(1.0 / 64, kPi * (k + 0.5) * (2 * n - 255) / 128)).real();
        m_synthesisDelay[n] = sum;
    }
    for (int j = 0; j < 64; j++) {
        double sum = 0.0;
        // Each pass takes the first quarter of one 256-value stretch and the last quarter of the
        // same stretch. For i = 1 these are values 256 to 319 with window 128 to 191, and values
        // 448 to 511 with window 192 to 255.
        for (int i = 0; i < 5; i++) {
            sum += m_synthesisDelay[256 * i + j] * window(128 * i + j);
            sum += m_synthesisDelay[256 * i + 192 + j] * window(128 * i + 64 + j);
        }
        out[j] = sum;
    }
}

void SBRDoubleModel::generateHighBand(const SBRWorkState& state, int ch)
{
    const SBRFreqTables& freq = state.freq[ch];
    const SBRGrid& grid = state.grid[ch];
    const SBRChannel& chan = state.chan[ch];
    for (int n = 0; n < freq.numNoiseFloorBands; n++) {
        // The new chirp depends on the mode of the frame before, so that mode may be overwritten
        // only after this call.
        m_chirp[n] = nextChirp(m_chirp[n], m_inverseFilteringPrev[n], chan.invfMode[1][n]);
        m_inverseFilteringPrev[n] = chan.invfMode[1][n];
    }
    // Borders count in units of two QMF slots: a border of 16 becomes slot 2 * 16 + 2 = 34.
    const int start = 2 * grid.envTimeBorder[0] + kAdjustOffset;
    const int end = 2 * grid.envTimeBorder[grid.numEnv] + kAdjustOffset;
    // k runs on across the patches, so they lie end to end from kStart upwards.
    int k = freq.kStart;
    for (int patch = 0; patch < freq.numPatches; patch++) {
        for (int x = 0; x < freq.patchNumSubbands[patch]; x++, k++) {
            const int p = freq.patchStartSubband[patch] + x;
            int band = 0;
            // The chirp follows the noise band of the target subband k, not that of the source p.
            while (band + 1 < freq.numNoiseFloorBands && k >= freq.freqNoise[band + 1])
                band++;
            const double bw = m_chirp[band];
            Complex alpha0 = 0.0, alpha1 = 0.0;
            if (bw > 0.0) {
                // phi(i, j) = sum over n of X(n - i) conj(X(n - j)), 38 slots
                Complex phi01 = 0.0, phi02 = 0.0, phi12 = 0.0;
                double phi11 = 0.0, phi22 = 0.0;
                for (int n = 2; n < kSlots; n++) {
                    phi01 += m_X[n][p] * std::conj(m_X[n - 1][p]);
                    phi02 += m_X[n][p] * std::conj(m_X[n - 2][p]);
                    phi12 += m_X[n - 1][p] * std::conj(m_X[n - 2][p]);
                    phi11 += std::norm(m_X[n - 1][p]);
                    phi22 += std::norm(m_X[n - 2][p]);
                }
                // For a steady tone phi11 * phi22 equals |phi12|², which would make the
                // determinant zero. The factor 1 + 1e-6 keeps about a millionth of the product, so
                // the division still works.
                const double det = phi22 * phi11 - std::norm(phi12) / (1.0 + 1e-6);
                if (det != 0.0)
                    alpha1 = (phi01 * phi12 - phi02 * phi11) / det;
                if (phi11 != 0.0)
                    alpha0 = -(phi01 + alpha1 * std::conj(phi12)) / phi11;
                // A coefficient of magnitude 4 or more discards both, which leaves a plain copy of
                // the source subband.
                if (std::abs(alpha0) >= 4.0 || std::abs(alpha1) >= 4.0)
                    alpha0 = alpha1 = 0.0;
            }
            // Inverse filtering of the source subband: bw = 0 copies it unchanged, and a larger bw
            // flattens tonal peaks more.
            for (int l = start; l < end; l++)
                m_X[l][k] = m_X[l][p] + bw * alpha0 * m_X[l - 1][p] + bw * bw * alpha1 * m_X[l - 2][p];
        }
    }
}

void SBRDoubleModel::adjustHighBand(const SBRWorkState& state, int ch)
{
    const SBRHeader& header = state.header[ch];
    const SBRFreqTables& freq = state.freq[ch];
    const SBRGrid& grid = state.grid[ch];
    const SBRChannel& chan = state.chan[ch];
    const int kx = freq.kStart;
    const int M = freq.numQMFBands;
    const int la = transientEnvelope(grid);
    const bool smoothing = header.smoothMode == 0;
    static const double kLimiterGain[4] = {0.70795 * 0.70795, 1.0, 1.41254 * 1.41254, 1e10};
    static const double kSmooth[5] = {1.0 / 3, 0.30150283239582, 0.21816949906249, 0.11516383427084,
                                      0.03183050093751};
    if (m_reset)
        m_noiseIndex = 0;
    for (int e = 0; e < grid.numEnv; e++) {
        // Transient envelopes get neither smoothing nor noise, so that the attack stays sharp.
        // m_transientPrev carries over a transient that fell on the previous frame's end.
        const bool transient = e == la || e == m_transientPrev;
        const int iStart = 2 * grid.envTimeBorder[e] + kAdjustOffset;
        const int iEnd = 2 * grid.envTimeBorder[e + 1] + kAdjustOffset;
        const bool highRes = grid.freqRes[e] != 0;
        const uint8_t* table = highRes ? freq.freqHigh : freq.freqLow;
        const int bands = highRes ? freq.nHigh : freq.nLow;
        const int q = grid.numNoiseFloors > 1 && grid.envTimeBorder[e] >= grid.noiseTimeBorder[1] ? 1 : 0;

        // Energies per subband: reference, current, noise floor; where sinusoids go.
        double eOrig[48] = {}, eCurr[48] = {}, noiseFloor[48] = {};
        bool sine[48] = {}, sineInBand[48] = {};
        if (chan.addHarmonicFlag[1]) {
            for (int b = 0; b < freq.nHigh; b++) {
                // A new sinusoid waits for the transient envelope, while one whose band was set in
                // the previous frame carries on from envelope 0. With la = -1 it starts at once.
                // It sits in the middle of its high-resolution band: borders 10 and 13 give
                // subband 11.
                if (chan.addHarmonic[1][b] && (e >= la || m_harmonicsPrev[b]))
                    sine[(freq.freqHigh[b] + freq.freqHigh[b + 1]) / 2 - kx] = true;
            }
        }
        for (int b = 0; b < bands; b++) {
            const double energy =
                state.envDataDequant[ch][e][b] * std::ldexp(1.0, state.envDataDequantScale[ch][e] - 29);
            bool any = false;
            double sum = 0.0;
            for (int k = table[b]; k < table[b + 1]; k++) {
                any = any || sine[k - kx];
                for (int l = iStart; l < iEnd; l++)
                    sum += std::norm(m_X[l][k]);
            }
            for (int k = table[b]; k < table[b + 1]; k++) {
                eOrig[k - kx] = energy;
                sineInBand[k - kx] = any;
                // Without interpolation the whole band shares one mean energy; with it, the loop
                // below measures each subband by itself.
                if (!header.interpFreq)
                    eCurr[k - kx] = sum / ((iEnd - iStart) * (table[b + 1] - table[b]));
            }
        }
        for (int m = 0; m < M && header.interpFreq; m++) {
            for (int l = iStart; l < iEnd; l++)
                eCurr[m] += std::norm(m_X[l][kx + m]);
            eCurr[m] /= iEnd - iStart;
        }
        for (int b = 0; b < freq.numNoiseFloorBands; b++) {
            for (int k = freq.freqNoise[b]; k < freq.freqNoise[b + 1]; k++)
                noiseFloor[k - kx] = state.noiseDataDequant[ch][q][b] / 16777216.0;
        }

        // Gains, noise and sinusoid levels limited and boosted per limiter band, as amplitudes.
        double gain[48] = {}, noise[48] = {}, sineLevel[48] = {};
        for (int lim = 0; lim < freq.numLimiters; lim++) {
            // Limiter borders already count from kStart, unlike the envelope and noise tables,
            // from which kx is subtracted.
            const int m0 = freq.freqLimiter[lim];
            const int m1 = freq.freqLimiter[lim + 1];
            double sumOrig = 0.0, sumCurr = 0.0;
            for (int m = m0; m < m1; m++) {
                sumOrig += eOrig[m];
                sumCurr += eCurr[m];
            }
            // Gains are energy ratios up to the square roots below, hence the squared limits. The
            // tiny terms keep silent bands from dividing by zero.
            const double maxGain =
                std::min(kLimiterGain[header.limiterGains & 3] * (1e-12 + sumOrig) / (1e-12 + sumCurr), 1e10);
            double denominator = 0.0;
            for (int m = m0; m < m1; m++) {
                const double Q = noiseFloor[m];
                // Q is the ratio of noise to signal. A reference energy of 800 with Q = 0.25
                // splits into 160 for noise and 640 for the sinusoid or the patched signal. Where
                // the band holds a sinusoid, the patched signal is scaled to the noise share
                // instead.
                noise[m] = eOrig[m] * Q / (1.0 + Q);
                sineLevel[m] = sine[m] ? eOrig[m] / (1.0 + Q) : 0.0;
                double g = sineInBand[m] ? eOrig[m] / (1.0 + eCurr[m]) * Q / (1.0 + Q)
                                         : eOrig[m] / ((1.0 + eCurr[m]) * (1.0 + Q));
                if (g > maxGain) {
                    // Noise falls by the same ratio as the gain, so limiting keeps the balance
                    // between the two.
                    noise[m] *= maxGain / g;
                    g = maxGain;
                }
                gain[m] = g;
                // Counts just what the mixing loop below adds: noise is left out under a sinusoid
                // and in transient envelopes.
                denominator += eCurr[m] * g + sineLevel[m] + (!sine[m] && !transient ? noise[m] : 0.0);
            }
            // Makes up for energy lost to the limiter: 1000 wanted against 500 produced gives a
            // boost of 2, but 1000 against 100 stops at about 2.51.
            const double boost = std::min((1e-12 + sumOrig) / (1e-12 + denominator), 1.584893192 * 1.584893192);
            for (int m = m0; m < m1; m++) {
                gain[m] = std::sqrt(gain[m] * boost);
                noise[m] = std::sqrt(noise[m] * boost);
                sineLevel[m] = std::sqrt(sineLevel[m] * boost);
            }
        }

        // Fills the four older ring entries with the first gains after a reset; otherwise
        // smoothing would fade in from zeros.
        if (e == 0 && m_reset && smoothing) {
            for (int j = 0; j < 4; j++) {
                std::memcpy(m_gainRing[m_ringIndex], gain, sizeof(gain));
                std::memcpy(m_noiseRing[m_ringIndex], noise, sizeof(noise));
                m_ringIndex = (m_ringIndex + 1) % 5;
            }
        }
        for (int l = iStart; l < iEnd; l++) {
            const int newest = m_ringIndex;
            // The rings are written even when smoothing is off or the envelope is transient, so a
            // later smoothed envelope finds the real history. The five weights add up to 1, so a
            // constant gain passes unchanged.
            std::memcpy(m_gainRing[newest], gain, sizeof(gain));
            std::memcpy(m_noiseRing[newest], noise, sizeof(noise));
            m_ringIndex = (newest + 1) % 5;
            for (int m = 0; m < M; m++) {
                double g = gain[m], n = noise[m];
                if (smoothing && !transient) {
                    g = n = 0.0;
                    for (int j = 0; j < 5; j++) {
                        const int index = (newest - j + 5) % 5;
                        g += m_gainRing[index][m] * kSmooth[j];
                        n += m_noiseRing[index][m] * kSmooth[j];
                    }
                }
                Complex y = m_X[l][kx + m] * g;
                if (sine[m]) {
                    const double sign = ((m + kx) & 1) ? -1.0 : 1.0;
                    // The sinusoid turns a quarter cycle per slot, in opposite directions for even
                    // and odd subbands. m_sineIndex is kept across frames, so the tone has no
                    // phase jump.
                    const Complex phase[4] = {{1.0, 0.0}, {0.0, sign}, {-1.0, 0.0}, {0.0, -sign}};
                    y += sineLevel[m] * phase[m_sineIndex];
                } else if (!transient) {
                    y += n * noiseEntry((m_noiseIndex + m + 1) & 511);
                }
                m_X[l][kx + m] = y;
            }
            // Advances by M per slot whether or not noise was mixed in, so the noise position does
            // not depend on sinusoids or transients.
            m_noiseIndex = (m_noiseIndex + M) & 511;
            m_sineIndex = (m_sineIndex + 1) & 3;
        }
    }
    std::memcpy(m_harmonicsPrev, chan.addHarmonic[1], sizeof(m_harmonicsPrev));
    m_transientPrev = la == grid.numEnv ? 0 : -1;
}

std::vector<double> SBRDoubleModel::decodeFrame(const double* core, const SBRWorkState& state, int ch, bool withBands)
{
    const SBRFreqTables& freq = state.freq[ch];
    const SBRGrid& grid = state.grid[ch];
    const int kx = withBands ? freq.kStart : 32;
    const int M = withBands ? freq.numQMFBands : 0;
    for (auto& slot : m_X)
        std::fill(std::begin(slot), std::end(slot), Complex{});
    for (int l = 0; l < 8; l++)
        std::copy(std::begin(m_history[l]), std::end(m_history[l]), m_X[l]);
    for (int slot = 0; slot < 32; slot++) {
        Complex subbands[32];
        analyse(core + 32 * slot, subbands);
        // Only subbands below kx come from the core; those above stay zero until the generator
        // fills them.
        std::copy(subbands, subbands + kx, m_X[8 + slot]);
    }
    int before = 0, bandsBefore = 32, bands = 32;
    // When kx grows from 10 to 14, the history slots still hold old high band in subbands 10 to
    // 13. They are hidden while the generator runs, then put back because the synthesis still has
    // to play them.
    if (withBands) {
        // Subbands that were high band before kx grew are no source for the generator.
        const int first = 2 * grid.envTimeBorder[0] + kAdjustOffset;
        Complex saved[8][64] = {};
        for (int l = 0; l < first; l++) {
            for (int k = m_kxPrev; k < kx; k++) {
                saved[l][k] = m_X[l][k];
                m_X[l][k] = 0.0;
            }
        }
        generateHighBand(state, ch);
        for (int l = 0; l < first; l++) {
            for (int k = m_kxPrev; k < kx; k++)
                m_X[l][k] = saved[l][k];
        }
        adjustHighBand(state, ch);
        before = 2 * grid.envTimeBorder[0];
        bandsBefore = m_kxPrev + m_bandsPrev;
        bands = kx + M;
    }
    std::vector<double> out(2048);
    // Slots before the first envelope belong to the previous frame's high band, so they use its
    // band count. A first border of 2 makes that the first four output slots.
    for (int l = 0; l < 32; l++)
        synthesise(m_X[l + kAdjustOffset], l < before ? bandsBefore : bands, out.data() + 64 * l);
    // Slots 32 to 39 become slots 0 to 7 of the next frame, including high band already generated
    // past this frame's end. This must follow the adjustment.
    for (int l = 0; l < 8; l++)
        std::copy(std::begin(m_X[32 + l]), std::end(m_X[32 + l]), m_history[l]);
    m_kxPrev = kx;
    m_bandsPrev = M;
    // The reset state lasts until a frame arrives whose header count is not zero.
    if (state.header[ch].count)
        m_reset = false;
    return out;
}
