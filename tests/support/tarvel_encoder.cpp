/*
 * Turns interleaved samples into fixed-size Tarvel frames for tests, and rebuilds next to them the
 * samples a decoder should get from those frames. The constructor reads the flavor's row and makes
 * the units; Encode cuts the input into overlapping windows, gives every unit its byte budget and
 * joins the units' bytes into frames. Within a unit the spectrum is coupled, quantised, written as
 * bits and synthesised again from the quantised values. Overlap, gain and dither state carry from
 * one frame to the next, so frames must be encoded in order.
 */
#include "tests/support/tarvel_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "framework/codecs/audio/tarvel2_codec.h"
#include "framework/codecs/audio/tarvel_codec_properties.h"
#include "framework/codecs/audio/tarvel_tables.h"

using namespace tarvel;
using cd = std::complex<double>;

namespace {

// Appends the low `bytes` bytes of the value, most significant first: 0x0102 in 2 bytes gives 01
// 02.
void PutBig(TarvelBytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Radix-2 complex DFT in natural order: sign -1 forward, +1 the unscaled inverse.
void Fft(std::vector<cd>& a, int sign)
{
    // The size must be a power of two. This loop puts the input into bit-reversed order, with j
    // counting as the mirror of i: for n = 8 it runs 4, 2, 6, 1 and so on. Swapping only when i <
    // j keeps a pair from being swapped back.
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterflies join transforms of half the length until one of length n is left; the twiddle
    // angle carries the sign, which is all that tells the directions apart.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = sign * 2 * std::numbers::pi / double(len);
        for (size_t start = 0; start < n; start += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const cd w = std::polar(1.0, angle * double(k));
                const cd u = a[start + k];
                const cd v = a[start + k + len / 2] * w;
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
            }
    }
}

// Sine window over 2N samples. Window(n)² + Window(N - 1 - n)² is 1, which lets overlapping halves
// add up to the input again.
double Window(int n, int N) { return std::sin((n + 0.5) * std::numbers::pi / (2.0 * N)); }

// The decoder's inverse MLT in double precision: N coefficients into 2N samples.
std::vector<double> InverseMlt(const std::vector<double>& X)
{
    // N real coefficients are packed as N/2 complex values, even indices rising as real parts and
    // odd ones falling as imaginary parts, so an FFT of half the size is enough. N/2 must
    // therefore be a power of two.
    const int N = int(X.size());
    const int M = N / 2;
    std::vector<cd> z(M);
    for (int i = 0; i < M; ++i)
        z[i] = cd(X[2 * i], X[N - 1 - 2 * i]) * std::polar(1.0, -(i + 0.25) * std::numbers::pi / N);
    Fft(z, -1);
    const double p = std::sqrt(2.0 / N);
    std::vector<double> v(N), y(2 * N);
    for (int i = 0; i < M; ++i) {
        const cd u = z[i] * std::polar(1.0, -i * std::numbers::pi / N);
        v[2 * i] = p * u.real();
        v[N - 1 - 2 * i] = -p * u.imag();
    }
    // Unfolds N values into 2N windowed samples: the first half mirrors v's lower half, the second
    // mirrors its upper half with the sign turned. These mirror images are the aliasing that
    // cancels when neighbouring frames are overlapped and added.
    for (int k = 0; k < M; ++k) {
        y[k] = Window(k, N) * v[M - 1 - k];
        y[N - 1 - k] = Window(N - 1 - k, N) * v[M - 1 - k];
        y[N + k] = Window(N - 1 - k, N) * v[M + k];
        y[2 * N - 1 - k] = -Window(k, N) * v[M + k];
    }
    return y;
}

// The forward MLT: the transpose of InverseMlt, 2N samples into N coefficients.
std::vector<double> ForwardMlt(const std::vector<double>& y)
{
    // Runs the inverse's steps backwards with conjugated twiddles. Both directions carry the
    // factor sqrt(2/N), so without quantising, forward, inverse and overlap-add return the input
    // at its own level. A change to one function needs its mirror in the other.
    const int N = int(y.size() / 2);
    const int M = N / 2;
    std::vector<double> v(N), X(N);
    for (int k = 0; k < M; ++k) {
        v[M - 1 - k] = Window(k, N) * y[k] + Window(N - 1 - k, N) * y[N - 1 - k];
        v[M + k] = Window(N - 1 - k, N) * y[N + k] - Window(k, N) * y[2 * N - 1 - k];
    }
    const double p = std::sqrt(2.0 / N);
    std::vector<cd> z(M);
    for (int i = 0; i < M; ++i)
        z[i] = cd(p * v[2 * i], -p * v[N - 1 - 2 * i]) * std::polar(1.0, i * std::numbers::pi / N);
    Fft(z, +1);
    for (int i = 0; i < M; ++i) {
        const cd w = z[i] * std::polar(1.0, (i + 0.25) * std::numbers::pi / N);
        X[2 * i] = w.real();
        X[N - 1 - 2 * i] = w.imag();
    }
    return X;
}

// Gain points of one frame. Their locations must rise, because Levels walks them from the last to
// the first.
struct Gain {
    std::vector<TarvelGainEntry> entries;
};

// Spreads the points over the eight slices of a block: a point's level holds from its location
// back to the previous point, and slices after the last point are 0. One point at location 3 with
// level 2 gives 2 for slices 0 to 3 and 0 from 4 on. Level 8 is the end value of the last ramp.
void Levels(const Gain& g, int level[9])
{
    level[8] = 0;
    int e = int(g.entries.size()) - 1;
    for (int i = 7; i >= 0; --i)
        level[i] = (e >= 0 && g.entries[e].location == i) ? g.entries[e--].level : level[i + 1];
}

// The decoder's gain windows in double precision.
void ApplyGain(std::vector<double>& y, const Gain& oldest, const Gain& middle)
{
    if (oldest.entries.empty() && middle.entries.empty())
        return;
    const int N = int(y.size() / 2);
    const int L = N / 8;
    // Scales one slice from 2^(base + from) towards 2^(base + to) in equal ratios. From 2 to 0
    // with L = 32, the factor starts at 4 and shrinks by 2^(-1/16) per sample, so it meets the
    // next slice at 1.
    auto run = [&](double* block, int from, int to, int base) {
        double g = std::ldexp(1.0, base + from);
        const double s = std::pow(2.0, double(to - from) / L);
        for (int n = 0; n < L; ++n) {
            block[n] *= g;
            if (from != to)
                g *= s;
        }
    };
    // The second half of the window follows the current frame's own levels. The first half
    // overlaps the previous frame, so it follows that frame's levels, raised as a whole by the
    // level at which the current frame starts.
    int level[9], old[9];
    Levels(middle, level);
    for (int i = 0; i < 8; ++i)
        run(&y[N + i * L], level[i], level[i + 1], 0);
    Levels(oldest, old);
    for (int i = 0; i < 8; ++i)
        run(&y[i * L], old[i], old[i + 1], level[0]);
}

// Collects bits most significant first; a zero byte is added whenever the count reaches a byte
// boundary, so only set bits need writing.
class BitWriter {
public:
    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (m_bits % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= uint8_t(0x80 >> (m_bits % 8));
            ++m_bits;
        }
    }
    size_t Bits() const { return m_bits; }
    // Pads with zeros to the unit's size, or cuts to it, then XORs with the four key bytes in
    // turn. The padding is XORed as well, and the key starts over at byte 0 of each unit.
    TarvelBytes Finish(size_t bytes, const uint8_t key[4])
    {
        TarvelBytes out = m_bytes;
        out.resize(bytes, 0);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] ^= key[i % 4];
        return out;
    }

private:
    TarvelBytes m_bytes;
    size_t m_bits = 0;
};

struct Code {
    std::vector<uint16_t> codes;
    std::vector<uint8_t> lengths;
};

// The encoder's own canonical codes from a length string (aliased symbols get no code).
Code MakeCode(const char* pLengths, int n)
{
    // The characters hold length + 100, and anything below 1 after the subtraction means no code.
    // Lengths may not exceed 16.
    Code code;
    code.codes.assign(n, 0);
    code.lengths.assign(n, 0);
    int count[17] = {};
    for (int s = 0; s < n; ++s) {
        const int l = static_cast<signed char>(pLengths[s]) - 100;
        if (l >= 1)
            ++count[l];
    }
    // The first code of a length follows from the shorter ones: lengths 1, 2, 2 give next[1] = 0
    // and next[2] = (0 + 1) << 1 = 2, hence the codes 0, 10 and 11. Within a length, codes go up
    // in symbol order.
    uint32_t next[17] = {};
    uint32_t first = 0;
    for (int l = 1; l <= 16; ++l) {
        next[l] = first;
        first = (first + count[l]) << 1;
    }
    for (int s = 0; s < n; ++s) {
        const int l = static_cast<signed char>(pLengths[s]) - 100;
        if (l >= 1) {
            code.lengths[s] = uint8_t(l);
            code.codes[s] = uint16_t(next[l]++);
        }
    }
    return code;
}

}  // namespace

TarvelBytes TarvelRecord(const TarvelRecordFields& f)
{
    // The version decides the size: 8 bytes as a base, 16 with the delay and coupling fields, 20
    // with the channel mask as well.
    TarvelBytes out;
    PutBig(out, f.version, 4);
    PutBig(out, f.samples, 2);
    PutBig(out, f.regions, 2);
    if (f.version == 0x01000003 || f.version == 0x02000000) {
        PutBig(out, f.delay, 4);
        PutBig(out, f.cplStart, 2);
        PutBig(out, f.cplBits, 2);
    }
    if (f.version == 0x02000000)
        PutBig(out, f.channelMask, 4);
    return out;
}

TarvelBytes TarvelFlavorOpaque(uint16_t flavor)
{
    // One record per unit of the flavor's row, in row order; an unknown flavor gives empty data.
    const auto* row = CTarvelCodecProperties::FlavorRow(flavor);
    TarvelBytes out;
    if (!row)
        return out;
    const uint32_t version = flavor <= 4 ? 0x01000001 : flavor <= 16 ? 0x01000002 : flavor <= 29 ? 0x01000003 : 0x02000000;
    for (int u = 0; u < row->units; ++u) {
        const auto& mode = CTarvelCodecProperties::parms[row->unit[u].mode];
        TarvelRecordFields f;
        f.version = version;
        // The record holds the samples of all the unit's channels together, not per channel.
        f.samples = uint16_t(mode.samples * mode.channels);
        f.regions = uint16_t(mode.regions);
        f.cplStart = uint16_t(mode.cplStart);
        f.cplBits = uint16_t(mode.cplBits);
        f.channelMask = row->unit[u].channelMask;
        const TarvelBytes record = TarvelRecord(f);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Encoder state of one independently coded group of one or two channels. The code tables stay
// fixed after construction; dither, lastSynth, lastGain and reconstruction move on with each
// frame.
struct TarvelEncoder::Unit {
    int N = 0;
    int channels = 1;
    int regions = 0;
    int S = 0;
    int Q = 0;
    int RB = 5;
    int T = 0;
    uint32_t mask = 0;
    std::vector<int> outputSlots;  // per channel, its slot in the interleaved output
    uint32_t dither = 1;
    std::vector<Code> envelope;
    std::vector<Code> vectors;
    Code coupling;
    // Per channel: the last spectrum and gain for the oracle, and the overlap behind it.
    std::vector<std::vector<double>> lastSynth;
    Gain lastGain;
    std::vector<std::vector<double>> reconstruction;

    // Mono units drop the coupling parameters, so S and Q are 0 there. T counts coded regions: S
    // left/right pairs make 2S, and the remaining regions - S are shared, which gives regions + S.
    Unit(int n, int ch, int r, int s, int q, uint32_t m) : N(n), channels(ch), regions(r), S(ch == 2 ? s : 0), Q(ch == 2 ? q : 0), mask(m)
    {
        RB = ch == 1 ? 5 : (n == 256 ? 5 : n == 512 ? 6 : 7);
        T = regions + S;
        for (int t = 0; t < kEnvelopeTables; ++t)
            envelope.push_back(MakeCode(kPowerBits + t * kEnvelopeSymbols, kEnvelopeSymbols));
        for (int c = 0; c < 7; ++c)
            vectors.push_back(MakeCode(kVectorBits + VectorTableOffset(c), kVectorSymbols[c]));
        if (channels == 2)
            coupling = MakeCode(kCouplingBits + CouplingTableOffset(Q), (1 << Q) - 1);
        lastSynth.assign(channels, std::vector<double>(2 * N, 0.0));
        reconstruction.assign(channels, {});
    }

    // Packs the magnitudes of one vector into a table index, the first value as the highest digit.
    // With a largest index of 2 the base is 3, so the values -1, 2 give 1 * 3 + 2 = 5. Signs are
    // written separately.
    static int Symbol(const int* idx, int c)
    {
        const int base = kMaxIndex[c] + 1;
        int symbol = 0;
        for (int j = 0; j < kValuesPerVector[c]; ++j)
            symbol = symbol * base + std::abs(idx[j]);
        return symbol;
    }

    // Takes a magnitude and returns the index of the nearest centroid, or 0 when zero is at least
    // as near. The strict comparison lets ties go to the smaller index.
    static int Quantise(double q, int c)
    {
        int best = 0;
        double err = std::abs(q);
        for (int k = 1; k <= kMaxIndex[c]; ++k) {
            const double e = std::abs(q - kCentroid[c][k - 1]);
            if (e < err) {
                err = e;
                best = k;
            }
        }
        return best;
    }

    // Must count exactly what the writing loop in Encode puts out: one code per vector and one
    // sign bit per nonzero value. The category must be 0 to 6.
    int RegionBits(const int* idx, int c) const
    {
        int bits = 0;
        const int vd = kValuesPerVector[c];
        for (int v = 0; v < kVectorsPerRegion[c]; ++v) {
            bits += vectors[c].lengths[Symbol(idx + v * vd, c)];
            for (int j = 0; j < vd; ++j)
                bits += idx[v * vd + j] != 0;
        }
        return bits;
    }

    // Encodes one frame of frameBits bits from each channel's 2N window; keeps the quantised
    // spectrum's synthesis for the oracle.
    TarvelBytes Encode(const std::vector<std::vector<double>>& windows, const Gain& gain, int frameBits,
                       const uint8_t key[4])
    {
        // The number of gain points comes first in unary, so two points give 110. Each point then
        // has 3 bits of location and a flag.
        BitWriter w;
        for (size_t i = 0; i < gain.entries.size(); ++i)
            w.Put(1, 1);
        w.Put(0, 1);
        for (const TarvelGainEntry& e : gain.entries) {
            w.Put(uint32_t(e.location), 3);
            // Level -1 takes just the flag 0. Other levels are sent as level + 7 in 4 bits, so
            // they must lie between -7 and 8; level 2 becomes 1001.
            if (e.level == -1) {
                w.Put(0, 1);
            } else {
                w.Put(1, 1);
                w.Put(uint32_t(e.level + 7), 4);
            }
        }
        std::vector<std::vector<double>> X;
        for (int ch = 0; ch < channels; ++ch)
            X.push_back(ForwardMlt(windows[ch]));

        // Joint spectrum and coupling.
        std::vector<double> joint(T * kRegionSize, 0.0);
        int values[kMaxRegions] = {};
        const float* scales = channels == 2 ? CouplingScales(Q) : nullptr;
        const int top = (1 << Q) - 2;
        if (channels == 2) {
            const int firstBand = kCouplingBand[S], lastBand = kCouplingBand[regions - 1];
            // For each coupling band, the left channel's share of the energy picks the nearest
            // scale. A silent band gets the equal split, which also avoids dividing by zero.
            for (int b = firstBand; b <= lastBand; ++b) {
                double el = 0, er = 0;
                for (int j = S; j < regions; ++j)
                    if (kCouplingBand[j] == b)
                        for (int n = 0; n < kRegionSize; ++n) {
                            el += X[0][j * kRegionSize + n] * X[0][j * kRegionSize + n];
                            er += X[1][j * kRegionSize + n] * X[1][j * kRegionSize + n];
                        }
                const double target = el + er > 0 ? std::sqrt(el / (el + er)) : std::sqrt(0.5);
                int best = 0;
                for (int v = 1; v <= top; ++v)
                    if (std::abs(scales[v] - target) < std::abs(scales[best] - target))
                        best = v;
                values[b] = best;
            }
            // Both counts include the flag bit. The coded form is taken only when strictly
            // shorter; a tie goes to plain Q-bit values.
            int rawBits = 1, codedBits = 1;
            for (int b = firstBand; b <= lastBand; ++b) {
                rawBits += Q;
                codedBits += coupling.lengths[values[b]];
            }
            if (codedBits < rawBits) {
                w.Put(1, 1);
                for (int b = firstBand; b <= lastBand; ++b)
                    w.Put(coupling.codes[values[b]], coupling.lengths[values[b]]);
            } else {
                w.Put(0, 1);
                for (int b = firstBand; b <= lastBand; ++b)
                    w.Put(uint32_t(values[b]), Q);
            }
            // Regions below S stay separate but alternate: with S = 2 the coded order is L0, R0,
            // L1, R1, and shared region 2 follows at index 4.
            for (int j = 0; j < S; ++j)
                for (int n = 0; n < kRegionSize; ++n) {
                    joint[2 * j * kRegionSize + n] = X[0][j * kRegionSize + n];
                    joint[(2 * j + 1) * kRegionSize + n] = X[1][j * kRegionSize + n];
                }
            for (int j = S; j < regions; ++j) {
                // The right channel uses the mirrored index top - v. The synthesis below splits
                // the shared region with the same pair of scales.
                const double sl = scales[values[kCouplingBand[j]]], sr = scales[top - values[kCouplingBand[j]]];
                for (int n = 0; n < kRegionSize; ++n)
                    joint[(S + j) * kRegionSize + n] = X[0][j * kRegionSize + n] * sl + X[1][j * kRegionSize + n] * sr;
            }
        } else {
            std::copy_n(X[0].begin(), T * kRegionSize, joint.begin());
        }

        // Envelope: the regions' rms in half-octave steps, raised where a step would be steeper
        // than the codes allow (a raised value only quantises more coarsely).
        std::vector<int> e(T);
        for (int i = 0; i < T; ++i) {
            double energy = 0;
            for (int n = 0; n < kRegionSize; ++n)
                energy += joint[i * kRegionSize + n] * joint[i * kRegionSize + n];
            const double rms = std::sqrt(energy / kRegionSize);
            // An rms of 10 gives ceil(6.64) = 7, a scale of 2^3.5 or about 11.3. The floor of -20
            // keeps the logarithm away from silence.
            e[i] = rms > 1e-3 ? int(std::ceil(2 * std::log2(rms))) : -20;
        }
        // Going down first raises a region that lies more than 10 below its upper neighbour: 0, 15
        // becomes 5, 15. Doing this before the forward pass keeps that pass from cutting the
        // louder region down.
        for (int i = T - 1; i >= 1; --i)
            e[i - 1] = std::max(e[i - 1], e[i] - 10);
        // The first value is sent as e + 6 in 6 bits, hence -6 to 57. Later values go as
        // differences of -12 to 10, which become symbols 0 to 22.
        e[0] = std::clamp(e[0], -6, 57);
        for (int i = 1; i < T; ++i)
            e[i] = e[i - 1] + std::clamp(e[i] - e[i - 1], -12, 10);
        w.Put(uint32_t(e[0] + 6), 6);
        for (int i = 1; i < T; ++i) {
            // The table follows the region's place in the spectrum, not its coded index. With S =
            // 2, coded regions 1 to 3 use t = 1 and region 4 uses t = 2; regions past the last
            // table share it.
            const int t = i < 2 * S ? std::max(1, i / 2) : i - S;
            const Code& code = envelope[std::min(t - 1, kEnvelopeTables - 1)];
            const int symbol = e[i] - e[i - 1] + 12;
            w.Put(code.codes[symbol], code.lengths[symbol]);
        }
        // The rate field is written later but reserved here, so that what remains is what the
        // vectors may use.
        const int available = frameBits - int(w.Bits()) - RB;
        const int steps = 1 << RB;
        std::vector<int> base(T), list(steps - 1), cats(T);
        CTarvel2Codec::Categorize(e.data(), T, available, N, steps, base.data(), list.data());

        std::vector<double> scale(T);
        for (int i = 0; i < T; ++i)
            scale[i] = std::pow(2.0, std::clamp(e[i], -63, 63) / 2.0);
        std::vector<int> idx(T * kRegionSize);
        // Nearest reconstruction values; values below the dead zone become 0.
        auto quantise = [&](const std::vector<int>& categories, double deadZone) {
            // Fills idx as a side effect, and the writer below reads it. The last call before
            // writing must therefore be the one whose result is kept.
            int bits = 0;
            for (int i = 0; i < T; ++i) {
                const int c = categories[i];
                int* r = &idx[i * kRegionSize];
                std::fill(r, r + kRegionSize, 0);
                // Categories above 6 carry no vectors: the region costs no bits and its indices
                // stay 0.
                if (c > 6)
                    continue;
                for (int n = 0; n < kRegionSize; ++n) {
                    const double q = joint[i * kRegionSize + n] / scale[i];
                    const int k = std::abs(q) < deadZone ? 0 : Quantise(std::abs(q), c);
                    r[n] = q < 0 ? -k : k;
                }
                bits += RegionBits(r, c);
            }
            return bits;
        };
        // The finest rate control that fits, then a growing dead zone, then silent regions
        // from the top down.
        int rate = 0;
        for (; rate < steps; ++rate) {
            // ExpandCategory works on cats in place, so each rate starts from a fresh copy of the
            // base categories.
            cats = base;
            CTarvel2Codec::ExpandCategory(cats.data(), list.data(), rate);
            if (quantise(cats, 0.0) <= available)
                break;
        }
        // No rate fitted. cats still holds the expansion for the last rate, steps - 1, so that
        // rate is the one to send.
        if (rate == steps) {
            rate = steps - 1;
            int bits = 0;
            for (double deadZone = 0.25; deadZone <= 6.0; deadZone += 0.25)
                if ((bits = quantise(cats, deadZone)) <= available)
                    break;
            for (int i = T - 1; i >= 0 && bits > available; --i) {
                if (cats[i] > 6)
                    continue;
                // A silenced region keeps its category and still pays for its all-zero vectors, so
                // the old cost is replaced rather than just removed.
                bits -= RegionBits(&idx[i * kRegionSize], cats[i]);
                std::fill(&idx[i * kRegionSize], &idx[(i + 1) * kRegionSize], 0);
                bits += RegionBits(&idx[i * kRegionSize], cats[i]);
            }
        }
        // Written in the order region, vector, code, signs; a sign bit of 1 means negative, and
        // zeros have none.
        w.Put(uint32_t(rate), RB);
        for (int i = 0; i < T; ++i) {
            const int c = cats[i];
            if (c > 6)
                continue;
            const int vd = kValuesPerVector[c];
            for (int v = 0; v < kVectorsPerRegion[c]; ++v) {
                const int* vec = &idx[i * kRegionSize + v * vd];
                const int symbol = Symbol(vec, c);
                w.Put(vectors[c].codes[symbol], vectors[c].lengths[symbol]);
                for (int j = 0; j < vd; ++j)
                    if (vec[j] != 0)
                        w.Put(vec[j] < 0 ? 1 : 0, 1);
            }
        }

        // The quantised spectrum as the decoder rebuilds it.
        std::vector<double> q(T * kRegionSize);
        // Walks the coded regions in order, because each zero value draws once from the dither
        // generator, also in regions without vectors. Skipping or reordering draws would change
        // the sign of all later noise.
        for (int i = 0; i < T; ++i) {
            const int c = cats[i];
            for (int n = 0; n < kRegionSize; ++n) {
                const int k = idx[i * kRegionSize + n];
                double value;
                if (k != 0) {
                    value = kCentroid[c][std::abs(k) - 1] * (k < 0 ? -1.0 : 1.0);
                } else {
                    dither = dither * 214013u + 2531011u;
                    value = kRandSign[(dither >> 24) & 1] * kDither[c];
                }
                q[i * kRegionSize + n] = value * scale[i];
            }
        }
        // Coefficients above the coded regions stay 0.
        std::vector<std::vector<double>> spectra(channels, std::vector<double>(N, 0.0));
        if (channels == 2) {
            for (int j = 0; j < S; ++j)
                for (int n = 0; n < kRegionSize; ++n) {
                    spectra[0][j * kRegionSize + n] = q[2 * j * kRegionSize + n];
                    spectra[1][j * kRegionSize + n] = q[(2 * j + 1) * kRegionSize + n];
                }
            for (int j = S; j < regions; ++j) {
                const int v = values[kCouplingBand[j]];
                for (int n = 0; n < kRegionSize; ++n) {
                    spectra[0][j * kRegionSize + n] = q[(S + j) * kRegionSize + n] * scales[v];
                    spectra[1][j * kRegionSize + n] = q[(S + j) * kRegionSize + n] * scales[top - v];
                }
            }
        } else {
            std::copy(q.begin(), q.end(), spectra[0].begin());
        }
        for (int ch = 0; ch < channels; ++ch) {
            std::vector<double> y = InverseMlt(spectra[ch]);
            ApplyGain(y, lastGain, gain);
            // The first half of this frame's synthesis completes the second half of the last one,
            // so each frame yields N finished samples.
            for (int n = 0; n < N; ++n)
                reconstruction[ch].push_back(y[n] + lastSynth[ch][N + n]);
            lastSynth[ch] = std::move(y);
        }
        // Set only after the channel loop, since both channels need the previous frame's gain.
        lastGain = gain;
        return w.Finish(size_t(frameBits / 8), key);
    }
};

TarvelEncoder::TarvelEncoder(uint16_t flavor, const uint8_t* key) : m_flavor(flavor)
{
    std::memcpy(m_key, key ? key : kDefaultKeyBytes, 4);
    const auto* row = CTarvelCodecProperties::FlavorRow(flavor);
    // An unknown flavor leaves the encoder without units, and Encode then returns no frames.
    if (!row)
        return;
    const auto& first = CTarvelCodecProperties::parms[row->unit[0].mode];
    m_sampleRate = uint32_t(first.sampleRate);
    m_samples = uint32_t(first.samples);
    uint32_t mask = 0, bits = 0;
    for (int u = 0; u < row->units; ++u) {
        // Channels are counted from the union of the unit masks, while the frame size is the sum
        // of the modes' bits.
        mask |= row->unit[u].channelMask;
        bits += uint32_t(CTarvelCodecProperties::parms[row->unit[u].mode].frameBits);
    }
    m_channels = uint16_t(std::popcount(mask));
    m_frameBytes = bits / 8;
    m_multichannel = flavor >= 30;
    m_old = flavor <= 16;
    if (m_old) {
        // One mono unit per channel on equal slices of the frame.
        const auto& mode = CTarvelCodecProperties::parms[row->unit[0].mode];
        for (uint16_t ch = 0; ch < m_channels; ++ch) {
            auto* unit = new Unit(mode.samples, 1, mode.regions, 0, 0, 1u << ch);
            unit->outputSlots.push_back(ch);
            m_units.push_back(unit);
        }
        return;
    }
    for (int u = 0; u < row->units; ++u) {
        const auto& mode = CTarvelCodecProperties::parms[row->unit[u].mode];
        auto* unit = new Unit(mode.samples, mode.channels, mode.regions, mode.cplStart, mode.cplBits,
                              row->unit[u].channelMask);
        if (m_multichannel) {
            // A channel's slot is the number of used mask bits below its own: with bits 0, 1, 3
            // and 5 in use, bit 3 goes to slot 2.
            for (int bit = 0; bit < 32; ++bit)
                if (unit->mask & (1u << bit))
                    unit->outputSlots.push_back(std::popcount(mask & ((1u << bit) - 1)));
        } else {
            for (int ch = 0; ch < mode.channels; ++ch)
                unit->outputSlots.push_back(ch);
        }
        m_units.push_back(unit);
    }
}

// The encoder owns its units through plain pointers.
TarvelEncoder::~TarvelEncoder()
{
    for (Unit* unit : m_units)
        delete unit;
}

std::vector<TarvelBytes> TarvelEncoder::Encode(const std::vector<double>& interleaved)
{
    std::vector<TarvelBytes> frames;
    if (m_units.empty() || m_channels == 0)
        return frames;
    const int N = int(m_samples);
    const size_t length = interleaved.size() / m_channels;
    // Rounded up, so a partial last block is coded too; sample() fills in zeros before and after
    // the input.
    const size_t blocks = (length + N - 1) / N;
    auto sample = [&](int slot, long long n) {
        return n >= 0 && size_t(n) < length ? interleaved[size_t(n) * m_channels + slot] : 0.0;
    };
    // Unit byte budgets: the multichannel units after the first take even sizes near their
    // mode's share, the first unit the rest.
    const auto* row = CTarvelCodecProperties::FlavorRow(m_flavor);
    std::vector<uint32_t> budget(m_units.size());
    if (m_multichannel && m_units.size() > 1) {
        uint32_t used = 0;
        for (size_t u = 1; u < m_units.size(); ++u) {
            // The size byte counts pairs of bytes, hence the division by 16: 2048 bits give 128, a
            // budget of 256 bytes. One byte caps a unit at 510, and each size byte itself also
            // comes out of the frame.
            const uint32_t share = uint32_t(CTarvelCodecProperties::parms[row->unit[u].mode].frameBits) / 16;
            const uint32_t size = u - 1 < m_sizeBytes.size() ? m_sizeBytes[u - 1] : std::min<uint32_t>(255, share);
            budget[u] = 2 * size;
            used += 2 * size + 1;
        }
        budget[0] = m_frameBytes - used;
    } else if (m_old && m_units.size() > 1) {
        std::fill(budget.begin(), budget.end(), m_frameBytes / uint32_t(m_units.size()));
    } else {
        budget[0] = m_frameBytes;
    }
    // Frame k covers the samples from (k - 2)N to kN - 1, so frame 0 sees only silence. The three
    // extra frames let the overlap of the last block finish.
    for (size_t k = 0; k < blocks + 3; ++k) {
        Gain gain;
        if (auto it = m_gains.find(k); it != m_gains.end())
            gain.entries = it->second;
        TarvelBytes frame;
        for (size_t u = 0; u < m_units.size(); ++u) {
            Unit& unit = *m_units[u];
            std::vector<std::vector<double>> windows;
            for (int ch = 0; ch < unit.channels; ++ch) {
                std::vector<double> window(2 * N);
                for (int n = 0; n < 2 * N; ++n)
                    window[n] = sample(unit.outputSlots[ch], (long long)(k) * N - 2LL * N + n);
                windows.push_back(std::move(window));
            }
            const TarvelBytes bytes = unit.Encode(windows, gain, int(budget[u] * 8), m_key);
            frame.insert(frame.end(), bytes.begin(), bytes.end());
        }
        // The size bytes stand at the end of the frame in unit order; the first unit's size is
        // what remains.
        if (m_multichannel)
            for (size_t u = 1; u < m_units.size(); ++u)
                frame.push_back(uint8_t(budget[u] / 2));
        frame.resize(m_frameBytes, 0);
        frames.push_back(std::move(frame));
    }
    m_unitBytes = budget;
    m_reconstruction.assign(length * m_channels, 0.0);
    // A frame finishes the first half of its window, which starts 2N samples before the input at
    // frame 0. Input sample n is therefore found at n + 2N.
    for (Unit* unit : m_units)
        for (int ch = 0; ch < unit->channels; ++ch)
            for (size_t n = 0; n < length; ++n)
                m_reconstruction[n * m_channels + unit->outputSlots[ch]] = unit->reconstruction[ch][n + 2 * N];
    return frames;
}

TarvelBytes TarvelTruncated(const TarvelBytes& frame, size_t bytes)
{
    // The frame keeps its size, with zeros in place of the lost tail; a count beyond the end
    // changes nothing.
    TarvelBytes out(frame.begin(), frame.begin() + std::min(bytes, frame.size()));
    out.resize(frame.size(), 0);
    return out;
}

TarvelBytes TarvelFlipped(const TarvelBytes& frame, size_t fromBit, size_t everyBits)
{
    TarvelBytes out = frame;
    // Bits count from the top of each byte, so bit 10 is mask 0x20 in byte 1. A step of 0 is
    // treated as 1 to keep the loop moving, and a start past the end leaves the copy unchanged.
    for (size_t b = fromBit; b < out.size() * 8; b += std::max<size_t>(everyBits, 1))
        out[b / 8] ^= uint8_t(0x80 >> (b % 8));
    return out;
}

std::vector<double> TarvelSines(uint32_t sampleRate, uint16_t channels, size_t samplesPerChannel,
                                const std::vector<double>& frequencies, double amplitude)
{
    std::vector<double> out(samplesPerChannel * channels);
    for (size_t n = 0; n < samplesPerChannel; ++n)
        for (uint16_t ch = 0; ch < channels; ++ch) {
            // Channels beyond the list share its last frequency, so the list needs at least one
            // entry.
            const double f = frequencies[std::min<size_t>(ch, frequencies.size() - 1)];
            out[n * channels + ch] = amplitude * std::sin(2 * std::numbers::pi * f * double(n) / sampleRate);
        }
    return out;
}
