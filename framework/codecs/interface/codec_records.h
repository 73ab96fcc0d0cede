// The records that cross the flat codec interface: format headers (QZ_MOF and the video and
// picture formats behind it), the stream-open record and the frame record with its segments.
// In-memory records are host order and packed on 2-byte boundaries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/unknown.h"

// A four-character code with its first character in the most significant byte.
constexpr uint32_t QZFourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

inline constexpr uint32_t kQZTagVIDO = QZFourCC("VIDO");
inline constexpr uint32_t kQZTagIMGB = QZFourCC("IMGB");
inline constexpr uint32_t kQZTagIMAG = QZFourCC("IMAG");
inline constexpr uint32_t kQZTagYUV2 = QZFourCC("YUV2");
inline constexpr uint32_t kQZTagTW10 = QZFourCC("TW10");
inline constexpr uint32_t kQZTagTW20 = QZFourCC("TW20");
inline constexpr uint32_t kQZTagTW30 = QZFourCC("TW30");
inline constexpr uint32_t kQZTagTW40 = QZFourCC("TW40");
inline constexpr uint32_t kQZTagTWTR = QZFourCC("TWTR");
inline constexpr uint32_t kQZTagTWT2 = QZFourCC("TWT2");

#pragma pack(push, 2)
struct QZ_MOF {
    uint32_t length;
    uint32_t tag;
    uint32_t subTag;
};

struct QZVideoFormat {
    QZ_MOF header;
    uint16_t width;
    uint16_t height;
    uint16_t bitCount;
    uint16_t padWidth;
    uint16_t padHeight;
    uint32_t framesPerSecond;  // 16.16
    // Codec data follows up to header.length.
};

struct QZImageFormat {
    QZ_MOF header;
    uint16_t width;
    uint16_t height;
    uint16_t bitCount;
    uint16_t padWidth;
    uint16_t padHeight;
    uint16_t extraWidth;
    uint16_t extraHeight;
};
#pragma pack(pop)

static_assert(sizeof(QZVideoFormat) == 26);
static_assert(sizeof(QZImageFormat) == 26);

// Bytes of one picture of an image format (rows padded to 32 bits), in 64 bits.
inline uint64_t QZImageFormatSize(const QZImageFormat& format)
{
    const uint64_t rowBits = uint64_t(format.width + format.padWidth + format.extraWidth) * format.bitCount;
    return (rowBits + 31) / 32 * 4 * uint64_t(format.height + format.padHeight + format.extraHeight);
}

struct QZCODEC_INIT {
    QZ_MOF* inputFormat = nullptr;
    QZ_MOF* outputFormat = nullptr;
    IQZ20MemoryAllocator* inputAllocator = nullptr;
    // The framework context of the stream's renderer.
    IUnknown* context = nullptr;
};

struct QZCODEC_SEGMENT {
    uint32_t isValid;
    uint32_t offset;
};

// One frame, in or out: the header and segmentCount segment records in one block.
struct QZCODEC_DATA {
    uint32_t length;
    uint8_t* data;
    uint32_t timestamp;
    uint16_t sequence;
    uint16_t flags;
    uint32_t lastPacket;
    uint32_t segmentCount;
    QZCODEC_SEGMENT segments[1];
};

// Frame flags.
inline constexpr uint16_t kQZFrameDecoded = 0x0001;
inline constexpr uint16_t kQZFrameKey = 0x0002;
inline constexpr uint16_t kQZFrameMessage3 = 0x0010;
inline constexpr uint16_t kQZFramePostFiltered = 0x0020;
inline constexpr uint16_t kQZFrameSizeAttached = 0x0100;

// A zeroed frame record with room for segmentCount segments (at least one); null when memory
// cannot be had. Freed with QZCodecDataFree (which leaves data alone).
QZCODEC_DATA* QZCodecDataAlloc(uint32_t segmentCount);
void QZCodecDataFree(QZCODEC_DATA* record);
// Bytes of header and segments, as a callee copies them.
inline size_t QZCodecDataRecordSize(uint32_t segmentCount)
{
    return offsetof(QZCODEC_DATA, segments) + sizeof(QZCODEC_SEGMENT) * segmentCount;
}
