// SBR computed in double precision, for the decoder's tests: the QMF banks, the high-frequency
// generator (covariances, predictor, chirp factors) and the envelope adjuster (gains, limiter, boost,
// noise, sinusoids, smoothing) written out plainly from their formulas. It runs on the frame data our
// decoder parsed and on any core signal, so the decoder's integer arithmetic can be measured against
// exact arithmetic on the same input, and the reference decoder's output against the same formulas on
// its own core.
#pragma once

#include <complex>
#include <vector>

struct SBRWorkState;

class SBRDoubleModel {
public:
    // One frame of output channel ch: core holds the channel's 1024 core samples in 16-bit units, state
    // the decoder's SBR state after it decoded the frame (header, grid, tables, dequantised envelopes
    // and noise floors). Without bands the core is only upsampled. Returns 2048 samples in 16-bit units.
    std::vector<double> decodeFrame(const double* core, const SBRWorkState& state, int ch, bool withBands);

private:
    using Complex = std::complex<double>;
    static constexpr int kSlots = 40;

    void analyse(const double* in, Complex* subbands);
    void synthesise(const Complex* subbands, int bands, double* out);
    void generateHighBand(const SBRWorkState& state, int ch);
    void adjustHighBand(const SBRWorkState& state, int ch);

    Complex m_X[kSlots][64] = {};
    Complex m_history[8][64] = {};
    double m_analysisDelay[320] = {};
    double m_synthesisDelay[1280] = {};
    double m_chirp[5] = {};
    int m_inverseFilteringPrev[5] = {};
    int m_kxPrev = 32;
    int m_bandsPrev = 0;
    int m_transientPrev = -1;
    unsigned char m_harmonicsPrev[48] = {};
    double m_gainRing[5][48] = {};
    double m_noiseRing[5][48] = {};
    int m_ringIndex = 0;
    int m_noiseIndex = 0;
    int m_sineIndex = 0;
    bool m_reset = true;
};
