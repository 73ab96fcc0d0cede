/*
 * Runs the depacketizer with built headers and packets and looks at the frames, result codes and
 * allocator blocks that come out. The fixture creates an initialised format for each test; a test
 * sets a header, sends packets and drains the frames. After every test the fixture checks that the
 * frame allocator has no block outstanding, so frames taken out must be given back by the test
 * itself.
 */
#include "framework/video/vistrel/twx_payload_format.h"

#include <gtest/gtest.h>

#include "framework/video/vistrel/vistrel_test_fixtures.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/vistrel_packets.h"

namespace {

class PayloadFormatTest : public ::testing::Test {
protected:
    PayloadFormatTest()
    {
        // The fixture's own reference keeps the allocator alive after the format is released,
        // which the block count in the destructor needs.
        frameAllocator->AddRef();
        allocatorProps request{64, 4};
        allocatorProps actual{};
        frameAllocator->SetProperties(&request, &actual);
        format = new TWXPayloadFormat(frameAllocator);
        // The format's destructor is private, so it is created with new and ends with its last
        // Release.
        format->AddRef();
        EXPECT_EQ(format->Init(fixtures.context, 0), QZR_OK);
    }
    ~PayloadFormatTest() override
    {
        // The format goes first, because frames it still holds would count as outstanding blocks.
        if (format) {
            format->Release();
        }
        EXPECT_EQ(OutstandingBlocks(*frameAllocator), 0u);
        frameAllocator->Release();
    }

    QZRESULT SetHeader(const VistrelHeaderProps& props)
    {
        IQZValues* values = fixtures.Header(props);
        const QZRESULT result = format->SetStreamHeader(values);
        values->Release();
        return result;
    }

    // The rule number selects both the flags and the sub-header check. The packet is released at
    // once, so the format must keep what it needs from it.
    QZRESULT Send(const VistrelBytes& bytes, uint32_t time, uint16_t rule = 0, bool lost = false)
    {
        IQZPacket* packet = fixtures.Packet(bytes, time, rule, lost);
        const QZRESULT result = format->SetPacket(packet);
        packet->Release();
        return result;
    }

    // Frames handed out until the format answers something else; that answer in *last.
    std::vector<uint32_t> TakeTimes(QZRESULT* last = nullptr)
    {
        std::vector<uint32_t> times;
        QZCODEC_DATA* record = nullptr;
        QZRESULT result;
        while ((result = format->CreateQZCodecPacket(record)) == QZR_OK) {
            times.push_back(record->timestamp);
            // Frame data and frame record are given back separately: the data to the allocator,
            // the record through the format.
            frameAllocator->ReleasePacketPtr(record->data);
            format->DisposeQZCodecPacket(record);
        }
        if (last) {
            *last = result;
        }
        return times;
    }

    VistrelTestContext fixtures;
    // The initializer uses the context of the fixtures, which therefore have to be declared first.
    CQZMemoryAllocator* frameAllocator = new CQZMemoryAllocator(fixtures.context, false, false, 0, 0);
    TWXPayloadFormat* format = nullptr;
};

TEST_F(PayloadFormatTest, PacketsBecomeFramesUntilTheStreamIsDone)
{
    ASSERT_EQ(SetHeader({VistrelVido("TW30"), VistrelFlagsTable({kTWRuleKeyFrame, 0})}), QZR_OK);
    ASSERT_EQ(format->UnpackedHeaderSize(), 34u);
    QZCODEC_DATA* record = nullptr;
    // With a header set but no packets the answer is QZR_INCOMPLETE, unlike the QZR_UNEXPECTED
    // given before any header.
    EXPECT_EQ(format->CreateQZCodecPacket(record), QZR_INCOMPLETE);
    EXPECT_EQ(Send(VistrelWholePacket(0, {1, 2}), 100, 0), QZR_OK);
    EXPECT_EQ(Send(VistrelWholePacket(1, {3}), 133, 1), QZR_OK);
    EXPECT_EQ(Send(VistrelWholePacket(2, {4}), 166, 1, true), QZR_OK);  // lost: never used
    ASSERT_EQ(format->CreateQZCodecPacket(record), QZR_OK);
    // Rule 0 carries the key-frame flag in the table, and the frame shows that it went through the
    // reassembler.
    EXPECT_EQ(record->flags, kQZFrameKey);
    EXPECT_EQ(record->sequence, 0);
    frameAllocator->ReleasePacketPtr(record->data);
    format->DisposeQZCodecPacket(record);
    QZRESULT last = QZR_OK;
    // The frame at 100 was taken above and the packet at 166 was lost, which leaves 133.
    EXPECT_EQ(TakeTimes(&last), std::vector<uint32_t>{133});
    EXPECT_EQ(last, QZR_INCOMPLETE);
    format->Flush();
    // Nothing is held in either case; Flush alone turns QZR_INCOMPLETE into QZR_STREAM_DONE.
    EXPECT_EQ(format->CreateQZCodecPacket(record), QZR_STREAM_DONE);
}

TEST_F(PayloadFormatTest, OldPlayerRulesNeverReachTheReassembler)
{
    ASSERT_EQ(SetHeader({KaldorMultiStreamHeader({0, 1}, {VistrelVido("TW40"), VistrelVido("TW40")}), VistrelFlagsTable({2, 2}),
                         "a; $OldQJMPlayer"}),
              QZR_OK);
    // The reserved sub-header is counted too, so two sub-headers are enough here.
    EXPECT_TRUE(format->IsCorvanta());
    // Rule 1 names the reserved sub-header. The same bytes are then accepted under rule 0 and give
    // exactly one frame, so the refused packet left nothing behind.
    EXPECT_EQ(Send(VistrelWholePacket(0, {1}), 100, 1), QZR_UNEXPECTED);
    EXPECT_EQ(Send(VistrelWholePacket(0, {1}), 100, 0), QZR_OK);
    EXPECT_EQ(TakeTimes(), std::vector<uint32_t>{100});
    // Both packets are pieces of one frame under key-frame rule 0, so the different answers for
    // them come from their bytes and not from the rule.
    IQZPacket* key = fixtures.Packet(VistrelSplitFrame(VistrelBytes(10, 1), 2, 0, false)[0], 200, 0);
    IQZPacket* notFirst = fixtures.Packet(VistrelSplitFrame(VistrelBytes(10, 1), 2, 0, false)[1], 200, 0);
    EXPECT_TRUE(format->IsKeyFramePacket(key));
    EXPECT_TRUE(format->IsFirstKeyFramePacket(key));
    EXPECT_FALSE(format->IsFirstKeyFramePacket(notFirst));
    key->Release();
    notFirst->Release();
}

TEST_F(PayloadFormatTest, HeaderPropertiesSetTheTimeModes)
{
    // Relative times: frame times are offsets from the packet time.
    ASSERT_EQ(SetHeader({VistrelVido("TW40"), {}, {}, 1u}), QZR_OK);
    Send(VistrelPackedFrame({1}, 40, 0), 1000);
    // The packet time 1000 plus the frame's offset 40 gives 1040.
    EXPECT_EQ(TakeTimes(), std::vector<uint32_t>{1040});
    // A second header is refused; a new format with a zero time offset resolves against it.
    EXPECT_EQ(SetHeader({VistrelVido("TW40")}), QZR_UNEXPECTED);
    format->Release();
    format = new TWXPayloadFormat(frameAllocator);
    format->AddRef();
    format->Init(fixtures.context, 0);
    ASSERT_EQ(SetHeader({VistrelVido("TW40"), {}, {}, {}, 5000u}), QZR_OK);
    Send(VistrelPackedFrame({1}, 5040, 0), 40);
    // The frame time 5040 less the zero time offset 5000 gives 40.
    EXPECT_EQ(TakeTimes(), std::vector<uint32_t>{40});
}

TEST_F(PayloadFormatTest, RefusalsAndPacketizeMode)
{
    QZCODEC_DATA* record = nullptr;
    // No reassembler exists until a header has been accepted.
    EXPECT_EQ(format->CreateQZCodecPacket(record), QZR_UNEXPECTED);
    EXPECT_EQ(format->SetStreamHeader(nullptr), QZR_INVALID_PARAMETER);
    // The only sub-header is reserved, so the reader succeeds with size 0 and the format turns
    // that into QZR_FAIL.
    EXPECT_EQ(SetHeader({KaldorMultiStreamHeader({0}, {VistrelVido("TW40")}), {}, "$OldQJMPlayer"}), QZR_FAIL);
    EXPECT_EQ(format->Init(nullptr, 0), QZR_INVALID_PARAMETER);
    // This Init also clears what the failed header left, and mode 1 switches to packetizing.
    EXPECT_EQ(format->Init(fixtures.context, 1), QZR_OK);
    EXPECT_EQ(SetHeader({VistrelVido("TW40")}), QZR_NOTIMPL);
    EXPECT_EQ(Send(VistrelWholePacket(0, {1}), 1), QZR_NOTIMPL);
    IQZValues* kept = nullptr;
    // The header refused with QZR_NOTIMPL was stored all the same, and the caller receives its own
    // reference on it.
    EXPECT_EQ(format->GetStreamHeader(kept), QZR_OK);
    ASSERT_NE(kept, nullptr);
    kept->Release();
    void* out = nullptr;
    EXPECT_EQ(format->QueryInterface(IID_IQZPayloadFormatObject, &out), QZR_OK);
    // Gives back the reference that the successful query added.
    format->Release();
    EXPECT_EQ(format->QueryInterface(IID_IQZValues, &out), QZR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(PayloadFormatTest, KeyFrameModeAndVelocityReachANewAssembler)
{
    // Both values are set while there is no reassembler, so they can only arrive if the format
    // stores them and applies them when the header creates one.
    format->SetKeyFrameMode(true);
    format->SetVelocity(-100);
    ASSERT_EQ(SetHeader({VistrelVido("TW40")}), QZR_OK);
    // Key-frame mode changes nothing in reassembly; reverse play hands out an earlier frame.
    Send(VistrelWholePacket(0, {1}), 500);
    EXPECT_EQ(TakeTimes(), std::vector<uint32_t>{500});
    Send(VistrelWholePacket(1, {2}), 480);
    // 480 lies before the 500 already handed out, and is delivered because the velocity is
    // negative.
    EXPECT_EQ(TakeTimes(), std::vector<uint32_t>{480});
}

TEST_F(PayloadFormatTest, ResetDropsEverythingHeld)
{
    ASSERT_EQ(SetHeader({VistrelVido("TW40")}), QZR_OK);
    Send(VistrelWholePacket(0, {1}), 100);
    // Only the first piece of the second frame is sent, so a whole frame and an unfinished one are
    // held when Reset is called.
    Send(VistrelSplitFrame(VistrelBytes(10, 1), 2, 1, false)[0], 133);
    EXPECT_GT(OutstandingBlocks(*frameAllocator), 0u);
    EXPECT_EQ(format->Reset(), QZR_OK);
    // Counted while the format is still alive, so the blocks were returned by Reset and not by the
    // format's destruction.
    EXPECT_EQ(OutstandingBlocks(*frameAllocator), 0u);
    QZRESULT last = QZR_OK;
    EXPECT_TRUE(TakeTimes(&last).empty());
    // The header survives Reset and a new reassembler is in place, so the answer is QZR_INCOMPLETE
    // and not QZR_UNEXPECTED.
    EXPECT_EQ(last, QZR_INCOMPLETE);
}

}  // namespace
