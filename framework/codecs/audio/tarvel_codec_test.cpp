// The TARV entry set: the flavour properties, start delay, losses, flushes, the multichannel
// size bytes, the key setting, output capacity and the refusals of malformed set-ups.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/codecs/audio/codec.h"
#include "framework/codecs/audio/tarvel_codec.h"
#include "framework/codecs/audio/tarvel_opaque_data.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "tests/support/tarvel_encoder.h"

namespace {

uint32_t Number(CEWTarvel2& codec, uint16_t flavor, uint16_t property)
{
    uint32_t size = 0;
    const void* value = codec.GetProperty(flavor, property, &size);
    EXPECT_EQ(size, 4u);
    uint32_t number = 0;
    if (value)
        std::memcpy(&number, value, 4);
    return number;
}

TEST(TarvelCodecTest, FlavourProperties)
{
    CEWTarvel2 codec;
    EXPECT_EQ(codec.GetNumberOfFlavors2(), 34);
    EXPECT_EQ(Number(codec, 0, 1), 8000u);
    EXPECT_EQ(Number(codec, 0, 14), 2304u);
    EXPECT_EQ(Number(codec, 0, 6), 288u);
    uint32_t size = 0;
    const auto* record = static_cast<const uint8_t*>(codec.GetProperty(0, 18, &size));
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(std::vector<uint8_t>(record, record + 8), (std::vector<uint8_t>{1, 0, 0, 1, 1, 0, 0, 0x0C}));
    EXPECT_STREQ(static_cast<const char*>(codec.GetProperty(0, 0, &size)), "8 Kbps Music - Auvela");
    EXPECT_EQ(size, 22u);
    EXPECT_STREQ(static_cast<const char*>(codec.GetProperty(31, 7, &size)), "Auvela 10");

    record = static_cast<const uint8_t*>(codec.GetProperty(31, 18, &size));
    ASSERT_EQ(size, 80u);
    EXPECT_EQ(std::vector<uint8_t>(record, record + 80), TarvelFlavorOpaque(31));
    // The records read back: the LFE unit is mode 30.
    TarvelOpaqueData unit;
    const uint8_t* next = unit.unpack(record + 40, record + 80);
    EXPECT_EQ(next, record + 60);
    EXPECT_EQ(unit.version, 0x02000000u);
    EXPECT_EQ(unit.samples, 1024);
    EXPECT_EQ(unit.regions, 1);
    EXPECT_EQ(unit.channelMask, 0x8u);
    const auto* format = static_cast<const TarvelFormatRecord*>(codec.GetProperty(31, 2, &size));
    ASSERT_EQ(size, 10u);
    // Packed fields are read by value (a reference to them may be misaligned).
    EXPECT_EQ(int(format->formatTag), 1);
    EXPECT_EQ(uint32_t(format->sampleRate), 44100u);
    EXPECT_EQ(int(format->bitsPerSample), 16);
    EXPECT_EQ(int(format->channels), 6);
    EXPECT_EQ(Number(codec, 31, 20), 3048u);
    EXPECT_EQ(Number(codec, 31, 13), 381u);

    EXPECT_EQ(codec.GetProperty(34, 0, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(codec.GetProperty(0, 21, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(codec.GetProperty(0, 17, &size), nullptr);
    EXPECT_EQ(codec.SetFlavor(34), QZR_FAIL);
    EXPECT_EQ(codec.SetFlavor(33), QZR_OK);
}

struct Stream {
    TarvelEncoder encoder;
    std::vector<TarvelBytes> frames;
    TarvelBytes opaque;
    explicit Stream(uint16_t flavor, size_t blocks = 8, const uint8_t* key = nullptr)
        : encoder(flavor, key), opaque(TarvelFlavorOpaque(flavor))
    {
        frames = encoder.Encode(
            TarvelSines(encoder.SampleRate(), encoder.Channels(), encoder.Samples() * blocks, {500, 1500, 2500}, 8000));
    }
    ewdecoder_init_params Params()
    {
        ewdecoder_init_params p;
        p.sampleRate = encoder.SampleRate();
        p.channels = encoder.Channels();
        p.frameSize = encoder.FrameBytes();
        p.opaqueData = opaque.data();
        p.opaqueDataLength = uint32_t(opaque.size());
        return p;
    }
    TarvelBytes Joined(size_t from, size_t count) const
    {
        TarvelBytes out;
        for (size_t i = from; i < from + count; ++i)
            out.insert(out.end(), frames[i].begin(), frames[i].end());
        return out;
    }
};

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, uint32_t count)
{
    std::vector<int16_t> out(count / 2);
    if (count)
        std::memcpy(out.data(), bytes.data(), count);
    return out;
}

TEST(TarvelCodecTest, TheStartDelayIsDroppedAndAFlushRearmsIt)
{
    Stream s(25);
    CEWTarvel2 codec;
    ewdecoder_init_params p = s.Params();
    ASSERT_EQ(codec.InitDecoder(&p), QZR_OK);
    EXPECT_EQ(codec.DelaySamples(), 3072u);
    EXPECT_EQ(codec.BytesToDrop(), 12288u);
    std::vector<uint8_t> out(8 * 4096);
    uint32_t bytes = 0;
    // Two frames drop whole; the third drops 4096 of the rest, the fourth is kept.
    TarvelBytes two = s.Joined(0, 2);
    ASSERT_EQ(codec.Decode(two.data(), uint32_t(two.size()), out.data(), uint32_t(out.size()), &bytes, 0x3), QZR_OK);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(codec.BytesToDrop(), 12288u - 8192u);
    TarvelBytes next = s.Joined(2, 2);
    ASSERT_EQ(codec.Decode(next.data(), uint32_t(next.size()), out.data(), uint32_t(out.size()), &bytes, 0x3), QZR_OK);
    EXPECT_EQ(bytes, 4096u);
    EXPECT_EQ(codec.BytesToDrop(), 0u);
    // A flush runs three concealed frames and re-arms the delay.
    ASSERT_EQ(codec.SetFlush(out.data(), uint32_t(out.size()), &bytes), QZR_OK);
    EXPECT_EQ(bytes, 3u * 4096u);
    EXPECT_EQ(codec.BytesToDrop(), 12288u);
    // Without room for them, a flush writes only whole frames that fit.
    ASSERT_EQ(codec.SetFlush(out.data(), 4096 + 100, &bytes), QZR_OK);
    EXPECT_EQ(bytes, 4096u);
    EXPECT_EQ(codec.SetFlush(nullptr, 0, &bytes), QZR_OK);
    EXPECT_EQ(bytes, 0u);
}

TEST(TarvelCodecTest, LossBitsConcealTheirFramesAndOutputStaysInItsCapacity)
{
    Stream s(5);
    CEWTarvel2 codec;
    ewdecoder_init_params p = s.Params();
    ASSERT_EQ(codec.InitDecoder(&p), QZR_OK);
    CTarvel2Codec reference;
    ASSERT_EQ(reference.InitDecoder(1024, 1, 47, 1024, 44100, 0, 0, nullptr), 0);
    std::vector<uint8_t> out(3 * 2048);
    uint32_t bytes = 0;
    std::vector<int16_t> expected(1024);
    // Past the start delay, a block of 3 with loss bits 0b101: frame 1 is concealed.
    TarvelBytes delay = s.Joined(0, 3);
    ASSERT_EQ(codec.Decode(delay.data(), uint32_t(delay.size()), out.data(), uint32_t(out.size()), &bytes, 0x7), QZR_OK);
    for (int i = 0; i < 3; ++i)
        reference.Decode(s.frames[i].data(), 1024, false, expected.data());
    TarvelBytes block = s.Joined(3, 3);
    ASSERT_EQ(codec.Decode(block.data(), uint32_t(block.size()), out.data(), uint32_t(out.size()), &bytes, 0x5), QZR_OK);
    ASSERT_EQ(bytes, 3u * 2048u);
    const std::vector<int16_t> got = Samples(out, bytes);
    for (int i = 0; i < 3; ++i) {
        reference.Decode(s.frames[3 + i].data(), 1024, i == 1, expected.data());
        EXPECT_EQ(std::vector<int16_t>(got.begin() + i * 1024, got.begin() + (i + 1) * 1024), expected) << i;
    }
    // Room for one frame decodes one of the two.
    TarvelBytes pair = s.Joined(6, 2);
    ASSERT_EQ(codec.Decode(pair.data(), uint32_t(pair.size()), out.data(), 2048 + 10, &bytes, 0x3), QZR_OK);
    EXPECT_EQ(bytes, 2048u);
}

TEST(TarvelCodecTest, MultichannelSizeBytesPlaceTheUnits)
{
    // Flavour 30 has three units over five channels; size bytes 10 and 20 give units 1 and 2
    // 20 and 40 bytes.
    TarvelEncoder encoder(30);
    ASSERT_EQ(encoder.Channels(), 5);
    encoder.ScriptSizeBytes({10, 20});
    const std::vector<double> input = TarvelSines(44100, 5, 1024 * 6, {300, 600, 900, 1200, 1500}, 6000);
    const std::vector<TarvelBytes> frames = encoder.Encode(input);
    const uint32_t frameBytes = encoder.FrameBytes();
    EXPECT_EQ(encoder.UnitBytes(), (std::vector<uint32_t>{frameBytes - 62, 20, 40}));
    EXPECT_EQ(frames[0][frameBytes - 2], 10);
    EXPECT_EQ(frames[0][frameBytes - 1], 20);
    const TarvelBytes opaque = TarvelFlavorOpaque(30);
    CCodec codec("tarv", nullptr, 0);
    ASSERT_EQ(codec.InitCodec(0), QZR_OK);
    ewdecoder_init_params p;
    p.sampleRate = 44100;
    p.channels = 5;
    p.frameSize = frameBytes;
    p.opaqueData = opaque.data();
    p.opaqueDataLength = uint32_t(opaque.size());
    ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
    std::vector<int16_t> decoded;
    std::vector<uint8_t> out(5 * 1024 * 2);
    for (const TarvelBytes& frame : frames) {
        uint32_t bytes = 0;
        ASSERT_EQ(codec.Decode(frame.data(), frameBytes, out.data(), uint32_t(out.size()), &bytes, 1), QZR_OK);
        const std::vector<int16_t> samples = Samples(out, bytes);
        decoded.insert(decoded.end(), samples.begin(), samples.end());
    }
    const std::vector<double>& expected = encoder.Reconstruction();
    ASSERT_GE(decoded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(decoded[i], expected[i], 2.5) << i;
}

TEST(TarvelCodecTest, SizesThatDoNotFitTheFrameFailItWithSilence)
{
    TarvelEncoder encoder(31);
    const std::vector<TarvelBytes> frames = encoder.Encode(TarvelSines(44100, 6, 1024 * 4, {1000}, 8000));
    const TarvelBytes opaque = TarvelFlavorOpaque(31);
    CEWTarvel2 codec;
    ewdecoder_init_params p;
    p.sampleRate = 44100;
    p.channels = 6;
    p.frameSize = encoder.FrameBytes();
    p.opaqueData = opaque.data();
    p.opaqueDataLength = uint32_t(opaque.size());
    ASSERT_EQ(codec.InitDecoder(&p), QZR_OK);
    TarvelBytes bad = frames[0];
    bad[bad.size() - 3] = bad[bad.size() - 2] = bad[bad.size() - 1] = 255;
    std::vector<uint8_t> out(6 * 1024 * 2, 0xAB);
    uint32_t bytes = 99;
    EXPECT_EQ(codec.Decode(bad.data(), uint32_t(bad.size()), out.data(), uint32_t(out.size()), &bytes, 1), QZR_FAIL);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), long(out.size()));
    // Good frames decode again after it.
    EXPECT_EQ(codec.Decode(frames[1].data(), uint32_t(frames[1].size()), out.data(), uint32_t(out.size()), &bytes, 1),
              QZR_OK);
}

struct Refusal {
    const char* name;
    TarvelBytes opaque;
    uint16_t channels;
    QZRESULT expected;
};

TEST(TarvelCodecTest, InitRefusesMalformedSetUps)
{
    auto record = [](TarvelRecordFields f) { return TarvelRecord(f); };
    TarvelBytes shortJoint = record({0x01000003, 2048, 37, 0, 2, 4, 0});
    shortJoint.resize(8);
    TarvelBytes sixUnits;
    for (uint32_t bit = 0; bit < 6; ++bit) {
        const TarvelBytes r = record({0x02000000, 1024, 20, 0, 0, 0, 1u << bit});
        sixUnits.insert(sixUnits.end(), r.begin(), r.end());
    }
    TarvelBytes mixedN = record({0x02000000, 2048, 37, 0, 2, 4, 0x3});
    const TarvelBytes small = record({0x02000000, 256, 12, 0, 0, 0, 0x4});
    mixedN.insert(mixedN.end(), small.begin(), small.end());
    TarvelBytes overlap = record({0x02000000, 2048, 37, 0, 2, 4, 0x3});
    const TarvelBytes again = record({0x02000000, 1024, 37, 0, 0, 0, 0x2});
    overlap.insert(overlap.end(), again.begin(), again.end());
    const Refusal cases[] = {
        {"no opaque data", {}, 2, QZR_INVALID_PARAMETER},
        {"a joint record cut to 8 bytes", shortJoint, 2, QZR_INVALID_PARAMETER},
        {"a record cut to 3 bytes", {1, 0, 0}, 1, QZR_INVALID_PARAMETER},
        {"0 channels", record({0x01000002, 1024, 47, 0, 0, 0, 0}), 0, QZR_INVALID_PARAMETER},
        {"old records for 6 channels", record({0x01000002, 6144, 47, 0, 0, 0, 0}), 6, QZR_INVALID_PARAMETER},
        {"three joint channels", record({0x01000003, 3072, 37, 0, 2, 4, 0}), 3, QZR_INVALID_PARAMETER},
        {"an unknown version", record({0x03000000, 1024, 47, 0, 0, 0, 0}), 1, QZR_INVALID_VERSION},
        {"six multichannel units", sixUnits, 6, QZR_INVALID_PARAMETER},
        {"masks short of the channels", record({0x02000000, 2048, 37, 0, 2, 4, 0x3}), 3, QZR_INVALID_PARAMETER},
        {"masks past the channels", record({0x02000000, 2048, 37, 0, 2, 4, 0x3}), 1, QZR_INVALID_PARAMETER},
        {"units of different lengths", mixedN, 3, QZR_INVALID_PARAMETER},
        {"units sharing a speaker", overlap, 3, QZR_INVALID_PARAMETER},
        {"a unit outside the core's limits", record({0x01000002, 1024, 52, 0, 0, 0, 0}), 1, QZR_OUTOFMEMORY},
    };
    for (const Refusal& c : cases) {
        CEWTarvel2 codec;
        ewdecoder_init_params p;
        p.sampleRate = 44100;
        p.channels = c.channels;
        p.frameSize = 186;
        p.opaqueData = c.opaque.empty() ? nullptr : c.opaque.data();
        p.opaqueDataLength = uint32_t(c.opaque.size());
        EXPECT_EQ(codec.InitDecoder(&p), c.expected) << c.name;
        EXPECT_EQ(codec.Shim(), nullptr) << c.name;
        uint8_t in[186] = {};
        uint8_t out[64];
        uint32_t bytes = 0;
        EXPECT_EQ(codec.Decode(in, sizeof in, out, sizeof out, &bytes, 1), QZR_POINTER) << c.name;
    }
}

// Entries given no handle refuse the call, and a flavour the codec does not know is not
// selected while the entry still succeeds: the decoder is set up from the opaque data alone.
TEST(TarvelCodecTest, TheEntrySetAnswersMissingHandlesAndUnknownFlavours)
{
    const EWCodecEntries& e = TarvelCodecEntries();
    uint8_t out[16] = {};
    uint32_t size = 7;
    uint32_t bytes = 0;
    EXPECT_EQ(e.GetNumberOfFlavors2(nullptr), 0);
    EXPECT_EQ(e.GetFlavorProperty(nullptr, 0, 0, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(e.OpenCodec2(nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.SetFlavor(nullptr, 0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.InitDecoder(nullptr, nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.Decode(nullptr, out, sizeof out, out, sizeof out, &bytes, 1), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.Flush(nullptr, out, sizeof out, &bytes), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.FreeDecoder(nullptr), QZR_OK);
    void* handle = nullptr;
    ASSERT_EQ(e.OpenCodec2(&handle), QZR_OK);
    EXPECT_EQ(e.SetFlavor(handle, 34), QZR_OK);
    EXPECT_EQ(e.SetFlavor(handle, 33), QZR_OK);
    e.CloseCodec(handle);
}

TEST(TarvelCodecTest, DecodeAfterFreeDecoderAnswersPointer)
{
    Stream s(12, 2);
    CCodec codec("tarv", nullptr, 0);
    ASSERT_EQ(codec.InitCodec(0), QZR_OK);
    ewdecoder_init_params p = s.Params();
    ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
    CEWTarvel2 direct;
    ASSERT_EQ(direct.InitDecoder(&p), QZR_OK);
    ASSERT_EQ(direct.FreeDecoder(), QZR_OK);
    std::vector<uint8_t> out(4096);
    uint32_t bytes = 0;
    EXPECT_EQ(direct.Decode(s.frames[0].data(), uint32_t(s.frames[0].size()), out.data(), 4096, &bytes, 1), QZR_POINTER);
}

// Decodes the stream through a codec given the context, and tells whether it matched the
// encoder's reconstruction.
bool DecodesToReconstruction(Stream& s, IUnknown* pContext)
{
    CCodec codec("tarv", pContext, 0);
    EXPECT_EQ(codec.InitCodec(0), QZR_OK);
    ewdecoder_init_params p = s.Params();
    EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
    std::vector<int16_t> decoded;
    std::vector<uint8_t> out(s.encoder.Samples() * s.encoder.Channels() * 2);
    for (const TarvelBytes& frame : s.frames) {
        uint32_t bytes = 0;
        codec.Decode(frame.data(), uint32_t(frame.size()), out.data(), uint32_t(out.size()), &bytes, 1);
        const std::vector<int16_t> samples = Samples(out, bytes);
        decoded.insert(decoded.end(), samples.begin(), samples.end());
    }
    const std::vector<double>& expected = s.encoder.Reconstruction();
    if (decoded.size() < expected.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::abs(decoded[i] - expected[i]) > 2.5)
            return false;
    return true;
}

TEST(TarvelCodecTest, TheKeyBytesComeFromTheFrameworkPreference)
{
    const uint8_t key[4] = {0x12, 0x34, 0xAB, 0xCD};
    Stream keyed(5, 4, key);
    Stream plain(5, 4);
    auto* context = new FakePreferencesContext;
    context->AddRef();
    EXPECT_FALSE(DecodesToReconstruction(keyed, context));
    EXPECT_TRUE(DecodesToReconstruction(plain, context));
    context->Prefs().SetText(kTarvelKeyBytesPreference, "1234abCD");
    EXPECT_TRUE(DecodesToReconstruction(keyed, context));
    for (const char* malformed : {"1234abC", "1234abCDE", "12 4abCD", "wxyz1234"}) {
        context->Prefs().SetText(kTarvelKeyBytesPreference, malformed);
        EXPECT_TRUE(DecodesToReconstruction(plain, context)) << malformed;
    }
    context->Release();
}

}  // namespace
