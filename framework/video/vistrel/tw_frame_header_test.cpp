#include "framework/video/vistrel/tw_frame_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/vistrel_packets.h"

namespace {

struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool relative;
    uint32_t baseTime;
    uint32_t zeroOffset;
    uint32_t length;
    uint32_t kind;
    uint32_t frameSize;
    uint32_t offset;
    uint32_t timestamp;
    uint8_t sequence;
    uint32_t wholeFrame;
    uint8_t packetCount;
    uint8_t packetNumber;
};

class FrameHeaderReadTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(FrameHeaderReadTest, ReadsTheFields)
{
    const HeaderCase& c = GetParam();
    CTWFrameHeader header;
    header.resolveTimes = true;
    header.baseTime = c.baseTime;
    EXPECT_EQ(header.ReadBytes(c.bytes.data(), uint32_t(c.bytes.size()), c.relative, c.zeroOffset), c.length);
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.frameSize, c.frameSize);
    EXPECT_EQ(header.offset, c.offset);
    EXPECT_EQ(header.timestamp, c.timestamp);
    EXPECT_EQ(header.sequence, c.sequence);
    EXPECT_EQ(header.wholeFrame, c.wholeFrame);
    EXPECT_EQ(header.packetCount, c.packetCount);
    EXPECT_EQ(header.packetNumber, c.packetNumber);
}

// Absolute-mode kind-3 header with a raw timestamp.
std::vector<uint8_t> Packed(uint32_t raw, bool longTimestamp = false)
{
    std::vector<uint8_t> bytes = VistrelPackedFrame({}, raw, 5, longTimestamp, 100);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameHeaderReadTest,
    ::testing::Values(
        HeaderCase{"Whole", {0x40, 0x07}, false, 0, 0, 2, kTWFrameWhole, 0, 0, 0, 7, 0, 1, 1},
        HeaderCase{"PackedRelative", {0xC0, 0x40, 0x64, 0x41, 0xF4, 0x05}, true, 1000, 0, 6, kTWFrameMultiple, 100, 0,
                   1500, 5, 0, 1, 1},
        HeaderCase{"Partial", {0x3F, 0x85, 0x40, 0x64, 0x40, 0x00, 0x09}, false, 77, 0, 7, kTWFramePartial, 100, 0, 77,
                   9, 0, 127, 5},
        HeaderCase{"PartialWholeFrameBit", {0x3F, 0x85, 0xC0, 0x64, 0x40, 0x00, 0x09}, false, 77, 0, 7,
                   kTWFramePartial, 100, 0, 77, 9, 1, 127, 5},
        HeaderCase{"LastPartialLongFields", {0x80, 0x83, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x02}, false,
                   0, 0, 11, kTWFrameLastPartial, 0x10000, 0x4000, 0, 2, 0, 1, 3},
        HeaderCase{"AbsoluteAhead", Packed(10040), false, 10000, 0, 6, kTWFrameMultiple, 100, 0, 10040, 5, 0, 1, 1},
        HeaderCase{"AbsoluteBehindClampsToBase", Packed(9990), false, 10000, 0, 6, kTWFrameMultiple, 100, 0, 10000, 5,
                   0, 1, 1},
        // The 30-bit clock wrapped: one period later, not one millisecond less.
        HeaderCase{"Wrap", Packed(0x10), false, 0x3FFFFFF0, 0, 6, kTWFrameMultiple, 100, 0, 0x40000010, 5, 0, 1, 1},
        HeaderCase{"WrapWithOffset", Packed(0x10), false, 0x3FFFFFE0, 0x10, 6, kTWFrameMultiple, 100, 0, 0x40000000,
                   5, 0, 1, 1},
        // A long-form timestamp whose first byte has bit 6 set: read as 4 bytes.
        HeaderCase{"MisreadGuard", Packed(0x40004E48, true), false, 20000, 0, 8, kTWFrameMultiple, 100, 0, 20000, 5, 0,
                   1, 1},
        HeaderCase{"Truncated", {0xC0, 0x40}, false, 3, 0, 0, kTWFrameNone, 0, 0, 3, 0, 0, 0, 0},
        HeaderCase{"TruncatedPiece", {0x00, 0x81, 0x40, 0x64, 0x40}, false, 0, 0, 0, kTWFrameNone, 0, 0, 0, 0, 0, 0,
                   0}),
    [](const auto& info) { return info.param.name; });

TEST(FrameHeaderTimesTest, UnresolvedAndRelativeModes)
{
    const std::vector<uint8_t> bytes = Packed(500);
    struct Row {
        bool resolve;
        bool relative;
        uint32_t base;
        uint32_t zeroOffset;
        uint32_t expected;
    } rows[] = {
        {false, false, 0, 0, 500},     {false, false, 900, 100, 900},  // behind the base with an offset: the base
        {false, false, 300, 100, 400}, {true, true, 1000, 0, 1500},
        {true, false, 440, 0, 500},    {true, false, 600, 0, 600},
    };
    for (const Row& row : rows) {
        CTWFrameHeader header;
        header.resolveTimes = row.resolve;
        header.baseTime = row.base;
        header.ReadBytes(bytes.data(), uint32_t(bytes.size()), row.relative, row.zeroOffset);
        EXPECT_EQ(header.timestamp, row.expected) << row.base << " " << row.zeroOffset;
    }
}

TEST(FrameHeaderWriteTest, RoundTripsAroundTheShortFormLimit)
{
    for (uint32_t value : {0u, 1u, 0x3FFEu, 0x3FFFu, 0x4000u, 0x4001u, 0x123456u, 0x3FFFFFFFu}) {
        for (uint32_t kind : {kTWFramePartial, kTWFrameLastPartial, kTWFrameMultiple}) {
            CTWFrameHeader written;
            written.kind = kind;
            written.packetCount = 9;
            written.packetNumber = 4;
            written.frameSize = value;
            written.offset = value / 2;
            written.timestamp = value;
            written.wholeFrame = kind == kTWFrameMultiple ? 0 : 1;
            written.sequence = 200;
            if (kind == kTWFrameMultiple) {
                written.packetCount = written.packetNumber = 1;
                written.offset = 0;
            }
            uint8_t bytes[16] = {};
            const uint32_t length = written.WriteBytes(bytes);
            CTWFrameHeader read;
            read.resolveTimes = false;
            ASSERT_EQ(read.ReadBytes(bytes, length, false, 0), length) << value << " kind " << kind;
            EXPECT_EQ(read.kind, kind);
            EXPECT_EQ(read.frameSize, value);
            EXPECT_EQ(read.offset, written.offset);
            EXPECT_EQ(read.sequence, 200);
            EXPECT_EQ(read.wholeFrame, written.wholeFrame);
            EXPECT_EQ(read.packetCount, written.packetCount);
            EXPECT_EQ(read.packetNumber, written.packetNumber);
            if (kind == kTWFrameMultiple) {
                EXPECT_EQ(read.timestamp, value);
            }
        }
    }
    CTWFrameHeader big;
    big.kind = kTWFrameMultiple;
    big.frameSize = 0x4000;
    uint8_t bytes[16] = {};
    ASSERT_EQ(big.WriteBytes(bytes), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes + 1, bytes + 5), (std::vector<uint8_t>{0x00, 0x00, 0x40, 0x00}));
    CTWFrameHeader none;
    EXPECT_EQ(none.WriteBytes(bytes), 0u);
    EXPECT_EQ(big.SetMultipleFrames(0x40000000, 1, 2), QZR_FAIL);
    EXPECT_EQ(big.SetMultipleFrames(0x3FFFFFFF, 1, 2), QZR_OK);
}

TEST(AggregateTest, ReadsPartsAndRefusesOverruns)
{
    const std::vector<uint8_t> single = {0xE0, 0x40, 0x06, 0x85, 0x40, 0x07, 1, 2, 3, 4};
    uint32_t position = 1;
    TWAggregatePart part;
    ASSERT_EQ(ReadTWAggregatePart(single.data(), uint32_t(single.size()), position, part), QZR_OK);
    EXPECT_EQ(part.length, 6u);
    EXPECT_EQ(part.timeDelta, 5u);
    EXPECT_EQ(part.start, 4u);
    EXPECT_EQ(position, single.size());

    const VistrelBytes two = VistrelAggregate({{VistrelWholePacket(1, {9, 9}), 0}, {VistrelWholePacket(2, {8}), 300}});
    position = 1;
    ASSERT_EQ(ReadTWAggregatePart(two.data(), uint32_t(two.size()), position, part), QZR_OK);
    ASSERT_EQ(ReadTWAggregatePart(two.data(), uint32_t(two.size()), position, part), QZR_OK);
    EXPECT_EQ(part.timeDelta, 300u);
    EXPECT_EQ(part.length, 3u);

    for (const VistrelBytes& bad :
         {VistrelAggregate({{VistrelWholePacket(1, {9, 9}), 0, 50}}), VistrelBytes{0xE0, 0x40}, VistrelBytes{0xE0, 0x40, 0x01},
          VistrelBytes{0xE0, 0x40, 0x01, 0x05}}) {
        position = 1;
        EXPECT_EQ(ReadTWAggregatePart(bad.data(), uint32_t(bad.size()), position, part), QZR_CORRUPT_FILE);
    }
}

}  // namespace
