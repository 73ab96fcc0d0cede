/*
 * Keeps peaks at a threshold of full scale / 2^headroom by scaling samples read back from a delay
 * line. The peak of a frame gives a required gain, whose least value over 128 frames drives two
 * envelopes and two box averages before it meets the delayed samples. One ring holds the gains,
 * the running sums and the delayed input in turn, as a slot ages. A block copies the working state
 * in and stores it back when it ends.
 */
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

// INT32_MIN has no positive int32_t counterpart; the unsigned subtraction gives 0x80000000 for it.
uint32_t Magnitude(int32_t x)
{
    return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
}

constexpr int32_t kLimiterRingSize = kLimiterRingMask + 1;
constexpr int32_t kLimiterChunkFrames = 512;

// The state a block works on, held in locals so that writes into the ring cannot be taken
// for writes into it; stored back at the end of the block. A chunk of frames works on the
// ring laid out flat: the position the ring's index moves down to frame by frame are fresh
// slots below the ring's 512, so each frame's window is a pointer and fixed offsets. A slot
// enters the window at offset 0, which is written before it is read.
class LimiterBlock {
public:
    explicit LimiterBlock(LimiterState* s)
        : m_s(s), m_ring(s->ring), m_index(s->index), m_release(s->release), m_e1(s->fastEnvelope),
          m_e2(s->slowEnvelope), m_firstSum(s->firstSum), m_secondSum(s->secondSum), m_threshold(s->threshold),
          m_slowAttack(s->slowAttack), m_slowRelease(s->slowRelease), m_gainMantissa(s->gainMantissa),
          m_gainShift(s->gainShift)
    {
    }
    ~LimiterBlock()
    {
        m_s->index = m_index;
        m_s->release = m_release;
        m_s->fastEnvelope = m_e1;
        m_s->slowEnvelope = m_e2;
        m_s->firstSum = m_firstSum;
        m_s->secondSum = m_secondSum;
    }
    LimiterBlock(const LimiterBlock&) = delete;
    LimiterBlock& operator=(const LimiterBlock&) = delete;

    void BeginChunk(int32_t frames)
    {
        // The ring is unrolled from its index, so offset 0 is the index slot. With 512 frames the
        // furthest read is 512 + 511, the last element of m_line.
        const int32_t first = kLimiterRingSize - m_index;
        std::copy_n(m_ring + m_index, first, m_line + frames);
        std::copy_n(m_ring, m_index, m_line + frames + first);
        m_window = m_line + frames;
    }
    void EndChunk(int32_t frames)
    {
        // The window moved down one slot a frame: index 0 and 100 frames give 412, so line slots 0
        // to 99 go to ring 412 to 511 and the rest to ring 0 to 411.
        m_index = (m_index - frames) & kLimiterRingMask;
        const int32_t first = kLimiterRingSize - m_index;
        std::copy_n(m_line, first, m_ring + m_index);
        std::copy_n(m_line + first, m_index, m_ring);
    }
    int32_t& At(int32_t offset) { return m_window[offset]; }
    void Advance() { --m_window; }

    // The gain the peak requires, a running minimum over 128 frames, both envelopes and the
    // two box averages: the gain G to apply now.
    [[gnu::always_inline]] int32_t Gain(uint32_t peak)
    {
        // Stands for a gain of 1, kept while the peak is within the threshold. Above it the gain
        // is threshold / peak: with 3 bits of headroom a peak of 0x7FFFFFFF gives 0x0FFFFFFF, an
        // eighth.
        int32_t g = 0x7FFFFFFF;
        if (peak > static_cast<uint32_t>(m_threshold)) {
            if (peak == 0x80000000u)
                g = MulQ31(m_threshold, 0x7FFFFFFF);
            else
                g = static_cast<int32_t>((static_cast<int64_t>(m_threshold) * 0x7FFFFFFF) / static_cast<int64_t>(peak));
        }
        // Each slot keeps the least of itself and every nearer slot: the running minima of
        // windows of 2, 4, ... 64 frames, taken pairwise so the chain stays short.
        int32_t& s1 = At(1);
        int32_t& s3 = At(3);
        int32_t& s7 = At(7);
        int32_t& s15 = At(15);
        int32_t& s31 = At(31);
        int32_t& s63 = At(63);
        const int32_t m1 = std::min(g, s1);
        const int32_t m7 = std::min(m1, std::min(s3, s7));
        const int32_t m3 = std::min(m1, s3);
        const int32_t m15 = std::min(m7, s15);
        const int32_t m31 = std::min(m7, std::min(s15, s31));
        const int32_t m63 = std::min(m31, s63);
        // The slot at 127 last took a minimum at offset 63, so it covers the frames 64 to 127
        // back, while m63 covers 0 to 63.
        const int32_t m = std::min(At(127), m63);
        At(0) = g;
        s1 = m1;
        s3 = m3;
        s7 = m7;
        s15 = m15;
        s31 = m31;
        s63 = m63;

        // A lower minimum is taken at once and the box averages spread the drop over the
        // look-ahead; a rise is slowed by the release factor.
        if (m_e1 < m)
            m_e1 = m - MulQ31(m_release, m - m_e1);
        else
            m_e1 = m;
        const int32_t k2 = m_e2 > m_e1 ? m_slowAttack : m_slowRelease;
        m_e2 = m_e1 - MulQ31(k2, m_e1 - m_e2);
        // With equal indexes the table values multiply out to the plain release factor. Just after
        // a sudden peak m_e1 lies below m_e2, tableA gives a smaller value and the gain recovers
        // faster.
        m_release = static_cast<int32_t>(
            (static_cast<int64_t>(m_s->tableB[m_e2 >> 23]) * m_s->tableA[std::min(m_e1, m_e2) >> 23]) >> 30);

        // The slot's gain has served its last minimum, so the slot now takes the sum from before
        // this frame. Read back 52 frames later at 179, it leaves a difference of 53 terms; the
        // second sum, stored at 179 and read at 254, spans 76.
        At(127) = m_firstSum;
        // The shift keeps 53 terms at unity to 0x69FFFFCB, inside int32_t, so the wrapped
        // difference is exact.
        m_firstSum = WrapAdd(m_firstSum, m_e1 >> 6);
        int32_t& s179 = At(179);
        const int32_t v = s179;
        s179 = m_secondSum;
        m_secondSum = WrapAdd(m_secondSum, WrapSub(m_firstSum, v) >> 6);
        return WrapSub(m_secondSum, At(254));
    }

    int32_t Output(int32_t G, int32_t y) const
    {
        return static_cast<int32_t>((static_cast<int64_t>(MulQ31(G, m_gainMantissa)) * y) >> m_gainShift);
    }

private:
    LimiterState* m_s;
    int32_t* m_ring;
    int32_t m_index;
    int32_t* m_window = nullptr;
    int32_t m_line[kLimiterChunkFrames + kLimiterRingSize];
    int32_t m_release;
    int32_t m_e1;
    int32_t m_e2;
    int32_t m_firstSum;
    int32_t m_secondSum;
    const int32_t m_threshold;
    const int32_t m_slowAttack;
    const int32_t m_slowRelease;
    const int32_t m_gainMantissa;
    const int32_t m_gainShift;
};

template <int Channels>
void LimiterRun(int32_t* x, int32_t count, LimiterState* s)
{
    LimiterBlock b(s);
    const int32_t frames = count / Channels;
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, kLimiterChunkFrames);
        b.BeginChunk(n);
        for (int32_t i = done * Channels; i < (done + n) * Channels; i += Channels) {
            int32_t* f = x + i;
            if constexpr (Channels == 1) {
                const int32_t G = b.Gain(Magnitude(f[0]));
                b.At(383) = f[0];
                f[0] = b.Output(G, b.At(511));
            } else {
                // The louder channel sets one gain for both, which keeps the stereo balance.
                const int32_t G = b.Gain(std::max(Magnitude(f[0]), Magnitude(f[1])));
                // Offset 254 gave up its sum in the previous frame, so this slot is free. The left
                // sample must be read from 383 before the right one takes that slot.
                b.At(255) = f[0];
                const int32_t left = b.At(383);
                b.At(383) = f[1];
                const int32_t right = b.At(511);
                f[0] = b.Output(G, left);
                f[1] = b.Output(G, right);
            }
            b.Advance();
        }
        b.EndChunk(n);
        done += n;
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
    // 1.0168818272095332 is 4096 / 4028: the averages sum 53 * 76 terms but divide by 64 * 64. The
    // factor 10^-0.005 is -0.1 dB.
    const double c = scale * std::pow(10.0, -0.005) * 1.0168818272095332;
    // The mantissa has to stay below 1 in Q31, so a shift carries the rest: with 3 bits c is 8.04,
    // shift 4, the mantissa 0.503 and gainShift 27.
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
    // Gain() replaces this value from the tables after one frame, so the tables carry the lasting
    // setting.
    s->release = q31(std::exp(-1000.0 / (rate * milliseconds)));
    s->slowAttack = q31(std::exp(-1000.0 / (rate * 25)));
    s->slowRelease = q31(std::exp(-1000.0 / (rate * 250)));
    for (int32_t k = 0; k < 256; ++k) {
        const double p = std::pow(0.5, 1.0 / (k + 1));
        const double cube = 1.0 - std::pow(k / 256.0, 3);
        // The release shortens as the gain nears 1: of 250 ms, k = 0 keeps all and k = 128 keeps
        // 250 * 0.875^3 = 167 ms.
        const double f = std::max(0.01, milliseconds * cube * cube * cube);
        s->tableA[k] = q31(p);
        // Q30, because dividing by p can bring the value close to 2 (p is 0.5 at k = 0), more than
        // Q31 holds.
        s->tableB[k] = static_cast<int32_t>(std::exp(-1000.0 / (f * rate)) / p * 1073741824.0);
    }
}

void LimiterProcess(int32_t* samples, int32_t count, LimiterState* state)
{
    if (state->channels == 1)
        LimiterRun<1>(samples, count, state);
    else
        LimiterRun<2>(samples, count, state);
}

void LimiterFree(LimiterState* state)
{
    delete state;
}
