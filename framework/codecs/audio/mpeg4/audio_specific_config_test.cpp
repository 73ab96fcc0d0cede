/*
 * Checks the configuration parser on hand-made bytes, on written program configs and on the
 * extradata of container fixtures. The cases pass through parse, which sets up a plain bit reader
 * over the bytes and leaves the result and the fields in a ParsedConfig; the layout test calls
 * CPCE directly. Failing cases compare the result code, since the fields may be partly filled by
 * then.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/codecs/audio/mpeg4/audio_specific_config.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

// Filled in place, because the config owns its comment through a unique_ptr and cannot be copied.
// The result starts as a failure, so a parse that never ran does not look like a success.
struct ParsedConfig {
    QZRESULT result = QZR_FAIL;
    CAudioSpecificConfig config;
};

// Returns nothing because ASSERT_EQ needs a void function; a failed assertion leaves this helper
// but not the calling test.
void parse(const std::vector<uint8_t>& bytes, ParsedConfig& out)
{
    BITSTREAM* bs = nullptr;
    ASSERT_EQ(newBitstream(&bs), 0);
    feedBitstream(bs, bytes.data(), static_cast<int>(bytes.size() * 8));
    // Must follow feedBitstream, as the read position is worked out from the start pointer set
    // there.
    setAtBitstream(bs, 0, 1);
    out.result = out.config.Read(*bs);
    deleteBitstream(bs);
}

// For a case that expects QZR_FAIL the numbers after the result are fillers and are not compared.
struct ConfigCase {
    const char* name;
    std::vector<uint8_t> bytes;
    QZRESULT result;
    uint32_t objectType, coreRate, outputRate, channels;
    int signalling;
};

TEST(AudioSpecificConfig, ReadsTheGivenConfigurations)
{
    // The rate index 15 is the escape that puts a 24-bit rate in the stream, so 22000 and 44000,
    // which are not in the rate table, can be told from looked-up values.
    AACTestBitWriter explicitSbr;  // object type 5, both rates explicit, then LC
    explicitSbr.put(5, 5);
    explicitSbr.put(15, 4);
    explicitSbr.put(22000, 24);
    explicitSbr.put(2, 4);
    explicitSbr.put(15, 4);
    explicitSbr.put(44000, 24);
    explicitSbr.put(2, 5);
    explicitSbr.put(0, 3);
    explicitSbr.alignToByte();
    // The first bytes split as 5 bits of type, 4 of rate index, 4 of channel configuration and 3
    // flags. 0x12 0x10 is thus type 2, index 4 (44100 Hz), configuration 2 and no flags.
    const ConfigCase cases[] = {
        {"LC 44.1 stereo", {0x12, 0x10}, QZR_OK, 2, 44100, 44100, 2, -1},
        {"sync extension SBR", {0x13, 0x10, 0x56, 0xE5, 0x98}, QZR_OK, 2, 24000, 48000, 2, 1},
        {"no extension", {0x13, 0x10}, QZR_OK, 2, 24000, 24000, 2, -1},
        {"SBR signalled absent", {0x12, 0x10, 0x56, 0xE5, 0x00}, QZR_OK, 2, 44100, 44100, 2, 0},
        {"explicit SBR", explicitSbr.bytes(), QZR_OK, 2, 22000, 44000, 2, 1},
        {"configuration 7", {0x12, 0x38}, QZR_OK, 2, 44100, 44100, 8, -1},
        {"configuration 8", {0x12, 0x40}, QZR_FAIL, 0, 0, 0, 0, 0},
        {"object type 3", {0x1A, 0x10}, QZR_FAIL, 0, 0, 0, 0, 0},
        {"reserved index 13", {0x16, 0x90}, QZR_FAIL, 0, 0, 0, 0, 0},
        {"truncated", {0x12}, QZR_FAIL, 0, 0, 0, 0, 0},
        {"truncated in the extension", {0x13, 0x10, 0x56, 0xE5}, QZR_FAIL, 0, 0, 0, 0, 0},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedConfig parsed;
        parse(c.bytes, parsed);
        ASSERT_EQ(parsed.result, c.result);
        if (c.result != QZR_OK)
            continue;
        EXPECT_EQ(parsed.config.GetObjectType(), c.objectType);
        EXPECT_EQ(parsed.config.GetCoreSampleRate(), c.coreRate);
        EXPECT_EQ(parsed.config.GetSampleRate(), c.outputRate);
        EXPECT_EQ(parsed.config.GetGASpecificConfig().GetPCE().GetNChannels(), c.channels);
        EXPECT_EQ(parsed.config.GetSBRSignalling(), c.signalling);
        EXPECT_EQ(parsed.config.GetGASpecificConfig().GetFrameLength(), 1024u);
    }
}

// LC at 48 kHz, channel configuration 0, a PCE of a front pair, a back single, an LFE and a comment.
std::vector<uint8_t> configWithPCE(int commentBytes, int commentPresent)
{
    // The fields must be written in the order and with the widths that the parser reads. The first
    // 16 bits are the general part; the program config starts at element_instance_tag.
    AACTestBitWriter w;
    w.put(2, 5);
    w.put(3, 4);
    w.put(0, 4);
    w.put(1, 1);  // 960 samples
    w.put(0, 1);
    w.put(0, 1);
    w.put(0, 4);   // element_instance_tag
    w.put(1, 2);   // object_type
    w.put(3, 4);   // sampling_frequency_index
    w.put(1, 4);   // front
    w.put(0, 4);   // side
    w.put(1, 4);   // back
    w.put(1, 2);   // LFE
    w.put(0, 3);   // assoc data
    w.put(0, 4);   // coupling
    w.put(0, 1);
    w.put(0, 1);
    w.put(0, 1);
    w.put(1, 1);  // front pair
    w.put(0, 4);
    w.put(0, 1);  // back single
    w.put(1, 4);
    w.put(0, 4);  // LFE tag
    // The fields so far make 64 bits, so this adds no padding until a field is added or changed.
    w.alignToByte();
    // The declared length is independent of the number of characters written, which lets a caller
    // declare more than there is.
    w.put(static_cast<uint32_t>(commentBytes), 8);
    for (int i = 0; i < commentPresent; ++i)
        w.put('a' + i, 8);
    return w.bytes();
}

TEST(AudioSpecificConfig, ReadsAProgramConfigAndRefusesOneRunningPastItsBytes)
{
    ParsedConfig parsed;
    parse(configWithPCE(3, 3), parsed);
    ASSERT_EQ(parsed.result, QZR_OK);
    const CPCE& pce = parsed.config.GetGASpecificConfig().GetPCE();
    // Two for the front pair, one for the back single and one for the LFE.
    EXPECT_EQ(pce.GetNChannels(), 4u);
    EXPECT_EQ(parsed.config.GetGASpecificConfig().GetFrameLength(), 960u);
    // Comparing as a C string also checks the zero placed after the comment.
    EXPECT_STREQ(reinterpret_cast<const char*>(pce.comment.get()), "abc");

    ParsedConfig overlong;
    parse(configWithPCE(200, 3), overlong);
    EXPECT_EQ(overlong.result, QZR_FAIL);
    // The length is checked before the allocation, so a refused comment leaves the pointer null.
    EXPECT_EQ(overlong.config.GetGASpecificConfig().GetPCE().comment, nullptr);

    // Tries each shorter prefix of the 12 bytes. Cuts before the length byte must fail as well,
    // though the missing bits read as zeros and would declare an empty comment.
    const std::vector<uint8_t> full = configWithPCE(3, 3);
    for (size_t n = 0; n < full.size(); ++n) {
        ParsedConfig cut;
        parse(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)), cut);
        EXPECT_EQ(cut.result, QZR_FAIL) << n << " bytes";
    }
}

TEST(AudioSpecificConfig, ChannelConfigurationsGiveTheirLayouts)
{
    // Indexed by configuration; the last step goes from 6 to 8 channels, as configuration 7 has
    // five in front, two at the back and an LFE.
    const uint32_t channels[] = {0, 1, 2, 3, 4, 5, 6, 8};
    for (uint32_t c = 0; c < 8; ++c) {
        CPCE pce;
        ASSERT_EQ(pce.SetChannelConfiguration(c), QZR_OK);
        EXPECT_EQ(pce.GetNChannels(), channels[c]) << c;
    }
    CPCE pce;
    EXPECT_EQ(pce.SetChannelConfiguration(5), QZR_OK);
    // Five channels put three in front, which become a single followed by a pair.
    EXPECT_EQ(pce.num_front_channel_elements.value(), 2u);
    EXPECT_EQ(pce.front[0].isCpeOrIndSw.value(), 0u);
    EXPECT_EQ(pce.front[1].isCpeOrIndSw.value(), 1u);
    EXPECT_EQ(pce.SetChannelConfiguration(8), QZR_FAIL);
}

TEST(AudioSpecificConfig, ReadsTheConfigurationsFFmpegWrites)
{
    struct Case {
        AACStreamFixture fixture;
        uint32_t rate, channels;
    };
    for (const Case& c : {Case{AACStreamFixture::Stereo44M4A, 44100, 2}, Case{AACStreamFixture::Surround48MP4, 48000, 6}}) {
        const AACContainerPackets packets = readAACContainerPackets(aacStreamFixturePath(c.fixture));
        // Stops here if the container gave no configuration, before an empty input reaches the
        // parser.
        ASSERT_FALSE(packets.extradata.empty());
        ParsedConfig parsed;
        parse(packets.extradata, parsed);
        ASSERT_EQ(parsed.result, QZR_OK);
        EXPECT_EQ(parsed.config.GetObjectType(), 2u);
        EXPECT_EQ(parsed.config.GetSampleRate(), c.rate);
        // The count comes from the layout rather than from the 4-bit configuration field.
        EXPECT_EQ(parsed.config.GetGASpecificConfig().GetPCE().GetNChannels(), c.channels);
    }
}

}  // namespace
