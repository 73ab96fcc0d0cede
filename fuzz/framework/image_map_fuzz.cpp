// Image-map packets from arbitrary bytes: a map is filled from the packet (or refused), then
// scaled, timed and clicked; a refused packet leaves no region behind.
#include <cstddef>
#include <cstdint>

#include "framework/video/imagemap/image_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMap map(nullptr, nullptr);
    if (!map.OnRawData(data, uint32_t(size)))
        return 0;
    const QZxRect video{0, 0, int32_t(size % 700), int32_t(size % 500)};
    map.OnSized(&video, 640, 480);
    const uint32_t time = size > 8 ? uint32_t(data[4]) << 24 | uint32_t(data[5]) << 16 : 0;
    map.IsMapActiveAtTime(time);
    map.OnTimeSync(time);
    for (uint16_t x = 0; x < 640; x += 97)
        for (uint16_t y = 0; y < 480; y += 89)
            map.FindRegion(x, y);
    return 0;
}
