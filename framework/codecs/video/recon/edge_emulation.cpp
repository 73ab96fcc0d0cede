/*
 * Decides whether a block and its filter margins fit in the padded reference, and otherwise
 * rebuilds that area in the caller's buffer. The result may point into that buffer, so it must
 * outlive the read. Width and height must be at least 1 for the clamps to be valid.
 */
#include "framework/codecs/video/recon/edge_emulation.h"

#include <algorithm>

namespace vistrel {

namespace {

constexpr int kEmulationLeft = 3;
constexpr int kEmulationRight = 12;
constexpr int kEmulationTop = 3;
constexpr int kEmulationBottom = 4;

}  // namespace

const uint8_t* referenceBlock(const ReferencePlane& plane, int32_t x, int32_t y, int32_t n, int32_t rowStep,
                              EdgeEmulationBuffer& buffer, uint32_t& sourcePitch)
{
    // Signed and wide, because y may be negative and an unsigned pitch would wrap the product.
    const int64_t pitch = plane.pitch;
    const int32_t firstColumn = x - kEmulationLeft, lastColumn = x + n + kEmulationRight;
    const int32_t firstRow = y - kEmulationTop * rowStep, lastRow = y + (n + kEmulationBottom) * rowStep;
    // With width 64, border 16 and n 16, x from -13 to 51 is read in place; 52 would reach column
    // 80.
    if (firstColumn >= -plane.border && lastColumn < plane.width + plane.border && firstRow >= -plane.border &&
        lastRow < plane.height + plane.border) {
        sourcePitch = plane.pitch;
        return plane.origin + static_cast<int64_t>(y) * pitch + x;
    }
    // The largest case, n 16 with rowStep 2, takes 47 rows and 32 columns of the 48 x 48 buffer.
    const int32_t rows = lastRow - firstRow + 1;
    const int32_t columns = lastColumn - firstColumn + 1;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t sourceRow = std::clamp(firstRow + r, 0, plane.height - 1);
        const uint8_t* line = plane.origin + static_cast<int64_t>(sourceRow) * pitch;
        for (int32_t c = 0; c < columns; ++c) {
            buffer.samples[r * kEdgeEmulationPitch + c] = line[std::clamp(firstColumn + c, 0, plane.width - 1)];
        }
    }
    sourcePitch = kEdgeEmulationPitch;
    // Every picture row was copied, even for a field, so the block starts 3 * rowStep rows down.
    return buffer.samples + (kEmulationTop * rowStep) * kEdgeEmulationPitch + kEmulationLeft;
}

}  // namespace vistrel
