// The QCELP payload format and its depacketizer: frames out of plain and interleaved payloads,
// losses, refused payloads, and frames of different rates in one payload.
#include <gtest/gtest.h>

#include <vector>

#include "framework/renderers/audio/payload/payload_test_rig.h"
#include "framework/renderers/audio/payload/qcelp_payload_format.h"

namespace qcelp_test {

using payload_test::PayloadRig;
using payload_test::Unit;

// A frame of the rate (its rate byte first), the other bytes the tag.
std::vector<uint8_t> QcelpFrame(uint8_t ucRate, uint8_t ucTag)
{
    // The rate must be a valid one: FrameSize gives 0 for others, and the write to frame[0] would
    // then fall outside the vector.
    std::vector<uint8_t> frame(QcelpDepack::FrameSize(ucRate), ucTag);
    frame[0] = ucRate;
    return frame;
}

// A payload with interleave length L, index N and full-rate frames tagged from the first tag.
std::vector<uint8_t> Payload(uint8_t L, uint8_t N, int frames, uint8_t ucFirstTag, uint8_t ucRate = 4)
{
    // The length sits above the three index bits: L = 1, N = 1 gives 0x09, and L = 7, N = 3 gives
    // 0x3B.
    std::vector<uint8_t> payload = {uint8_t((L << 3) | N)};
    for (int k = 0; k < frames; ++k) {
        const std::vector<uint8_t> frame = QcelpFrame(ucRate, uint8_t(ucFirstTag + k));
        payload.insert(payload.end(), frame.begin(), frame.end());
    }
    return payload;
}

class QcelpPayloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CQCELPPayloadFormat::Build(format);
        ASSERT_EQ(format->Init(rig.platform, 0), QZR_OK);
        // The lower-case type also shows that the MIME comparison ignores case.
        ASSERT_EQ(format->SetStreamHeader(rig.Header({{"MimeType", "audio/qcelp"}})), QZR_OK);
        format->SetSamplingRate(8000);
        format->SetTimeAnchor(0);
    }
    // Runs before the fixture's members are destroyed, so the rig and its platform still exist
    // when the format is released.
    void TearDown() override { format->Release(); }
    // The payload at the millisecond time; the format's result.
    QZRESULT Feed(const std::vector<uint8_t>& payload, uint32_t ulMs)
    {
        IQZPacket* packet = rig.PlainPacket(payload, ulMs);
        const QZRESULT res = format->SetPacket(packet);
        packet->Release();
        return res;
    }
    // The time of 0 has no effect, as SetPacket reads no time from a lost packet.
    void Lose()
    {
        IQZPacket* packet = rig.LostPacket(0);
        EXPECT_EQ(format->SetPacket(packet), QZR_OK);
        packet->Release();
    }
    std::vector<Unit> Drain() { return PayloadRig::Drain(format); }

    PayloadRig rig;
    IMP4APayloadFormat* format = nullptr;
};

TEST_F(QcelpPayloadTest, WithoutInterleavingFramesComeAtOnce)
{
    // The header in SetUp has no OpaqueData, so the bitstream header is empty and the profile
    // keeps its initial 0.
    EXPECT_EQ(format->GetBitstreamHeaderSize(), 0u);
    EXPECT_EQ(format->GetObjectProfileIndication(), 0);
    ASSERT_EQ(Feed(Payload(0, 0, 3, 1), 100), QZR_OK);
    const auto units = Drain();
    ASSERT_EQ(units.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(units[k].bytes, QcelpFrame(4, uint8_t(1 + k)));
        // 100 ms at 8000 Hz is tick 800; the next frames follow at 960 and 1120.
        EXPECT_EQ(units[k].time, 800 + 160 * k);
        EXPECT_EQ(units[k].flags, MDPCKT_USES_IQZBUFFER_FLAG);
    }
}

TEST_F(QcelpPayloadTest, InterleavedGroupsComeInSlotOrder)
{
    // L = 1: N = 0 fills slots 0, 2, 4; N = 1 fills 1, 3, 5.
    ASSERT_EQ(Feed(Payload(1, 0, 3, 10), 0), QZR_OK);
    ASSERT_EQ(Feed(Payload(1, 1, 3, 20), 20), QZR_OK);
    // Both packets of the group are in, but its frames are held until the next payload arrives.
    EXPECT_TRUE(Drain().empty());
    ASSERT_EQ(Feed(Payload(1, 0, 3, 30), 120), QZR_OK);
    const auto units = Drain();
    // Six, not nine: the third payload opens a new group, and its own frames stay in their slots.
    ASSERT_EQ(units.size(), 6u);
    const uint8_t tags[] = {10, 20, 11, 21, 12, 22};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(units[i].bytes[1], tags[i]) << i;
        // The slot number sets the time. Tag 20, first in the packet sent at 20 ms, lies in slot 1
        // and gets tick 160.
        EXPECT_EQ(units[i].time, 160 * i) << i;
        EXPECT_EQ(units[i].flags & MP4A_FOLLOWS_LOSS, 0u);
    }
}

TEST_F(QcelpPayloadTest, ALostPacketLeavesItsSlotsEmptyAndCountsTowardItsGroup)
{
    ASSERT_EQ(Feed(Payload(1, 0, 3, 10), 0), QZR_OK);
    Lose();
    // The next group's first packet delivers the group with the lost packet.
    ASSERT_EQ(Feed(Payload(1, 0, 3, 30), 120), QZR_OK);
    auto units = Drain();
    // Slots 0, 2 and 4 hold frames 10, 11 and 12; slots 1, 3 and 5 belonged to the lost packet.
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].bytes[1], 10);
    EXPECT_EQ(units[0].flags & MP4A_FOLLOWS_LOSS, 0u);
    EXPECT_EQ(units[1].bytes[1], 11);
    EXPECT_NE(units[1].flags & MP4A_FOLLOWS_LOSS, 0u);
    // The mark is set per gap, not once per lost packet: slot 3 is empty before frame 12, just as
    // slot 1 is before frame 11.
    EXPECT_NE(units[2].flags & MP4A_FOLLOWS_LOSS, 0u);
    // The second group has only one of its two packets, so Flush is what brings out its frames.
    format->Flush();
    units = Drain();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].bytes[1], 30);
}

TEST_F(QcelpPayloadTest, RefusedPayloads)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        QZRESULT result;
    };
    std::vector<uint8_t> badRate = Payload(0, 0, 1, 1);
    // Byte 0 is the interleave header, so byte 1 is the rate byte of the first frame. It is
    // changed afterwards because QcelpFrame cannot build a frame of an invalid rate.
    badRate[1] = 14;
    // Frame k goes to slot N + k * (L + 1). The ninth frame (k = 8) thus lands in slot 5 + 8 * 7 =
    // 61 for L = 6, and in slot 8 * 8 = 64 for L = 7. Twelve frames exceed kMaxFramesPerPayload,
    // which is 10.
    const std::vector<Case> cases = {
        {"rate byte 14 first", badRate, QZR_INVALID_INTERLEAVER},
        {"twelve frames", Payload(0, 0, 12, 1), QZR_FAIL},
        {"index above the interleave length", Payload(1, 2, 1, 1), QZR_FAIL},
        {"slots past 59 with L = 6", Payload(6, 5, 9, 1), QZR_FAIL},
        {"slots past 59 with L = 7", Payload(7, 0, 9, 1), QZR_FAIL},
        {"empty", {}, QZR_FAIL},
    };
    // One format takes all the cases in turn, so a refused payload must also leave no frames
    // behind for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Feed(c.payload, 0), c.result);
        EXPECT_TRUE(Drain().empty());
    }
    // Slots up to 59 are taken.
    EXPECT_EQ(Feed(Payload(7, 3, 8, 1), 0), QZR_OK);
    // The last of the eight frames went to slot 3 + 7 * 8 = 59. With L = 7 a group spans eight
    // packets, so this single one needs a flush.
    format->Flush();
    EXPECT_EQ(Drain().size(), 8u);
}

TEST_F(QcelpPayloadTest, EachFrameIsCutAtItsOwnRate)
{
    // A zero header byte means L = 0 and N = 0, so the frames are delivered without a flush.
    std::vector<uint8_t> payload = {0x00};
    for (const auto& frame : {QcelpFrame(4, 1), QcelpFrame(1, 2), QcelpFrame(0, 3), QcelpFrame(3, 4)})
        payload.insert(payload.end(), frame.begin(), frame.end());
    ASSERT_EQ(Feed(payload, 0), QZR_OK);
    const auto units = Drain();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].bytes, QcelpFrame(4, 1));
    EXPECT_EQ(units[1].bytes, QcelpFrame(1, 2));
    EXPECT_EQ(units[2].bytes, QcelpFrame(0, 3));
    EXPECT_EQ(units[3].bytes, QcelpFrame(3, 4));
    // Time advances by 160 for each frame whatever its rate, so the fourth starts at 3 * 160.
    EXPECT_EQ(units[3].time, 480u);
}

TEST(QcelpHeaderTest, OnlyQcelpStreamsAndPacketizing)
{
    PayloadRig rig;
    IMP4APayloadFormat* format = nullptr;
    CQCELPPayloadFormat::Build(format);
    EXPECT_EQ(format->Init(rig.platform, 1), QZR_UNEXPECTED);
    // The refused Init leaves the object usable: a second call with 0 succeeds on the same format.
    ASSERT_EQ(format->Init(rig.platform, 0), QZR_OK);
    EXPECT_EQ(format->SetStreamHeader(rig.Header({{"MimeType", "audio/mpeg4-generic"}})), QZR_UNEXPECTED);
    IQZValues* header = nullptr;
    EXPECT_EQ(format->GetStreamHeader(header), QZR_NOTIMPL);
    format->Release();
}

} // namespace qcelp_test
