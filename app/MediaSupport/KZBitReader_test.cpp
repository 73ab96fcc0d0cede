/*
 * Checks the bit reader on small buffers whose bits can be followed by hand: field order across
 * bytes, behaviour at the end, and Exp-Golomb codes up to their longest prefix. Each scenario uses
 * a fresh reader, because an overrun cannot be cleared.
 */
#include "app/MediaSupport/KZBitReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KZBitReader, ReadsFieldsMostSignificantBitFirstAcrossBytes) {
    const std::uint8_t bytes[] = {0xA5, 0x0F, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78};
    KZBitReader reader(bytes, sizeof bytes);
    EXPECT_EQ(0x5u, reader.readBits(3));  // 101
    EXPECT_EQ(0x0u, reader.readBits(2));
    EXPECT_EQ(0x50Fu, reader.readBits(11)) << "101 0000 1111 across the byte boundary";
    reader.skipBits(8);
    // The reader now stands at bit 24, so the widest allowed read covers the bytes 00, 12, 34 and
    // 56.
    EXPECT_EQ(0x00123456u, reader.readBits(32));
    EXPECT_EQ(8u, reader.bitsLeft());
    EXPECT_FALSE(reader.overrun());
    EXPECT_EQ(0x78u, reader.readBits(8));
    // Using up exactly the last bit is not an overrun; only a request beyond it is.
    EXPECT_EQ(0u, reader.bitsLeft());
    EXPECT_FALSE(reader.overrun());
}

TEST(KZBitReader, ReadingOrSkippingPastTheEndAnswersZeroAndStaysOverrun) {
    const std::uint8_t bytes[] = {0xFF, 0xFF};
    {
        KZBitReader reader(bytes, sizeof bytes);
        reader.skipBits(10);
        // The six bits that remain are not handed out as a partial value.
        EXPECT_EQ(0u, reader.readBits(7)) << "6 bits left";
        EXPECT_TRUE(reader.overrun());
        EXPECT_EQ(0u, reader.readBits(1));
        EXPECT_EQ(0u, reader.bitsLeft());
    }
    {
        KZBitReader reader(bytes, sizeof bytes);
        reader.skipBits(17);
        EXPECT_TRUE(reader.overrun());
    }
    {
        KZBitReader reader(bytes, sizeof bytes);
        EXPECT_EQ(0u, reader.readBits(33)) << "wider than the answer";
        EXPECT_TRUE(reader.overrun());
    }
    {
        // A peek near the end pads with zeros and reads nothing.
        KZBitReader reader(bytes, sizeof bytes);
        reader.skipBits(12);
        // Four one bits remain, and four zeros fill the low end: 11110000.
        EXPECT_EQ(0xF0u, reader.peekBits(8));
        EXPECT_FALSE(reader.overrun());
        EXPECT_EQ(12u, reader.position());
    }
    KZBitReader empty(nullptr, 0);
    EXPECT_EQ(0u, empty.peekBits(5));
    EXPECT_EQ(0u, empty.readBits(1));
    EXPECT_TRUE(empty.overrun());
}

TEST(KZBitReader, ExpGolombCodes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t unsignedValue;
        std::int32_t signedValue;
        bool overrun;
    };
    // In the 31-zero case the suffix is 31 ones, so the value is 2^31 - 1 + 2^31 - 1 = 0xFFFFFFFE,
    // the largest code the reader accepts. The bytes 00 10 hold eleven zeros and a one, which
    // leaves four bits for an eleven-bit suffix.
    const Case cases[] = {
        {{0x80}, 0, 0, false},                          // 1
        {{0x40}, 1, 1, false},                          // 010
        {{0x60}, 2, -1, false},                         // 011
        {{0x20}, 3, 2, false},                          // 00100
        {{0x38}, 6, -3, false},                         // 00111
        {{0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFEu, -0x7FFFFFFF, false},  // 31 zeros
        {{0x00, 0x00, 0x00, 0x00, 0xFF}, 0, 0, true},   // 32 zeros: too long
        {{0x00, 0x10}, 0, 0, true},                     // suffix cut off
        {{0x00}, 0, 0, true},                           // no terminating one
    };
    // Two readers start on the same bytes, since the first read moves its reader past the code.
    for (const Case& c : cases) {
        KZBitReader unsignedReader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(c.unsignedValue, unsignedReader.readUnsignedExpGolomb()) << int(c.bytes[0]);
        EXPECT_EQ(c.overrun, unsignedReader.overrun()) << int(c.bytes[0]);
        KZBitReader signedReader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(c.signedValue, signedReader.readSignedExpGolomb()) << int(c.bytes[0]);
    }
}

}  // namespace
