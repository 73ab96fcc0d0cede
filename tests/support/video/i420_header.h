// The bitmap header of an I420 picture of the size. Header-only.
#pragma once

#include <cstdint>

#include "framework/interfaces/site_geometry.h"

namespace video_test {

inline QZBitmapInfoHeader I420Header(int width, int height)
{
    QZBitmapInfoHeader header;
    header.size = 52;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = 12;
    header.compression = 0x30323449;  // "I420"
    header.imageSize = static_cast<uint32_t>(width * height * 3 / 2);
    return header;
}

}  // namespace video_test
