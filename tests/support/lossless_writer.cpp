/*
 * Codes 16-bit samples into lossless blocks bit by bit, with the parameters a test picks. A block
 * is a size symbol, the stereo mode and then one channel after the other; for a predicted channel
 * putChannel writes predictor, offset and coefficients, then hands the prediction errors to
 * putResiduals. What the caller leaves open is settled here: the mean as offset, fitted
 * coefficients and the residual mode with the fewest bits. Symbols come from the codec's own
 * tables through codeFor, which keeps built codes for the life of the process. The order of the
 * writes is the stream format, so moving one changes the stream.
 */
#include "tests/support/lossless_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "framework/codecs/audio/lossless_tables.h"

namespace {

// Fills each byte from its top bit down; the unused low bits of the last byte stay zero. On an
// empty writer, put(5, 3) gives the byte 0xA0.
class BitWriter {
public:
    // Bits of value above the count are dropped, and a count of 0 writes nothing, which
    // putGamma(1) and modes without low bits rely on.
    void put(uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_bits % 8 == 0)
                m_bytes.push_back(0);
            if (value >> i & 1)
                m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bits % 8));
            ++m_bits;
        }
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_bits = 0;
};

struct Code {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
};

// The canonical codes of a table, in (length, symbol) order as the decoder builds them.
const Code& codeFor(LsdTableKind kind, int set, int index)
{
    static std::mutex mutex;
    static std::map<std::tuple<int, int, int>, Code> codes;
    std::lock_guard<std::mutex> lock(mutex);
    // Map entries do not move when others are added and a filled one is not changed again, so the
    // returned reference stays good after the lock is released.
    Code& code = codes[{static_cast<int>(kind), set, index}];
    if (code.lengths.empty()) {
        code.lengths = lsdUnpackLengths(lsdPackedLengths(kind, set, index), lsdTableSymbols(kind));
        std::vector<int> order(code.lengths.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        // Stability keeps symbols of equal length in ascending order. Lengths {2, 1, 2} give the
        // order 1, 0, 2 and the codes 10, 0, 11.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return code.lengths[a] < code.lengths[b]; });
        code.codes.resize(order.size());
        uint32_t next = 0;
        int prev = code.lengths[order[0]];
        for (int s : order) {
            next <<= code.lengths[s] - prev;
            prev = code.lengths[s];
            code.codes[s] = next++;
        }
    }
    return code;
}

void putSymbol(BitWriter& w, const Code& code, int symbol)
{
    w.put(code.codes[symbol], code.lengths[symbol]);
}

// Writes as many zeros as there are bits after the leading one, then the value itself: 1 becomes
// "1" and 5 becomes "00101". Zero has no leading one and cannot be coded.
void putGamma(BitWriter& w, uint64_t v)
{
    if (v == 0 || v > 0xFFFFFFFFull)
        throw std::invalid_argument("escape out of range");
    int bits = 0;
    while ((v >> bits) > 1)
        ++bits;
    w.put(0, bits);
    w.put(v, bits + 1);
}

// Index and escape of a value in a range with escapes at 0 and top around the centre.
struct Part {
    int index;
    uint64_t escape;  // 0: none
};
// The base is one less than the first value out of range, so an escape is at least 1 and 0 is free
// to mean none. With top 12, centre 6 and base 5, the values -5 to 5 give indexes 1 to 11, 6 gives
// index 12 with escape 1, and -6 gives index 0 with escape 1.
Part partOf(int64_t value, int top, int centre, int64_t base)
{
    if (value < 1 - centre)
        return {0, static_cast<uint64_t>(-value - base)};
    if (value > top - 1 - centre)
        return {top, static_cast<uint64_t>(value - base)};
    return {static_cast<int>(value + centre), 0};
}

// Number of low bits a mode sends uncoded beside the pair symbol: mode 24 gives 0, mode 25 gives
// 1, and from mode 115 on it is 9, or 10 where the mode modulo 5 is 2.
int lowBitsOf(int mode)
{
    if (mode <= 14)
        return 0;
    const int q = mode / 5 - 3;
    int f = q >= 2 ? q / 2 : 0;
    if (f > 9)
        f = mode % 5 == 2 ? 10 : 9;
    return f;
}

// Rounds down for negative values too, so the masked low bits restore the value: -5 shifted by 1
// is -3 with low bit 1, and -3 * 2 + 1 = -5.
int64_t floorShift(int64_t v, int s)
{
    return v >> s;
}

int gammaBits(uint64_t v)
{
    int bits = 0;
    while ((v >> bits) > 1)
        ++bits;
    return 2 * bits + 1;
}

// Bits of the residuals in a mode, or a huge count where an escape cannot be coded.
uint64_t residualCost(const std::vector<int64_t>& r, int set, int mode)
{
    // These parameters and the pair split must stay the same as in putResiduals, or the mode
    // chosen by cost is no longer the cheapest one written.
    const bool small = mode <= 14;
    const int side = small ? 13 : 21;
    const int64_t base = small ? 5 : 9;
    const int f = lowBitsOf(mode);
    const Code& code = small ? codeFor(LsdTableKind::SmallPair, set, mode) : codeFor(LsdTableKind::LargePair, set, mode - 15);
    uint64_t bits = 0;
    for (size_t i = 0; i < r.size(); i += 2) {
        const Part a = partOf(floorShift(r[i], f), side - 1, side / 2, base);
        const Part b = partOf(i + 1 < r.size() ? floorShift(r[i + 1], f) : 0, side - 1, side / 2, base);
        // putGamma would throw on such an escape, so the mode is priced out of the search.
        if (a.escape > 0xFFFFFFFFull || b.escape > 0xFFFFFFFFull)
            return UINT64_MAX;
        bits += code.lengths[a.index * side + b.index] + 2u * static_cast<unsigned>(f);
        if (a.escape)
            bits += static_cast<uint64_t>(gammaBits(a.escape));
        if (b.escape)
            bits += static_cast<uint64_t>(gammaBits(b.escape));
    }
    return bits;
}

void putResiduals(BitWriter& w, const std::vector<int64_t>& r, int set, int mode)
{
    const bool small = mode <= 14;
    const int side = small ? 13 : 21;
    const int64_t base = small ? 5 : 9;
    const int f = lowBitsOf(mode);
    const Code& code = small ? codeFor(LsdTableKind::SmallPair, set, mode) : codeFor(LsdTableKind::LargePair, set, mode - 15);
    putSymbol(w, codeFor(LsdTableKind::ResidualMode, set, 0), mode);
    // Per pair the order is symbol, first escape, second escape, first low bits, second low bits.
    // In mode 25 (one low bit) the pair 21, -3 shifts to 10, -2: symbol 20 * 21 + 8 = 428, escape
    // 1 for the first value, then the low bits 1 and 1.
    for (size_t i = 0; i < r.size(); i += 2) {
        const bool both = i + 1 < r.size();
        const Part a = partOf(floorShift(r[i], f), side - 1, side / 2, base);
        const Part b = partOf(both ? floorShift(r[i + 1], f) : 0, side - 1, side / 2, base);
        putSymbol(w, code, a.index * side + b.index);
        if (a.escape)
            putGamma(w, a.escape);
        if (b.escape)
            putGamma(w, b.escape);
        const uint64_t mask = (uint64_t{1} << f) - 1;
        w.put(static_cast<uint64_t>(r[i]) & mask, f);
        if (both)
            w.put(static_cast<uint64_t>(r[i + 1]) & mask, f);
    }
}

// Levinson-Durbin on the autocorrelation, quantised with the precision's shift.
std::vector<int32_t> fitCoefficients(const std::vector<int64_t>& x, int order, int shift)
{
    std::vector<double> ac(order + 1, 0.0);
    for (int lag = 0; lag <= order; ++lag)
        for (size_t i = static_cast<size_t>(lag); i < x.size(); ++i)
            ac[lag] += static_cast<double>(x[i]) * static_cast<double>(x[i - lag]);
    std::vector<double> a(order + 1, 0.0);
    // The small additions keep the division by err defined for an all-zero signal.
    double err = ac[0] * (1 + 1e-9) + 1e-9;
    for (int m = 1; m <= order; ++m) {
        double acc = ac[m];
        for (int i = 1; i < m; ++i)
            acc -= a[i] * ac[m - i];
        const double k = acc / err;
        // The update reads a[i] and a[m - i] together, so it needs the old values untouched until
        // the step is done.
        std::vector<double> next = a;
        next[m] = k;
        for (int i = 1; i < m; ++i)
            next[i] = a[i] - k * a[m - i];
        a = next;
        err *= (1 - k * k);
        // Nothing is left to predict; the higher coefficients stay 0.
        if (err <= 0)
            break;
    }
    std::vector<int32_t> q(order);
    for (int i = 0; i < order; ++i)
        q[i] = static_cast<int32_t>(std::lround(a[i + 1] * std::ldexp(1.0, shift)));
    return q;
}

void putChannel(BitWriter& w, const std::vector<int64_t>& v, int set, LosslessChannelCoding coding)
{
    // Set 2 carries left minus right, which runs from -65535 to 65535 and needs 17 bits.
    const int b = set == 2 ? 17 : 16;
    // Order 8 with precision 5 gives 2 + 7 + 320 = 329; the largest such code is 641, just below
    // the raw code.
    const int code = coding.predictorCode >= 0 ? coding.predictorCode : 2 + (coding.order - 1) + 64 * coding.precision;
    putSymbol(w, codeFor(LsdTableKind::Predictor, set, 0), code);
    if (code == 642) {
        for (int64_t s : v)
            w.put(static_cast<uint64_t>(s) & ((uint64_t{1} << b) - 1), b);
        return;
    }
    int64_t offset = coding.offset;
    // A constant channel is rebuilt from the offset alone, so the first value is taken and a given
    // offset is ignored.
    if (code == 0)
        offset = v[0];
    else if (!coding.offsetGiven) {
        int64_t sum = 0;
        for (int64_t s : v)
            sum += s;
        // The division drops the fraction; the exact offset does not matter for losslessness,
        // since the residuals take up the difference.
        offset = sum / static_cast<int64_t>(v.size());
    }
    const int k = (b - 8) / 2;
    // The offset is split into a coded high part and k = 4 plain low bits: 1000 gives 62, symbol
    // 189, and low bits 8.
    const Part d = partOf(offset >> k, 254, 127, 126);
    putSymbol(w, codeFor(LsdTableKind::Offset, set, 0), d.index);
    if (d.escape)
        putGamma(w, d.escape);
    w.put(static_cast<uint64_t>(offset) & ((1u << k) - 1), k);
    if (code == 0)
        return;
    std::vector<int64_t> x(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        x[i] = v[i] - offset;
    std::vector<int64_t> residual = x;
    if (code >= 2) {
        const int order = (code - 2) % 64 + 1;
        const int precision = (code - 2) / 64;
        const int shift = precision + 3;
        std::vector<int32_t> coef = coding.coefficients.empty() ? fitCoefficients(x, order, shift) : coding.coefficients;
        // A given list shorter than the order is filled with zeros and a longer one is cut, as
        // exactly this many coefficients are written.
        coef.resize(static_cast<size_t>(order), 0);
        int context = 0;
        int64_t previous = 0;
        for (int i = 0; i < order; ++i) {
            // The previous coefficient is added, and in context 0, as at the start, 12 units of
            // 2^precision are taken off. At precision 5 a first coefficient of 300 gives 300 - 384
            // = -84, which is high part -3 (symbol 18) and low bits 12.
            const int64_t y = coef[i] + previous - (context == 0 ? 12 * (int64_t{1} << precision) : 0);
            const Part p = partOf(y >> precision, 42, 21, 20);
            putSymbol(w, codeFor(LsdTableKind::Coefficient, set, precision * kLsdContexts + context + 5), p.index);
            if (p.escape)
                putGamma(w, p.escape);
            w.put(static_cast<uint64_t>(y) & ((uint64_t{1} << precision) - 1), precision);
            previous = coef[i];
            const int64_t t = static_cast<int64_t>(coef[i]) >> precision;
            auto len = [](int64_t u) {
                int n = 0;
                while (u > 0 && n < 5) {
                    ++n;
                    u >>= 1;
                }
                return n;
            };
            // The context is the signed bit length of the coefficient's high part, held to -5 to
            // 5, and selects the table for the next coefficient: 300 at precision 5 has high part
            // 9, so context 4.
            context = t > 0 ? len(t) : t < 0 ? -len(-t) : 0;
        }
        const int64_t half = int64_t{1} << (shift - 1);
        const int64_t hi = (int64_t{1} << b) - 1;
        const int64_t lo = -(int64_t{1} << b);
        for (size_t j = 1; j < x.size(); ++j) {
            int64_t s = 0;
            // Only earlier values are used, so a decoder can repeat the sum; the first samples
            // have fewer than order of them, and sample 0 is sent unpredicted.
            for (size_t i = 0; i < std::min(j, static_cast<size_t>(order)); ++i)
                s += static_cast<int64_t>(coef[i]) * x[j - 1 - i];
            // Halves round away from zero on both sides: at shift 8 a sum of 128 gives 1 and -128
            // gives -1. The decoder has to round and clamp identically.
            const int64_t prediction = s >= 0 ? std::min((s + half) >> shift, hi) : std::max((s + half - 1) >> shift, lo);
            residual[j] = x[j] - prediction;
        }
    }
    int mode = coding.residualMode;
    if (mode < 0) {
        uint64_t best = UINT64_MAX;
        for (int m = 0; m < 140; ++m) {
            // On equal cost the lower mode stays.
            const uint64_t cost = residualCost(residual, set, m);
            if (cost < best) {
                best = cost;
                mode = m;
            }
        }
    }
    putResiduals(w, residual, set, mode);
}

}  // namespace

std::vector<uint8_t> writeLosslessHeader(const LosslessHeaderFields& f)
{
    std::vector<uint8_t> out(f.magic, f.magic + 4);
    out.push_back(f.version[0]);
    out.push_back(f.version[1]);
    out.insert(out.end(), 2, 0);
    // Numbers go out with the high byte first: 44100 becomes 00 00 AC 44.
    auto be = [&](uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    be(f.channels, 2);
    be(f.bitsPerSample, 2);
    be(f.sampleRate, 4);
    be(f.maxBlockBytes, 4);
    be(0, 4);
    return out;
}

std::vector<uint8_t> writeLosslessBlock(const int16_t* interleaved, int n, int channels, const LosslessBlockCoding& coding)
{
    // Finds g with 64 << g equal to n, from 0 for 64 to 6 for 4096; 100 stops at 128 and is
    // refused.
    int g = 0;
    while ((64 << g) < n)
        ++g;
    if ((64 << g) != n || g > 6)
        throw std::invalid_argument("block size");
    BitWriter w;
    putSymbol(w, codeFor(LsdTableKind::BlockSize, 0, 0), g);
    // Mono ignores the requested mode and writes no mode bits; stereo writes mode 1 to 4 as 0 to
    // 3.
    const int mode = channels == 1 ? 0 : coding.mode < 0 ? 1 : coding.mode;
    if (channels == 2)
        w.put(static_cast<uint64_t>(mode - 1), 2);
    std::vector<int64_t> c1(static_cast<size_t>(n));
    std::vector<int64_t> c2(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int64_t l = interleaved[i * channels];
        const int64_t r = channels == 2 ? interleaved[i * channels + 1] : 0;
        switch (mode) {
        case 0: c1[i] = l; break;
        case 1: c1[i] = l; c2[i] = r; break;
        case 2: c1[i] = l; c2[i] = l - r; break;
        case 3: c1[i] = r; c2[i] = l - r; break;
        // The bit lost by halving equals the lowest bit of the difference: 5 and 2 give 3 and 3,
        // so the sum is 2 * 3 + 1 = 7 and both samples can be recovered.
        default: c1[i] = (l + r) >> 1; c2[i] = l - r; break;
        }
    }
    // Table set for each channel by mode: differences use set 2, which also gives putChannel its
    // 17-bit width, and the halved sum uses set 1.
    constexpr int kSetOfMode[5][2] = {{0, 0}, {0, 0}, {0, 2}, {0, 2}, {1, 2}};
    putChannel(w, c1, kSetOfMode[mode][0], coding.channel[0]);
    if (channels == 2)
        putChannel(w, c2, kSetOfMode[mode][1], coding.channel[1]);
    return w.bytes();
}

// Reads the same codes the block writer uses; the bits are right-aligned, to be written from the
// highest of length down.
LosslessSymbolCode losslessSymbolCode(LsdTableKind kind, int set, int index, int symbol)
{
    const Code& code = codeFor(kind, set, index);
    return {code.codes[symbol], code.lengths[symbol]};
}
