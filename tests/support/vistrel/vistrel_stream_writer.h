// Vistrel streams for tests: picture and slice headers of both syntaxes with every field
// settable and every rule breakable, segmented frames with their segment tables, start-code
// buffers with several pictures, simple whole pictures and damage.
//
// Interface for the decoder's tests (bitstream, decoder, entry, and the macroblock layer,
// reconstruction, filters and upsampler that build on them):
//   VistrelBitWriter (vistrel_bit_writer.h)       bits, code words, padding
//   VistrelCoefWriter, writeIntraModes (vistrel_code_writer.h)  CBPs, levels, intra modes
//   writeStartCodePictureHeader / writeStartCodeSliceHeader     start-code form (format 19)
//   writeSegmentedSliceHeader                     segmented form (format 23); the first slice
//                                                 header of a frame is its picture header
//   VistrelSegmentedFrame, assembleFrame          segments -> buffer + table (damage, padding)
//   VistrelSimplePicture, writeSegmentedPicture, writeStartCodePicture
//       I pictures of intra 16x16 DC macroblocks with a chosen DC level, P and B pictures of
//       skipped macroblocks, in one or more slices
//   truncated, withBitFlipped, withZeroRun, allOnes, eightZeroBytes   damage
// Later writers add the reconstruction model, coded I, P and B macroblocks, losses and size
// changes, and the procedural syntax, beside these.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/vistrel/vistrel_bit_writer.h"

namespace vistrel_writer {

// Start-code picture header. TW9/10: two 16-bit 0x5555 words; TW8: the 24-bit value 1.
struct VistrelStartCodePicture {
    bool tw8 = false;
    // 0 = I, 1 = P, 2 = B; typeLength/typeInfo override the type code word.
    uint32_t picType = 0;
    std::optional<uint32_t> typeLength;
    uint32_t typeInfo = 0;
    uint32_t quant = 10;
    uint32_t temporalRef = 0;
    // 176 x 144 unless set; width must be 4w + 4, height 4h.
    bool explicitSize = false;
    uint32_t sizeCode = 0;
    uint32_t width = 176;
    uint32_t height = 144;
    bool heightBit = true;
    uint32_t vlcSetOffset = 0;
    // Rule breakers.
    bool reservedBit = false;
    uint32_t startWord = 0x5555;
    uint32_t tw8Start = 1;
    // Data bits of the information word (at least 15 are needed).
    uint32_t infoBits = 15;
    uint32_t extraInfoBits = 0;
};
void writeStartCodePictureHeader(VistrelBitWriter& writer, const VistrelStartCodePicture& picture);

// Start-code slice start and header (after paddingZeros zero bits).
struct VistrelStartCodeSlice {
    bool tw8 = false;
    uint32_t paddingZeros = 0;
    uint32_t startCode = 0;  // 0: the syntax's own (0x1D1C10 in 24 bits, or 1 in 17 bits)
    uint32_t firstMB = 0;
    uint32_t mbNumberBits = 7;
    uint32_t quant = 10;
    uint32_t vlcSetOffset = 0;
    uint32_t tail = 0;
    // Rule breakers: the bits that must be 1.
    uint32_t leadBit = 1;
    uint32_t markerBit = 1;
    uint32_t longNumberBit = 1;
};
void writeStartCodeSliceHeader(VistrelBitWriter& writer, const VistrelStartCodeSlice& slice);

// Segmented slice header (the first slice's is the picture header).
struct VistrelSegmentedSlice {
    bool tw8 = false;
    uint32_t ptype = 0;  // 0, 1 = I (1: forced key), 2 = P, 3 = B
    uint32_t quant = 10;
    uint32_t deblockOff = 0;
    uint32_t temporalRef = 0;
    uint32_t firstMB = 0;
    uint32_t mbNumberBits = 7;
    // TW9/10 picture size: reuse the previous size (P and B only), else coded.
    bool reusePreviousSize = false;
    uint32_t width = 176;
    uint32_t height = 144;
    // Escape fields written in place of a width or height escape (a too-long sum, say).
    std::optional<std::vector<uint8_t>> widthEscape, heightEscape;
    uint32_t vlcSetOffset = 0;
    // Extension (written only when set; the class build refuses it).
    bool extension = false;
    uint32_t extFlagA = 0, extFlagB = 0, extFlagC = 0;
    std::optional<uint32_t> extDeblockLevel;
    // TW8: resampling index (rprBits bits), trailing flag, ignored bit.
    uint32_t rprBits = 0;
    uint32_t rprIndex = 0;
    uint32_t trailingFlag = 0;
    uint32_t ignoredBit = 0;
    // Rule breakers: the bits that must be 0 (TW8: the 3 leading bits).
    uint32_t leadBits = 0;
    uint32_t zeroBitA = 0;
    uint32_t zeroBitB = 0;
};
void writeSegmentedSliceHeader(VistrelBitWriter& writer, const VistrelSegmentedSlice& slice);
// mbNumberBits for a picture size.
uint32_t vistrelMbNumberBits(uint32_t width, uint32_t height);
// Bits of the TW8 resampling index for a size table of count entries (at most 8).
uint32_t vistrelResamplingIndexBits(uint32_t count);

struct VistrelSegmentEntry {
    uint32_t isValid = 1;
    uint32_t offset = 0;
};

struct VistrelSegmentedFrame {
    Bytes data;
    std::vector<VistrelSegmentEntry> segments;
};

struct VistrelSegment {
    Bytes bytes;
    bool valid = true;
    // Bytes of damage written in place of the segment (it keeps its entry).
    bool garbage = false;
};
// Concatenates the segments, one table entry per segment.
VistrelSegmentedFrame assembleFrame(const std::vector<VistrelSegment>& segments);

struct VistrelSimplePicture {
    bool tw8 = false;
    uint32_t picType = 0;  // 0 I, 1 P, 2 B
    uint32_t width = 176;
    uint32_t height = 144;
    uint32_t temporalRef = 0;
    uint32_t quant = 10;
    // The luma DC level of every intra 16x16 macroblock.
    int32_t dcLevel = 4;
    uint32_t slices = 1;
    // Segmented form: 1 = forced key state on I pictures.
    bool forcedKey = false;
    // Segmented form: slices whose segment arrives damaged.
    std::vector<uint32_t> damagedSlices;
    // TW8 segmented: resampling index and its width (0: no table).
    uint32_t rprBits = 0;
    uint32_t rprIndex = 0;
};
// Each slice is one segment.
VistrelSegmentedFrame writeSegmentedPicture(const VistrelSimplePicture& picture);
Bytes writeStartCodePicture(const VistrelSimplePicture& picture);
// The slice data (macroblocks) of a simple picture's macroblocks first..last-1.
void writeSimpleMacroblocks(VistrelBitWriter& writer, const VistrelSimplePicture& picture, uint32_t first,
                            uint32_t last);

// Damage.
Bytes truncated(const Bytes& data, size_t size);
Bytes withBitFlipped(const Bytes& data, uint64_t bit);
Bytes withZeroRun(const Bytes& data, size_t offset, size_t count);
Bytes allOnes(size_t size);
Bytes eightZeroBytes();
Bytes concatenate(const std::vector<Bytes>& parts);

}  // namespace vistrel_writer
