// The filter bank against double-precision arithmetic: the DCT-IV at every guard-bit count, and the inverse
// MDCT with windowing and overlap over every window-sequence transition and shape change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_stages.h"

namespace {

// Frees the decoder through the library's own call, so a test that leaves early on a failed ASSERT
// still releases it.
struct DecoderDeleter {
    void operator()(AACDecoderInstance* decoder) const { AACFreeDecoder(decoder); }
};
using DecoderHandle = std::unique_ptr<AACDecoderInstance, DecoderDeleter>;

// Sums the DCT-IV definition directly, n cosine products per output, and leaves the result
// unscaled, so the caller applies the transform's scale before comparing.
std::vector<double> referenceDCT4(const std::vector<int32_t>& x)
{
    const size_t n = x.size();
    std::vector<double> y(n);
    for (size_t k = 0; k < n; k++) {
        double sum = 0.0;
        for (size_t i = 0; i < n; i++)
            sum += x[i] * std::cos(std::numbers::pi / static_cast<double>(n) * (i + 0.5) * (k + 0.5));
        y[k] = sum;
    }
    return y;
}

TEST(AACFilterBank, DCT4MatchesDoublePrecisionAtEveryGuardBitCount)
{
    // The fixed seed repeats the same spectra on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (int tabidx = 0; tabidx <= 1; tabidx++) {
        const int n = tabidx ? 1024 : 128;
        // Our DCT-IV carries the transform's scale of 1/2048 (long) or 1/256 (short).
        const double scale = tabidx ? 1.0 / 2048.0 : 1.0 / 256.0;
        for (int gb = 0; gb <= 8; gb++) {
            SCOPED_TRACE("size " + std::to_string(n) + ", guard bits " + std::to_string(gb));
            // Magnitudes below 2^(31 - gb) leave gb free bits after the sign: gb = 0 gives 2^31 -
            // 1, gb = 3 gives 2^28 - 1. The shift is done in 64 bits because 2^31 does not fit an
            // int32_t.
            const int32_t limit = static_cast<int32_t>((int64_t{1} << (31 - gb)) - 1);
            std::uniform_int_distribution<int32_t> value(-limit, limit);
            std::vector<int32_t> x(static_cast<size_t>(n));
            for (int32_t& v : x)
                v = value(random);
            // The reference has to be taken first, since ewac_DCT4 overwrites x with its output.
            const std::vector<double> expected = referenceDCT4(x);
            ewac_DCT4(tabidx, x.data(), gb);
            double worst = 0.0;
            double peak = 0.0;
            for (int i = 0; i < n; i++) {
                worst = std::fmax(worst, std::fabs(x[i] - expected[i] * scale));
                peak = std::fmax(peak, std::fabs(expected[i] * scale));
            }
            // The input loses 4 - gb bits when it has fewer than 4 guard bits; each pass rounds.
            const double bound = 64.0 * std::ldexp(1.0, gb <= 3 ? 4 - gb : 0);
            // The bound is 1024 at gb = 0, halves with each further guard bit to 128 at gb = 3,
            // and stays at 64 from gb = 4 on.
            EXPECT_LT(worst, bound) << "peak " << peak;
        }
    }
}

// Rising half of the Kaiser-Bessel-derived window: the square root of a running sum of Kaiser
// values over their total. The Kaiser values are symmetric, so the squares at n and half - 1 - n
// add up to 1, which the overlap-add needs to restore the signal.
double kaiserBesselWindowReference(int n, int half, double alpha)
{
    // Power series of the modified Bessel function of order zero; each term is the previous one
    // times (x / 2k)^2. The largest argument here is 6 pi, about 18.9, for which 59 terms are far
    // past convergence.
    auto bessel = [](double x) {
        double sum = 1.0;
        double term = 1.0;
        for (int k = 1; k < 60; k++) {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    double total = 0.0;
    double running = 0.0;
    for (int p = 0; p <= half; p++) {
        // r runs from -1 at p = 0 to exactly 1 at p = half, so the square root below never gets a
        // negative argument.
        const double r = (p - half / 2.0) / (half / 2.0);
        const double w = bessel(std::numbers::pi * alpha * std::sqrt(1.0 - r * r));
        total += w;
        if (p <= n)
            running += w;
    }
    return std::sqrt(running / total);
}

// Rising window half, n < half.
double windowReference(int shape, int n, int half)
{
    // Shape 0 is the sine window; any other value gives the Kaiser-Bessel-derived one, with alpha
    // 4 for the long slope and 6 for the short.
    if (shape == 0)
        return std::sin(std::numbers::pi * (n + 0.5) / (2.0 * half));
    return kaiserBesselWindowReference(n, half, half == 1024 ? 4.0 : 6.0);
}

// Windowed inverse MDCT of one block of `half` coefficients (spectral values x 32), standard scaling.
std::vector<double> windowedIMDCTReference(const int32_t* coef, int half, const std::vector<double>& window)
{
    const int length = 2 * half;
    std::vector<double> out(static_cast<size_t>(length));
    // The phase offset of the MDCT, 512.5 for long and 64.5 for short blocks. It puts the time
    // aliasing where the neighbouring block's windowed half cancels it.
    const double n0 = (half + 1) / 2.0;
    for (int n = 0; n < length; n++) {
        double sum = 0.0;
        for (int k = 0; k < half; k++)
            sum += (coef[k] / 32.0) * std::cos(2.0 * std::numbers::pi / length * (n + n0) * (k + 0.5));
        // The factor is 1/1024 for a long block and 1/128 for a short one, applied after the
        // division by 32 has brought the coefficients to 16-bit units.
        out[static_cast<size_t>(n)] = 2.0 / length * sum * window[static_cast<size_t>(n)];
    }
    return out;
}

// Builds the 2048 weights of a long-transform sequence. The left half takes the previous frame's
// shape, because it must complement the falling slope that frame already applied to its overlap;
// only the right half uses the current shape.
std::vector<double> sequenceWindow(int sequence, int shape, int prevShape)
{
    std::vector<double> w(2048, 0.0);
    auto longRise = [&](int s, int n) { return windowReference(s, n, 1024); };
    auto shortRise = [&](int s, int n) { return windowReference(s, n, 128); };
    for (int n = 0; n < 1024; n++) {
        // A stop window is 0 up to sample 447, rises over 448 to 575 like a short window, and is 1
        // from 576 on.
        if (sequence == AACLongStop)
            w[static_cast<size_t>(n)] = n < 448 ? 0.0 : n < 576 ? shortRise(prevShape, n - 448) : 1.0;
        else
            w[static_cast<size_t>(n)] = longRise(prevShape, n);
        // The start window mirrors this: 1, then a short slope falling from shortRise(127) at n =
        // 448 to shortRise(0) at n = 575, then 0.
        if (sequence == AACLongStart)
            w[static_cast<size_t>(1024 + n)] = n < 448 ? 1.0 : n < 576 ? shortRise(shape, 127 - (n - 448)) : 0.0;
        else
            w[static_cast<size_t>(1024 + n)] = longRise(shape, 1023 - n);
    }
    return w;
}

// The reference's time samples of one frame (16-bit units) and its new overlap.
std::vector<double> referenceFrame(const std::vector<int32_t>& coef, int sequence, int shape, int prevShape,
                                   std::vector<double>& overlap)
{
    std::vector<double> sum(2048, 0.0);
    if (sequence == AACEightShort) {
        for (int w = 0; w < 8; w++) {
            std::vector<double> window(256);
            for (int n = 0; n < 128; n++) {
                // Only the first short window meets the previous frame, so only its rise uses
                // prevShape; the other seven overlap windows of their own frame.
                window[static_cast<size_t>(n)] = windowReference(w == 0 ? prevShape : shape, n, 128);
                window[static_cast<size_t>(255 - n)] = windowReference(shape, n, 128);
            }
            const std::vector<double> block = windowedIMDCTReference(coef.data() + 128 * w, 128, window);
            // Window w starts at 448 + 128 * w, so neighbours overlap by half. The last one covers
            // 1344 to 1599, and everything from 1600 on stays zero.
            for (int n = 0; n < 256; n++)
                sum[static_cast<size_t>(448 + 128 * w + n)] += block[static_cast<size_t>(n)];
        }
    } else {
        sum = windowedIMDCTReference(coef.data(), 1024, sequenceWindow(sequence, shape, prevShape));
    }
    std::vector<double> out(1024);
    for (int n = 0; n < 1024; n++) {
        // The old overlap is used up before the next line replaces it with the second half of this
        // frame.
        out[static_cast<size_t>(n)] = overlap[static_cast<size_t>(n)] + sum[static_cast<size_t>(n)];
        overlap[static_cast<size_t>(n)] = sum[static_cast<size_t>(1024 + n)];
    }
    return out;
}

TEST(AACFilterBank, EveryWindowTransitionMatchesDoublePrecision)
{
    struct Frame {
        int sequence;
        int shape;
    };
    // The frames form one continuous stream in which each depends on the overlap and shape left by
    // the one before, so reordering them changes what is tested. Both a start and a stop window
    // occur with each shape, and two short frames follow each other with different shapes.
    const Frame frames[] = {
        {AACOnlyLong, 0}, {AACOnlyLong, 1}, {AACLongStart, 0}, {AACEightShort, 1}, {AACEightShort, 0},
        {AACLongStop, 1}, {AACOnlyLong, 0}, {AACLongStart, 1}, {AACEightShort, 1}, {AACLongStop, 0},
        {AACOnlyLong, 1},
    };
    DecoderHandle decoder(AACInitDecoder());
    AACDecoderInstance* inst = decoder.get();
    AACWorkState* ws = inst->psInfoBase;
    inst->nChans = 1;
    std::mt19937 random(11);
    // The extreme value 2^19 has 12 leading zeros, thus 11 guard bits after the sign, which is the
    // count stored in gbCurrent below. In 16-bit units it is 2^19 / 32 = 16384.
    std::uniform_int_distribution<int32_t> value(-(1 << 19), 1 << 19);
    std::vector<double> overlap(1024, 0.0);
    std::vector<int16_t> pcm(1024);
    int prevShape = 0;
    for (const Frame& frame : frames) {
        SCOPED_TRACE("sequence " + std::to_string(frame.sequence) + " shape " + std::to_string(frame.shape));
        std::vector<int32_t> coef(1024);
        for (int32_t& c : coef)
            c = value(random);
        // ewac_IMDCT transforms ws->coef in place, so the reference works from the separate copy
        // in coef.
        std::copy(coef.begin(), coef.end(), ws->coef[0]);
        ws->icsInfo[0].winSequence = static_cast<uint8_t>(frame.sequence);
        ws->icsInfo[0].winShape = static_cast<uint8_t>(frame.shape);
        ws->gbCurrent[0] = 11;
        ASSERT_EQ(ewac_IMDCT(inst, 0, 0, pcm.data()), 0);
        const std::vector<double> expected = referenceFrame(coef, frame.sequence, frame.shape, prevShape, overlap);
        double worst = 0.0;
        for (int n = 0; n < 1024; n++)
            worst = std::fmax(worst, std::fabs(ws->rawOut[0][n] / 8.0 - expected[static_cast<size_t>(n)]));
        // Raw samples are PCM x 8, so half a 16-bit unit allows an error of less than four raw
        // steps.
        EXPECT_LT(worst, 0.5) << "in 16-bit units";
        // The published buffer is the work state's own array, not a copy of it.
        EXPECT_EQ(inst->rawSampleBuf[0], ws->rawOut[0]);
        EXPECT_EQ(ws->prevWinShape[0], frame.shape);
        prevShape = frame.shape;
    }
}

TEST(AACFilterBank, IMDCTMatchesDoublePrecisionAtEveryGuardBitCount)
{
    DecoderHandle decoder(AACInitDecoder());
    AACDecoderInstance* inst = decoder.get();
    AACWorkState* ws = inst->psInfoBase;
    inst->nChans = 1;
    std::mt19937 random(5);
    std::vector<int16_t> pcm(1024);
    for (int gb = 0; gb <= 8; gb++) {
        SCOPED_TRACE("guard bits " + std::to_string(gb));
        const int32_t limit = static_cast<int32_t>((int64_t{1} << (31 - gb)) - 1);
        // Sparse spectra keep the sum of the windows' products within the raw samples' range.
        std::uniform_int_distribution<int32_t> value(-limit, limit);
        std::vector<int32_t> coef(1024, 0);
        // The step of 37 sets 28 coefficients, from k = 0 to k = 999.
        for (int k = 0; k < 1024; k += 37)
            coef[static_cast<size_t>(k)] = value(random);
        std::copy(coef.begin(), coef.end(), ws->coef[0]);
        ws->icsInfo[0].winSequence = AACOnlyLong;
        ws->icsInfo[0].winShape = 0;
        ws->gbCurrent[0] = gb;
        // Clears the overlap of the previous round, because the reference below starts from an
        // empty one with shape 0.
        AACFlushCodec(inst);
        ASSERT_EQ(ewac_IMDCT(inst, 0, 0, pcm.data()), 0);
        std::vector<double> overlap(1024, 0.0);
        const std::vector<double> expected = referenceFrame(coef, AACOnlyLong, 0, 0, overlap);
        // The limit on this error is 8 units at gb = 0, 1 at gb = 3 and 0.5 from gb = 4 on.
        double worst = 0.0;
        for (int n = 0; n < 1024; n++)
            worst = std::fmax(worst, std::fabs(ws->rawOut[0][n] / 8.0 - expected[static_cast<size_t>(n)]));
        // In 16-bit units: the input loses 4 - gb bits below four guard bits.
        EXPECT_LT(worst, 0.5 * std::ldexp(1.0, gb <= 3 ? 4 - gb : 0));
    }
}

TEST(AACFilterBank, PCMRoundingSaturates)
{
    // Adding 4 gives 262143, which shifts down to 32767 without clipping; one raw step more gives
    // 32768 and has to be clipped.
    EXPECT_EQ(ewac_ClipToPCM(262139), 32767);
    EXPECT_EQ(ewac_ClipToPCM(262140), 32767);
    EXPECT_EQ(ewac_ClipToPCM(2000000000), 32767);
    // -262148 + 4 is exactly -32768 * 8, the last value that needs no clipping; the next one down
    // gives -32769.
    EXPECT_EQ(ewac_ClipToPCM(-262148), -32768);
    EXPECT_EQ(ewac_ClipToPCM(-262149), -32768);
    EXPECT_EQ(ewac_ClipToPCM(-2000000000), -32768);
    // Halves round upwards: 3 is below half a unit and gives 0, 4 is exactly half and gives 1,
    // while -5 lies below -0.5 and gives -1.
    EXPECT_EQ(ewac_ClipToPCM(3), 0);
    EXPECT_EQ(ewac_ClipToPCM(4), 1);
    EXPECT_EQ(ewac_ClipToPCM(-5), -1);
}

TEST(AACFilterBank, SilentChannelsFlushAndSBROutput)
{
    DecoderHandle decoder(AACInitDecoder());
    AACDecoderInstance* inst = decoder.get();
    AACWorkState* ws = inst->psInfoBase;
    inst->nChans = 2;
    // Multiples of 8 convert to PCM without rounding: n = 0 holds -4096 and must come out as -512.
    for (int n = 0; n < 1024; n++)
        ws->overlap[1][n] = 8 * (n - 512);
    ws->icsInfo[0].winSequence = AACOnlyLong;
    // 31 is the count ewac_GuardBitsOf returns when all values are zero.
    ws->gbCurrent[0] = 31;
    // The filler 7 shows which interleaved positions get written.
    std::vector<int16_t> pcm(2048, 7);
    // An all-zero channel outputs the old overlap and leaves a zero one; the other channel is untouched.
    ASSERT_EQ(ewac_IMDCT(inst, 0, 1, pcm.data()), 0);
    for (int n = 0; n < 1024; n++) {
        ASSERT_EQ(pcm[static_cast<size_t>(2 * n + 1)], n - 512);
        ASSERT_EQ(pcm[static_cast<size_t>(2 * n)], 7);
        ASSERT_EQ(ws->overlap[1][n], 0);
    }
    // With SBR enabled the transform leaves the PCM to the SBR stage.
    inst->sbrEnabled = 1;
    // With no spectrum the raw output equals the overlap, so this 800 must reach rawOut even
    // though no PCM is written.
    ws->overlap[0][5] = 800;
    std::vector<int16_t> untouched(2048, 7);
    ASSERT_EQ(ewac_IMDCT(inst, 0, 0, untouched.data()), 0);
    EXPECT_EQ(untouched, std::vector<int16_t>(2048, 7));
    EXPECT_EQ(ws->rawOut[0][5], 800);
    // A flush clears every overlap and window shape.
    ws->overlap[3][100] = 1;
    // Channels 3 and 4 lie beyond the two in use, so this also checks that a flush does not stop
    // at nChans.
    ws->prevWinShape[4] = 1;
    ASSERT_EQ(AACFlushCodec(inst), 0);
    for (int ch = 0; ch < kAACMaxChannels; ch++) {
        EXPECT_EQ(ws->prevWinShape[ch], 0);
        for (int n = 0; n < 1024; n++)
            ASSERT_EQ(ws->overlap[ch][n], 0);
    }
    EXPECT_EQ(AACFlushCodec(nullptr), AACErrNullPointer);
}

}  // namespace
