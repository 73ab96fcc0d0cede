// The two line rasterisers that draw straight into picture memory: DrawLine for transition
// borders in 32-bit pictures, StraightLine for patterned focus outlines in 15 to 32 bits.
#pragma once

#include <cstdint>

// The colour of a StraightLine pixel; a pixel whose properties are not enabled is not written.
struct tagPixelProps {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint32_t enabled = 0;
};

// Draws (x1, y1) to (x2, y2), both ends included, into 32-bit pixels with pitch in pixels.
// The top byte of colour is an alpha: 0 writes the colour; otherwise only the pixel's top byte
// changes, to 255 - (255 - old) * (255 - alpha) / 255. The caller clips: every pixel of the
// segment must lie inside the picture.
void DrawLine(uint32_t* pixels, int pitch, int x1, int y1, int x2, int y2, unsigned long colour);

// Line styles: 1 solid, 2 dashed, 4 dotted, 8 custom (runs from the pattern); others draw solid.
// Draws the line lineWidth times side by side, in the primary properties on the even runs of
// the pattern and the secondary ones on the odd runs; only pixels inside width by height are
// written. pitch is in bytes (its sign is ignored); 15, 16, 24 and 32 bits per pixel.
void StraightLine(uint8_t* bits, long pitch, long bitsPerPixel, long width, long height, long x1, long y1, long x2,
                  long y2, unsigned char lineWidth, const tagPixelProps* primary, const tagPixelProps* secondary,
                  long style, const int32_t* pattern, long patternEntries);
