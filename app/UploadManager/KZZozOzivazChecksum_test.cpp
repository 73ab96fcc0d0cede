#include "app/UploadManager/KZZozOzivazChecksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

NSData bytesOf(const std::string& text) { return NSData(text.begin(), text.end()); }

// The checksum by its definition: zero-pad, then sum each little-endian word XOR its key.
std::uint32_t byDefinition(NSData bytes) {
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < bytes.size() / 4; ++k) {
        const std::uint32_t word = bytes[4 * k] | bytes[4 * k + 1] << 8 | bytes[4 * k + 2] << 16 |
                                   static_cast<std::uint32_t>(bytes[4 * k + 3]) << 24;
        sum += word ^ static_cast<std::uint32_t>(k * 0x01010101u);
    }
    return sum;
}

TEST(KZZozOzivazChecksum, WorkedValues) {
    EXPECT_EQ(KZZozOzivazChecksum(bytesOf("abcdefghi")), 3486239792u);
    EXPECT_EQ(KZZozOzivazChecksum(bytesOf("abc")), 6513249u);
    EXPECT_EQ(KZZozOzivazChecksum({}), 0u);
}

// Pieces split anywhere, summed with the padding, give the whole; lengths 0 to 3 past a word and long
// enough that the word keys carry past one byte (word 256 on).
TEST(KZZozOzivazChecksum, PiecesAddUpToTheWhole) {
    std::mt19937 random(54);
    for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 1023u, 4099u, 70001u, 262147u}) {
        NSData bytes(length);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        const std::uint32_t whole = byDefinition(bytes);
        EXPECT_EQ(KZZozOzivazChecksum(bytes), whole) << length;
        for (int split = 0; split < 8; ++split) {
            std::uint32_t sum = 0;
            std::size_t position = 0;
            while (position < length) {
                const std::size_t piece = std::min<std::size_t>(length - position, 1 + random() % 9000);
                sum += KZZozOzivazChecksumPart(bytes.data() + position, piece, position);
                position += piece;
            }
            EXPECT_EQ(sum + KZZozOzivazChecksumPadding(length), whole) << length;
        }
    }
}

// Pieces far into a large file, short and long, at every alignment: word keys wrap modulo 2^32 by the
// 64-bit position (the word index crosses 2^32 inside the long pieces).
TEST(KZZozOzivazChecksum, PositionsBeyondFourGigabytes) {
    std::mt19937 random(17);
    NSData bytes(4099);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    for (const std::uint64_t start : {(std::uint64_t{5} << 30) + 2, (std::uint64_t{1} << 34) - 1000}) {
        for (const std::size_t length : {8u, 37u, 4099u}) {
            for (std::uint64_t position = start; position < start + 4; ++position) {
                std::uint32_t expected = 0;
                for (std::size_t i = 0; i < length; ++i) {
                    const std::uint64_t q = position + i;
                    const unsigned shift = 8 * (q % 4);
                    const std::uint8_t key =
                        static_cast<std::uint8_t>((static_cast<std::uint32_t>(q / 4) * 0x01010101u) >> shift);
                    expected += static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i] ^ key)) << shift;
                }
                EXPECT_EQ(KZZozOzivazChecksumPart(bytes.data(), length, position), expected) << position << " " << length;
            }
        }
    }
}

}  // namespace
