#include "framework/audio/audio_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr int32_t kLimiterRingMask = 511;

int32_t MulQ31(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 31);
}

// The running sums wrap by design; only their differences count.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t& RingAt(LimiterState* s, int32_t offset)
{
    return s->ring[(s->index + offset) & kLimiterRingMask];
}

// The gain the peak requires, a running minimum over 128 frames, both envelopes and the two
// box averages: the gain G to apply now.
int32_t LimiterGain(uint32_t peak, LimiterState* s)
{
    int32_t g = 0x7FFFFFFF;
    if (peak > static_cast<uint32_t>(s->threshold)) {
        if (peak == 0x80000000u)
            g = MulQ31(s->threshold, 0x7FFFFFFF);
        else
            g = static_cast<int32_t>((static_cast<int64_t>(s->threshold) * 0x7FFFFFFF) / static_cast<int64_t>(peak));
    }
    RingAt(s, 0) = g;
    int32_t minimum = g;
    for (int32_t k : {1, 3, 7, 15, 31, 63}) {
        int32_t& slot = RingAt(s, k);
        slot = std::min(slot, minimum);
        minimum = slot;
    }
    const int32_t m = std::min(RingAt(s, 127), minimum);

    int32_t& e1 = s->fastEnvelope;
    if (e1 < m)
        e1 = m - MulQ31(s->release, m - e1);
    else
        e1 = m;
    int32_t& e2 = s->slowEnvelope;
    const int32_t k2 = e2 > e1 ? s->slowAttack : s->slowRelease;
    e2 = e1 - MulQ31(k2, e1 - e2);
    s->release = static_cast<int32_t>((static_cast<int64_t>(s->tableB[e2 >> 23]) * s->tableA[std::min(e1, e2) >> 23]) >> 30);

    RingAt(s, 127) = s->firstSum;
    s->firstSum = WrapAdd(s->firstSum, e1 >> 6);
    const int32_t v = RingAt(s, 179);
    RingAt(s, 179) = s->secondSum;
    s->secondSum = WrapAdd(s->secondSum, WrapSub(s->firstSum, v) >> 6);
    return WrapSub(s->secondSum, RingAt(s, 254));
}

int32_t LimiterOutput(int32_t G, int32_t y, const LimiterState* s)
{
    return static_cast<int32_t>((static_cast<int64_t>(MulQ31(G, s->gainMantissa)) * y) >> s->gainShift);
}

uint32_t Magnitude(int32_t x)
{
    return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
}

void LimiterMono(int32_t* x, int32_t count, LimiterState* s)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t G = LimiterGain(Magnitude(x[i]), s);
        RingAt(s, 383) = x[i];
        const int32_t y = RingAt(s, 511);
        x[i] = LimiterOutput(G, y, s);
        s->index = (s->index - 1) & kLimiterRingMask;
    }
}

void LimiterStereo(int32_t* x, int32_t count, LimiterState* s)
{
    for (int32_t i = 0; i + 1 < count; i += 2) {
        const int32_t G = LimiterGain(std::max(Magnitude(x[i]), Magnitude(x[i + 1])), s);
        RingAt(s, 255) = x[i];
        const int32_t left = RingAt(s, 383);
        RingAt(s, 383) = x[i + 1];
        const int32_t right = RingAt(s, 511);
        x[i] = LimiterOutput(G, left, s);
        x[i + 1] = LimiterOutput(G, right, s);
        s->index = (s->index - 1) & kLimiterRingMask;
    }
}

} // namespace

LimiterState* LimiterInit(int32_t sampleRate, int32_t channels, int32_t headroomBits)
{
    auto* s = new (std::nothrow) LimiterState{};
    if (!s)
        return nullptr;
    s->sampleRate = sampleRate;
    s->channels = channels;
    s->headroom = headroomBits;
    const double scale = std::ldexp(1.0, headroomBits);
    s->threshold = scale < 2 ? 0x7FFFFFFF : static_cast<int32_t>(2147483647.0 / scale);
    const double c = scale * std::pow(10.0, -0.005) * 1.0168818272095332;
    const int32_t shift = std::max(0, static_cast<int32_t>(std::ceil(std::log(c) / std::log(2.0))));
    s->gainMantissa = static_cast<int32_t>(c / std::ldexp(1.0, shift) * 2147483647.0);
    s->gainShift = 31 - shift;
    s->index = 0;
    s->fastEnvelope = 0x7FFFFFFF;
    s->slowEnvelope = 0x7FFFFFFF;
    for (int32_t j = 0; j < 128; ++j)
        s->ring[j] = 0x7FFFFFFF;
    for (int32_t j = 0; j < 52; ++j)
        s->ring[128 + j] = (52 - j) * 0x1FFFFFF;
    for (int32_t j = 0; j < 75; ++j)
        s->ring[180 + j] = (75 - j) * 0x1A7FFFF;
    s->firstSum = 53 * 0x1FFFFFF;
    s->secondSum = 76 * 0x1A7FFFF;
    LimiterSetRelease(250, s);
    return s;
}

void LimiterSetRelease(double milliseconds, LimiterState* s)
{
    const double rate = s->sampleRate;
    const auto q31 = [](double v) { return static_cast<int32_t>(v * 2147483648.0); };
    s->release = q31(std::exp(-1000.0 / (rate * milliseconds)));
    s->slowAttack = q31(std::exp(-1000.0 / (rate * 25)));
    s->slowRelease = q31(std::exp(-1000.0 / (rate * 250)));
    for (int32_t k = 0; k < 256; ++k) {
        const double p = std::pow(0.5, 1.0 / (k + 1));
        const double cube = 1.0 - std::pow(k / 256.0, 3);
        const double f = std::max(0.01, milliseconds * cube * cube * cube);
        s->tableA[k] = q31(p);
        s->tableB[k] = static_cast<int32_t>(std::exp(-1000.0 / (f * rate)) / p * 1073741824.0);
    }
}

void LimiterProcess(int32_t* samples, int32_t count, LimiterState* state)
{
    if (state->channels == 1)
        LimiterMono(samples, count, state);
    else
        LimiterStereo(samples, count, state);
}

void LimiterFree(LimiterState* state)
{
    delete state;
}
