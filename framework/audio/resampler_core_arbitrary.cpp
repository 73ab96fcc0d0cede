// The arbitrary core: 512 filter phases, the output interpolated between neighbouring phases
// by a 32-bit phase accumulator (top 9 bits the phase, low 23 bits the weight).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framework/audio/resampler_cores.h"

namespace {

constexpr int32_t kArbPhases = 512;

} // namespace

// State of one converter. The work buffer holds historyLength floats of past input, then room for
// one converted chunk; offset and accumulator carry the fractional read position from call to
// call.
struct EWResamplerArb {
    int32_t inRate;
    int32_t outRate;
    int32_t channels;
    int32_t halfLength;
    int32_t historyLength;
    int32_t offset;
    bool isCopy;
    uint32_t accumulator;
    uint32_t stepInteger;
    uint32_t stepFraction;
    std::vector<float> work;
    std::shared_ptr<const std::vector<float>> coefficients;  // 512 phases x c
};

namespace {

// Builds a state with zeroed history and accumulator, so it does not continue the stream of the
// one it is made from. The coefficient table is shared, not duplicated.
EWResamplerArb* NewArbState(const EWResamplerArb& from, int32_t channels)
{
    auto* state = new (std::nothrow) EWResamplerArb;
    if (!state)
        return nullptr;
    *state = EWResamplerArb{from.inRate, from.outRate, channels, from.halfLength, 2 * from.halfLength * channels,
                            // The read position starts one frame on, as the loop keeps one frame
                            // back for the second phase.
                            channels, true, 0, from.stepInteger, from.stepFraction, {}, from.coefficients};
    state->work.assign(static_cast<size_t>(state->historyLength + kResamplerChunkFloats), 0.0f);
    return state;
}

int16_t RoundClampArb(double y)
{
    const long v = std::lround(y);
    return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
}

// One channel's filter sum at one phase. Half of the symmetric filter is stored, so the samples
// ahead use the mirrored row: phase 0 takes row 0 for the frames before P and row 511 for those
// from P on.
template <int Channels>
float PhaseSum(const float* table, int32_t c, int32_t phase, const float* P, int ch)
{
    const float* forward = table + static_cast<size_t>(kArbPhases - 1 - phase) * c;
    const float* backward = table + static_cast<size_t>(phase) * c;
    float y = 0;
    for (int32_t k = 0; k < c; ++k)
        y += forward[k] * P[k * Channels + ch] + backward[k] * P[(-1 - k) * Channels + ch];
    return y;
}

// One call must convert to at most kResamplerChunkFloats floats, as work has no more room behind
// the history. The result is the distance moved in output, so slots skipped by a wide stride count
// too.
template <int Channels>
int32_t ResampleArb(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                    int16_t* output, int32_t stride, EWResamplerArb* s)
{
    const int32_t c = s->halfLength;
    float* D = s->work.data() + s->historyLength;
    const int32_t a = convert(input, count, walk, D);
    const float* table = s->coefficients->data();
    // One frame short of the rational core's limit: the second phase may read one frame on.
    const int32_t limit = a - c * Channels;
    // Positions are in floats relative to D, the first new sample. With offset at least 0, the
    // farthest sample back, p - c * Channels, still lies within the history.
    int32_t p = s->offset - c * Channels;
    uint32_t acc = s->accumulator;
    int16_t* out = output;
    while (p < limit) {
        // An accumulator of 0xC0400000 gives phase 384 and weight 0.5, halfway to phase 385.
        const auto t = static_cast<int32_t>(acc >> 23);
        const int32_t t1 = (t + 1) & (kArbPhases - 1);
        const float* P = D + p;
        // After phase 511 comes phase 0 of the next frame, so the second sum moves one frame on.
        const float* P1 = t1 == 0 ? P + Channels : P;
        const double weight = static_cast<double>(acc & 0x7FFFFF) * (1.0 / 8388608.0);
        for (int ch = 0; ch < Channels; ++ch) {
            const float y0 = PhaseSum<Channels>(table, c, t, P, ch);
            const float y1 = PhaseSum<Channels>(table, c, t1, P1, ch);
            out[ch] = RoundClampArb(y0 + (y1 - y0) * weight);
        }
        const uint32_t before = acc;
        acc += s->stepFraction;
        // An unsigned wrap means the fraction passed a whole input frame, which the move must then
        // include.
        const uint32_t carry = acc < before ? 1 : 0;
        p += static_cast<int32_t>(s->stepInteger + carry) * Channels;
        out += stride;
    }
    // Subtracting limit rebases p on the next call's D, which stands for a point a floats later. A
    // call too short for any output just lowers offset by a.
    s->offset = p - limit;
    s->accumulator = acc;
    // The ranges overlap when a is smaller than the history, hence memmove.
    std::memmove(s->work.data(), s->work.data() + a, sizeof(float) * s->historyLength);
    return static_cast<int32_t>(out - output);
}

double ArbRatio(const EWResamplerArb* s)
{
    return s->stepInteger + s->stepFraction * (1.0 / 4294967296.0);
}

} // namespace

EWResamplerArb* EWInitResamplerArb(int32_t inRate, int32_t outRate, int32_t channels, float attenuation, float passEdge,
                                   float stopEdge, float gainScale)
{
    if (attenuation <= 0)
        attenuation = 90;
    if (passEdge <= 0)
        passEdge = 0.88f;
    if (stopEdge <= 0)
        stopEdge = 1.0f;
    // Each phase picks one tap in 512, so the gain is raised by 512 to keep a phase's sum near the
    // wanted scale.
    const double gain = gainScale <= 0 ? kArbPhases : static_cast<double>(gainScale) * kArbPhases;
    if ((channels != 1 && channels != 2) || !(stopEdge > passEdge) || inRate <= 0 || outRate <= 0)
        return nullptr;
    // The filter is designed at 512 times the input rate; when downsampling, its edges shrink to
    // the output's band.
    const float r = std::min(1.0f, static_cast<float>(outRate) / static_cast<float>(inRate)) / kArbPhases;
    int32_t taps = 0;
    double beta = 0;
    KaiserEstim(passEdge * r, stopEdge * r, attenuation, taps, beta);
    // Taps per phase rounded up, then halved rounding up. At 90 dB with edges 0.88 and 1.0 and no
    // downsampling, about 95.25 taps per phase become 96 and c is 48.
    const int32_t c = ((taps + kArbPhases - 1) / kArbPhases + 1) / 2;
    const int32_t n = kArbPhases * c;
    std::vector<double> h(static_cast<size_t>(n));
    KaiserLowpass(n, (passEdge * r + stopEdge * r) / 2, beta, gain, h.data());
    auto table = std::make_shared<std::vector<float>>(static_cast<size_t>(n));
    for (int32_t k = 0; k < kArbPhases; ++k) {
        for (int32_t j = 0; j < c; ++j)
            (*table)[static_cast<size_t>(k) * c + j] = static_cast<float>(h[static_cast<size_t>(k + j * kArbPhases)]);
    }
    const double step = static_cast<double>(inRate) / outRate;
    EWResamplerArb model{};
    model.inRate = inRate;
    model.outRate = outRate;
    model.halfLength = c;
    model.stepInteger = static_cast<uint32_t>(step);
    // The fraction of the step in units of 2^-32 frame, so that its overflow in the accumulator is
    // exactly one input frame.
    model.stepFraction = static_cast<uint32_t>((step - std::floor(step)) * 4294967296.0);
    model.coefficients = table;
    EWResamplerArb* state = NewArbState(model, channels);
    if (state)
        state->isCopy = false;
    return state;
}

EWResamplerArb* EWInitResamplerCopyArb(int32_t channels, EWResamplerArb* state)
{
    return state && (channels == 1 || channels == 2) ? NewArbState(*state, channels) : nullptr;
}

int32_t EWResampleMonoArb(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                          int16_t* output, int32_t stride, EWResamplerArb* state)
{
    return ResampleArb<1>(input, count, convert, walk, output, stride, state);
}

int32_t EWResampleStereoArb(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                            int16_t* output, int32_t stride, EWResamplerArb* state)
{
    return ResampleArb<2>(input, count, convert, walk, output, stride, state);
}

// Works from the ratio alone, not from the position held in the state. For 44100 to 49512 in
// stereo, 1000 output samples are 500 frames, 445.35 input frames, rounded up to 446, so 892
// samples.
int32_t EWGetMinInputArb(int32_t outputSamples, EWResamplerArb* s)
{
    const int32_t ch = s->channels;
    const double frames = std::ceil(static_cast<double>(outputSamples) / ch);
    return ch * static_cast<int32_t>(std::ceil(frames * ArbRatio(s)));
}

int32_t EWGetMaxOutputArb(int32_t inputSamples, EWResamplerArb* s)
{
    const int32_t ch = s->channels;
    const double frames = std::ceil(static_cast<double>(inputSamples) / ch);
    return ch * static_cast<int32_t>(std::ceil(frames / ArbRatio(s)));
}

// Half the filter length in output frames, rounded down.
int32_t EWGetDelayArb(EWResamplerArb* s)
{
    return static_cast<int32_t>(s->halfLength / ArbRatio(s));
}

void EWFreeResamplerArb(EWResamplerArb* state)
{
    delete state;
}
