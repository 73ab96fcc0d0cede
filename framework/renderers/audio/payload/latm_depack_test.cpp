// The LATM depacketizer on hand-written StreamMuxConfigs and audioMuxElements: payload lengths,
// elements over several packets, losses, sub-frames, in-band configurations, programs, measured
// AudioSpecificConfigs, and configurations or elements that are damaged or cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/renderers/audio/payload/latm_depack.h"
#include "framework/renderers/audio/payload/payload_test_rig.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace latm_depack_test {

using Bytes = std::vector<uint8_t>;
using payload_test::Filled;

struct Delivered {
    uint32_t time;
    Bytes payload;
    bool followsLoss;
};

// A bit string: its bytes and how many of their bits count.
struct Bits {
    Bytes bytes;
    int count = 0;
};

void PutBits(AACTestBitWriter& w, const Bits& bits)
{
    for (int i = 0; i < bits.count; ++i)
        w.put((bits.bytes[size_t(i) / 8] >> (7 - i % 8)) & 1u, 1);
}

// AAC LC, 44100 Hz (index 4), stereo: 16 bits.
Bits PlainConfig()
{
    AACTestBitWriter w;
    w.put(2, 5);
    w.put(4, 4);
    w.put(2, 4);
    w.put(0, 3);
    return {w.bytes(), w.bitCount()};
}

// Explicit SBR: type 5, index 6, stereo, extension index 3, type 2 and its GASpecificConfig: 25 bits.
Bits SbrConfig()
{
    AACTestBitWriter w;
    w.put(5, 5);
    w.put(6, 4);
    w.put(2, 4);
    w.put(3, 4);
    w.put(2, 5);
    w.put(0, 3);
    return {w.bytes(), w.bitCount()};
}

// Channel configuration 0 with a program config (aligned from the configuration's start).
Bits ProgramConfig()
{
    AACTestBitWriter w;
    w.put(2, 5);
    w.put(4, 4);
    w.put(0, 4);
    w.put(0, 3);
    writeAACTestProgram(w, AACTestProgram{});
    return {w.bytes(), w.bitCount()};
}

struct ConfigSpec {
    uint32_t version = 0;
    uint32_t subFrames = 1;
    uint32_t programs = 1;
    uint32_t layers = 1;
    uint32_t frameLengthType = 0;
    Bits config = PlainConfig();
    bool otherData = false;
    bool crc = false;
};

void PutConfig(AACTestBitWriter& w, const ConfigSpec& c)
{
    w.put(c.version, 1);
    if (c.version) {
        w.put(0, 1);  // audioMuxVersionA
        w.put(0, 2);  // taraBufferFullness in one byte
        w.put(0xFF, 8);
    }
    w.put(1, 1);  // allStreamsSameTimeFraming
    w.put(c.subFrames - 1, 6);
    w.put(c.programs - 1, 4);
    for (uint32_t p = 0; p < c.programs; ++p) {
        w.put(c.layers - 1, 3);
        for (uint32_t l = 0; l < c.layers; ++l) {
            if (p || l)
                w.put(0, 1);  // useSameConfig
            if (c.version) {
                w.put(1, 2);  // ascLen in two bytes, 4 fill bits past the configuration
                w.put(uint32_t(c.config.count + 4), 16);
            }
            PutBits(w, c.config);
            if (c.version)
                w.put(0, 4);
            w.put(c.frameLengthType, 3);
            if (c.frameLengthType == 0)
                w.put(0xFF, 8);
            else if (c.frameLengthType == 1)
                w.put(100, 9);
        }
    }
    w.put(c.otherData ? 1 : 0, 1);
    if (c.otherData) {
        if (c.version) {
            w.put(0, 2);
            w.put(40, 8);
        } else {
            w.put(1, 1);
            w.put(3, 8);
            w.put(0, 1);
            w.put(5, 8);
        }
    }
    w.put(c.crc ? 1 : 0, 1);
    if (c.crc)
        w.put(0xA5, 8);
}

Bytes ConfigBytes(const ConfigSpec& c)
{
    AACTestBitWriter w;
    PutConfig(w, c);
    return w.bytes();
}

void PutLength(AACTestBitWriter& w, size_t length)
{
    for (; length >= 255; length -= 255)
        w.put(255, 8);
    w.put(uint32_t(length), 8);
}

// One element: for each sub-frame, the lengths of all streams, then their payloads.
Bytes Element(const std::vector<std::vector<Bytes>>& subFrames, const ConfigSpec* pInBand = nullptr)
{
    AACTestBitWriter w;
    if (pInBand) {
        w.put(0, 1);
        PutConfig(w, *pInBand);
    }
    for (const auto& payloads : subFrames) {
        for (const Bytes& payload : payloads)
            PutLength(w, payload.size());
        for (const Bytes& payload : payloads)
            for (uint8_t byte : payload)
                w.put(byte, 8);
    }
    return w.bytes();
}

class LatmDepackTest : public ::testing::Test {
protected:
    bool Init(const Bytes& config, bool bInBand = false)
    {
        const bool ok = depack.Init(1, 2, 3, bInBand, config.data(), uint32_t(config.size()), &Collect, this);
        depack.SetFrameDuration(1024);
        return ok;
    }
    bool Send(const Bytes& payload, uint32_t ulTime, bool bMarker = true)
    {
        return depack.OnPacket(ulTime, payload.data(), uint32_t(payload.size()), bMarker);
    }
    static void Collect(void* pUser, uint32_t ulTime, const uint8_t* p, uint32_t n, bool bLoss)
    {
        static_cast<LatmDepackTest*>(pUser)->got.push_back({ulTime, Bytes(p, p + n), bLoss});
    }

    MP4LATMDepack depack;
    std::vector<Delivered> got;
};

TEST_F(LatmDepackTest, LengthBytesAddUpUntilOneBelow255)
{
    const struct {
        Bytes lengthBytes;
        size_t length;
    } cases[] = {{{0x10}, 16}, {{0xFF, 0x10}, 271}, {{0xFF, 0xFF, 0x02}, 512}, {{0xFF, 0x00}, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        got.clear();
        ASSERT_TRUE(Init(ConfigBytes({})));
        Bytes element = c.lengthBytes;
        const Bytes payload = Filled(c.length, 0x5A);
        element.insert(element.end(), payload.begin(), payload.end());
        EXPECT_TRUE(Send(element, 7000));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].time, 7000u);
        EXPECT_EQ(got[0].payload, payload);
        EXPECT_FALSE(got[0].followsLoss);
    }
    const uint8_t* config = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(depack.GetCodecConfig(config, length));
    EXPECT_EQ(Bytes(config, config + length), (Bytes{0x12, 0x10}));
}

TEST_F(LatmDepackTest, AnElementOverThreePacketsIsReadOnceAtTheFirstTime)
{
    ASSERT_TRUE(Init(ConfigBytes({})));
    Bytes payload(600);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 13);
    const Bytes element = Element({{payload}});
    const Bytes a(element.begin(), element.begin() + 200), b(element.begin() + 200, element.begin() + 400),
        c(element.begin() + 400, element.end());
    EXPECT_TRUE(Send(a, 100, false));
    EXPECT_TRUE(Send(b, 100, false));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(Send(c, 100, true));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, payload);
    EXPECT_EQ(got[0].time, 100u);
    // The next element starts its own time.
    EXPECT_TRUE(Send(Element({{Filled(5, 1)}}), 1124));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].time, 1124u);
}

TEST_F(LatmDepackTest, ALossDropsUpToTheMarkerAndFlagsTheNextElement)
{
    ASSERT_TRUE(Init(ConfigBytes({.subFrames = 2})));
    const Bytes element = Element({{Filled(300, 1)}, {Filled(300, 2)}});
    const Bytes head(element.begin(), element.begin() + 250), tail(element.begin() + 250, element.end());
    EXPECT_TRUE(Send(head, 0, false));
    EXPECT_TRUE(depack.OnLoss(1));
    EXPECT_TRUE(Send(tail, 0, false));
    EXPECT_TRUE(Send(tail, 0, true));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(Send(element, 4096));
    EXPECT_TRUE(Send(element, 6144));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[0].followsLoss);
    EXPECT_TRUE(got[1].followsLoss);
    EXPECT_FALSE(got[2].followsLoss);
    // Sub-frames are a time step apart.
    EXPECT_EQ(got[0].time, 4096u);
    EXPECT_EQ(got[1].time, 4096u + 1024);
    EXPECT_EQ(got[1].payload, Filled(300, 2));
}

TEST_F(LatmDepackTest, AnElementAboveTheCapIsHandledAsALoss)
{
    ASSERT_TRUE(Init(ConfigBytes({})));
    const Bytes chunk = Filled(64 * 1024, 0xFF);
    for (uint32_t sent = 0; sent <= MP4LATMDepack::kMaxElementBytes; sent += uint32_t(chunk.size()))
        EXPECT_TRUE(Send(chunk, 0, false));
    EXPECT_TRUE(Send(chunk, 0, true));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(Send(Element({{Filled(9, 3)}}), 2048));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].followsLoss);
}

TEST_F(LatmDepackTest, InBandConfigurationsReplaceOrKeepTheCurrentOne)
{
    ASSERT_TRUE(Init({}, true));
    EXPECT_FALSE(depack.ConfigChanged());
    const ConfigSpec sbr{.config = SbrConfig()};
    EXPECT_TRUE(Send(Element({{Filled(20, 4)}}, &sbr), 0));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(depack.ConfigChanged());
    depack.AcknowledgeConfig();
    // useSameStreamMux 1: the bit, then the lengths and payloads of the current configuration.
    AACTestBitWriter same;
    same.put(1, 1);
    same.put(3, 8);
    for (int i = 0; i < 3; ++i)
        same.put(0x77, 8);
    EXPECT_TRUE(Send(same.bytes(), 1024));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].payload, Filled(3, 0x77));
    EXPECT_FALSE(depack.ConfigChanged());
    // The same configuration again is no change.
    EXPECT_TRUE(Send(Element({{Filled(2, 5)}}, &sbr), 2048));
    EXPECT_FALSE(depack.ConfigChanged());
    // audioMuxVersionA 1: no streams, nothing delivered.
    AACTestBitWriter versionA;
    versionA.put(0, 1);
    versionA.put(1, 1);
    versionA.put(1, 1);
    versionA.put(0, 5);
    versionA.put(0, 8);
    EXPECT_TRUE(Send(versionA.bytes(), 3072));
    const uint8_t* config = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(depack.GetCodecConfig(config, length));
    EXPECT_EQ(got.size(), 3u);
}

TEST_F(LatmDepackTest, AudioSpecificConfigsAreMeasuredBitByBit)
{
    const struct {
        const char* name;
        ConfigSpec spec;
        uint32_t bytes;
    } cases[] = {
        {"plain", {}, 2},
        {"explicit SBR (25 bits)", {.config = SbrConfig()}, 4},
        {"program config", {.config = ProgramConfig()}, uint32_t((ProgramConfig().count + 7) / 8)},
        {"version 1 with fill bits, other data and CRC", {.version = 1, .otherData = true, .crc = true}, 2},
        {"other data with escapes", {.otherData = true}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        got.clear();
        ASSERT_TRUE(Init(ConfigBytes(c.spec)));
        const uint8_t* config = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(depack.GetCodecConfig(config, length));
        ASSERT_EQ(length, c.bytes);
        Bytes expected = c.spec.config.bytes;
        expected.resize(c.bytes);
        EXPECT_EQ(Bytes(config, config + length), expected);
        // Everything after the configuration was read where it stands.
        EXPECT_TRUE(Send(Element({{Filled(4, 9)}}), 0));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].payload, Filled(4, 9));
    }
}

// A server's configuration that ends with its audio specific configuration (explicit SBR
// signalling, 33 bits) and the frame length type: the buffer fullness is cut short and the
// other-data and CRC flags are missing; they read as zero.
TEST_F(LatmDepackTest, AConfigurationEndingInsideItsLastFieldsIsRead)
{
    const Bytes config = {0x40, 0x00, 0x24, 0x20, 0xAD, 0xCA, 0x00};
    ASSERT_TRUE(Init(config));
    const uint8_t* spec = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(depack.GetCodecConfig(spec, length));
    EXPECT_EQ(Bytes(spec, spec + length), (Bytes{0x12, 0x10, 0x56, 0xE5, 0x00}));
    EXPECT_TRUE(Send(Element({{Filled(4, 9)}}), 0));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, Filled(4, 9));
}

TEST_F(LatmDepackTest, OnlyTheFirstProgramIsDelivered)
{
    ASSERT_TRUE(Init(ConfigBytes({.programs = 2})));
    EXPECT_TRUE(Send(Element({{Filled(10, 1), Filled(30, 2)}}), 0));
    EXPECT_TRUE(Send(Element({{Filled(11, 3), Filled(31, 4)}}), 1024));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, Filled(10, 1));
    EXPECT_EQ(got[1].payload, Filled(11, 3));
    // Two layers of one program: only its first layer is stream 0.
    got.clear();
    ASSERT_TRUE(Init(ConfigBytes({.layers = 2})));
    EXPECT_TRUE(Send(Element({{Filled(12, 5), Filled(40, 6)}}), 0));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, Filled(12, 5));
}

TEST_F(LatmDepackTest, ConfigurationsThatCannotBeReadAreRefused)
{
    // A first stream framed otherwise than by lengths, and the reserved frame length type.
    for (uint32_t type : {1u, 2u, 3u, 6u})
        EXPECT_FALSE(Init(ConfigBytes({.frameLengthType = type}))) << type;
    EXPECT_FALSE(Init({}, false));
    EXPECT_TRUE(Init({}, true));
    // Every truncation of configurations with all their parts, but one that ends inside the
    // last stream's buffer fullness (read as a configuration without other data and CRC).
    for (const ConfigSpec& spec : {ConfigSpec{.version = 1, .programs = 2, .otherData = true, .crc = true},
                                   ConfigSpec{.config = ProgramConfig(), .otherData = true, .crc = true}}) {
        const Bytes whole = ConfigBytes(spec);
        ASSERT_TRUE(Init(whole));
        AACTestBitWriter writer;
        PutConfig(writer, spec);
        const size_t tailBits = 1 + (spec.version ? 10 : 18) + 1 + 8;
        const size_t fullnessEnd = size_t(writer.bitCount()) - tailBits;
        for (size_t n = 1; n < whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + long(n));
            const bool insideFullness = n * 8 >= fullnessEnd - 8 && n * 8 < fullnessEnd;
            EXPECT_EQ(depack.Init(0, 0, 0, false, cut.data(), uint32_t(cut.size()), &Collect, this), insideFullness)
                << n;
        }
    }
}

TEST_F(LatmDepackTest, ElementsCutShortFailWithoutDeliveringOrReadingPastThem)
{
    ASSERT_TRUE(Init(ConfigBytes({.subFrames = 2})));
    const Bytes whole = Element({{Filled(40, 1)}, {Filled(40, 2)}});
    for (size_t n = 0; n < whole.size(); ++n) {
        got.clear();
        const Bytes cut(whole.begin(), whole.begin() + long(n));
        EXPECT_FALSE(Send(cut, 0)) << n;
        EXPECT_LE(got.size(), 1u);
    }
    // A damaged element leaves the next one readable.
    got.clear();
    EXPECT_TRUE(Send(whole, 0));
    EXPECT_EQ(got.size(), 2u);
    // A length past the element's end, in a long run of 0xFF bytes.
    EXPECT_FALSE(Send(Filled(3000, 0xFF), 0));
    // In band, a failing configuration fails its element.
    ASSERT_TRUE(Init({}, true));
    const Bytes inBand = Element({{Filled(5, 1)}}, nullptr);
    AACTestBitWriter bad;
    bad.put(0, 1);
    bad.put(0, 1);
    bad.put(1, 1);
    bad.put(0, 6);
    bad.put(0, 4);
    bad.put(0, 3);
    bad.put(3, 5);  // object type 3 is not read here
    EXPECT_FALSE(Send(bad.bytes(), 0));
}

} // namespace latm_depack_test
