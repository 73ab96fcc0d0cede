// The Tarvel decoder unit on its own: its limits, the canonical codes and trees, the bit
// reader, dither regions, concealment and gain records.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/codecs/audio/tarvel2_codec.h"
#include "framework/codecs/audio/tarvel_tables.h"

namespace {

// One row per InitDecoder call: frameBits counts bits, not bytes, and expected is the return
// value, 0 or -1.
struct Limits {
    const char* name;
    int samples, channels, regions, frameBits, cplStart, cplBits;
    int expected;
};

// Rows come in pairs around a limit where there is one. A region covers 20 coefficients, so 25
// regions need 500 of the 512 and pass, while 26 would need 520.
TEST(Tarvel2CodecTest, InitRefusesParametersOutsideTheUnitsLimits)
{
    const Limits cases[] = {
        {"26 regions at 512", 512, 1, 26, 376, 0, 0, -1},
        {"25 regions at 512", 512, 1, 25, 376, 0, 0, 0},
        {"72 mono bits", 256, 1, 12, 72, 0, 0, -1},
        {"73 mono bits", 256, 1, 12, 73, 0, 0, 0},
        {"193 stereo bits", 512, 2, 16, 193, 1, 3, -1},
        {"194 stereo bits", 512, 2, 16, 194, 1, 3, 0},
        {"coupling bits 7", 1024, 2, 37, 1488, 6, 7, -1},
        {"coupling bits 1", 1024, 2, 37, 1488, 6, 1, -1},
        {"coupling start past the regions", 1024, 2, 37, 1488, 38, 5, -1},
        {"coupling start 0", 1024, 2, 37, 1488, 0, 5, -1},
        {"N of 300", 300, 1, 10, 376, 0, 0, -1},
        {"three channels", 1024, 3, 37, 1488, 6, 5, -1},
        {"no regions", 256, 1, 0, 256, 0, 0, -1},
    };
    for (const Limits& c : cases) {
        // A fresh unit per row keeps a refused set-up from influencing the next row.
        CTarvel2Codec unit;
        int flush = 0;
        EXPECT_EQ(unit.InitDecoder(c.samples, c.channels, c.regions, c.frameBits, 44100, c.cplStart, c.cplBits, &flush),
                  c.expected)
            << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(flush, 3) << c.name;
        }
    }
}

// Stored lengths are offset by 100: 101 means one bit, 100 means no code, and a value below 100
// points back, so 99 takes the code of the symbol one place earlier.
TEST(Tarvel2CodecTest, CanonicalCodesWithBackReferencesAndTheirTree)
{
    // Lengths 1, 2, 2; symbol 3 shares symbol 2's code; symbol 4 is absent.
    const char lengths[] = {101, 102, 102, 99, 100};
    std::vector<uint16_t> codes;
    std::vector<uint8_t> bits;
    ASSERT_TRUE(tarvel::BuildCanonicalCode(lengths, 5, codes, bits));
    EXPECT_EQ(codes, (std::vector<uint16_t>{0b0, 0b10, 0b11, 0b11, 0}));
    EXPECT_EQ(bits, (std::vector<uint8_t>{1, 2, 2, 2, 0}));
    CTarvel2Codec::Tree tree;
    ASSERT_TRUE(CTarvel2Codec::BuildTree(codes, bits, tree));
    // Root: 0 is the leaf of symbol 0 (its complement), 1 a node whose leaves are 1 and 2;
    // the shared code keeps the earlier symbol.
    ASSERT_EQ(tree.size(), 4u);
    // Node i keeps its children at 2i and 2i + 1, so the 1 in tree[1] leads to entries 2 and 3.
    // Leaves are complements because symbol 0 would otherwise look like the empty entry 0.
    EXPECT_EQ(tree[0], ~0);
    EXPECT_EQ(tree[1], 1);
    EXPECT_EQ(tree[2], ~1);
    EXPECT_EQ(tree[3], ~2);

    // Lengths 1 and 2 fill only 1/2 + 1/4 of the code space, and a code that leaves a gap is
    // refused.
    const char incomplete[] = {101, 102};
    EXPECT_FALSE(tarvel::BuildCanonicalCode(incomplete, 2, codes, bits));
    // 117 stands for 17 bits, one more than the uint16_t codes can hold.
    const char tooLong[] = {101, 117};
    EXPECT_FALSE(tarvel::BuildCanonicalCode(tooLong, 2, codes, bits));
}

TEST(Tarvel2CodecTest, EveryStoredTableIsCompleteAndSomeUseBackReferences)
{
    std::vector<uint16_t> codes;
    std::vector<uint8_t> bits;
    int backReferences = 0;
    for (int t = 0; t < tarvel::kEnvelopeTables; ++t) {
        const char* table = tarvel::kPowerBits + t * tarvel::kEnvelopeSymbols;
        EXPECT_TRUE(tarvel::BuildCanonicalCode(table, tarvel::kEnvelopeSymbols, codes, bits)) << "envelope " << t;
        // Plain char may be unsigned on some platforms; the cast gives the comparison the same
        // meaning on all of them.
        for (int s = 0; s < tarvel::kEnvelopeSymbols; ++s)
            backReferences += static_cast<signed char>(table[s]) < 100;
    }
    EXPECT_GT(backReferences, 0);
    for (int c = 0; c < 7; ++c)
        EXPECT_TRUE(tarvel::BuildCanonicalCode(tarvel::kVectorBits + tarvel::VectorTableOffset(c),
                                               tarvel::kVectorSymbols[c], codes, bits))
            << "category " << c;
    for (int q = 2; q <= 6; ++q) {
        EXPECT_TRUE(tarvel::BuildCanonicalCode(tarvel::kCouplingBits + tarvel::CouplingTableOffset(q), (1 << q) - 1,
                                               codes, bits))
            << "coupling " << q;
        // The table has an odd number of entries, 3 for q = 2 and 63 for q = 6. The middle one is
        // the equal split, and entries i and n - 1 - i are the two channels' scales, whose squares
        // must add up to 1 to keep the energy.
        const float* scale = tarvel::CouplingScales(q);
        const int n = (1 << q) - 1;
        EXPECT_NEAR(scale[n / 2], 0.707107f, 1e-6f);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(scale[i] * scale[i] + scale[n - 1 - i] * scale[n - 1 - i], 1.0f, 2e-5f) << q << " " << i;
            if (i > 0) {
                EXPECT_LT(scale[i], scale[i - 1]);
            }
        }
    }
}

TEST(Tarvel2CodecTest, TheBitReaderUnscramblesAndGivesNothingPastTheFrame)
{
    CTarvel2Codec unit;
    ASSERT_EQ(unit.InitDecoder(256, 1, 12, 256, 8000, 0, 0, nullptr), 0);
    const uint8_t key[4] = {0x0F, 0xF0, 0x00, 0xFF};
    unit.SetKeyBytes(key);
    // Scrambling is an XOR by byte position, so these two bytes unscramble to A5 3C under the
    // first two key bytes.
    const uint8_t frame[2] = {0xA5 ^ 0x0F, 0x3C ^ 0xF0};
    unit.DecodeBytes(frame, 16);
    int read = -1;
    EXPECT_EQ(unit.Unpackbits(12, &read), 0xA53u);
    EXPECT_EQ(read, 12);
    // Only 4 of the 16 bits are left. A read that is too long returns 0, reports 0 bits and
    // consumes nothing, which is why the 4-bit read after it still gets the C.
    EXPECT_EQ(unit.Unpackbits(8, &read), 0u);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(unit.Unpackbits(4, &read), 0xCu);
    EXPECT_EQ(read, 4);
    EXPECT_EQ(unit.Unpackbit(&read), 0);
    EXPECT_EQ(read, 0);
}

// Writes bits MSB first into bytes scrambled with the default key.
std::vector<uint8_t> Scrambled(const std::vector<int>& bits, size_t bytes)
{
    // Positions without a bit stay 0 before the XOR, so the padding decodes as zero bits. The list
    // must fit in the given number of bytes.
    std::vector<uint8_t> out(bytes, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            out[i / 8] |= uint8_t(0x80 >> (i % 8));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] ^= tarvel::kDefaultKeyBytes[i % 4];
    return out;
}

TEST(Tarvel2CodecTest, TheGainRecordGivesItsSubBlockLevels)
{
    CTarvel2Codec unit;
    ASSERT_EQ(unit.InitDecoder(256, 1, 12, 256, 8000, 0, 0, nullptr), 0);
    // Count 2; location 3 with the value 8 (level 1); location 5 with level -1.
    const std::vector<int> bits = {1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0};
    const std::vector<uint8_t> frame = Scrambled(bits, 32);
    unit.DecodeBytes(frame.data(), 256);
    CTarvel2Codec::GAINC record;
    EXPECT_EQ(unit.DecodeGainInfo(record), 15);
    ASSERT_EQ(record.count, 2);
    int level[9];
    CTarvel2Codec::GainLevels(record, level);
    // A level holds from just after the previous location up to its own: 1 for sub-blocks 0 to 3,
    // -1 for 4 and 5, and 0 after the last entry.
    EXPECT_EQ(std::vector<int>(level, level + 8), (std::vector<int>{1, 1, 1, 1, -1, -1, 0, 0}));
}

TEST(Tarvel2CodecTest, RegionsWithoutVectorDataDecodeToDither)
{
    // Twelve bits: no gain entries, envelope value 20 (26 - 6), rate control 0; the vector data
    // that should follow is missing, so the region is category 7 dither.
    CTarvel2Codec unit;
    ASSERT_EQ(unit.InitDecoder(256, 1, 1, 80, 8000, 0, 0, nullptr), 0);
    const std::vector<int> bits = {0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> frame = Scrambled(bits, 10);
    std::vector<int16_t> out(256);
    unit.Decode(frame.data(), 16, false, out.data());
    const std::vector<float>& spectrum = unit.AwaitingSpectrum(0);
    uint32_t x = 1;
    // The scale is 2 to half the envelope value: 20 gives 2^10, so the dithered coefficients are
    // about +724 or -724.
    const float scale = std::pow(2.0f, 10.0f);
    for (int n = 0; n < 20; ++n) {
        // The test runs the same generator from the unit's starting state 1. Bit 24 picks the
        // sign: the first state is 2745024, below 2^24, so the first coefficient is positive.
        x = x * 214013u + 2531011u;
        const float sign = ((x >> 24) & 1) ? -1.0f : 1.0f;
        EXPECT_NEAR(spectrum[n], sign * 0.707107f * scale, 1e-3f) << n;
    }
    for (int n = 20; n < 256; ++n)
        EXPECT_EQ(spectrum[n], 0.0f);
    // Equal states show that exactly 20 numbers were drawn; coefficients above the coded region
    // must not advance the generator.
    EXPECT_EQ(unit.DitherState(), x);
}

TEST(Tarvel2CodecTest, LostFramesRepeatTheLastSpectrumThenFadeIt)
{
    CTarvel2Codec unit;
    ASSERT_EQ(unit.InitDecoder(256, 1, 1, 80, 8000, 0, 0, nullptr), 0);
    const std::vector<uint8_t> frame = Scrambled({0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}, 10);
    std::vector<int16_t> out(256);
    unit.Decode(frame.data(), 16, false, out.data());
    // This has to be a copy: AwaitingSpectrum returns a reference to the unit's own buffer, which
    // later Decode calls change.
    const std::vector<float> received = unit.AwaitingSpectrum(0);
    // The first loss synthesises the received spectrum (the output lags one frame).
    unit.Decode(nullptr, 0, true, out.data());
    EXPECT_EQ(unit.AwaitingSpectrum(0), received);
    // The fade starts with the second loss in a row, at a factor of 0.75.
    unit.Decode(nullptr, 0, true, out.data());
    for (int n = 0; n < 20; ++n)
        EXPECT_FLOAT_EQ(unit.AwaitingSpectrum(0)[n], 0.75f * received[n]);
}

}  // namespace
