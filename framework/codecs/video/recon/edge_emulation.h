// Reads of reference blocks that may leave the padded reference: the block's footprint is
// copied into a small buffer with every coordinate clamped to the picture (the values an
// edge-expanded border holds), so a kernel never reads outside the reference buffers.
#pragma once

#include <cstdint>

namespace vistrel {

// Columns -3 .. n + 12 and rows -3 .. n + 4 around the block (field reads: twice the rows),
// so the vector kernels' wider loads are covered too.
inline constexpr int kEdgeEmulationPitch = 48;
inline constexpr int kEdgeEmulationRows = 48;

struct EdgeEmulationBuffer {
    uint8_t samples[kEdgeEmulationPitch * kEdgeEmulationRows];
};

struct ReferencePlane {
    const uint8_t* origin;  // sample (0, 0)
    uint32_t pitch;
    int32_t width;
    int32_t height;
    int32_t border;  // padding on every side
};

// The source pointer for an n x n block at (x, y) of the plane and the pitch to read it with:
// the plane itself when the footprint stays inside the padded area, else the emulation buffer.
// rowStep 2 reads a field (rows 2 * pitch apart).
const uint8_t* referenceBlock(const ReferencePlane& plane, int32_t x, int32_t y, int32_t n, int32_t rowStep,
                              EdgeEmulationBuffer& buffer, uint32_t& sourcePitch);

}  // namespace vistrel
