/*
 * Builds picture and slice headers bit by bit with the stream writer, parses them with CVistrelBs
 * and compares the results and fields. Readers made with 19 get the start-code form, those made
 * with 23 the segmented form, and both have TW8 variants with their own methods. A picture header
 * succeeds with 0, whereas GetSSC and the slice header calls succeed with 1. Data goes in through
 * InitDecClumpedFrames before the picture header is read, and slice headers depend on the picture
 * size and fields known by then. Some tests keep one reader over several pictures because the
 * carried state is what they check.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/codecs/video/bitstream/vistrel_bs.h"
#include "tests/support/vistrel/vistrel_stream_writer.h"

namespace vistrel {
namespace {

using namespace vistrel_writer;

// Holds the bytes next to the reader that gets a pointer to them, so they live as long as it does.
// Members are initialised in the order they are declared, so bytes and status must stay above
// reader.
struct HeaderReaderRig {
    std::vector<uint8_t> bytes;
    int status = 0;
    CVistrelBs reader;

    HeaderReaderRig(int32_t fid, const VistrelBitWriter& writer, VistrelBuildTraits traits = kClassBuild)
        : bytes(writer.bytes()), reader(fid, status, traits)
    {
        reader.InitDecClumpedFrames(bytes.data(), uint32_t(bytes.size()));
    }
    // Feeds another picture to the same reader, so whatever it kept from the last one still
    // applies. The pointer is handed over again because the assignment may move the storage.
    void next(const VistrelBitWriter& writer)
    {
        bytes = writer.bytes();
        reader.InitDecClumpedFrames(bytes.data(), uint32_t(bytes.size()));
    }
};

TEST(VistrelStartCodeHeaderTest, PictureHeaderResultsAndFields)
{
    // Each case changes one aspect of a good header and names the exact return value: 1 for a bad
    // start or information word, 10 for the reserved bit, 3 for a type code that stands for no
    // picture type.
    struct Case {
        std::string name;
        std::function<void(VistrelStartCodePicture&)> change;
        int result;
    } cases[] = {
        {"plain", [](VistrelStartCodePicture&) {}, 0},
        {"explicit size", [](VistrelStartCodePicture& p) { p.explicitSize = true, p.width = 352, p.height = 288, p.sizeCode = 5; }, 0},
        {"bad start word", [](VistrelStartCodePicture& p) { p.startWord = 0x5554; }, 1},
        {"short information word", [](VistrelStartCodePicture& p) { p.infoBits = 14, p.extraInfoBits = 0; }, 1},
        {"reserved bit", [](VistrelStartCodePicture& p) { p.reservedBit = true; }, 10},
        {"type code 0001", [](VistrelStartCodePicture& p) { p.typeLength = 3, p.typeInfo = 0; }, 3},
        {"type code of length 7", [](VistrelStartCodePicture& p) { p.typeLength = 7; }, 3},
        {"tw8 start", [](VistrelStartCodePicture& p) { p.tw8 = true; }, 0},
        {"tw8 bad start", [](VistrelStartCodePicture& p) { p.tw8 = true, p.tw8Start = 3; }, 1},
    };
    for (const Case& c : cases) {
        VistrelStartCodePicture picture;
        picture.picType = 2;
        picture.quant = 17;
        picture.temporalRef = 201;
        picture.vlcSetOffset = 2;
        picture.extraInfoBits = 3;
        // Applied after the common values, so a case can override them, as the short information
        // word does with extraInfoBits.
        c.change(picture);
        VistrelBitWriter writer;
        writeStartCodePictureHeader(writer, picture);
        // One bits after the header, so that the stream doesn't end exactly where the header does.
        writer.bits(0xF, 4);
        HeaderReaderRig rig(19, writer);
        PictureHeader header;
        // A value the stream doesn't contain, so the later check for 17 proves that the parse
        // wrote the field.
        header.quant = 99;
        const int result = picture.tw8 ? rig.reader.GetPictureHeader_TW8(&header) : rig.reader.GetPictureHeader(&header);
        EXPECT_EQ(result, c.result) << c.name;
        if (result == 0) {
            EXPECT_EQ(header.picType, PIC_B) << c.name;
            EXPECT_EQ(header.quant, 17) << c.name;
            EXPECT_EQ(header.temporalRef, 201u) << c.name;
            EXPECT_EQ(header.width, picture.width) << c.name;
            EXPECT_EQ(header.height, picture.height) << c.name;
            EXPECT_EQ(header.sizeCode, picture.sizeCode) << c.name;
            // The TW8 header leaves the offset at 0 even though the picture description asks for
            // 2.
            EXPECT_EQ(header.vlcSetOffset, picture.tw8 ? 0 : 2) << c.name;
        }
    }
}

// A missing height is no error: the call still returns 0 and reports height 0. A buffer of 40 zero
// bits, in contrast, must give kNoFurtherPicture and not one of the error codes.
TEST(VistrelStartCodeHeaderTest, HeightBitClearLeavesHeightZeroAndZeroTailIsNoPicture)
{
    VistrelStartCodePicture picture;
    picture.explicitSize = true;
    picture.width = 100;
    picture.heightBit = false;
    VistrelBitWriter writer;
    writeStartCodePictureHeader(writer, picture);
    HeaderReaderRig rig(19, writer);
    PictureHeader header;
    ASSERT_EQ(rig.reader.GetPictureHeader(&header), 0);
    EXPECT_EQ(header.width, 100u);
    EXPECT_EQ(header.height, 0u);

    VistrelBitWriter padding;
    padding.zeros(40);
    rig.next(padding);
    EXPECT_EQ(rig.reader.GetPictureHeader(&header), kNoFurtherPicture);
}

// GetSSC has to step over 0 to 7 padding zeros and stop where GetSliceHeader can start. The second
// part clears one fixed bit at a time and expects the slice header to be refused.
TEST(VistrelStartCodeHeaderTest, SliceHeadersAfterPadding)
{
    for (bool tw8 : {false, true}) {
        for (uint32_t padding = 0; padding < 8; ++padding) {
            VistrelBitWriter writer;
            VistrelStartCodeSlice slice;
            slice.tw8 = tw8;
            slice.paddingZeros = padding;
            slice.firstMB = 77;
            slice.quant = 21;
            slice.tail = 2;
            slice.vlcSetOffset = 3;
            writeStartCodeSliceHeader(writer, slice);
            HeaderReaderRig rig(19, writer);
            PictureHeader header;
            header.width = 176, header.height = 144;
            // The size must be known before the slice header is read, because it sets how many
            // bits the macroblock number takes. 176 x 144 has 11 x 9 = 99 macroblocks, so 77 is
            // within the picture.
            rig.reader.SetDimensions(header);
            ASSERT_EQ(tw8 ? rig.reader.GetSSC_TW8() : rig.reader.GetSSC(), 1) << padding;
            int firstMB = 0, tail = 0, quant = 0;
            const int read = tw8 ? rig.reader.GetSliceHeader_TW8(0, firstMB, tail, quant, &header)
                                 : rig.reader.GetSliceHeader(0, firstMB, tail, quant, &header);
            EXPECT_EQ(read, 1);
            EXPECT_EQ(firstMB, 77);
            EXPECT_EQ(quant, 21);
            EXPECT_EQ(tail, 2);
            // The header must be consumed to the bit; one bit too many or too few would shift
            // everything read after it.
            EXPECT_EQ(rig.reader.GetBsOffset(), writer.bitCount());
            // With 1 as first argument the call stands for the slice that opens with the picture
            // header. In the start-code form it reports macroblock 0 and quantiser -1.
            EXPECT_EQ(rig.reader.GetSliceHeader(1, firstMB, tail, quant, &header), 1);
            EXPECT_EQ(firstMB, 0);
            EXPECT_EQ(quant, -1);
        }
    }
    // Pointers to members let one loop clear each of the three bits in an otherwise good slice.
    for (auto breaker : {&VistrelStartCodeSlice::leadBit, &VistrelStartCodeSlice::markerBit,
                         &VistrelStartCodeSlice::longNumberBit}) {
        VistrelStartCodeSlice slice;
        // 1408 x 1152 has 88 x 72 = 6336 macroblocks, more than 4096, so the number takes 13 bits.
        // The size set in the reader below has to agree with this.
        slice.mbNumberBits = 13;
        slice.*breaker = 0;
        VistrelBitWriter writer;
        writeStartCodeSliceHeader(writer, slice);
        HeaderReaderRig rig(19, writer);
        PictureHeader header;
        header.width = 1408, header.height = 1152;
        rig.reader.SetDimensions(header);
        // The slice start is still found; only the header behind it fails.
        ASSERT_EQ(rig.reader.GetSSC(), 1);
        int firstMB = 0, tail = 0, quant = 0;
        EXPECT_EQ(rig.reader.GetSliceHeader(0, firstMB, tail, quant, &header), 0);
    }
}

// One segmented frame of two slices: the first slice's header is the picture header.
struct SegmentedCase {
    std::string name;
    bool tw8;
    // Edits applied to the two slices on top of baseSlice; an empty one leaves its slice intact.
    std::function<void(VistrelSegmentedSlice&)> first;
    std::function<void(VistrelSegmentedSlice&)> second;
    // When this is false the run stops after the picture header, and secondValid isn't looked at.
    bool pictureValid;
    bool secondValid;
    VistrelBuildTraits traits = kClassBuild;
};

// The good slice that every segmented test starts from. 4100 is above 4095, so it needs all 13
// bits of the temporal reference. TW8 slices take their size from the caller's header, 176 x 144
// here, so their macroblock number is sized for that and not for 352 x 288.
VistrelSegmentedSlice baseSlice(bool tw8)
{
    VistrelSegmentedSlice slice;
    slice.tw8 = tw8;
    slice.ptype = 2;
    slice.quant = 13;
    slice.temporalRef = 4100;
    slice.width = 352;
    slice.height = 288;
    slice.mbNumberBits = tw8 ? vistrelMbNumberBits(176, 144) : vistrelMbNumberBits(352, 288);
    slice.trailingFlag = 1;
    return slice;
}

// Parses a frame of two segments in the order a decoder would: picture header, first slice, move
// to the second segment, second slice. The second slice repeats the picture's fields, and the
// cases check that a mismatch is refused there.
void runSegmentedCase(const SegmentedCase& c)
{
    VistrelSegmentedSlice first = baseSlice(c.tw8), second = baseSlice(c.tw8);
    second.firstMB = 40;
    c.first(first);
    c.second(second);
    VistrelBitWriter a, b;
    writeSegmentedSliceHeader(a, first);
    // Segment offsets count whole bytes, so each slice is padded to a byte boundary.
    a.alignWithZeros();
    writeSegmentedSliceHeader(b, second);
    b.alignWithZeros();
    const VistrelSegmentedFrame frame = assembleFrame({{a.bytes()}, {b.bytes()}});
    int status = 0;
    CVistrelBs reader(23, status, c.traits);
    const uint32_t sizes[4] = {176, 144, 320, 240};
    const std::vector<ILVC_Segment_Info> table = {{frame.segments[0].isValid, frame.segments[0].offset},
                                                  {frame.segments[1].isValid, frame.segments[1].offset}};
    reader.PutSliceOffsets(2, table.data());
    reader.InitDecClumpedFrames(frame.data.data(), uint32_t(frame.data.size()));
    if (c.tw8) {
        // The reader gets the two sizes only if the slices carry an index; otherwise it would
        // expect index bits that were never written.
        reader.SetRPRSizes(first.rprBits ? 2 : 0, first.rprBits ? sizes : nullptr);
    }
    PictureHeader header;
    header.width = 176, header.height = 144;
    const int result = c.tw8 ? reader.GetPictureHeader_TW8(&header) : reader.GetPictureHeader(&header);
    ASSERT_EQ(result == 0, c.pictureValid) << c.name;
    if (!c.pictureValid) {
        return;
    }
    // Starting values that differ from the expected ones, so an output that was never written
    // shows up.
    int firstMB = -5, tail = 9, quant = 0;
    ASSERT_EQ(c.tw8 ? reader.GetSliceHeader_TW8(1, firstMB, tail, quant, &header)
                    : reader.GetSliceHeader(1, firstMB, tail, quant, &header),
              1);
    // Here the first slice's header is the picture header, so its macroblock number and quantiser
    // are reported, unlike the 0 and -1 of the start-code form.
    EXPECT_EQ(firstMB, int(first.firstMB)) << c.name;
    EXPECT_EQ(quant, int(first.quant)) << c.name;
    EXPECT_EQ(tail, 0);
    // Moves by the distance in bits from the current position to the second segment: with the
    // segment at byte 12 and the reader at bit 90, 12 * 8 - 90 = 6.
    reader.UpdateState(uint32_t(frame.segments[1].offset * 8 - reader.GetBsOffset()));
    ASSERT_EQ(reader.GetSSC(), 1) << c.name;
    const int read = c.tw8 ? reader.GetSliceHeader_TW8(0, firstMB, tail, quant, &header)
                           : reader.GetSliceHeader(0, firstMB, tail, quant, &header);
    EXPECT_EQ(read == 1, c.secondValid) << c.name;
    if (read == 1) {
        EXPECT_EQ(firstMB, 40) << c.name;
    }
}

TEST(VistrelSegmentedHeaderTest, Tw910SliceHeaderRules)
{
    // Faults in the first slice lose the picture, faults in the second only that slice. The escape
    // bytes add up in units of four: 255 + 255 + 2 = 512 gives width 2048, the largest accepted,
    // and 513 is refused. In the 2048 case both slices carry the same size, since a later slice
    // must match the picture.
    const SegmentedCase cases[] = {
        {"intact", false, [](auto&) {}, [](auto&) {}, true, true},
        {"lead bit", false, [](auto& s) { s.leadBits = 1; }, [](auto&) {}, false, false},
        {"zero bit A", false, [](auto& s) { s.zeroBitA = 1; }, [](auto&) {}, false, false},
        {"zero bit B", false, [](auto& s) { s.zeroBitB = 1; }, [](auto&) {}, false, false},
        {"extension in the class build", false, [](auto& s) { s.extension = true; }, [](auto&) {}, false, false},
        {"later ptype", false, [](auto&) {}, [](auto& s) { s.ptype = 3; }, true, false},
        {"later temporal reference", false, [](auto&) {}, [](auto& s) { s.temporalRef = 4101; }, true, false},
        {"later size", false, [](auto&) {}, [](auto& s) { s.height = 240; }, true, false},
        {"later lead bit", false, [](auto&) {}, [](auto& s) { s.leadBits = 1; }, true, false},
        {"width escape to 2048", false,
         [](auto& s) { s.widthEscape = std::vector<uint8_t>{255, 255, 2}, s.width = 2048, s.mbNumberBits = vistrelMbNumberBits(2048, 288); },
         [](auto& s) { s.widthEscape = std::vector<uint8_t>{255, 255, 2}, s.width = 2048, s.mbNumberBits = vistrelMbNumberBits(2048, 288); }, true, true},
        {"width escape past 512", false, [](auto& s) { s.widthEscape = std::vector<uint8_t>{255, 255, 3}; }, [](auto&) {},
         false, false},
        {"height escape past 512", false, [](auto& s) { s.heightEscape = std::vector<uint8_t>{255, 255, 255}; },
         [](auto&) {}, false, false},
    };
    for (const SegmentedCase& c : cases) {
        runSegmentedCase(c);
    }
}

TEST(VistrelSegmentedHeaderTest, Tw8SliceHeaderRules)
{
    // Index 1 selects 320 x 240, which has 20 x 15 = 300 macroblocks, hence the 9-bit number. The
    // ignored bit may be set, while the trailing flag and the index must be the same in both
    // slices.
    const SegmentedCase cases[] = {
        {"intact", true, [](auto&) {}, [](auto&) {}, true, true},
        {"lead bits", true, [](auto& s) { s.leadBits = 4; }, [](auto&) {}, false, false},
        {"ignored bit", true, [](auto& s) { s.ignoredBit = 1; }, [](auto& s) { s.ignoredBit = 1; }, true, true},
        {"later ptype", true, [](auto&) {}, [](auto& s) { s.ptype = 0; }, true, false},
        {"later temporal reference", true, [](auto&) {}, [](auto& s) { s.temporalRef = 1; }, true, false},
        {"later trailing flag", true, [](auto&) {}, [](auto& s) { s.trailingFlag = 0; }, true, false},
        {"resampling index", true, [](auto& s) { s.rprBits = 1, s.rprIndex = 1, s.mbNumberBits = 9; },
         [](auto& s) { s.rprBits = 1, s.rprIndex = 1, s.mbNumberBits = 9; }, true, true},
        {"later resampling index", true, [](auto& s) { s.rprBits = 1, s.rprIndex = 1, s.mbNumberBits = 9; },
         [](auto& s) { s.rprBits = 1, s.rprIndex = 0, s.mbNumberBits = 9; }, true, false},
    };
    for (const SegmentedCase& c : cases) {
        runSegmentedCase(c);
    }
}

TEST(VistrelSegmentedHeaderTest, PictureFieldsForcedKeyAndExtension)
{
    struct Case {
        uint32_t ptype;
        uint32_t picType;
        int32_t forcedKey;
    } cases[] = {{0, PIC_I, 0}, {1, PIC_I, 1}, {2, PIC_P, 1}, {3, PIC_B, 1}};
    int status = 0;
    // One reader runs the cases in order, so the forced key state seen for P and B pictures comes
    // after the picture with ptype 1 has set it to 1.
    CVistrelBs reader(23, status);
    std::vector<uint8_t> bytes;
    for (const Case& c : cases) {
        VistrelSegmentedSlice slice = baseSlice(false);
        slice.ptype = c.ptype;
        slice.deblockOff = 1;
        slice.vlcSetOffset = 3;
        VistrelBitWriter writer;
        writeSegmentedSliceHeader(writer, slice);
        bytes = writer.bytes();
        reader.InitDecClumpedFrames(bytes.data(), uint32_t(bytes.size()));
        PictureHeader header;
        ASSERT_EQ(reader.GetPictureHeader(&header), 0);
        EXPECT_EQ(header.picType, c.picType);
        EXPECT_EQ(reader.GetForcedKeyState(), c.forcedKey);
        EXPECT_EQ(header.deblockOff, 1u);
        EXPECT_EQ(header.vlcSetOffset, 3);
        EXPECT_EQ(header.quant, 13);
        EXPECT_EQ(header.temporalRef, 4100u);
        EXPECT_EQ(header.width, 352u);
        // 352 x 288 has 22 x 18 = 396 macroblocks, which fits in 9 bits.
        EXPECT_EQ(reader.mbNumberBits(), 9u);
    }
    // The level is written only in the cases that set extFlagB; without it the header must report
    // 0.
    struct ExtCase {
        bool extension;
        uint32_t a, b, c;
        std::optional<uint32_t> level;
        uint32_t expectLevel;
    } extCases[] = {{false, 0, 0, 0, {}, 0}, {true, 1, 0, 1, {}, 0}, {true, 0, 1, 0, 4, 4}, {true, 1, 1, 1, 5, 5}};
    for (const ExtCase& e : extCases) {
        VistrelSegmentedSlice slice = baseSlice(false);
        slice.extension = e.extension;
        slice.extFlagA = e.a, slice.extFlagB = e.b, slice.extFlagC = e.c;
        slice.extDeblockLevel = e.level;
        VistrelBitWriter writer;
        writeSegmentedSliceHeader(writer, slice);
        bytes = writer.bytes();
        int st = 0;
        // Needs the procedural build, as the class build refuses a slice with the extension.
        CVistrelBs procedural(23, st, kProceduralBuild);
        procedural.InitDecClumpedFrames(bytes.data(), uint32_t(bytes.size()));
        PictureHeader header;
        ASSERT_EQ(procedural.GetPictureHeader(&header), 0);
        EXPECT_EQ(header.extPresent, e.extension ? 1u : 0u);
        EXPECT_EQ(header.extFlagA, e.a);
        // Without the extension this flag reads as 1, while the other extension fields read as 0.
        EXPECT_EQ(header.extFlagB, e.extension ? e.b : 1u);
        EXPECT_EQ(header.extFlagC, e.c);
        EXPECT_EQ(header.extDeblockLevel, e.expectLevel);
        EXPECT_EQ(header.width, 352u);
    }
}

// The order of the pictures matters, since one reader carries the sizes. A P picture that reuses
// the size takes the current one. A B picture takes the size saved by the last P, which is the one
// that was current before that P.
TEST(VistrelSegmentedHeaderTest, PictureSizesAndReuse)
{
    int status = 0;
    CVistrelBs reader(23, status);
    std::vector<uint8_t> bytes;
    auto read = [&](VistrelSegmentedSlice slice) {
        VistrelBitWriter writer;
        writeSegmentedSliceHeader(writer, slice);
        bytes = writer.bytes();
        reader.InitDecClumpedFrames(bytes.data(), uint32_t(bytes.size()));
        PictureHeader header;
        EXPECT_EQ(reader.GetPictureHeader(&header), 0);
        return std::pair{header.width, header.height};
    };
    VistrelSegmentedSlice slice = baseSlice(false);
    slice.ptype = 0;
    // 255 + 10 = 265 units of four samples, which is the width of 1060 below.
    slice.widthEscape = std::vector<uint8_t>{255, 10};
    slice.width = 1060;
    slice.height = 180;
    EXPECT_EQ(read(slice), (std::pair<uint32_t, uint32_t>{1060, 180}));
    slice = baseSlice(false);
    slice.ptype = 3;
    slice.reusePreviousSize = true;
    EXPECT_EQ(read(slice), (std::pair<uint32_t, uint32_t>{0, 0})) << "B after I reuses 0 x 0";
    slice = baseSlice(false);
    slice.width = 640, slice.height = 360;
    read(slice);
    slice.reusePreviousSize = true;
    EXPECT_EQ(read(slice), (std::pair<uint32_t, uint32_t>{640, 360})) << "P reuses the size current before it";
    slice = baseSlice(false);
    slice.width = 704, slice.height = 576;
    EXPECT_EQ(read(slice), (std::pair<uint32_t, uint32_t>{704, 576}));
    // The P picture just read made 704 x 576 current and saved 640 x 360, so this B picture gets
    // the older size.
    slice.ptype = 3;
    slice.reusePreviousSize = true;
    EXPECT_EQ(read(slice), (std::pair<uint32_t, uint32_t>{640, 360})) << "B reuses the size the last P saved";
}

TEST(VistrelSegmentedHeaderTest, Tw8ResamplingTableRules)
{
    // Three entries need a two-bit index, which can also hold 3. That index must fail although the
    // array below has more pairs, so the reader has to go by the count.
    struct Case {
        std::string name;
        uint32_t count;
        bool table;
        uint32_t index;
        bool valid;
        uint32_t width;
    } cases[] = {
        {"index in table", 3, true, 2, true, 640},
        {"index past count", 3, true, 3, false, 0},
        {"no table", 3, false, 0, true, 176},
        {"eight entries", 8, true, 7, true, 1408},
    };
    // Width and height pairs: index 2 is found at positions 4 and 5, 640 x 480.
    const uint32_t sizes[16] = {176, 144, 352, 288, 640, 480, 128, 96, 704, 576, 320, 240, 160, 120, 1408, 1152};
    for (const Case& c : cases) {
        int status = 0;
        CVistrelBs reader(23, status);
        reader.SetRPRSizes(c.count, c.table ? sizes : nullptr);
        VistrelSegmentedSlice slice = baseSlice(true);
        slice.rprBits = c.table ? resamplingIndexBits(c.count) : 0;
        slice.rprIndex = c.index;
        // The macroblock number has to be as wide as the selected size requires: 99 macroblocks
        // for 176 x 144, 1200 for 640 x 480.
        slice.mbNumberBits = vistrelMbNumberBits(c.table && c.valid ? sizes[2 * c.index] : 176,
                                                 c.table && c.valid ? sizes[2 * c.index + 1] : 144);
        VistrelBitWriter writer;
        writeSegmentedSliceHeader(writer, slice);
        std::vector<uint8_t> bytes = writer.bytes();
        reader.InitDecClumpedFrames(bytes.data(), uint32_t(bytes.size()));
        PictureHeader header;
        // The size that stays in force when there is no table, as the third case expects.
        header.width = 176, header.height = 144;
        const int result = reader.GetPictureHeader_TW8(&header);
        EXPECT_EQ(result == 0, c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(header.width, c.width) << c.name;
            EXPECT_EQ(header.tw8TrailingFlag, 1u);
        }
    }
}

}  // namespace
}  // namespace vistrel
