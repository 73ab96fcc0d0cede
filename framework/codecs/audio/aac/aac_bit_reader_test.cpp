// The bit reader against a bit-by-bit model: reads of every width across its refills, peeks and skips,
// byte alignment, and reads past the end that yield zeros and count the bits over.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/codecs/audio/aac/aac_bit_reader.h"

namespace {

// Picks each bit by its position, most significant first within a byte, and gives 0 for positions
// beyond the vector, as the reader does past its end.
uint32_t modelBits(const std::vector<uint8_t>& bytes, int position, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; i++, position++) {
        const size_t byte = static_cast<size_t>(position >> 3);
        const int bit = byte < bytes.size() ? (bytes[byte] >> (7 - (position & 7))) & 1 : 0;
        value = (value << 1) | static_cast<uint32_t>(bit);
    }
    return value;
}

TEST(AACBitReader, ReadsMatchABitByBitModelPastTheEnd)
{
    std::mt19937 random(9);
    // Sizes below 8 only reach the byte-wise refill; 8 takes seven bytes in one load and leaves
    // one for the loop.
    for (const int size : {0, 1, 7, 8, 9, 23, 200}) {
        SCOPED_TRACE("bytes " + std::to_string(size));
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        AACBitReader br;
        ewac_SetBitstreamPointer(&br, size, bytes.data());
        int position = 0;
        std::uniform_int_distribution<int> width(0, 31);
        // Running 100 bits over the end drives the cached-bit count negative for every size.
        while (position < 8 * size + 100) {
            const int kind = static_cast<int>(random() % 4);
            if (kind == 0) {
                ewac_ByteAlignBitstream(&br);
                // Rounds up to the next byte, 13 to 16, and leaves a multiple of 8 as it is.
                position = (position + 7) & ~7;
            } else if (kind == 1) {
                ewac_EnsureBits(&br);
                const int n = 1 + width(random) % 25;
                ASSERT_EQ(ewac_PeekBits(&br, n), modelBits(bytes, position, n)) << "peek at " << position;
                ewac_SkipBits(&br, n);
                position += n;
            } else {
                // Width 0 is included and must return 0 without moving.
                const int n = width(random);
                ASSERT_EQ(ewac_GetBits(&br, n), modelBits(bytes, position, n)) << "read at " << position;
                position += n;
            }
            ASSERT_EQ(ewac_CalcBitsUsed(&br, bytes.data(), 0), position);
            // Asking for one bit makes exhaustion begin exactly where the position reaches the
            // end.
            ASSERT_EQ(ewac_BitsExhausted(&br, 1), position >= 8 * size);
        }
    }
}

}  // namespace
