/*
 * Multiplies samples by a Q30 factor that creeps from its current value to a target. Both setters
 * turn decibels into the target through one shared conversion. The feed applies the current factor
 * to a whole frame and then steps it once, and the state carries the factor on to the next feed.
 */
#include "framework/audio/audio_gain.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int32_t kGainUnityH0 = 0x40000000;

// The Q30 factor for d dB, limited to +6.02 dB per headroom bit.
int32_t GainValue(float& dB, int32_t headroom)
{
    const float limit = static_cast<float>(20.0 * std::log10(std::pow(2.0, headroom)));
    if (dB > limit) {
        // Written back through the reference, so the setters return the limited value: 30 dB with
        // 3 bits comes back as 18.06.
        dB = limit;
        return kGainUnityH0;
    }
    const double value = std::ldexp(1.0, 30 - headroom) * std::pow(10.0, dB / 20.0) + 0.5;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

} // namespace

GainState* gainInit(int32_t sampleRate, int32_t channels, int32_t headroomBits)
{
    auto* state = new (std::nothrow) GainState{sampleRate, channels, headroomBits, 0, 0, 1};
    if (state)
        gainSetTimeConstant(0.1f, state);
    return state;
}

int gainSetTimeConstant(float milliseconds, GainState* state)
{
    const float product = static_cast<float>(state->sampleRate) * milliseconds;
    const double e = 1000.0 / product;
    // Halving the distance in N frames leaves 0.5^(1/N) of it after one frame; the shift is the
    // rounded -log2 of the part removed. 44100 Hz and 100 ms give N = 4410 and 12.6, so 13.
    const double n = -std::log(1.0 - std::pow(0.5, e)) / std::log(2.0) + 0.5;
    state->shift = std::clamp(static_cast<int32_t>(n), 1, 31);
    return 1;
}

float gainSetSmooth(float dB, GainState* state)
{
    state->target = GainValue(dB, state->headroom);
    return dB;
}

float gainSetImmediate(float dB, GainState* state)
{
    state->target = GainValue(dB, state->headroom);
    state->current = state->target;
    return dB;
}

void gainFeed(int32_t* samples, int32_t count, GainState* state)
{
    if (state->current == kGainUnityH0 && state->target == kGainUnityH0)
        return;
    const int32_t frame = std::max(1, state->channels);
    int32_t g = state->current;
    const int32_t target = state->target;
    for (int32_t i = 0; i + frame <= count; i += frame) {
        for (int32_t c = 0; c < frame; ++c)
            samples[i + c] = static_cast<int32_t>((static_cast<int64_t>(samples[i + c]) * g) >> 30);
        // The extra 1 keeps g moving once the shifted difference is 0: with shift 3, a distance of
        // 5 gives 0 + 1.
        if (g != target)
            g = g + ((target - g) >> state->shift) + (target > g ? 1 : 0) - (target < g ? 1 : 0);
    }
    state->current = g;
}

void gainFree(GainState* state)
{
    delete state;
}
