/*
 * Pulls samples from a source and mixes them into an output buffer, changing channel count and
 * rate on the way. Init picks the down-mix, up-mix map, resampler, gain, fader and limiter;
 * MixIntoBuffer then works in passes: fetch, down-mix, gain, resample, fade, limit, write. Between
 * the down-mix and the write, everything runs on the processing channels, the smaller of the input
 * and output counts. Positions count samples over all channels, m_inputPosition in input channels
 * and m_outputPosition in processing channels. Init must succeed and a source must be set before
 * mixing.
 */
#include "framework/audio/mix_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The most samples handled in one pass; larger buffers take several passes.
constexpr int32_t kMixPassSamples = 2048;
constexpr int32_t kDownmixK = 0x5A827999;  // sqrt(1/2) in Q31

// Keeps the upper half of the 64-bit product, so a Q31 factor comes out at half its value. The
// down-mixes allow for this in how far they shift kDownmixK.
int32_t MulHi(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

int32_t SaturatedAdd(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(sum);
}

} // namespace

void downmix2_1(int32_t* x, int32_t count)
{
    // Each sample is halved before the addition, so the sum cannot overflow. Working in place is
    // possible because frame f is written at or before the place it is read from.
    for (int32_t f = 0; f < count / 2; ++f)
        x[f] = (x[2 * f] >> 1) + (x[2 * f + 1] >> 1);
}

void downmix3_2_stereo(int32_t* x, int32_t count)
{
    for (int32_t f = 0; f < count / 3; ++f) {
        const int32_t* s = x + 3 * f;
        // This amounts to sqrt(1/2) / 8, in line with the fronts' shift by 3: a centre of 800 adds
        // 70 to both sides.
        const int32_t c = MulHi(s[2], kDownmixK >> 2);
        // Both sides are worked out before either is stored, since the output overlaps the frame
        // being read.
        const int32_t l = (s[0] >> 3) + c;
        const int32_t r = (s[1] >> 3) + c;
        x[2 * f] = l;
        x[2 * f + 1] = r;
    }
}

void downmix4_2_matrix(int32_t* x, int32_t count)
{
    for (int32_t f = 0; f < count / 4; ++f) {
        const int32_t* s = x + 4 * f;
        const int32_t c = MulHi(s[2], kDownmixK >> 2);
        const int32_t sur = MulHi(s[3], kDownmixK >> 2);
        const int32_t l = (s[0] >> 3) + c + sur;
        // The single surround channel enters the two sides with opposite signs.
        const int32_t r = (s[1] >> 3) + c - sur;
        x[2 * f] = l;
        x[2 * f + 1] = r;
    }
}

void downmix5_1(int32_t* x, int32_t count)
{
    for (int32_t f = 0; f < count / 5; ++f) {
        const int32_t* s = x + 5 * f;
        // The surrounds are halved before they are added, and the larger factor makes up for it.
        // With all five at 800 the result is 100 + 100 + 70 + 141 = 411, so even full-scale input
        // fits.
        x[f] = (s[0] >> 3) + (s[1] >> 3) + MulHi(s[2], kDownmixK >> 2) + MulHi((s[3] >> 1) + (s[4] >> 1), kDownmixK >> 1);
    }
}

namespace {

// 5 -> 2 and 6 -> 2: centre to both sides, the surround pair added to the left and taken from
// the right.
void DownmixSurroundPair(int32_t* x, int32_t count, int32_t channels, int32_t firstSurround)
{
    for (int32_t f = 0; f < count / channels; ++f) {
        const int32_t* s = x + static_cast<ptrdiff_t>(channels) * f;
        const int32_t c = MulHi(s[2], kDownmixK >> 2);
        const int32_t sur = MulHi((s[firstSurround] >> 1) + (s[firstSurround + 1] >> 1), kDownmixK >> 1);
        const int32_t l = (s[0] >> 3) + c + sur;
        const int32_t r = (s[1] >> 3) + c - sur;
        x[2 * f] = l;
        x[2 * f + 1] = r;
    }
}

} // namespace

void downmix5_2_matrix(int32_t* x, int32_t count)
{
    DownmixSurroundPair(x, count, 5, 3);
}

void downmix6_2_matrix(int32_t* x, int32_t count)
{
    // The surround pair starts at index 4; the channel at index 3 is left out of the stereo
    // result.
    DownmixSurroundPair(x, count, 6, 4);
}

QZAudioSvcMixEngine::~QZAudioSvcMixEngine()
{
    FreeResources();
}

// Serves both the destructor and a repeated Init, so the pointers are nulled. The source and the
// output sample size are kept. Emptying m_inputBuffer makes the next MixIntoBuffer allocate
// buffers of the new sizes.
void QZAudioSvcMixEngine::FreeResources()
{
    m_inputBuffer.clear();
    m_inputBuffer.shrink_to_fit();
    m_resampleBuffer.clear();
    m_resampleBuffer.shrink_to_fit();
    m_pResampler.reset();
    gainFree(m_pGain);
    m_pGain = nullptr;
    XFader_free(m_pFader);
    m_pFader = nullptr;
    LimiterFree(m_pLimiter);
    m_pLimiter = nullptr;
    m_upMix.clear();
}

QZRESULT QZAudioSvcMixEngine::Init(int32_t inRate, int32_t outRate, int32_t inChannels, int32_t outChannels)
{
    FreeResources();
    m_inRate = inRate;
    m_outRate = outRate;
    m_inChannels = inChannels;
    m_outChannels = outChannels;
    if (inRate <= 0 || outRate <= 0 || inChannels <= 0 || outChannels <= 0)
        return QZR_FAIL;
    // Comes first because the converter, gain and fader are all built for the channel count it
    // settles.
    QZRESULT r = SetupChannels();
    if (QZ_FAILED(r))
        return r;
    r = SetupConverter();
    if (QZ_FAILED(r))
        return r;
    // The multichannel down-mixes already scale by an eighth; for mono or stereo into stereo the
    // gain stage is given the 3 bits instead. The condition has to match the one for the limiter
    // in SetupChannels.
    m_headroom = (inChannels == 1 || inChannels == 2) && outChannels == 2 ? 3 : 0;
    m_pGain = gainInit(inRate, m_processingChannels, m_headroom);
    if (!m_pGain)
        return QZR_OUTOFMEMORY;
    gainSetTimeConstant(100.0f, m_pGain);
    gainSetImmediate(0.0f, m_pGain);
    m_pFader = XFader_init(inRate, m_processingChannels, XFader_sin2tab);
    if (!m_pFader)
        return QZR_OUTOFMEMORY;
    m_carried = 0;
    m_remainder = 0;
    // Lies before every position counted from zero, so no fade starts until SetCrossFade is
    // called.
    m_crossFadeStart = -(int64_t{1} << 31);
    m_direction = eCrossfadeOut;
    m_fadeRunning = false;
    const int64_t delay = m_pResampler ? m_pResampler->GetDelay() : 0;
    // Reading starts early by the resampler's delay. With a delay of 48 frames, 44100 to 48000 Hz
    // and stereo input, that is -44 frames, or position -88.
    m_inputPosition = m_inChannels * (-delay * m_inRate / m_outRate);
    m_outputPosition = 0;
    return QZR_OK;
}

QZRESULT QZAudioSvcMixEngine::SetupChannels()
{
    const int32_t in = m_inChannels;
    const int32_t out = m_outChannels;
    m_processingChannels = std::min(in, out);
    const int32_t p = m_processingChannels;
    m_downMix = nullptr;
    if (in > p) {
        struct Entry {
            int32_t in, processing;
            DownMixFunction f;
        };
        // Only these reductions exist; another one, such as 6 to 1, makes Init fail.
        static constexpr Entry kDownMixes[] = {{2, 1, downmix2_1},        {3, 2, downmix3_2_stereo},
                                               {4, 2, downmix4_2_matrix}, {5, 1, downmix5_1},
                                               {5, 2, downmix5_2_matrix}, {6, 2, downmix6_2_matrix}};
        for (const Entry& e : kDownMixes) {
            if (e.in == in && e.processing == p)
                m_downMix = e.f;
        }
        if (!m_downMix)
            return QZR_FAIL;
    }
    // The limiter goes with the paths that carry 3 bits of headroom. Stereo to mono stays at
    // normal scale and gets none.
    if ((m_downMix && m_downMix != downmix2_1) || ((in == 1 || in == 2) && out == 2)) {
        m_pLimiter = LimiterInit(m_outRate, p, 3);
    }
    // The up-mix: the processing channel each output channel takes, or -1 for a channel left
    // silent. Beyond the surround layouts, the processing channels go to the first outputs
    // (mono to both fronts).
    std::vector<int32_t> map(static_cast<size_t>(out), -1);
    // Output 3 stays silent and the two surrounds move up to outputs 4 and 5; with four channels,
    // the single surround feeds both.
    if (p == 5 && out == 6) {
        map = {0, 1, 2, -1, 3, 4};
    } else if (p == 4 && out == 6) {
        map = {0, 1, 2, -1, 3, 3};
    } else if (p == 1 && out >= 2) {
        map[0] = 0;
        map[1] = 0;
    } else {
        for (int32_t c = 0; c < p; ++c)
            map[static_cast<size_t>(c)] = c;
    }
    m_upMixStraight = true;
    // Stereo to stereo gives {0, 1}, which is straight; stereo to four channels gives {0, 1, -1,
    // -1}, which is not.
    for (int32_t c = 0; c < out; ++c)
        m_upMixStraight = m_upMixStraight && map[static_cast<size_t>(c)] == c;
    m_upMix = std::move(map);
    return QZR_OK;
}

QZRESULT QZAudioSvcMixEngine::SetupConverter()
{
    const int32_t in = m_inChannels;
    const int32_t p = m_processingChannels;
    if (m_inRate == m_outRate) {
        // Blocks hold whole frames: six input channels give 2046 samples, 341 frames, and in
        // stereo processing a largest pass of 682.
        m_inputBlock = kMixPassSamples - kMixPassSamples % in;
        m_largestPass = (kMixPassSamples / in) * p;
        m_resamplerExtra = 0;
    } else {
        EWAnyResampler* converter = nullptr;
        const QZRESULT r = EWExactResampler::Create(&converter, m_inRate, m_outRate, p, EW_INPUT_LONG, 3);
        if (QZ_FAILED(r) || !converter)
            return QZ_FAILED(r) ? r : QZR_FAIL;
        m_pResampler.reset(converter);
        // When the input side carries more samples a second, the input block is fixed and the pass
        // shrinks until the input it needs fits. Otherwise the pass is fixed and the input block
        // follows from it.
        if (static_cast<int64_t>(m_inRate) * in > static_cast<int64_t>(m_outRate) * p) {
            m_inputBlock = kMixPassSamples - kMixPassSamples % in;
            int32_t g = converter->GetMaxOutput(p * (kMixPassSamples / in));
            // Goes down a frame at a time and stops at a single frame at the latest.
            while (g > p && in * (converter->GetMinInput(g) / p) > m_inputBlock)
                g -= p;
            m_largestPass = g;
        } else {
            m_largestPass = kMixPassSamples - kMixPassSamples % p;
            m_inputBlock = in * (converter->GetMinInput(m_largestPass) / p);
        }
        // Room for what one more input frame can yield, since the resampler may deliver more than
        // a pass takes.
        m_resamplerExtra = converter->GetMaxOutput(p);
    }
    m_resampleBufferSize = m_largestPass + m_resamplerExtra;
    return QZR_OK;
}

QZRESULT QZAudioSvcMixEngine::SetSampleConverter(CAudioSvcSampleConverter* pConverter)
{
    if (!pConverter)
        return QZR_FAIL;
    // Kept across Init; MixIntoBuffer fails while it is null.
    m_pSource = pConverter;
    return QZR_OK;
}

QZRESULT QZAudioSvcMixEngine::SetOutputBytesPerSample(int32_t bytes)
{
    if (bytes != 2 && bytes != 4)
        return QZR_FAIL;
    m_outBytesPerSample = bytes;
    return QZR_OK;
}

void QZAudioSvcMixEngine::ClearDelayLine()
{
    if (!m_pLimiter)
        return;
    // Made before the old one goes, so that a failed allocation keeps the engine limited.
    LimiterState* fresh = LimiterInit(m_outRate, m_processingChannels, 3);
    if (!fresh)
        return;
    LimiterFree(m_pLimiter);
    m_pLimiter = fresh;
}

// Puts both positions at the given time, forgets carried samples and cancels any fade, including
// the silence after a finished fade-out. The limiter keeps its delayed samples; ClearDelayLine is
// the call that drops them.
void QZAudioSvcMixEngine::ResetTimeLineInMillis(int64_t ms)
{
    m_carried = 0;
    m_remainder = 0;
    m_crossFadeStart = -(int64_t{1} << 31);
    m_direction = eCrossfadeOut;
    m_fadeRunning = false;
    const int64_t c = ms * m_outRate / 1000;
    const int64_t delay = m_pResampler ? m_pResampler->GetDelay() : 0;
    // For 1000 ms from 44100 to 48000 Hz in stereo with a delay of 48 frames, c is 48000 and the
    // input starts at frame 44055, position 88110.
    m_inputPosition = m_inChannels * ((c - delay) * m_inRate / m_outRate);
    m_outputPosition = c * m_processingChannels;
}

int64_t QZAudioSvcMixEngine::GetNextMixTimeMillis() const
{
    // Zero before the first Init, when there is no rate to divide by.
    const int64_t perSecond = static_cast<int64_t>(m_inRate) * m_inChannels;
    return perSecond ? m_inputPosition * 1000 / perSecond : 0;
}

// Tells which input samples the next mix of this many bytes will ask for, without moving any
// position. It divides by the channel counts, so Init must have succeeded.
void QZAudioSvcMixEngine::GetMixRange(int32_t bytes, int64_t& start, int64_t& end)
{
    start = m_inputPosition;
    int32_t n = m_processingChannels * (bytes / (m_outChannels * m_outBytesPerSample));
    // Carried samples need no new input; the resampler's extra is asked for on top, which makes
    // the range err on the long side.
    if (m_pResampler)
        n = m_pResampler->GetMinInput(std::max(0, n - m_carried + m_resamplerExtra));
    end = start + m_inChannels * (n / m_processingChannels);
}

// A value of -60 means -6 dB. Init puts the gain back to 0 dB, so the volume has to be set after
// it.
QZRESULT QZAudioSvcMixEngine::SetVolume(int32_t tenthsOfDB, bool immediate)
{
    const float dB = static_cast<float>(tenthsOfDB) * 0.1f;
    if (m_pGain) {
        if (immediate)
            gainSetImmediate(dB, m_pGain);
        else
            gainSetSmooth(dB, m_pGain);
    }
    return QZR_OK;
}

int32_t QZAudioSvcMixEngine::QZVolume2TenthOfDB(int32_t volume)
{
    if (volume > 100)
        return 0;
    if (volume < 1)
        return -2000;
    // Volume 50 gives -30, that is -3 dB, and volume 10 gives -100. Zero never reaches the
    // logarithm, as the check above answers it with -2000.
    return -static_cast<int32_t>(std::lround(-100.0 * std::log10(volume / 100.0)));
}

QZRESULT QZAudioSvcMixEngine::SetCrossFade(eCrossfadeDirection direction, int64_t start, int64_t end)
{
    m_direction = direction;
    const int64_t length = end - start;
    // The length is later passed to XFader_start as a 32-bit number.
    if (length < 0 || length >= (int64_t{1} << 31))
        return QZR_FAIL;
    // Converts output-channel samples to processing samples, the unit of m_outputPosition: 9600 in
    // a stereo output with mono processing becomes 4800. Dividing first keeps the result on a
    // whole frame. The fade begins only in a pass that contains this position, so it must not
    // already lie behind.
    m_crossFadeStart = start / m_outChannels * m_processingChannels;
    m_crossFadeLength = length / m_outChannels * m_processingChannels;
    m_fadeRunning = false;
    return QZR_OK;
}

namespace {

template <class Sample, bool Copy>
void PutMixSample(Sample& d, int32_t s)
{
    if constexpr (sizeof(Sample) == 4)
        d = Copy ? s : SaturatedAdd(d, s);
    else
        d = static_cast<int16_t>(Copy ? (s >> 16) : std::clamp(d + (s >> 16), -32768, 32767));
}

// The up-mix of frames processing frames into out: straight through, mono to both fronts of
// a stereo output, or by the map (copy mode clears the channels the map leaves silent).
template <class Sample, bool Copy>
void WriteMixFrames(const int32_t* source, int32_t frames, int32_t p, const std::vector<int32_t>& map, bool straight,
                    Sample* out)
{
    // The map has one entry per output channel, so its size gives the frame width.
    const auto outChannels = static_cast<int32_t>(map.size());
    if (straight) {
        for (int32_t i = 0; i < frames * p; ++i)
            PutMixSample<Sample, Copy>(out[i], source[i]);
    } else if (p == 1 && outChannels == 2 && map[0] == 0 && map[1] == 0) {
        for (int32_t f = 0; f < frames; ++f) {
            PutMixSample<Sample, Copy>(out[2 * f], source[f]);
            PutMixSample<Sample, Copy>(out[2 * f + 1], source[f]);
        }
    } else {
        for (int32_t f = 0; f < frames; ++f) {
            const int32_t* in = source + static_cast<ptrdiff_t>(f) * p;
            Sample* frame = out + static_cast<ptrdiff_t>(f) * outChannels;
            for (int32_t c = 0; c < outChannels; ++c) {
                const int32_t src = map[static_cast<size_t>(c)];
                // When adding to existing audio, a channel without a source is left as it is.
                if (src >= 0)
                    PutMixSample<Sample, Copy>(frame[c], in[src]);
                else if (Copy)
                    frame[c] = 0;
            }
        }
    }
}

} // namespace

// Writes m processing samples starting at output sample outSample, replacing what is there if copy
// is set and adding to it with saturation if not.
void QZAudioSvcMixEngine::WriteOut(const int32_t* source, int32_t m, void* pBuffer, int32_t outSample, bool copy)
{
    const int32_t p = m_processingChannels;
    const int32_t frames = m / p;
    const bool straight = p == m_outChannels && m_upMixStraight;
    if (m_outBytesPerSample == 4) {
        int32_t* out = static_cast<int32_t*>(pBuffer) + outSample;
        if (copy)
            WriteMixFrames<int32_t, true>(source, frames, p, m_upMix, straight, out);
        else
            WriteMixFrames<int32_t, false>(source, frames, p, m_upMix, straight, out);
    } else {
        int16_t* out = static_cast<int16_t*>(pBuffer) + outSample;
        if (copy)
            WriteMixFrames<int16_t, true>(source, frames, p, m_upMix, straight, out);
        else
            WriteMixFrames<int16_t, false>(source, frames, p, m_upMix, straight, out);
    }
}

void QZAudioSvcMixEngine::ZeroOut(void* pBuffer, int32_t fromSample, int32_t toSample)
{
    // An empty range is normal: the first pass asks for zero up to 0.
    if (toSample > fromSample)
        std::memset(static_cast<uint8_t*>(pBuffer) + static_cast<size_t>(fromSample) * m_outBytesPerSample, 0,
                    static_cast<size_t>(toSample - fromSample) * m_outBytesPerSample);
}

QZRESULT QZAudioSvcMixEngine::MixIntoBuffer(void* pBuffer, int32_t bytes, bool& dirty, bool opaque)
{
    bool second = false;
    return MixIntoBuffer(pBuffer, bytes, dirty, second, opaque);
}

// On entry dirty says whether the buffer already holds audio: if so this stream is added, if not
// it overwrites. On return dirty is set once anything has been written. If it is still false the
// buffer was not touched, not even cleared, and the caller must not take its content for silence.
// With opaque set, down-mix, gain, resampling, fade and limiter are all skipped and the samples
// replace what was there.
QZRESULT QZAudioSvcMixEngine::MixIntoBuffer(void* pBuffer, int32_t bytes, bool& dirty, bool& second, bool opaque)
{
    second = false;
    const bool clean = !dirty;
    if (m_processingChannels <= 0 || !m_pSource)
        return QZR_FAIL;
    if (m_inputBuffer.empty()) {
        // Without a resampler this buffer also holds the finished pass, so it has to fit the
        // larger of the two sizes.
        m_inputBuffer.assign(static_cast<size_t>(std::max(m_inputBlock, m_largestPass)), 0);
        m_resampleBuffer.assign(static_cast<size_t>(m_resampleBufferSize), 0);
    }
    if (bytes < 0 || bytes % (m_outChannels * m_outBytesPerSample) != 0)
        return QZR_FAIL;
    const int32_t p = m_processingChannels;
    bool written = false;
    int32_t remaining = bytes / m_outBytesPerSample;
    int32_t writePos = 0;
    while (remaining > 0) {
        // Counted in processing samples: 5120 stereo output samples at equal rates make passes of
        // 2048, 2048 and 1024.
        const int32_t m = std::min(p * (remaining / m_outChannels), m_largestPass);
        if (m <= 0)
            break;
        // Samples left over from the last pass are used first, and only the rest is fetched.
        const int32_t wanted = std::max(0, m - m_carried);
        const int32_t t = m_pResampler ? (wanted ? m_pResampler->GetMinInput(wanted) : 0) : wanted;
        // From processing to input channels: 682 samples in stereo are 341 frames, which take 2046
        // samples of six-channel input.
        const int32_t q = m_inChannels * t / p;
        const bool hasData = q > 0 && m_pSource->ConvertIntoBuffer(m_inputBuffer.data(), q, m_inputPosition) != 0;
        // Moves on even when the source had nothing, so a gap does not delay what follows it.
        m_inputPosition += q;
        bool resampled = false;
        if (hasData && !opaque) {
            // Must come before the gain and the resampler, which are set up for the processing
            // channels.
            if (m_downMix)
                m_downMix(m_inputBuffer.data(), q);
            gainFeed(m_inputBuffer.data(), t, m_pGain);
            if (m_pResampler) {
                // New samples go behind the carried ones, which are older.
                m_carried += m_pResampler->Resample(m_inputBuffer.data(), t, m_resampleBuffer.data() + m_carried);
                resampled = true;
            }
        }
        if (!resampled) {
            // Time moves on as if the samples had been converted.
            const int64_t frames = t / p;
            // The remainder keeps the count exact over many passes: from 44100 to 48000 Hz, 100
            // frames give 108 and leave 37200, and the next 100 give 109. At equal rates d is
            // simply the number of frames.
            const int64_t r = static_cast<int64_t>(m_outRate) * frames + m_remainder;
            const int64_t d = r / m_inRate;
            m_remainder = r - d * m_inRate;
            if (m_pResampler && m_carried < m)
                std::fill(m_resampleBuffer.begin() + m_carried, m_resampleBuffer.begin() + m, 0);
            m_carried = static_cast<int32_t>(std::max<int64_t>(m, m_carried + p * d));
        } else if (m_carried < m) {
            // The resampler delivered less than the pass needs, so the rest is filled with
            // silence.
            std::fill(m_resampleBuffer.begin() + m_carried, m_resampleBuffer.begin() + m, 0);
            m_carried = m;
        }
        int32_t* pass = m_pResampler ? m_resampleBuffer.data() : m_inputBuffer.data();

        // With the fade at 5000, the output at 4096 and a pass of 2048, delta is 904: the first
        // 904 samples stay as they are and the fade begins right after them. A fade begun in an
        // earlier pass continues from offset 0.
        const int64_t delta = m_crossFadeStart - m_outputPosition;
        if (!opaque && delta >= 0 && delta < m) {
            m_fadeRunning = true;
            XFader_start(static_cast<int32_t>(m_crossFadeLength), m_pFader);
        }
        // A finished fade-out keeps the stream silent until the timeline is reset.
        if (!opaque && m_fadeRunning && (XFader_active(m_pFader) || m_direction == eCrossfadeOut)) {
            const int32_t offset = delta >= 0 && delta < m ? static_cast<int32_t>(delta) : 0;
            // Also runs when the source had no data, so that the fade keeps pace with the
            // timeline.
            Fader_feed(pass + offset, m - offset, m_direction == eCrossfadeOut, m_pFader);
        }

        const int32_t produced = m_outChannels * (m / p);
        if (hasData) {
            // Limits after the fade, on samples already at the output rate it was created for.
            if (m_pLimiter && !opaque)
                LimiterProcess(pass, m, m_pLimiter);
            // Earlier passes without data wrote nothing. Now that the buffer will count as
            // written, the stretch before this pass has to be cleared.
            if (!written && clean)
                ZeroOut(pBuffer, 0, writePos);
            WriteOut(pass, m, pBuffer, writePos, clean || opaque);
            written = true;
        } else if (written && clean) {
            // After the first write, empty passes must be cleared too, or stale memory would be
            // played.
            ZeroOut(pBuffer, writePos, writePos + produced);
        }
        m_carried -= m;
        m_outputPosition += m;
        // Moves the surplus to the front for the next pass; memmove, because the two ranges may
        // overlap.
        if (m_carried > 0)
            std::memmove(m_resampleBuffer.data(), m_resampleBuffer.data() + m, sizeof(int32_t) * m_carried);
        remaining -= produced;
        writePos += produced;
    }
    // Only ever set here, never cleared, so that several streams can be mixed into one buffer in
    // turn.
    dirty = dirty || written;
    return QZR_OK;
}
