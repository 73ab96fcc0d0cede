// Each vector kernel against its scalar twin on random input, and the edge cases where a naive
// vector form would part from the twin: 16-bit wraps of large levels, a coded block of zero
// levels with its DC, saturating adds, the neighbour substitutions of intra 16x16, and writes
// that stay inside the block.
#include "framework/codecs/video/neon/vector_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/recon/intra_prediction.h"

namespace vistrel {
namespace {

using Block = std::array<int32_t, 16>;

// The scalar sequence the fused kernels stand for.
Block twinDQIT(Block b, uint32_t qDC, uint32_t qAC)
{
    // The twin takes quantiser numbers, while the vector kernels take a packed table entry. b is a
    // copy, so the caller's levels survive for the next kernel.
    C_Dequant4x4(b.data(), qDC, qAC);
    C_ITransform4x4(b.data());
    return b;
}

Block twinRestoreDC(Block b, uint32_t q, int32_t dc)
{
    C_Dequant4x4(b.data(), q, q);
    // The DC goes in between the two steps: put in earlier, it would be dequantised along with the
    // levels; later, it would miss the transform.
    C_Intra16x16RestoreDC(dc, b.data());
    C_ITransform4x4(b.data());
    return b;
}

Block twinIntra16x16(Block b, uint32_t qDC, uint32_t qAC)
{
    // The transform runs only when the dequantiser returns nonzero; otherwise the block comes back
    // as the dequantiser left it.
    if (C_Dequant4x4_Intra16x16(b.data(), qDC, qAC)) {
        C_Intra16x16ITransform4x4(b.data());
    }
    return b;
}

Block randomBlock(std::mt19937& random, int largest, int zeros)
{
    std::uniform_int_distribution<int> level(-largest, largest), place(0, 15);
    Block b{};
    for (auto& v : b) {
        v = level(random);
    }
    // Places are drawn with repetition, so zeros is an upper limit on the positions cleared here:
    // drawing 3, 7 and 3 clears two.
    for (int k = 0; k < zeros; ++k) {
        b[size_t(place(random))] = 0;
    }
    return b;
}

TEST(VistrelVectorKernelsTest, FusedDequantisationAndTransformsEqualTheirTwins)
{
    // The fixed seed repeats the same rounds on every run. The distributions may map it to other
    // values under another standard library, which does no harm, as the expected results are
    // computed from the same input.
    std::mt19937 random(170);
    // Every level up to 536 at every quantiser, in each table's pairing of DC and AC.
    for (int round = 0; round < 400; ++round) {
        const uint32_t q = uint32_t(round % 32);
        // The first 200 rounds draw levels from -536 to 536, the rest from -8 to 8, with up to 11
        // places cleared. Both halves pass through all 32 quantisers.
        const Block levels = randomBlock(random, round < 200 ? 536 : 8, round % 12);
        Block got = levels;
        C_DQIT4x4_NEON(got.data(), LumaQuant[q]);
        EXPECT_EQ(got, twinDQIT(levels, q, q)) << "luma q" << q;
        // The kernels work in place, so each one needs a fresh copy of the levels.
        got = levels;
        C_DQIT4x4_NEON(got.data(), ChromaQuant[q]);
        // Chroma maps q through two tables, one for DC and one for AC, and ChromaQuant[q] must
        // pack the same pair.
        EXPECT_EQ(got, twinDQIT(levels, chroma_quant_DC[q], chroma_quant[q])) << "chroma q" << q;
        const int32_t dc = std::uniform_int_distribution<int>(-2000, 2000)(random);
        got = levels;
        C_DQIT4x4_RestoreDC_NEON(got.data(), LumaQuant[q], dc);
        EXPECT_EQ(got, twinRestoreDC(levels, q, dc)) << "restore q" << q;
        got = levels;
        C_DQIT4x4_Intra16x16_NEON(got.data(), LumaQuantIntra16x16[q]);
        EXPECT_EQ(got, twinIntra16x16(levels, luma_intra_quant_DC[q], q)) << "intra 16x16 q" << q;
    }
    // A level of 238 at quantiser 31 dequantises past 16 bits (32889): still the twin's.
    Block big{};
    // In a signed 16-bit lane 32889 would turn into 32889 - 65536 = -32647, changing the sign of
    // the whole block's residual.
    big[5] = 238;
    Block got = big;
    C_DQIT4x4_NEON(got.data(), LumaQuant[31]);
    EXPECT_EQ(got, twinDQIT(big, 31, 31));
    // All zero stays zero; a coded block of zero levels still gets its DC.
    Block zero{};
    // The three calls share one block: the last one starts from zero levels only because the first
    // two must leave them untouched.
    C_DQIT4x4_NEON(zero.data(), LumaQuant[20]);
    EXPECT_EQ(zero, Block{});
    C_DQIT4x4_RestoreDC_NEON(zero.data(), LumaQuant[20], 0);
    EXPECT_EQ(zero, Block{});
    C_DQIT4x4_RestoreDC_NEON(zero.data(), LumaQuant[20], 100);
    EXPECT_EQ(zero, twinRestoreDC(Block{}, 20, 100));
    // Guards against both sides agreeing on an untouched block.
    EXPECT_NE(zero, Block{});
    // DC only: (169 dc + 512) >> 10, without reading the block.
    for (auto [dc, value] : {std::pair{1, 0}, {4, 1}, {-4, -1}, {1000, 165}}) {
        Block b;
        // With 77 everywhere, an entry that is read or left unwritten shows in the result. The
        // twin instead takes its DC from position 0 of the block.
        b.fill(77);
        C_ITransform4x4_DCOnly_NEON(b.data(), dc);
        Block twin{};
        twin[0] = dc;
        C_ITransform4x4_DCOnly(twin.data());
        EXPECT_EQ(b, twin) << dc;
        EXPECT_EQ(b[15], value) << dc;
    }
}

TEST(VistrelVectorKernelsTest, CopiesAndAddsEqualTheirTwinsAndStayInTheirBlock)
{
    std::mt19937 random(171);
    // Residuals reach past the sample range on both sides, so random rounds also clamp at 0 and at
    // 255.
    std::uniform_int_distribution<int> sample(0, 255), residual(-300, 300);
    constexpr uint32_t pitch = 24;
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> pred(16 * 16);
        for (auto& p : pred) {
            p = uint8_t(sample(random));
        }
        Block coefs{};
        for (auto& c : coefs) {
            c = residual(random);
        }
        if (round == 0) {
            // 40000 and -40000 do not fit in 16 bits: cut to a 16-bit lane they become -25536 and
            // 25536, and the clamp would end at the wrong limit.
            coefs[0] = -300, coefs[1] = 60, coefs[2] = 40000, coefs[3] = -40000;
            pred[0] = pred[1] = 200;
        }
        auto run = [&](auto kernel) {
            // The 4x4 block sits at row 1, column 1 of six rows of 24, so there are guard bytes on
            // all four sides.
            std::vector<uint8_t> out(pitch * 6, 0xA5);
            kernel(out.data() + pitch + 1);
            return out;
        };
        using Dst = uint8_t*;
        EXPECT_EQ(run([&](Dst d) { S_Copy4x4_NEON(pred.data(), pitch, d); }),
                  run([&](Dst d) { C_Copy4x4(pred.data(), pitch, d); }));
        EXPECT_EQ(run([&](Dst d) { S_Copy4x4_PredPitch4_NEON(pred.data(), pitch, d); }),
                  run([&](Dst d) { C_Copy4x4_PredPitch4(pred.data(), pitch, d); }));
        EXPECT_EQ(run([&](Dst d) { S_Add4x4_NEON(pred.data(), coefs.data(), pitch, d); }),
                  run([&](Dst d) { C_Add4x4(pred.data(), coefs.data(), pitch, d); }));
        EXPECT_EQ(run([&](Dst d) { S_Add4x4_PredPitch4_NEON(pred.data(), coefs.data(), pitch, d); }),
                  run([&](Dst d) { C_Add4x4_PredPitch4(pred.data(), coefs.data(), pitch, d); }));
        // The direct form overwrites its own prediction, so each kernel needs its own copy.
        // Columns 4 to 23 must come through unchanged.
        std::vector<uint8_t> a(pitch * 4), b;
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = pred[i % pred.size()];
        }
        b = a;
        S_Add4x4_Direct_NEON(a.data(), coefs.data(), pitch);
        C_Add4x4_Direct(b.data(), coefs.data(), pitch);
        EXPECT_EQ(a, b);
        if (round == 0) {
            const std::vector<uint8_t> out = run([&](Dst d) { S_Add4x4_NEON(pred.data(), coefs.data(), pitch, d); });
            EXPECT_EQ(out[pitch + 1], 0) << "200 - 300";
            EXPECT_EQ(out[pitch + 2], 255) << "200 + 60";
            // The residual of 40000 (and -40000 on the next sample) decides the result whatever
            // the random prediction is.
            EXPECT_EQ(out[pitch + 3], 255);
            EXPECT_EQ(out[pitch + 4], 0);
        }
    }
    // The skipped-macroblock copy: 16 luma rows of 16, 8 rows of 8 per chroma plane, one pitch.
    constexpr uint32_t mbPitch = 48;
    std::vector<uint8_t> source(mbPitch * 40), destination(mbPitch * 40, 0), twin(mbPitch * 40, 0);
    for (auto& s : source) {
        s = uint8_t(sample(random));
    }
    auto at = [&](std::vector<uint8_t>& v, size_t row, size_t col) { return v.data() + row * mbPitch + col; };
    const uint8_t* src = source.data();
    // The vector kernel takes a destination and source pair per plane and does in one call what
    // the twin needs three for. The planes share one buffer without overlap: luma in rows 1 to 16,
    // chroma in rows 20 to 27 at columns 4 and 24.
    S_CopyMBLumaChroma_NEON(at(destination, 1, 4), src + mbPitch + 4, at(destination, 20, 4), src + 20 * mbPitch + 4,
                            at(destination, 20, 24), src + 20 * mbPitch + 24, mbPitch);
    C_CopyMBLuma(at(twin, 1, 4), src + mbPitch + 4, mbPitch);
    C_CopyMBChroma(at(twin, 20, 4), src + 20 * mbPitch + 4, mbPitch);
    C_CopyMBChroma(at(twin, 20, 24), src + 20 * mbPitch + 24, mbPitch);
    EXPECT_EQ(destination, twin);
}

// A macroblock at (16, 16) of a 48x48 plane with pitch 64, random samples around it.
struct IntraRig {
    static constexpr uint32_t kPitch = 64;
    explicit IntraRig(std::mt19937& random)
    {
        std::uniform_int_distribution<int> sample(0, 255);
        for (auto& s : plane) {
            s = uint8_t(sample(random));
        }
        std::uniform_int_distribution<int> residual(-40, 40);
        for (auto& c : coefs) {
            c = residual(random);
        }
        for (int k = 0; k < 24; ++k) {
            blockEmpty[k] = int8_t(random() % 2);
        }
    }
    std::array<uint8_t, kPitch * 48> plane{};
    // Sixteen values per block: blocks 0 to 15 are luma, 16 to 19 the first chroma plane and 20 to
    // 23 the second. blockEmpty uses the same numbering.
    std::array<int32_t, 24 * 16> coefs{};
    int8_t blockEmpty[24] = {};
};

TEST(VistrelVectorKernelsTest, IntraSixteenBySixteenEqualsTheScalarPathWithItsSubstitutions)
{
    std::mt19937 random(172);
    VistrelKernelTable scalar;
    installScalarKernels(scalar, kProceduralBuild);
    ReconContext context;
    // The context keeps a pointer to the local table, so the table must outlive each use of the
    // context.
    context.kernels = &scalar;
    context.traits = kProceduralBuild;
    context.pitch = IntraRig::kPitch;
    const uint32_t flagSets[] = {0, MB_EDGE_TOP, MB_EDGE_LEFT, MB_EDGE_TOP | MB_EDGE_LEFT, 7, 13, MB_EDGE_RIGHT};
    for (int round = 0; round < 10; ++round) {
        for (uint32_t flags : flagSets) {
            for (uint8_t mode = 0; mode < 4; ++mode) {
                IntraRig vector(random);
                // Copied before either path runs, so both start from the same samples, residuals
                // and empty flags.
                IntraRig twin = vector;
                DecoderMBInfo mb;
                mb.edgeFlags = uint8_t(flags);
                // Only the first entry holds the mode; the other 15 are zero.
                const uint8_t modes[16] = {mode};
                alignas(16) uint8_t buffer[512];
                uint8_t* origin = vector.plane.data() + 16 * IntraRig::kPitch + 16;
                // Luma: where the scalar path accepts the mode, the vector kernel (modes 1, 3) matches.
                if ((mode == 1 || mode == 3) && intra16x16LumaModeUsable(mode, flags)) {
                    ReconstructLumaIntraBlock_16x16_NEON(origin, IntraRig::kPitch, vector.coefs.data(), mode, flags,
                                                         vector.blockEmpty);
                    reconstructLumaIntraMacroblock_16x16(context, mb, twin.plane.data(), 16, 16, modes,
                                                         twin.blockEmpty, twin.coefs.data(), buffer);
                    EXPECT_EQ(vector.plane, twin.plane) << "luma mode " << int(mode) << " flags " << flags;
                }
                // Chroma of both planes, read as one plane here at (8, 8) of the chroma grid.
                for (int p = 0; p < 2; ++p) {
                    uint32_t noResidual = 0;
                    for (int k = 0; k < 4; ++k) {
                        // Block k's flag goes to byte k: flags 1, 0, 1, 1 give 0x01010001. The
                        // cast to uint8_t keeps a negative flag from spreading into the higher
                        // bytes.
                        noResidual |= uint32_t(uint8_t(vector.blockEmpty[16 + 4 * p + k])) << (8 * k);
                    }
                    // The vector kernel gets the block's address, while the twin gets the plane's
                    // start and luma position (16, 16), which is (8, 8) in chroma. The second
                    // plane is the same buffer 24 columns on, clear of the first block and of the
                    // luma macroblock.
                    uint8_t* chroma = vector.plane.data() + 8 * IntraRig::kPitch + 8 + 24 * p;
                    ReconstructChromaIntraBlock_16x16_NEON(chroma, IntraRig::kPitch, vector.coefs.data() + 16 * (16 + 4 * p),
                                                           flags, mode, noResidual);
                    reconstructChromaIntraBlock_16x16(context, twin.coefs.data() + 16 * (16 + 4 * p), mb,
                                                      twin.plane.data() + 24 * p, 16, 16, 16 + 4 * p, modes,
                                                      twin.blockEmpty, buffer);
                }
                EXPECT_EQ(vector.plane, twin.plane) << "chroma mode " << int(mode) << " flags " << flags;
            }
        }
    }

    // The luma kernel's own substitutions, which the macroblock layer never asks for, and mode 0.
    IntraRig rig(random);
    // With every block marked empty the prediction is stored unchanged, so the output can be
    // compared directly with the neighbouring samples.
    std::fill(std::begin(rig.blockEmpty), std::end(rig.blockEmpty), int8_t(1));
    uint8_t* origin = rig.plane.data() + 16 * IntraRig::kPitch + 16;
    const auto before = rig.plane;
    ReconstructLumaIntraBlock_16x16_NEON(origin, IntraRig::kPitch, rig.coefs.data(), 0, 0, rig.blockEmpty);
    EXPECT_EQ(rig.plane, before) << "mode 0 writes nothing";
    ReconstructLumaIntraBlock_16x16_NEON(origin, IntraRig::kPitch, rig.coefs.data(), 1, MB_EDGE_TOP, rig.blockEmpty);
    for (int x = 0; x < 16; ++x) {
        // Column x takes the left neighbour of row x, so row 9, column 3 equals the sample left of
        // row 3. The pitch is cast to int because at x = 0 an unsigned product minus 1 would wrap
        // instead of giving -1.
        EXPECT_EQ(origin[9 * int(IntraRig::kPitch) + x], origin[x * int(IntraRig::kPitch) - 1]) << "vertical from the left column";
    }
    // The calls can follow one another on one plane: each writes only inside the macroblock, so
    // the neighbours still hold their first values.
    ReconstructLumaIntraBlock_16x16_NEON(origin, IntraRig::kPitch, rig.coefs.data(), 2, MB_EDGE_LEFT, rig.blockEmpty);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(origin[y * int(IntraRig::kPitch) + 5], origin[y - int(IntraRig::kPitch)]) << "horizontal from the upper row";
    }
    ReconstructLumaIntraBlock_16x16_NEON(origin, IntraRig::kPitch, rig.coefs.data(), 2, MB_EDGE_LEFT | MB_EDGE_TOP,
                                         rig.blockEmpty);
    EXPECT_EQ(origin[7 * IntraRig::kPitch + 7], 128);
}

}  // namespace
}  // namespace vistrel
