/*
 * Feeds hand-built payloads to the depacketizer and compares what comes out as short strings. The
 * fixture sets it up on a fake platform with a frame duration of 100.4, so truncated times are
 * exercised too. Put sends one payload and gives up its packet reference; Drain empties the output
 * queue and checks the stamped fields on the way. Expected times carry over between the Put calls
 * of a test, so their order matters.
 */
#include "framework/renderers/audio/vbr_depacketizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

// Counting bytes make a misplaced or missing piece visible, and the first byte tells frames apart
// in Drain's strings.
AuvelaBytes Filled(size_t size, uint8_t first)
{
    AuvelaBytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(first + i);
    return bytes;
}

class VBRDepacketizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        ASSERT_EQ(depacketizer.Init(platform, 100.4, 3, 7, true), QZR_OK);
    }
    void TearDown() override
    {
        platform->Close();
        platform->Release();
    }
    IQZPacket* Packet(uint32_t ulTime, const AuvelaBytes& payload, bool bLost = false)
    {
        IQZPacket* packet = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
        IQZBuffer* buffer = nullptr;
        if (!bLost) {
            CreateBufferCCF(buffer, platform);
            buffer->Set(payload.data(), uint32_t(payload.size()));
        }
        // Flags and rule go in as 0, so the 1 and 7 that Drain expects can only come from the
        // depacketizer.
        packet->Set(buffer, ulTime, 3, 0, 0);
        if (bLost)
            packet->SetAsLost();
        if (buffer)
            buffer->Release();
        return packet;
    }
    QZRESULT Put(uint32_t ulTime, const AuvelaBytes& payload, bool bLost = false)
    {
        IQZPacket* packet = Packet(ulTime, payload, bLost);
        const QZRESULT res = depacketizer.PutPacket(packet);
        // After this a held piece lives on the depacketizer's own reference alone.
        packet->Release();
        return res;
    }
    // "time:size:first byte" of every packet out, "time:lost" for lost ones.
    std::vector<std::string> Drain()
    {
        std::vector<std::string> out;
        IQZPacket* packet = nullptr;
        while (QZ_SUCCEEDED(depacketizer.GetPacket(packet))) {
            EXPECT_EQ(packet->GetStreamNumber(), 3);
            EXPECT_EQ(packet->GetASMRuleNumber(), 7);
            EXPECT_EQ(packet->GetASMFlags(), 1);
            IQZBuffer* buffer = packet->GetBuffer();
            if (packet->IsLost())
                out.push_back(std::to_string(packet->GetTime()) + ":lost");
            else
                out.push_back(std::to_string(packet->GetTime()) + ":" + std::to_string(buffer->GetSize()) + ":" +
                              std::to_string(buffer->GetBuffer()[0]));
            // Lost packets come out without a buffer, hence the null check.
            if (buffer)
                buffer->Release();
            packet->Release();
        }
        return out;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    CVBRSimpleDepacketizer depacketizer;
};

TEST_F(VBRDepacketizerTest, FramedPayloadsGiveOnePacketPerFrameAtItsOwnTime)
{
    EXPECT_EQ(Put(0, AuvelaVBRPayload({Filled(100, 1)})), QZR_OK);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0:100:1"}));
    // The first frame moved the expected time to 100, so there is no gap here. The second frame is
    // due at 100 + 100 = 200, and the next payload at 100 + 200 = 300, truncated from 200.8.
    EXPECT_EQ(Put(100, AuvelaVBRPayload({Filled(40, 5), Filled(60, 9)}, 32)), QZR_OK);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"100:40:5", "200:60:9"}));
    EXPECT_EQ(depacketizer.ExpectedTime(), 300u);
}

TEST_F(VBRDepacketizerTest, MalformedPayloadsAreRefusedAndQueueNothing)
{
    AuvelaBytes longer = AuvelaVBRPayload({Filled(40, 5), Filled(60, 9)});
    longer.push_back(0);
    AuvelaBytes shorter = AuvelaVBRPayload({Filled(40, 5), Filled(60, 9)});
    shorter.pop_back();
    // With two frames the length must match exactly: 106 bytes pass, 107 and 105 do not. The
    // 3-byte case has a valid table length but ends inside the frame size. Refusal comes before
    // the time is looked at, so each case can use time 0.
    const std::vector<std::pair<const char*, AuvelaBytes>> cases = {
        {"a byte more than two frames", longer},
        {"a byte less than two frames", shorter},
        {"an odd table length", AuvelaVBRPayload({Filled(10, 1)}, 8)},
        {"no table", AuvelaVBRPayload({Filled(10, 1)}, 0, std::vector<uint16_t>{})},
        {"one byte", AuvelaBytes{0}},
        {"a fragment without its size", AuvelaBytes{0, 16, 0}},
    };
    for (const auto& [name, payload] : cases) {
        EXPECT_EQ(Put(0, payload), QZR_FAIL) << name;
        EXPECT_TRUE(Drain().empty()) << name;
    }
}

TEST_F(VBRDepacketizerTest, FragmentsJoinOnceTheWholeFrameHasArrived)
{
    const AuvelaBytes frame = Filled(150, 20);
    const std::vector<AuvelaBytes> pieces = AuvelaVBRFragments(frame, 60);
    // 150 bytes in pieces of up to 60 are 60, 60 and 30, so the held total goes 60, 120, 150 and
    // only the last piece completes the frame.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(Put(0, pieces[0]), QZR_OK);
    EXPECT_EQ(Put(0, pieces[1]), QZR_OK);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(Put(0, pieces[2]), QZR_OK);
    IQZPacket* joined = nullptr;
    // Taken by hand because Drain shows only the first byte, and a wrong join could still start
    // with the right one.
    ASSERT_EQ(depacketizer.GetPacket(joined), QZR_OK);
    IQZBuffer* buffer = joined->GetBuffer();
    EXPECT_EQ(AuvelaBytes(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetSize()), frame);
    buffer->Release();
    joined->Release();
    EXPECT_EQ(depacketizer.ExpectedTime(), 100u);
}

TEST_F(VBRDepacketizerTest, UnfinishedFramesAreDropped)
{
    const std::vector<AuvelaBytes> first = AuvelaVBRFragments(Filled(150, 20), 60);
    const std::vector<AuvelaBytes> second = AuvelaVBRFragments(Filled(120, 70), 60);
    // A piece of a later frame drops the unfinished one.
    Put(0, first[0]);
    // The jump from 0 to 100 counts as a gap, but 100 / 100.4 truncates to no whole frame, so no
    // lost packet joins the output.
    Put(100, second[0]);
    Put(100, second[1]);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"100:120:70"}));
    // Pieces past the frame's size can never join: the frame is dropped, not held.
    Put(200, first[0]);
    Put(200, first[1]);
    // The third piece has the same time and is added to the others: 60 + 60 + 90 = 210 is more
    // than 150.
    Put(200, AuvelaVBRFragments(Filled(150, 20), 90)[0]);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(depacketizer.HeldFragments(), 0u);
    // A seek drops held pieces.
    Put(300, first[0]);
    depacketizer.OnSeek();
    // The seek also keeps the jump to 900 from being filled with lost packets.
    Put(900, AuvelaVBRPayload({Filled(10, 1)}));
    EXPECT_EQ(depacketizer.HeldFragments(), 0u);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"900:10:1"}));
}

TEST_F(VBRDepacketizerTest, GapsBecomeLostPacketsExceptAfterASeek)
{
    // A second Init sets the expected time back to 0 and uses a whole duration, which keeps the
    // gap sums exact.
    ASSERT_EQ(depacketizer.Init(platform, 100, 3, 7, true), QZR_OK);
    Put(900, AuvelaVBRPayload({Filled(10, 1)}));
    // The clock starts at 0, so nine lost packets, 0 to 800, come before this frame; they are
    // discarded unchecked.
    Drain();
    EXPECT_EQ(depacketizer.ExpectedTime(), 1000u);
    Put(1250, AuvelaVBRPayload({Filled(10, 2)}));
    // The gap of 250 holds two whole frames. The frame itself keeps its own time, 1250, not 1200.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"1000:lost", "1100:lost", "1250:10:2"}));
    depacketizer.OnSeek();
    Put(5000, AuvelaVBRPayload({Filled(10, 3)}));
    EXPECT_EQ(Drain(), (std::vector<std::string>{"5000:10:3"}));
    // A lost packet in makes nothing; the loss shows as a gap at the next one.
    EXPECT_EQ(Put(5100, {}, true), QZR_OK);
    EXPECT_TRUE(Drain().empty());
    // Without loss packets (the renderer's choice) the gap is only skipped.
    ASSERT_EQ(depacketizer.Init(platform, 100, 3, 7, false), QZR_OK);
    Put(900, AuvelaVBRPayload({Filled(10, 4)}));
    EXPECT_EQ(Drain(), (std::vector<std::string>{"900:10:4"}));
}

TEST_F(VBRDepacketizerTest, InitNeedsAContext)
{
    // Without a factory these calls must still fail cleanly: the null context and null packet are
    // refused before anything is used, and the output queue is empty.
    CVBRSimpleDepacketizer other;
    EXPECT_EQ(other.Init(nullptr, 100, 0, 0, true), QZR_FAIL);
    IQZPacket* none = nullptr;
    EXPECT_EQ(other.GetPacket(none), QZR_FAIL);
    EXPECT_EQ(other.PutPacket(nullptr), QZR_FAIL);
}

}  // namespace
