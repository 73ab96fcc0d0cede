// The Tarvel unit's synthesis: the inverse MLT through an N/2-point complex FFT, and the gain
// windows that compensate the encoder's gain control.
#include <cmath>
#include <numbers>

#include "framework/codecs/audio/tarvel2_codec.h"

// Fills the twiddles, window and work buffers for the current m_N, which must be set first. The
// window is the rising half of a sine; IMLTNoOverlap reads it backwards for the falling half.
bool CTarvel2Codec::InitMLT()
{
    const int M = m_N / 2;
    const double pi = std::numbers::pi;
    m_preTwiddle.resize(M);
    m_postTwiddle.resize(M);
    for (int i = 0; i < M; ++i) {
        const double a = (i + 0.25) * pi / m_N;
        m_preTwiddle[i] = {static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a))};
        const double b = i * pi / m_N;
        m_postTwiddle[i] = {static_cast<float>(std::cos(b)), static_cast<float>(-std::sin(b))};
    }
    m_window.resize(m_N);
    for (int n = 0; n < m_N; ++n)
        m_window[n] = static_cast<float>(std::sin((n + 0.5) * pi / (2.0 * m_N)));
    m_mltScratch.assign(m_N, 0.0f);
    m_imltOut.assign(2 * m_N, 0.0f);
    return true;
}

// M must be a power of two. The reversal table mirrors the index bits: with M = 128 there are 7
// bits, and index 1 maps to 64.
bool CTarvel2Codec::InitFFT()
{
    const int M = m_N / 2;
    m_fftTwiddle.resize(M / 2);
    for (int r = 0; r < M / 2; ++r) {
        const double a = 2.0 * std::numbers::pi * r / M;
        m_fftTwiddle[r] = {static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a))};
    }
    int bits = 0;
    while ((1 << bits) < M)
        ++bits;
    m_bitReverse.resize(M);
    for (int i = 0; i < M; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        m_bitReverse[i] = r;
    }
    m_fftData.assign(M, {0.0f, 0.0f});
    return true;
}

// Decimation in frequency: natural order in, bit-reversed order out.
void CTarvel2Codec::FFT(std::complex<float>* pData)
{
    const int M = m_N / 2;
    for (int len = M; len >= 2; len >>= 1) {
        const int half = len / 2;
        // One table serves all stages: a stage of length len uses each stride-th twiddle, and k *
        // stride stays below M / 2, the table size.
        const int stride = M / len;
        for (int start = 0; start < M; start += len) {
            for (int k = 0; k < half; ++k) {
                const std::complex<float> a = pData[start + k];
                const std::complex<float> b = pData[start + k + half];
                pData[start + k] = a + b;
                pData[start + k + half] = (a - b) * m_fftTwiddle[k * stride];
            }
        }
    }
}

// Turns N coefficients into 2N windowed samples by way of an N-point DCT-IV, computed with a
// complex FFT of half that size. The result still contains aliasing, which cancels only when
// GainCompensate adds neighbouring frames.
void CTarvel2Codec::IMLTNoOverlap(const float* X, float* y)
{
    const int N = m_N;
    const int M = N / 2;
    std::complex<float>* z = m_fftData.data();
    // Even coefficients go in ascending order into the real parts and odd ones in descending order
    // into the imaginary parts: z[0] takes X[0] and X[N - 1].
    for (int i = 0; i < M; ++i)
        z[i] = std::complex<float>(X[2 * i], X[N - 1 - 2 * i]) * m_preTwiddle[i];
    FFT(z);
    const float p = std::sqrt(2.0f / N);
    float* v = m_mltScratch.data();
    for (int i = 0; i < M; ++i) {
        // The FFT leaves its output in bit-reversed order, so the reordering happens here, on
        // reading.
        const std::complex<float> u = z[m_bitReverse[i]] * m_postTwiddle[i];
        v[2 * i] = p * u.real();
        v[N - 1 - 2 * i] = -p * u.imag();
    }
    const float* w = m_window.data();
    // Unfolds N values into 2N: the first half is mirrored evenly, the second with its sign
    // flipped. Since w[k]² + w[N - 1 - k]² = 1, overlapping halves add up to unit gain.
    for (int k = 0; k < M; ++k) {
        y[k] = w[k] * v[M - 1 - k];
        y[N - 1 - k] = w[N - 1 - k] * v[M - 1 - k];
        y[N + k] = w[N - 1 - k] * v[M + k];
        y[2 * N - 1 - k] = -w[k] * v[M + k];
    }
}

void CTarvel2Codec::InitGainControl()
{
    const int L = m_N / 8;
    // Entry d + 11 is the per-sample factor that changes the gain by 2^d over one sub-block of L
    // samples.
    for (int d = -11; d <= 11; ++d)
        m_gainStep[d + 11] = static_cast<float>(std::pow(2.0, static_cast<double>(d) / L));
}

// Walks backwards, so locations must ascend: an entry that does not match its sub-block keeps the
// earlier ones from being reached.
void CTarvel2Codec::GainLevels(const GAINC& record, int level[9])
{
    level[8] = 0;
    int entry = record.count - 1;
    for (int i = 7; i >= 0; --i) {
        if (entry >= 0 && record.location[entry] == i)
            level[i] = record.level[entry--];
        else
            level[i] = level[i + 1];
    }
}

void CTarvel2Codec::GainWindow(float* y, const GAINC& oldest, const GAINC& middle)
{
    const int N = m_N;
    const int L = N / 8;
    auto step = [&](int d) {
        return d >= -11 && d <= 11 ? m_gainStep[d + 11] : static_cast<float>(std::pow(2.0, double(d) / L));
    };
    auto apply = [&](float* block, int from, int to, int base) {
        if (from == to) {
            const float g = tarvel::Pow2(base + from);
            for (int n = 0; n < L; ++n)
                block[n] *= g;
            return;
        }
        // After L steps g arrives at 2^(base + to), the starting gain of the next sub-block, so
        // the curve has no jumps.
        float g = tarvel::Pow2(base + from);
        const float s = step(to - from);
        for (int n = 0; n < L; ++n) {
            block[n] *= g;
            g *= s;
        }
    };
    int level[9], levelOld[9];
    GainLevels(middle, level);
    for (int i = 0; i < 8; ++i)
        apply(y + N + i * L, level[i], level[i + 1], 0);
    GainLevels(oldest, levelOld);
    // The older record's curve ends at level 0. Adding the middle record's first level to all of
    // it makes the first half end at the gain where the second half starts.
    const int carry = level[0];
    for (int i = 0; i < 8; ++i)
        apply(y + i * L, levelOld[i], levelOld[i + 1], carry);
}

void CTarvel2Codec::GainCompensate(float* y, const GAINC& oldest, const GAINC& middle, float* pOverlap, float* pOut)
{
    // Without entries in either record all levels are 0 and the gain is 1, so the windowing can be
    // skipped. It must precede the overlap-add because the stored half has to carry its gain
    // already.
    if (oldest.count > 0 || middle.count > 0)
        GainWindow(y, oldest, middle);
    for (int n = 0; n < m_N; ++n) {
        pOut[n] = y[n] + pOverlap[n];
        pOverlap[n] = y[m_N + n];
    }
}
