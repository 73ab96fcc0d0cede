// The procedural build's plane helpers: border expansion (whole planes, field-wise planes that
// keep row parity, and the pieces the row-by-row decoder writes as macroblock rows finish) and
// the output copy that moves two rows per step.
#pragma once

#include <cstdint>

namespace vistrel {

// As ExpandPlane.
void OPT_ExpandPlane(uint8_t* plane, uint32_t width, uint32_t height, uint32_t pitch, uint32_t border);
// Left and right as ExpandPlane; above and below, rows keep their parity: below the picture the
// rows of the last row's parity copy the last row and the others the second-to-last; above,
// rows -2, -4, ... copy row 0 and rows -1, -3, ... copy row 1. Height at least 2.
void ExpandPlanei(uint8_t* plane, uint32_t width, uint32_t height, uint32_t pitch, uint32_t border);
// mode 0: count copies of the row (length bytes) into the rows above it; 1: into the rows below;
// 2: for length rows from row, the count samples left of each take the row's first sample;
// 3: row points at the last sample of the first row, and the count samples right of it take
// that sample, for length rows.
void ExpandPlaneByLine(uint8_t* row, uint32_t pitch, uint32_t length, uint32_t count, uint32_t mode);
// The output copy two rows at a time: luma height/2 pairs; chroma only when height >= 4, in
// height/4 pairs per plane (U after luma, then V). Equal to C_YUV12ToYUV for heights that are
// multiples of 4.
void OPT_C_YUV12ToYUV(const uint8_t* y, const uint8_t* v, const uint8_t* u, uint32_t width, uint32_t height,
                      uint32_t yPitch, uint32_t uvPitch, uint32_t unused, uint8_t* destination);

}  // namespace vistrel
