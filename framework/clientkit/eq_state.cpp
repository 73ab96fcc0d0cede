// The equaliser's signal processing over one state record. Every buffer is allocated by
// EQInit; EQProcess allocates nothing.
#include "framework/clientkit/eq_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/clientkit/eq_tables.h"

namespace {

// These limits equal EQGainFactor(-144) and EQGainFactor(144), 18 dB down and up, so the automatic
// pre-gain stays in the range a fixed one can have.
constexpr float kMinPreGain = 0.12589253f;
constexpr float kMaxPreGain = 7.943282f;
// A band whose factor lies within 1 ± 0.25 adds nothing.
constexpr float kBandThreshold = 0.25f;

int32_t ClampStep(int32_t lValue)
{
    return std::clamp(lValue, 0, kEQReverbSteps);
}

// Writes the block's samples to the ring and keeps the mirror zone after the ring's end in
// step with its start, so that a tap may read up to a block past the end without wrapping.
void WriteInput(EQState* s, const int16_t* pIn, int32_t n)
{
    // blockStart keeps where this block begins, because ApplyReverb and EqualiseChannel walk the
    // same samples again after writePos has moved on.
    s->blockStart = s->writePos;
    for (int32_t k = 0; k < n; ++k) {
        s->ring[s->writePos] = static_cast<float>(pIn[k]);
        if (++s->writePos == s->ringLength)
            s->writePos = 0;
    }
    // The copy is needed only when the block touched the zone's source, the first mirror floats.
    // With a ring of 4100, a mirror of 512 and a block starting at 4000, writePos ends at 412 and
    // the zone is refreshed.
    const int32_t mirror = s->channels * kEQBlockFrames;
    if (s->writePos < mirror || s->blockStart < mirror)
        std::memcpy(s->ring + s->ringLength, s->ring, sizeof(float) * static_cast<size_t>(mirror));
}

// Adds ten delayed taps to each sample and writes the result back into the ring, so later taps
// echo sound that already carries reverb. A delay shorter than the block, such as 480 samples
// against 512, reads results of this same pass, so the samples must be handled in order.
void ApplyReverb(EQState* s, int32_t n)
{
    const float k = s->tapSmoothing;
    // Each tap is a one-pole low-pass; scaling its input by k as well makes it settle at
    // levelFactor times a steady input.
    const float feed = s->levelFactor * k;
    int32_t pos = s->blockStart;
    for (int32_t i = 0; i < n; ++i) {
        float* taps = s->tapState[i % s->channels];
        float a = s->ring[pos];
        for (int32_t t = 0; t < kEQTapCount; ++t) {
            taps[t] = taps[t] * (1.0f - k) + s->ring[s->tapPos[t]] * feed;
            // Taps step without a wrap test: they start below ringLength and move at most one
            // block, which the mirror zone covers. The loop after the samples brings them back
            // into the ring.
            ++s->tapPos[t];
            a += (t % 2 == 0) ? taps[t] : -taps[t];
        }
        float& dc = s->dc[i % s->channels];
        // dc follows the slow average of the signal, and subtracting it keeps a constant offset
        // from building up through the feedback.
        dc = 0.99f * dc + 0.01f * a;
        s->ring[pos] = a - dc;
        if (++pos == s->ringLength)
            pos = 0;
    }
    for (int32_t& tap : s->tapPos) {
        if (tap >= s->ringLength)
            tap -= s->ringLength;
    }
}

// One channel's samples of the block through every band whose gain is not near unity.
void EqualiseChannel(EQState* s, int32_t c, int32_t n)
{
    // m counts this channel's samples in the block. work keeps the input that feeds each band,
    // while accumulator starts as that input and collects the bands' outputs, so bands act in
    // parallel.
    int32_t m = 0;
    for (int32_t pos = s->blockStart + c, i = c; i < n; i += s->channels, ++m) {
        if (pos >= s->ringLength)
            pos -= s->ringLength;
        s->work[m] = s->ring[pos];
        s->accumulator[m] = s->work[m];
        pos += s->channels;
    }
    float* in = s->inputHistory[c];
    for (int32_t b = 0; b < s->bands; ++b) {
        float* out = s->bandHistory[c][b];
        const float g = s->bandGain[b];
        if (g >= -kBandThreshold && g <= kBandThreshold) {
            // A skipped band forgets its past output, so it starts from silence if it is used
            // again.
            out[0] = out[1] = 0.0f;
            continue;
        }
        const float* coef = s->coefficients + 3 * b;
        const float ga = g * coef[0];
        const float c1 = coef[1];
        const float c2 = coef[2];
        // x2, x1 and y2, y1: the samples two and one before the current one.
        float x2 = in[0], x1 = in[1], y2 = out[0], y1 = out[1];
        for (int32_t k = 0; k < m; ++k) {
            const float x = s->work[k];
            const float y = ga * (x - x2) + c1 * y1 + c2 * y2;
            s->accumulator[k] += y;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
        out[0] = y2;
        out[1] = y1;
    }
    // The last two inputs are kept for the next block. With a single sample the newer old one
    // moves down a place; with none the history stays.
    if (m >= 2) {
        in[0] = s->work[m - 2];
        in[1] = s->work[m - 1];
    } else if (m == 1) {
        in[0] = in[1];
        in[1] = s->work[0];
    }
    for (int32_t k = 0, i = c; k < m; ++k, i += s->channels)
        s->output[i] = s->accumulator[k];
}

int32_t WriteOutput(EQState* s, int16_t* pOut, int32_t n)
{
    int32_t clipped = 0;
    if (!s->autoPreGain) {
        for (int32_t k = 0; k < n; ++k) {
            // The pre-gain is applied last, after reverb and bands, and the float sum is limited
            // to 16 bits only here.
            long v = std::lround(s->output[k] * s->preGain);
            if (v > 32767 || v < -32768) {
                v = std::clamp(v, -32768L, 32767L);
                ++clipped;
            }
            pOut[k] = static_cast<int16_t>(v);
        }
        return clipped;
    }
    uint32_t peak = 0;
    for (int32_t k = 0; k < n; ++k) {
        long v = std::lround(s->output[k] * s->preGain);
        if (v >= 32768) {
            // The factor drops at once so that this sample would just fit: at 2.0 a sample of
            // 32767 gives 65534, and the factor becomes 1.0 for the samples after it.
            s->preGain *= 32767.0f / static_cast<float>(v);
            v = 32767;
        } else if (v < -32768) {
            s->preGain *= -32768.0f / static_cast<float>(v);
            v = -32768;
        }
        // OR-ing gives a cheap upper estimate, at least the largest magnitude and less than twice
        // it: 4096 and 2047 give 6143. Folding with -v - 1 keeps -32768 within 15 bits.
        peak |= static_cast<uint32_t>(v < 0 ? -v - 1 : v);
        pOut[k] = static_cast<int16_t>(v);
    }
    if (peak > 2048) {
        const float p = static_cast<float>(peak);
        // The peak rises at once and falls by about 1% per block. Quiet blocks skip this step, so
        // silence does not raise the gain, and the high starting value holds it down for hundreds
        // of loud blocks.
        s->smoothedPeak = p > s->smoothedPeak ? p : 0.99f * s->smoothedPeak + 0.01f * p;
        if (s->smoothedPeak < 8192.0f)
            s->preGain += 0.004f;
    }
    s->preGain = std::clamp(s->preGain, kMinPreGain, kMaxPreGain);
    return 0;
}

// Flat settings change nothing: the samples are copied as they are.
bool IsFlat(const EQState* s)
{
    // Comparing with exactly 1 works because a gain of 0 gives 10^0.
    if (s->reverbLevel != 0 || s->autoPreGain || s->preGain != 1.0f)
        return false;
    for (int32_t b = 0; b < s->bands; ++b) {
        if (s->bandGain[b] < -kBandThreshold || s->bandGain[b] > kBandThreshold)
            return false;
    }
    return true;
}

// The flat pass skips the ring; the reverb's history of that time is silence.
void PassFlat(EQState* s, const int16_t* pIn, int16_t* pOut, int32_t lCount)
{
    if (pIn != pOut)
        std::memmove(pOut, pIn, sizeof(int16_t) * static_cast<size_t>(lCount));
    // The position advances as if the samples had been written, in 64 bits so that the sum cannot
    // overflow. The taps may stay behind: a flat pass implies reverb level 0, and EQSetReverb
    // places them anew when it raises the level.
    s->writePos = static_cast<int32_t>((static_cast<int64_t>(s->writePos) + lCount) % s->ringLength);
    s->ringStale = true;
}

}  // namespace

int32_t EQClampGain(int32_t lGain)
{
    return std::clamp(lGain, -kEQMaxGain, kEQMaxGain);
}

float EQGainFactor(int32_t lGain)
{
    // Dividing by 160 joins 8 steps per dB with 20 dB per factor of ten: 48 steps are 6 dB, a
    // factor of about 1.995.
    return static_cast<float>(std::pow(10.0, EQClampGain(lGain) / 160.0));
}

EQState* EQInit(uint32_t ulSamplesPerSec, uint16_t unChannels)
{
    int32_t index = 0;
    const EQRate* rate = EQFindRate(ulSamplesPerSec, &index);
    if (!rate || unChannels < 1 || unChannels > 2)
        return nullptr;
    auto* s = new (std::nothrow) EQState;
    if (!s)
        return nullptr;
    s->rateIndex = index;
    s->sampleRate = static_cast<int32_t>(ulSamplesPerSec);
    s->channels = unChannels;
    s->bands = rate->bands;
    s->coefficients = rate->coefficients;
    s->tapSmoothing = rate->tapSmoothing;
    // Half a second of all channels plus 100 spare floats: 44100 Hz with two channels gives 44200.
    s->ringLength = static_cast<int32_t>(ulSamplesPerSec) * unChannels / 2 + 100;
    const size_t ringFloats = static_cast<size_t>(s->ringLength) + static_cast<size_t>(unChannels) * kEQBlockFrames;
    s->ring = new (std::nothrow) float[ringFloats]();
    s->output = new (std::nothrow) float[2 * kEQBlockFrames]();
    if (!s->ring || !s->output) {
        // EQFree copes with either buffer being null, so one path cleans up both failures.
        EQFree(s);
        return nullptr;
    }
    return s;
}

void EQSetGain(EQState* pState, const int32_t* plGains)
{
    if (!pState || !plGains)
        return;
    for (int32_t b = 0; b < pState->bands; ++b)
        pState->bandGain[b] = EQGainFactor(plGains[b]) - 1.0f;
    // Old filter memory belongs to the former gains, so both channels restart from silence.
    std::memset(pState->bandHistory, 0, sizeof pState->bandHistory);
    std::memset(pState->inputHistory, 0, sizeof pState->inputHistory);
}

void EQSetPreGain(EQState* pState, int32_t lGain)
{
    if (pState)
        pState->preGain = EQGainFactor(lGain);
}

void EQSetReverb(EQState* pState, int32_t lRoomSize, int32_t lLevel)
{
    if (!pState)
        return;
    pState->reverbRoom = ClampStep(lRoomSize);
    pState->reverbLevel = ClampStep(lLevel);
    pState->levelFactor = EQReverbLevelFactor(pState->reverbLevel);
    for (int32_t t = 0; t < kEQTapCount; ++t) {
        const int64_t delay = static_cast<int64_t>(pState->sampleRate) * EQTapDelayMs(pState->reverbRoom, t) *
                              pState->channels / 1000;
        // Adding t staggers the taps by a sample each. For two channels an odd distance is lowered
        // by one: 5293 becomes 5292.
        int64_t d = delay + t;
        // Two channels: a tap reads the channel of the sample being processed.
        if (pState->channels == 2 && d % 2 != 0)
            --d;
        int64_t pos = pState->writePos - d;
        while (pos < 0)
            pos += pState->ringLength;
        pState->tapPos[t] = static_cast<int32_t>(pos);
    }
}

void EQEnableAutoPreGain(EQState* pState, bool bEnable)
{
    if (pState)
        pState->autoPreGain = bEnable;
}

// Processes in blocks of at most 512 frames, each passing through the ring, the reverb, the bands
// and the output in turn. Channels are told apart by position within the block, so a two-channel
// call must start on the first channel and hold whole frames.
int32_t EQProcess(EQState* pState, const int16_t* pIn, int16_t* pOut, int32_t lCount)
{
    if (!pState || !pIn || !pOut || lCount <= 0)
        return 0;
    if (IsFlat(pState)) {
        PassFlat(pState, pIn, pOut, lCount);
        return 0;
    }
    if (pState->ringStale) {
        // The mirror zone is cleared with the ring, since taps near the end read from it too.
        std::memset(pState->ring, 0,
                    sizeof(float) * (static_cast<size_t>(pState->ringLength) +
                                     static_cast<size_t>(pState->channels) * kEQBlockFrames));
        pState->ringStale = false;
    }
    int32_t clipped = 0;
    const int32_t block = pState->channels * kEQBlockFrames;
    for (int32_t done = 0; done < lCount;) {
        const int32_t n = std::min(lCount - done, block);
        // The block is copied into the ring before WriteOutput stores anything, which is what lets
        // pOut be pIn.
        WriteInput(pState, pIn + done, n);
        if (pState->reverbLevel != 0)
            ApplyReverb(pState, n);
        for (int32_t c = 0; c < pState->channels; ++c)
            EqualiseChannel(pState, c, n);
        clipped += WriteOutput(pState, pOut + done, n);
        done += n;
    }
    return clipped;
}

void EQFree(EQState* pState)
{
    if (!pState)
        return;
    // The coefficients come from the rate's table and are not owned by the state, so they are not
    // deleted.
    delete[] pState->ring;
    delete[] pState->output;
    delete pState;
}
