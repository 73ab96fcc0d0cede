// The spectral tools on hand-set channel data: inverse quantisation, escapes and pulses, intensity
// stereo, noise substitution and temporal noise shaping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_huffman_tables.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

struct SpectralDecoderDeleter {
    void operator()(AACDecoderInstance* decoder) const { AACFreeDecoder(decoder); }
};

class AACSpectralTools : public testing::Test {
protected:
    void SetUp() override
    {
        m_decoder.reset(AACInitDecoder());
        inst = m_decoder.get();
        ws = inst->psInfoBase;
        ws->sampRateIdx = 4;
        for (AACICSInfo& ics : ws->icsInfo) {
            ics.winSequence = AACOnlyLong;
            ics.maxSFB = 1;
            ics.numWinGroup = 1;
            ics.winGroupLen[0] = 1;
        }
    }

    // One long-window band of codebook 1 at the scale factor, holding the quantised value.
    int32_t dequantized(int32_t q, int sf)
    {
        ws->sfbCodeBook[0][0] = 1;
        ws->scaleFactors[0][0] = static_cast<int16_t>(sf);
        ws->coef[0][0] = q;
        EXPECT_EQ(ewac_Dequantize(inst, 0), 0);
        return ws->coef[0][0];
    }

    // A single channel element's start: one long-window band of codebook 1 at global gain 100, its scale
    // factor difference 0; the pulse flag comes next.
    static void putOneBandOfCodebook1(AACTestBitWriter& writer)
    {
        writer.put(0, 3);
        writer.put(0, 4);
        writer.put(100, 8);
        writer.put(0, 4);  // reserved bit, only long, sine
        writer.put(1, 6);  // one band
        writer.put(0, 1);
        writer.put(1, 4);  // codebook 1
        writer.put(1, 5);
        writer.put(0, 1);  // scale factor difference 0
    }

    // Parses a mono raw data block of one single channel element up to its end.
    int parseChannel(const std::vector<uint8_t>& frame)
    {
        const std::vector<uint8_t> block = adtsRawBlock(frame);
        AACInputPosition pos = {block.data(), 0, static_cast<int>(block.size()) * 8};
        const int err = ewac_DecodeNextElement(inst, &pos);
        return err ? err : ewac_DecodeNoiselessData(inst, &pos, 0);
    }

    std::unique_ptr<AACDecoderInstance, SpectralDecoderDeleter> m_decoder;
    AACDecoderInstance* inst = nullptr;
    AACWorkState* ws = nullptr;
};

TEST_F(AACSpectralTools, InverseQuantisation)
{
    struct DequantCase {
        int32_t q;
        int sf;
        int32_t expected;
    };
    const DequantCase cases[] = {
        {64, 100, 8191},       // 8192 exactly
        {8191, 100, 5283632},
        {-8191, 100, -5283632},
        {1, 100, 32},
        {2, 104, 161},         // 2^(4/3) x 2 x 32 = 161.3
        {20, 100, 1737},       // 20^(4/3) x 32 = 1737.2
        {1, 67, 0},
        {3, 255, std::numeric_limits<int32_t>::max()},
        {-3, 255, -std::numeric_limits<int32_t>::max()},
    };
    for (const DequantCase& c : cases)
        EXPECT_EQ(dequantized(c.q, c.sf), c.expected) << c.q << " at " << c.sf;
    EXPECT_EQ(ws->gbCurrent[0], 0);
    dequantized(1, 100);
    EXPECT_EQ(ws->gbCurrent[0], 25) << "32 has 25 leading zeros after the sign";
}

// The codeword of codebook 11 for (16, 0): an escape and a zero.
AACTestBits escapeThenZeroCode()
{
    const AACHuffInfo& info = ewac_huffTabInfo[10];
    uint32_t start = 0;
    int index = 0;
    for (int length = 1; length <= 20; length++) {
        for (uint32_t k = 0; k < info.count[length - 1]; k++, index++) {
            if ((ewac_huffTabSymbols[info.offset + index] & 0xfff) == (16 << 6))
                return {start + k, length};
        }
        start = (start + info.count[length - 1]) << 1;
    }
    return {0, 0};
}

TEST_F(AACSpectralTools, EscapesReadTheirPrefixedWidth)
{
    const AACTestBits code = escapeThenZeroCode();
    ASSERT_GT(code.bits, 0);
    // Five leading ones: 2^9 plus 9 bits.
    const std::vector<uint8_t> frame =
        writeSingleBandADTSFrame(11, 100, {0, 1}, {code, {1, 1}, {0x3e, 6}, {0x123, 9}, code, {0, 1}, {0, 5}});
    ASSERT_EQ(parseChannel(frame), 0);
    EXPECT_EQ(ws->coef[0][0], -(512 + 0x123));
    EXPECT_EQ(ws->coef[0][1], 0);
    EXPECT_EQ(ws->coef[0][2], 16);
    // Nine leading ones would pass the 13-bit limit.
    const std::vector<uint8_t> tooLong =
        writeSingleBandADTSFrame(11, 100, {0, 1}, {code, {0, 1}, {0x1ff, 9}, {0, 1}, {0, 13}});
    EXPECT_EQ(parseChannel(tooLong), AACErrSyntaxElement);
}

TEST_F(AACSpectralTools, PulsesMoveCoefficientsAwayFromZero)
{
    AACTestBitWriter writer;
    putOneBandOfCodebook1(writer);
    writer.put(1, 1);  // pulse data
    writer.put(1, 2);  // two pulses
    writer.put(0, 6);  // from band 0
    writer.put(1, 5);  // coefficient 1, amplitude 3
    writer.put(3, 4);
    writer.put(1, 5);  // coefficient 2, amplitude 2
    writer.put(2, 4);
    writer.put(0, 2);  // no noise shaping or gain control
    writer.put(0, 1);  // codebook 1 code 0: (0, 0, 0, 0)
    writer.put(7, 3);
    writer.alignToByte();
    ASSERT_EQ(parseChannel(withADTSHeader(writer.bytes(), 4, 1)), 0);
    EXPECT_EQ(ws->coef[0][1], -3);
    EXPECT_EQ(ws->coef[0][2], -2);
    EXPECT_EQ(ws->coef[0][0], 0);
}

TEST_F(AACSpectralTools, IntensityStereoAtPositionZero)
{
    const int32_t left[4] = {5, -7, 1000, 3};
    struct IntensityCase {
        int codebook;
        int32_t expected[4];
    };
    const IntensityCase cases[] = {
        {15, {4, -8, 1000, 0}},
        {14, {-8, 4, -1000, -4}},  // the negative factor rounds the product down as well
    };
    for (const IntensityCase& c : cases) {
        ws->commonWin = 1;
        ws->msMaskPresent = 0;
        ws->intensityUsed[1] = 1;
        ws->sfbCodeBook[1][0] = static_cast<uint8_t>(c.codebook);
        ws->scaleFactors[1][0] = 0;
        std::copy(left, left + 4, ws->coef[0]);
        ASSERT_EQ(ewac_StereoProcess(inst), 0);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(ws->coef[1][i], c.expected[i]) << "codebook " << c.codebook << " coefficient " << i;
        EXPECT_EQ(std::vector<int32_t>(ws->coef[0], ws->coef[0] + 4), std::vector<int32_t>(left, left + 4));
    }
}

TEST_F(AACSpectralTools, NoiseIsSharedUnderCommonWindowAndMidSide)
{
    inst->currBlockID = AACElementCPE;
    ws->commonWin = 1;
    for (int msMask : {2, 0}) {
        SCOPED_TRACE(msMask);
        ws->msMaskPresent = msMask;
        for (int ch = 0; ch < 2; ch++) {
            ws->sfbCodeBook[ch][0] = 13;
            ws->scaleFactors[ch][0] = 40;
            ws->pnsUsed[ch] = 1;
            ws->gbCurrent[ch] = 31;
        }
        ASSERT_EQ(ewac_PNS(inst, 0), 0);
        ASSERT_EQ(ewac_PNS(inst, 1), 0);
        const std::vector<int32_t> first(ws->coef[0], ws->coef[0] + 4);
        const std::vector<int32_t> second(ws->coef[1], ws->coef[1] + 4);
        EXPECT_NE(first, std::vector<int32_t>(4, 0));
        if (msMask == 2)
            EXPECT_EQ(first, second);
        else
            EXPECT_NE(first, second);
        EXPECT_LT(ws->gbCurrent[0], 31);
    }
}

TEST_F(AACSpectralTools, NoiseBandsTakeTheirCodedEnergy)
{
    ws->icsInfo[0].maxSFB = 40;
    for (int band = 0; band < 40; band++) {
        ws->sfbCodeBook[0][band] = 13;
        ws->scaleFactors[0][band] = static_cast<int16_t>(band * 2);
    }
    ws->pnsUsed[0] = 1;
    ASSERT_EQ(ewac_PNS(inst, 0), 0);
    // The band energy in the stored format is 2^10 x 2^(energy / 2).
    const int16_t* offsets = ewac_sfBandOffsetsLong(4);
    for (int band = 0; band < 40; band++) {
        double energy = 0.0;
        for (int i = offsets[band]; i < offsets[band + 1]; i++)
            energy += static_cast<double>(ws->coef[0][i]) * ws->coef[0][i];
        EXPECT_NEAR(10.0 * std::log10(energy / std::pow(2.0, 10.0 + band)), 0.0, 0.2) << "band " << band;
    }
}

// An order-12 filter of the strongest coded reflection coefficients has direct-form coefficients in
// the hundreds; its impulse response, up and down the band range, follows the filter computed in
// double precision from the same reflection coefficients.
TEST_F(AACSpectralTools, NoiseShapingFollowsTheFullOrderFilter)
{
    constexpr int kOrder = 12;
    constexpr int kEnd = 40;  // band 10 of the 44.1 kHz long window
    constexpr int32_t kImpulse = 1 << 10;
    const double pi = std::acos(-1.0);
    const double k = -std::sin(7.0 / (7.5 / (pi / 2.0)));
    std::vector<double> a;
    for (int m = 0; m < kOrder; m++) {
        std::vector<double> next = a;
        for (int i = 0; i < m; i++)
            next[i] = a[i] - k * a[m - 1 - i];
        next.push_back(k);
        a = next;
    }
    std::vector<double> expected(kEnd, 0.0);
    for (int n = 0; n < kEnd; n++) {
        expected[n] = n == 0 ? kImpulse : 0.0;
        for (int j = 0; j < kOrder && j < n; j++)
            expected[n] += a[j] * expected[n - 1 - j];
    }
    for (const bool downward : {false, true}) {
        inst->profile = AACProfileLC;
        ws->icsInfo[0].maxSFB = 10;
        AACTNSInfo& tns = ws->tnsInfo[0];
        tns = {};
        tns.tnsDataPresent = 1;
        tns.numFilt[0] = 1;
        tns.coefRes[0] = 4;
        tns.length[0] = 49;
        tns.order[0] = kOrder;
        tns.dir[0] = downward ? 1 : 0;
        std::fill(tns.coef, tns.coef + kOrder, 7);
        std::fill(ws->coef[0], ws->coef[0] + 1024, 0);
        ws->coef[0][downward ? kEnd - 1 : 0] = kImpulse;
        ASSERT_EQ(ewac_TNSFilter(inst, 0), 0);
        for (int n = 0; n < kEnd && std::abs(expected[n]) < 0x40000000; n++) {
            const int32_t got = ws->coef[0][downward ? kEnd - 1 - n : n];
            EXPECT_NEAR(got, expected[n], 1e-3 * std::abs(expected[n]) + 64.0) << "step " << n << " downward " << downward;
        }
        EXPECT_EQ(ws->coef[0][kEnd], 0) << "nothing past the band range is touched";
    }
}

// A filter may be coded longer than the window has bands: it then reaches down to band 0.
TEST_F(AACSpectralTools, NoiseShapingFiltersLongerThanTheBandsReachBandZero)
{
    AACTestBitWriter writer;
    putOneBandOfCodebook1(writer);
    writer.put(0, 1);  // no pulses
    writer.put(1, 1);  // noise shaping
    writer.put(1, 2);  // one filter, resolution 4
    writer.put(1, 1);
    writer.put(63, 6); // 63 bands long, more than the 49 of the window
    writer.put(1, 5);  // order 1, upward, uncompressed
    writer.put(0, 2);
    writer.put(7, 4);
    writer.put(0, 1);  // no gain control
    writer.put(0, 1);  // codebook 1 code 0: (0, 0, 0, 0)
    writer.put(7, 3);
    writer.alignToByte();
    ASSERT_EQ(parseChannel(withADTSHeader(writer.bytes(), 4, 1)), 0);
    EXPECT_EQ(ws->tnsInfo[0].length[0], 63);
    inst->profile = AACProfileLC;
    ws->coef[0][0] = 1 << 10;
    ASSERT_EQ(ewac_TNSFilter(inst, 0), 0);
    EXPECT_EQ(ws->coef[0][0], 1 << 10);
    EXPECT_NE(ws->coef[0][1], 0) << "the filter runs from band 0";
}

}  // namespace
