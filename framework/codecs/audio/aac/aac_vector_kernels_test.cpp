// The vector kernels against the scalar reference: bit for bit on random data at every guard-bit
// count, and over whole streams at every vector level.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"
#include "framework/codecs/audio/aac/aac_vector_kernels.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

// Runs the vector code and the scalar code on equal input and demands equal output, with no
// tolerance. Where a stage picks its code by level, the same entry point runs twice with the level
// changed in between; the short-window and windowing tests call the AVX2 kernels directly. The
// level is shared by the whole process, so tests that set it hold a VectorLevelScope.
// LongWindowDecoder supplies the channel state for dequantization and mid/side. This list drives
// the tests that loop over levels.
const AACVectorLevel kVectorLevels[] = {AACVectorLevel::kAvx2};

// Restores the processor's level when a test ends.
class VectorLevelScope {
public:
    VectorLevelScope() : m_saved(ewac_VectorLevel()) {}
    ~VectorLevelScope() { ewac_SetVectorLevel(m_saved); }
    VectorLevelScope(const VectorLevelScope&) = delete;
    VectorLevelScope& operator=(const VectorLevelScope&) = delete;

private:
    AACVectorLevel m_saved;
};

// Tries the level and reads it back: ewac_SetVectorLevel lowers what the processor lacks, so a
// level that does not stick is not available. The comparison is made before the scope's destructor
// puts the old level back.
bool levelAvailable(AACVectorLevel level)
{
    VectorLevelScope scope;
    ewac_SetVectorLevel(level);
    return ewac_VectorLevel() == level;
}

std::vector<int32_t> randomSpectrum(std::mt19937& random, int n, int guardBits)
{
    // The largest magnitude that leaves guardBits free below the sign: 2^31 - 1 for 0, 8388607 for
    // 8. The shift is done in 64 bits because 2^31 does not fit in int32_t.
    const int32_t limit = static_cast<int32_t>((int64_t{1} << (31 - guardBits)) - 1);
    std::uniform_int_distribution<int32_t> value(-limit, limit);
    std::vector<int32_t> x(static_cast<size_t>(n));
    for (int32_t& v : x)
        v = value(random);
    return x;
}

TEST(AACVectorKernels, DCT4EqualsTheScalarTransform)
{
    VectorLevelScope scope;
    std::mt19937 random(11);
    for (const AACVectorLevel level : kVectorLevels) {
        // A missing level is passed over, so on such a processor the test passes without comparing
        // anything.
        if (!levelAvailable(level))
            continue;
        for (int tabidx = 0; tabidx <= 1; tabidx++) {
            const int n = tabidx ? 1024 : 128;
            // Covers both branches of ewac_DCT4InputShift: 0 to 3 guard bits give shifts of 4 to
            // 1, and 4 or more give none.
            for (int gb = 0; gb <= 8; gb++) {
                for (int round = 0; round < 4; round++) {
                    SCOPED_TRACE("size " + std::to_string(n) + ", guard bits " + std::to_string(gb));
                    std::vector<int32_t> scalar = randomSpectrum(random, n, gb);
                    // The transform works in place, so each side needs its own copy of the input.
                    std::vector<int32_t> vector = scalar;
                    ewac_SetVectorLevel(AACVectorLevel::kNone);
                    ewac_DCT4(tabidx, scalar.data(), gb);
                    ewac_SetVectorLevel(level);
                    ewac_DCT4(tabidx, vector.data(), gb);
                    ASSERT_EQ(vector, scalar);
                }
            }
        }
    }
}

// The eight windows of a short sequence in one call, against eight scalar transforms.
TEST(AACVectorKernels, ShortWindowDCT4EqualsTheScalarTransforms)
{
    if (!levelAvailable(AACVectorLevel::kAvx2))
        GTEST_SKIP() << "no AVX2";
    VectorLevelScope scope;
    // Keeps ewac_DCT4 on the scalar code; the kernel below is called by name and does not depend
    // on the level.
    ewac_SetVectorLevel(AACVectorLevel::kNone);
    std::mt19937 random(12);
    for (int gb = 0; gb <= 8; gb++) {
        SCOPED_TRACE("guard bits " + std::to_string(gb));
        std::vector<int32_t> scalar = randomSpectrum(random, 1024, gb);
        std::vector<int32_t> vector = scalar;
        for (int w = 0; w < 8; w++)
            ewac_DCT4(0, scalar.data() + 128 * w, gb);
        // The kernel takes the shift, not the guard bits: 1 guard bit becomes a shift of 3.
        ewac_DCT4ShortWindowsAvx2(vector.data(), ewac_DCT4InputShift(gb));
        ASSERT_EQ(vector, scalar);
    }
}

// Every window sequence with its PCM, over every pair of shapes, at large values and at the
// interleaving strides of 1, 2 and 6 channels.
TEST(AACVectorKernels, WindowingAndPCMEqualTheScalarRoutines)
{
    if (!levelAvailable(AACVectorLevel::kAvx2))
        GTEST_SKIP() << "no AVX2";
    using Routine = void (*)(int32_t*, int32_t*, int32_t*, int, int);
    // Indexed by the window sequence, so the order must follow the enum's values.
    const Routine scalarRoutines[4] = {ewac_DecWindowOverlapNoClip, ewac_DecWindowOverlapLongStartNoClip,
                                       ewac_DecWindowOverlapShortNoClip, ewac_DecWindowOverlapLongStopNoClip};
    std::mt19937 random(5);
    for (int sequence = AACOnlyLong; sequence <= AACLongStop; sequence++) {
        for (int shapes = 0; shapes < 4; shapes++) {
            for (const int stride : {1, 2, 6}) {
                SCOPED_TRACE("sequence " + std::to_string(sequence) + ", shapes " + std::to_string(shapes) +
                             ", stride " + std::to_string(stride));
                // Bit 0 is the previous frame's shape and bit 1 the current one: shapes = 2 gives
                // prevShape 0 and shape 1.
                const int prevShape = shapes & 1;
                const int shape = shapes >> 1;
                // Two guard bits keep the overlap-add sums in range; the PCM still saturates.
                const std::vector<int32_t> y = randomSpectrum(random, 1024, 2);
                // The overlap is both input and output: the last frame's tail goes in and this
                // frame's comes out. Both sides must therefore start from the same values.
                std::vector<int32_t> scalarOver = randomSpectrum(random, 1024, 2);
                std::vector<int32_t> vectorOver = scalarOver;
                std::vector<int32_t> scalarRaw(1024);
                std::vector<int32_t> vectorRaw(1024);
                // The scalar routine takes y as writable, so it gets a copy and the kernel still
                // sees the original input.
                std::vector<int32_t> scalarY = y;
                scalarRoutines[sequence](scalarY.data(), scalarOver.data(), scalarRaw.data(), shape, prevShape);
                // The filler 7 shows stray writes: with stride 6 only places 0, 6, 12 and so on
                // may change, and the whole buffers are compared, gaps included.
                std::vector<int16_t> scalarPCM(static_cast<size_t>(1024 * stride), 7);
                // The scalar side makes its PCM in a second pass over the raw output, while the
                // kernel writes both in one.
                for (int i = 0; i < 1024; i++)
                    scalarPCM[static_cast<size_t>(i * stride)] = ewac_ClipToPCM(scalarRaw[static_cast<size_t>(i)]);
                std::vector<int16_t> vectorPCM(static_cast<size_t>(1024 * stride), 7);
                ewac_WindowOverlapAvx2(sequence, y.data(), vectorOver.data(), vectorRaw.data(), shape, prevShape,
                                       vectorPCM.data(), stride);
                EXPECT_EQ(vectorOver, scalarOver);
                EXPECT_EQ(vectorRaw, scalarRaw);
                EXPECT_EQ(vectorPCM, scalarPCM);
            }
        }
    }
}

// A decoder whose channels hold one long window coded up to the last band of 44.1 kHz.
struct LongWindowDecoder {
    // ws is read from inst, which works because inst is declared first and so is initialised
    // first.
    LongWindowDecoder() : inst(AACInitDecoder()), ws(inst->psInfoBase)
    {
        ws->sampRateIdx = 4;
        for (AACICSInfo& ics : ws->icsInfo) {
            ics.winSequence = AACOnlyLong;
            ics.numWinGroup = 1;
            ics.winGroupLen[0] = 1;
            // Sets the coded bands to the full count, so the stages have all bands of the window
            // to work on.
            ics.maxSFB = static_cast<uint8_t>(ewac_sfBandTotalLong[4]);
        }
    }
    ~LongWindowDecoder() { AACFreeDecoder(inst); }
    // A copy would free the same decoder twice.
    LongWindowDecoder(const LongWindowDecoder&) = delete;
    LongWindowDecoder& operator=(const LongWindowDecoder&) = delete;

    // Runs the stage at the scalar level and at AVX2 on the same channel data, and compares the
    // coefficients and guard bits of both channels.
    template <typename Stage>
    void expectLevelsAgree(const std::vector<int32_t> (&input)[2], Stage&& stage)
    {
        std::vector<int32_t> results[2][2];
        int guardBits[2][2] = {};
        for (int pass = 0; pass < 2; pass++) {
            // The level stays at AVX2 after the second pass, so the caller must hold a
            // VectorLevelScope.
            ewac_SetVectorLevel(pass ? AACVectorLevel::kAvx2 : AACVectorLevel::kNone);
            for (int ch = 0; ch < 2; ch++) {
                // An empty input copies nothing and leaves the channel's coefficients as they
                // stand.
                std::copy(input[ch].begin(), input[ch].end(), ws->coef[ch]);
                // Reset for each pass, or the second would start from the guard bits the first one
                // left.
                ws->gbCurrent[ch] = 31;
            }
            // A failed ASSERT leaves only this function; the caller's rounds go on.
            ASSERT_EQ(stage(), 0);
            for (int ch = 0; ch < 2; ch++) {
                results[pass][ch].assign(ws->coef[ch], ws->coef[ch] + 1024);
                guardBits[pass][ch] = ws->gbCurrent[ch];
            }
        }
        for (int ch = 0; ch < 2; ch++) {
            EXPECT_EQ(results[1][ch], results[0][ch]) << "channel " << ch;
            EXPECT_EQ(guardBits[1][ch], guardBits[0][ch]) << "channel " << ch;
        }
    }

    AACDecoderInstance* inst;
    AACWorkState* ws;
};

// Each band's values below a power of two of its own (up to 2^maxBits), signs at random.
std::vector<int32_t> randomBands(std::mt19937& random, int maxBits)
{
    std::vector<int32_t> values(1024);
    const int16_t* offsets = ewac_sfBandOffsetsLong(4);
    std::uniform_int_distribution<int> bits(0, maxBits);
    for (int band = 0; band < ewac_sfBandTotalLong[4]; band++) {
        // 0 bits give a range of 1 and so a band of zeros; 4 bits give magnitudes 0 to 15. With 31
        // bits the range is 2^31, which needs the 64-bit type, while the magnitude still fits in
        // int32_t.
        const uint64_t range = uint64_t{1} << bits(random);
        for (int i = offsets[band]; i < offsets[band + 1]; i++) {
            const auto magnitude = static_cast<int32_t>(random() % range);
            values[static_cast<size_t>(i)] = random() & 1 ? -magnitude : magnitude;
        }
    }
    return values;
}

// Every band at scale factors from below 0 to above 255, with values from 0 to past the escape limit
// (most groups of eight below 16) and codebooks that carry no values.
TEST(AACVectorKernels, DequantizationEqualsTheScalarRoad)
{
    if (!levelAvailable(AACVectorLevel::kAvx2))
        GTEST_SKIP() << "no AVX2";
    VectorLevelScope scope;
    LongWindowDecoder decoder;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> codebook(0, 15);
    std::uniform_int_distribution<int> scaleFactor(-20, 300);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int band = 0; band < ewac_sfBandTotalLong[4]; band++) {
            // With one group of one window, the band number alone is the index here.
            decoder.ws->sfbCodeBook[0][band] = static_cast<uint8_t>(codebook(random));
            decoder.ws->scaleFactors[0][band] = static_cast<int16_t>(scaleFactor(random));
        }
        // 14 bits reach 16383. Only channel 0 is dequantized, so channel 1 gets no input.
        const std::vector<int32_t> input[2] = {randomBands(random, 14), {}};
        decoder.expectLevelsAgree(input, [&] { return ewac_Dequantize(decoder.inst, 0); });
    }
}

// Mid/side over all bands and over masked bands, with values up to full scale so that the halved road
// and its saturation are taken.
TEST(AACVectorKernels, MidSideEqualsTheScalarRoad)
{
    if (!levelAvailable(AACVectorLevel::kAvx2))
        GTEST_SKIP() << "no AVX2";
    VectorLevelScope scope;
    LongWindowDecoder decoder;
    decoder.ws->commonWin = 1;
    std::mt19937 random(4);
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Odd rounds use the mask bits, even rounds apply mid/side to all bands.
        decoder.ws->msMaskPresent = round & 1 ? 1 : 2;
        for (uint8_t& mask : decoder.ws->msMaskBits)
            mask = static_cast<uint8_t>(random());
        // Two values near 2^31 - 1 add up to almost 2^32, past what 32 bits hold, which is what
        // calls for halving.
        const std::vector<int32_t> input[2] = {randomBands(random, 31), randomBands(random, 31)};
        decoder.expectLevelsAgree(input, [&] { return ewac_StereoProcess(decoder.inst); });
    }
}

TEST(AACVectorKernels, StreamsDecodeAlikeAtEveryLevel)
{
    VectorLevelScope scope;
    const AACStreamFixture fixtures[] = {AACStreamFixture::Stereo44, AACStreamFixture::Stereo44Noise,
                                         AACStreamFixture::Stereo44Quiet, AACStreamFixture::Mono8,
                                         AACStreamFixture::Surround48, AACStreamFixture::Stereo96};
    for (const AACStreamFixture fixture : fixtures) {
        const std::vector<uint8_t> bytes = readAACTestFile(aacStreamFixturePath(fixture));
        // Needed for each fixture, since the loop below leaves a vector level set.
        ewac_SetVectorLevel(AACVectorLevel::kNone);
        const AACDecodedStream scalar = decodeAACBytes(bytes);
        // A failed scalar decode leaves no reference to compare with, so the test stops here.
        ASSERT_EQ(scalar.error, 0);
        for (const AACVectorLevel level : kVectorLevels) {
            if (!levelAvailable(level))
                continue;
            ewac_SetVectorLevel(level);
            const AACDecodedStream vector = decodeAACBytes(bytes);
            EXPECT_EQ(vector.error, 0);
            // A mismatch names the stream, not the first sample that differs.
            EXPECT_TRUE(vector.frames == scalar.frames) << aacStreamFixturePath(fixture);
        }
    }
}

}  // namespace
