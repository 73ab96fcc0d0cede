// A vector path for RGB24 into I420 with 2 x 2 chroma averaging, equal bit for bit to the
// table-driven rows: the tables' rounded products are reproduced by exact integer formulas.
#pragma once

#include <cstdint>

#include "framework/colorconvert/color_tables.h"

namespace colorconvert {

enum class VectorPath { None, Ssse3, Avx2 };

// The widest path this processor runs.
VectorPath bestVectorPath();

// Converts the leading columns of two RGB24 rows on the given path, a multiple of 8 (16 for
// AVX2), and returns how many; 0 for no path or when the RGB-to-YUV tables are not built.
int32_t rgb24RowsAverageVector(VectorPath path, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                               const uint8_t* s0, const uint8_t* s1, int32_t width, const ColorTables& tables);

}  // namespace colorconvert
