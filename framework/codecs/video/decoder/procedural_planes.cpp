/*
 * Fills picture borders by copying edge samples outward, and packs a padded picture into
 * contiguous output. The field-wise expansion widens every row through the line helper first and
 * then copies whole bordered rows up and down. All border writes land outside the picture, so a
 * plane pointer must sit in a block with room for the border on each side.
 */
#include "framework/codecs/video/decoder/procedural_planes.h"

#include <cstddef>
#include <cstring>

#include "framework/codecs/video/decoder/picture_buffers.h"

namespace vistrel {

void OPT_ExpandPlane(uint8_t* plane, uint32_t width, uint32_t height, uint32_t pitch, uint32_t border)
{
    ExpandPlane(plane, width, height, pitch, border);
}

void ExpandPlanei(uint8_t* plane, uint32_t width, uint32_t height, uint32_t pitch, uint32_t border)
{
    // A single row has no partner of the other parity to copy from, so heights below 2 leave the
    // border untouched.
    if (!plane || width == 0 || height < 2) {
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        ExpandPlaneByLine(plane + size_t(y) * pitch, pitch, 1, border, 2);
        ExpandPlaneByLine(plane + size_t(y) * pitch + width - 1, pitch, 1, border, 3);
    }
    // The copied rows include both side borders, which fills the corners too; this works only
    // because the loop above has already written the sides.
    const size_t rowBytes = width + 2 * border;
    const ptrdiff_t step = ptrdiff_t(pitch);
    // Both arrays are indexed by the parity of the distance. With height 5, row 7 lies 3 below the
    // last row and takes row 3, while row -3 takes row 1.
    uint8_t* rows[2] = {plane - border, plane + step - border};
    uint8_t* lastRows[2] = {plane + (ptrdiff_t(height) - 1) * step - border, plane + (ptrdiff_t(height) - 2) * step - border};
    for (uint32_t i = 1; i <= border; ++i) {
        // Above: an even distance takes row 0, an odd one row 1.
        std::memcpy(plane - border - ptrdiff_t(i) * step, rows[i % 2], rowBytes);
        // Below: an even distance takes the last row, an odd one the row before it.
        std::memcpy(lastRows[0] + ptrdiff_t(i) * step, lastRows[i % 2], rowBytes);
    }
}

void ExpandPlaneByLine(uint8_t* row, uint32_t pitch, uint32_t length, uint32_t count, uint32_t mode)
{
    // Signed, so that mode 0 can step upwards without wrapping.
    const ptrdiff_t step = ptrdiff_t(pitch);
    switch (mode) {
    case 0:
    case 1:
        for (uint32_t i = 1; i <= count; ++i) {
            std::memcpy(row + (mode == 0 ? -1 : 1) * ptrdiff_t(i) * step, row, length);
        }
        break;
    case 2:
        for (uint32_t k = 0; k < length; ++k) {
            uint8_t* r = row + ptrdiff_t(k) * step;
            std::memset(r - count, r[0], count);
        }
        break;
    case 3:
        for (uint32_t k = 0; k < length; ++k) {
            uint8_t* r = row + ptrdiff_t(k) * step;
            std::memset(r + 1, r[0], count);
        }
        break;
    default:
        break;
    }
}

void OPT_C_YUV12ToYUV(const uint8_t* y, const uint8_t* v, const uint8_t* u, uint32_t width, uint32_t height,
                      uint32_t yPitch, uint32_t uvPitch, uint32_t, uint8_t* destination)
{
    for (uint32_t pair = 0; pair < height / 2; ++pair) {
        for (uint32_t k = 0; k < 2; ++k) {
            std::memcpy(destination, y + size_t(2 * pair + k) * yPitch, width);
            destination += width;
        }
    }
    // At height 6 each chroma plane gets one pair of rows, so V starts 2 chroma rows after U.
    if (height < 4) {
        return;
    }
    for (const uint8_t* plane : {u, v}) {
        for (uint32_t pair = 0; pair < height / 4; ++pair) {
            for (uint32_t k = 0; k < 2; ++k) {
                std::memcpy(destination, plane + size_t(2 * pair + k) * uvPitch, width / 2);
                destination += width / 2;
            }
        }
    }
}

}  // namespace vistrel
