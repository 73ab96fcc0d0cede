// The project's lossless code tables. Each table's lengths are a length-limited Huffman code over
// fixed integer weights that favour small values (centred shapes for offsets, coefficients and
// residual pairs, growing widths for the higher residual modes), so every table is complete by
// construction. The lengths are made once and packed as the decoder reads them.
#include "framework/codecs/audio/lossless_tables.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <queue>

namespace {

constexpr int kMaxCodeLength = 16;

// Huffman code lengths, limited to 16 bits by moving leaves up as a complete code allows.
std::vector<uint8_t> huffmanLengths(const std::vector<uint64_t>& weights)
{
    const int n = static_cast<int>(weights.size());
    struct Node {
        uint64_t weight;
        int order;  // ties go to the earlier made node, for a deterministic code
        int index;
    };
    auto later = [](const Node& a, const Node& b) { return a.weight != b.weight ? a.weight > b.weight : a.order > b.order; };
    std::priority_queue<Node, std::vector<Node>, decltype(later)> queue(later);
    std::vector<int> parent(2 * n, -1);
    for (int i = 0; i < n; ++i)
        queue.push({weights[i], i, i});
    int next = n;
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        parent[a.index] = parent[b.index] = next;
        queue.push({a.weight + b.weight, next, next});
        ++next;
    }
    std::vector<int> depth(2 * n, 0);
    for (int i = next - 2; i >= 0; --i)
        depth[i] = depth[parent[i]] + 1;
    // Leaves per length, then the limit: two leaves of the longest length join one level up and a
    // shorter leaf splits, which keeps the code complete.
    std::vector<int> count(64, 0);
    for (int i = 0; i < n; ++i)
        ++count[depth[i]];
    for (int len = 63; len > kMaxCodeLength; --len) {
        while (count[len] > 0) {
            int j = len - 2;
            while (count[j] == 0)
                --j;
            count[len] -= 2;
            count[len - 1] += 1;
            count[j + 1] += 2;
            count[j] -= 1;
        }
    }
    // Shorter codes to heavier symbols.
    std::vector<int> bySymbol(n);
    for (int i = 0; i < n; ++i)
        bySymbol[i] = i;
    std::stable_sort(bySymbol.begin(), bySymbol.end(), [&](int a, int b) { return depth[a] < depth[b]; });
    std::vector<uint8_t> lengths(n);
    int len = 1;
    for (int symbol : bySymbol) {
        while (count[len] == 0)
            ++len;
        lengths[symbol] = static_cast<uint8_t>(len);
        --count[len];
    }
    return lengths;
}

// A weight that falls with the distance d from the centre; spread widens the shape.
uint64_t falling(int64_t d, int64_t spread)
{
    return 1 + (uint64_t{1} << 24) * spread * spread / (spread * spread + d * d * 4);
}

std::vector<uint64_t> weightsFor(LsdTableKind kind, int set, int index)
{
    const int n = lsdTableSymbols(kind);
    std::vector<uint64_t> w(n);
    switch (kind) {
    case LsdTableKind::BlockSize:
        for (int g = 0; g < n; ++g)
            w[g] = uint64_t{1} << g;
        break;
    case LsdTableKind::Predictor:
        for (int c = 0; c < n; ++c) {
            if (c < 2 || c == 642) {
                w[c] = uint64_t{1} << 16;
                continue;
            }
            const int order = (c - 2) % 64 + 1;
            const int precision = (c - 2) / 64;
            w[c] = falling(order - 16, 24) / 64 * falling(precision - 5 + set, 3) / 4096 + 1;
        }
        break;
    case LsdTableKind::Offset:
        for (int d = 0; d < n; ++d)
            w[d] = (d == 0 || d == 254) ? falling(40, 8 + 4 * set) : falling(d - 127, 8 + 4 * set);
        break;
    case LsdTableKind::Coefficient: {
        const int context = index % kLsdContexts - 5;
        for (int s = 0; s < n; ++s)
            w[s] = (s == 0 || s == 42) ? falling(16, 6) : falling(s - 21 + context, 4 + std::abs(context));
        break;
    }
    case LsdTableKind::ResidualMode:
        for (int r = 0; r < n; ++r)
            w[r] = falling(r - 20 - 10 * set, 40);
        break;
    case LsdTableKind::SmallPair:
    case LsdTableKind::LargePair: {
        const bool small = kind == LsdTableKind::SmallPair;
        const int side = small ? 13 : 21;
        const int centre = side / 2;
        const int64_t spread = small ? 1 + index : 3 + index % 5 * 2;
        auto part = [&](int p) { return (p == 0 || p == side - 1) ? falling(centre + 2, spread) : falling(p - centre, spread); };
        for (int s = 0; s < n; ++s)
            w[s] = (part(s / side) >> 12) * (part(s % side) >> 12) + 1;
        break;
    }
    }
    return w;
}

std::vector<uint32_t> pack(const std::vector<uint8_t>& lengths)
{
    std::vector<uint32_t> words((lengths.size() + 7) / 8, 0);
    for (size_t i = 0; i < lengths.size(); ++i)
        words[i / 8] |= static_cast<uint32_t>(lengths[i] - 1) << (28 - 4 * (i % 8));
    return words;
}

struct PackedTables {
    std::vector<uint32_t> blockSize;
    std::vector<std::vector<uint32_t>> perSet[kLsdTableSets][7];
};

const PackedTables& packedTables()
{
    static const PackedTables tables = [] {
        PackedTables t;
        t.blockSize = pack(huffmanLengths(weightsFor(LsdTableKind::BlockSize, 0, 0)));
        const std::pair<LsdTableKind, int> kinds[] = {
            {LsdTableKind::Predictor, 1},
            {LsdTableKind::Offset, 1},
            {LsdTableKind::Coefficient, kLsdPrecisions * kLsdContexts},
            {LsdTableKind::ResidualMode, 1},
            {LsdTableKind::SmallPair, kLsdSmallPairTables},
            {LsdTableKind::LargePair, kLsdLargePairTables},
        };
        for (int set = 0; set < kLsdTableSets; ++set)
            for (const auto& [kind, count] : kinds)
                for (int i = 0; i < count; ++i)
                    t.perSet[set][static_cast<int>(kind)].push_back(pack(huffmanLengths(weightsFor(kind, set, i))));
        return t;
    }();
    return tables;
}

}  // namespace

int lsdTableSymbols(LsdTableKind kind)
{
    switch (kind) {
    case LsdTableKind::BlockSize:
        return 7;
    case LsdTableKind::Predictor:
        return 643;
    case LsdTableKind::Offset:
        return 255;
    case LsdTableKind::Coefficient:
        return 43;
    case LsdTableKind::ResidualMode:
        return 140;
    case LsdTableKind::SmallPair:
        return 169;
    case LsdTableKind::LargePair:
        return 441;
    }
    return 0;
}

const std::vector<uint32_t>& lsdPackedLengths(LsdTableKind kind, int set, int index)
{
    const PackedTables& tables = packedTables();
    if (kind == LsdTableKind::BlockSize)
        return tables.blockSize;
    return tables.perSet[set][static_cast<int>(kind)][index];
}

std::vector<uint8_t> lsdUnpackLengths(const std::vector<uint32_t>& packed, int symbols)
{
    std::vector<uint8_t> lengths(symbols);
    for (int i = 0; i < symbols; ++i)
        lengths[i] = static_cast<uint8_t>((packed[i / 8] >> (28 - 4 * (i % 8)) & 0xF) + 1);
    return lengths;
}
