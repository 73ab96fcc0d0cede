/*
 * Reconstructs single macroblocks with the decoder's functions and with the model, and compares
 * the whole pictures sample by sample. A test describes a macroblock and its settings, builds a
 * MacroblockReconRig from the settings and calls expectModel, which runs reconstruct on the rig's
 * own picture and the model on its copy of the same start picture. The two references are shared
 * and constant, while the rig owns everything that is written. Luma runs first and may refuse the
 * macroblock, in which case chroma is not run. Worked examples then check single samples, vectors
 * and kernels directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "framework/codecs/video/recon/b_reconstruction.h"
#include "framework/codecs/video/recon/inter_prediction.h"
#include "framework/codecs/video/recon/intra_prediction.h"
#include "framework/codecs/video/recon/recon_test_picture.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelModelMacroblock;
using vistrel_writer::VistrelModelPicture;
using vistrel_writer::VistrelModelSettings;

// The size makes 4 by 3 macroblocks, or 16 by 12 blocks of 4x4 samples. The rig's vector arrays,
// the row step of 16 in the tests and the position examples are written for these numbers.
constexpr int kReconWidth = 64;
constexpr int kReconHeight = 48;

// The two synthetic references, made once for the executable.
const VistrelModelPicture& olderReference()
{
    // Built on the first call and constant afterwards, so tests cannot influence each other
    // through it. The seed differs from that of the newer reference, which makes a mix-up of the
    // two visible in the samples.
    static const VistrelModelPicture picture = vistrel_writer::syntheticPicture(kReconWidth, kReconHeight, 31);
    return picture;
}

const VistrelModelPicture& newerReference()
{
    static const VistrelModelPicture picture = vistrel_writer::syntheticPicture(kReconWidth, kReconHeight, 47);
    return picture;
}

// Reconstructs one described macroblock with the decoder's functions as the slice loop calls
// them, and with the model; both start from the same current picture.
struct MacroblockReconRig {
    // The context keeps a pointer to this member, so the rig has to stay where it was built: a
    // copy would still use the kernels of the first one.
    VistrelKernelTable kernels;
    ReconContext context;
    ReconTestPicture older{kReconWidth, kReconHeight};
    ReconTestPicture newer{kReconWidth, kReconHeight};
    ReconTestPicture current{kReconWidth, kReconHeight};
    VistrelModelPicture modelCurrent;
    // One entry per 4x4 block of the picture, in rows of 16. The decoder's functions get a pointer
    // into this array and may change it, as they do when they zero the vectors of a refused
    // macroblock.
    std::vector<DecoderPackedMotionVector> vectors = std::vector<DecoderPackedMotionVector>(16 * 12);
    std::vector<DecoderPackedMotionVector> colocated = std::vector<DecoderPackedMotionVector>(16 * 12);
    DecoderPackedMotionVector backward{};
    // 16 values for each of 24 blocks: 0 to 15 are luma, 16 to 19 the first chroma plane and 20 to
    // 23 the second. The entries of blockEmpty follow the same numbering.
    std::vector<int32_t> coefs = std::vector<int32_t>(24 * 16);
    int8_t blockEmpty[24] = {};
    alignas(16) uint8_t prediction[512] = {};

    explicit MacroblockReconRig(const VistrelModelSettings& settings)
        : modelCurrent(vistrel_writer::syntheticPicture(kReconWidth, kReconHeight, 5))
    {
        // The kernels and the traits below follow the same flag, so the functions and the kernels
        // they call belong to one build.
        installScalarKernels(kernels, settings.procedural ? kProceduralBuild : kClassBuild);
        context.kernels = &kernels;
        context.traits = settings.procedural ? kProceduralBuild : kClassBuild;
        context.width = kReconWidth;
        context.height = kReconHeight;
        context.pitch = current.pitch;
        context.mvStride = kReconWidth / 4;
        context.cpuSetting = settings.cpuSetting;
        older.load(olderReference());
        newer.load(newerReference());
        // Both sides must start from equal samples, because the comparison covers the entire
        // picture, including what the macroblock does not touch.
        current.load(modelCurrent);
    }

    // Replicates the described vectors into the entries of their blocks.
    void placeVectors(std::vector<DecoderPackedMotionVector>& field, const vistrel_writer::VistrelModelVector (&q)[4],
                      const VistrelModelMacroblock& mb, bool quarters)
    {
        for (int by = 0; by < 4; ++by) {
            for (int bx = 0; bx < 4; ++bx) {
                // With quarters, entry (bx, by) = (3, 1) takes vector 1 and (1, 2) takes vector 2.
                // Otherwise vector 0 fills all 16 entries.
                const auto& v = q[quarters ? 2 * (by / 2) + bx / 2 : 0];
                // The position is in luma samples. A macroblock at (16, 32) starts at row 8,
                // column 4, which is entry 132.
                field[static_cast<size_t>((mb.y / 4 + by) * 16 + mb.x / 4 + bx)] =
                    DecoderPackedMotionVector{static_cast<int16_t>(v.x), static_cast<int16_t>(v.y)};
            }
        }
    }

    DecoderPackedMotionVector* entry(std::vector<DecoderPackedMotionVector>& field, const VistrelModelMacroblock& mb)
    {
        return &field[static_cast<size_t>((mb.y / 4) * 16 + mb.x / 4)];
    }

    // Returns 1 as soon as the luma function refuses, before chroma is run, and 0 otherwise. The
    // results of the chroma calls are not looked at, so a refusal has to come from luma.
    int reconstruct(const VistrelModelMacroblock& mb, const VistrelModelSettings& settings)
    {
        for (int b = 0; b < 24; ++b) {
            blockEmpty[b] = mb.blockEmpty[b] ? 1 : 0;
            // Residuals are copied for empty blocks too, so a function that ignores the empty flag
            // produces a visible difference.
            std::memcpy(&coefs[16 * b], mb.residual[b], sizeof(mb.residual[b]));
        }
        DecoderMBInfo info;
        info.mbType = mb.mbType;
        info.edgeFlags = mb.edgeFlags;
        const uint32_t x = static_cast<uint32_t>(mb.x), y = static_cast<uint32_t>(mb.y);
        // Plane p uses blocks 16 + 4 * p onward. The coefficient pointer and the first block
        // number passed with it have to name the same blocks.
        const int32_t* chromaCoefs[2] = {coefs.data() + 16 * 16, coefs.data() + 20 * 16};
        uint8_t* planes[2] = {current.u, current.v};
        switch (mb.mbType) {
        case MB_INTRA:
            if (reconstructLumaIntraMacroblock(context, info, current.y, x, y, mb.intraModes, blockEmpty, coefs.data(),
                                               prediction)) {
                return 1;
            }
            for (int p = 0; p < 2; ++p) {
                reconstructChromaIntraBlock(context, chromaCoefs[p], info, planes[p], x, y, mb.intraModes, blockEmpty,
                                            prediction, 16 + 4 * p);
            }
            return 0;
        case MB_INTRA16x16:
            if (reconstructLumaIntraMacroblock_16x16(context, info, current.y, x, y, mb.intraModes, blockEmpty,
                                                     coefs.data(), prediction)) {
                return 1;
            }
            for (int p = 0; p < 2; ++p) {
                reconstructChromaIntraBlock_16x16(context, chromaCoefs[p], info, planes[p], x, y, 16 + 4 * p,
                                                  mb.intraModes, blockEmpty, prediction);
            }
            return 0;
        case MB_B_BIDIR: {
            // The forward vector is placed in the field, while the backward one is a single vector
            // per macroblock and is passed by its own pointer.
            placeVectors(vectors, mb.quarter, mb, false);
            backward = DecoderPackedMotionVector{static_cast<int16_t>(mb.backward.x), static_cast<int16_t>(mb.backward.y)};
            // The newer reference comes before the older one, and the chroma call below keeps that
            // order. The weights 8192 and 8192 are two halves of 16384, a plain average.
            if (reconstructLumaMacroblockBidir(context, mb.mbType, entry(vectors, mb), &backward, newer.y, older.y,
                                               current.y, x, y, 8192, 8192, blockEmpty, coefs.data(), prediction)) {
                return 1;
            }
            const ReconTestPicture* refs[2] = {&newer, &older};
            for (int p = 0; p < 2; ++p) {
                reconstructChromaMacroBlockBidir(context, mb.mbType, chromaCoefs[p], entry(vectors, mb), &backward,
                                                 refs[0]->plane(1 + p), refs[1]->plane(1 + p), planes[p], x, y, 8192,
                                                 8192, 16 + 4 * p, blockEmpty, prediction);
            }
            return 0;
        }
        case MB_B_DIRECT:
        case MB_SKIP: {
            // The direct types carry no vectors of their own here: they work from the co-located
            // ones, which may differ in each quarter.
            placeVectors(colocated, mb.colocated, mb, true);
            int result;
            // The field variant exists for luma only and takes precedence over the TW8 choice.
            // Chroma below is chosen by tw8 alone.
            if (settings.fieldDirect) {
                result = reconstructLumaMacroblockDirecti(context, mb.mbType, mb.colocatedType, entry(colocated, mb),
                                                          newer.y, older.y, current.y, x, y, settings.sF, settings.sB,
                                                          blockEmpty, coefs.data(), prediction);
            } else {
                auto luma = settings.tw8 ? reconstructLumaMacroblockDirect_TW8 : reconstructLumaMacroblockDirect;
                result = luma(context, mb.mbType, mb.colocatedType, entry(colocated, mb), newer.y, older.y, current.y,
                              x, y, settings.sF, settings.sB, blockEmpty, coefs.data(), prediction);
            }
            if (result) {
                return 1;
            }
            auto chroma = settings.tw8 ? reconstructChromaMacroBlockDirect_TW8 : reconstructChromaMacroBlockDirect;
            for (int p = 0; p < 2; ++p) {
                chroma(context, mb.mbType, mb.colocatedType, chromaCoefs[p], entry(colocated, mb), newer.plane(1 + p),
                       older.plane(1 + p), planes[p], x, y, settings.sF, settings.sB, 16 + 4 * p, blockEmpty,
                       prediction);
            }
            return 0;
        }
        default: {
            // The types listed have one vector for the whole macroblock. The rest, including those
            // split into halves, get their entries filled quarter by quarter.
            const bool quarters = !(mb.mbType == MB_P16x16 || mb.mbType == MB_P16x16_DC || mb.mbType == MB_B_FORWARD ||
                                    mb.mbType == MB_B_BACKWARD || mb.mbType == MB_EXT_P16x16 ||
                                    mb.mbType == MB_EXT_B15 || mb.mbType == MB_EXT_B16);
            placeVectors(vectors, mb.quarter, mb, quarters);
            // These three types predict from the newer reference. The others that reach this
            // branch, among them MB_EXT_B15 and MB_EXT_B17, use the older one.
            const bool backwardRef =
                mb.mbType == MB_B_BACKWARD || mb.mbType == MB_EXT_B16 || mb.mbType == MB_EXT_B18;
            const ReconTestPicture& ref = backwardRef ? newer : older;
            auto luma = settings.tw8 ? reconstructLumaMacroblock_TW8 : reconstructLumaMacroblock;
            if (luma(context, mb.mbType, entry(vectors, mb), ref.y, current.y, x, y, blockEmpty, coefs.data(),
                     prediction)) {
                return 1;
            }
            auto chroma = settings.tw8 ? reconstructChromaBlock_TW8 : reconstructChromaBlock;
            for (int p = 0; p < 2; ++p) {
                chroma(context, chromaCoefs[p], info, entry(vectors, mb), ref.plane(1 + p), planes[p], x, y,
                       16 + 4 * p, blockEmpty, prediction);
            }
            return 0;
        }
        }
    }

    // Runs both; expects the same result and the same picture.
    void expectModel(const VistrelModelMacroblock& mb, const VistrelModelSettings& settings, const std::string& what,
                     int expectedResult = -1)
    {
        // The decoder works on current and the model on modelCurrent, so neither sees the other's
        // output. The pictures are compared after a refusal as well, which catches samples written
        // before the functions gave up.
        const int result = reconstruct(mb, settings);
        const int modelResult =
            vistrel_writer::modelReconstructMacroblock(modelCurrent, &olderReference(), &newerReference(), mb, settings);
        EXPECT_EQ(result, modelResult) << what;
        // The default of -1 asks for agreement with the model only. A test that knows the result
        // passes 0 or 1, so that both sides being wrong in the same way is noticed too.
        if (expectedResult >= 0) {
            EXPECT_EQ(result, expectedResult) << what;
        }
        const VistrelModelPicture got = current.picture();
        EXPECT_EQ(got.y.samples, modelCurrent.y.samples) << what;
        EXPECT_EQ(got.u.samples, modelCurrent.u.samples) << what;
        EXPECT_EQ(got.v.samples, modelCurrent.v.samples) << what;
    }
};

// About a third of the blocks are marked empty, but their residuals are filled all the same.
// Adding one by mistake then changes the picture.
void randomResidual(VistrelModelMacroblock& mb, std::mt19937& random)
{
    std::uniform_int_distribution<int> residual(-50, 50), empty(0, 2);
    for (int b = 0; b < 24; ++b) {
        mb.blockEmpty[b] = empty(random) == 0;
        for (int32_t& value : mb.residual[b]) {
            value = residual(random);
        }
    }
}

struct BuildSyntax {
    bool procedural;
    bool tw8;
    const char* name;
};

constexpr BuildSyntax kBuildSyntaxes[] = {
    {false, false, "class TW9/10"}, {false, true, "class TW8"}, {true, false, "procedural TW9/10"},
    {true, true, "procedural TW8"}};

TEST(VistrelMacroblockReconTest, EveryTypeOfBothSyntaxesAndBuildsMatchesTheModel)
{
    std::mt19937 random(2133);
    // wide goes well past what the position checks accept, while small stays within 10 samples in
    // quarter units. The mode ranges cover nine values for the 4x4 types and four for the others.
    std::uniform_int_distribution<int> small(-40, 40), wide(-130, 200), modes(0, 8), mode16(0, 3);
    int failures = 0, successes = 0;
    for (const BuildSyntax& build : kBuildSyntaxes) {
        std::vector<uint8_t> types = {MB_INTRA, MB_INTRA16x16, MB_P16x16, MB_P8x8, MB_B_FORWARD, MB_B_BACKWARD,
                                      MB_B_DIRECT, MB_SKIP};
        // The list follows what each syntax and build supports here: TW8 has no half-split, DC or
        // bidirectional type, and the extension types need the procedural build without TW8.
        if (!build.tw8) {
            types.insert(types.end(), {MB_P16x8, MB_P8x16, MB_P16x16_DC, MB_B_BIDIR});
        }
        if (build.procedural && !build.tw8) {
            types.insert(types.end(), {MB_EXT_P16x16, MB_EXT_P16x8, MB_EXT_P8x8, MB_EXT_B15, MB_EXT_B16, MB_EXT_B17,
                                       MB_EXT_B18});
        }
        for (uint8_t type : types) {
            for (int round = 0; round < 12; ++round) {
                VistrelModelSettings settings;
                settings.tw8 = build.tw8;
                settings.procedural = build.procedural;
                // 40 selects the reduced mode and 50 does not. As
                // ReducedModeRoundsSingleDirectionBToWholeSamples shows, the switch lies between
                // 40 and 41.
                settings.cpuSetting = round % 3 == 0 ? 40 : 50;
                settings.fieldDirect = build.procedural && !build.tw8 && round % 4 == 1;
                // In round 0 the arguments are 3, 1 and 5: the distances are 2 and 4, and sF = 2 *
                // 16384 / 4 = 8192. Other rounds give unequal weights.
                vistrel_writer::modelDirectScales(3 + round % 2, 1, 5 + round % 3, 256, settings.sF, settings.sB);
                VistrelModelMacroblock mb;
                mb.mbType = type;
                mb.x = 16 * static_cast<int>(random() % 4);
                mb.y = 16 * static_cast<int>(random() % 3);
                // Flags of real picture edges are always set, since the functions would otherwise
                // use neighbours that do not exist. The random bits add edges inside the picture
                // but never remove a real one.
                mb.edgeFlags = static_cast<uint8_t>((mb.x == 0 ? 1 : 0) | (mb.y == 0 ? 4 : 0) | (mb.x == 48 ? 2 : 0) |
                                                    (random() % 8));
                for (uint8_t& m : mb.intraModes) {
                    m = static_cast<uint8_t>(type == MB_INTRA ? modes(random) : mode16(random));
                }
                if (type == MB_INTRA16x16) {
                    // The first 16 entries get one mode, so it makes no difference which of them
                    // is read for the whole luma block.
                    std::memset(mb.intraModes, mb.intraModes[0], 16);
                }
                // Rounds 0 to 5 draw short vectors and rounds 6 to 11 long ones. As the co-located
                // type repeats after six rounds, each of them meets both kinds.
                auto pick = [&] { return round < 6 ? small(random) : wide(random); };
                for (auto& v : mb.quarter) {
                    v = {pick(), pick()};
                }
                mb.backward = {pick(), pick()};
                const uint8_t colocatedTypes[] = {MB_SKIP, MB_INTRA, MB_P16x16, MB_P8x8, MB_P16x16_DC, MB_P16x8};
                mb.colocatedType = colocatedTypes[round % 6];
                for (auto& v : mb.colocated) {
                    // Doubled because the direct scales shorten them again: with sF = 8192 the
                    // forward vector returns to the picked range.
                    v = {pick() * 2, pick() * 2};
                }
                randomResidual(mb, random);
                MacroblockReconRig rig(settings);
                const std::string what = std::string(build.name) + " type " + std::to_string(type) + " round " +
                                         std::to_string(round) + " at " + std::to_string(mb.x) + "," +
                                         std::to_string(mb.y);
                // The tally after this call takes a macroblock as refused when the luma plane
                // still equals the start picture. Its seed of 5 and its size must therefore stay
                // the same as in the rig's constructor.
                rig.expectModel(mb, settings, what);
                (rig.current.picture().y.samples == vistrel_writer::syntheticPicture(64, 48, 5).y.samples ? failures
                                                                                                           : successes)++;
            }
        }
    }
    // Guards the test itself: if nearly everything were refused, agreement with the model would
    // say little about the prediction.
    EXPECT_GT(successes, 3 * failures) << "most described macroblocks reconstruct";
    EXPECT_GT(failures, 0) << "some are refused";
}

TEST(VistrelMacroblockReconTest, PositionChecksAcceptAndRefuseAtTheirBounds)
{
    // Each pair lies on both sides of a limit. At x = 0, -56 is 14 whole samples to the left and
    // passes, while -57 rounds down to -15 and fails. At x = 16, 236 leads to 16 + 59 = 75, which
    // is the width plus 11, and 240 to 76. TW8 divides by 3 and reaches one sample further: -45
    // gives -15 and passes, -48 gives -16 and fails. On the right 182 leads to 76 and 183 to 77.
    struct BoundCase {
        bool tw8;
        uint8_t type;
        int x;
        int vx;
        int expected;
    } cases[] = {
        {false, MB_P16x16, 0, -56, 0}, {false, MB_P16x16, 0, -57, 1}, {false, MB_P16x16, 16, 236, 0},
        {false, MB_P16x16, 16, 240, 1}, {true, MB_P16x16, 0, -45, 0},  {true, MB_P16x16, 0, -48, 1},
        {false, MB_B_BIDIR, 0, -60, 0}, {false, MB_B_BIDIR, 0, -61, 1}, {true, MB_P16x16, 16, 3 * 60 + 2, 0},
        {true, MB_P16x16, 16, 3 * 61, 1},
    };
    for (const BoundCase& c : cases) {
        VistrelModelSettings settings;
        settings.tw8 = c.tw8;
        VistrelModelMacroblock mb;
        mb.mbType = c.type;
        mb.x = c.x;
        // In row 1 with a vertical component of 0 the vertical position is valid, so a refusal can
        // come from x alone.
        mb.y = 16;
        mb.quarter[0] = {c.vx, 0};
        // The backward vector matters for MB_B_BIDIR only. Giving it the same value puts both
        // vectors at the limit together.
        mb.backward = {c.vx, 0};
        MacroblockReconRig rig(settings);
        rig.expectModel(mb, settings, "vx " + std::to_string(c.vx), c.expected);
        if (c.expected == 1) {
            // Macroblock row 1 starts at entry row 4, hence 4 * 16.
            EXPECT_EQ(rig.vectors[static_cast<size_t>(4 * 16 + c.x / 4)].x, 0) << "the vector is zeroed";
        }
    }
}

TEST(VistrelMacroblockReconTest, AFailingThirdQuarterZeroesAllFourVectors)
{
    VistrelModelSettings settings;
    VistrelModelMacroblock mb;
    mb.mbType = MB_P8x8;
    mb.x = 0;
    mb.y = 16;
    mb.quarter[0] = {5, 5};
    mb.quarter[1] = {6, 6};
    // -100 is 25 whole samples to the left of the picture edge, beyond the limit. Quarters 0 and 1
    // pass before it and quarter 3 would pass after it, so zeroes in all four show that the
    // refusal applies to the whole macroblock.
    mb.quarter[2] = {-100, 0};
    mb.quarter[3] = {7, 7};
    MacroblockReconRig rig(settings);
    rig.expectModel(mb, settings, "third quarter", 1);
    // The first entries of the four quarters: two columns to the right is + 2, two rows down is +
    // 32.
    for (uint32_t e : {0u, 2u, 32u, 34u}) {
        const DecoderPackedMotionVector& v = rig.vectors[4 * 16 + e];
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
    }
}

TEST(VistrelMacroblockReconTest, ReducedModeRoundsSingleDirectionBToWholeSamples)
{
    // (-6, -5) in the reduced mode: whole-sample offset (-1, -1), a copy; otherwise phase (2, 3).
    // P macroblocks keep sub-sample prediction in the reduced mode.
    struct ReducedCase {
        uint32_t cpu;
        uint8_t type;
        bool copy;
    } cases[] = {{40, MB_B_FORWARD, true}, {41, MB_B_FORWARD, false}, {40, MB_P16x16, false},
                 {40, MB_B_BACKWARD, true}};
    for (const ReducedCase& c : cases) {
        VistrelModelSettings settings;
        settings.cpuSetting = c.cpu;
        VistrelModelMacroblock mb;
        mb.mbType = c.type;
        mb.x = 16;
        mb.y = 16;
        mb.quarter[0] = {-6, -5};
        // Without residuals the picture holds the bare prediction, which can be compared with the
        // reference directly.
        for (bool& empty : mb.blockEmpty) {
            empty = true;
        }
        MacroblockReconRig rig(settings);
        rig.expectModel(mb, settings, "cpu " + std::to_string(c.cpu), 0);
        // The backward type has to copy from the newer picture, so a wrong choice of reference
        // fails here as well.
        const VistrelModelPicture& ref = c.type == MB_B_BACKWARD ? newerReference() : olderReference();
        const VistrelModelPicture got = rig.current.picture();
        bool copied = true;
        for (int r = 0; r < 16; ++r) {
            for (int col = 0; col < 16; ++col) {
                // Source column 15 and row 15 express the offset (-1, -1) from (16, 16). One
                // differing sample is enough to clear the flag, and a sub-sample prediction is
                // expected to differ somewhere in the 256.
                copied &= got.y.at(16 + col, 16 + r) == ref.y.at(15 + col, 15 + r);
            }
        }
        EXPECT_EQ(copied, c.copy) << c.cpu << " " << int{c.type};
    }
}

TEST(VistrelMacroblockReconTest, GivenVectorsLandOnTheirPhasesAndPositions)
{
    // (5, -3) at (16, 16): phase (1, 1) from (17, 15).
    VistrelModelSettings settings;
    VistrelModelMacroblock mb;
    mb.mbType = MB_P16x16;
    mb.x = 16;
    mb.y = 16;
    mb.quarter[0] = {5, -3};
    for (bool& empty : mb.blockEmpty) {
        empty = true;
    }
    MacroblockReconRig rig(settings);
    rig.expectModel(mb, settings, "(5, -3)", 0);
    // 5 = 4 * 1 + 1 and -3 = 4 * -1 + 1. The negative component moves a full sample up and then a
    // quarter down, so the row is 15 and not 16.
    EXPECT_EQ(rig.current.picture().y.at(16, 16), vistrel_writer::modelLumaQuarter(olderReference().y, 17, 15, 1, 1));

    // (-1, -1): chroma halves to (0, 0) in the class build (a copy), to (-1, -1) in the
    // procedural TW8 function.
    for (const BuildSyntax& build : kBuildSyntaxes) {
        VistrelModelSettings s;
        s.procedural = build.procedural;
        s.tw8 = build.tw8;
        VistrelModelMacroblock m = mb;
        m.quarter[0] = {-1, -1};
        MacroblockReconRig r(s);
        r.expectModel(m, s, build.name, 0);
        // The macroblock covers chroma samples 8 to 15, and its two opposite corners are probed.
        // The procedural TW8 case has no copy to expect and is held to the model alone.
        const bool chromaCopy = r.current.picture().u.at(8, 8) == olderReference().u.at(8, 8) &&
                                r.current.picture().u.at(15, 15) == olderReference().u.at(15, 15);
        if (!(build.procedural && build.tw8)) {
            EXPECT_TRUE(chromaCopy) << build.name;
        }
    }
}

TEST(VistrelMacroblockReconTest, DirectScalesAndTheClampExample)
{
    int32_t sF = 0, sB = 0;
    // The distances are 1 and 3: sF = 16384 / 3 = 5461 and sB = 2 * 16384 / 3 = 10922, both cut
    // off. Their sum is 16383, one short of the full weight.
    computeDirectScales(1, 0, 3, 256, sF, sB);
    EXPECT_EQ(sF, 5461);
    EXPECT_EQ(sB, 10922);
    // When the picture does not lie between its references the result is a fixed pair, 0 and
    // 16384, instead of a scale above 1.
    computeDirectScales(5, 0, 3, 256, sF, sB);  // TRb > TRd
    EXPECT_EQ(sF, 0);
    EXPECT_EQ(sB, 16384);
    // The numbers wrap at 256: 2 - 250 + 256 = 8 and 4 - 250 + 256 = 10. Plain differences would
    // be negative.
    computeDirectScales(2, 250, 4, 256, sF, sB);  // wrapped: TRb 8, TRd 10
    EXPECT_EQ(sF, 8 * 16384 / 10);
    int mF = 0, mB = 0;
    vistrel_writer::modelDirectScales(2, 250, 4, 256, mF, mB);
    EXPECT_EQ(mF, sF);
    EXPECT_EQ(mB, sB);

    // Co-located P16x16 (300, -200) at (16, 16): forward (100, -67), backward clamped to
    // (-119, 103); all positions pass.
    VistrelModelSettings settings;
    settings.sF = 5461;
    settings.sB = 10922;
    VistrelModelMacroblock mb;
    mb.mbType = MB_B_DIRECT;
    mb.x = 16;
    mb.y = 16;
    mb.colocatedType = MB_P16x16;
    for (auto& v : mb.colocated) {
        v = {300, -200};
    }
    MacroblockReconRig rig(settings);
    rig.expectModel(mb, settings, "clamp example", 0);
    // Forward 100 is 25 whole samples with phase 0, and -67 is -17 with phase 1.
    const int older = vistrel_writer::modelLumaQuarter(olderReference().y, 16 + 25, 16 - 17, 0, 1);
    // The clamped backward vector splits into -119 = 4 * -30 + 1 and 103 = 4 * 25 + 3. The column
    // is 16 - 30 = -14, the leftmost position that the bound cases accept for MB_P16x16.
    const int newer = vistrel_writer::modelLumaQuarter(newerReference().y, 16 - 30, 16 + 25, 1, 3);
    // The weights are crossed: the older sample is multiplied by sB and the newer one by sF, so
    // the nearer reference counts more. 8192 is half of 16384 and rounds to nearest.
    const int expected = (10922 * older + 5461 * newer + 8192) >> 14;
    const int residual = mb.blockEmpty[0] ? 0 : mb.residual[0][0];
    EXPECT_EQ(rig.current.picture().y.at(16, 16), std::clamp(expected + residual, 0, 255));
}

TEST(VistrelMacroblockReconTest, ColocatedSkipCopiesAndIntraBlends)
{
    for (uint8_t colocated : {MB_SKIP, MB_INTRA}) {
        VistrelModelSettings settings;
        settings.sF = 5461;
        settings.sB = 10922;
        VistrelModelMacroblock mb;
        mb.mbType = MB_SKIP;
        mb.x = 32;
        mb.y = 16;
        mb.colocatedType = colocated;
        // A vector that must have no effect: the expected samples below come from the macroblock's
        // own position in both references.
        mb.colocated[0] = {99, 99};
        MacroblockReconRig rig(settings);
        rig.expectModel(mb, settings, "co-located " + std::to_string(colocated), 0);
        const VistrelModelPicture got = rig.current.picture();
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                const int a = olderReference().y.at(32 + c, 16 + r), b = newerReference().y.at(32 + c, 16 + r);
                // A skipped co-located macroblock gives a plain copy of the older picture and
                // ignores the scales. An intra one blends both pictures by the scales.
                const int expected = colocated == MB_SKIP ? a : (10922 * a + 5461 * b + 8192) >> 14;
                ASSERT_EQ(got.y.at(32 + c, 16 + r), expected);
            }
        }
    }
    uint8_t older[16 * 16], newer[16 * 16], out[16 * 16];
    std::memset(older, 10, sizeof older);
    std::memset(newer, 13, sizeof newer);
    // (8192 * 10 + 8192 * 13 + 8192) >> 14 = 12, so the average of 11.5 is rounded up.
    C_DirectB_InterpolMB_Lu(out, older, newer, 16, 16, 0, 8192, 8192);
    EXPECT_EQ(out[0], 12);
    // With 1 as the sixth argument the older sample is expected unchanged, 10 instead of 12.
    C_DirectB_InterpolMB_Cr(out, older, newer, 16, 16, 1, 8192, 8192);
    EXPECT_EQ(out[0], 10);
}

TEST(VistrelMacroblockReconTest, FieldDirectRowsAndResidualPlacement)
{
    uint8_t older[16 * 16], newer[16 * 16], out[32 * 16];
    for (int r = 0; r < 16; ++r) {
        // Every row holds its own number in both sources, so an equal blend keeps it and each
        // output value names the source row it came from.
        std::memset(older + 16 * r, r, 16);
        std::memset(newer + 16 * r, r, 16);
    }
    // 0xFF marks output that was not written. The output rows are 32 apart but 16 wide, so out[16]
    // has to keep the mark.
    std::memset(out, 0xFF, sizeof out);
    // Source rows 0 to 7 go to the even output rows and rows 8 to 15 to the odd ones: row 2 holds
    // 1, row 1 holds 8 and row 15 holds 15.
    C_DirectB_InterpolMB_Lui(out, older, newer, 16, 32, 0, 8192, 8192);
    EXPECT_EQ(out[32 * 0], 0);
    EXPECT_EQ(out[32 * 2], 1);
    EXPECT_EQ(out[32 * 1], 8) << "the bottom field starts on the second row";
    EXPECT_EQ(out[32 * 15], 15);
    EXPECT_EQ(out[16], 0xFF);

    VistrelModelSettings settings;
    settings.procedural = true;
    settings.fieldDirect = true;
    settings.sF = 8192;
    settings.sB = 8192;
    VistrelModelMacroblock mb;
    mb.mbType = MB_B_DIRECT;
    mb.x = 16;
    mb.y = 16;
    // An intra co-located macroblock is predicted without motion, so the expected samples can be
    // read from the same place in both references.
    mb.colocatedType = MB_INTRA;
    for (bool& empty : mb.blockEmpty) {
        empty = true;
    }
    // Its four rows land on every second picture row: 17, 19, 21 and 23. Row 25 already belongs to
    // block 12, which is empty.
    mb.blockEmpty[8] = false;  // block row 2: the bottom field's first rows
    for (int32_t& v : mb.residual[8]) {
        v = 40;
    }
    MacroblockReconRig rig(settings);
    rig.expectModel(mb, settings, "field direct", 0);
    const VistrelModelPicture got = rig.current.picture();
    auto blend = [](int x, int y) {
        // With both weights at 8192 the general blend reduces to this rounded average.
        return (olderReference().y.at(x, y) + newerReference().y.at(x, y) + 1) >> 1;
    };
    EXPECT_EQ(got.y.at(16, 17), std::min(255, blend(16, 17) + 40)) << "residual block row 2 starts on row y + 1";
    EXPECT_EQ(got.y.at(16, 16), blend(16, 16));
    EXPECT_EQ(got.y.at(16, 23), std::min(255, blend(16, 23) + 40));
    EXPECT_EQ(got.y.at(16, 25), blend(16, 25));
}

TEST(VistrelMacroblockReconTest, ExtensionTypesPredictAsTheirBaseTypes)
{
    // MB_EXT_B16 and MB_EXT_B18 are not listed because they read the newer reference, while the
    // base types here read the older one.
    struct ExtCase {
        uint8_t ext;
        uint8_t base;
    } cases[] = {{MB_EXT_P16x16, MB_P16x16}, {MB_EXT_P16x8, MB_P16x8}, {MB_EXT_P8x8, MB_P8x8},
                 {MB_EXT_B15, MB_P16x16},    {MB_EXT_B17, MB_P16x8}};
    std::mt19937 random(12);
    for (const ExtCase& c : cases) {
        VistrelModelSettings settings;
        settings.procedural = true;
        VistrelModelMacroblock mb;
        mb.mbType = c.ext;
        mb.x = 16;
        mb.y = 16;
        // The vectors are equal within each half, so the split into two halves and the split into
        // quarters both find a valid description. Types with one vector use the first.
        mb.quarter[0] = {9, -7};
        mb.quarter[1] = {9, -7};
        mb.quarter[2] = {-3, 2};
        mb.quarter[3] = {-3, 2};
        randomResidual(mb, random);
        MacroblockReconRig ext(settings);
        ext.expectModel(mb, settings, "ext " + std::to_string(c.ext), 0);
        // Only the type changes. The residuals, flags and vectors stay, so any difference between
        // the two pictures comes from the type.
        mb.mbType = c.base;
        MacroblockReconRig base(settings);
        ASSERT_EQ(base.reconstruct(mb, settings), 0);
        EXPECT_EQ(ext.current.picture().y.samples, base.current.picture().y.samples);
        EXPECT_EQ(ext.current.picture().v.samples, base.current.picture().v.samples);
    }
    // Outside the accepted area an extension type fails like its base type.
    VistrelModelSettings settings;
    settings.procedural = true;
    VistrelModelMacroblock mb;
    mb.mbType = MB_EXT_B16;
    mb.x = 0;
    mb.y = 0;
    // -200 is 50 whole samples to the left of the edge, far outside the accepted area.
    mb.quarter[0] = {-200, 0};
    MacroblockReconRig rig(settings);
    rig.expectModel(mb, settings, "ext refused", 1);
}

TEST(VistrelMacroblockReconTest, ReadsBeyondTheBorderAreEdgeEmulated)
{
    // Blocks starting at width + 11 and height + 11 read up to 29 samples past the picture;
    // the field direct function reads wherever its forward vector points.
    VistrelModelSettings settings;
    VistrelModelMacroblock mb;
    mb.mbType = MB_P16x16;
    mb.x = 48;
    mb.y = 32;
    // The horizontal component is 27 whole samples and phase 3. The block starts at 48 + 27 = 75,
    // the last accepted column, and the interpolation filter reads further still.
    mb.quarter[0] = {4 * 27 + 3, 4 * 11 + 3};
    MacroblockReconRig rig(settings);
    rig.expectModel(mb, settings, "right and bottom limit", 0);

    VistrelModelSettings field;
    field.procedural = true;
    field.fieldDirect = true;
    // A scale of 16384 is a factor of 1, so the forward vector keeps the full length of the
    // co-located one.
    field.sF = 16384;
    field.sB = 0;
    VistrelModelMacroblock far;
    far.mbType = MB_B_DIRECT;
    far.x = 48;
    far.y = 32;
    far.colocatedType = MB_P8x8;
    for (auto& v : far.colocated) {
        // 7500 samples to the right and as many up, still within the 16 bits of a vector entry.
        v = {30000, -30000};
    }
    MacroblockReconRig farRig(field);
    // Result 0 is expected: the field function does not refuse such a position, so it must produce
    // defined samples for it.
    farRig.expectModel(far, field, "far field direct", 0);
}

}  // namespace
}  // namespace vistrel
