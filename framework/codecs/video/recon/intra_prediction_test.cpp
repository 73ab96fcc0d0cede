#include "framework/codecs/video/recon/intra_prediction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "framework/codecs/video/recon/recon_test_picture.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelModelMacroblock;
using vistrel_writer::VistrelModelPicture;

struct IntraReconRig {
    VistrelKernelTable kernels;
    ReconContext context;
    ReconTestPicture picture{64, 48};
    VistrelModelPicture model;
    std::vector<int32_t> coefs = std::vector<int32_t>(24 * 16);
    int8_t blockEmpty[24] = {};
    uint8_t buffer[512] = {};

    explicit IntraReconRig(uint32_t seed) : model(vistrel_writer::syntheticPicture(64, 48, seed))
    {
        installScalarKernels(kernels, kClassBuild);
        context.kernels = &kernels;
        context.width = 64;
        context.height = 48;
        context.pitch = picture.pitch;
        picture.load(model);
    }

    void randomResidual(VistrelModelMacroblock& mb, std::mt19937& random)
    {
        std::uniform_int_distribution<int> residual(-60, 60), empty(0, 2);
        for (int b = 0; b < 24; ++b) {
            mb.blockEmpty[b] = empty(random) == 0;
            blockEmpty[b] = mb.blockEmpty[b] ? 1 : 0;
            for (int i = 0; i < 16; ++i) {
                mb.residual[b][i] = coefs[16 * b + i] = residual(random);
            }
        }
    }

    // Reconstructs the macroblock with the kernels (luma, then U and V) and with the model.
    void reconstructBoth(const VistrelModelMacroblock& mb, int& kernelResult, int& modelResult)
    {
        DecoderMBInfo info;
        info.edgeFlags = mb.edgeFlags;
        info.mbType = mb.mbType;
        const uint32_t x = static_cast<uint32_t>(mb.x), y = static_cast<uint32_t>(mb.y);
        if (mb.mbType == MB_INTRA) {
            kernelResult = reconstructLumaIntraMacroblock(context, info, picture.y, x, y, mb.intraModes, blockEmpty,
                                                          coefs.data(), buffer);
            if (kernelResult == 0) {
                reconstructChromaIntraBlock(context, coefs.data() + 16 * 16, info, picture.u, x, y, mb.intraModes,
                                            blockEmpty, buffer, 16);
                reconstructChromaIntraBlock(context, coefs.data() + 20 * 16, info, picture.v, x, y, mb.intraModes,
                                            blockEmpty, buffer, 20);
            }
        } else {
            kernelResult = reconstructLumaIntraMacroblock_16x16(context, info, picture.y, x, y, mb.intraModes,
                                                                blockEmpty, coefs.data(), buffer);
            if (kernelResult == 0) {
                reconstructChromaIntraBlock_16x16(context, coefs.data() + 16 * 16, info, picture.u, x, y, 16,
                                                  mb.intraModes, blockEmpty, buffer);
                reconstructChromaIntraBlock_16x16(context, coefs.data() + 20 * 16, info, picture.v, x, y, 20,
                                                  mb.intraModes, blockEmpty, buffer);
            }
        }
        modelResult = vistrel_writer::modelReconstructMacroblock(model, nullptr, nullptr, mb, {});
    }
};

void expectSamePicture(const VistrelModelPicture& a, const VistrelModelPicture& b, const char* what)
{
    EXPECT_EQ(a.y.samples, b.y.samples) << what;
    EXPECT_EQ(a.u.samples, b.u.samples) << what;
    EXPECT_EQ(a.v.samples, b.v.samples) << what;
}

TEST(VistrelIntraPredictionTest, EveryFourByFourModeUnderEveryAvailabilityMatchesTheModel)
{
    std::mt19937 random(121);
    for (int mode = 0; mode < 9; ++mode) {
        for (uint8_t edges = 0; edges < 8; ++edges) {
            IntraReconRig rig(static_cast<uint32_t>(mode * 8 + edges));
            VistrelModelMacroblock mb;
            mb.mbType = MB_INTRA;
            mb.edgeFlags = edges;
            mb.x = 16;
            mb.y = 16;
            std::memset(mb.intraModes, mode, 16);
            rig.randomResidual(mb, random);
            int kernelResult = -1, modelResult = -1;
            rig.reconstructBoth(mb, kernelResult, modelResult);
            EXPECT_EQ(kernelResult, 0);
            EXPECT_EQ(modelResult, 0);
            expectSamePicture(rig.picture.picture(), rig.model,
                              ("mode " + std::to_string(mode) + " edges " + std::to_string(edges)).c_str());
        }
    }
}

TEST(VistrelIntraPredictionTest, MixedModesReadTheBlocksReconstructedBeforeThem)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> modes(0, 8);
    for (int round = 0; round < 40; ++round) {
        IntraReconRig rig(static_cast<uint32_t>(100 + round));
        VistrelModelMacroblock mb;
        mb.mbType = MB_INTRA;
        mb.x = 16 * (round % 4);
        mb.y = 16 * (round % 3);
        // Random slice edges inside the picture; the picture's own edges are always edges.
        mb.edgeFlags = static_cast<uint8_t>(round % 8 | (mb.x == 0 ? MB_EDGE_LEFT : 0) |
                                            (mb.y == 0 ? MB_EDGE_TOP : 0) | (mb.x == 48 ? MB_EDGE_RIGHT : 0));
        for (uint8_t& mode : mb.intraModes) {
            mode = static_cast<uint8_t>(modes(random));
        }
        rig.randomResidual(mb, random);
        int kernelResult = -1, modelResult = -1;
        rig.reconstructBoth(mb, kernelResult, modelResult);
        EXPECT_EQ(kernelResult, 0);
        expectSamePicture(rig.picture.picture(), rig.model, "mixed");
    }
}

TEST(VistrelIntraPredictionTest, AboveRightAndBelowLeftNeighbours)
{
    // Mode 4 reads T4..T7 and L4..L7. Block 3 with the right edge set and blocks 7, 11, 15 use
    // copies of T3; blocks 0, 4 and 8 read below-left samples from the left macroblock.
    struct NeighbourCase {
        int block;
        uint8_t edges;
        int touchX, touchY;  // a sample (relative to the macroblock) the prediction must (not) read
        bool reads;
    } cases[] = {
        {3, 0, 16, -1, true},  {3, MB_EDGE_RIGHT, 16, -1, false}, {7, 0, 16, 3, false},
        {11, 0, 16, 7, false}, {15, 0, 16, 11, false},              {0, 0, -1, 5, true},
        {4, 0, -1, 9, true},   {8, 0, -1, 13, true},                {12, 0, -1, 17, false},
    };
    for (const NeighbourCase& c : cases) {
        uint8_t outputs[2][16];
        for (int variant = 0; variant < 2; ++variant) {
            IntraReconRig rig(5);
            uint8_t* mbOrigin = rig.picture.y + 16 * rig.picture.pitch + 16;
            if (variant == 1) {
                uint8_t& touched = mbOrigin[c.touchY * static_cast<int>(rig.picture.pitch) + c.touchX];
                touched = static_cast<uint8_t>(touched ^ 0xFF);
            }
            uint8_t modes[16];
            std::memset(modes, 4, 16);
            std::memset(rig.blockEmpty, 1, 24);
            DecoderMBInfo info;
            info.edgeFlags = c.edges;
            ASSERT_EQ(reconstructLumaIntraMacroblock(rig.context, info, rig.picture.y, 16, 16, modes, rig.blockEmpty,
                                                     rig.coefs.data(), rig.buffer),
                      0);
            const uint8_t* block = mbOrigin + 4 * (c.block / 4) * rig.picture.pitch + 4 * (c.block % 4);
            for (int r = 0; r < 4; ++r) {
                std::memcpy(outputs[variant] + 4 * r, block + r * rig.picture.pitch, 4);
            }
        }
        EXPECT_EQ(std::memcmp(outputs[0], outputs[1], 16) != 0, c.reads) << "block " << c.block;
    }
}

TEST(VistrelIntraPredictionTest, SixteenBySixteenModesAndTheirRefusals)
{
    struct Mode16Case {
        uint8_t mode;
        uint8_t edges;
        int expected;
    } cases[] = {
        {0, 0, 0}, {0, MB_EDGE_TOP, 0}, {0, MB_EDGE_LEFT, 0}, {0, MB_EDGE_TOP | MB_EDGE_LEFT, 0},
        {1, 0, 0}, {1, MB_EDGE_LEFT, 0}, {1, MB_EDGE_TOP, 1}, {2, 0, 0},
        {2, MB_EDGE_TOP, 0}, {2, MB_EDGE_LEFT, 1}, {3, 0, 0}, {3, MB_EDGE_TOP, 1},
        {3, MB_EDGE_LEFT, 1}, {4, 0, 1}, {3, MB_EDGE_RIGHT, 0},
    };
    std::mt19937 random(16);
    for (const Mode16Case& c : cases) {
        IntraReconRig rig(c.mode * 16u + c.edges);
        VistrelModelMacroblock mb;
        mb.mbType = MB_INTRA16x16;
        mb.edgeFlags = c.edges;
        mb.x = 32;
        mb.y = 16;
        std::memset(mb.intraModes, c.mode, 16);
        rig.randomResidual(mb, random);
        const VistrelModelPicture before = rig.picture.picture();
        int kernelResult = -1, modelResult = -1;
        rig.reconstructBoth(mb, kernelResult, modelResult);
        EXPECT_EQ(kernelResult, c.expected) << int{c.mode} << " " << int{c.edges};
        EXPECT_EQ(modelResult, c.expected);
        expectSamePicture(rig.picture.picture(), c.expected ? before : rig.model, "16x16");
    }
}

TEST(VistrelIntraPredictionTest, CornerDcFlatPlaneAndChromaDcForPlaneMode)
{
    IntraReconRig rig(3);
    uint8_t modes[16] = {};
    std::memset(rig.blockEmpty, 1, 24);
    DecoderMBInfo corner;
    corner.edgeFlags = MB_EDGE_TOP | MB_EDGE_LEFT;
    ASSERT_EQ(reconstructLumaIntraMacroblock_16x16(rig.context, corner, rig.picture.y, 0, 0, modes, rig.blockEmpty,
                                                   rig.coefs.data(), rig.buffer),
              0);
    ASSERT_EQ(reconstructLumaIntraMacroblock(rig.context, corner, rig.picture.y, 16, 0, modes, rig.blockEmpty,
                                             rig.coefs.data(), rig.buffer),
              0);
    EXPECT_EQ(rig.picture.y[15 * rig.picture.pitch + 15], 128);
    EXPECT_EQ(rig.picture.y[15 * rig.picture.pitch + 31], 128);

    // Plane mode on a flat neighbourhood gives the flat value; chroma predicts DC.
    for (int row = 15; row < 32; ++row) {
        std::memset(rig.picture.y + row * rig.picture.pitch + 31, 77, 17);
    }
    for (int row = 7; row < 16; ++row) {
        std::memset(rig.picture.u + row * rig.picture.pitch + 15, 30, 9);
    }
    std::memset(rig.picture.u + 7 * rig.picture.pitch + 16, 90, 8);
    std::memset(modes, 3, 16);
    DecoderMBInfo inside;
    ASSERT_EQ(reconstructLumaIntraMacroblock_16x16(rig.context, inside, rig.picture.y, 32, 16, modes, rig.blockEmpty,
                                                   rig.coefs.data(), rig.buffer),
              0);
    reconstructChromaIntraBlock_16x16(rig.context, rig.coefs.data(), inside, rig.picture.u, 32, 16, 16, modes,
                                      rig.blockEmpty, rig.buffer);
    for (int row = 16; row < 32; ++row) {
        for (int col = 32; col < 48; ++col) {
            ASSERT_EQ(rig.picture.y[row * rig.picture.pitch + col], 77);
        }
    }
    EXPECT_EQ(rig.picture.u[8 * rig.picture.pitch + 16], (8 * 90 + 8 * 30 + 8) >> 4);
    EXPECT_EQ(rig.picture.u[15 * rig.picture.pitch + 23], (8 * 90 + 8 * 30 + 8) >> 4);
}

TEST(VistrelIntraPredictionTest, PlaneOnAGradientMatchesTheModel)
{
    IntraReconRig rig(9);
    for (int row = 0; row < 48; ++row) {
        for (int col = 0; col < 64; ++col) {
            rig.model.y(col, row) = static_cast<uint8_t>(std::min(255, 3 * col + 2 * row));
        }
    }
    rig.picture.load(rig.model);
    VistrelModelMacroblock mb;
    mb.mbType = MB_INTRA16x16;
    mb.x = 16;
    mb.y = 16;
    std::memset(mb.intraModes, 3, 16);
    std::mt19937 random(1);
    rig.randomResidual(mb, random);
    int kernelResult = -1, modelResult = -1;
    rig.reconstructBoth(mb, kernelResult, modelResult);
    EXPECT_EQ(kernelResult, 0);
    expectSamePicture(rig.picture.picture(), rig.model, "gradient plane");
    uint8_t flat[256];
    for (int row = -1; row < 16; ++row) {
        for (int col = -1; col < 16; ++col) {
            rig.picture.y[(16 + row) * static_cast<int>(rig.picture.pitch) + 16 + col] =
                static_cast<uint8_t>(100 + col - row);
        }
    }
    C_PlanarPredict(rig.picture.y + 16 * rig.picture.pitch + 16, rig.picture.pitch, flat);
    EXPECT_GT(flat[15], flat[0]);
    EXPECT_LT(flat[16 * 15], flat[0]);
}

TEST(VistrelIntraPredictionTest, AModeAboveEightStopsAtThatBlock)
{
    IntraReconRig rig(11);
    VistrelModelMacroblock mb;
    mb.mbType = MB_INTRA;
    mb.x = 16;
    mb.y = 16;
    std::memset(mb.intraModes, 1, 16);
    mb.intraModes[6] = 9;
    std::mt19937 random(2);
    rig.randomResidual(mb, random);
    int kernelResult = -1, modelResult = -1;
    rig.reconstructBoth(mb, kernelResult, modelResult);
    EXPECT_EQ(kernelResult, 1);
    EXPECT_EQ(modelResult, 1);
    expectSamePicture(rig.picture.picture(), rig.model, "stopped at block 6");
}

TEST(VistrelIntraPredictionTest, FieldLayoutTakesChromaModesFromTheFieldAddresses)
{
    IntraReconRig rig(13);
    uint8_t modes[16];
    for (int i = 0; i < 16; ++i) {
        modes[i] = i < 8 ? 1 : 2;
    }
    std::memset(rig.blockEmpty, 1, 24);
    DecoderMBInfo info;
    reconstructChromaIntraBlock(rig.context, rig.coefs.data(), info, rig.picture.u, 16, 16, modes, rig.blockEmpty,
                                rig.buffer, 16, true);
    // Every chroma block uses a vertical mode (addresses 0, 2, 4, 6): the bottom-left block
    // repeats the row above it.
    const uint8_t* u = rig.picture.u + 8 * rig.picture.pitch + 8;
    EXPECT_EQ(u[7 * rig.picture.pitch], u[3 * rig.picture.pitch]);
    EXPECT_EQ(u[7 * rig.picture.pitch + 1], u[3 * rig.picture.pitch + 1]);
}

}  // namespace
}  // namespace vistrel
