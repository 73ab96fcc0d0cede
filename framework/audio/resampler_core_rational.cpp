// The rational core: output/input = L/M in lowest terms, L phases of c taps on each side.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "framework/audio/resampler_cores.h"
#include "framework/audio/resampler_dot.h"

struct RatTables {
    // Per phase the 2c taps over the input from c frames back to c - 1 frames on: the
    // backward half reversed, then the forward half.
    std::vector<float> taps;          // L phases x 2c
    std::vector<uint8_t> advance;     // input floats to move after an output at each phase
    // The phase of the following output, indexed like advance by the current phase.
    std::vector<int32_t> nextPhase;
};

struct EWResamplerRat {
    int32_t up;
    int32_t down;
    int32_t inRate;
    int32_t outRate;
    int32_t channels;
    int32_t halfLength;
    int32_t historyLength;
    int32_t phase;
    // Floats by which the next output lies past the previous call's limit. The loop leaves it at 0
    // or more, which keeps the backward taps inside the history.
    int32_t offset;
    bool isCopy;
    std::vector<float> work;
    std::shared_ptr<const RatTables> tables;
};

namespace {

int32_t GreatestCommonDivisor(int32_t a, int32_t b)
{
    // Remainders, not repeated subtraction: the loop ends for every pair of positive rates.
    return std::gcd(a, b);
}

// Builds a state at phase 0 with a silent history of its own. The tables are shared through the
// shared_ptr and are const, so states running side by side do not disturb each other.
EWResamplerRat* NewRatState(const EWResamplerRat& from, int32_t channels)
{
    auto* state = new (std::nothrow) EWResamplerRat;
    if (!state)
        return nullptr;
    state->up = from.up;
    state->down = from.down;
    state->inRate = from.inRate;
    state->outRate = from.outRate;
    state->channels = channels;
    state->halfLength = from.halfLength;
    state->historyLength = 2 * from.halfLength * channels;
    state->phase = 0;
    state->offset = 0;
    state->isCopy = true;
    state->work.assign(static_cast<size_t>(state->historyLength + kResamplerChunkFloats), 0.0f);
    state->tables = from.tables;
    return state;
}

// Forced inline so that the loop is compiled into each of the clones below with that clone's
// instruction set; an ordinary call would lead them to one common build. At most
// kResamplerChunkFloats floats may be converted per call, the room left in work after the history.
template <int Channels>
[[gnu::always_inline]] inline int32_t ResampleRat(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                    int16_t* output, int32_t stride, EWResamplerRat* s)
{
    const int32_t c = s->halfLength;
    const int32_t n = 2 * c;
    float* D = s->work.data() + s->historyLength;
    const int32_t a = convert(input, count, walk, D);
    const RatTables& t = *s->tables;
    // The last tap reads c - 1 frames beyond p, and that frame must be among the a floats just
    // converted.
    const int32_t limit = a - (c - 1) * Channels;
    int32_t p = s->offset - (c - 1) * Channels;
    int32_t phase = s->phase;
    int16_t* out = output;
    while (p < limit) {
        const float* h = t.taps.data() + static_cast<size_t>(phase) * n;
        // A row begins with the tap for c frames back, so the samples start there too and one
        // forward pass covers both halves.
        const float* P = D + p - c * Channels;
        if constexpr (Channels == 1) {
            out[0] = resampler_dot::RoundToShort(resampler_dot::DotMono(h, P, n));
        } else {
            float left = 0;
            float right = 0;
            resampler_dot::DotStereo(h, P, n, left, right);
            out[0] = resampler_dot::RoundToShort(left);
            out[1] = resampler_dot::RoundToShort(right);
        }
        // The move must be looked up before phase is replaced, as both tables are indexed by the
        // phase just used.
        p += t.advance[phase];
        phase = t.nextPhase[phase];
        out += stride;
    }
    // Makes the position relative to the next call's input. If no output was due, offset simply
    // falls by a and the samples wait in the history.
    s->offset = p - limit;
    s->phase = phase;
    // Keeps the newest historyLength floats. For a short call source and destination overlap,
    // which memmove allows.
    std::memmove(s->work.data(), s->work.data() + a, sizeof(float) * s->historyLength);
    return static_cast<int32_t>(out - output);
}

} // namespace

EWResamplerRat* EWInitResamplerRat(int32_t inRate, int32_t outRate, int32_t channels, float attenuation, float passEdge,
                                   float stopEdge, float gainScale)
{
    if (attenuation <= 0)
        attenuation = 90;
    if (passEdge <= 0)
        passEdge = 0.88f;
    if (stopEdge <= 0)
        stopEdge = 1.0f;
    if (gainScale <= 0)
        gainScale = 1.0f;
    if ((channels != 1 && channels != 2) || !(passEdge < stopEdge) || inRate <= 0 || outRate <= 0)
        return nullptr;
    const int32_t g = GreatestCommonDivisor(inRate, outRate);
    const int32_t L = outRate / g;
    const int32_t M = inRate / g;
    // The longest move after an output is M / L rounded up, times the channels, and must fit the
    // uint8_t of advance. The cap on L bounds the tables: 44100 to 49512 reduces to 4126/3675 and
    // is refused.
    if (L > 1280 || (M + L - 1) / L * channels > 255)
        return nullptr;
    // The filter is designed at L times the input rate, where the input's band ends at 1/L and the
    // output's at 1/M; the narrower one sets the edges.
    const float t = 1.0f / static_cast<float>(std::max(L, M));
    int32_t taps = 0;
    double beta = 0;
    KaiserEstim(passEdge * t, stopEdge * t, attenuation, taps, beta);
    // Taps per phase rounded up, then halved rounding up. For 48000 to 44100 at 90 dB with edges
    // 0.88 and 1.0, 15240 taps over 147 phases give 104, so c is 52.
    const int32_t c = ((taps + L - 1) / L + 1) / 2;
    const int32_t n = L * c;
    std::vector<double> h(static_cast<size_t>(n));
    // The gain is multiplied by L because each output uses one tap in L.
    KaiserLowpass(n, (passEdge * t + stopEdge * t) / 2, beta, static_cast<double>(gainScale) * L, h.data());

    auto tables = std::make_shared<RatTables>();
    // Phase k's backward half is h[k + jL] at j frames back (j = 0 nearest), its forward half
    // phase L - 1 - k's at j frames on.
    tables->taps.resize(static_cast<size_t>(2 * n));
    // With L = 2 and c = 48, row 0 reads h[94] down to h[2], h[0], then h[1], h[3] up to h[95].
    for (int32_t k = 0; k < L; ++k) {
        float* row = tables->taps.data() + static_cast<size_t>(k) * 2 * c;
        for (int32_t j = 0; j < c; ++j) {
            row[c - 1 - j] = static_cast<float>(h[static_cast<size_t>(k + j * L)]);
            row[c + j] = static_cast<float>(h[static_cast<size_t>(L - 1 - k + j * L)]);
        }
    }
    tables->advance.resize(static_cast<size_t>(L));
    tables->nextPhase.resize(static_cast<size_t>(L));
    // Output i lies at i * M / L input frames; the remainder is its phase. As L and M share no
    // factor, L outputs visit each phase once and fill both tables. For 160/147, phase 0 moves 0
    // frames and leads to phase 147, which moves 1 frame and leads to phase 134.
    for (int64_t i = 0; i < L; ++i) {
        const int64_t a = i * M;
        const auto phase = static_cast<size_t>(a % L);
        tables->advance[phase] = static_cast<uint8_t>(((a + M) / L - a / L) * channels);
        tables->nextPhase[phase] = static_cast<int32_t>((a + M) % L);
    }

    EWResamplerRat model{};
    model.up = L;
    model.down = M;
    model.inRate = inRate;
    model.outRate = outRate;
    model.halfLength = c;
    model.tables = tables;
    EWResamplerRat* state = NewRatState(model, channels);
    if (state)
        state->isCopy = false;
    return state;
}

EWResamplerRat* EWInitResamplerCopyRat(int32_t channels, EWResamplerRat* state)
{
    return state && (channels == 1 || channels == 2) ? NewRatState(*state, channels) : nullptr;
}

namespace {

// Built twice, for the baseline and for processors with AVX2 and FMA, chosen at load time. The clones
// stay file-local: callers in other files reach them through the plain functions below, which every
// compiler links alike.
[[gnu::target_clones("arch=x86-64-v3", "default")]] int32_t RatMonoClones(const void* input, int32_t count, ConversionFunction convert,
                                                                          const ConversionStep* walk, int16_t* output, int32_t stride,
                                                                          EWResamplerRat* state)
{
    return ResampleRat<1>(input, count, convert, walk, output, stride, state);
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] int32_t RatStereoClones(const void* input, int32_t count, ConversionFunction convert,
                                                                            const ConversionStep* walk, int16_t* output, int32_t stride,
                                                                            EWResamplerRat* state)
{
    return ResampleRat<2>(input, count, convert, walk, output, stride, state);
}

}  // namespace

int32_t EWResampleMonoRat(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                          int16_t* output, int32_t stride, EWResamplerRat* state)
{
    return RatMonoClones(input, count, convert, walk, output, stride, state);
}

int32_t EWResampleStereoRat(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                            int16_t* output, int32_t stride, EWResamplerRat* state)
{
    return RatStereoClones(input, count, convert, walk, output, stride, state);
}

// Rounds up to whole frames twice, in 64 bits for the product. For 44100 to 48000 in stereo, 1000
// output samples are 500 frames, needing 459.375 input frames, so 460 frames or 920 samples.
int32_t EWGetMinInputRat(int32_t outputSamples, EWResamplerRat* s)
{
    const int32_t ch = s->channels;
    const int64_t frames = (outputSamples + ch - 1) / ch;
    return ch * static_cast<int32_t>((frames * s->inRate + s->outRate - 1) / s->outRate);
}

int32_t EWGetMaxOutputRat(int32_t inputSamples, EWResamplerRat* s)
{
    const int32_t ch = s->channels;
    const int64_t frames = (inputSamples + ch - 1) / ch;
    return ch * static_cast<int32_t>((frames * s->outRate + s->inRate - 1) / s->inRate);
}

// The c frames of look-ahead expressed in output frames, rounded down: 48 at 44100 to 48000
// becomes 52.
int32_t EWGetDelayRat(EWResamplerRat* s)
{
    return static_cast<int32_t>(static_cast<int64_t>(s->outRate) * s->halfLength / s->inRate);
}

// Drops this state's share of the tables; they live on while another state holds them.
void EWFreeResamplerRat(EWResamplerRat* state)
{
    delete state;
}

void EWGetFactorsRat(const EWResamplerRat* state, int32_t& up, int32_t& down, int32_t& halfLength)
{
    up = state->up;
    down = state->down;
    halfLength = state->halfLength;
}
