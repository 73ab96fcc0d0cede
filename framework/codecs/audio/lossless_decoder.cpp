/*
 * Decodes compressed audio blocks into interleaved PCM, reading most significant bits first.
 * lsd_decode_init builds the shared Huffman tables once; without complete tables no state is
 * opened and no block decoded. A block holds a size code, two mode bits if stereo, then one
 * channel after the other, each rebuilt into the state's samples. Only after that does the last
 * loop undo the stereo mode and write the output, so a refused block leaves the output untouched.
 */
#include "framework/codecs/audio/lossless_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "framework/codecs/audio/lossless_tables.h"

namespace {

// Value width in bits for each table set. The third serves channel differences, which need 17
// bits: -32768 - 32767 = -65535.
constexpr int ct_bps[3] = {16, 16, 17};
// Maps the channel mode to a kind for each channel, which ch_ct maps to a table set. Mode 4 gives
// kinds 2 and 3, so sets 1 and 2; mode 1 uses set 0 twice.
constexpr int mcm_ch1[5] = {0, 0, 0, 1, 2};
constexpr int mcm_ch2[5] = {0, 1, 3, 3, 3};
constexpr int ch_ct[4] = {0, 0, 1, 2};
constexpr int kRawPredictor = 642;
constexpr int kMaxGammaZeros = 31;

// A decoding table: the first k bits look up a leaf (symbol, length) or a tree node, which then
// continues one bit at a time through node pairs.
struct HuffTable {
    int lookupBits = 0;
    int maxSymbol = 0;
    std::vector<uint32_t> first;             // (value << 5) | length
    // Next value for bit 0 and for bit 1. Values up to maxSymbol are symbols, larger ones are a
    // node index plus maxSymbol + 1.
    std::vector<std::array<uint16_t, 2>> nodes;

    bool build(const std::vector<uint8_t>& lengths, int k);
};

// Builds the lookup from code lengths of 1 to 16, which must fill the code space exactly: lengths
// 1, 2, 2 give 32768 + 16384 + 16384 = 65536. A complete code leaves no slot or node side unset,
// so decodeSymbol needs no check for one.
bool HuffTable::build(const std::vector<uint8_t>& lengths, int k)
{
    lookupBits = k;
    maxSymbol = static_cast<int>(lengths.size()) - 1;
    uint32_t space = 0;
    for (uint8_t len : lengths)
        space += 1u << (16 - len);
    if (space != 1u << 16)
        return false;
    // Canonical codes in (length, symbol) order.
    std::vector<int> order(lengths.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    first.assign(size_t{1} << k, 0);
    const uint32_t nodeBase = static_cast<uint32_t>(maxSymbol) + 1;
    uint32_t code = 0;
    int prevLen = lengths[order[0]];
    for (int symbol : order) {
        const int len = lengths[symbol];
        code <<= (len - prevLen);
        prevLen = len;
        if (len <= k) {
            // A short code fills each slot that begins with its bits: with k = 8, code 101 fills
            // slots 160 to 191.
            const uint32_t start = code << (k - len);
            for (uint32_t i = 0; i < (1u << (k - len)); ++i)
                first[start + i] = static_cast<uint32_t>(symbol) << 5 | static_cast<uint32_t>(len);
        } else {
            uint32_t& entry = first[code >> (len - k)];
            // Zero means unused, since a filled slot has a length of at least 1. Codes with the
            // same first k bits share this node.
            if (entry == 0) {
                nodes.push_back({0, 0});
                entry = (nodeBase + static_cast<uint32_t>(nodes.size() - 1)) << 5 | static_cast<uint32_t>(k);
            }
            uint32_t node = (entry >> 5) - nodeBase;
            // The bits after the first k select nodes, except the last, which selects the symbol's
            // side. An 11-bit code with k = 8 takes two steps here.
            for (int bit = len - k - 1; bit > 0; --bit) {
                const uint32_t side = code >> bit & 1;
                if (nodes[node][side] == 0) {
                    nodes.push_back({0, 0});
                    nodes[node][side] = static_cast<uint16_t>(nodeBase + nodes.size() - 1);
                }
                node = nodes[node][side] - nodeBase;
            }
            nodes[node][code & 1] = static_cast<uint16_t>(symbol);
        }
        ++code;
    }
    return true;
}

struct TableSet {
    HuffTable predictor;
    HuffTable offset;
    HuffTable coefficient[kLsdPrecisions][kLsdContexts];
    HuffTable residualMode;
    HuffTable smallPair[kLsdSmallPairTables];
    HuffTable largePair[kLsdLargePairTables];
};

struct CodeTables {
    bool ready = false;
    HuffTable blockSize;
    TableSet sets[kLsdTableSets];
    uint8_t highestBit[256];
};

CodeTables cb_tables;
std::once_flag g_tablesOnce;

bool buildTable(HuffTable& table, LsdTableKind kind, int set, int index, int k)
{
    return table.build(lsdUnpackLengths(lsdPackedLengths(kind, set, index), lsdTableSymbols(kind)), k);
}

void buildTables()
{
    bool ok = buildTable(cb_tables.blockSize, LsdTableKind::BlockSize, 0, 0, 2);
    for (int s = 0; s < kLsdTableSets; ++s) {
        TableSet& t = cb_tables.sets[s];
        ok &= buildTable(t.predictor, LsdTableKind::Predictor, s, 0, 8);
        ok &= buildTable(t.offset, LsdTableKind::Offset, s, 0, 8);
        for (int f = 0; f < kLsdPrecisions; ++f)
            for (int e = 0; e < kLsdContexts; ++e)
                ok &= buildTable(t.coefficient[f][e], LsdTableKind::Coefficient, s, f * kLsdContexts + e, 6);
        ok &= buildTable(t.residualMode, LsdTableKind::ResidualMode, s, 0, 8);
        for (int i = 0; i < kLsdSmallPairTables; ++i)
            ok &= buildTable(t.smallPair[i], LsdTableKind::SmallPair, s, i, 8);
        for (int i = 0; i < kLsdLargePairTables; ++i)
            ok &= buildTable(t.largePair[i], LsdTableKind::LargePair, s, i, 9);
    }
    for (int b = 0; b < 256; ++b) {
        int bit = 0;
        // Finds the bit length: 5 shifts to 2 and then 1, stopping at bit 2, which is stored as 3.
        while (bit < 8 && (b >> bit) > 1)
            ++bit;
        cb_tables.highestBit[b] = static_cast<uint8_t>(b ? bit + 1 : 0);
    }
    cb_tables.ready = ok;
}

// MSB-first reader over the block's bytes with a 64-bit window; past the end it yields zero bits
// and marks the block as overrun.
class BitReader {
public:
    explicit BitReader(const lsd_cursor& c) : m_data(c.data), m_length(c.length), m_pos(c.bitPosition) {}

    // n must be 1 to 32. A shift by 64 is undefined, so bits handles 0 itself.
    uint32_t peek(int n)
    {
        refill();
        return static_cast<uint32_t>(m_window >> (64 - n));
    }
    void skip(int n)
    {
        m_window <<= n;
        m_bits -= n;
        m_pos += static_cast<uint64_t>(n);
    }
    uint32_t bits(int n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    // Counts bits consumed, not bits peeked, so a block whose last code ends at its last bit
    // passes although peek looked further.
    bool overrun() const { return m_pos > uint64_t{8} * m_length; }
    uint64_t position() const { return m_pos; }

private:
    void refill()
    {
        while (m_bits <= 56) {
            const uint64_t byteIndex = (m_pos + static_cast<uint64_t>(m_bits)) / 8;
            const uint64_t byte = byteIndex < m_length ? m_data[byteIndex] : 0;
            // Only the first refill can start inside a byte: its bits from the shift on.
            const int shift = static_cast<int>((m_pos + static_cast<uint64_t>(m_bits)) % 8);
            const int take = 8 - shift;
            // Starting at bit 3 of a byte, shift is 3 and take is 5, and the byte's low five bits
            // land in window bits 63 to 59.
            m_window |= (byte & (0xFFu >> shift)) << (64 - m_bits - take);
            m_bits += take;
        }
    }

    const uint8_t* m_data;
    uint64_t m_length;
    uint64_t m_pos;
    uint64_t m_window = 0;
    int m_bits = 0;
};

int decodeSymbol(BitReader& br, const HuffTable& t)
{
    uint32_t entry = t.first[br.peek(t.lookupBits)];
    br.skip(static_cast<int>(entry & 31));
    uint32_t value = entry >> 5;
    while (value > static_cast<uint32_t>(t.maxSymbol)) {
        const auto& node = t.nodes[value - static_cast<uint32_t>(t.maxSymbol) - 1];
        value = node[br.bits(1)];
    }
    return static_cast<int>(value);
}

// An Elias gamma code; false past 31 zero bits.
bool gamma(BitReader& br, int64_t& v)
{
    int zeros = 0;
    // The number of zeros tells how many bits follow the first one bit: 00101 has two, so 1 is
    // followed by 01, giving 5.
    while (br.bits(1) == 0) {
        if (++zeros > kMaxGammaZeros || br.overrun())
            return false;
    }
    uint64_t value = 1;
    for (int i = 0; i < zeros; ++i)
        value = value << 1 | br.bits(1);
    v = static_cast<int64_t>(value);
    return true;
}

// A part of a pair or a coded value: index p of a range with escapes at 0 and top.
bool escaped(BitReader& br, int p, int top, int centre, int64_t base, int64_t& out)
{
    if (p == 0 || p == top) {
        int64_t v = 0;
        if (!gamma(br, v))
            return false;
        // Callers pass a base one below the centre, so escapes continue where the range ends. With
        // top 12, centre 6 and base 5, indexes 1 to 11 give -5 to 5 and the smallest escapes are
        // -6 and 6.
        out = p == 0 ? -(v + base) : v + base;
    } else {
        out = p - centre;
    }
    return true;
}

int64_t signExtend(uint32_t v, int bits)
{
    const int64_t m = int64_t{1} << (bits - 1);
    return (static_cast<int64_t>(v) ^ m) - m;
}

// Bit length of a positive value, at most 6.
int bitLength(int64_t t)
{
    return t >= 64 ? 6 : cb_tables.highestBit[t];
}

bool readResiduals(BitReader& br, const TableSet& set, int mode, int n, int64_t* residuals)
{
    const bool small = mode <= 14;
    const HuffTable& table = small ? set.smallPair[mode] : set.largePair[mode - 15];
    const int side = small ? 13 : 21;
    const int centre = side / 2;
    const int64_t base = small ? 5 : 9;
    int lowBits = 0;
    if (!small) {
        // From mode 25 on, ten modes share each low bit count: mode 35 has q = 4 and 2 bits. Above
        // 9 it is capped: mode 139 has q = 24, halved 12, and gets 9.
        const int q = mode / 5 - 3;
        lowBits = q >= 2 ? q / 2 : 0;
        if (lowBits > 9)
            lowBits = mode % 5 == 2 ? 10 : 9;
    }
    for (int i = 0; i < n; i += 2) {
        const int symbol = decodeSymbol(br, table);
        int64_t a = 0;
        int64_t b = 0;
        if (!escaped(br, symbol / side, side - 1, centre, base, a) || !escaped(br, symbol % side, side - 1, centre, base, b))
            return false;
        const bool both = i + 1 < n;
        // Both parts and their escapes come first in the stream, then the low bits of a, then
        // those of b. Low bits add upward for negative values too: -3 with two low bits of value 1
        // is -12 + 1 = -11.
        a = a * (int64_t{1} << lowBits) + br.bits(lowBits);
        residuals[i] = a;
        if (both)
            residuals[i + 1] = b * (int64_t{1} << lowBits) + br.bits(lowBits);
        if (br.overrun())
            return false;
    }
    return true;
}

// The range is one bit wider than the channel, 16 giving -65536 to 65535, because a value with its
// offset removed can exceed the channel's width.
int64_t saturate(int64_t v, int bits)
{
    const int64_t hi = (int64_t{1} << bits) - 1;
    const int64_t lo = -(int64_t{1} << bits);
    return std::clamp(v, lo, hi);
}

// Predicts each sample from the ones already rebuilt, with coefficient 0 on the newest. The first
// has no history and is just its residual; the taps then grow up to order. shift must be at least
// 1.
void run_synthesis(const int32_t* coefficients, int order, int shift, int bits, const int64_t* residual, int n,
                   int32_t* x)
{
    const int64_t half = int64_t{1} << (shift - 1);
    const int64_t hi = (int64_t{1} << bits) - 1;
    const int64_t lo = -(int64_t{1} << bits);
    x[0] = static_cast<int32_t>(saturate(residual[0], bits));
    for (int j = 1; j < n; ++j) {
        const int taps = std::min(j, order);
        int64_t s = 0;
        for (int i = 0; i < taps; ++i)
            s += static_cast<int64_t>(coefficients[i]) * x[j - 1 - i];
        // Rounds halves away from zero: with shift 3, s = 12 gives 16 >> 3 = 2 and s = -12 gives
        // -9 >> 3 = -2. Other rounding would carry errors into later samples.
        const int64_t prediction = s >= 0 ? std::min((s + half) >> shift, hi) : std::max((s + half - 1) >> shift, lo);
        // This clamp also bounds the history, so that 64 products with 32-bit coefficients cannot
        // overflow s.
        x[j] = static_cast<int32_t>(saturate(prediction + residual[j], bits));
    }
}

int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One channel's n values into the state's samples (channel value = x + offset).
bool decode_channel(BitReader& br, lsd_state* state, int channel, int setIndex, int n)
{
    int32_t* out = state->samples[channel];
    const TableSet& set = cb_tables.sets[setIndex];
    const int b = ct_bps[setIndex];
    const int c = decodeSymbol(br, set.predictor);
    if (c == kRawPredictor) {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<int32_t>(signExtend(br.bits(b), b));
        return !br.overrun();
    }
    const int d = decodeSymbol(br, set.offset);
    int64_t offset = 0;
    if (!escaped(br, d, 254, 127, 126, offset))
        return false;
    // k is 4 for both 16 and 17 bits. An offset of -5 comes as symbol 126, which is -1, and low
    // bits 11: -16 + 11 = -5.
    if (b >= 10) {
        const int k = (b - 8) / 2;
        offset = offset * (int64_t{1} << k) + br.bits(k);
    }
    if (c == 0) {
        std::fill_n(out, n, clamp32(offset));
        return !br.overrun();
    }
    int order = 0;
    int precision = 0;
    int32_t* coefficients = state->coefficients[channel];
    if (c >= 2) {
        // Codes 2 to 641 pack both values: c = 70 gives order 5 and precision 1, as 68 = 64 + 4.
        // Code 1 keeps order 0.
        order = (c - 2) % 64 + 1;
        precision = (c - 2) / 64;
        int context = 0;
        int64_t previous = 0;
        for (int k = 0; k < order; ++k) {
            const int symbol = decodeSymbol(br, set.coefficient[precision][context + 5]);
            int64_t y = 0;
            if (!escaped(br, symbol, 42, 21, 20, y))
                return false;
            if (precision >= 1)
                y = y * (int64_t{1} << precision) + br.bits(precision);
            // The coefficient is coded relative to the negated previous one, plus a start value in
            // context 0. With precision 2, a first y of 5 gives 5 + 48 = 53, t = 13 and context 4;
            // a following y of 0 gives -53, t = -14 and context -4.
            int64_t coefficient = y - previous + (context == 0 ? 12 * (int64_t{1} << precision) : 0);
            if (coefficient < INT32_MIN || coefficient > INT32_MAX)
                return false;
            coefficients[k] = static_cast<int32_t>(coefficient);
            previous = coefficient;
            const int64_t t = coefficient >> precision;
            // Ranges from -5 to 5. The shift rounds down, so with precision 2 a coefficient of 3
            // has context 0 but -1 has context -1.
            context = t > 0 ? std::min(5, bitLength(t)) : t < 0 ? -std::min(5, bitLength(-t)) : 0;
        }
    }
    const int mode = decodeSymbol(br, set.residualMode);
    state->residualMode[channel] = mode;
    // Both channels use the same residual buffer, so one must be finished before the next is read.
    if (!readResiduals(br, set, mode, n, state->residuals))
        return false;
    if (order == 0) {
        for (int i = 0; i < n; ++i)
            out[i] = clamp32(saturate(state->residuals[i], b) + offset);
    } else {
        run_synthesis(coefficients, order, precision + 3, b, state->residuals, n, out);
        // The offset comes last because the predictor's history holds values without it.
        for (int i = 0; i < n; ++i)
            out[i] = clamp32(out[i] + offset);
    }
    return !br.overrun();
}

// Block size code and channel mode; false for a block larger than the limit.
bool decode_block_header(BitReader& br, int channels, int maxSamples, int& n, int& mode)
{
    // Symbol 0 means 64 samples and each step doubles that, so symbol 5 means 2048.
    n = 1 << (decodeSymbol(br, cb_tables.blockSize) + 6);
    mode = channels == 2 ? static_cast<int>(br.bits(2)) + 1 : 0;
    return n <= maxSamples && !br.overrun();
}

int16_t clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

void lsd_decode_init()
{
    std::call_once(g_tablesOnce, buildTables);
}

lsd_state* lsd_decode_open()
{
    lsd_decode_init();
    if (!cb_tables.ready)
        return nullptr;
    auto* state = new (std::nothrow) lsd_state;
    if (state)
        std::memset(state, 0, sizeof *state);
    return state;
}

void lsd_decode_close(lsd_state* state)
{
    delete state;
}

lsd_header_result lsd_decode_file_header(const uint8_t* data, uint32_t length, lsd_format* format)
{
    if (!data || !format || length < kLsdHeaderBytes || std::memcmp(data, "LSD:", 4) != 0)
        return LSD_HEADER_BAD;
    // Checked before the other fields, so another version is reported as such even if those fields
    // would be refused.
    if (data[4] != 1 || data[5] != 3)
        return LSD_HEADER_VERSION;
    auto be = [&](int at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | data[at + i];
        return v;
    };
    const uint32_t channels = be(8, 2);
    const uint32_t bits = be(10, 2);
    const uint32_t rate = be(12, 4);
    const uint32_t blockBytes = be(16, 4);
    if ((channels != 1 && channels != 2) || bits != 16 || rate < 8000 || rate > 96000)
        return LSD_HEADER_BAD;
    // Computed in 64 bits so that the multiplication cannot overflow. 4096 bytes of 16-bit stereo
    // give 1024 samples per channel.
    const uint64_t samples = uint64_t{blockBytes} * 8 / bits / channels;
    if (samples < 64 || samples > kLsdMaxBlockSamples)
        return LSD_HEADER_BAD;
    format->channels = static_cast<int>(channels);
    format->bitsPerSample = static_cast<int>(bits);
    format->sampleRate = static_cast<int>(rate);
    format->maxBlockBytes = blockBytes;
    return LSD_HEADER_OK;
}

int lsd_decode_block(lsd_state* state, const lsd_format* format, void* output, int maxSamplesPerChannel,
                     lsd_cursor* cursor)
{
    if (!state || !format || !output || !cursor || !cursor->data || maxSamplesPerChannel <= 0)
        return 0;
    if ((format->channels != 1 && format->channels != 2) || (format->bitsPerSample != 8 && format->bitsPerSample != 16))
        return 0;
    lsd_decode_init();
    if (!cb_tables.ready)
        return 0;
    BitReader br(*cursor);
    int n = 0;
    int mode = 0;
    // The limit is the smaller of the caller's room and the state's arrays, which bounds the
    // writes to both.
    if (!decode_block_header(br, format->channels, std::min(maxSamplesPerChannel, kLsdMaxBlockSamples), n, mode))
        return 0;
    if (!decode_channel(br, state, 0, ch_ct[mcm_ch1[mode]], n))
        return 0;
    if (format->channels == 2 && !decode_channel(br, state, 1, ch_ct[mcm_ch2[mode]], n))
        return 0;
    const int32_t* c1 = state->samples[0];
    const int32_t* c2 = state->samples[1];
    cursor->bitPosition = br.position();
    const int channels = format->channels;
    auto put = [&](int i, int ch, int64_t v) {
        if (format->bitsPerSample == 16)
            static_cast<int16_t*>(output)[i * channels + ch] = clamp16(v);
        else
            static_cast<uint8_t*>(output)[i * channels + ch] = static_cast<uint8_t>(clamp16(v) - 128);
    };
    for (int i = 0; i < n; ++i) {
        const int64_t a = c1[i];
        const int64_t b = c2[i];
        int64_t left = a;
        int64_t right = 0;
        switch (mode) {
        case 1: right = b; break;
        case 2: right = a - b; break;
        case 3: right = a; left = a + b; break;
        case 4: {
            // Sum and difference have the same parity, so the bit lost in halving the sum comes
            // back from b. Left -3 and right 2 give side -5 and mid -1: o is -2 + 1 = -1, then (-1
            // - 5) / 2 = -3 and (-1 + 5) / 2 = 2.
            const int64_t o = 2 * a + (b & 1);
            left = (o + b) / 2;
            right = (o - b) / 2;
            break;
        }
        default: break;
        }
        put(i, 0, left);
        if (channels == 2)
            put(i, 1, right);
    }
    return n;
}
