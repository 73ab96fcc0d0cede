/*
 * Judges whether a pair of pictures can be interpolated and makes the pictures between them.
 * QZ_FRU_Init prepares the state, QZ_FRU_Setup loads vectors and planes and has TemporalSetup
 * classify the pair, and QZ_FRU_GetFrame then picks motion-compensated or averaged output from the
 * class left in the state. The classes of the last two setups are kept and can veto a pair that
 * would pass by itself. Macroblock and block grids carry a border of one entry on each side, so
 * picture entries start at index 1 and neighbours can be read without edge checks.
 */
#include "framework/codecs/video/fru/fru_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "framework/runtime/qz_result.h"

namespace vistrel {

namespace {

// Needs the width and height set first. A picture of 22 x 18 macroblocks gets 24 x 20 = 480
// macroblock entries and 46 x 38 = 1748 block entries.
void fruSizeArrays(tag_FRU_STATS& s)
{
    s.blockStride = 2 * s.mbCols() + 2;
    s.blockCols = 2 * s.mbCols();
    s.blockRows = 2 * s.mbRows();
    const size_t mbs = size_t(s.mbCols() + 2) * (s.mbRows() + 2);
    const size_t blocks = size_t(s.blockStride) * (s.blockRows + 2);
    s.mbVectors.assign(mbs, {});
    s.mbError.assign(mbs, 0);
    s.averageFlags.assign(mbs, 0);
    s.blockVectors.assign(blocks, {});
    s.blockClass.assign(blocks, 0);
    s.blockHistory.assign(blocks, 0);
    s.blockMarks.assign(blocks, 0);
    s.errorSum = 0;
}

bool fruIn(uint32_t state, std::initializer_list<uint32_t> set)
{
    return std::find(set.begin(), set.end(), state) != set.end();
}

// The largest x^2 + y^2 over the picture's macroblocks.
int64_t fruMaxMotion(const tag_FRU_STATS& s)
{
    // The result is a squared length, so limits compared with it are squared as well.
    int64_t best = 0;
    for (uint32_t r = 1; r <= s.mbRows(); ++r) {
        for (uint32_t c = 1; c <= s.mbCols(); ++c) {
            const FruVector& v = s.mbVectors[s.mbAt(c, r)];
            best = std::max<int64_t>(best, int64_t(v.x) * v.x + int64_t(v.y) * v.y);
        }
    }
    return best;
}

// Sums squared differences over a staggered subset of the samples, with odd sampled rows shifted
// by OddOffset, and multiplies by Scale to make up for the samples skipped. Once a row takes the
// scaled sum past limit the rest is left out, so a result above limit says only that the limit was
// exceeded.
template <int Size, int RowStep, int ColumnStep, int OddOffset, int Scale>
int64_t fruSubsampledSsd(const uint8_t* a, const uint8_t* b, uint32_t pitch, int64_t limit)
{
    int64_t sum = 0;
    for (int r = 0; r < Size; r += RowStep) {
        const int first = (r / RowStep) % 2 ? OddOffset : 0;
        for (int c = first; c < Size; c += ColumnStep) {
            const int d = int(a[size_t(r) * pitch + size_t(c)]) - int(b[size_t(r) * pitch + size_t(c)]);
            sum += d * d;
        }
        if (Scale * sum > limit) {
            break;
        }
    }
    return Scale * sum;
}

}  // namespace

void TemporalInterpolateFree(tag_FRU_STATS** state)
{
    delete *state;
    *state = nullptr;
}

int32_t QZ_FRU_Init(tag_FRU_STATS** state, uint32_t width, uint32_t height, uint32_t lumaPitch, uint32_t chromaPitch)
{
    tag_FRU_STATS* s = *state;
    // A state large enough is reused with its capacity unchanged, so going to a smaller picture
    // and back does not allocate a new state. The arrays are sized anew either way.
    const bool fits = s && s->initialised && width <= s->capacityWidth && height <= s->capacityHeight;
    try {
        if (!fits) {
            TemporalInterpolateFree(state);
            s = *state = new tag_FRU_STATS;
            s->capacityWidth = width;
            s->capacityHeight = height;
        }
        s->width = width;
        s->height = height;
        s->lumaPitch = lumaPitch;
        s->chromaPitch = chromaPitch;
        // With both remembered classes set to scene change, TemporalSetup declines the first pair
        // after an init whatever its content.
        s->state = s->previousState = FRU_SCENE_CHANGE;
        fruSizeArrays(*s);
        s->initialised = 1;
    } catch (const std::bad_alloc&) {
        // Freeing also nulls the caller's pointer, so no half-built state is left behind.
        TemporalInterpolateFree(state);
        return QZR_FAIL;
    }
    return 0;
}

// Clears the vectors, errors, classes and marks, but leaves blockHistory, averageFlags and
// hasVector alone.
void ResetStats(tag_FRU_STATS& s)
{
    std::fill(s.blockClass.begin(), s.blockClass.end(), 0);
    std::fill(s.blockMarks.begin(), s.blockMarks.end(), 0);
    std::fill(s.mbVectors.begin(), s.mbVectors.end(), FruVector{});
    std::fill(s.blockVectors.begin(), s.blockVectors.end(), FruVector{});
    std::fill(s.mbError.begin(), s.mbError.end(), 0);
    s.errorSum = 0;
}

// The border entries of a macroblock grid repeat the nearest picture entry.

namespace {

template <typename T>
void fruFillBorder(const tag_FRU_STATS& s, std::vector<T>& grid)
{
    const uint32_t cols = s.mbCols(), rows = s.mbRows();
    for (uint32_t c = 1; c <= cols; ++c) {
        grid[s.mbAt(c, 0)] = grid[s.mbAt(c, 1)];
        grid[s.mbAt(c, rows + 1)] = grid[s.mbAt(c, rows)];
    }
    // The rows run from 0 to rows + 1, after the loop above has filled the top and bottom border.
    // That order is what gives the corners their values.
    for (uint32_t r = 0; r <= rows + 1; ++r) {
        grid[s.mbAt(0, r)] = grid[s.mbAt(1, r)];
        grid[s.mbAt(cols + 1, r)] = grid[s.mbAt(cols, r)];
    }
}

}  // namespace

void fruFillMbBorders(tag_FRU_STATS& s)
{
    fruFillBorder(s, s.mbVectors);
    fruFillBorder(s, s.mbError);
}

void MVCopy(tag_FRU_STATS& s, const tag_FRU_MV_INFO& info)
{
    s.noVectorCount = 0;
    s.hasVector.assign(size_t(s.mbCols()) * s.mbRows(), 0);
    const uint32_t cols = std::min(s.mbCols(), info.mbCols), rows = std::min(s.mbRows(), info.mbRows);
    for (uint32_t r = 0; r < s.mbRows(); ++r) {
        for (uint32_t c = 0; c < s.mbCols(); ++c) {
            // The source field is indexed by its own width, which may differ from the state's.
            // Macroblocks outside it get a zero vector and count as having none.
            const size_t k = size_t(r) * info.mbCols + c;
            const bool has = r < rows && c < cols && k < info.hasVector.size() && info.hasVector[k];
            s.mbVectors[s.mbAt(c + 1, r + 1)] = has ? info.vectors[k] : FruVector{};
            s.noVectorCount += has ? 0 : 1;
            s.hasVector[size_t(r) * s.mbCols() + c] = has ? 1 : 0;
            s.mbError[s.mbAt(c + 1, r + 1)] = 0;
        }
    }
    // Has to follow the loop, since the border repeats the entries just written.
    fruFillMbBorders(s);
}

bool IsSceneChange(const tag_FRU_STATS& s)
{
    auto plane = [&](const uint8_t* p, const uint8_t* c, uint32_t w, uint32_t h, uint32_t pitch) {
        // One sample in 43 is looked at, so w * h / 86 is about half of them. At 176x144 more than
        // 294 of some 589 samples must differ by over 30. One plane that does so is enough.
        const uint32_t limit = w * h / 86;
        uint32_t count = 0;
        for (uint32_t y = 0; y < h; ++y) {
            // Each row starts 5 samples further on, modulo 43, which spreads the samples over the
            // columns instead of testing the same ones in every row.
            for (uint32_t x = (5 * y) % 43; x < w; x += 43) {
                if (std::abs(int(p[size_t(y) * pitch + x]) - int(c[size_t(y) * pitch + x])) > 30 && ++count > limit) {
                    return true;
                }
            }
        }
        return false;
    };
    return plane(s.prev[0], s.cur[0], s.width, s.height, s.lumaPitch) ||
           plane(s.prev[1], s.cur[1], s.width / 2, s.height / 2, s.chromaPitch) ||
           plane(s.prev[2], s.cur[2], s.width / 2, s.height / 2, s.chromaPitch);
}

// Sorts the pair into a class, with the first test that applies deciding. MVFilter is reached only
// by pairs that passed the earlier tests. Apart from its effects the function does not change the
// state; TemporalSetup stores the answer.
uint32_t TestState(tag_FRU_STATS& s, uint32_t mode, uint32_t kind, uint32_t diff)
{
    for (int k = 0; k < 3; ++k) {
        if (!s.prev[k] || !s.cur[k]) {
            return FRU_NO_INPUT;
        }
    }
    if (s.qp == 0 || diff == 0) {
        return FRU_NO_INPUT;
    }
    // Only kinds 0 and 2 have their samples tested for a scene change here. Kind 1 can still be
    // given that class by the error sum further down.
    if (kind != 1) {
        if (IsSceneChange(s)) {
            return FRU_SCENE_CHANGE;
        }
        if (kind == 0) {
            return FRU_INTRA;
        }
    }
    // The longest gap accepted grows with the quantiser: 3 gives 70, 10 gives 200, and 15 or more
    // gives 300.
    if (std::clamp<uint32_t>(20 * s.qp, 70, 300) < diff) {
        return FRU_REJECT;
    }
    // The right side is the number of macroblocks, so more than one in fifteen without a vector
    // rejects the pair. Of 396, 26 pass (390) and 27 do not (405).
    if (15 * s.noVectorCount > (s.blockCols * s.blockRows) / 4) {
        return FRU_REJECT;
    }
    const int64_t limit = s.qp <= 4 ? 6 : s.qp <= 9 ? 12 : 24;
    if (fruMaxMotion(s) < limit) {
        return FRU_LOW_MOTION;
    }
    MVFilter(s);
    if (int64_t(s.width) * s.height * 1000 < s.errorSum) {
        return FRU_SCENE_CHANGE;
    }
    // Measured again because MVFilter works on the writable state and may have changed the
    // vectors.
    if (fruMaxMotion(s) < limit) {
        return FRU_LOW_MOTION;
    }
    // Each quarter of the picture is judged separately, so disorder in one is not averaged away by
    // three calm ones. The right and lower neighbours of the last column and row are border
    // entries.
    const int64_t C = s.mbCols(), R = s.mbRows();
    bool large = false;
    for (int q = 0; q < 4; ++q) {
        const int64_t c0 = q % 2 ? C / 2 + 1 : 1, c1 = q % 2 ? C : C / 2;
        const int64_t r0 = q / 2 ? R / 2 + 1 : 1, r1 = q / 2 ? R : R / 2;
        int64_t irregular = 0, magnitude = 0;
        for (int64_t r = r0; r <= r1; ++r) {
            for (int64_t c = c0; c <= c1; ++c) {
                const FruVector& v = s.mbVectors[s.mbAt(uint32_t(c), uint32_t(r))];
                const FruVector& right = s.mbVectors[s.mbAt(uint32_t(c + 1), uint32_t(r))];
                const FruVector& below = s.mbVectors[s.mbAt(uint32_t(c), uint32_t(r + 1))];
                auto sq = [](int64_t d) { return d * d; };
                irregular += sq(v.x - right.x) + sq(v.y - right.y) + sq(v.x - below.x) + sq(v.y - below.y);
                magnitude += sq(v.x) + sq(v.y);
            }
        }
        // A quarter holds about C * R / 4 macroblocks, so this compares the mean irregularity per
        // macroblock with 64 << mode, which is 256 at mode 2.
        if (4 * irregular > C * R * (int64_t(64) << mode)) {
            return FRU_IRREGULAR;
        }
        large = large || magnitude > C * R * (int64_t(1) << mode);
    }
    // Strong motion in a single quarter halves the error allowed.
    const int64_t h = large ? 1 : 2;
    const int64_t m = std::max<int64_t>(diff, 133);
    // Gaps above 133 shrink the allowance by the square of the ratio, so 266 leaves a quarter. For
    // 176x144, mode 4, quantiser 10 and a gap of up to 133, L is 20 * 25344 * 32 = 16220160, or
    // half that when large is set.
    const int64_t L = 2 * int64_t(s.qp) * ((((int64_t(s.width) * s.height * (h << mode) * 133) / m) * 133) / m);
    if (s.errorSum > L) {
        return FRU_REJECT;
    }
    return s.errorSum >= 2500 ? FRU_MOTION : FRU_TINY_ERROR;
}

int32_t TemporalSetup(tag_FRU_STATS& s, uint32_t mode, uint32_t kind, uint32_t diff)
{
    // 176x144 has 25344 samples and keeps the caller's mode, while 352x288 has 101376 and is
    // judged at mode 2.
    const uint32_t effectiveMode = s.width * s.height <= 48000 ? mode : 2;
    uint32_t g = TestState(s, effectiveMode, kind, diff);
    bool interpolate = false;
    switch (g) {
    case FRU_LOW_MOTION:
        interpolate = FindEdges(s, 0) == 0;
        break;
    case FRU_MOTION:
        InterpolateMVs(s);
        interpolate = FindEdges(s, 1) == 0;
        break;
    case FRU_INTRA:
        ResetStats(s);
        if (diff > 80) {
            // Stored as a rejection, so a long gap counts among the failing classes when later
            // pairs are judged.
            g = FRU_REJECT;
        } else {
            interpolate = true;
        }
        break;
    case FRU_SCENE_CHANGE:
        ResetStats(s);
        FindEdges(s, 5);
        break;
    case FRU_REJECT:
        ResetStats(s);
        break;
    // The remaining classes, FRU_TINY_ERROR among them, end up declined because interpolate is
    // still false.
    default:
        break;
    }
    const uint32_t p = s.state, pp = s.previousState;
    const std::initializer_list<uint32_t> failing = {FRU_IRREGULAR, FRU_NO_INPUT, FRU_REJECT};
    const std::initializer_list<uint32_t> restarting = {FRU_INTRA, FRU_SCENE_CHANGE};
    // Two failures or two restarts in a row veto this pair, however good it is. Its own class is
    // still recorded below, so an accepted class here lifts the veto for the next pair.
    if ((fruIn(p, failing) && fruIn(pp, failing)) || (fruIn(p, restarting) && fruIn(pp, restarting))) {
        interpolate = false;
    }
    s.previousState = p;
    s.state = g;
    return interpolate ? 0 : kFruDeclined;
}

int32_t QZ_FRU_Setup(tag_FRU_STATS* state, uint32_t mode, const uint8_t* const prevPlanes[3],
                     const uint8_t* const curPlanes[3], uint32_t qp, uint32_t kind, uint32_t diff,
                     const tag_FRU_MV_INFO* mvInfo)
{
    if (!state || !prevPlanes || !curPlanes || !mvInfo || !state->initialised) {
        return QZR_FAIL;
    }
    MVCopy(*state, *mvInfo);
    for (int k = 0; k < 3; ++k) {
        // Only the pointers are kept, so the planes must stay valid and unchanged until the last
        // QZ_FRU_GetFrame for this pair.
        state->prev[k] = prevPlanes[k];
        state->cur[k] = curPlanes[k];
    }
    state->qp = qp;
    return TemporalSetup(*state, mode, kind, diff);
}

int32_t QZ_FRU_GetFrame(tag_FRU_STATS* state, uint32_t phase, uint8_t* const outPlanes[3])
{
    // Checks the class and not whether the setup agreed to interpolate: after most declined setups
    // a call would still produce an average. Callers have to act on the setup's answer themselves.
    if (!state || state->state == FRU_NO_INPUT) {
        return kFruDeclined;
    }
    if (state->state == FRU_MOTION) {
        TmpInterpMove(phase, outPlanes, *state);
        TmpInterpPF(phase, outPlanes, *state);
    } else {
        TmpInterpAverage(phase, outPlanes, *state);
    }
    return 0;
}

// Splits each macroblock vector into four block vectors, weighting the own vector 4, the
// horizontal and vertical neighbours on the block's side 2 each and the diagonal one 1. An own x
// of 9 among zero neighbours gives 36 / 9 = 4. The macroblock borders must be filled beforehand.
void InterpolateMVs(tag_FRU_STATS& s)
{
    for (uint32_t r = 1; r <= s.mbRows(); ++r) {
        for (uint32_t c = 1; c <= s.mbCols(); ++c) {
            for (uint32_t dy = 0; dy < 2; ++dy) {
                for (uint32_t dx = 0; dx < 2; ++dx) {
                    const uint32_t hc = dx ? c + 1 : c - 1, vr = dy ? r + 1 : r - 1;
                    const FruVector& own = s.mbVectors[s.mbAt(c, r)];
                    const FruVector& h = s.mbVectors[s.mbAt(hc, r)];
                    const FruVector& v = s.mbVectors[s.mbAt(c, vr)];
                    const FruVector& d = s.mbVectors[s.mbAt(hc, vr)];
                    s.blockVectors[s.blockAt(2 * c - 1 + dx, 2 * r - 1 + dy)] = {
                        (4 * own.x + 2 * h.x + 2 * v.x + d.x) / 9, (4 * own.y + 2 * h.y + 2 * v.y + d.y) / 9};
                }
            }
        }
    }
}

int64_t SSD8x8Half(const uint8_t* a, const uint8_t* b, uint32_t pitch, int64_t limit)
{
    // Takes 32 of the 64 samples in a checkerboard and doubles the sum.
    return fruSubsampledSsd<8, 1, 2, 1, 2>(a, b, pitch, limit);
}

int64_t SSD16x16Half(const uint8_t* a, const uint8_t* b, uint32_t pitch, int64_t limit)
{
    return fruSubsampledSsd<16, 1, 2, 1, 2>(a, b, pitch, limit);
}

int64_t SSD16x16Low(const uint8_t* a, const uint8_t* b, uint32_t pitch, int64_t limit)
{
    // Takes 64 of the 256 samples, every fourth in a row with odd rows shifted by 2, and
    // multiplies the sum by 4.
    return fruSubsampledSsd<16, 1, 4, 2, 4>(a, b, pitch, limit);
}

int32_t Median(uint32_t n, const int32_t* values)
{
    switch (n) {
    case 0:
        return 0;
    case 1:
        return values[0];
    case 2:
        // Of two values the one nearer zero wins, and on equal magnitude the second.
        return std::abs(values[0]) < std::abs(values[1]) ? values[0] : values[1];
    case 3:
        return std::max(std::min(values[0], values[1]), std::min(std::max(values[0], values[1]), values[2]));
    default: {
        std::vector<int32_t> v(values, values + n);
        // An even count is made odd by adding a zero, which pulls the result towards zero: 4, 6,
        // 8, 10 becomes 0, 4, 6, 8, 10 and gives 6. The work is done on a copy because nth_element
        // reorders its input.
        if (n % 2 == 0) {
            v.push_back(0);
        }
        auto middle = v.begin() + long(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        return *middle;
    }
    }
}

}  // namespace vistrel
