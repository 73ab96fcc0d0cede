/*
 * Smooths a picture in two passes, each moving a sample toward its neighbours by no more than a
 * limit. The limit comes from the strength level, the quantiser of the macroblock holding the
 * sample, and the sample's place in its group of eight. The vertical pass reads the source and
 * writes a temporary plane, and the horizontal pass reads only that plane, so neither pass sees
 * its own output. Chroma uses the luma quantiser grid with macroblocks of 8 samples.
 */
#include "tests/support/vistrel/vistrel_smoothing_model.h"

#include <algorithm>

namespace vistrel_writer {

namespace {

// Applies to quantisers above the previous entry's lastQp, up to and including its own.
struct SmoothingRange {
    int lastQp;
    int t0, t1, t2;
};

// Ranges by strength family: levels 1 and 5, 2 and 6, 3 and 7, 4.
const std::vector<SmoothingRange>& smoothingRangesFor(uint32_t level)
{
    // Entries must stay in ascending order of lastQp, because the lookup takes the first that
    // fits, and the last must reach 31.
    static const std::vector<SmoothingRange> kStrong = {{20, 0, 1, 1}, {23, 0, 1, 2}, {24, 1, 2, 3}, {25, 1, 2, 4},
                                                        {26, 1, 3, 5}, {27, 2, 4, 6}, {28, 2, 5, 7}, {29, 2, 6, 8},
                                                        {31, 2, 6, 9}};
    static const std::vector<SmoothingRange> kMedium = {{23, 0, 1, 1}, {24, 1, 1, 2}, {25, 1, 1, 3},
                                                        {26, 1, 2, 3}, {27, 1, 2, 4}, {28, 1, 2, 5},
                                                        {29, 2, 3, 5}, {31, 2, 4, 6}};
    static const std::vector<SmoothingRange> kWeak = {{25, 0, 1, 1}, {31, 1, 1, 2}};
    static const std::vector<SmoothingRange> kFlat = {{31, 0, 1, 1}};
    static const std::vector<SmoothingRange> kOff = {{31, 0, 0, 0}};
    switch (level) {
    case 1:
    case 5:
        return kStrong;
    case 2:
    case 6:
        return kMedium;
    case 3:
    case 7:
        return kWeak;
    case 4:
        return kFlat;
    default:
        return kOff;
    }
}

// Which limit a position within its 8-sample group takes: the largest next to the grid lines.
int smoothingLimitIndex(int position)
{
    // Positions 0 and 7 take t2, positions 2 and 5 take t0, and the rest take t1.
    static const int kSelect[8] = {2, 1, 0, 1, 1, 0, 1, 2};
    return kSelect[position % 8];
}

// The weights sum to 0, so a flat area stays unchanged. The division by 8 floors. For 10, 10, 10,
// 20, 20 with limit 2, v is 30, then 3, limited to 2, giving 12; for 10, 10, 20, 20, 20 it is -30,
// then -4, limited to -2, giving 18.
int smoothingStep(int a, int b, int c, int d, int e, int limit)
{
    int v = a + e + 2 * (b + d) - 6 * c;
    v = v >= 0 ? v / 8 : -((-v + 7) / 8);
    return std::clamp(c + std::clamp(v, -limit, limit), 0, 255);
}

// One plane: columns below filteredWidth are smoothed, the rest copied.
void smoothPlane(const VistrelModelPlane& in, VistrelModelPlane& out, int filteredWidth, int mbSize,
                 const std::vector<uint8_t>& qps, int qpCols, uint32_t level)
{
    auto limitAt = [&](int x, int y, int position) {
        // With mbSize 16 for luma and 8 for chroma, both index the same quantiser grid.
        const uint8_t qp = qps[size_t((y / mbSize) * qpCols + x / mbSize)];
        return modelSmoothingLimits(level, std::min<uint32_t>(qp, 31)).t[smoothingLimitIndex(position)];
    };
    VistrelModelPlane vertical(in.width, in.height);
    // Rows beyond the top or bottom repeat the edge row.
    auto src = [&](int x, int y) { return int(in.samples[size_t(std::clamp(y, 0, in.height - 1) * in.width + x)]); };
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < filteredWidth; ++x) {
            vertical(x, y) = uint8_t(smoothingStep(src(x, y - 2), src(x, y - 1), src(x, y), src(x, y + 1),
                                                   src(x, y + 2), limitAt(x, y, y)));
        }
    }
    // Clamps to the filtered columns, because the temporary plane is not filled to their right.
    // With 20 columns, 16 are filtered, and column 15 stands in for 16 and 17.
    auto ver = [&](int x, int y) {
        return int(vertical.samples[size_t(y * in.width + std::clamp(x, 0, filteredWidth - 1))]);
    };
    // Provides the unfiltered columns on the right, so it has to come before the horizontal pass.
    out = in;
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < filteredWidth; ++x) {
            out(x, y) = uint8_t(smoothingStep(ver(x - 2, y), ver(x - 1, y), ver(x, y), ver(x + 1, y), ver(x + 2, y),
                                              limitAt(x, y, x)));
        }
    }
}

}  // namespace

// Level 1 with qp 24 gives 1, 2, 3. A qp above 31 matches no range and gives zeros, which is why
// the callers cap it at 31.
VistrelSmoothingLimits modelSmoothingLimits(uint32_t level, uint32_t qp)
{
    for (const SmoothingRange& r : smoothingRangesFor(level)) {
        if (int(qp) <= r.lastQp) {
            return {{r.t0, r.t1, r.t2}};
        }
    }
    return {};
}

// qps needs an entry for partial macroblocks at the right and bottom too. A plane narrower than 8
// samples is copied.
VistrelModelPicture modelSmoothTW8(const VistrelModelPicture& picture, const std::vector<uint8_t>& qps, uint32_t level)
{
    const int width = picture.y.width;
    const int qpCols = (width + 15) / 16;
    bool any = false;
    for (uint8_t qp : qps) {
        // In each range t2 is the largest of the three, so testing it alone shows whether a
        // macroblock can change.
        any = any || modelSmoothingLimits(level, std::min<uint32_t>(qp, 31)).t[2] > 0;
    }
    if (!any) {
        return picture;
    }
    VistrelModelPicture out = picture;
    smoothPlane(picture.y, out.y, width / 8 * 8, 16, qps, qpCols, level);
    smoothPlane(picture.u, out.u, picture.u.width / 8 * 8, 8, qps, qpCols, level);
    smoothPlane(picture.v, out.v, picture.v.width / 8 * 8, 8, qps, qpCols, level);
    return out;
}

}  // namespace vistrel_writer
