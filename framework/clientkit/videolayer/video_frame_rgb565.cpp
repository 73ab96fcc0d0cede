/*
 * Turns queued I420 frames into 5-6-5 pixels with table lookups and integer sums.
 * ConvertQueuedFrameToRGB565 finds the rows through the queued layout and passes each pixel's
 * samples to Pack, which RGB565FromYUV also uses, so both give the same colours.
 */
#include "framework/clientkit/videolayer/video_frame_rgb565.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "framework/clientkit/videolayer/video_frame_layout.h"

namespace {

// Studio-range BT.601, as the decoders give their pictures: luma and chroma contributions in 8-bit units
// with 16 fraction bits, and the 8-bit to 5- and 6-bit roundings.
struct RGB565Tables {
    std::array<int32_t, 256> luma{}, redV{}, greenU{}, greenV{}, blueU{};
    std::array<uint16_t, 256> to5{}, to6{};

    RGB565Tables()
    {
        for (int i = 0; i < 256; ++i) {
            const double centred = i - 128;
            // Luma 16 gives 0 and 235 gives 255 * 65536; values outside that range go below 0 or
            // above 255 and are clamped in ToByte.
            luma[i] = static_cast<int32_t>(std::lround((i - 16) * (255.0 / 219.0) * 65536));
            redV[i] = static_cast<int32_t>(std::lround(1.402 * 255.0 / 224.0 * centred * 65536));
            greenU[i] = static_cast<int32_t>(std::lround(-0.344136 * 255.0 / 224.0 * centred * 65536));
            greenV[i] = static_cast<int32_t>(std::lround(-0.714136 * 255.0 / 224.0 * centred * 65536));
            blueU[i] = static_cast<int32_t>(std::lround(1.772 * 255.0 / 224.0 * centred * 65536));
            // Adding 127 rounds to nearest: 128 becomes 4095 / 255 = 16.
            to5[i] = static_cast<uint16_t>((i * 31 + 127) / 255);
            to6[i] = static_cast<uint16_t>((i * 63 + 127) / 255);
        }
    }
};

const RGB565Tables& Tables()
{
    // Built once, at the first call, and read-only afterwards.
    static const RGB565Tables tables;
    return tables;
}

uint8_t ToByte(int32_t sum)
{
    // Clamping comes before the rounding half is added, so the result stays within 0 to 255.
    return static_cast<uint8_t>((std::clamp(sum, 0, 255 * 65536) + 32768) >> 16);
}

uint16_t Pack(const RGB565Tables& t, uint8_t y, uint8_t u, uint8_t v)
{
    const uint8_t r = ToByte(t.luma[y] + t.redV[v]);
    const uint8_t g = ToByte(t.luma[y] + t.greenU[u] + t.greenV[v]);
    const uint8_t b = ToByte(t.luma[y] + t.blueU[u]);
    return static_cast<uint16_t>(t.to5[r] << 11 | t.to6[g] << 5 | t.to5[b]);
}

}  // namespace

uint16_t RGB565FromYUV(uint8_t y, uint8_t u, uint8_t v)
{
    return Pack(Tables(), y, u, v);
}

bool ConvertQueuedFrameToRGB565(const NSData& frame, uint32_t width, uint32_t height, std::vector<uint16_t>& pixels)
{
    const VideoFrameLayout layout = QueuedVideoFrameLayout(width, height);
    if (frame.size() < layout.size)
        return false;
    const RGB565Tables& tables = Tables();
    const size_t w = width;
    const size_t h = height;
    const size_t chromaWidth = w / 2;
    const size_t chromaHeight = h / 2;
    const bool hasChroma = chromaWidth > 0 && chromaHeight > 0;
    // Resized only after the length check, so a refused frame leaves the caller's pixels alone.
    pixels.resize(w * h);
    for (size_t row = 0; row < h; ++row) {
        const uint8_t* luma = frame.data() + row * layout.lumaPitch;
        const size_t chromaRow = hasChroma ? std::min(row / 2, chromaHeight - 1) : 0;
        const uint8_t* u = frame.data() + layout.uOffset + chromaRow * layout.chromaPitch;
        const uint8_t* v = frame.data() + layout.vOffset + chromaRow * layout.chromaPitch;
        uint16_t* out = pixels.data() + row * w;
        for (size_t col = 0; col < w; ++col) {
            // At width 5 there are 2 chroma samples; column 4 would ask for index 2 and is held at
            // 1.
            const size_t chromaCol = hasChroma ? std::min(col / 2, chromaWidth - 1) : 0;
            // A chroma value of 128 contributes 0 in every table, leaving pure luma.
            out[col] = hasChroma ? Pack(tables, luma[col], u[chromaCol], v[chromaCol]) : Pack(tables, luma[col], 128, 128);
        }
    }
    return true;
}
