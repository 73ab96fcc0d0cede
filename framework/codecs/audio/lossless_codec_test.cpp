/*
 * Checks the lossless decoder with blocks that a test writer makes from known samples, by decoding
 * them and comparing sample for sample. signal makes the input, and roundTrip writes and decodes
 * it block by block through Decoder, which holds an opened CLSDDec. The first test checks the code
 * tables on their own; the last ones cover bad headers, concealment, cut or crafted blocks and the
 * create entry. roundTrip stops at the first failure and returns what it has so far, so its
 * callers check ok as well as the samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "framework/codecs/audio/aac/aac_audio_decoder.h"
#include "framework/codecs/audio/lossless_audio_decoder.h"
#include "framework/codecs/audio/lossless_tables.h"
#include "tests/support/lossless_writer.h"

namespace {

using Pcm = std::vector<int16_t>;
using Bytes = std::vector<uint8_t>;

// Makes interleaved samples, the same ones for the same seed. A kind that is not matched below,
// such as "silence", gives zeros. "full" sets the two channels to opposite extremes in each frame,
// so their difference of 65535 needs 17 bits.
Pcm signal(const std::string& kind, int frames, int channels, uint32_t seed = 1)
{
    Pcm out(static_cast<size_t>(frames * channels));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-32768, 32767);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            int16_t v = 0;
            if (kind == "sine")
                v = static_cast<int16_t>(std::lround(20000 * std::sin(0.031 * i * (c + 1)) + 5000 * std::sin(0.7 * i)));
            else if (kind == "noise")
                v = static_cast<int16_t>(noise(rng));
            else if (kind == "full")
                v = (i + c) % 2 ? 32767 : -32768;
            out[static_cast<size_t>(i * channels + c)] = v;
        }
    return out;
}

// An opened decoder; released at the end.
struct Decoder {
    CLSDDec* object = nullptr;
    QZRESULT open = QZR_FAIL;

    explicit Decoder(const LosslessHeaderFields& fields)
    {
        CLSDDec::CreateObject(&object);
        // The object starts with reference count 0, so this takes the one reference that the
        // destructor gives back.
        object->AddRef();
        const Bytes header = writeLosslessHeader(fields);
        open = object->OpenDecoder(0, header.data(), static_cast<uint32_t>(header.size()));
    }
    ~Decoder() { object->Release(); }

    QZRESULT decode(const Bytes& block, Pcm& out, uint32_t& consumed)
    {
        // Room for 4096 stereo frames. The filler is not zero, so samples that are counted but not
        // written show up in comparisons.
        Pcm buffer(8192, 0x5A5A);
        uint32_t samples = 0;
        // The block in a buffer of exactly its size, so that a read past it is caught.
        std::vector<uint8_t> exact(block);
        // An empty block is passed as null with length 0. The sample count returned covers both
        // channels together, as the assign below needs.
        const QZRESULT result =
            object->Decode(exact.empty() ? nullptr : exact.data(), static_cast<uint32_t>(exact.size()), consumed,
                           buffer.data(), samples, false);
        out.assign(buffer.begin(), buffer.begin() + samples);
        return result;
    }
};

// Codes whole blocks of n frames and leaves out a shorter rest. The header's block size is set to
// exactly n: 256 stereo frames are 1024 bytes. One decoder serves the whole signal, so anything
// wrongly carried over from one block to the next would show.
Pcm roundTrip(const Pcm& pcm, int n, int channels, const LosslessBlockCoding& coding, bool& ok)
{
    LosslessHeaderFields fields;
    fields.channels = static_cast<uint16_t>(channels);
    fields.maxBlockBytes = static_cast<uint32_t>(n * 2 * channels);
    Decoder decoder(fields);
    ok = decoder.open == QZR_OK;
    Pcm decoded;
    for (size_t at = 0; ok && at + static_cast<size_t>(n * channels) <= pcm.size(); at += static_cast<size_t>(n * channels)) {
        const Bytes block = writeLosslessBlock(pcm.data() + at, n, channels, coding);
        Pcm out;
        uint32_t consumed = 0;
        // The bytes consumed must match too, or a caller could not find the next block.
        ok = decoder.decode(block, out, consumed) == QZR_OK && consumed == block.size();
        decoded.insert(decoded.end(), out.begin(), out.end());
    }
    return decoded;
}

TEST(LosslessTables, EveryTableIsACompleteCode)
{
    struct Kind {
        LsdTableKind kind;
        int tables;
    };
    // Number of tables of each kind in one set. The block size table belongs to no set and is
    // checked once, separately.
    const Kind kinds[] = {{LsdTableKind::Predictor, 1},
                          {LsdTableKind::Offset, 1},
                          {LsdTableKind::Coefficient, kLsdPrecisions * kLsdContexts},
                          {LsdTableKind::ResidualMode, 1},
                          {LsdTableKind::SmallPair, kLsdSmallPairTables},
                          {LsdTableKind::LargePair, kLsdLargePairTables}};
    auto check = [](LsdTableKind kind, int set, int index) {
        const std::vector<uint8_t> lengths = lsdUnpackLengths(lsdPackedLengths(kind, set, index), lsdTableSymbols(kind));
        uint64_t space = 0;
        for (uint8_t len : lengths) {
            ASSERT_GE(len, 1);
            ASSERT_LE(len, 16);
            // A code of length len takes 2^(16 - len) of the 65536 possible 16-bit patterns. A sum
            // that differs means gaps or overlaps, and HuffTable::build refuses such a table. The
            // shift also needs the length limits asserted above.
            space += uint64_t{1} << (16 - len);
        }
        EXPECT_EQ(space, uint64_t{1} << 16) << static_cast<int>(kind) << " " << set << " " << index;
    };
    check(LsdTableKind::BlockSize, 0, 0);
    for (int set = 0; set < kLsdTableSets; ++set)
        for (const Kind& k : kinds)
            for (int i = 0; i < k.tables; ++i)
                check(k.kind, set, i);
}

TEST(LosslessCodec, RoundTripsSignalsInEveryModeAndBlockSize)
{
    for (const char* kind : {"sine", "noise", "silence", "full"})
        for (int channels : {1, 2})
            for (int mode = channels == 1 ? 0 : 1; mode <= (channels == 1 ? 0 : 4); ++mode)
                for (int n : {64, 128, 256, 512, 1024, 2048, 4096}) {
                    // Two blocks per case, so that the second is decoded with a state already
                    // used. Mono has only mode 0, stereo has modes 1 to 4.
                    const Pcm pcm = signal(kind, 2 * n, channels);
                    LosslessBlockCoding coding;
                    coding.mode = mode;
                    bool ok = false;
                    const Pcm decoded = roundTrip(pcm, n, channels, coding, ok);
                    ASSERT_TRUE(ok) << kind << " channels " << channels << " mode " << mode << " n " << n;
                    ASSERT_EQ(decoded, pcm) << kind << " channels " << channels << " mode " << mode << " n " << n;
                }
}

TEST(LosslessCodec, RoundTripsEveryPredictorAndChannelKind)
{
    const Pcm pcm = signal("sine", 256, 2, 7);
    for (int precision = 0; precision < 10; ++precision)
        for (int order = 1; order <= 64; ++order) {
            LosslessBlockCoding coding;
            // Cycles through the stereo modes along with the order: order 1 uses mode 2, order 3
            // mode 4 and order 4 mode 1. The two loops together reach the 640 combinations of
            // order and precision.
            coding.mode = 1 + (order % 4);
            for (LosslessChannelCoding& c : coding.channel) {
                c.order = order;
                c.precision = precision;
            }
            bool ok = false;
            // roundTrip sets ok while this line runs, so ok can be tested only after it.
            ASSERT_EQ(roundTrip(pcm, 256, 2, coding, ok), pcm) << order << " " << precision;
            ASSERT_TRUE(ok);
        }
    struct Case {
        const char* name;
        int predictor;
        int residualMode;
    };
    // Predictor code 642 stores raw values and 1 uses the residuals without prediction. Residual
    // mode 139 reads 9 low bits per value, while 137 is one of the modes that read 10, because 137
    // % 5 is 2.
    for (const Case& c : {Case{"raw", 642, -1}, Case{"no predictor", 1, -1}, Case{"small pairs", 1, 0},
                          Case{"widest pairs", 1, 139}, Case{"mode 137", 1, 137}}) {
        for (const char* kind : {"noise", "sine"}) {
            const Pcm source = signal(kind, 128, 2, 3);
            LosslessBlockCoding coding;
            coding.mode = 2;
            coding.channel[0].predictorCode = coding.channel[1].predictorCode = c.predictor;
            coding.channel[0].residualMode = coding.channel[1].residualMode = c.residualMode;
            bool ok = false;
            EXPECT_EQ(roundTrip(source, 128, 2, coding, ok), source) << c.name << " " << kind;
            EXPECT_TRUE(ok) << c.name;
        }
    }
}

TEST(LosslessCodec, CodesEveryEscape)
{
    // Constant channels with offsets beyond the offset table, both signs, in mode 4 (mid and side).
    Pcm constant;
    for (int i = 0; i < 64; ++i) {
        constant.push_back(30000);
        constant.push_back(-30000);
    }
    LosslessBlockCoding constants;
    constants.channel[0].predictorCode = constants.channel[1].predictorCode = 0;
    bool ok = false;
    // Mode 1 codes the offsets 30000 and -30000, mode 4 a mid of 0 and a side of 60000. Offsets go
    // in steps of 16, so these are 1875 and 3750 steps, where a table symbol reaches only 126.
    for (int mode : {1, 4}) {
        constants.mode = mode;
        EXPECT_EQ(roundTrip(constant, 64, 2, constants, ok), constant) << mode;
        EXPECT_TRUE(ok);
    }

    // Coefficients far outside the coefficient table, and the residual escapes they cause.
    const Pcm pcm = signal("sine", 128, 1, 5);
    for (int32_t big : {4000, -4000, 100000}) {
        LosslessBlockCoding coding;
        coding.channel[0].order = 3;
        coding.channel[0].precision = 2;
        // With precision 2 the first coefficient is coded relative to 12 * 4 = 48: for 4000 that
        // leaves 3952, or 988 steps of 4, where the table ends at 20.
        coding.channel[0].coefficients = {big, -big / 2, 7};
        // Small pairs hold only -5 to 5 directly, so the poor prediction has to use escapes.
        coding.channel[0].residualMode = 3;
        EXPECT_EQ(roundTrip(pcm, 128, 1, coding, ok), pcm) << big;
        EXPECT_TRUE(ok);
    }

    // Mode 4 reconstruction: mid 5 and side 3 give left 7 and right 4.
    Pcm pair;
    for (int i = 0; i < 64; ++i) {
        pair.push_back(7);
        pair.push_back(4);
    }
    // The mode is still 4 here, left by the last pass of the loop above.
    EXPECT_EQ(roundTrip(pair, 64, 2, constants, ok), pair);
}

TEST(LosslessCodec, RefusesBadHeaders)
{
    struct Case {
        const char* name;
        LosslessHeaderFields fields;
        QZRESULT result;
    };
    auto with = [](auto change) {
        LosslessHeaderFields f;
        change(f);
        return f;
    };
    // Each case changes a valid header in one respect, with limits tried on both sides where it
    // matters: 126 bytes of 16-bit mono are 63 samples, one below the minimum, and 128 bytes are
    // 64.
    const Case cases[] = {
        {"good", {}, QZR_OK},
        {"rate 7999", with([](auto& f) { f.sampleRate = 7999; }), QZR_FAIL},
        {"rate 8000", with([](auto& f) { f.sampleRate = 8000; }), QZR_OK},
        {"rate 96001", with([](auto& f) { f.sampleRate = 96001; }), QZR_FAIL},
        {"8-bit", with([](auto& f) { f.bitsPerSample = 8; }), QZR_FAIL},
        {"3 channels", with([](auto& f) { f.channels = 3; }), QZR_FAIL},
        {"magic", with([](auto& f) { f.magic = "LSD;"; }), QZR_FAIL},
        {"version 1, 2", with([](auto& f) { f.version[1] = 2; }), QZR_INVALID_VERSION},
        {"version 2, 3", with([](auto& f) { f.version[0] = 2; }), QZR_INVALID_VERSION},
        {"126 bytes mono", with([](auto& f) { f.channels = 1; f.maxBlockBytes = 126; }), QZR_FAIL},
        {"128 bytes mono", with([](auto& f) { f.channels = 1; f.maxBlockBytes = 128; }), QZR_OK},
        {"4097 samples", with([](auto& f) { f.maxBlockBytes = 4097 * 4; }), QZR_FAIL},
    };
    for (const Case& c : cases) {
        Decoder decoder(c.fields);
        EXPECT_EQ(decoder.open, c.result) << c.name;
    }
    CLSDDec* object = nullptr;
    ASSERT_EQ(CLSDDec::CreateObject(&object), QZR_OK);
    object->AddRef();
    const Bytes header = writeLosslessHeader({});
    // The header is valid but announced one byte short, so the length alone must refuse it.
    EXPECT_EQ(object->OpenDecoder(0, header.data(), 23), QZR_FAIL);
    object->Release();
}

TEST(LosslessCodec, ConcealsAndRefusesBrokenBlocks)
{
    LosslessHeaderFields fields;
    fields.channels = 1;
    fields.maxBlockBytes = 4096;
    Decoder decoder(fields);
    ASSERT_EQ(decoder.open, QZR_OK);
    uint32_t value = 0;
    decoder.object->GetMaxSamplesOut(value);
    EXPECT_EQ(value, 2048u);
    // The next decode call returns these 1000 samples as silence and consumes nothing, so the same
    // block can be given again afterwards.
    decoder.object->Conceal(1000);
    const Pcm pcm = signal("noise", 2048, 1, 9);
    const Bytes block = writeLosslessBlock(pcm.data(), 2048, 1, {});
    Pcm out;
    // Not zero, so that the check for 0 proves the call wrote it.
    uint32_t consumed = 99;
    ASSERT_EQ(decoder.decode(block, out, consumed), QZR_OK);
    EXPECT_EQ(out, Pcm(1000, 0));
    EXPECT_EQ(consumed, 0u);

    // Every truncation fails, reading nothing past the bytes it was given.
    for (size_t n = 0; n < block.size(); ++n) {
        const Bytes cut(block.begin(), block.begin() + static_cast<long>(n));
        ASSERT_EQ(decoder.decode(cut, out, consumed), QZR_FAIL) << n;
    }
    // The refused cuts leave no trace: the same decoder still decodes the whole block.
    ASSERT_EQ(decoder.decode(block, out, consumed), QZR_OK);
    EXPECT_EQ(out, pcm);

    // A block larger than the header's block size fails.
    const Pcm longer = signal("sine", 4096, 1);
    EXPECT_EQ(decoder.decode(writeLosslessBlock(longer.data(), 4096, 1, {}), out, consumed), QZR_FAIL);

    // An escape whose gamma prefix has more than 31 zero bits.
    std::vector<std::pair<uint32_t, int>> bits;
    // Spells out a mono block by hand: 64 samples, no predictor, then the positive offset escape.
    // The 32 zero bits that follow are one more than gamma accepts. Mono blocks have no mode bits
    // between the size and the predictor.
    const LosslessSymbolCode g = losslessSymbolCode(LsdTableKind::BlockSize, 0, 0, 0);
    const LosslessSymbolCode none = losslessSymbolCode(LsdTableKind::Predictor, 0, 0, 1);
    const LosslessSymbolCode escape = losslessSymbolCode(LsdTableKind::Offset, 0, 0, 254);
    bits = {{g.bits, g.length}, {none.bits, none.length}, {escape.bits, escape.length}, {0, 16}, {0, 16}, {1, 1}};
    Bytes crafted;
    int used = 0;
    for (const auto& [v, len] : bits)
        for (int i = len - 1; i >= 0; --i, ++used) {
            if (used % 8 == 0)
                crafted.push_back(0);
            if (v >> i & 1)
                crafted.back() |= static_cast<uint8_t>(0x80 >> (used % 8));
        }
    // Plenty of bytes follow, so the failure cannot come from running past the end.
    crafted.insert(crafted.end(), 64, 0xFF);
    EXPECT_EQ(decoder.decode(crafted, out, consumed), QZR_FAIL);
}

TEST(LosslessCodec, CreateEntryAnswersTheDecoderInterfaceOnly)
{
    void* out = nullptr;
    ASSERT_EQ(EWLF_EWCreateDecoderInstance(IID_IQZAudioDecoder, &out), QZR_OK);
    auto* decoder = static_cast<IQZAudioDecoder*>(out);
    uint32_t delay = 1;
    EXPECT_EQ(decoder->GetDelay(delay), QZR_OK);
    EXPECT_EQ(delay, 0u);
    // A count of 0 shows that the entry handed over exactly one reference.
    EXPECT_EQ(decoder->Release(), 0u);
    // Starts as a valid pointer, so the null check proves that the failing call cleared it.
    out = &delay;
    EXPECT_EQ(EWLF_EWCreateDecoderInstance(IID_IQZBuffer, &out), QZR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
