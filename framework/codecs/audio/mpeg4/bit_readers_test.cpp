/*
 * Pins down the two bit readers on the same bytes: the plain functions, whose count of bits left
 * goes negative past the end, and the Bitstream class, whose count stops at 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/codecs/audio/mpeg4/bit_reader.h"
#include "framework/codecs/audio/mpeg4/bitstream.h"

namespace {

const std::vector<uint8_t> kBytes = {0xA5, 0x3C, 0xF0, 0x0F, 0x81, 0x7E};

// The reader keeps a pointer into the vector, so the vector must outlive the holder.
struct BitstreamHolder {
    BITSTREAM* bs = nullptr;
    explicit BitstreamHolder(const std::vector<uint8_t>& bytes)
    {
        newBitstream(&bs);
        feedBitstream(bs, bytes.data(), static_cast<int>(bytes.size() * 8));
        setAtBitstream(bs, 0, 1);
    }
    ~BitstreamHolder() { deleteBitstream(bs); }
};

TEST(PlainBitReader, ReadsUpTo25BitsAndAlignsAndCounts)
{
    BitstreamHolder holder(kBytes);
    EXPECT_EQ(bitsLeftInBitstream(holder.bs), 48);
    // The largest read allowed: four bytes are loaded and 7 bits stay cached, so 48 - 32 + 7 = 23
    // are left.
    EXPECT_EQ(readBits(holder.bs, 25), 0xA53CF00Fu >> 7);
    EXPECT_EQ(bitsLeftInBitstream(holder.bs), 23);
    EXPECT_EQ(readBits(holder.bs, 3), 0x0Fu >> 4 & 7);
    byteAlign(holder.bs);
    EXPECT_EQ(bitsLeftInBitstream(holder.bs), 16);
    EXPECT_EQ(readBits(holder.bs, 16), 0x817Eu);
    EXPECT_EQ(bitsLeftInBitstream(holder.bs), 0);
}

TEST(PlainBitReader, YieldsZeroBitsPastTheEndAndGoesNegative)
{
    const std::vector<uint8_t> one = {0xFF};
    BitstreamHolder holder(one);
    // Eight ones and four zeros from past the end; two bytes count as taken, leaving 8 - 16 + 4 =
    // -4.
    EXPECT_EQ(readBits(holder.bs, 12), 0xFF0u);
    EXPECT_LT(bitsLeftInBitstream(holder.bs), 0);
    EXPECT_EQ(readBits(holder.bs, 25), 0u);
}

TEST(PlainBitReader, SetAtUsesWholeBytesOfTheOffset)
{
    BitstreamHolder holder(kBytes);
    setAtBitstream(holder.bs, 19, 1);
    // The 3 odd bits of offset 19 are dropped, so the read starts at the third byte.
    EXPECT_EQ(readBits(holder.bs, 8), 0xF0u);
    BITSTREAM* none = nullptr;
    EXPECT_EQ(newBitstream(nullptr), -1);
    EXPECT_EQ(newBitstream(&none), 0);
    deleteBitstream(none);
    deleteBitstream(nullptr);
}

TEST(PlainBitReader, FieldReaderKeepsWidthUntilAssigned)
{
    BitstreamHolder holder(kBytes);
    CBitstreamInt field(5);
    EXPECT_EQ(field.Read(*holder.bs), 0xA5u >> 3);
    EXPECT_EQ(field.width(), 5);
    field = 7u;
    EXPECT_EQ(field.value(), 7u);
    EXPECT_EQ(field.width(), 0);
}

TEST(ClassBitReader, GetsBitsAcrossBytesAndIntoBytes)
{
    Bitstream bs;
    bs.SetBuffer(kBytes.data(), static_cast<uint32_t>(kBytes.size()));
    EXPECT_EQ(bs.GetBits(4), 0xAu);
    // With 4 bits cached, the refill stops at 28 and the last 4 come from the top of 0x81.
    EXPECT_EQ(bs.GetBits(32), 0x53CF00F8u);
    EXPECT_EQ(bs.BitsLeft(), 12u);
    uint8_t out[2] = {};
    bs.GetBits(12, out);
    EXPECT_EQ(out[0], 0x17);
    // The 4 leftover bits, 0xE, sit at the top of the last byte.
    EXPECT_EQ(out[1], 0xE0);
    EXPECT_EQ(bs.BitsLeft(), 0u);
    EXPECT_EQ(bs.GetBits(20), 0u);
    EXPECT_EQ(bs.BitsLeft(), 0u);
    EXPECT_EQ(bs.GetBuffer(), kBytes.data());
    EXPECT_EQ(bs.GetBufSize(), kBytes.size());
}

TEST(ClassBitReader, Reads32BitsFromTheStart)
{
    Bitstream bs;
    bs.SetBuffer(kBytes.data(), 5);
    EXPECT_EQ(bs.GetBits(32), 0xA53CF00Fu);
    // The size of 5 hides 0x7E, so zeros follow 0x81.
    EXPECT_EQ(bs.GetBits(12), 0x810u);
}

}  // namespace
