// The records the bitstream parse fills for everything after it: the picture header, one
// macroblock record per macroblock (raster order) and the packed motion vectors.
#pragma once

#include <cstdint>

namespace vistrel {

enum PictureType : uint32_t {
    PIC_I = 0,
    PIC_P = 1,
    PIC_B = 2,
    // A picture made by the frame-rate upsampler; never produced by the parse.
    PIC_FRU = 3,
};

struct PictureHeader {
    uint32_t picType = PIC_I;
    uint32_t width = 0;
    uint32_t height = 0;
    // 13 bits in the segmented form, 8 in the start-code form.
    uint32_t temporalRef = 0;
    // The resampling block is filled by the decoder instance, never by the header parse.
    uint32_t rprWord0 = 0, rprWord1 = 0, rprWord2 = 0;
    uint32_t rprPresent = 0;
    uint32_t tw8TrailingFlag = 0;
    uint32_t rprWord3 = 0;
    uint32_t rprParams[4] = {};
    uint32_t rprFillMode = 0;
    uint32_t rprFillExtra = 0;
    uint32_t deblockOff = 0;
    uint32_t sizeCode = 0;
    uint8_t quant = 0;
    uint8_t vlcSetOffset = 0;
    // Extension fields, read only under the procedural build's trait.
    uint32_t extPresent = 0;
    uint32_t extFlagA = 0;
    uint32_t extFlagB = 0;
    uint32_t extFlagC = 0;
    uint32_t extDeblockLevel = 0;
};

enum MbEdge : uint8_t {
    MB_EDGE_LEFT = 1,
    MB_EDGE_RIGHT = 2,
    MB_EDGE_TOP = 4,
    MB_EDGE_BOTTOM = 8,
};

enum MbType : uint8_t {
    MB_INTRA = 0,
    MB_INTRA16x16 = 1,
    MB_P16x16 = 2,
    MB_P8x8 = 3,
    MB_B_FORWARD = 4,
    MB_B_BACKWARD = 5,
    MB_SKIP = 6,
    MB_B_DIRECT = 7,
    MB_P16x8 = 8,
    MB_P8x16 = 9,
    MB_B_BIDIR = 10,
    MB_P16x16_DC = 11,
    MB_EXT_P16x16 = 12,
    MB_EXT_P16x8 = 13,
    MB_EXT_P8x8 = 14,
    MB_EXT_B15 = 15,
    MB_EXT_B16 = 16,
    MB_EXT_B17 = 17,
    MB_EXT_B18 = 18,
};

// Motion vectors each macroblock type carries, by MbType.
inline constexpr uint8_t kMbTypeVectorCount[19] = {0, 0, 1, 4, 1, 1, 0, 0, 2, 2, 2, 1, 1, 2, 4, 1, 1, 2, 2};

struct DecoderMBInfo {
    uint8_t edgeFlags = 0;
    uint8_t qp = 0;
    uint8_t mbType = MB_INTRA;
    uint8_t missing = 0;
    uint32_t cbp = 0;
    uint32_t deblockBits = 0;
};
static_assert(sizeof(DecoderMBInfo) == 12);

struct DecoderPackedMotionVector {
    int16_t x = 0;
    int16_t y = 0;
};
static_assert(sizeof(DecoderPackedMotionVector) == 4);

}  // namespace vistrel
