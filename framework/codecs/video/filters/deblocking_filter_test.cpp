/*
 * Checks the edge kernels, the picture drivers and the strength maps against a reference model,
 * against values worked out by hand, and against each other where two drivers must agree. A
 * whole-picture test loads one synthetic picture into a padded buffer, filters it there, and
 * compares the planes copied back out with the model's result or another run's. Both sides of a
 * comparison must get the same records, quantiser and chroma choice. The random engines start from
 * constant seeds, so a failing case comes back on the next run with the same library. The record
 * vectors must outlive the base pointers taken from them.
 */
#include "framework/codecs/video/filters/deblocking_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/codecs/video/filters/deblocking_filter_tw8.h"
#include "tests/support/vistrel/vistrel_deblock_model.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelDeblockPicture;
using vistrel_writer::VistrelDeblockRecord;
using vistrel_writer::VistrelModelPicture;

// A padded picture (pitch width + 32, 16 luma and 8 chroma border samples) for the filters.
struct DeblockTestPicture {
    int width, height;
    uint32_t pitch;
    std::vector<uint8_t> memory;
    // These point into this object's own vector, so a copy of the struct would still address the
    // samples of the original.
    uint8_t *y, *u, *v;

    DeblockTestPicture(int w, int h) : width(w), height(h), pitch(uint32_t(w + 32))
    {
        // The rows add up to 2h + 64: luma with 16 border rows on either side, then each chroma
        // plane with 8 on either side. The constant fill lets a comparison of the whole memory
        // reveal writes into the borders.
        memory.assign(size_t(pitch) * size_t(h + 32 + h / 2 + 16 + h / 2 + 16), 0x5A);
        y = memory.data() + 16 * pitch + 16;
        // Luma starts at row 16, so this is row h + 40: past the lower luma border, which ends at
        // h + 32, and 8 rows of chroma border. The second chroma plane follows after h / 2 rows
        // and two borders of 8.
        u = y + size_t(h + 24) * pitch;
        v = u + size_t(h / 2 + 16) * pitch;
    }
    void load(const VistrelModelPicture& p)
    {
        for (int r = 0; r < height; ++r) {
            std::copy_n(&p.y.samples[size_t(r * width)], width, y + size_t(r) * pitch);
        }
        // Chroma rows are half as wide but lie a full luma pitch apart, because the filters take a
        // single pitch for all three planes.
        for (int r = 0; r < height / 2; ++r) {
            std::copy_n(&p.u.samples[size_t(r * width / 2)], width / 2, u + size_t(r) * pitch);
            std::copy_n(&p.v.samples[size_t(r * width / 2)], width / 2, v + size_t(r) * pitch);
        }
    }
    // Copies only the visible samples, so the result can be compared with a model picture, which
    // has no borders. Tests that care about the borders compare memory instead.
    VistrelModelPicture picture() const
    {
        VistrelModelPicture p(width, height);
        for (int r = 0; r < height; ++r) {
            std::copy_n(y + size_t(r) * pitch, width, &p.y.samples[size_t(r * width)]);
        }
        for (int r = 0; r < height / 2; ++r) {
            std::copy_n(u + size_t(r) * pitch, width / 2, &p.u.samples[size_t(r * width / 2)]);
            std::copy_n(v + size_t(r) * pitch, width / 2, &p.v.samples[size_t(r * width / 2)]);
        }
        return p;
    }
};

// Random records of a picture type: types, quantisers, coded blocks and motion-edge bits.
std::vector<DecoderMBInfo> randomDeblockRecords(int count, uint32_t picType, std::mt19937& random, int qpLow = 8,
                                                int qpHigh = 31)
{
    // Indexed by the picture type, 0 to 2, so a larger value would read past the array. A type
    // listed twice, such as MB_B_FORWARD, is drawn twice as often.
    static const std::vector<uint8_t> kTypes[3] = {{MB_INTRA, MB_INTRA16x16},
                                                   {MB_INTRA, MB_P16x16, MB_P8x8, MB_SKIP, MB_P16x8, MB_P8x16,
                                                    MB_P16x16_DC},
                                                   {MB_INTRA16x16, MB_B_FORWARD, MB_B_BACKWARD, MB_SKIP, MB_B_DIRECT,
                                                    MB_B_BIDIR, MB_B_FORWARD, MB_B_BACKWARD}};
    std::uniform_int_distribution<int> qp(qpLow, qpHigh), any(0, 1 << 30);
    std::vector<DecoderMBInfo> records(static_cast<size_t>(count), DecoderMBInfo{});
    for (DecoderMBInfo& mb : records) {
        const auto& types = kTypes[picType];
        mb.mbType = types[size_t(any(random)) % types.size()];
        mb.qp = uint8_t(qp(random));
        // Intra macroblocks get all 24 bits. For the others two random words are ANDed, which
        // leaves about a quarter of the bits set, so coded and uncoded blocks both occur next to
        // each other.
        mb.cbp = (mb.mbType == MB_INTRA || mb.mbType == MB_INTRA16x16) ? 0xFFFFFF : uint32_t(any(random)) & 0xFFFFFF &
                                                                                     uint32_t(any(random));
        mb.deblockBits = uint32_t(any(random)) & uint32_t(any(random)) & 0xFFFF;
    }
    return records;
}

// Carries the same four values per macroblock over to the model, in the same raster order. The
// procedural flag selects which build's rules the model follows, so it must match the driver under
// test.
VistrelDeblockPicture modelInfo(const std::vector<DecoderMBInfo>& records, int cols, int rows, uint32_t picType,
                                uint32_t bQp, bool procedural)
{
    VistrelDeblockPicture info;
    info.picType = picType;
    info.mbCols = cols;
    info.mbRows = rows;
    info.bQp = bQp;
    info.procedural = procedural;
    for (const DecoderMBInfo& mb : records) {
        info.records.push_back(VistrelDeblockRecord{mb.qp, mb.mbType, mb.cbp, mb.deblockBits});
    }
    return info;
}

TEST(VistrelDeblockingKernelTest, EveryKernelPathEqualsTheModel)
{
    std::mt19937 random(11);
    // The dither index stops at 12 so that index + 3, used by the fourth line, is still at most 15
    // and inside the dither tables without wrapping.
    std::uniform_int_distribution<int> any(0, 255), small(-6, 6), clip(0, 9), qp(0, 31), dither(0, 12);
    int changed = 0;
    for (int round = 0; round < 4000; ++round) {
        // Flat sides near a step, with the step and the neighbourhood varied.
        const int base = any(random), step = round % 3 == 0 ? any(random) - 128 : small(random) * (1 + round % 5);
        int p[4][4], q[4][4];
        uint8_t line[4][8];
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 4; ++k) {
                // Each seventh round makes the p side random while the q side stays nearly even,
                // which leads to the one-sided filter and to its choice of side.
                const int flat = round % 7 == 0 ? any(random) : small(random);
                p[i][k] = std::clamp(base + flat, 0, 255);
                q[i][k] = std::clamp(base + step + small(random), 0, 255);
                // The p samples are numbered away from the edge, so they are stored reversed: p3
                // at index 0, p0 at index 3, then q0 at index 4.
                line[i][3 - k] = uint8_t(p[i][k]);
                line[i][4 + k] = uint8_t(q[i][k]);
            }
        }
        const int quant = qp(random);
        const int alpha = alpha_tab[quant], beta = beta_tab[quant];
        // Alternates between the two factors so that the strong decision is tried with both
        // thresholds. The chroma rounds are all odd and so use the factor 3.
        const int beta2 = (round % 2 ? 3 : 4) * beta;
        const int clipQ = clip(random), clipP = clip(random), d = dither(random);
        const bool chroma = round % 4 == 1, edgeMode = round % 3 != 2;
        // The model filters p and q in place. From here on they hold the expected samples, while
        // line keeps the input.
        vistrel_writer::modelEdgeSegment(p, q, d, clipQ, clipP, alpha, beta, beta2, chroma, edgeMode);
        // Vertical edge: lines are rows; horizontal edge: lines are columns.
        uint8_t vertical[4][8], horizontal[8][4];
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 8; ++k) {
                vertical[i][k] = line[i][k];
                horizontal[k][i] = line[i][k];
            }
        }
        // Both kernels take the address of q0 of the first line: column 4 of a buffer with pitch
        // 8, or row 4 of a buffer with pitch 4. Four samples must exist on either side, as the
        // kernels read p3 and q3.
        C_EdgeFilter4V(&vertical[0][4], 8, uint32_t(d), clipQ, clipP, alpha, beta, beta2, chroma, edgeMode);
        C_EdgeFilter4H(&horizontal[4][0], 4, uint32_t(d), clipQ, clipP, alpha, beta, beta2, chroma, edgeMode);
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(vertical[i][3 - k], p[i][k]) << "round " << round;
                ASSERT_EQ(vertical[i][4 + k], q[i][k]) << "round " << round;
                ASSERT_EQ(horizontal[3 - k][i], p[i][k]) << "round " << round;
                ASSERT_EQ(horizontal[4 + k][i], q[i][k]) << "round " << round;
                changed += vertical[i][3 - k] != line[i][3 - k];
            }
        }
    }
    // Keeps the test from passing on rounds in which nothing is filtered: more than 1000 of the
    // 64000 p samples must differ from their input.
    EXPECT_GT(changed, 1000);
}

// One vertical segment of four equal lines p3..p0 | q0..q3.
struct SegmentLines {
    uint8_t s[4][8];
    // Needs exactly eight values: more would run past the row, fewer would leave its end
    // uninitialised.
    explicit SegmentLines(std::initializer_list<int> values)
    {
        for (auto& row : s) {
            std::copy(values.begin(), values.end(), row);
        }
    }
};

TEST(VistrelDeblockingKernelTest, StrongFilterLimitsByTheAlphaProduct)
{
    // alpha 128 (QP 9, beta 3): |q0 - p0| = 1 gives d = 128 (limited); alpha 127 is not in the
    // table, so the products come from alpha 1 (QP 31, beta 17): 127, 128 and 256.
    struct Case {
        int quant, step;
        bool filtered, limited;
    } cases[] = {{31, 127, true, false}, {31, 128, true, true}, {31, 256, false, false}};
    for (const Case& c : cases) {
        // A step of 256 does not fit into 8 bits, so q0 is cut to 255. The mismatch between q0 -
        // p0 and the step then sends that case into the branch below.
        const int p0 = 60, q0 = p0 + c.step > 255 ? 255 : p0 + c.step;
        if (q0 - p0 != c.step) {
            // 256 cannot be a sample step: take it from alpha 2 x 128 instead.
            SegmentLines lines({60, 60, 60, 60, 188, 188, 188, 188});
            C_EdgeFilter4V(&lines.s[0][4], 8, 0, 0, 0, 2, beta_tab[30], 3 * beta_tab[30], 0, 1);
            EXPECT_EQ(lines.s[0][3], 60) << "product 256 leaves the line";
            continue;
        }
        SegmentLines lines({p0, p0, p0, p0, q0, q0, q0, q0});
        C_EdgeFilter4V(&lines.s[0][4], 8, 0, 0, 0, alpha_tab[c.quant], beta_tab[c.quant], 3 * beta_tab[c.quant], 0, 1);
        // Two flat sides give 3 + 3 and the clips are 0, so a limited p0 may move by 6 / 2 = 3.
        const int lims = 6;
        // The strong formula for p0 with p1 = p2 = p0 and q1 = q0. For a step of 127 it gives (26
        // * 307 + 25 * 247 + 64) >> 7 = 111. A step of 128 would also give 111, but d = 128 turns
        // the limit on and p0 stops at 63.
        const int unlimited = (26 * (p0 + p0 + q0) + 25 * (q0 + p0) + ditherL[0]) >> 7;
        EXPECT_EQ(lines.s[0][3], c.limited ? p0 + lims / 2 : unlimited) << "step " << c.step;
    }
}

TEST(VistrelDeblockingKernelTest, EqualSamplesAcrossTheEdgeAndLowQuantisersAreLeftAlone)
{
    // Line 2 has p0 == q0; the others are filtered.
    uint8_t s[4][8];
    for (int i = 0; i < 4; ++i) {
        const int q = i == 2 ? 100 : 106;
        const uint8_t row[8] = {100, 100, 100, 100, uint8_t(q), uint8_t(q), uint8_t(q), uint8_t(q)};
        std::copy(row, row + 8, s[i]);
    }
    // Edge mode is off, so the two-sided filter runs. For the step of 6, d is 13 * 6 = 78 and t is
    // 2, which moves p0 from 100 to 102 on the other lines.
    C_EdgeFilter4V(&s[0][4], 8, 0, 1, 1, alpha_tab[20], beta_tab[20], 3 * beta_tab[20], 0, 0);
    EXPECT_EQ(s[2][3], 100);
    EXPECT_EQ(s[2][4], 100);
    EXPECT_NE(s[0][3], 100);
    // These are the quantisers whose beta is 0. The sides are perfectly even here, so this also
    // shows that a sum of 0 does not count as flat when beta is 0.
    for (int quant = 0; quant <= 7; ++quant) {
        SegmentLines lines({100, 100, 100, 100, 104, 104, 104, 104});
        C_EdgeFilter4V(&lines.s[0][4], 8, 0, 5, 5, alpha_tab[quant], beta_tab[quant], 3 * beta_tab[quant], 0, 1);
        EXPECT_EQ(lines.s[0][3], 100) << "QP " << quant;
        EXPECT_EQ(lines.s[0][4], 104) << "QP " << quant;
    }
}

// The whole-picture drivers against the model over random records, all picture types, both
// builds, the picture-size rule of beta2 and the B quantiser.
TEST(VistrelDeblockingDriverTest, WholePicturesEqualTheModel)
{
    struct Case {
        int width, height;
        bool procedural;
    } cases[] = {{176, 144, false}, {176, 160, false}, {176, 144, true}, {64, 48, false}, {16, 16, false},
                 {16, 48, true}};
    std::mt19937 random(5);
    for (const Case& c : cases) {
        for (uint32_t picType = 0; picType < 3; ++picType) {
            const int cols = c.width / 16, rows = c.height / 16;
            const std::vector<DecoderMBInfo> records = randomDeblockRecords(cols * rows, picType, random);
            const uint32_t bQp = std::min<uint32_t>(records[0].qp, 12);
            VistrelModelPicture model = vistrel_writer::syntheticPicture(c.width, c.height, uint32_t(picType + 3));
            DeblockTestPicture picture(c.width, c.height);
            // The picture must be loaded before the model runs, because the model filters its own
            // samples in place and its input is gone afterwards.
            picture.load(model);
            const DeblockingMbArrays arrays = DeblockingMbArrays::of(records.data());
            if (c.procedural) {
                DeblockingFilterRecord record;
                DeblockingFilter_Init(record, tw8StrengthTable);
                // Puts the scalar kernels into the slots, so this comparison covers the same C_
                // kernels that the segment tests check on their own.
                DeblockingFilter_InstallScalarKernels(record);
                // The planes go in as luma, V, U. Exchanging the last two would compile without a
                // warning and show up only in the chroma comparisons below.
                DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM(record, picture.y, picture.v, picture.u,
                                                                 uint32_t(c.width), uint32_t(c.height), picture.pitch,
                                                                 arrays, picType, bQp);
                DeblockingFilter_Delete(record);
            } else {
                DeblockingFilter filter;
                EXPECT_EQ(filter.FilterYUVFrameNew(picture.y, picture.v, picture.u, uint32_t(c.width),
                                                   uint32_t(c.height), picture.pitch, 0, arrays, picType, bQp),
                          0);
            }
            vistrel_writer::modelDeblockTW9(model, modelInfo(records, cols, rows, picType, bQp, c.procedural));
            const VistrelModelPicture got = picture.picture();
            const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " type " +
                                     std::to_string(picType) + (c.procedural ? " procedural" : "");
            EXPECT_EQ(got.y.samples, model.y.samples) << what;
            EXPECT_EQ(got.u.samples, model.u.samples) << what;
            EXPECT_EQ(got.v.samples, model.v.samples) << what;
        }
    }
}

TEST(VistrelDeblockingDriverTest, PictureSizeDecidesTheClassBuildsLumaBeta2)
{
    // The same records and samples filtered as 176x144 and as the top 176x144 of 176x160 give
    // different luma where a strong edge sees a p1 - p2 sum between 3 and 4 x beta.
    std::mt19937 random(8);
    const std::vector<DecoderMBInfo> small = randomDeblockRecords(11 * 9, 0, random, 20, 24);
    std::vector<DecoderMBInfo> tall = small;
    // The first nine macroblock rows keep their records, and the added tenth row repeats the last
    // one. In the rows compared, only the picture height differs between the two runs.
    tall.resize(11 * 10, small.back());
    auto filterAt = [&](int height, const std::vector<DecoderMBInfo>& records) {
        VistrelModelPicture model = vistrel_writer::syntheticPicture(176, height, 21);
        DeblockTestPicture picture(176, height);
        picture.load(model);
        DeblockingFilter filter;
        filter.FilterYUVFrameNew(picture.y, picture.v, picture.u, 176, uint32_t(height), picture.pitch, 0,
                                 DeblockingMbArrays::of(records.data()), 0, records[0].qp);
        VistrelModelPicture got = picture.picture();
        // Keeps the top eight macroblock rows. The edge at y = 144 exists only in the taller
        // picture and can change rows 141..146, so it must not be able to cause the difference by
        // itself.
        got.y.samples.resize(176 * 128);
        return got.y.samples;
    };
    EXPECT_NE(filterAt(144, small), filterAt(160, tall));
}

TEST(VistrelDeblockingDriverTest, OneMacroblockDriverRowByRowEqualsTheWholePicture)
{
    std::mt19937 random(17);
    for (uint32_t picType = 0; picType < 3; ++picType) {
        const int cols = 5, rows = 4;
        std::vector<DecoderMBInfo> records = randomDeblockRecords(cols * rows, picType, random);
        const VistrelModelPicture source = vistrel_writer::syntheticPicture(80, 64, 9);
        DeblockTestPicture whole(80, 64), byRow(80, 64);
        whole.load(source);
        byRow.load(source);
        DeblockingFilterRecord record;
        DeblockingFilter_Init(record, tw8StrengthTable);
        DeblockingFilter_InstallScalarKernels(record);
        DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM(record, whole.y, whole.v, whole.u, 80, 64, whole.pitch,
                                                         DeblockingMbArrays::of(records.data()), picType, 10);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                // The record array has no gaps between rows, so record -1 of the first column is
                // the last macroblock of the row above. The flags keep the driver from using such
                // a record, or one outside the array, as a neighbour.
                const uint32_t flags = (c == 0 ? MB_EDGE_LEFT : 0) | (r == 0 ? MB_EDGE_TOP : 0) |
                                       (r + 1 == rows ? MB_EDGE_BOTTOM : 0);
                // A macroblock covers 16 x 16 luma but 8 x 8 chroma samples at the same pitch.
                // With a pitch of 112, row 1 and column 2 give 1824 for luma and 912 for chroma.
                const size_t luma = size_t(16 * r) * byRow.pitch + 16 * c, chroma = size_t(8 * r) * byRow.pitch + 8 * c;
                // The picture type is passed as useDeblockBits: 0 for the first type, non-zero for
                // the other two. Macroblocks are visited in raster order, since each call works on
                // samples that earlier calls have already changed.
                DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM2(record, byRow.y + luma, byRow.v + chroma,
                                                                  byRow.u + chroma, byRow.pitch, cols,
                                                                  &records[size_t(r * cols + c)], 10, picType, flags);
            }
        }
        DeblockingFilter_Delete(record);
        // Compares the whole allocation, so a write into a border by just one of the drivers fails
        // as well.
        EXPECT_EQ(whole.memory, byRow.memory) << "type " << picType;
    }
}

TEST(VistrelDeblockingDriverTest, IPictureFiltersEveryMacroblockEdgeFromTheMacroblockItself)
{
    // Intra macroblocks are strong: the bottom edges are left to the lower macroblock, so
    // filtering only the upper row of a two-row picture leaves the middle edge alone.
    std::vector<DecoderMBInfo> records(2);
    for (DecoderMBInfo& mb : records) {
        mb.mbType = MB_INTRA;
        mb.qp = 24;
        mb.cbp = 0xFFFFFF;
    }
    // No picture is loaded, so both chroma planes hold the constant fill. Samples across their
    // edges are equal and the kernels skip them; only luma can change.
    DeblockTestPicture picture(16, 32);
    for (int r = 0; r < 32; ++r) {
        // A step of 6 between even halves. At quantiser 24 alpha is 8, so d is 48, well below
        // every limit, and the edge is filtered as soon as a macroblock takes it up.
        std::fill_n(picture.y + size_t(r) * picture.pitch, 16, uint8_t(r < 16 ? 90 : 96));
    }
    DeblockingFilterRecord record;
    DeblockingFilter_Init(record, tw8StrengthTable);
    DeblockingFilter_InstallScalarKernels(record);
    DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM2(record, picture.y, picture.v, picture.u, picture.pitch, 1,
                                                      &records[0], 24, 0, MB_EDGE_LEFT | MB_EDGE_TOP);
    EXPECT_EQ(picture.y[15 * picture.pitch], 90);
    EXPECT_EQ(picture.y[16 * picture.pitch], 96);
    // With one column, the macroblock above is the record just before this one. MB_EDGE_TOP is
    // left out, so the middle edge is now filtered and rows 15 and 16 both move.
    DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM2(record, picture.y + 16 * picture.pitch,
                                                      picture.v + 8 * picture.pitch, picture.u + 8 * picture.pitch,
                                                      picture.pitch, 1, &records[1], 24, 0,
                                                      MB_EDGE_LEFT | MB_EDGE_BOTTOM);
    EXPECT_NE(picture.y[15 * picture.pitch], 90);
    EXPECT_NE(picture.y[16 * picture.pitch], 96);
}

TEST(VistrelDeblockingTW8Test, StrengthTableAndMaps)
{
    const uint8_t expected[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                                  2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5};
    EXPECT_TRUE(std::equal(expected, expected + 32, tw8StrengthTable));
    EXPECT_EQ(clipd1(9, 4), 4);
    EXPECT_EQ(clipd1(-9, 4), -4);

    // QP 10 or lower everywhere: empty maps, nothing changes.
    std::mt19937 random(3);
    // Twelve records fill the 4 x 3 macroblocks of a 64 x 48 picture. Ten is the highest quantiser
    // with strength 0; from 11 on the table is non-zero.
    std::vector<DecoderMBInfo> records = randomDeblockRecords(12, 0, random, 0, 10);
    DeblockTestPicture picture(64, 48);
    picture.load(vistrel_writer::syntheticPicture(64, 48, 4));
    const std::vector<uint8_t> before = picture.memory;
    DeblockingFilter_TW8 filter;
    EXPECT_EQ(filter.FilterYUVFrame(picture.y, picture.v, picture.u, 64, 48, picture.pitch, 0,
                                    DeblockingMbArrays::of(records.data()), 0, 1),
              0);
    EXPECT_EQ(filter.lumaEmpty, 1u);
    EXPECT_EQ(filter.chromaEmpty, 1u);
    EXPECT_EQ(picture.memory, before);

    // A coded block on the left of a macroblock edge: its own quantiser gives the strength.
    std::vector<DecoderMBInfo> pair(2);
    // Quantisers 30 and 12 have the strengths 5 and 1, so the byte read back tells which
    // macroblock supplied it. Bit 3 is the last block of the top block row, which touches x = 16.
    pair[0].qp = 30;
    pair[0].cbp = 1u << 3;
    pair[1].qp = 12;
    ASSERT_EQ(filter.SetUpStrengthMap(32, 16, DeblockingMbArrays::of(pair.data()), 0, 0), 0);
    // Vertical edges x = 4 .. 28: the edge at x = 16 is the fourth; band 0 upper rows = block row 0.
    EXPECT_EQ(filter.maps[0][3 * 8], tw8StrengthTable[30]);
    EXPECT_EQ(filter.maps[0][3 * 8 + 4], 0);
    // The coded block also has an edge on its left, at x = 12, and that edge gets the same
    // strength. The edge at x = 20 lies between two uncoded blocks and stays 0.
    EXPECT_EQ(filter.maps[0][2 * 8], tw8StrengthTable[30]);
    EXPECT_EQ(filter.maps[0][4 * 8], 0);
}

TEST(VistrelDeblockingTW8Test, PicturesEqualTheModel)
{
    struct Case {
        int width, height;
        bool chroma;
    } cases[] = {{64, 48, true}, {64, 48, false}, {176, 144, true}, {16, 16, true}, {16, 32, false}};
    std::mt19937 random(23);
    for (const Case& c : cases) {
        const int cols = c.width / 16, rows = c.height / 16;
        // The quantisers start at 5, so macroblocks of strength 0 are mixed with filtered ones.
        // The chroma flag also selects the kind of records: P types with chroma, B types without.
        const std::vector<DecoderMBInfo> records = randomDeblockRecords(cols * rows, c.chroma ? 1 : 2, random, 5, 31);
        VistrelModelPicture model = vistrel_writer::syntheticPicture(c.width, c.height, 12);
        DeblockTestPicture picture(c.width, c.height);
        picture.load(model);
        DeblockingFilter_TW8 filter;
        EXPECT_EQ(filter.FilterYUVFrame(picture.y, picture.v, picture.u, uint32_t(c.width), uint32_t(c.height),
                                        picture.pitch, 0, DeblockingMbArrays::of(records.data()), 0, c.chroma),
                  0);
        vistrel_writer::modelDeblockTW8(model, modelInfo(records, cols, rows, 1, 0, false), c.chroma);
        const VistrelModelPicture got = picture.picture();
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(got.y.samples, model.y.samples) << what;
        EXPECT_EQ(got.u.samples, model.u.samples) << what;
        EXPECT_EQ(got.v.samples, model.v.samples) << what;
    }
}

TEST(VistrelDeblockingTW8Test, EdgeFilterClipsAndSmallPlanes)
{
    // d beyond c: B and C move by exactly c; near 0 and 255 they are clamped.
    uint8_t plane[4 * 8];
    const uint8_t row[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    for (int r = 0; r < 4; ++r) {
        std::copy(row, row + 8, plane + 8 * r);
    }
    uint8_t vertical[8 * 2] = {};
    // Strength 3 for the only band. The step of 255 asks for far more, so the samples next to the
    // edge become 3 and 252 and their neighbours stay.
    std::fill_n(vertical, 8, 3);
    // Edge at x = 4 of an 8-wide plane: band 0, the only edge.
    OPT_C_EdgeFilter4x4_TW8(plane, 8, 8, 4, vertical, nullptr);
    EXPECT_EQ(plane[3], 3);
    EXPECT_EQ(plane[4], 252);
    EXPECT_EQ(plane[2], 0);

    // A plane of width 4 has no vertical edge, one of height 4 no horizontal edge.
    uint8_t narrow[4 * 8];
    std::fill_n(narrow, 32, 10);
    // The odd sample sits at the last column, where it would be the sample before an edge at x =
    // 4. The map holds strength 5 throughout, so wrongly filtering that edge would change it.
    narrow[1 * 4 + 3] = 200;
    uint8_t map[64];
    std::fill_n(map, 64, 5);
    C_EdgeFilter4x4_TW8(narrow, 4, 4, 8, map, nullptr);
    EXPECT_EQ(narrow[1 * 4 + 3], 200);
    uint8_t flat[4 * 8];
    std::fill_n(flat, 32, 10);
    flat[3 * 8] = 200;
    C_EdgeFilter4x4_TW8(flat, 8, 8, 4, nullptr, map);
    EXPECT_EQ(flat[3 * 8], 200);
}

TEST(VistrelDeblockingTW8Test, MapsThatCannotBeHadLeaveThePictureAndAnswerOutOfMemory)
{
    std::vector<DecoderMBInfo> records(12);
    for (DecoderMBInfo& mb : records) {
        mb.qp = 30;
        mb.cbp = 0xFFFFFF;
    }
    DeblockTestPicture picture(64, 48);
    picture.load(vistrel_writer::syntheticPicture(64, 48, 6));
    const std::vector<uint8_t> before = picture.memory;
    DeblockingFilter_TW8 filter;
    // Stands in for an exhausted heap. The strengths at quantiser 30 are not 0, so the unchanged
    // picture is due to the failed allocation and not to empty maps.
    filter.allocate = [](size_t) -> void* { return nullptr; };
    EXPECT_EQ(filter.FilterYUVFrame(picture.y, picture.v, picture.u, 64, 48, picture.pitch, 0,
                                    DeblockingMbArrays::of(records.data()), 0, 1),
              2);
    EXPECT_EQ(picture.memory, before);
    EXPECT_EQ(filter.maps[0], nullptr);
}

TEST(VistrelDeblockingLowCpuTest, MapBytesFollowCodedBlocksMotionEdgesAndForcedEdges)
{
    // 32 x 32: macroblocks 0 1 / 2 3, all direct and uncoded but as set below.
    std::vector<DecoderMBInfo> records(4);
    for (DecoderMBInfo& mb : records) {
        mb.mbType = MB_B_DIRECT;
        mb.qp = 22;
    }
    DeblockingFilterRecord record;
    DeblockingFilter_Init(record, tw8StrengthTable);
    // Direct macroblocks without coded blocks or motion edges ask for no filtering, although the
    // strength for quantiser 22 is 3. The map is then reported as empty.
    ASSERT_EQ(DeblockingFilter_SetUpStrengthMapBpicLowCPU(record, 32, 32, DeblockingMbArrays::of(records.data())), 0);
    EXPECT_EQ(record.mapEmpty, 1u);

    const uint8_t s = tw8StrengthTable[22];
    records[1].cbp = 1u << 4;              // block (4, 1): the vertical edge at x = 16, rows 4..7
    records[3].deblockBits = 1u << 8;      // block (4, 6): the edge at x = 16, band 3, all 8 rows
    records[3].cbp = 1u << 4;              // block (4, 5)
    records[2].mbType = MB_B_FORWARD;      // forced against macroblock 0 above and 3 to the right
    ASSERT_EQ(DeblockingFilter_SetUpStrengthMapBpicLowCPU(record, 32, 32, DeblockingMbArrays::of(records.data())), 0);
    EXPECT_EQ(record.mapEmpty, 0u);
    // A width of 32 has edges at x = 4, 8 .. 28, which is 32 / 4 - 1 = 7 per band.
    const uint32_t edges = 7;
    // The byte for band 3, x = 16, row 0 is (3 * 7 + 3) * 8 = 192. The index i counts the 8 rows
    // of the band, four for each of its two block rows.
    auto vertical = [&](uint32_t band, uint32_t x, uint32_t i) { return record.verticalMap[(band * edges + x / 4 - 1) * 8 + i]; };
    EXPECT_EQ(vertical(0, 16, 0), 0);
    EXPECT_EQ(vertical(0, 16, 4), s);
    EXPECT_EQ(vertical(0, 20, 4), s) << "the coded block left of the edge, outside macroblock 0";
    EXPECT_EQ(vertical(3, 16, 0), s);
    EXPECT_EQ(vertical(3, 16, 7), s);
    EXPECT_EQ(vertical(2, 16, 0), s) << "macroblock 3 against the forward macroblock 2";
    // The forced edge lies only on the border between macroblocks of different prediction; x = 8
    // is inside macroblock 2 and stays 0.
    EXPECT_EQ(vertical(2, 8, 0), 0);
    const uint32_t pitch = tw8HorizontalMapPitch(32);
    // The horizontal map has one row per edge, starting with y = 4, and is indexed by the sample
    // column. Its row length comes from the helper rather than from the width.
    auto horizontal = [&](uint32_t y, uint32_t x) { return record.horizontalMap[(y / 4 - 1) * pitch + x]; };
    EXPECT_EQ(horizontal(16, 0), s) << "macroblock 2 against macroblock 0 above";
    EXPECT_EQ(horizontal(16, 16), 0);
    EXPECT_EQ(horizontal(8, 16), 0) << "the block above counts only below the first macroblock row";
    EXPECT_EQ(horizontal(24, 16), s) << "below the coded block (4, 5)";

    // Not a B picture: nothing; the map that cannot be had: 2, nothing filtered.
    DeblockTestPicture picture(32, 32);
    picture.load(vistrel_writer::syntheticPicture(32, 32, 2));
    const std::vector<uint8_t> before = picture.memory;
    EXPECT_EQ(DeblockingFilter_FilterYUVFrameLowCPU(record, picture.y, picture.v, picture.u, 32, 32, picture.pitch, 0,
                                                    DeblockingMbArrays::of(records.data()), PIC_P),
              0);
    EXPECT_EQ(picture.memory, before);
    // Frees the maps built above before the failing allocator is set. The next call then has to
    // allocate, which would not be certain with maps of the right size still present.
    DeblockingFilter_Delete(record);
    record.allocate = [](size_t) -> void* { return nullptr; };
    EXPECT_EQ(DeblockingFilter_FilterYUVFrameLowCPU(record, picture.y, picture.v, picture.u, 32, 32, picture.pitch, 0,
                                                    DeblockingMbArrays::of(records.data()), PIC_B),
              2);
    EXPECT_EQ(picture.memory, before);
    EXPECT_EQ(record.verticalMap, nullptr);
    // A null allocator selects the default source again. The record is used on after
    // DeblockingFilter_Delete without another Init, so Delete must leave the strength table and
    // the record in a usable state.
    record.allocate = nullptr;
    EXPECT_EQ(DeblockingFilter_FilterYUVFrameLowCPU(record, picture.y, picture.v, picture.u, 32, 32, picture.pitch, 0,
                                                    DeblockingMbArrays::of(records.data()), PIC_B),
              0);
    // The same records and picture now change, which shows that the two unchanged results above
    // came from the picture type and the failed allocation.
    EXPECT_NE(picture.memory, before);
    DeblockingFilter_Delete(record);
}

}  // namespace
}  // namespace vistrel
