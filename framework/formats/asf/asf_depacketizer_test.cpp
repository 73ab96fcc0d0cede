/*
 * Each test builds a DepacketizerTestWorld, describes payloads as plans, and sends them through
 * Feed, which writes a real ASF packet, parses it and hands it to the depacketizer. Take then
 * empties the output queue into plain Output records that the expectations compare. State carries
 * over between Feed calls within a world, so the order of calls is part of what is tested. Seek
 * and subscription tests change the world's group data directly, because the depacketizer reads it
 * in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/formats/asf/asf_depacketizer.h"
#include "framework/formats/asf/asf_test_support.h"

namespace {

// Two groups: group 0 is video with ASF streams 1 and 2 as its sub-streams, group 1 is audio
// with stream 3 alone.
class DepacketizerTestWorld {
public:
    explicit DepacketizerTestWorld(uint32_t ulPreroll = 1000) : m_ulPreroll(ulPreroll)
    {
        // Streams left at 0xFF have no group; the test for unknown streams relies on that for
        // stream 9.
        std::fill(std::begin(m_streamToGroup), std::end(m_streamToGroup), 0xFF);
        std::fill(std::begin(m_streamToSubStream), std::end(m_streamToSubStream), 0xFF);
        EXPECT_EQ(m_groups[0].Init(0, 2), QZR_OK);
        EXPECT_EQ(m_groups[1].Init(1, 1), QZR_OK);
        m_groups[0].m_pSubStreams[0] = {1, 0, 0, 0, 0, 0, 0, 0, 0, QZ_ASF_Stream_Video};
        m_groups[0].m_pSubStreams[1] = {2, 0, 0, 0, 0, 0, 0, 0, 0, QZ_ASF_Stream_Video};
        m_groups[1].m_pSubStreams[0] = {3, 0, 0, 0, 0, 0, 0, 0, 0, QZ_ASF_Stream_Audio};
        m_streamToGroup[1] = m_streamToGroup[2] = 0;
        m_streamToGroup[3] = 1;
        m_streamToSubStream[1] = 0;
        m_streamToSubStream[2] = 1;
        m_streamToSubStream[3] = 0;
        // Two sub-streams with two rules each make rules 0 to 3, and all four are switched on. The
        // audio group's rules are left alone.
        for (uint16_t rule = 0; rule < 4; ++rule)
            m_groups[0].m_pRuleState->SetSubscribedState(rule, 1);
        // The depacketizer keeps pointers to these arrays, so tests that change m_groups later are
        // seen by it at once.
        m_pDepacketizer = std::make_unique<CQZASFDepacketizer>(m_context.Get(), m_groups, 2, m_streamToGroup,
                                                               m_streamToSubStream, 128);
    }

    // Parses one packet of the payloads at a file offset and feeds it.
    QZRESULT Feed(std::vector<AsfPayloadPlan> payloads, uint64_t ullOffset = 5000, uint32_t ulSendTime = 700)
    {
        AsfPacketPlan plan;
        plan.multiple = true;
        plan.sendTime = ulSendTime;
        plan.payloads = std::move(payloads);
        // The packet lives for this one call, so fragments fed in separate calls also show that
        // the pending copies outlast their packet.
        CQZASFPacket packet(0, 0, m_ulPreroll, ullOffset);
        AsfTestRef<IQZBuffer> buffer(AsfTestBuffer(AsfPacket(plan)));
        // A parse failure marks the test as failed, but the returned result is that of
        // AddASFPacket alone.
        EXPECT_EQ(packet.Parse(buffer.Get()), QZR_OK);
        return m_pDepacketizer->AddASFPacket(&packet);
    }

    // A copy of what one packet held, so that expectations can be checked after the packet is
    // released. The segments are pairs of offset and length.
    struct Output {
        bool lost;
        std::string data;
        uint32_t time;
        uint16_t stream;
        uint8_t flags;
        uint16_t rule;
        std::vector<std::pair<uint32_t, uint32_t>> segments;
    };
    // Empties the queue, ending when GetNextOutputPacket reports that nothing is left. Each
    // packet's reference belongs to this loop, which releases it after copying.
    std::vector<Output> Take()
    {
        std::vector<Output> outputs;
        IQZPacket* pPacket = nullptr;
        while (m_pDepacketizer->GetNextOutputPacket(pPacket) == QZR_OK) {
            Output out{pPacket->IsLost(), {}, pPacket->GetTime(), pPacket->GetStreamNumber(), pPacket->GetASMFlags(),
                       pPacket->GetASMRuleNumber(), {}};
            // A lost packet has no buffer, so its data stays an empty string. A buffer that is
            // returned carries a reference to give back.
            if (IQZBuffer* pBuffer = pPacket->GetBuffer()) {
                out.data.assign(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
                pBuffer->Release();
            }
            IQZMultiPayloadPacket* pMulti = nullptr;
            EXPECT_EQ(pPacket->QueryInterface(IID_IQZMultiPayloadPacket, reinterpret_cast<void**>(&pMulti)), QZR_OK);
            for (uint32_t i = 0; pMulti && i < pMulti->GetNumPayloads(); ++i) {
                uint32_t ulOffset = 0;
                uint32_t ulSize = 0;
                pMulti->GetPayloadInfo(i, ulOffset, ulSize);
                out.segments.emplace_back(ulOffset, ulSize);
            }
            if (pMulti)
                pMulti->Release();
            pPacket->Release();
            outputs.push_back(out);
        }
        return outputs;
    }

    AsfTestContext m_context;
    uint32_t m_ulPreroll;
    CQZStreamInfo m_groups[2];
    uint8_t m_streamToGroup[128];
    uint8_t m_streamToSubStream[128];
    // Declared last and so destroyed first, while the groups and maps it points to still exist.
    std::unique_ptr<CQZASFDepacketizer> m_pDepacketizer;
};

// A piece of a media object of the given size, with its presentation time.
AsfPayloadPlan DepacketizerPiece(uint8_t stream, bool key, uint32_t object, uint32_t offset, uint32_t size,
                                 const std::string& data, uint32_t time = 3000)
{
    // The size is that of the whole object, not of this piece. When the data is shorter than the
    // size, the depacketizer sees a fragment.
    AsfPayloadPlan p;
    p.streamNumber = stream;
    p.keyFrame = key;
    p.mediaObjectNumber = object;
    p.offsetIntoMediaObject = offset;
    p.replicatedData = AsfReplicatedData(size, time);
    p.data.assign(data.begin(), data.end());
    return p;
}

// Declares an object size equal to the data length, so the payload skips the pending list.
AsfPayloadPlan DepacketizerWhole(uint8_t stream, bool key, uint32_t object, const std::string& data,
                                 uint32_t time = 3000)
{
    return DepacketizerPiece(stream, key, object, 0, uint32_t(data.size()), data, time);
}

TEST(AsfDepacketizer, FragmentsOutOfOrderBecomeOnePacketWithOrderedSegments)
{
    DepacketizerTestWorld world;
    // The last third arrives first, so joining the pieces in arrival order would give the wrong
    // data.
    ASSERT_EQ(world.Feed({DepacketizerPiece(1, true, 4, 20, 30, "cccccccccc")}), QZR_OK);
    ASSERT_EQ(world.Feed({DepacketizerPiece(1, true, 4, 0, 30, "aaaaaaaaaa"), DepacketizerWhole(3, true, 1, "sound")}),
              QZR_OK);
    // The one packet is the sound; the video object has 20 of its 30 bytes and still waits.
    EXPECT_EQ(world.m_pDepacketizer->GetNumOutputPacketsAvailable(), 1u);
    ASSERT_EQ(world.Feed({DepacketizerPiece(1, true, 4, 10, 30, "bbbbbbbbbb")}), QZR_OK);
    auto outputs = world.Take();
    ASSERT_EQ(outputs.size(), 2u);
    // Sound comes first because it was finished first, although the video object was begun before
    // it.
    EXPECT_EQ(outputs[0].stream, 1);
    EXPECT_EQ(outputs[1].data, "aaaaaaaaaabbbbbbbbbbcccccccccc");
    EXPECT_EQ(outputs[1].stream, 0);
    // The piece's default presentation time of 3000 less the default preroll of 1000.
    EXPECT_EQ(outputs[1].time, 2000u);
    EXPECT_EQ(outputs[1].rule, 0);
    EXPECT_EQ(outputs[1].flags, 3);
    // Segments follow the offsets in the object, not the order 20, 0, 10 in which the pieces came.
    EXPECT_EQ(outputs[1].segments, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 10}, {10, 10}, {20, 10}}));
    EXPECT_EQ(world.m_pDepacketizer->GetNumOutputPacketsAvailable(), 0u);
}

TEST(AsfDepacketizer, AnObjectThatCanNeverCompleteGivesALostPacket)
{
    DepacketizerTestWorld world;
    ASSERT_EQ(world.Feed({DepacketizerPiece(2, true, 4, 0, 30, "aaaaaaaaaa")}), QZR_OK);
    // Object 4 still has 10 of 30 bytes when a whole object arrives on the same stream, so its
    // fragment is given up and the loss is queued ahead of object 5.
    ASSERT_EQ(world.Feed({DepacketizerWhole(2, false, 5, "whole")}), QZR_OK);
    auto outputs = world.Take();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_TRUE(outputs[0].lost);
    EXPECT_EQ(outputs[0].data, "");
    // The lost fragment had a presentation time, but a loss packet does not take it over.
    EXPECT_EQ(outputs[0].time, 0u);
    EXPECT_EQ(outputs[0].flags, 0);
    EXPECT_EQ(outputs[0].rule, 0);
    EXPECT_EQ(outputs[0].stream, 0);
    EXPECT_FALSE(outputs[1].lost);
    EXPECT_EQ(outputs[1].data, "whole");
    EXPECT_EQ(outputs[1].segments, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 5}}));
}

TEST(AsfDepacketizer, FragmentsThatDoNotTileTheirObjectAreDroppedAsLost)
{
    // In the overlap case the second piece starts at 10 where 20 is due, and in the gap case at 15
    // where 10 is due. The disagreement case gives sizes 30 and 40. In the last case the sorted
    // pieces end at 35 instead of 30.
    struct {
        const char* name;
        std::vector<AsfPayloadPlan> pieces;
    } cases[] = {
        {"overlap", {DepacketizerPiece(1, true, 4, 0, 30, std::string(20, 'a')), DepacketizerPiece(1, true, 4, 10, 30, std::string(20, 'b'))}},
        {"gap", {DepacketizerPiece(1, true, 4, 0, 30, std::string(10, 'a')), DepacketizerPiece(1, true, 4, 15, 30, std::string(10, 'b')),
                 DepacketizerPiece(1, true, 4, 20, 30, std::string(10, 'c'))}},
        {"disagreement", {DepacketizerPiece(1, true, 4, 0, 30, std::string(10, 'a')), DepacketizerPiece(1, true, 4, 10, 40, std::string(10, 'b'))}},
        {"outside the object", {DepacketizerPiece(1, true, 4, 25, 30, std::string(10, 'a')), DepacketizerPiece(1, true, 4, 0, 30, std::string(25, 'b'))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DepacketizerTestWorld world;
        // One packet per piece, so the object is checked after each arrival. The loss is settled
        // on the last piece in each case.
        for (const AsfPayloadPlan& piece : c.pieces)
            ASSERT_EQ(world.Feed({piece}), QZR_OK);
        // The other streams go on.
        ASSERT_EQ(world.Feed({DepacketizerWhole(3, true, 1, "sound"), DepacketizerWhole(1, true, 5, "next")}), QZR_OK);
        auto outputs = world.Take();
        // One loss per broken object. The whole object 5 on stream 1 finds no fragments left over,
        // so it adds no second loss.
        ASSERT_EQ(outputs.size(), 3u);
        EXPECT_TRUE(outputs[0].lost);
        EXPECT_EQ(outputs[0].stream, 0);
        EXPECT_EQ(outputs[1].data, "sound");
        EXPECT_EQ(outputs[2].data, "next");
    }
}

TEST(AsfDepacketizer, RulesFlagsAndTimes)
{
    DepacketizerTestWorld world(5000);
    // With a preroll of 5000, the times 6000, 6040 and 6020 become 1000, 1040 and 1020. The last
    // payload's 3000 lies below the preroll, so it takes the send time 4321.
    ASSERT_EQ(world.Feed({DepacketizerWhole(1, true, 1, "k", 6000), DepacketizerWhole(2, true, 1, "K", 6000),
                          DepacketizerWhole(2, false, 2, "d", 6040), DepacketizerWhole(3, false, 1, "a", 6020),
                          DepacketizerWhole(3, true, 2, "A", 3000)},
                         5000, 4321),
              QZR_OK);
    auto outputs = world.Take();
    ASSERT_EQ(outputs.size(), 5u);
    struct {
        uint16_t stream;
        uint16_t rule;
        uint8_t flags;
        uint32_t time;
    } expected[] = {{0, 0, 3, 1000}, {0, 2, 3, 1000}, {0, 3, 2, 1040}, {1, 1, 3, 1020}, {1, 0, 3, 4321}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outputs[i].stream, expected[i].stream);
        EXPECT_EQ(outputs[i].rule, expected[i].rule);
        EXPECT_EQ(outputs[i].flags, expected[i].flags);
        EXPECT_EQ(outputs[i].time, expected[i].time);
    }
    // Without replicated data the send time stands.
    AsfPayloadPlan bare = DepacketizerWhole(3, true, 3, "b");
    bare.replicatedData.clear();
    ASSERT_EQ(world.Feed({bare}, 5000, 4400), QZR_OK);
    outputs = world.Take();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].time, 4400u);
}

TEST(AsfDepacketizer, SubscriptionOfSubStreams)
{
    DepacketizerTestWorld world;
    CASFRuleState& video = *world.m_groups[0].m_pRuleState;
    // Switching off rule 3 alone unsubscribes sub-stream 1, although its key frame rule 2 is still
    // on.
    ASSERT_EQ(video.SetSubscribedState(3, 0), QZR_OK);
    // Rules 0 to 3 exist for two sub-streams, so rule 4 is refused; likewise sub-stream 2 below
    // does not exist.
    EXPECT_EQ(video.SetSubscribedState(4, 1), QZR_FAIL);
    EXPECT_TRUE(video.IsSubStreamSubscribed(0));
    EXPECT_FALSE(video.IsSubStreamSubscribed(1));
    EXPECT_FALSE(video.IsSubStreamSubscribed(2));
    // The audio group has one sub-stream and no subscribed rule, and still passes.
    EXPECT_TRUE(world.m_groups[1].m_pRuleState->IsSubStreamSubscribed(0));
    // Stream 2 is dropped, yet the feed succeeds and stream 3 behind it in the same packet still
    // gets through.
    ASSERT_EQ(world.Feed({DepacketizerWhole(1, true, 1, "one"), DepacketizerWhole(2, true, 1, "two"),
                          DepacketizerWhole(3, true, 1, "three")}),
              QZR_OK);
    auto outputs = world.Take();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].data, "one");
    EXPECT_EQ(outputs[1].data, "three");
}

TEST(AsfDepacketizer, SeekWaitsForVideoKeyFramesAndIndexPositions)
{
    DepacketizerTestWorld world;
    // A seek holds video back until a key frame that begins its object; audio is not held back.
    world.m_groups[0].m_pSubStreams[0].m_bWaitingForKeyFrame = 1;
    // Payloads are judged in order: "delta" is no key frame, and "late" is one but starts at
    // offset 5, so both are dropped. "key" ends the wait, which lets the non-key "after" through.
    ASSERT_EQ(world.Feed({DepacketizerWhole(1, false, 1, "delta"), DepacketizerWhole(3, false, 1, "sound"),
                          DepacketizerPiece(1, true, 2, 5, 10, "late"), DepacketizerWhole(1, true, 3, "key"),
                          DepacketizerWhole(1, false, 4, "after")}),
              QZR_OK);
    auto outputs = world.Take();
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].data, "sound");
    EXPECT_EQ(outputs[1].data, "key");
    EXPECT_EQ(outputs[2].data, "after");
    EXPECT_EQ(world.m_groups[0].m_pSubStreams[0].m_bWaitingForKeyFrame, 0u);

    CQZSubStreamInfo& audio = world.m_groups[1].m_pSubStreams[0];
    audio.m_bIndexHit = 1;
    audio.m_ulIndexEntryTime = 4000;
    // A packet at 8000 lies before this position and is dropped, while one at exactly 9000 is
    // accepted. That clears the index hit, so the later packet at 8500 passes as well.
    audio.m_ullIndexEntryFileOffset = 9000;
    ASSERT_EQ(world.Feed({DepacketizerWhole(3, true, 2, "early")}, 8000), QZR_OK);
    ASSERT_EQ(world.Feed({DepacketizerWhole(3, true, 3, "there")}, 9000), QZR_OK);
    ASSERT_EQ(world.Feed({DepacketizerWhole(3, true, 4, "on")}, 8500), QZR_OK);
    outputs = world.Take();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].data, "there");
    EXPECT_EQ(outputs[1].data, "on");
    EXPECT_EQ(audio.m_bIndexHit, 0u);
    EXPECT_EQ(audio.m_ullIndexEntryFileOffset, 0u);
}

TEST(AsfDepacketizer, RefusesUnknownStreamsAndResetForgetsEverything)
{
    DepacketizerTestWorld world;
    EXPECT_EQ(world.Feed({DepacketizerWhole(9, true, 1, "stray")}), QZR_FAIL);
    EXPECT_EQ(world.m_pDepacketizer->AddASFPacket(nullptr), QZR_FAIL);
    // Parse is not called on this packet, so it has no parsing info and is refused.
    CQZASFPacket unparsed(0, 0, 0, 0);
    EXPECT_EQ(world.m_pDepacketizer->AddASFPacket(&unparsed), QZR_FAIL);
    // Leaves one unfinished object and one finished packet, so Reset has both kinds of state to
    // clear.
    ASSERT_EQ(world.Feed({DepacketizerPiece(1, true, 4, 0, 30, "aaaaaaaaaa"), DepacketizerWhole(3, true, 1, "x")}), QZR_OK);
    world.m_pDepacketizer->Reset();
    EXPECT_EQ(world.m_pDepacketizer->GetNumOutputPacketsAvailable(), 0u);
    IQZPacket* pPacket = nullptr;
    EXPECT_EQ(world.m_pDepacketizer->GetNextOutputPacket(pPacket), QZR_FAIL);
    // The forgotten fragment gives no lost packet.
    ASSERT_EQ(world.Feed({DepacketizerWhole(1, true, 5, "w")}), QZR_OK);
    auto outputs = world.Take();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_FALSE(outputs[0].lost);
}

}  // namespace
