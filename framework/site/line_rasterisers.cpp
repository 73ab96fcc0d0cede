/*
 * Draws straight lines in two independent ways that share no state. DrawLine splits a line into
 * runs along its longer axis and writes 32-bit pixels without clipping. StraightLine clips every
 * pixel, picks one of two colours from a repeating run pattern, and writes 15, 16, 24 or 32 bits
 * per pixel, repeating the line side by side for its width.
 */
#include "framework/site/line_rasterisers.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// A colour with zero alpha replaces the whole pixel. Any other colour leaves the pixel's lower 24
// bits alone and only raises its top byte.
inline void PlotBorderPixel(uint32_t* pixel, uint32_t colour)
{
    const uint32_t alpha = colour >> 24;
    if (alpha == 0) {
        *pixel = colour;
        return;
    }
    const uint32_t old = *pixel >> 24;
    // Multiplies the two remaining transparencies: old 128 and alpha 128 give 127 * 127 / 255 =
    // 63, so the new value is 192. The result never falls below the old one.
    const uint32_t top = 255 - ((255 - old) * (255 - alpha)) / 255;
    *pixel = (*pixel & 0x00FFFFFFu) | (top << 24);
}

// A run of count pixels from p, step apart.
inline void BorderRun(uint32_t*& p, int count, int step, uint32_t colour)
{
    // The pointer is passed by reference and ends one step past the last pixel; the slice code in
    // DrawLine counts on that.
    for (int i = 0; i < count; ++i) {
        PlotBorderPixel(p, colour);
        p += step;
    }
}

}  // namespace

// The pitch counts pixels rather than bytes, because it is added to a uint32_t pointer. Nothing is
// clipped, so both end points must lie inside the picture.
void DrawLine(uint32_t* pixels, int pitch, int x1, int y1, int x2, int y2, unsigned long colour)
{
    // Ordering the ends by y makes dy non-negative, so only the x direction can vary below.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const uint32_t c = static_cast<uint32_t>(colour);
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int sx = dx < 0 ? -1 : 1;
    const int adx = std::abs(dx);
    uint32_t* p = pixels + static_cast<long>(y1) * pitch + x1;
    if (dx == 0) {
        // The extra pixel covers both end points.
        BorderRun(p, dy + 1, pitch, c);
        return;
    }
    if (dy == 0) {
        BorderRun(p, adx + 1, sx, c);
        return;
    }
    // Exact diagonals leave here, as flat and upright lines did above. The slices below can
    // therefore divide by minor, which is at least 1, and whole is at least 1 too.
    if (adx == dy) {
        BorderRun(p, adx + 1, pitch + sx, c);
        return;
    }
    // Run-length slices: whole runs along the major axis, one minor step between them.
    const bool xMajor = adx > dy;
    const int major = xMajor ? adx : dy;
    const int minor = xMajor ? dy : adx;
    const int runStep = xMajor ? sx : pitch;
    const int sliceStep = xMajor ? pitch : sx;
    const int whole = major / minor;
    const int rem = major % minor;
    const int adjUp = 2 * rem;
    const int adjDown = 2 * minor;
    // The first and last runs share one slice between them, so the error starts half a slice in.
    // For (0,0) to (7,2), whole is 3, rem is 1 and error starts at 1 - 4 + 2 = -1. The single
    // middle step raises it to 1, giving a run of 4, and the runs 2 + 4 + 2 cover all 8 pixels.
    int error = rem - 2 * minor + ((whole & 1) ? minor : 0);
    const int lastRun = whole / 2 + 1;
    const int firstRun = (rem == 0 && (whole & 1) == 0) ? lastRun - 1 : lastRun;
    BorderRun(p, firstRun, runStep, c);
    // BorderRun stopped one step too far. This goes back to the last pixel and across to the next
    // slice; the runStep added before the next run then makes the join diagonal.
    p += sliceStep - runStep;
    for (int i = 0; i < minor - 1; ++i) {
        error += adjUp;
        int run = whole;
        if (error > 0) {
            ++run;
            error -= adjDown;
        }
        p += runStep;
        BorderRun(p, run, runStep, c);
        p += sliceStep - runStep;
    }
    p += runStep;
    BorderRun(p, lastRun, runStep, c);
}

namespace {

const int32_t kSolidPattern[] = {2, 0};
const int32_t kDashedPattern[] = {16, 8};
const int32_t kDottedPattern[] = {2, 2};

// Writes one pixel in the picture's format, little-endian.
inline void WriteLinePixel(uint8_t* at, int8_t bitsPerPixel, const tagPixelProps& props)
{
    // Channels lose their low bits to fit: pure red becomes 0x7C00 at 15 bits and 0xF800 at 16.
    // Other depths write nothing.
    switch (bitsPerPixel) {
    case 15: {
        const unsigned v = ((props.red >> 3) << 10) | ((props.green >> 3) << 5) | (props.blue >> 3);
        at[0] = static_cast<uint8_t>(v);
        at[1] = static_cast<uint8_t>(v >> 8);
        break;
    }
    case 16: {
        const unsigned v = ((props.red >> 3) << 11) | ((props.green >> 2) << 5) | (props.blue >> 3);
        at[0] = static_cast<uint8_t>(v);
        at[1] = static_cast<uint8_t>(v >> 8);
        break;
    }
    case 24:
        at[0] = props.blue;
        at[1] = props.green;
        at[2] = props.red;
        break;
    case 32:
        at[0] = props.blue;
        at[1] = props.green;
        at[2] = props.red;
        at[3] = 0;
        break;
    default:
        break;
    }
}

// The runs are borrowed, so a custom pattern must stay alive while the line is drawn.
struct LinePattern {
    const int32_t* runs;
    long count;
    long total;

    // Primary on even runs, secondary on odd ones; primary past the end.
    bool Secondary(long position) const
    {
        // With runs of 16 and 8, position 15 falls in run 0 and is primary, while 16 falls in run
        // 1 and is secondary. A run of length zero is never chosen, which keeps the solid pattern
        // all primary.
        long sum = 0;
        for (long j = 0; j < count; ++j) {
            sum += runs[j];
            if (sum > position)
                return (j % 2) == 1;
        }
        return false;
    }
};

LinePattern PatternFor(long style, const int32_t* custom, long customCount)
{
    const int32_t* runs = kSolidPattern;
    long count = 2;
    if (style == 2) {
        runs = kDashedPattern;
    } else if (style == 4) {
        runs = kDottedPattern;
    } else if (style == 8) {
        runs = custom;
        // A null pattern leaves the total at zero, and the line is then drawn wholly in the
        // primary colour.
        count = custom ? customCount : 0;
    }
    long total = 0;
    for (long j = 0; j < count; ++j)
        total += runs[j];
    return {runs, count, total};
}

}  // namespace

void StraightLine(uint8_t* bits, long pitch, long bitsPerPixel, long width, long height, long x1, long y1, long x2,
                  long y2, unsigned char lineWidth, const tagPixelProps* primary, const tagPixelProps* secondary,
                  long style, const int32_t* pattern, long patternEntries)
{
    if (!bits || lineWidth == 0)
        return;
    const int8_t bpp = static_cast<int8_t>(bitsPerPixel & 0xFF);
    // 15-bit pixels take two bytes like 16-bit ones.
    const long bytes = (bpp + 7) / 8;
    // Only the size of the pitch counts, so rows are addressed upward from bits even when it is
    // negative.
    const long rowBytes = std::labs(pitch);
    const LinePattern runs = PatternFor(style, pattern, patternEntries);
    const tagPixelProps none{};
    auto plot = [&](long x, long y, long position) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        // The test on total also prevents a remainder by zero.
        const bool second = runs.total > 0 && runs.Secondary(position % runs.total);
        const tagPixelProps* props = second ? secondary : primary;
        // A missing colour acts as a disabled one, so a null secondary leaves gaps in a dashed
        // line.
        if (!props)
            props = &none;
        if (props->enabled)
            WriteLinePixel(bits + y * rowBytes + x * bytes, bpp, *props);
    };
    // Decided once, since each pass moves both ends equally and keeps the slope. Wide lines
    // thicken downward, all others, exact diagonals included, to the right.
    const bool wide = std::labs(x2 - x1) > std::labs(y2 - y1);
    for (unsigned pass = 0; pass < lineWidth; ++pass) {
        const long dx = x2 - x1;
        const long dy = y2 - y1;
        const long adx = std::labs(dx);
        const long ady = std::labs(dy);
        const long xStep = dx < 0 ? -bytes : bytes;
        const long yStep = dy < 0 ? -rowBytes : rowBytes;
        // Draws the start pixel, and the loops begin at 1. A line of zero length is just this
        // pixel, and the pattern restarts with each pass.
        plot(x1, y1, 0);
        if (adx > ady) {
            // The row step is the integer quotient, so such lines stay on the start row.
            const float s = static_cast<float>((ady / adx) * yStep);
            float offset = static_cast<float>(y1 * rowBytes) + 0.5f;
            for (long k = 1; k <= adx; ++k) {
                offset += s;
                const long row = static_cast<long>(offset);
                const long x = x1 + (xStep < 0 ? -k : k);
                if (row >= 0 && rowBytes > 0)
                    plot(x, row / rowBytes, k);
            }
        } else if (ady > 0) {
            // Equal lengths also come here: with 6 by 6 at 24 bits the quotient is 1 and s is 3
            // bytes, one pixel per row. A shorter x distance gives 0 and keeps the column.
            const float s = static_cast<float>((adx / ady) * xStep);
            float offset = static_cast<float>(x1 * bytes) + 0.5f;
            for (long k = 1; k <= ady; ++k) {
                offset += s;
                const long column = static_cast<long>(offset);
                const long y = y1 + (yStep < 0 ? -k : k);
                if (offset >= 0 && bytes > 0)
                    plot(column / bytes, y, k);
            }
        }
        if (wide) {
            ++y1;
            ++y2;
        } else {
            ++x1;
            ++x2;
        }
    }
}
