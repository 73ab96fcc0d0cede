// The codec records as the Windows Media video codecs use them: the input format of a video
// stream (the ASF type-specific data behind a 12-byte head), the image format with its four
// paddings, and the image description that a decoded frame record carries after its first
// segment when its flags say so.
#pragma once

#include <cstdint>

#include "framework/codecs/interface/codec_records.h"

inline constexpr uint32_t kQZTagNTVE = QZFourCC("NTVE");
inline constexpr uint32_t kQZTagWMV8 = QZFourCC("wmv8");
inline constexpr uint32_t kQZTagWMV9 = QZFourCC("wmv9");
inline constexpr uint32_t kQZTagRGB3 = QZFourCC("RGB3");
inline constexpr uint32_t kQZTagYUY2 = QZFourCC("YUY2");
// The picture FourCCs as bitmap headers hold them.
inline constexpr uint32_t kWMFourCC_I420 = 0x30323449;
inline constexpr uint32_t kWMFourCC_YUY2 = 0x32595559;

// Frame record flags: height and width follow the first segment, and bit count and FourCC.
inline constexpr uint16_t kQZFrameHasSize = 0x0100;
inline constexpr uint16_t kQZFrameHasPixelFormat = 0x0400;
inline constexpr uint16_t kQZFrameDescribesImage = kQZFrameHasSize | kQZFrameHasPixelFormat;

#pragma pack(push, 2)
// An image format; with the tag IMGB the four words after the bit count are the paddings
// left, top, right and bottom, with another image tag the first two are the extra width and
// height.
struct QZWMImageFormat {
    QZ_MOF header;
    uint16_t width;
    uint16_t height;
    uint16_t bitCount;
    uint16_t padding[4];
};
#pragma pack(pop)

static_assert(sizeof(QZ_MOF) == 12);
static_assert(sizeof(QZWMImageFormat) == 26);
static_assert(sizeof(QZCODEC_SEGMENT) == 8);

// The image description of a frame record with three segments.
struct QZWMFrameImageInfo {
    uint32_t height;
    uint32_t width;
    uint32_t bitCount;
    uint32_t fourCC;
};

inline QZWMFrameImageInfo* FrameImageInfo(QZCODEC_DATA* pRecord)
{
    return reinterpret_cast<QZWMFrameImageInfo*>(&pRecord->segments[1]);
}
