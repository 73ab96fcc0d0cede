#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/codecs/audio/mpeg4/mp4_descriptors.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes descriptor(uint8_t tag, const Bytes& body, int sizeAdjust = 0)
{
    return concat({{tag, static_cast<uint8_t>(body.size() + sizeAdjust)}, body});
}

const Bytes kConfig = {0x12, 0x10};

Bytes decoderConfig(const Bytes& dsi)
{
    return descriptor(4, concat({{0x40, 0x15, 0x00, 0x18, 0x00, 0x00, 0x01, 0xF4, 0x00, 0x00, 0x01, 0xF4, 0x00}, dsi}));
}

Bytes slConfig(uint8_t predefined, const Bytes& tail = {})
{
    return descriptor(6, concat({{predefined}, tail}));
}

Bytes esDescriptor(uint8_t flagsByte, const Bytes& extra, const Bytes& subDescriptors)
{
    return descriptor(3, concat({{0x00, 0x01, flagsByte}, extra, subDescriptors}));
}

struct Unpacked {
    QZRESULT result;
    uint32_t consumed;
    ES_Descriptor es;
};

void unpack(const Bytes& bytes, Unpacked& out)
{
    const uint8_t* cursor = bytes.data();
    uint32_t remaining = static_cast<uint32_t>(bytes.size());
    out.result = out.es.Unpack(cursor, remaining, 0);
    out.consumed = static_cast<uint32_t>(bytes.size()) - remaining;
    if (out.result == QZR_OK) {
        EXPECT_EQ(cursor, bytes.data() + out.consumed);
    }
}

Bytes configBytes(const ES_Descriptor& es)
{
    if (!es.decoderConfig || !es.decoderConfig->decoderSpecificInfo)
        return {};
    const DecoderSpecifcInfo& dsi = *es.decoderConfig->decoderSpecificInfo;
    return Bytes(dsi.bytes.get(), dsi.bytes.get() + dsi.length);
}

TEST(MP4Descriptors, ReadTheEsdsOfFFmpegFiles)
{
    for (AACStreamFixture fixture : {AACStreamFixture::Stereo44M4A, AACStreamFixture::Surround48MP4}) {
        const std::string path = aacStreamFixturePath(fixture);
        const Bytes esds = readEsdsPayload(path);
        ASSERT_FALSE(esds.empty()) << path;
        Unpacked unpacked;
        unpack(esds, unpacked);
        ASSERT_EQ(unpacked.result, QZR_OK);
        ASSERT_TRUE(unpacked.es.decoderConfig);
        EXPECT_EQ(unpacked.es.decoderConfig->objectTypeIndication, 0x40);
        EXPECT_EQ(unpacked.es.decoderConfig->streamType, 5);
        EXPECT_EQ(configBytes(unpacked.es), readAACContainerPackets(path).extradata);
    }
}

TEST(MP4Descriptors, RecoverFromOverstatedLengthsAndAMissingOCRId)
{
    // The specific info claims 2 bytes more than there are: read again with lengths less 2.
    Unpacked overstated;
    unpack(esDescriptor(0x00, {}, concat({slConfig(2), descriptor(4, concat({{0x40, 0x15, 0, 0x18, 0, 0, 1, 0xF4, 0, 0, 1, 0xF4, 0},
                                                                               descriptor(5, kConfig, 2)}))})),
           overstated);
    ASSERT_EQ(overstated.result, QZR_OK);
    EXPECT_EQ(configBytes(overstated.es), kConfig);
    EXPECT_TRUE(overstated.es.flags & 1);
    EXPECT_TRUE(overstated.es.slConfig);

    // The OCR flag is set but the decoder configuration follows at once.
    Unpacked noOcr;
    unpack(esDescriptor(0x20, {}, decoderConfig(descriptor(5, kConfig))), noOcr);
    ASSERT_EQ(noOcr.result, QZR_OK);
    EXPECT_FALSE(noOcr.es.OCRstreamFlag);
    EXPECT_EQ(configBytes(noOcr.es), kConfig);

    Unpacked withOcr;
    unpack(esDescriptor(0xE0, {0x00, 0x07, 0x03, 'a', 'b', 'c', 0x00, 0x09}, decoderConfig(descriptor(5, kConfig))),
           withOcr);
    ASSERT_EQ(withOcr.result, QZR_OK);
    EXPECT_EQ(withOcr.es.dependsOn_ES_ID, 7);
    EXPECT_STREQ(withOcr.es.URL.get(), "abc");
    EXPECT_EQ(withOcr.es.OCR_ES_Id, 9);
}

TEST(MP4Descriptors, ReadSLConfigOnlyBeforeTheDecoderConfig)
{
    Unpacked before;
    unpack(esDescriptor(0, {}, concat({slConfig(2, {0x80, 0x00, 0x05}), decoderConfig(descriptor(5, kConfig))})), before);
    ASSERT_EQ(before.result, QZR_OK);
    ASSERT_TRUE(before.es.slConfig);
    EXPECT_EQ(before.es.slConfig->predefined, 2);
    EXPECT_TRUE(before.es.slConfig->OCRstreamFlag);
    EXPECT_EQ(before.es.slConfig->OCR_ES_Id, 5);

    const Bytes afterBytes = esDescriptor(0, {}, concat({decoderConfig(descriptor(5, kConfig)), slConfig(2)}));
    Unpacked after;
    unpack(afterBytes, after);
    ASSERT_EQ(after.result, QZR_OK);
    EXPECT_FALSE(after.es.slConfig);
    EXPECT_EQ(after.consumed, afterBytes.size());
    // The size byte counts only the body, so the whole input is more than the declared size.
    EXPECT_FALSE(after.es.flags & 1);

    Unpacked unknownTag;
    unpack(esDescriptor(0, {}, concat({descriptor(9, {1, 2}), decoderConfig(descriptor(5, kConfig))})), unknownTag);
    EXPECT_EQ(unknownTag.result, QZR_INVALID_PARAMETER);
}

TEST(MP4Descriptors, AcceptCustomSLConfigs)
{
    const Bytes base = {0, 0, 0, 0x3E, 0x80, 0, 0, 0, 0, 32, 0, 0, 0, 0};  // 14 fixed bytes
    Bytes durations = base;
    durations[0] = 0x09;  // time stamps and durations
    durations.insert(durations.end(), {0, 0, 0xBB, 0x80, 0x04, 0x00, 0x04, 0x00});
    Bytes noTimeStamps = base;
    noTimeStamps[0] = 0x00;
    const double stamp = 12.5;
    uint64_t raw;
    std::memcpy(&raw, &stamp, 8);
    for (int i = 7; i >= 0; --i)
        noTimeStamps.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    noTimeStamps.insert(noTimeStamps.end(), 8, 0);  // two 32-bit start stamps

    Unpacked withDurations;
    unpack(esDescriptor(0, {}, concat({slConfig(0, durations), decoderConfig(descriptor(5, kConfig))})), withDurations);
    ASSERT_EQ(withDurations.result, QZR_OK);
    ASSERT_TRUE(withDurations.es.slConfig && withDurations.es.slConfig->custom);
    EXPECT_EQ(withDurations.es.slConfig->custom->timeScale, 48000u);
    EXPECT_EQ(withDurations.es.slConfig->custom->accessUnitDuration, 1024);

    Unpacked withoutStamps;
    unpack(esDescriptor(0, {}, concat({slConfig(0, noTimeStamps), decoderConfig(descriptor(5, kConfig))})), withoutStamps);
    ASSERT_EQ(withoutStamps.result, QZR_OK);
    ASSERT_TRUE(withoutStamps.es.slConfig && withoutStamps.es.slConfig->custom);
    EXPECT_EQ(withoutStamps.es.slConfig->custom->wallClockTimeStamp, 12.5);
    EXPECT_EQ(configBytes(withoutStamps.es), kConfig);
}

TEST(MP4Descriptors, TruncationsFailOrStopAtABoundary)
{
    const Bytes full = esDescriptor(0x20, {0x00, 0x02}, concat({slConfig(2), decoderConfig(descriptor(5, kConfig))}));
    for (size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
        Unpacked unpacked;
        unpack(cut, unpacked);
        if (unpacked.result == QZR_OK) {
            EXPECT_LE(unpacked.consumed, n);
            EXPECT_TRUE(configBytes(unpacked.es).empty() || configBytes(unpacked.es) == kConfig) << n;
        }
        EXPECT_TRUE(n > full.size() - 3 || configBytes(unpacked.es) != kConfig || unpacked.result != QZR_OK) << n;
    }
}

}  // namespace
