// The de-interleavers against super blocks made by the test writer: unit swaps, the generic
// permutation, the error-correcting "Int4" with its concealment, and the loss words each gives.
#include "framework/codecs/audio/interleave.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "tests/support/auvela_writer.h"

namespace {

// Handed to Init field by field as in-out values: "genr" reads all three, while the fixed-geometry
// kinds overwrite blockSize and factor.
struct Geometry {
    uint16_t frameSize = 0;
    uint16_t blockSize = 0;
    uint16_t factor = 0;
};

// Constructs and initialises in one step. Without initResult a refused Init fails the test; with
// it the caller judges the result, and the object is returned even when Init refused. g is taken
// by reference so that the caller sees the geometry written back.
std::unique_ptr<CInterleave> Make(const char* id, Geometry& g, uint16_t flavor = 0,
                                  const std::vector<uint16_t>* pattern = nullptr, QZRESULT* initResult = nullptr)
{
    // Starts as a failure, so the check below proves that Construct set it.
    QZRESULT res = QZR_FAIL;
    std::unique_ptr<CInterleave> inter(CInterleave::Construct(id, res, &flavor));
    EXPECT_EQ(res, QZR_OK);
    if (!inter)
        return nullptr;
    const QZRESULT init = inter->Init(&g.frameSize, &g.blockSize, &g.factor, pattern ? pattern->data() : nullptr,
                                      pattern ? uint32_t(pattern->size()) : 0);
    if (initResult)
        *initResult = init;
    else
        EXPECT_EQ(init, QZR_OK);
    return inter;
}

AuvelaBytes Counting(size_t n)
{
    AuvelaBytes bytes(n);
    // The term i * 7 alone repeats every 256 bytes; i / 251 shifts later stretches. Bytes 0 and
    // 256 would both be 0, but byte 256 becomes 1, so misplaced data is more likely to show.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

// Runs ErrorCorrection2 on a whole buffer. loss needs one word per block and is rewritten by some
// kinds, so a vector that has been through a call may hold masks instead of arrival flags. The
// output length is checked just for an expected success.
AuvelaBytes Deinterleave(CInterleave& inter, const AuvelaBytes& in, std::vector<uint32_t>& loss, QZRESULT expected = QZR_OK)
{
    AuvelaBytes out(in.size());
    uint32_t outLength = 0;
    EXPECT_EQ(inter.ErrorCorrection2(in.data(), uint32_t(in.size()), out.data(), &outLength, loss.data(), 0), expected);
    if (expected == QZR_OK) {
        EXPECT_EQ(outLength, in.size());
    }
    return out;
}

TEST(InterleaveTest, ConstructKnowsTheIdsExactlyAndTheGeometryIsWrittenBack)
{
    struct Case {
        const char* id;
        uint16_t flavor;
        uint16_t blockSize;
        uint16_t factor;
    };
    const Case cases[] = {
        {"Int4", 0, 228, 12}, {"Int5", 0, 224, 6},  {"sipr", 0, 232, 6},
        {"sipr", 1, 304, 6},  {"sipr", 2, 296, 6},  {"sipr", 3, 320, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.flavor));
        // Block size and factor start at 1, a value no case expects, so a match proves that Init
        // wrote them. For "sipr" flavour 0 that is 116 * 16 / 8 = 232 bytes.
        Geometry g{38, 1, 1};
        ASSERT_TRUE(Make(c.id, g, c.flavor));
        EXPECT_EQ(g.blockSize, c.blockSize);
        EXPECT_EQ(g.factor, c.factor);
    }
    // None of these ids reads the flavour, so a null pointer is enough.
    for (const char* id : {"genr", "vbrs", "vbrf"}) {
        QZRESULT res = QZR_FAIL;
        std::unique_ptr<CInterleave> inter(CInterleave::Construct(id, res, nullptr));
        EXPECT_TRUE(inter) << id;
        EXPECT_EQ(res, QZR_OK);
        EXPECT_EQ(inter->GetProperties(), 0u);
    }
    // Near misses in letter case and in length show that the comparison covers the whole string.
    for (const char* id : {"int4", "Int0", "Int3", "GENR", "", "Int44"}) {
        QZRESULT res = QZR_OK;
        EXPECT_EQ(CInterleave::Construct(id, res, nullptr), nullptr) << id;
        EXPECT_EQ(res, QZR_INVALID_INTERLEAVER) << id;
    }
    QZRESULT res = QZR_OK;
    const uint16_t four = 4;
    // Construct accepts flavour 4 without looking at it; the refusal comes from Init.
    std::unique_ptr<CInterleave> sipr(CInterleave::Construct("sipr", res, &four));
    Geometry g;
    EXPECT_EQ(sipr->Init(&g.frameSize, &g.blockSize, &g.factor, nullptr, 0), QZR_INVALID_PARAMETER);
}

TEST(InterleaveTest, Int5PutsUnitTAtIAndASecondPassRestores)
{
    Geometry g;
    auto inter = Make("Int5", g);
    // 96 units of 14 bytes, each byte holding its unit's number, so the content of an output unit
    // names the stored unit it came from.
    AuvelaBytes units(1344);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = uint8_t(i / 14);
    std::vector<uint32_t> loss(6, 1);
    const AuvelaBytes once = Deinterleave(*inter, units, loss);
    const auto& table = AuvelaUnitTable();
    for (size_t i = 0; i < 96; ++i)
        for (size_t k = 0; k < 14; ++k)
            ASSERT_EQ(once[i * 14 + k], table[i]) << i;
    // A fresh vector, because the first pass turned loss into unit masks.
    std::vector<uint32_t> loss2(6, 1);
    EXPECT_EQ(Deinterleave(*inter, once, loss2), units);
    EXPECT_EQ(once, AuvelaInterleaveUnits(units, 14 * 8));
    // One byte short of the 1344-byte super block, so it is refused before anything is copied.
    Deinterleave(*inter, AuvelaBytes(1343), loss, QZR_INVALID_INTERLEAVER);
}

TEST(InterleaveTest, UnitSwapLossWordsMarkTheGoodUnitsOfEachOutputBlock)
{
    const auto& table = AuvelaUnitTable();
    // The last case uses 5 and 0xFFFFFFFF because a word counts as arrived when it is nonzero,
    // whatever its bits.
    for (const std::vector<uint32_t>& arrived :
         {std::vector<uint32_t>{1, 1, 1, 1, 1, 1}, {0, 1, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0xFFFFFFFF}}) {
        Geometry g;
        auto inter = Make("Int5", g);
        std::vector<uint32_t> loss = arrived;
        Deinterleave(*inter, AuvelaBytes(1344), loss);
        for (size_t b = 0; b < 6; ++b) {
            // Worked out from the output side: output unit b * 16 + k came from the stored unit
            // that the table names there. Unit 0 came from unit 63 in block 3, so with {0, 1, 1,
            // 0, 1, 1} bit 0 of word 0 stays clear. The code under test goes from the stored side,
            // and the two agree because the table is its own inverse.
            uint32_t expected = 0;
            for (size_t k = 0; k < 16; ++k)
                if (arrived[table[b * 16 + k] / 16])
                    expected |= 1u << k;
            EXPECT_EQ(loss[b], expected) << b;
        }
    }
}

TEST(InterleaveTest, SiprSwapsBitUnitsAndByteUnitsAlike)
{
    // 152 and 160 bits are 19 and 20 whole bytes and take the byte swap; 116 and 148 go through
    // the bit copy.
    const uint32_t unitBits[4] = {116, 152, 148, 160};
    for (uint16_t flavor = 0; flavor < 4; ++flavor) {
        SCOPED_TRACE(flavor);
        Geometry g;
        auto inter = Make("sipr", g, flavor);
        const AuvelaBytes in = Counting(size_t(g.blockSize) * 6);
        std::vector<uint32_t> loss(6, 1);
        const AuvelaBytes out = Deinterleave(*inter, in, loss);
        EXPECT_EQ(out, AuvelaInterleaveUnits(in, unitBits[flavor]));
        if (flavor == 1) {
            // 152-bit units are 19 whole bytes: the same as trading bytes.
            AuvelaBytes bytewise = in;
            const auto& table = AuvelaUnitTable();
            for (size_t i = 0; i < 96; ++i)
                std::copy_n(in.begin() + long(table[i] * 19), 19, bytewise.begin() + long(i * 19));
            EXPECT_EQ(out, bytewise);
        }
        Deinterleave(*inter, AuvelaBytes(in.size() + 1), loss, QZR_INVALID_INTERLEAVER);
    }
}

TEST(InterleaveTest, GenericPatternOrderAndRefusals)
{
    // 40 / 10 gives 4 frames per block and 16 in all. The expected order visits blocks 0, 2, 1, 3
    // for each frame index in turn.
    Geometry g{10, 40, 4};
    auto inter = Make("genr", g);
    const auto& pattern = static_cast<CGenericInter&>(*inter).Pattern();
    EXPECT_EQ(pattern, (std::vector<uint16_t>{0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15}));

    Geometry one{10, 40, 1};
    auto identity = Make("genr", one);
    std::vector<uint16_t> ids(4);
    std::iota(ids.begin(), ids.end(), 0);
    EXPECT_EQ(static_cast<CGenericInter&>(*identity).Pattern(), ids);

    struct Case {
        const char* name;
        Geometry g;
        std::vector<uint16_t> pattern;
        QZRESULT expected;
    };
    // {10, 20, 2} makes 4 frames, so 3 is the highest index allowed and 4 the first one refused.
    // The sizes 33 and 32 stand on either side of the limit set by the 32 bits of a loss word.
    const Case cases[] = {
        {"a repeated index", {10, 20, 2}, {0, 1, 2, 2}, QZR_FAIL},
        {"an index past the frames", {10, 20, 2}, {0, 1, 2, 4}, QZR_FAIL},
        {"a pattern of another length", {10, 20, 2}, {0, 1, 2}, QZR_FAIL},
        {"a permutation", {10, 20, 2}, {3, 1, 2, 0}, QZR_OK},
        {"a block that is not whole frames", {10, 25, 2}, {}, QZR_FAIL},
        {"33 frames per block", {1, 33, 2}, {}, QZR_FAIL},
        {"32 frames per block", {1, 32, 2}, {}, QZR_OK},
        {"frame size 0", {0, 32, 2}, {}, QZR_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry cg = c.g;
        QZRESULT res = QZR_OK;
        // An empty pattern is passed as null, so those cases use the generated order and their
        // result depends on the geometry alone.
        Make("genr", cg, 0, c.pattern.empty() ? nullptr : &c.pattern, &res);
        EXPECT_EQ(res, c.expected);
    }
}

TEST(InterleaveTest, GenericLossWordsClearTheFramesFromLostBlocks)
{
    Geometry g{10, 40, 4};
    auto inter = Make("genr", g);
    // The stored bytes are made with this pattern while the de-interleaver uses the one it
    // generated, so the frames come back only when both agree. They come back whole despite the
    // lost block, as the generic kind moves bytes without regard to loss.
    const std::vector<uint16_t> pattern = AuvelaGenericPattern(4, 4);
    const AuvelaBytes frames = Counting(160);
    std::vector<uint32_t> loss = {1, 0, 1, 1};
    EXPECT_EQ(Deinterleave(*inter, AuvelaInterleaveGeneric(frames, 10, pattern), loss), frames);
    // Stored frame positions 4 to 7 (block 1) hold codec frames whose pattern entry is 4 to 7.
    std::vector<uint32_t> expected(4, 0xFFFFFFFF);
    for (size_t i = 0; i < 16; ++i)
        if (pattern[i] / 4 == 1)
            expected[i / 4] &= ~(1u << (i % 4));
    EXPECT_EQ(loss, expected);
    // Codec frame 2 is stored at position 4, the first of block 1, so bit 2 is the one cleared in
    // word 0.
    EXPECT_EQ(loss[0], 0xFFFFFFFFu & ~(1u << 2));
}

TEST(InterleaveTest, Int4FrameOrderAndHalfTheBlocksLost)
{
    Geometry g;
    auto inter = Make("Int4", g);
    const auto& order = static_cast<CInter4&>(*inter).FrameOrder();
    ASSERT_EQ(order.size(), 72u);
    // Each stored block of six holds frames twelve apart: block 0 has 0, 12, 24, 36, 48 and 60,
    // and a = 7 gives 1 * 12 + 1 = 13. A single lost block therefore leaves gaps of one frame.
    for (uint32_t a = 0; a < 72; ++a)
        EXPECT_EQ(order[a], (a % 6) * 12 + a / 6) << a;
    const AuvelaBytes frames = Counting(2736);
    const AuvelaBytes stored = AuvelaInterleaveInt4(frames);
    std::vector<uint32_t> all(12, 1);
    EXPECT_EQ(Deinterleave(*inter, stored, all), frames);

    // Six of twelve blocks lose 36 of 72 frames, exactly half, which is still accepted. The
    // seventh brings it to 42 and the decode is refused.
    std::vector<uint32_t> six = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    Deinterleave(*inter, stored, six, QZR_OK);
    std::vector<uint32_t> seven = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0};
    Deinterleave(*inter, stored, seven, QZR_FAIL);
    uint32_t raw = 0;
    AuvelaBytes out(2736);
    EXPECT_EQ(inter->Deinterleave(stored.data(), 2736, out.data(), &raw, seven.data()), QZRESULT(-1));
    EXPECT_EQ(inter->Deinterleave(stored.data(), 2736, out.data(), &raw, six.data()), QZR_OK);
}

// The bit offsets of the 32 parameters of a frame: 9 bits for even, 10 for odd numbers.
std::vector<uint32_t> ParameterStarts()
{
    // Each even and odd pair takes 19 bits, so 32 parameters fill 16 * 19 = 304 bits, the 38 bytes
    // of a frame.
    std::vector<uint32_t> starts;
    uint32_t bit = 0;
    for (int p = 0; p < 32; ++p) {
        starts.push_back(bit);
        bit += p % 2 ? 10 : 9;
    }
    return starts;
}

TEST(InterleaveTest, Int4ConcealsEachLostFrameFromANeighbourWithLowBitsCleared)
{
    for (uint32_t lostBlock : {0u, 5u, 11u}) {
        SCOPED_TRACE(lostBlock);
        Geometry g;
        auto inter = Make("Int4", g);
        // All bits are set so that each cleared one shows. The last byte carries the frame number,
        // which survives concealment because the last parameter starts at bit 294, in byte 36.
        AuvelaBytes frames(2736, 0xFF);
        for (size_t f = 0; f < 72; ++f)
            frames[f * 38 + 37] = uint8_t(f);
        std::vector<uint32_t> loss(12, 1);
        loss[lostBlock] = 0;
        const AuvelaBytes out = Deinterleave(*inter, AuvelaInterleaveInt4(frames), loss);
        const auto starts = ParameterStarts();
        // The lost block's six frames lie twelve apart, so each gap has received frames beside it.
        // With block 5 lost, frame 17 is expected to be built from frame 16.
        for (uint32_t m = 0; m < 6; ++m) {
            const uint32_t at = m * 12 + lostBlock;
            // The nearer run wins, the earlier one on a tie; frame 0 has only a later one.
            const uint32_t from = at == 0 ? 1 : at - 1;
            AuvelaBytes expected(frames.begin() + long(from * 38), frames.begin() + long(from * 38 + 38));
            // The low bit of each parameter is expected to be cleared in the copied neighbour.
            for (uint32_t bit : starts)
                expected[bit / 8] &= uint8_t(~(1u << (bit % 8)));
            EXPECT_EQ(AuvelaBytes(out.begin() + long(at * 38), out.begin() + long(at * 38 + 38)), expected) << at;
        }
        // Frames from the blocks that arrived must keep their own number.
        for (uint32_t f = 0; f < 72; ++f) {
            if (f % 12 != lostBlock) {
                EXPECT_EQ(out[f * 38 + 37], f);
            }
        }
    }
    EXPECT_EQ(ParameterStarts()[1], 9u);
    EXPECT_EQ(ParameterStarts()[2], 19u);
    EXPECT_EQ(ParameterStarts()[31], 15u * 19 + 9);
}

TEST(InterleaveTest, Int4LongGapsCopyAWholeNeighbouringRun)
{
    Geometry g;
    auto inter = Make("Int4", g);
    // Only the last byte of a frame is set, to its number, and that byte alone tells which frame
    // was copied.
    AuvelaBytes frames(2736, 0);
    for (size_t f = 0; f < 72; ++f)
        frames[f * 38 + 37] = uint8_t(f);
    // Blocks 0 to 5 lost: output frames m * 12 + 0..5 are gaps of 6 between runs of 6, so each
    // gap copies the run just before it (or, for the first, just after it).
    std::vector<uint32_t> loss = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    const AuvelaBytes out = Deinterleave(*inter, AuvelaInterleaveInt4(frames), loss);
    // The gap at 0 to 5 has no earlier run and takes 6 to 11 from after it; the gap at 12 to 17
    // takes the same frames from before it.
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(out[k * 38 + 37], 6 + k);
        EXPECT_EQ(out[(12 + k) * 38 + 37], 6 + k);
    }
}

TEST(InterleaveTest, VbrCopiesAndRefusesAnEmptyBlock)
{
    Geometry g;
    auto inter = Make("vbrs", g);
    // The word marks the packet as lost, yet the data must still be copied in full, since this
    // kind ignores loss.
    std::vector<uint32_t> loss(1, 0);
    const AuvelaBytes in = Counting(777);
    EXPECT_EQ(Deinterleave(*inter, in, loss), in);
    AuvelaBytes out(1);
    uint32_t outLength = 0;
    // One fault at a time: no length, no source, then nowhere to store the length. The one-byte
    // output suffices because each call is refused before it copies.
    EXPECT_EQ(inter->ErrorCorrection2(in.data(), 0, out.data(), &outLength, nullptr, 0), QZR_FAIL);
    EXPECT_EQ(inter->ErrorCorrection2(nullptr, 4, out.data(), &outLength, nullptr, 0), QZR_FAIL);
    EXPECT_EQ(inter->ErrorCorrection2(in.data(), 4, out.data(), nullptr, nullptr, 0), QZR_FAIL);
}

TEST(InterleaveTest, InterleaveThenDeinterleaveRestoresEveryKind)
{
    struct Case {
        const char* id;
        uint16_t flavor;
        Geometry g;
        std::optional<std::vector<uint16_t>> pattern;
    };
    // The pattern {2, 0, 3, 1} is not its own inverse, so applying it in the same direction twice
    // would not restore the frames.
    const Case cases[] = {
        {"Int4", 0, {}, std::nullopt},          {"Int5", 0, {}, std::nullopt},
        {"sipr", 0, {}, std::nullopt},          {"sipr", 1, {}, std::nullopt},
        {"sipr", 2, {}, std::nullopt},          {"sipr", 3, {}, std::nullopt},
        {"genr", 0, {10, 40, 6}, std::nullopt}, {"genr", 0, {10, 20, 2}, std::vector<uint16_t>{2, 0, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.flavor));
        // A copy, since Init may write to it; the buffer sizes below must be computed after Make
        // for that reason.
        Geometry g = c.g;
        auto inter = Make(c.id, g, c.flavor, c.pattern ? &*c.pattern : nullptr);
        const AuvelaBytes frames = Counting(size_t(g.blockSize) * g.factor);
        AuvelaBytes stored(frames.size());
        ASSERT_EQ(inter->Interleave(frames.data(), stored.data()), QZR_OK);
        // Rules out a plain copy, which would also pass the round trip.
        EXPECT_NE(stored, frames);
        std::vector<uint32_t> loss(g.factor, 1);
        EXPECT_EQ(Deinterleave(*inter, stored, loss), frames);
    }
}

TEST(InterleaveTest, TheRingFormGathersAWrappedRun)
{
    Geometry g;
    auto inter = Make("Int5", g);
    const AuvelaBytes superBlock = Counting(1344);
    // The ring holds the super block's blocks 2 to 5 and then 0 to 1: from position 4, it reads
    // the super block in order.
    AuvelaBytes ring(1344);
    // Ring slot i holds block (i + 2) % 6, so slot 4 holds block 0 and slot 5 holds block 1.
    for (uint32_t i = 0; i < 6; ++i)
        std::copy_n(superBlock.begin() + long(((i + 2) % 6) * 224), 224, ring.begin() + long(i * 224));
    // Slot 4 is marked lost, which is block 0 of the super block and the first block of the run.
    std::vector<uint32_t> ringLoss = {1, 1, 1, 1, 0, 1};
    AuvelaBytes out(1344);
    uint32_t outLength = 0;
    uint32_t lost = 99;
    // Position 10 mod 6 is 4, so the run reads slots 4 and 5 and then wraps to 0 to 3. The count
    // starts at 99 to show that the call sets it.
    EXPECT_EQ(inter->ErrorCorrection(0, &lost, 10, ring.data(), out.data(), &outLength, ringLoss.data(), nullptr, 6, 6, 224),
              0);
    EXPECT_EQ(lost, 1u);
    // The same loss written in run order, for a direct call that must give the same bytes.
    std::vector<uint32_t> loss = {0, 1, 1, 1, 1, 1};
    EXPECT_EQ(out, Deinterleave(*inter, superBlock, loss));
    // With every block lost the call returns 1, although the length and pointers are acceptable.
    std::vector<uint32_t> none(6, 0);
    EXPECT_EQ(inter->ErrorCorrection(0, &lost, 0, ring.data(), out.data(), &outLength, none.data(), nullptr, 6, 6, 224), 1);
    EXPECT_EQ(lost, 6u);
}

}  // namespace
