/*
 * Writes one segmented slice header with the extension and reads it back through the CB_ functions
 * in the order they need: initialise, load the segment table, attach the buffer, read the picture
 * header, then the slice header. A class-build reader is then given the same bytes and must answer
 * kNoPictureHere.
 */
#include "framework/codecs/video/bitstream/cb_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/vistrel/vistrel_stream_writer.h"

namespace vistrel {
namespace {

// The procedural names read a segmented frame with the extension as the class reader cannot.
TEST(VistrelProceduralReaderTest, CbFunctionsReadTheExtendedSliceHeader)
{
    vistrel_writer::VistrelSegmentedSlice slice;
    slice.ptype = 1;
    slice.quant = 9;
    slice.temporalRef = 300;
    slice.width = 352;
    slice.height = 288;
    slice.mbNumberBits = 9;
    slice.extension = true;
    slice.extFlagA = 1;
    slice.extDeblockLevel = 3;
    vistrel_writer::VistrelBitWriter writer;
    vistrel_writer::writeSegmentedSliceHeader(writer, slice);
    const std::vector<uint8_t> bytes = writer.bytes();
    const ILVC_Segment_Info table[1] = {{1, 0}};

    BitReaderState reader;
    CB_Init2(reader, 23);
    CB_PutSliceOffsets(reader, 1, table);
    CB_Reset(reader, bytes.data(), uint32_t(bytes.size()));
    PictureHeader header;
    ASSERT_EQ(CB_GetPictureHeader(reader, &header), 0);
    EXPECT_EQ(CB_GetForcedKeyState(reader), 1);
    EXPECT_EQ(header.extFlagA, 1u);
    EXPECT_EQ(header.extDeblockLevel, 3u);
    int firstMB = -1, tail = 0, quant = 0;
    EXPECT_EQ(CB_GetSliceHeader(reader, 1, firstMB, tail, quant, &header), 1);
    EXPECT_EQ(quant, 9);
    // Matching the written bit count proves that the extension's fields were consumed in full, not
    // just that the values before them were right.
    EXPECT_EQ(CB_GetBsOffset(reader), writer.bitCount());

    int status = 0;
    CVistrelBs classReader(23, status);
    classReader.Reset(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(classReader.GetPictureHeader(&header), kNoPictureHere) << "the class build refuses the extension";

    // Initialising a used reader must drop its buffer, even though the bytes are still alive here.
    CB_Init2(reader, 19);
    EXPECT_EQ(CB_GetMaxBsSize(reader), 0u);
    EXPECT_EQ(CB_GetBits(reader, 8), 0u);
}

}  // namespace
}  // namespace vistrel
