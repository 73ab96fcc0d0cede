// Refining the upsampler's motion field (a global vector from four probes, then per macroblock
// the cheapest agreement of its neighbourhood) and finding the blocks motion must not move.
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "framework/codecs/video/fru/fru_engine.h"

namespace vistrel {

namespace {

// Refines the macroblock motion field, then pins the 8x8 blocks that should stay in place.
// MVFilter tries one global vector against the macroblocks' own, replaces unsettled vectors by
// neighbourhood medians and records the errors that decide averageFlags. FindEdges compares both
// pictures at the same position and zeroes the block vectors of still areas and lasting edges.
// Vectors are in half samples and lead from the current picture into the previous one; grid
// indices start at 1, and neighbour reads reach one entry beyond each side. Results go into
// tag_FRU_STATS, where blockClass and blockHistory carry over between calls.
constexpr int64_t kFruFarCost = int64_t(1) << 24;
// A full 16x16 sum of squared 8-bit differences is at most 256 * 255 * 255 = 16646400, below 2^24,
// so an unusable position loses to a measured one and this limit lies above both.
constexpr int64_t kFruNoLimit = int64_t(1) << 26;

// SSD16x16Low of C's macroblock at (x, y) against P displaced by the half-sample vector v (full
// samples). A displaced block leaving the picture costs kFruFarCost, or, with clamp, is measured
// at the nearest position inside.
int64_t fruMacroblockCost(const tag_FRU_STATS& s, int32_t x, int32_t y, FruVector v, int64_t limit,
                          bool clamp = false)
{
    // The shift rounds down and drops the half-sample bit, so -3 and -4 both give -2. MVFilter
    // relies on this when it reuses costs.
    int32_t px = x + (v.x >> 1), py = y + (v.y >> 1);
    if (px < 0 || py < 0 || px > int32_t(s.width) - 16 || py > int32_t(s.height) - 16) {
        if (!clamp) {
            return kFruFarCost;
        }
        px = std::clamp(px, 0, int32_t(s.width) - 16);
        py = std::clamp(py, 0, int32_t(s.height) - 16);
    }
    return SSD16x16Low(s.cur[0] + size_t(y) * s.lumaPitch + size_t(x),
                       s.prev[0] + size_t(py) * s.lumaPitch + size_t(px), s.lumaPitch, limit);
}

// The displacement (half samples) of a probe's 16x16 area at (x, y) by a ring search.
FruVector fruProbe(const tag_FRU_STATS& s, int32_t x, int32_t y, int32_t radius)
{
    const uint32_t pitch = s.lumaPitch;
    const uint8_t* c = s.cur[0] + size_t(y) * pitch + size_t(x);
    auto ssd = [&](int32_t dx, int32_t dy) {
        return SSD16x16Half(c, s.prev[0] + size_t(y + dy) * pitch + size_t(x + dx), pitch, kFruNoLimit);
    };
    int64_t best = ssd(0, 0);
    if (best < 8192) {
        return {};
    }
    FruVector found;
    // Ring k is the square outline at distance k, and its positions cost at least 8192 * k, so
    // once best is lower no further ring can win. A best of 20000 still admits ring 2 (16384) but
    // not ring 3 (24576).
    for (int32_t k = 1; k <= radius && best >= 8192 * k; ++k) {
        for (int32_t dy = -k; dy <= k; ++dy) {
            for (int32_t dx = -k; dx <= k; ++dx) {
                // Smaller rings have covered the inside, so just the outline is measured. The area
                // must lie wholly within the picture because ssd does not clamp.
                if (std::max(std::abs(dx), std::abs(dy)) != k || x + dx < 0 || y + dy < 0 ||
                    x + dx > int32_t(s.width) - 16 || y + dy > int32_t(s.height) - 16) {
                    continue;
                }
                const int64_t cost = ssd(dx, dy) + 8192 * k;
                if (cost < best) {
                    best = cost;
                    found = {2 * dx, 2 * dy};
                }
            }
        }
    }
    return found;
}

bool fruClose(FruVector a, FruVector b, int32_t within)
{
    return std::abs(a.x - b.x) <= within && std::abs(a.y - b.y) <= within;
}

// Probes one area near each corner and averages the first pair that agrees within three full
// samples, trying top, left, then right. Without agreement the result is zero, which MVFilter
// still uses as a candidate.
FruVector fruGlobalVector(const tag_FRU_STATS& s)
{
    const uint32_t cols = s.mbCols(), rows = s.mbRows();
    const int32_t w = int32_t(s.width), h = int32_t(s.height);
    const int32_t xs[4] = {8, w - 24, 8, w - 24}, ys[4] = {8, 8, h - 24, h - 24};
    const uint32_t cs[4] = {2, cols - 1, 2, cols - 1}, rs[4] = {2, 2, rows - 1, rows - 1};
    FruVector probes[4];
    for (int k = 0; k < 4; ++k) {
        const FruVector& v = s.mbVectors[s.mbAt(std::min(cs[k], cols), std::min(rs[k], rows))];
        // Halving turns half samples into full ones, so the radius follows the local motion within
        // 4 to 8: a component of 14 gives 7.
        const int32_t radius = std::clamp(std::max(std::abs(v.x), std::abs(v.y)) / 2, 4, 8);
        probes[k] = fruProbe(s, xs[k], ys[k], radius);
    }
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 3}};
    for (const auto& p : pairs) {
        if (fruClose(probes[p[0]], probes[p[1]], 6)) {
            return {(probes[p[0]].x + probes[p[1]].x) >> 1, (probes[p[0]].y + probes[p[1]].y) >> 1};
        }
    }
    return {};
}

}  // namespace

// Returns L1 if some macroblock's error reached it, and then no macroblock is flagged for
// averaging; otherwise returns L2. A picture under two macroblocks wide or high returns before any
// state is touched.
int64_t MVFilter(tag_FRU_STATS& s)
{
    const uint32_t cols = s.mbCols(), rows = s.mbRows();
    // L2 is half of L1 throughout, and both grow with qp between 8 and 16 only: qp 12 gives 192000
    // and 96000.
    const int64_t L1 = std::clamp<int64_t>(16000 * int64_t(s.qp), 128000, 256000);
    const int64_t L2 = std::clamp<int64_t>(8000 * int64_t(s.qp), 64000, 128000);
    if (cols < 2 || rows < 2) {
        return L2;
    }
    const FruVector global = fruGlobalVector(s);
    // The global vector replaces a macroblock's own where it fits well.
    for (uint32_t r = 1; r <= rows; ++r) {
        for (uint32_t c = 1; c <= cols; ++c) {
            FruVector& v = s.mbVectors[s.mbAt(c, r)];
            if (!s.hasVector[(r - 1) * cols + c - 1] ||
                (std::abs((v.x - global.x) >> 1) <= 5 && std::abs((v.y - global.y) >> 1) <= 5)) {
                continue;
            }
            const int32_t x = int32_t(c - 1) * 16, y = int32_t(r - 1) * 16;
            const int64_t e = fruMacroblockCost(s, x, y, global, 48000);
            if (e == kFruFarCost) {
                continue;
            }
            // A cost below 12800 is accepted outright, one below 48000 if it is under 1.5 times
            // the own vector's: 30000 needs an own cost above 20000. An own vector leaving the
            // picture costs kFruFarCost and so gives way.
            if (e < 12800 || (e < 48000 && 2 * e < 3 * fruMacroblockCost(s, x, y, v, kFruNoLimit))) {
                v = global;
            }
        }
    }
    s.noVectorCount = 0;
    s.errorSum = 0;
    int64_t largest = 0;
    for (uint32_t r = 1; r <= rows; ++r) {
        for (uint32_t c = 1; c <= cols; ++c) {
            const bool had = s.hasVector[(r - 1) * cols + c - 1] != 0;
            // Vectors are rewritten in place in raster order, so the neighbours above and to the
            // left are already refined while those to the right and below are not.
            FruVector& own = s.mbVectors[s.mbAt(c, r)];
            const int32_t x = int32_t(c - 1) * 16, y = int32_t(r - 1) * 16;
            const bool interior = c > 1 && r > 1 && c < cols && r < rows;
            int64_t error;
            // Where the four direct neighbours lie within two full samples, the vector is kept and
            // its plain, unweighted error is measured.
            const bool settled = interior && had && fruClose(own, s.mbVectors[s.mbAt(c - 1, r)], 4) &&
                                 fruClose(own, s.mbVectors[s.mbAt(c + 1, r)], 4) &&
                                 fruClose(own, s.mbVectors[s.mbAt(c, r - 1)], 4) &&
                                 fruClose(own, s.mbVectors[s.mbAt(c, r + 1)], 4);
            if (settled) {
                const int32_t px = std::clamp(x + (own.x >> 1), 0, int32_t(s.width) - 16);
                const int32_t py = std::clamp(y + (own.y >> 1), 0, int32_t(s.height) - 16);
                error = SSD16x16Low(s.cur[0] + size_t(y) * s.lumaPitch + size_t(x),
                                    s.prev[0] + size_t(py) * s.lumaPitch + size_t(px), s.lumaPitch, kFruNoLimit);
            } else {
                FruVector candidates[10];
                bool valid[10] = {};
                int64_t costs[10];
                int n = 0;
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc, ++n) {
                        const int64_t nc = int64_t(c) + dc, nr = int64_t(r) + dr;
                        const bool inside = nc >= 1 && nr >= 1 && nc <= cols && nr <= rows;
                        const bool isOwn = dr == 0 && dc == 0;
                        // Entries 0 to 8 are the neighbourhood row by row, with the own vector at
                        // 4. That one is valid even without hasVector, as is the global one at 9,
                        // so the medians below never get an empty list.
                        valid[n] = isOwn || (inside && s.hasVector[size_t(nr - 1) * cols + size_t(nc - 1)]);
                        candidates[n] = inside ? s.mbVectors[s.mbAt(uint32_t(nc), uint32_t(nr))] : FruVector{};
                    }
                }
                candidates[9] = global;
                valid[9] = true;
                for (int k = 0; k < 10; ++k) {
                    costs[k] = kFruFarCost;
                    if (!valid[k]) {
                        continue;
                    }
                    bool reused = false;
                    for (int j = 0; j < k && !reused; ++j) {
                        // Equal full-sample displacements address the same area, so the earlier
                        // cost is copied instead of measured again.
                        if (valid[j] && (candidates[j].x >> 1) == (candidates[k].x >> 1) &&
                            (candidates[j].y >> 1) == (candidates[k].y >> 1)) {
                            costs[k] = costs[j];
                            reused = true;
                        }
                    }
                    if (!reused) {
                        // Blocks at the picture's edges moving outwards are measured clamped
                        // inside: costing them as unusable made every pan a scene change.
                        costs[k] = fruMacroblockCost(s, x, y, candidates[k], kFruNoLimit, true);
                    }
                }
                // Weighted copies: the diagonals by 1.5, the own vector by 2.
                int64_t weighted[10];
                for (int k = 0; k < 10; ++k) {
                    const bool diagonal = k == 0 || k == 2 || k == 6 || k == 8;
                    weighted[k] = diagonal ? costs[k] * 3 / 2 : k == 4 ? costs[k] * 2 : costs[k];
                }
                // The cheapest weighted cost sets the cut at four times its value. With B = 1000,
                // a diagonal cost of 2666 becomes 3999 and passes, while 2667 becomes 4000 and
                // does not.
                const int64_t B = *std::min_element(weighted, weighted + 10);
                std::vector<int32_t> xs, ys;
                auto take = [&](int k) {
                    xs.push_back(candidates[k].x);
                    ys.push_back(candidates[k].y);
                };
                // A neighbour votes if it is cheap enough and another valid one lies within three
                // full samples of it; the global vector needs only the cost test.
                for (int k = 0; k < 9; ++k) {
                    bool agrees = false;
                    for (int j = 0; j < 9 && valid[k] && !agrees; ++j) {
                        agrees = j != k && valid[j] && fruClose(candidates[k], candidates[j], 6);
                    }
                    if (agrees && weighted[k] < 4 * B) {
                        take(k);
                    }
                }
                if (weighted[9] < 4 * B) {
                    take(9);
                }
                // With three votes or fewer the agreement test is dropped, and if that still gives
                // under four, the cost test too. B = 0 ends there as well, since no cost is below
                // zero.
                if (xs.size() <= 3) {
                    xs.clear();
                    ys.clear();
                    for (int k = 0; k < 10; ++k) {
                        if (valid[k] && weighted[k] < 4 * B) {
                            take(k);
                        }
                    }
                    if (xs.size() < 4) {
                        xs.clear();
                        ys.clear();
                        for (int k = 0; k < 10; ++k) {
                            if (valid[k]) {
                                take(k);
                            }
                        }
                    }
                }
                // The components are taken separately, so the result may be a vector no candidate
                // had. The error stays B, the weighted cost of the cheapest candidate, not a
                // measurement of the median.
                own = {Median(uint32_t(xs.size()), xs.data()), Median(uint32_t(ys.size()), ys.data())};
                error = B;
            }
            s.mbError[s.mbAt(c, r)] = int32_t(std::min<int64_t>(error, INT32_MAX));
            s.errorSum += error;
            largest = std::max(largest, error);
            if (!had && error >= L1) {
                ++s.noVectorCount;
            }
        }
    }
    // This has to follow the last change to vectors and errors: the flags below read errors one
    // entry outside the grid, and FindEdges reads vectors there.
    fruFillMbBorders(s);
    std::fill(s.averageFlags.begin(), s.averageFlags.end(), 0);
    if (largest >= L1) {
        return L1;
    }
    for (uint32_t r = 1; r <= rows; ++r) {
        for (uint32_t c = 1; c <= cols; ++c) {
            auto low = [&](uint32_t cc, uint32_t rr) { return s.mbError[s.mbAt(cc, rr)] < L2; };
            // A macroblock with a high error is still averaged between two low ones in a row or
            // column. The test reads errors, not flags, so filled gaps do not spread.
            s.averageFlags[s.mbAt(c, r)] =
                low(c, r) || (low(c, r - 1) && low(c, r + 1)) || (low(c - 1, r) && low(c + 1, r)) ? 1 : 0;
        }
    }
    return L2;
}

// Code 5 scores edges and updates blockHistory; other codes also update blockClass. When more than
// 30 edge blocks are counted under those codes, it returns kFruDeclined and leaves blockVectors as
// they were.
int32_t FindEdges(tag_FRU_STATS& s, uint32_t code)
{
    const uint32_t cols = s.blockCols, rows = s.blockRows;
    const uint32_t pitch = s.lumaPitch;
    std::fill(s.blockMarks.begin(), s.blockMarks.end(), 0);
    uint32_t counted = 0;
    auto signedSquare = [](int d) { return d * std::abs(d); };
    for (uint32_t j = 1; j <= rows; ++j) {
        for (uint32_t i = 1; i <= cols; ++i) {
            const uint32_t b = s.blockAt(i, j);
            const FruVector& bv = s.blockVectors[b];
            if (!(bv.x || bv.y) && code != 0 && code != 5) {
                continue;
            }
            const size_t offset = size_t(j - 1) * 8 * pitch + size_t(i - 1) * 8;
            const uint8_t* P = s.prev[0] + offset;
            const uint8_t* C = s.cur[0] + offset;
            if (code != 5) {
                const uint32_t c = (i + 1) / 2, r = (j + 1) / 2;
                // The nearest neighbours lie on the side the block occupies in its macroblock:
                // block 3 is the left half of macroblock 2, so hc is 1.
                const uint32_t hc = i % 2 ? c - 1 : c + 1, vr = j % 2 ? r - 1 : r + 1;
                auto moving = [&](uint32_t cc, uint32_t rr) {
                    const FruVector& v = s.mbVectors[s.mbAt(cc, rr)];
                    return v.x || v.y;
                };
                // If any of these four macroblocks has a zero vector, the block passes as still up
                // to a higher difference.
                const int64_t limit = moving(c, r) && moving(hc, r) && moving(c, vr) && moving(hc, vr) ? 2500 : 6400;
                const int64_t ssd = SSD8x8Half(P, C, pitch, limit);
                if (ssd < limit) {
                    s.blockClass[b] = 2;
                }
                // Blocks with a history above 1 are pinned further down without a new score. A
                // difference from 2500 up to a limit of 6400 sets the class but is scored all the
                // same.
                if (ssd < 2500 || s.blockHistory[b] > 1) {
                    continue;
                }
            }
            // The threshold applies to squared steps: 3200 takes a step of at least 57, 1600 one
            // of 41 and 800 one of 29. The lower values serve the last two block rows.
            const int h = j + 2 > rows ? (code == 5 ? 800 : 1600) : 3200;
            int score = 0;
            for (int r = 0; r < 7; ++r) {
                for (int c = 0; c < 7; ++c) {
                    const int p0 = P[r * pitch + c], c0 = C[r * pitch + c];
                    const int pairs[2][2] = {{signedSquare(p0 - P[r * pitch + c + 1]), signedSquare(c0 - C[r * pitch + c + 1])},
                                             {signedSquare(p0 - P[(r + 1) * pitch + c]), signedSquare(c0 - C[(r + 1) * pitch + c])}};
                    for (const auto& g : pairs) {
                        // The kept sign means a step counts in favour only if it is strong in the
                        // same direction in both pictures; strong in one alone, or reversed, it
                        // counts against.
                        if ((g[0] > h && g[1] > h) || (g[0] < -h && g[1] < -h)) {
                            score += 2;
                        } else if (std::abs(g[0]) > h || std::abs(g[1]) > h) {
                            score -= 1;
                        }
                    }
                }
                // A row adds at most 7 * 2 * 2 = 28, so scoring stops once the rest cannot lift
                // the score above 10: -20 after r = 5 could reach only 8.
                if (score + 28 * (6 - r) <= 10) {
                    break;
                }
            }
            if (score > 10) {
                s.blockMarks[b] = 1;
                ++counted;
            }
        }
    }
    const uint32_t stride = s.blockStride;
    auto marked = [&](uint32_t b) { return s.blockMarks[b] != 0; };
    for (uint32_t j = 1; j <= rows; ++j) {
        for (uint32_t i = 1; i <= cols; ++i) {
            const uint32_t b = s.blockAt(i, j);
            // An isolated mark has no marked neighbour, so removing it cannot isolate another and
            // the scan order does not matter.
            if (marked(b) && !marked(b - 1) && !marked(b + 1) && !marked(b - stride) && !marked(b + stride)) {
                s.blockMarks[b] = 0;
                --counted;
            }
        }
    }
    for (uint32_t j = 1; j <= rows; ++j) {
        for (uint32_t i = 1; i <= cols; ++i) {
            const uint32_t b = s.blockAt(i, j);
            if (marked(b)) {
                continue;
            }
            const bool l = marked(b - 1), rt = marked(b + 1), u = marked(b - stride), d = marked(b + stride);
            // Fills a block between two opposite marks or in a corner closed by three. Filled
            // blocks help later ones in the scan but are not added to counted.
            if ((l && rt) || (u && d) || (rt && d && marked(b + stride + 1)) || (d && l && marked(b + stride - 1)) ||
                (u && rt && marked(b - stride + 1)) || (u && l && marked(b - stride - 1))) {
                s.blockMarks[b] = 1;
            }
        }
    }
    const size_t all = s.blockMarks.size();
    if (code == 5) {
        for (size_t b = 0; b < all; ++b) {
            // Counts consecutive code 5 calls that marked the block, holding at 255 instead of
            // wrapping; one call without a mark starts over.
            s.blockHistory[b] = s.blockMarks[b] ? uint8_t(std::min(s.blockHistory[b] + 1, 255)) : 0;
        }
    } else {
        for (size_t b = 0; b < all; ++b) {
            if (s.blockMarks[b] || s.blockHistory[b] >= 2) {
                s.blockClass[b] = 2;
            }
            // A class set to 2 in this call leaves it as 1, while a 1 kept from before falls to 0
            // unless renewed.
            if (s.blockClass[b]) {
                --s.blockClass[b];
            }
        }
        for (uint32_t j = 1; j <= rows; ++j) {
            for (uint32_t i = 1; i <= cols; ++i) {
                const uint32_t b = s.blockAt(i, j);
                if (s.blockClass[b] && !s.blockClass[b - 1] && !s.blockClass[b + 1] && !s.blockClass[b - stride] &&
                    !s.blockClass[b + stride]) {
                    s.blockClass[b] = 0;
                }
            }
        }
        if (counted > 30) {
            return kFruDeclined;
        }
    }
    for (size_t b = 0; b < all; ++b) {
        if (s.blockClass[b] || s.blockHistory[b] >= 2) {
            s.blockVectors[b] = {};
        }
    }
    return 0;
}

}  // namespace vistrel
