/*
 * Builds test bitstreams in two layouts: a continuous stream with start codes, and separate
 * segments listed with their offsets. The header writers put fields out in syntax order and take
 * raw values, so a caller can also produce unusual headers. The picture writers fill those headers
 * from a simple description, divide the macroblocks among the slices, and write minimal macroblock
 * data after each header. Small helpers at the end return altered copies of finished data.
 */
#include "tests/support/vistrel/vistrel_stream_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "tests/support/vistrel/vistrel_code_writer.h"

namespace vistrel_writer {

void writeStartCodePictureHeader(VistrelBitWriter& writer, const VistrelStartCodePicture& picture)
{
    if (picture.tw8) {
        writer.bits(picture.tw8Start, 24);
    } else {
        writer.bits(picture.startWord, 16).bits(0x5555, 16);
    }
    // Bit 0 is the reserved bit, bit 1 the explicit size, bits 2 to 6 the quantiser and bits 7 to
    // 14 the temporal reference. Explicit size, quant 8 and reference 3 give 2 + 32 + 384 = 418.
    uint32_t info = (picture.reservedBit ? 1u : 0u) | (picture.explicitSize ? 2u : 0u) | ((picture.quant & 31) << 2) |
                    ((picture.temporalRef & 255) << 7);
    const uint32_t dataBits = picture.infoBits + picture.extraInfoBits;
    // Drops the fields that do not fit in dataBits. The test for 32 is needed because shifting a
    // 32-bit value by 32 is undefined.
    info &= dataBits >= 32 ? 0xFFFFFFFFu : (1u << dataBits) - 1;
    writer.codeWord(info, dataBits);
    if (picture.typeLength) {
        // A code word of length L carries (L - 1) / 2 data bits, so 1, 3 and 5 give the 0, 1 and 2
        // used for the picture types below.
        writer.codeWord(picture.typeInfo, (*picture.typeLength - 1) / 2);
    } else if (picture.picType == 1) {
        writer.codeWord(0, 0);
    } else if (picture.picType == 0) {
        writer.codeWord(1, 1);
    } else {
        writer.codeWord(0, 2);
    }
    if (picture.explicitSize) {
        // Sizes are stored in units of 4, with width less one unit: 176 is written as 43 and a
        // height of 144 as 36. A width below 4 would wrap around.
        writer.bits(picture.sizeCode, 4).bits((picture.width - 4) / 4, 9).bit(picture.heightBit ? 1 : 0);
        if (picture.heightBit) {
            writer.bits(picture.height / 4, 9);
        }
    }
    if (!picture.tw8) {
        writer.bits(picture.vlcSetOffset, 2);
    }
}

void writeStartCodeSliceHeader(VistrelBitWriter& writer, const VistrelStartCodeSlice& slice)
{
    // The caller works out this padding; nothing here aligns the start code.
    writer.zeros(slice.paddingZeros);
    if (slice.tw8) {
        // A startCode of 0 selects the default, here sixteen zeros and a one.
        writer.bits(slice.startCode ? slice.startCode : 1, 17);
    } else {
        writer.bits(slice.startCode ? slice.startCode : 0x1D1C10, 24);
    }
    writer.bit(slice.leadBit).bits(slice.firstMB, slice.mbNumberBits);
    // Macroblock numbers of 12 bits or more are followed by one extra bit. Of the widths
    // vistrelMbNumberBits returns, that concerns 13 and 14.
    if (slice.mbNumberBits >= 12) {
        writer.bit(slice.longNumberBit);
    }
    writer.bits(slice.quant, 5);
    if (!slice.tw8) {
        writer.bits(slice.vlcSetOffset, 2);
    }
    writer.bit(slice.markerBit).bits(slice.tail, 2);
}

namespace {

// Writes a value as bytes that add up to it, ended by the first byte below 255: 300 becomes 255,
// 45, and 255 becomes 255, 0. The final byte is needed even when it is 0.
void writeEscape(VistrelBitWriter& writer, uint32_t value)
{
    while (value >= 255) {
        writer.bits(255, 8);
        value -= 255;
    }
    writer.bits(value, 8);
}

void writeEscapeFields(VistrelBitWriter& writer, const std::optional<std::vector<uint8_t>>& fields, uint32_t size)
{
    // Given fields are written as they are, without adding an ending byte; size is then ignored.
    if (fields) {
        for (uint8_t f : *fields) {
            writer.bits(f, 8);
        }
    } else {
        writeEscape(writer, size / 4);
    }
}

void writePictureSize(VistrelBitWriter& writer, const VistrelSegmentedSlice& slice)
{
    // Only these two picture types carry the reuse bit, and setting it ends the size fields.
    if (slice.ptype == 2 || slice.ptype == 3) {
        writer.bit(slice.reusePreviousSize ? 1 : 0);
        if (slice.reusePreviousSize) {
            return;
        }
    }
    constexpr std::array<uint32_t, 7> kWidths = {160, 176, 240, 320, 352, 640, 704};
    const auto width = std::find(kWidths.begin(), kWidths.end(), slice.width);
    // Codes 0 to 6 name a listed width and 7 announces an escape in units of 4, so 1280 becomes
    // 320, written as 255, 65. A widthEscape forces the escape even for a listed width.
    if (width != kWidths.end() && !slice.widthEscape) {
        writer.bits(static_cast<uint32_t>(width - kWidths.begin()), 3);
    } else {
        writer.bits(7, 3);
        writeEscapeFields(writer, slice.widthEscape, slice.width);
    }
    constexpr std::array<uint32_t, 6> kHeights = {120, 132, 144, 240, 288, 480};
    const auto height = std::find(kHeights.begin(), kHeights.end(), slice.height);
    // Tested first so that it overrides the listed heights. Code 6 is followed by a bit choosing
    // 180 or 360, and code 7 by a bit that is 0 for 576 and 1 for an escape.
    if (slice.heightEscape) {
        writer.bits(7, 3).bit(1);
        writeEscapeFields(writer, slice.heightEscape, slice.height);
    } else if (height != kHeights.end()) {
        writer.bits(static_cast<uint32_t>(height - kHeights.begin()), 3);
    } else if (slice.height == 180 || slice.height == 360) {
        writer.bits(6, 3).bit(slice.height == 360);
    } else if (slice.height == 576) {
        writer.bits(7, 3).bit(0);
    } else {
        writer.bits(7, 3).bit(1);
        writeEscape(writer, slice.height / 4);
    }
}

}  // namespace

void writeSegmentedSliceHeader(VistrelBitWriter& writer, const VistrelSegmentedSlice& slice)
{
    // The TW8 layout has no size fields; it may carry a resampling index instead, and its
    // macroblock number is followed by a flag.
    if (slice.tw8) {
        writer.bits(slice.leadBits, 3).bits(slice.ptype, 2).bit(slice.ignoredBit).bits(slice.quant, 5);
        writer.bit(slice.deblockOff).bits(slice.temporalRef, 13);
        if (slice.rprBits > 0) {
            writer.bits(slice.rprIndex, slice.rprBits);
        }
        writer.bits(slice.firstMB, slice.mbNumberBits).bit(slice.trailingFlag);
        return;
    }
    writer.bit(slice.leadBits).bits(slice.ptype, 2).bits(slice.quant, 5).bit(slice.zeroBitA);
    if (slice.extension) {
        writer.bit(1).bit(slice.extFlagA).bit(slice.extFlagB).bit(slice.extFlagC).bit(0);
        writer.bit(slice.extDeblockLevel ? 1 : 0);
        if (slice.extDeblockLevel) {
            // Two bits hold the level less 2, so only levels 2 to 5 can be expressed.
            writer.bits(*slice.extDeblockLevel - 2, 2);
        }
    } else {
        writer.bit(slice.zeroBitB);
    }
    writer.bits(slice.vlcSetOffset, 2).bit(slice.deblockOff).bits(slice.temporalRef, 13);
    writePictureSize(writer, slice);
    writer.bits(slice.firstMB, slice.mbNumberBits);
}

// Bits needed to index count entries, with at least one bit when there is an entry: 0 gives 0, 1
// and 2 give 1, 3 gives 2 and 5 gives 3.
uint32_t vistrelResamplingIndexBits(uint32_t count)
{
    uint32_t bits = count > 0 ? 1 : 0;
    while ((1u << bits) < count) {
        ++bits;
    }
    return bits;
}

uint32_t vistrelMbNumberBits(uint32_t width, uint32_t height)
{
    const uint32_t count = ((width + 15) / 16) * ((height + 15) / 16);
    // The limits apply to the highest macroblock number, not the count. A size of 176x144 has 99
    // macroblocks, so the last is 98 and takes 7 bits. An empty picture is treated as last = 0 to
    // keep the subtraction from wrapping.
    const uint32_t last = count == 0 ? 0 : count - 1;
    constexpr uint32_t kLimits[5] = {47, 98, 395, 1583, 6335};
    constexpr uint32_t kBits[5] = {6, 7, 9, 11, 13};
    for (int i = 0; i < 5; ++i) {
        if (last <= kLimits[i]) {
            return kBits[i];
        }
    }
    return 14;
}

VistrelSegmentedFrame assembleFrame(const std::vector<VistrelSegment>& segments)
{
    VistrelSegmentedFrame frame;
    for (const VistrelSegment& segment : segments) {
        // The offset must be taken before the segment's bytes are appended, as it marks where they
        // begin.
        frame.segments.push_back({segment.valid ? 1u : 0u, static_cast<uint32_t>(frame.data.size())});
        if (segment.garbage) {
            for (size_t i = 0; i < segment.bytes.size(); ++i) {
                // A fixed pattern of the same length replaces the data, so later offsets do not
                // move and each run gives the same bytes.
                frame.data.push_back(static_cast<uint8_t>(0xA5 ^ (i * 37)));
            }
        } else {
            frame.data.insert(frame.data.end(), segment.bytes.begin(), segment.bytes.end());
        }
    }
    return frame;
}

// Covers macroblocks first up to but not including last. For picture types other than 0, TW8
// writes one code per macroblock, while the other syntax writes a single value of one more than
// the number covered: 99 macroblocks give 100.
void writeSimpleMacroblocks(VistrelBitWriter& writer, const VistrelSimplePicture& picture, uint32_t first,
                            uint32_t last)
{
    if (picture.picType != 0) {
        if (picture.tw8) {
            for (uint32_t mb = first; mb < last; ++mb) {
                writer.codeNumber(0);
            }
        } else if (last > first) {
            writer.codeValue(last - first + 1);
        }
        return;
    }
    const VistrelCoefWriter coefficients;
    std::array<int32_t, 16> dc{};
    // Only the first DC level is set, and each macroblock in the range gets the same data.
    dc[0] = picture.dcLevel;
    for (uint32_t mb = first; mb < last; ++mb) {
        writer.bit(1);       // intra 16x16
        writer.bits(0, 2);   // DC prediction
        coefficients.writeCbp(writer, 2, picture.quant, 0);
        coefficients.writeBlock(writer, 3, false, picture.quant, dc);
    }
}

namespace {

uint32_t macroblockCount(const VistrelSimplePicture& picture)
{
    return ((picture.width + 15) / 16) * ((picture.height + 15) / 16);
}

}  // namespace

VistrelSegmentedFrame writeSegmentedPicture(const VistrelSimplePicture& picture)
{
    const uint32_t count = macroblockCount(picture);
    // At least one slice and no more than one per macroblock, so a slice is empty only when the
    // picture has no macroblocks.
    const uint32_t slices = std::max<uint32_t>(1, std::min(picture.slices, count));
    std::vector<VistrelSegment> segments;
    for (uint32_t s = 0; s < slices; ++s) {
        // Multiplying before dividing spreads the remainder and leaves no gaps: 99 macroblocks in
        // 2 slices give 0 to 48 and 49 to 98.
        const uint32_t first = s * count / slices, last = (s + 1) * count / slices;
        VistrelSegmentedSlice slice;
        slice.tw8 = picture.tw8;
        // Picture type 0 becomes 0, or 1 for a forced key; types 1 and 2 become 2 and 3, the
        // values for which writePictureSize adds the reuse bit.
        slice.ptype = picture.picType == 0 ? (picture.forcedKey ? 1 : 0) : picture.picType + 1;
        slice.quant = picture.quant;
        slice.temporalRef = picture.temporalRef;
        slice.firstMB = first;
        slice.mbNumberBits = vistrelMbNumberBits(picture.width, picture.height);
        slice.width = picture.width;
        slice.height = picture.height;
        slice.rprBits = picture.rprBits;
        slice.rprIndex = picture.rprIndex;
        // A new writer for each slice makes it start on a byte boundary, as segment offsets count
        // bytes.
        VistrelBitWriter writer;
        writeSegmentedSliceHeader(writer, slice);
        writeSimpleMacroblocks(writer, picture, first, last);
        writer.alignWithZeros();
        const bool damaged =
            std::find(picture.damagedSlices.begin(), picture.damagedSlices.end(), s) != picture.damagedSlices.end();
        // A damaged slice is both marked invalid and replaced by the pattern, keeping its length.
        segments.push_back({writer.bytes(), !damaged, damaged});
    }
    return assembleFrame(segments);
}

Bytes writeStartCodePicture(const VistrelSimplePicture& picture)
{
    const uint32_t count = macroblockCount(picture);
    const uint32_t slices = std::max<uint32_t>(1, std::min(picture.slices, count));
    VistrelBitWriter writer;
    VistrelStartCodePicture header;
    header.tw8 = picture.tw8;
    header.picType = picture.picType;
    header.quant = picture.quant;
    header.temporalRef = picture.temporalRef;
    // The size is left out for 176x144, the one size treated as implied.
    header.explicitSize = picture.width != 176 || picture.height != 144;
    header.width = picture.width;
    header.height = picture.height;
    writeStartCodePictureHeader(writer, header);
    for (uint32_t s = 0; s < slices; ++s) {
        const uint32_t first = s * count / slices, last = (s + 1) * count / slices;
        // The first slice follows the picture header directly and gets no slice header of its own.
        if (s > 0) {
            VistrelStartCodeSlice slice;
            slice.tw8 = picture.tw8;
            // Zeros up to the next byte boundary: 13 bits written give 3, and 16 give 0 because of
            // the final mask.
            slice.paddingZeros = static_cast<uint32_t>((8 - (writer.bitCount() & 7)) & 7);
            slice.firstMB = first;
            slice.mbNumberBits = vistrelMbNumberBits(picture.width, picture.height);
            slice.quant = picture.quant;
            writeStartCodeSliceHeader(writer, slice);
        }
        writeSimpleMacroblocks(writer, picture, first, last);
    }
    writer.alignWithZeros();
    return writer.bytes();
}

// A size beyond the data returns a full copy.
Bytes truncated(const Bytes& data, size_t size) { return Bytes(data.begin(), data.begin() + std::min(size, data.size())); }

Bytes withBitFlipped(const Bytes& data, uint64_t bit)
{
    Bytes out = data;
    if (bit / 8 < out.size()) {
        // Bit 0 is the top bit of the first byte, so bit 10 flips 0x20 in byte 1. A bit past the
        // end changes nothing.
        out[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
    return out;
}

Bytes withZeroRun(const Bytes& data, size_t offset, size_t count)
{
    Bytes out = data;
    // The run is cut at the end of the data, and an offset past the end leaves the copy as it was.
    for (size_t i = offset; i < std::min(out.size(), offset + count); ++i) {
        out[i] = 0;
    }
    return out;
}

Bytes allOnes(size_t size) { return Bytes(size, 0xFF); }

Bytes eightZeroBytes() { return Bytes(8, 0); }

Bytes concatenate(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace vistrel_writer
