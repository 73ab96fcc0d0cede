/*
 * Checks the AAC decoder object both through the codec table, as EwacCodec wraps it, and by direct
 * calls. Most expected PCM comes from decoding the same stream with the underlying decoder and
 * removing the first frame, which the object drops as delay. Channel order is judged against a
 * separate reference decoder. The rest covers refused configurations, lost and corrupt units,
 * properties and reference counting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/codecs/audio/aac/aac_audio_decoder.h"
#include "framework/codecs/audio/codec.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_sbr_payload_writer.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

// Builds the layout that _EWInitDecoder takes apart: one kind byte, then the configuration itself.
Bytes opaque(uint8_t type, const Bytes& payload)
{
    Bytes out = {type};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Pcm flatten(const std::vector<Pcm>& frames, size_t skip = 0)
{
    Pcm out;
    for (const Pcm& frame : frames)
        out.insert(out.end(), frame.begin(), frame.end());
    // skip counts samples of all channels, and the clamp makes a stream shorter than that come out
    // empty.
    out.erase(out.begin(), out.begin() + static_cast<long>(std::min(skip, out.size())));
    return out;
}

// The codec table's "ewac" codec, initialised from opaque data.
struct EwacCodec {
    CCodec codec{"ewac", nullptr, 0};
    // Kept as a member because initialisation writes the channels and sample rate back into it for
    // the tests to read.
    ewdecoder_init_params params{};
    // Starts as a failure, so a codec that does not even open is reported as not initialised.
    QZRESULT init = QZR_FAIL;

    // Tests pass temporaries here, so params.opaqueData can be relied on only while the
    // constructor runs.
    explicit EwacCodec(const Bytes& opaqueData, uint16_t channels = 0)
    {
        params.channels = channels;
        params.opaqueData = opaqueData.data();
        params.opaqueDataLength = static_cast<uint32_t>(opaqueData.size());
        if (codec.InitCodec(0) == QZR_OK)
            init = codec.InitDecoder(&params, 0);
    }
    // Every unit; the PCM they gave.
    Pcm decodeAll(const std::vector<Bytes>& units)
    {
        Pcm out;
        for (const Bytes& unit : units)
            EXPECT_EQ(decode(unit, out), QZR_OK);
        return out;
    }
    // One unit; the PCM it gave is appended to out.
    QZRESULT decode(const Bytes& unit, Pcm& out, uint32_t lossBits = 1)
    {
        // Bytes for the largest frame: 2 per sample, 6 channels, 2048 samples each.
        std::vector<uint8_t> buffer(2 * 6 * 2048);
        uint32_t bytes = 0;
        // A lossBits of 0 marks the unit as lost; the default of 1 marks it as received.
        const QZRESULT result = codec.Decode(unit.data(), static_cast<uint32_t>(unit.size()), buffer.data(),
                                             static_cast<uint32_t>(buffer.size()), &bytes, lossBits);
        const auto* pcm = reinterpret_cast<const int16_t*>(buffer.data());
        // bytes is 0 while the start-up delay is being dropped, and then nothing is appended.
        out.insert(out.end(), pcm, pcm + bytes / 2);
        return result;
    }
};

// Once configured, the decoder takes blocks without ADTS headers, so the headers are removed here.
std::vector<Bytes> rawBlocks(const std::vector<Bytes>& adtsFrames)
{
    std::vector<Bytes> blocks;
    for (const Bytes& frame : adtsFrames)
        blocks.push_back(adtsRawBlock(frame));
    return blocks;
}

TEST(AACAudioDecoder, ConfiguredByAudioSpecificConfigGivesTheDecoderPCMLessTheDelay)
{
    const AACContainerPackets m4a = readAACContainerPackets(aacStreamFixturePath(AACStreamFixture::Stereo44M4A));
    ASSERT_FALSE(m4a.packets.empty());
    const AACDecodedStream direct = decodeAACRawBlocks(m4a.packets, 2, 44100);
    ASSERT_EQ(direct.error, 0);

    EwacCodec ewac(opaque(kAACConfigAudioSpecific, m4a.extradata), 2);
    ASSERT_EQ(ewac.init, QZR_OK);
    EXPECT_EQ(ewac.params.sampleRate, 44100u);
    EXPECT_EQ(ewac.params.channels, 2);
    uint32_t size = 0;
    const void* blockSamples = ewac.codec.GetFlavorProperty(0, 14, &size);
    ASSERT_EQ(size, 4u);
    // One LC frame: 2 channels of 1024 samples. The same 2048 samples are skipped in the direct
    // decode below.
    EXPECT_EQ(*static_cast<const uint32_t*>(blockSamples), 2048u);
    EXPECT_EQ(ewac.decodeAll(m4a.packets), flatten(direct.frames, 2048));
}

TEST(AACAudioDecoder, ConfiguredByAnADTSFrameDecodesTheRawBlocksThatFollow)
{
    const Bytes stream = readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo44));
    const std::vector<Bytes> frames = splitADTSFrames(stream);
    ASSERT_GT(frames.size(), 4u);
    const AACDecodedStream direct = decodeAACBytes(stream);

    EwacCodec ewac(opaque(kAACConfigFrame, frames[0]));
    ASSERT_EQ(ewac.init, QZR_OK);
    EXPECT_EQ(ewac.params.sampleRate, 44100u);
    EXPECT_EQ(ewac.params.channels, 2);
    // The first frame is sent twice, once as configuration and once as data. Equal PCM shows that
    // the trial decode during opening left no trace.
    EXPECT_EQ(ewac.decodeAll(rawBlocks(frames)), flatten(direct.frames, 2048));
}

TEST(AACAudioDecoder, HEAACConfiguredByAnADTSFramePlaysAtTheDoubledRate)
{
    const Bytes lc = readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo24));
    // Adds SBR payloads to a 24000 Hz LC stream, so each core frame plays as 2048 samples per
    // channel at 48000 Hz.
    const Bytes stream = spliceSBRStream(lc, 2, 24000, [](int) { return SBRPayloadOptions{}; });
    const std::vector<Bytes> frames = splitADTSFrames(stream);
    ASSERT_GT(frames.size(), 4u);
    const AACDecodedStream direct = decodeAACBytes(stream);
    ASSERT_EQ(direct.error, 0);

    EwacCodec ewac(opaque(kAACConfigFrame, frames[0]));
    ASSERT_EQ(ewac.init, QZR_OK);
    EXPECT_EQ(ewac.params.sampleRate, 48000u);
    EXPECT_EQ(ewac.params.channels, 2);
    uint32_t size = 0;
    const void* blockSamples = ewac.codec.GetFlavorProperty(0, 14, &size);
    ASSERT_EQ(size, 4u);
    // 2 channels of 2048 samples, twice the LC figure.
    EXPECT_EQ(*static_cast<const uint32_t*>(blockSamples), 4096u);
    EXPECT_EQ(ewac.decodeAll(rawBlocks(frames)), flatten(direct.frames, 4096));
}

TEST(AACAudioDecoder, SixChannelsComeOutInFFmpegsOrder)
{
    const Bytes stream = readAACTestFile(aacStreamFixturePath(AACStreamFixture::Surround48));
    const std::vector<Bytes> frames = splitADTSFrames(stream);
    ASSERT_GT(frames.size(), 4u);
    EwacCodec ewac(opaque(kAACConfigFrame, frames[0]), 6);
    ASSERT_EQ(ewac.init, QZR_OK);
    const Pcm out = ewac.decodeAll(rawBlocks(frames));

    AACReferenceDecoder reference("aac");
    ASSERT_TRUE(reference.valid());
    std::vector<std::vector<float>> referenceFrames;
    // The reference is given the first frame too, since later frames build on its state; just the
    // output of that frame is left out.
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<float> frame = reference.decode(frames[i]);
        if (i > 0)  // our first frame is the dropped delay
            referenceFrames.push_back(std::move(frame));
    }
    std::vector<Pcm> ours;
    // Cuts the output into frames of 6 channels by 1024 samples, 6144 in all.
    for (size_t at = 0; at + 6144 <= out.size(); at += 6144)
        ours.emplace_back(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + 6144));
    // The channel list maps each channel to itself, so the match holds only if both decoders put
    // out the same order.
    const AACMatchFigures figures = compareWithReference(ours, referenceFrames, 6, {0, 1, 2, 3, 4, 5});
    // Without this, a comparison of nothing could pass.
    EXPECT_GT(figures.samples, 0u);
    EXPECT_GE(figures.snrDecibels, 70.0);
}

TEST(AACAudioDecoder, RefusesConfigurationsItCannotPlay)
{
    struct Case {
        const char* name;
        Bytes opaqueData;
        uint16_t channels;
    };
    // The first byte is the configuration kind, and 3 is neither of the two known ones. The
    // contradicting channel count is caught last, in _EWInitDecoder, after the decoder itself has
    // opened; the other rows fail earlier.
    const Case cases[] = {
        {"empty", {}, 0},
        {"unknown kind", {3, 0x12, 0x10}, 0},
        {"AAC Main", {2, 0x0A, 0x10}, 0},
        {"channels contradict", {2, 0x12, 0x10}, 1},
        {"eight channels", {2, 0x12, 0x38}, 0},
        {"7350 Hz", {2, 0x16, 0x08}, 0},
        {"960-sample frames", {2, 0x12, 0x14}, 0},
        {"garbage frame", {1, 0x00, 0x01, 0x02}, 0},
    };
    for (const Case& c : cases) {
        EwacCodec ewac(c.opaqueData, c.channels);
        // The name tells which row failed, as the loop goes on after a mismatch.
        EXPECT_NE(ewac.init, QZR_OK) << c.name;
    }
}

TEST(AACAudioDecoder, AnSBRConfigurationDoublesDelayAndOutput)
{
    EwacCodec ewac(opaque(kAACConfigAudioSpecific, {0x13, 0x10, 0x56, 0xE5, 0x98}));
    ASSERT_EQ(ewac.init, QZR_OK);
    EXPECT_EQ(ewac.params.sampleRate, 48000u);
    uint32_t size = 0;
    EXPECT_EQ(*static_cast<const uint32_t*>(ewac.codec.GetFlavorProperty(0, 14, &size)), 4096u);

    CAACDec decoder;
    // The temporary lives until the end of this statement, which is long enough because
    // OpenDecoder reads the bytes during the call.
    ASSERT_EQ(decoder.OpenDecoder(kAACConfigAudioSpecific, Bytes{0x13, 0x10, 0x56, 0xE5, 0x98}.data(), 5), QZR_OK);
    uint32_t value = 0;
    decoder.GetDelay(value);
    EXPECT_EQ(value, 4096u);
    decoder.GetMaxSamplesOut(value);
    // With SBR configured the delay and the maximum coincide: 2 channels of 2 x 1024 samples.
    EXPECT_EQ(value, 4096u);
}

TEST(AACAudioDecoder, LossesGiveOneFrameOfSilenceAndFlush)
{
    const AACContainerPackets m4a = readAACContainerPackets(aacStreamFixturePath(AACStreamFixture::Stereo44M4A));
    ASSERT_GT(m4a.packets.size(), 6u);
    EwacCodec ewac(opaque(kAACConfigAudioSpecific, m4a.extradata));
    ASSERT_EQ(ewac.init, QZR_OK);
    Pcm out;
    ASSERT_EQ(ewac.decode(m4a.packets[0], out), QZR_OK);
    ASSERT_EQ(ewac.decode(m4a.packets[1], out), QZR_OK);
    // Two packets give one frame, because the first was dropped as delay.
    ASSERT_EQ(out.size(), 2048u);
    Pcm lost;
    ASSERT_EQ(ewac.decode(m4a.packets[2], lost, 0), QZR_OK);
    // Exactly one stereo frame of zeros, 2 x 1024, in place of the lost one.
    EXPECT_EQ(lost, Pcm(2048, 0));
    // The lost unit was not used: the next decodes again from a flushed decoder.
    Pcm next;
    ASSERT_EQ(ewac.decode(m4a.packets[3], next), QZR_OK);
    EXPECT_EQ(next.size(), 2048u);

    CAACDec mono;
    ASSERT_EQ(mono.OpenDecoder(kAACConfigAudioSpecific, Bytes{0x12, 0x08}.data(), 2), QZR_OK);
    // One sample is rounded up to 2048, which the two calls below fetch as 1024 each. Both leave
    // consumed at 0, since the packet is not touched while silence is pending.
    mono.Conceal(1);
    // Filled with 7 so that zeros in it can have come only from the decoder.
    Pcm buffer(4096, 7);
    for (int call = 0; call < 2; ++call) {
        uint32_t consumed = 99;
        // Set afresh for each call, because Decode replaces the room given with the count written.
        uint32_t samples = 1024;
        ASSERT_EQ(mono.Decode(m4a.packets[0].data(), 10, consumed, buffer.data(), samples, false), QZR_OK);
        EXPECT_EQ(samples, 1024u);
        EXPECT_EQ(consumed, 0u);
    }
    EXPECT_EQ(Pcm(buffer.begin(), buffer.begin() + 1024), Pcm(1024, 0));

    CAACDec three;
    ASSERT_EQ(three.OpenDecoder(kAACConfigAudioSpecific, Bytes{0x12, 0x18}.data(), 2), QZR_OK);
    three.Conceal(1);
    uint32_t consumed = 0;
    // Zero asks for the full maximum, 3 x 2048 = 6144. Null input is fine here, as silence goes
    // out before the input is examined.
    uint32_t samples = 0;
    Pcm wide(6144);
    ASSERT_EQ(three.Decode(nullptr, 0, consumed, wide.data(), samples, false), QZR_OK);
    EXPECT_EQ(samples, 6144u);  // whole sample frames of all three channels
}

TEST(AACAudioDecoder, ACorruptFrameIsDroppedAndTheStreamGoesOn)
{
    const AACContainerPackets m4a = readAACContainerPackets(aacStreamFixturePath(AACStreamFixture::Stereo44M4A));
    ASSERT_GT(m4a.packets.size(), 6u);
    EwacCodec ewac(opaque(kAACConfigAudioSpecific, m4a.extradata));
    ASSERT_EQ(ewac.init, QZR_OK);
    Pcm out;
    // Uses up the start-up delay, so that each good packet after the corrupt one has to give a
    // full 2048 samples.
    ASSERT_EQ(ewac.decode(m4a.packets[0], out), QZR_OK);
    const Bytes coupling = {0x40, 0x00, 0x00, 0x00, 0x00, 0x00};  // a coupling channel element
    Pcm none;
    // The unit is refused without output, and the decoder is flushed but kept for the packets that
    // follow.
    EXPECT_EQ(ewac.decode(coupling, none), QZR_FAIL);
    EXPECT_TRUE(none.empty());
    for (size_t i = 1; i < 4; ++i) {
        Pcm frame;
        ASSERT_EQ(ewac.decode(m4a.packets[i], frame), QZR_OK) << i;
        EXPECT_EQ(frame.size(), 2048u);
    }
}

TEST(AACAudioDecoder, AnswersPropertiesAndInterfaces)
{
    CAACDec* decoder = nullptr;
    void* handle = nullptr;
    ASSERT_EQ(EWACCodecEntries().OpenCodec2(&handle), QZR_OK);
    // The handle is an IQZAudioDecoder pointer, so the cast goes back through that type; casting
    // straight from void* could miss the object's start, as CAACDec has more than one base.
    decoder = static_cast<CAACDec*>(static_cast<IQZAudioDecoder*>(handle));
    uint32_t size = 0;
    // Flavour 3 is as good as any, because the property lookup ignores it.
    const void* name = EWACCodecEntries().GetFlavorProperty(handle, 3, 0, &size);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(static_cast<const char*>(name), "Auvela 10");
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(EWACCodecEntries().GetFlavorProperty(handle, 0, 1, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(EWACCodecEntries().GetFlavorProperty(nullptr, 0, 0, &size), nullptr);
    EXPECT_EQ(EWACCodecEntries().OpenCodec2(nullptr), QZR_FAIL);

    void* out = nullptr;
    EXPECT_EQ(decoder->QueryInterface(IID_IUnknown, &out), QZR_OK);
    EXPECT_EQ(out, handle);
    // Gives back the reference that QueryInterface added; the one left belongs to the handle.
    EXPECT_EQ(decoder->Release(), 1u);
    // Set to something other than null, so the check below proves that a refused query clears it.
    out = &size;
    EXPECT_EQ(decoder->QueryInterface(IID_IQZBuffer, &out), QZR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Read while the decoder still lives, so one less after CloseCodec shows that the last
    // reference destroyed it.
    const int32_t live = CQZBaseCountingObject::m_lNumObjects.load();
    EXPECT_EQ(EWACCodecEntries().CloseCodec(handle), QZR_OK);
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), live - 1);
    EXPECT_EQ(EWACCodecEntries().CloseCodec(nullptr), QZR_OK);
}

}  // namespace
