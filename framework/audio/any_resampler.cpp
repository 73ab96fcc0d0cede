/*
 * Resamples interleaved audio by splitting its channels into pairs and running one filter core
 * over each pair of the same input and output buffers. Init picks the input converter, builds the
 * walks that step over the other pairs' channels, makes the first core and copies the rest from
 * it. The cores sit behind void pointers and a table of function pointers that the rational and
 * arbitrary subclasses fill, so the pair loop is written once. Everything but destruction needs a
 * successful Init, which Create guarantees by handing out a resampler only when Init succeeded.
 */
#include "framework/audio/any_resampler.h"

#include <algorithm>
#include <new>

namespace {

struct QualityPreset {
    float attenuation;
    float passEdge;
    float stopEdge;
};

// The row number is the quality that Create accepts, so its range check of 0 to 4 must change
// together with the number of rows.
constexpr QualityPreset kResamplerQualities[] = {
    {80, 0.77f, 1.09f}, {85, 0.82f, 1.05f}, {90, 0.85f, 1.03f}, {90, 0.88f, 1.0f}, {96, 0.904f, 1.0f},
};

// The core function is a template argument, so each instantiation is a plain function with the
// void* signature of ResampleFunction. The cast is valid only for a state made by the same core
// family.
template <class State, int32_t (*F)(const void*, int32_t, ConversionFunction, const ConversionStep*, int16_t*, int32_t,
                                    State*)>
int32_t ResampleThunk(const void* in, int32_t n, ConversionFunction c, const ConversionStep* w, int16_t* o, int32_t s,
                      void* state)
{
    return F(in, n, c, w, o, s, static_cast<State*>(state));
}

template <class State, int32_t (*F)(int32_t, State*)>
int32_t SizeThunk(int32_t n, void* state)
{
    return F(n, static_cast<State*>(state));
}

template <class State, int32_t (*F)(State*)>
int32_t DelayThunk(void* state)
{
    return F(static_cast<State*>(state));
}

template <class State, void (*F)(State*)>
void FreeThunk(void* state)
{
    F(static_cast<State*>(state));
}

template <class State, State* (*F)(int32_t, State*)>
void* CopyThunk(int32_t channels, void* state)
{
    return F(channels, static_cast<State*>(state));
}

} // namespace

// Also cleans up after an Init that failed halfway: m_pairCount is already the full count then,
// while the pairs not reached still have a null core and are skipped.
EWAnyResampler::~EWAnyResampler()
{
    // Copies go first: pair 0 holds the tables they share.
    for (int32_t i = m_pairCount - 1; i >= 0; --i) {
        if (m_pairs[i].core && m_free)
            m_free(m_pairs[i].core);
        m_pairs[i].core = nullptr;
    }
}

// Cannot be called from the base constructor, because SetupFunctionPointers and InitResampler are
// pure virtual there. The pointers are set first, since the pair loop needs m_copy and the
// destructor needs m_free even when a later step fails.
QZRESULT EWAnyResampler::Init(int32_t inRate, int32_t outRate, int32_t channels, int32_t inputType, float attenuation,
                              float passEdge, float stopEdge, float gainScale)
{
    SetupFunctionPointers();
    // Ten channels fill the five entries of m_pairs; a higher limit needs a larger array.
    if (channels > 10 || channels < 1)
        return QZR_FAIL;
    if (inRate <= 0 || outRate <= 0)
        return QZR_INVALID_PARAMETER;
    m_inputType = inputType;
    m_coreInputType = GetResamplerInputType();
    m_totalChannels = channels;
    // Rounds up so that an odd last channel gets its own core: 5 channels give (5 + 1) / 2 = 3
    // pairs, of 2, 2 and 1 channels.
    m_pairCount = (channels + 1) / 2;
    // The converter and the sample width must agree, because Resample moves its byte pointer by
    // m_bytesPerSample. Long and float samples are both 4 bytes wide, so only the type tells them
    // apart.
    switch (inputType) {
    case EW_INPUT_SHORT:
        m_convert = ConvertShortToFloat;
        m_bytesPerSample = 2;
        break;
    case EW_INPUT_LONG:
        m_convert = ConvertLongToFloat;
        m_bytesPerSample = 4;
        break;
    case EW_INPUT_FLOAT:
        m_convert = CopyFloatToFloat;
        m_bytesPerSample = 4;
        break;
    default:
        return QZR_FAIL;
    }
    // The walks are closed rings. Mono always steps a whole frame; stereo steps 1 to its second
    // channel and then channels - 1 to the next frame, so in 6-channel input the first pair visits
    // samples 0, 1, 6, 7. They point into this object, one reason it must not be copied.
    m_monoWalk[0] = {&m_monoWalk[0], channels, 1};
    m_stereoWalk[0] = {&m_stereoWalk[1], 1, 1};
    m_stereoWalk[1] = {&m_stereoWalk[0], channels - 1, 1};
    for (int32_t i = 0; i < m_pairCount; ++i) {
        Pair& pair = m_pairs[i];
        pair.channels = std::min(2, channels - 2 * i);
        // Rounded down to a multiple of the pair's channels: an odd limit loses one for a stereo
        // pair and nothing for a mono one.
        pair.largestChunk = kResamplerChunkFloats - kResamplerChunkFloats % pair.channels;
        pair.firstChannel = 2 * i;
        // Only pair 0 goes through the full filter setup; the others are copied from it and so
        // share its rates and filter. It must therefore come first.
        pair.core = i == 0 ? InitResampler(inRate, outRate, pair.channels, attenuation, passEdge, stopEdge, gainScale)
                           : m_copy(pair.channels, m_pairs[0].core);
        if (!pair.core)
            return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

// Each pair makes its own pass over the whole input, starting at its first channel, and writes its
// results between those of the other pairs. A count of zero or less produces nothing and returns
// 0.
int32_t EWAnyResampler::Resample(const void* input, int32_t count, int16_t* output)
{
    int32_t produced = 0;
    for (int32_t i = 0; i < m_pairCount; ++i) {
        const Pair& pair = m_pairs[i];
        const auto* src = static_cast<const uint8_t*>(input) + pair.firstChannel * m_bytesPerSample;
        int16_t* dst = output + pair.firstChannel;
        const ResampleFunction resample = pair.channels == 2 ? m_stereoResample : m_monoResample;
        const ConversionStep* walk = pair.channels == 2 ? m_stereoWalk : m_monoWalk;
        // Restarted for each pair, as all of them cover the same stretch of time; adding them up
        // would report 6-channel output three times over.
        produced = 0;
        for (int32_t remaining = count; remaining > 0;) {
            const int32_t chunk = std::min(remaining, pair.largestChunk);
            const int32_t moved = resample(src, chunk, m_convert, walk, dst, m_totalChannels, pair.core);
            src += static_cast<size_t>(chunk) * m_bytesPerSample;
            dst += moved;
            produced += moved;
            remaining -= chunk;
        }
    }
    return produced;
}

// Uses the caller's buffer as scratch space: the 16-bit results fill its lower half and are then
// widened in place.
int32_t EWAnyResampler::Resample(const void* input, int32_t count, int32_t* output)
{
    auto* narrow = reinterpret_cast<int16_t*>(output);
    const int32_t produced = Resample(input, count, narrow);
    // Runs backwards because output[i] covers narrow[2i] and narrow[2i + 1]; going forwards,
    // output[0] would overwrite narrow[1] before it is read. The unsigned casts keep the bit
    // pattern without shifting a negative value: -2 is 0xFFFE and becomes 0xFFFE0000, or -131072.
    for (int32_t i = produced - 1; i >= 0; --i)
        output[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(narrow[i])) << 16);
    return produced;
}

// The core counts samples of its own channels, the caller those of all channels, so n is scaled
// down and the answer scaled up again. With 6 channels and n = 600 the core is asked about 2 * 600
// / 6 = 200, and its answer is tripled. Before Init this would divide by zero.
int32_t EWAnyResampler::GetMinInput(int32_t n)
{
    const int32_t c0 = m_pairs[0].channels;
    return m_minInput(c0 * n / m_totalChannels, m_pairs[0].core) * m_totalChannels / c0;
}

int32_t EWAnyResampler::GetMaxOutput(int32_t n)
{
    const int32_t c0 = m_pairs[0].channels;
    return m_maxOutput(c0 * n / m_totalChannels, m_pairs[0].core) * m_totalChannels / c0;
}

// Pair 0 speaks for all pairs, and its answer is passed on without the channel scaling of the two
// size queries.
int32_t EWAnyResampler::GetDelay()
{
    return m_delay(m_pairs[0].core);
}

// All seven pointers must come from the family that InitResampler uses, because each thunk casts
// the untyped core back to that family's state.
void EWRationalResampler::SetupFunctionPointers()
{
    m_monoResample = ResampleThunk<EWResamplerRat, EWResampleMonoRat>;
    m_stereoResample = ResampleThunk<EWResamplerRat, EWResampleStereoRat>;
    m_minInput = SizeThunk<EWResamplerRat, EWGetMinInputRat>;
    m_maxOutput = SizeThunk<EWResamplerRat, EWGetMaxOutputRat>;
    m_delay = DelayThunk<EWResamplerRat, EWGetDelayRat>;
    m_free = FreeThunk<EWResamplerRat, EWFreeResamplerRat>;
    m_copy = CopyThunk<EWResamplerRat, EWInitResamplerCopyRat>;
}

void* EWRationalResampler::InitResampler(int32_t inRate, int32_t outRate, int32_t channels, float attenuation,
                                         float passEdge, float stopEdge, float gainScale)
{
    return EWInitResamplerRat(inRate, outRate, channels, attenuation, passEdge, stopEdge, gainScale);
}

void EWArbitraryResampler::SetupFunctionPointers()
{
    m_monoResample = ResampleThunk<EWResamplerArb, EWResampleMonoArb>;
    m_stereoResample = ResampleThunk<EWResamplerArb, EWResampleStereoArb>;
    m_minInput = SizeThunk<EWResamplerArb, EWGetMinInputArb>;
    m_maxOutput = SizeThunk<EWResamplerArb, EWGetMaxOutputArb>;
    m_delay = DelayThunk<EWResamplerArb, EWGetDelayArb>;
    m_free = FreeThunk<EWResamplerArb, EWFreeResamplerArb>;
    m_copy = CopyThunk<EWResamplerArb, EWInitResamplerCopyArb>;
}

void* EWArbitraryResampler::InitResampler(int32_t inRate, int32_t outRate, int32_t channels, float attenuation,
                                          float passEdge, float stopEdge, float gainScale)
{
    return EWInitResamplerArb(inRate, outRate, channels, attenuation, passEdge, stopEdge, gainScale);
}

// Any failure of the rational core leads to the second attempt, bad arguments included: 11
// channels fail twice and the second result is returned. On success the caller owns the resampler
// and deletes it.
QZRESULT EWExactResampler::Create(EWAnyResampler** ppResampler, int32_t inRate, int32_t outRate, int32_t channels,
                                  int32_t inputType, float attenuation, float passEdge, float stopEdge, float gainScale)
{
    *ppResampler = nullptr;
    EWAnyResampler* resampler = new (std::nothrow) EWRationalResampler;
    if (!resampler)
        return QZR_OUTOFMEMORY;
    QZRESULT r = resampler->Init(inRate, outRate, channels, inputType, attenuation, passEdge, stopEdge, gainScale);
    if (QZ_FAILED(r)) {
        delete resampler;
        resampler = new (std::nothrow) EWArbitraryResampler;
        if (!resampler)
            return QZR_OUTOFMEMORY;
        r = resampler->Init(inRate, outRate, channels, inputType, attenuation, passEdge, stopEdge, gainScale);
        if (QZ_FAILED(r)) {
            // Deleting frees whatever cores the failed Init had made, and the null keeps a
            // half-built object from the caller.
            delete resampler;
            resampler = nullptr;
        }
    }
    *ppResampler = resampler;
    return r;
}

// Looks up the filter settings and uses a gain of 1: quality 2 passes attenuation 90 and edges
// 0.85 and 1.03.
QZRESULT EWExactResampler::Create(EWAnyResampler** ppResampler, int32_t inRate, int32_t outRate, int32_t channels,
                                  int32_t inputType, int32_t quality)
{
    if (quality < 0 || quality > 4) {
        *ppResampler = nullptr;
        return QZR_INVALID_PARAMETER;
    }
    const QualityPreset& q = kResamplerQualities[quality];
    return Create(ppResampler, inRate, outRate, channels, inputType, q.attenuation, q.passEdge, q.stopEdge, 1.0f);
}
