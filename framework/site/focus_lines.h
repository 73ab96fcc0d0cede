// The line drawer that paints a site's focus outline into a frame. Sites draw every outline
// segment through this seam; until the patterned line rasteriser is built the drawer is unset
// and nothing is painted (tests install one that records the lines).
#pragma once

#include <cstdint>

// The colour of a line pixel; a pixel whose properties are not enabled is not written.
struct tagPixelProps {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint32_t enabled = 0;
};

// Line styles: 1 solid, 2 dashed, 4 dotted, 8 custom (runs from the pattern).
using FocusLineDrawer = void (*)(uint8_t* pBits, long lPitch, long lBitsPerPixel, long lWidth, long lHeight, long x1,
                                 long y1, long x2, long y2, unsigned char ucLineWidth, const tagPixelProps* pPrimary,
                                 const tagPixelProps* pSecondary, long lStyle, const int32_t* pPattern,
                                 long lPatternEntries);

// Null leaves outlines unpainted.
void QZSetFocusLineDrawer(FocusLineDrawer drawer);
FocusLineDrawer QZGetFocusLineDrawer();
