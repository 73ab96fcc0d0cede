// The 8-bit palettes: the source palette (colour of an RGB8 index) and the destination map
// (nearest palette index of a 12-bit colour), both held in a ColorTables set.
#pragma once

#include <cstdint>

#include "framework/colorconvert/color_tables.h"

namespace colorconvert {

// The palette the destination map is first built from, and the indexes 0 to 255.
extern const uint32_t default_palette[256];
extern const uint32_t default_palette_idx[256];

// Resets the source palette to 0xFFFFFFFF and stores colour i at index indexes[i], the first colour
// given for an index winning. Returns count, or -1 when an index above 255 ended the filling or the
// count is negative.
int32_t SetSrcRGB8Palette(ColorTables& tables, int32_t count, const uint32_t* colours, const uint32_t* indexes);
// Rebuilds the destination map from the given colours alone; a count below 1 leaves it as it is.
// Returns count.
int32_t SetDestRGB8Palette(ColorTables& tables, int32_t count, const uint32_t* colours, const uint32_t* indexes);
// Completes a palette of count colours (room for 256) with an evenly spaced colour cube and returns
// the new count; a negative count is returned with nothing written.
int32_t SuggestDestRGB8Palette(int32_t count, uint32_t* colours);
// Builds the destination map from the default palette; the source palette is left as it is.
void InitializePalettes(ColorTables& tables);

}  // namespace colorconvert
