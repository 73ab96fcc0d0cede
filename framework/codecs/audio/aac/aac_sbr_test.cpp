// The SBR tool's edge cases: headers and their resets, refused payloads, the QMF output rounding, the
// chirp factors and the plain copy of a source band.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_sbr_payload_writer.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

// The largest Q31 value, just under 1.0. q31() can't make it: 1.0 scales to 2^31, one past the
// range of int32_t, and converting that is undefined.
constexpr int32_t kQ31Unit = 0x7FFFFFFF;

// Scales by 2^31 and drops the fraction, so v must be at least -1 and below 1: 0.5 gives
// 1073741824.
int32_t q31(double v)
{
    return static_cast<int32_t>(v * 2147483648.0);
}

// A decoder positioned after a single channel element, with a fill element holding the payload.
struct SBRParser {
    // The core rate of 24000 is only a starting value; a test for another rate overwrites sampRate
    // before it calls parse() and passes the same rate to the payload writer.
    SBRParser()
        : instance(AACInitDecoder(), AACFreeDecoder)
    {
        AACDecoderInstance* inst = instance.get();
        inst->sampRate = 24000;
        inst->nChans = 1;
        inst->prevBlockID = AACElementSCE;
        inst->currBlockID = AACElementFIL;
    }
    // Keeps its own copy of the payload because fillBuf is a bare pointer and the tests pass
    // temporaries. The payload must not be empty: the extension type is the upper half of its
    // first byte, so a first byte of 0xE5 gives type 14.
    int parse(const std::vector<uint8_t>& payload)
    {
        AACDecoderInstance* inst = instance.get();
        bytes = payload;
        inst->fillBuf = bytes.data();
        inst->fillCount = static_cast<int>(bytes.size());
        inst->fillExtType = bytes[0] >> 4;
        return ewac_DecodeSBRBitstream(inst, 0);
    }
    SBRWorkState* state() { return instance->psInfoSBR; }

    // The deleter is a plain function pointer, which is why the constructor has to pass
    // AACFreeDecoder along with the new instance.
    std::unique_ptr<AACDecoderInstance, void (*)(AACDecoderInstance*)> instance;
    std::vector<uint8_t> bytes;
};

TEST(AACSBR, HeaderDefaultsAndResets)
{
    SBRParser parser;
    SBRPayloadOptions options;
    options.headerExtra2 = true;
    options.limiterGains = 0;
    ASSERT_EQ(parser.parse(writeSBRPayload(options, 1, 24000)), 0);
    const SBRHeader& header = parser.state()->header[0];
    // Header extra 1 = 0: the defaults.
    EXPECT_EQ(header.freqScale, 2);
    EXPECT_EQ(header.alterScale, 1);
    EXPECT_EQ(header.noiseBands, 2);
    EXPECT_EQ(header.count, 1);
    // The index belongs to the doubled core rate, 2 x 24000, not to the core rate itself.
    EXPECT_EQ(parser.state()->sampRateIdx, 3);  // 48 kHz
    EXPECT_EQ(parser.state()->chan[0].reset, 1);
    EXPECT_EQ(parser.state()->freq[0].kStart, 13);

    // A frame's processing clears the reset; a header that changes only the limiter gains keeps it so.
    parser.state()->chan[0].reset = 0;
    options.limiterGains = 3;
    ASSERT_EQ(parser.parse(writeSBRPayload(options, 1, 24000)), 0);
    // The flag was cleared by hand above, so a 1 here could only come from this parse.
    EXPECT_EQ(parser.state()->chan[0].reset, 0);
    EXPECT_EQ(parser.state()->header[0].limiterGains, 3);

    // A new start frequency resets and rebuilds the tables.
    options.startFreq = 7;
    ASSERT_EQ(parser.parse(writeSBRPayload(options, 1, 24000)), 0);
    EXPECT_EQ(parser.state()->chan[0].reset, 1);
    // The options' default start index, 5, gave band 13; index 7 moves the start to band 15, so
    // the tables were really rebuilt and not just flagged.
    EXPECT_EQ(parser.state()->freq[0].kStart, 15);
}

TEST(AACSBR, CRCExtensionSkipsTenBitsBeforeTheHeader)
{
    SBRParser parser;
    SBRPayloadOptions options;
    options.extensionType = 14;
    ASSERT_EQ(parser.parse(writeSBRPayload(options, 1, 24000)), 0);
    // 0x155 is 01 0101 0101 in ten bits. The alternating pattern makes a read that starts one bit
    // early or late give a different word.
    EXPECT_EQ(parser.state()->crcCheckWord, 0x155);
    EXPECT_EQ(parser.state()->header[0].count, 1);
    // The start index is right only if the header is read directly after the ten check bits; a
    // wrong skip would shift this field.
    EXPECT_EQ(parser.state()->header[0].startFreq, 5);
}

// A missing header is not an error: the parse returns 0, the header count stays 0 and no envelope
// grid is taken from the payload.
TEST(AACSBR, PayloadWithoutHeaderIsSkipped)
{
    SBRParser parser;
    SBRPayloadOptions options;
    options.header = false;
    ASSERT_EQ(parser.parse(writeSBRPayload(options, 1, 24000)), 0);
    EXPECT_EQ(parser.state()->header[0].count, 0);
    EXPECT_EQ(parser.state()->grid[0].numEnv, 0);
}

TEST(AACSBR, PayloadsBeyondTheStateAreRefused)
{
    // Each case starts from the default options and changes only what it needs to cross one limit.
    // The changes are lambdas without captures, so they convert to the plain function pointer.
    struct RefusalCase {
        const char* name;
        int coreRate;
        void (*change)(SBRPayloadOptions&);
    };
    const RefusalCase cases[] = {
        {"eight FIXFIX envelopes", 24000, [](SBRPayloadOptions& o) { o.envelopesLog2 = 3; }},
        {"seven VARVAR envelopes", 24000,
         [](SBRPayloadOptions& o) {
             // Three relative borders at each end plus the envelope between them make 3 + 3 + 1 =
             // 7 envelopes.
             o.frameClass = 3;
             o.relativeLeading = {2, 2, 2};
             o.relativeTrailing = {2, 2, 2};
         }},
        {"borders not increasing", 24000,
         [](SBRPayloadOptions& o) {
             // The borders come to 3, 3 + 8 = 11 and 11 + 8 = 19, which lies past the frame's end
             // at 16, so the last envelope would run backwards.
             o.frameClass = 2;
             o.leadingBorder = 3;
             o.relativeLeading = {8, 8};
             o.pointer = 0;
         }},
        {"more than 5 noise bands", 24000,
         [](SBRPayloadOptions& o) {
             // The noise band setting is sent in header extra 1. Without this flag the default of
             // 2 would stand and the 3 below would not reach the parser.
             o.headerExtra1 = true;
             o.noiseBands = 3;
             o.startFreq = 0;
             o.stopFreq = 13;
         }},
        {"stop not above start", 24000,
         [](SBRPayloadOptions& o) {
             o.startFreq = 15;
             o.stopFreq = 0;
         }},
        {"more than 48 subbands", 22050,
         [](SBRPayloadOptions& o) {
             o.startFreq = 0;
             o.stopFreq = 13;
         }},
        {"crossover past the master bands", 24000,
         [](SBRPayloadOptions& o) {
             o.crossOverBand = 7;
             o.stopFreq = 0;
             o.startFreq = 0;
         }},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case keeps a header or table from one payload from influencing
        // the next.
        SBRParser parser;
        parser.instance->sampRate = c.coreRate;
        SBRPayloadOptions options;
        c.change(options);
        EXPECT_EQ(parser.parse(writeSBRPayload(options, 1, c.coreRate)), AACErrSBRBitstream);
    }
}

// Every header at every rate either is refused or gives tables inside the state's arrays whose
// limiter bands increase and end at the SBR range's end.
TEST(AACSBR, EveryAcceptedHeaderGivesTablesInsideTheState)
{
    // Counts the accepted headers so that the test can't pass by having everything refused. The
    // loops try 16 x 16 x 8 x 4 x 2 x 4 = 65536 headers at each rate.
    int accepted = 0;
    for (int rate = 0; rate < kSBRNumRates; rate++) {
        for (int start = 0; start < 16; start++) {
            for (int stop = 0; stop < 16; stop++) {
                for (int xover = 0; xover < 8; xover++) {
                    for (int scale = 0; scale < 4; scale++) {
                        for (int alter = 0; alter < 2; alter++) {
                            for (int limiter = 0; limiter < 4; limiter++) {
                                SBRHeader header{};
                                header.startFreq = uint8_t(start);
                                header.stopFreq = uint8_t(stop);
                                header.crossOverBand = uint8_t(xover);
                                header.freqScale = uint8_t(scale);
                                header.alterScale = uint8_t(alter);
                                header.noiseBands = 2;
                                header.limiterBands = uint8_t(limiter);
                                // Cleared for each header, so a table entry that is not written
                                // shows as 0 and not as a leftover of the previous header.
                                SBRFreqTables freq{};
                                if (ewac_CalcFreqTables(&header, &freq, rate) != 0)
                                    continue;
                                accepted++;
                                ASSERT_LE(freq.nMaster, kSBRMaxMasterBands);
                                ASSERT_LE(freq.numQMFBands, kSBRMaxBands);
                                ASSERT_LE(freq.kStart + freq.numQMFBands, 64);
                                ASSERT_LE(freq.numNoiseFloorBands, kSBRMaxNoiseBands);
                                ASSERT_LE(freq.numPatches, kSBRMaxPatches);
                                ASSERT_GE(freq.numLimiters, 1);
                                // This bound has to be checked before the lines below, which use
                                // numLimiters as an index. ASSERT leaves the test at the first
                                // failure, so a bad count is not used to read the array.
                                ASSERT_LE(freq.numLimiters, kSBRMaxLimiterBands);
                                // Limiter borders count from the start of the SBR range and not
                                // from band 0, hence a first border of 0 and a last one equal to
                                // the number of SBR bands.
                                ASSERT_EQ(freq.freqLimiter[0], 0);
                                ASSERT_EQ(freq.freqLimiter[freq.numLimiters], freq.numQMFBands);
                                for (int b = 0; b < freq.numLimiters; b++)
                                    ASSERT_LT(freq.freqLimiter[b], freq.freqLimiter[b + 1]);
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(accepted, 1000);
}

TEST(AACSBR, CoreRatesWithoutAnSBRRateAreRefused)
{
    // 64 kHz doubles to 128 kHz, which has no rate index; 8 kHz to 16 kHz (index 8) is accepted.
    SBRParser refused;
    refused.instance->sampRate = 64000;
    EXPECT_EQ(refused.parse(writeSBRPayload({}, 1, 64000)), AACErrSBRBitstream);
    SBRParser accepted;
    accepted.instance->sampRate = 8000;
    EXPECT_EQ(accepted.parse(writeSBRPayload({}, 1, 8000)), 0);
    EXPECT_EQ(accepted.state()->sampRateIdx, 8);
}

TEST(AACSBR, FirstFramesWithoutHeaderOnlyUpsampleAtTheDoubledRate)
{
    const std::vector<uint8_t> lc = readAACTestFile(aacStreamFixturePath(AACStreamFixture::Mono22));
    const std::vector<uint8_t> stream = spliceSBRStream(lc, 1, 22050, [](int frame) {
        SBRPayloadOptions o;
        // Frames 0 to 3 carry SBR payloads without a header; the first header arrives in frame 4.
        o.header = frame >= 4;
        return o;
    });
    AACDecoderInstance* decoder = AACInitDecoder();
    const AACDecodedStream ours = decodeAACBytes(decoder, stream);
    EXPECT_EQ(ours.error, 0);
    // More than four frames are needed for the stream to get as far as its first header.
    ASSERT_GT(ours.frames.size(), 4u);
    // The 1024 core samples of the mono frame come out as 2048 even before a header has been seen.
    EXPECT_EQ(ours.frames[0].size(), 2048u);
    EXPECT_EQ(ours.info.sampRateOut, 44100);
    AACFreeDecoder(decoder);
}

TEST(AACSBR, VectorKernelsGiveTheScalarCodesPCM)
{
    const std::vector<uint8_t> lc = readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo24));
    const std::vector<uint8_t> stream = spliceSBRStream(lc, 2, 24000, [](int frame) {
        SBRPayloadOptions o;
        // The mode runs through 0 to 3 from frame to frame, so the two decodes are compared in
        // every mode and across the changes between them.
        o.inverseFilterMode = frame % 4;
        o.noiseLevel = 6;
        o.sinusoidBands = {3};
        return o;
    });
    // The level is set for the whole process and not for one decoder, so the best one is saved
    // first and put back before the second decode. Without that, both decodes would be scalar and
    // later tests would stay so.
    const AACVectorLevel best = ewac_VectorLevel();
    ewac_SetVectorLevel(AACVectorLevel::kNone);
    const AACDecodedStream scalar = decodeAACBytes(stream);
    ewac_SetVectorLevel(best);
    const AACDecodedStream vector = decodeAACBytes(stream);
    EXPECT_EQ(scalar.error, 0);
    EXPECT_GT(scalar.frames.size(), 40u);
    // The comparison is exact, sample by sample: the kernels may not differ from the scalar code
    // even in the last bit.
    EXPECT_EQ(scalar.frames, vector.frames);
}

TEST(AACSBR, SynthesisOutputRoundsAndSaturates)
{
    // The expected values follow from adding 4 and shifting right by 3. 262139 + 4 = 262143 gives
    // 32767 without clipping, while 262140 + 4 = 262144 gives 32768, the first value to be
    // clipped.
    EXPECT_EQ(ewac_SynthesisPCM(262139), 32767);
    EXPECT_EQ(ewac_SynthesisPCM(262140), 32767);
    // At this input, adding the rounding term in 32 bits would overflow, so the result must
    // saturate and not wrap to a negative sample.
    EXPECT_EQ(ewac_SynthesisPCM(INT32_MAX), 32767);
    // -262148 + 4 = -262144 gives exactly -32768; one less gives -32769 and is clipped.
    EXPECT_EQ(ewac_SynthesisPCM(-262148), -32768);
    EXPECT_EQ(ewac_SynthesisPCM(-262149), -32768);
    // 12 / 8 = 1.5 rounds up to 2, and 11 / 8 = 1.375 rounds down to 1.
    EXPECT_EQ(ewac_SynthesisPCM(12), 2);
    EXPECT_EQ(ewac_SynthesisPCM(11), 1);
}

// The arguments are the previous factor, the previous filter mode and the current one. The modes
// pick a target, which is blended with the previous factor: 0.75 to 0.25 when the target is lower,
// 0.90625 to 0.09375 when it is higher. The tolerance of 1e-8 is about 21 steps of Q31.
TEST(AACSBR, ChirpFactors)
{
    // Previous 0.9, off to light gives 0.6: 0.75 x 0.6 + 0.25 x 0.9.
    EXPECT_NEAR(ewac_ChirpFactor(q31(0.9), 0, 1) / 2147483648.0, 0.675, 1e-8);
    // Rising: 0.90625 x 0.98 + 0.09375 x 0.5.
    EXPECT_NEAR(ewac_ChirpFactor(q31(0.5), 3, 3) / 2147483648.0, 0.90625 * 0.98 + 0.09375 * 0.5, 1e-8);
    // 0.25 x 0.04 = 0.01 is below 1/64: 0.
    EXPECT_EQ(ewac_ChirpFactor(q31(0.04), 0, 0), 0);
    // Falling from full: 0.75 x 0.98 + 0.25.
    EXPECT_NEAR(ewac_ChirpFactor(kQ31Unit, 3, 3) / 2147483648.0, 0.985, 1e-8);
}

TEST(AACSBR, ZeroChirpCopiesTheSourceBand)
{
    // Zeroed memory matters here: the target bands start at 0, so any value found in them later
    // was put there by the call under test.
    auto* state = static_cast<SBRWorkState*>(std::calloc(1, sizeof(SBRWorkState)));
    ASSERT_NE(state, nullptr);
    SBRGrid grid{};
    grid.numEnv = 1;
    // Envelope borders count pairs of QMF slots: 16 stands for 32 slots, which are slots 2 to 33
    // of the buffer checked below.
    grid.envTimeBorder[1] = 16;
    SBRFreqTables freq{};
    freq.kStart = 20;
    freq.numQMFBands = 4;
    freq.numPatches = 1;
    // One patch fills the whole range: source bands 10 to 13 go to target bands 20 to 23, all
    // inside the single noise band from 20 to 24.
    freq.patchNumSubbands[0] = 4;
    freq.patchStartSubband[0] = 10;
    freq.numNoiseFloorBands = 1;
    freq.freqNoise[0] = 20;
    freq.freqNoise[1] = 24;
    SBRChannel chan{};
    chan.chirpFact[0] = q31(0.04);  // decays to 0.01 with inverse filtering off: no prediction
    for (int l = 0; l < kSBRMatrixSlots; l++) {
        for (int k = 0; k < 20; k++) {
            // The real and imaginary parts follow different patterns over slot and band, so a copy
            // from a wrong slot, band or part would show. Only bands below 20 are filled.
            state->XBuf[l][k][0] = (l * 37 + k * 101) % 2001 - 1000;
            state->XBuf[l][k][1] = (l * 53 + k * 29) % 1501 - 750;
        }
    }
    ewac_GenerateHighFreq(state, &grid, &freq, &chan, 0);
    // 0.25 x 0.04 = 0.01 is under the 1/64 threshold, so the factor becomes exactly 0 and the
    // output is the bare source band.
    EXPECT_EQ(chan.chirpFact[0], 0);
    for (int l = 2; l < 34; l++) {
        for (int x = 0; x < 4; x++) {
            EXPECT_EQ(state->XBuf[l][20 + x][0], state->XBuf[l][10 + x][0]);
            EXPECT_EQ(state->XBuf[l][20 + x][1], state->XBuf[l][10 + x][1]);
        }
    }
    // Slot 34 is the first one after the envelope and must stay as it was. The checks after the
    // allocation are EXPECT, not ASSERT, so a failure still reaches the free below.
    EXPECT_EQ(state->XBuf[34][20][0], 0);
    std::free(state);
}

}  // namespace
