// The spatial estimates of a missing macroblock (periodic repetition of a true intra neighbour,
// extrapolation of the boundary samples with averaging) and the procedural functions.
#include <cstdlib>

#include "framework/codecs/video/filters/loss_concealment.h"
#include "framework/codecs/video/recon/block_kernels.h"

namespace vistrel {

// Each estimate is drawn straight into the current picture and scored there, so it must be
// measured before the next one overwrites it. Lower fitness is better, and a tie keeps the earlier
// estimate.
void LossConcealment::DoSpatialEstimate()
{
    for (uint32_t side : {SIDE_LEFT, SIDE_RIGHT, SIDE_TOP, SIDE_BOTTOM}) {
        if (SpatialPeriodicExtrapol(side)) {
            const uint32_t fitness = MeasureFitness();
            if (fitness < m_bestFitness) {
                takeBest(fitness, CONCEAL_PERIODIC);
            }
        }
    }
    const bool tryAverage = m_bestKind == CONCEAL_PERIODIC ||
                            (tw910 && m_picType == PIC_I && m_bestFitness > 128 * usableCount);
    if (tryAverage && usableCount > 0) {
        EdgeExtrapolAndAverage();
        const uint32_t fitness = MeasureFitness();
        if (fitness < m_bestFitness) {
            takeBest(fitness, CONCEAL_EDGE_AVERAGE);
        }
    }
}

uint32_t LossConcealment::sadAgainst(const uint8_t* referenceY, int32_t index) const
{
    const uint32_t cols = m_frame.mbCols;
    const int32_t pitch = m_frame.pitch;
    // Finds the macroblock's first luma sample, valid in both pictures because they share one
    // pitch. With 3 columns, index 4 is row 1, column 1, so the offset is 16 * pitch + 16.
    const int32_t offset = int32_t(uint32_t(index) / cols * 16) * pitch + int32_t(uint32_t(index) % cols * 16);
    const uint8_t* a = m_frame.current.y + offset;
    const uint8_t* b = referenceY + offset;
    uint32_t sum = 0;
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t c = 0; c < 16; ++c) {
            sum += uint32_t(std::abs(a[r * pitch + c] - b[r * pitch + c]));
        }
    }
    return sum;
}

uint32_t LossConcealment::IsTrueIntraMB(int32_t index)
{
    // With a needed reference absent there is nothing to compare, so the answer is 1 whatever the
    // type, and sadAgainst never gets a null plane here.
    if (!m_frame.forward.y || (m_picType == PIC_B && !m_frame.backward.y)) {
        return 1;
    }
    DecoderMBInfo& mb = m_mbInfo[index];
    // This relies on the numeric order of the type constants: types from MB_P16x16 up answer 0
    // without a comparison.
    if (mb.mbType >= MB_P16x16) {
        return 0;
    }
    // A difference of 2000 (250 samples off by 8) stays intra under 1600 but is relabelled under
    // 3800.
    const uint32_t threshold = tw910 && m_picType == PIC_I ? 1600 : 3800;
    if (sadAgainst(m_frame.forward.y, index) <= threshold) {
        // The new type stays in the picture's records, so this query has a side effect. Forward is
        // tested first and wins when both references match.
        mb.mbType = m_picType == PIC_B ? MB_B_FORWARD : MB_P16x16;
        return 0;
    }
    if (m_picType != PIC_B) {
        return 1;
    }
    if (sadAgainst(m_frame.backward.y, index) <= threshold) {
        mb.mbType = MB_B_BACKWARD;
        return 0;
    }
    return 1;
}

uint32_t LossConcealment::SpatialPeriodicExtrapol(uint32_t side)
{
    // Must come before the neighbour's index is used, since an unusable side may lie outside the
    // picture.
    if (unusableSides & side) {
        return 0;
    }
    const int32_t cols = int32_t(m_frame.mbCols);
    const int32_t neighbour = side == SIDE_LEFT    ? m_index - 1
                              : side == SIDE_RIGHT ? m_index + 1
                              : side == SIDE_TOP   ? m_index - cols
                                                   : m_index + cols;
    if (!IsTrueIntraMB(neighbour)) {
        return 0;
    }
    const int32_t pitch = m_frame.pitch;
    // The source's first sample and the step between its lines (rows for top and bottom,
    // columns for left and right).
    auto repeat = [&](uint8_t* mb, int32_t size, int32_t lines) {
        const bool vertical = side == SIDE_TOP || side == SIDE_BOTTOM;
        // The source is the strip of the neighbour that touches the block. For the right side with
        // 4 lines, column 5 repeats source column 5 % 4 = 1.
        const uint8_t* source = side == SIDE_TOP      ? mb - lines * pitch
                                : side == SIDE_BOTTOM ? mb + size * pitch
                                : side == SIDE_LEFT   ? mb - lines
                                                      : mb + size;
        for (int32_t r = 0; r < size; ++r) {
            for (int32_t c = 0; c < size; ++c) {
                mb[r * pitch + c] = vertical ? source[(r % lines) * pitch + c] : source[r * pitch + c % lines];
            }
        }
    };
    repeat(m_luma, 16, 4);
    repeat(m_chromaU, 8, 2);
    repeat(m_chromaV, 8, 2);
    return 1;
}

void LossConcealment::EdgeExtrapolAndAverage()
{
    // The near pair and the fallback pair together cover all four sides, so one usable side is
    // enough to give every quadrant a source; with none, the column branch would read an unusable
    // one.
    if (usableCount == 0) {
        return;
    }
    const bool top = !(unusableSides & SIDE_TOP), bottom = !(unusableSides & SIDE_BOTTOM);
    const bool left = !(unusableSides & SIDE_LEFT), right = !(unusableSides & SIDE_RIGHT);
    const int32_t pitch = m_frame.pitch;
    auto fill = [&](uint8_t* mb, int32_t size) {
        const int32_t half = size / 2;
        for (int32_t quadrant = 0; quadrant < 4; ++quadrant) {
            const bool lower = quadrant >= 2, onRight = quadrant & 1;
            bool rowFromBelow = lower, columnFromRight = onRight;
            bool useRow = lower ? bottom : top;
            bool useColumn = onRight ? right : left;
            // The far sides are used only when both near ones fail; a single usable near side
            // serves alone.
            if (!useRow && !useColumn) {
                rowFromBelow = !lower;
                columnFromRight = !onRight;
                useRow = rowFromBelow ? bottom : top;
                useColumn = columnFromRight ? right : left;
            }
            // Both sources lie just outside the block, so filled quadrants never feed later ones.
            // The pointers may be formed for unusable sides but are not read then.
            const uint8_t* row = rowFromBelow ? mb + size * pitch : mb - pitch;
            const uint8_t* column = columnFromRight ? mb + size : mb - 1;
            const int32_t r0 = lower ? half : 0, c0 = onRight ? half : 0;
            for (int32_t r = r0; r < r0 + half; ++r) {
                for (int32_t c = c0; c < c0 + half; ++c) {
                    // Only usable sources are read: the others may lie outside the picture.
                    if (useRow && useColumn) {
                        mb[r * pitch + c] = uint8_t((row[c] + column[r * pitch]) >> 1);
                    } else {
                        mb[r * pitch + c] = useRow ? row[c] : column[r * pitch];
                    }
                }
            }
        }
    };
    fill(m_luma, 16);
    fill(m_chromaU, 8);
    fill(m_chromaV, 8);
}

}  // namespace vistrel
