#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/formats/asf/asf_index.h"
#include "framework/formats/asf/asf_test_support.h"

namespace {

const uint16_t kIndexTestStreams[] = {1, 2};

struct IndexTestLookup {
    bool found;
    uint32_t time;
    uint64_t offset;
};

IndexTestLookup IndexTestFind(const CQZASFIndex& index, uint16_t stream, uint32_t time, bool nearest)
{
    IndexTestLookup out{false, 0, 0};
    out.found = index.LookupIndexEntry(stream, time, nearest, &out.time, &out.offset);
    return out;
}

TEST(AsfIndex, IntervalDoublesUntilAllTablesFitIn64KiB)
{
    CQZASFIndex small;
    ASSERT_EQ(small.Init(2, kIndexTestStreams, 600000, 0, 100, nullptr), QZR_OK);
    EXPECT_EQ(small.GetEntryInterval(), 1000u);
    EXPECT_EQ(small.GetSlotCount(), 601u);

    AsfTestObject parameters(AsfObject(asfguid::kIndexParameters, AsfBytes().U32(1000).U16(0).Bytes()));
    CQZASFIndex large;
    ASSERT_EQ(large.Init(2, kIndexTestStreams, 3600000, 0, 100, parameters.As<CQZASFIndexParametersObject>()), QZR_OK);
    EXPECT_EQ(large.GetEntryInterval(), 2000u);
    EXPECT_EQ(large.GetSlotCount(), 1801u);

    CQZASFIndex refused;
    EXPECT_EQ(refused.Init(0, kIndexTestStreams, 1000, 0, 100, nullptr), QZR_FAIL);
    EXPECT_EQ(refused.Init(2, nullptr, 1000, 0, 100, nullptr), QZR_FAIL);
    EXPECT_EQ(refused.Init(2, kIndexTestStreams, 0, 0, 100, nullptr), QZR_FAIL);
    EXPECT_EQ(refused.Init(2, kIndexTestStreams, 1000, 0, 0, nullptr), QZR_FAIL);
    EXPECT_EQ(refused.SetIndexEntry(1, 0, 100), QZR_FAIL);
    EXPECT_EQ(refused.SetWMStreamType(1, QZ_ASF_Stream_Audio), QZR_FAIL);
}

TEST(AsfIndex, GapsTakeTheEntryBelowOrTheFirstEntry)
{
    CQZASFIndex index;
    ASSERT_EQ(index.Init(2, kIndexTestStreams, 10000, 0, 100, nullptr), QZR_OK);
    ASSERT_EQ(index.SetIndexEntry(1, 0, 100), QZR_OK);
    ASSERT_EQ(index.SetIndexEntry(1, 5000, 900), QZR_OK);
    for (uint32_t t : {1000u, 2000u, 4000u, 4500u, 4999u}) {
        IndexTestLookup hit = IndexTestFind(index, 1, t, false);
        EXPECT_TRUE(hit.found) << t;
        EXPECT_EQ(hit.time, 0u) << t;
        EXPECT_EQ(hit.offset, 100u) << t;
    }
    IndexTestLookup at = IndexTestFind(index, 1, 5000, false);
    EXPECT_EQ(at.time, 5000u);
    EXPECT_EQ(at.offset, 900u);

    ASSERT_EQ(index.SetIndexEntry(2, 3000, 700), QZR_OK);
    for (uint32_t t : {0u, 1500u, 2999u, 3000u}) {
        IndexTestLookup hit = IndexTestFind(index, 2, t, false);
        EXPECT_TRUE(hit.found) << t;
        EXPECT_EQ(hit.offset, 700u) << t;
    }
    // An entry within an interval lands in the slot at the interval's end.
    ASSERT_EQ(index.SetIndexEntry(2, 4200, 800), QZR_OK);
    ASSERT_EQ(index.SetIndexEntry(2, 8000, 900), QZR_OK);
    EXPECT_EQ(IndexTestFind(index, 2, 4900, false).offset, 700u);
    EXPECT_EQ(IndexTestFind(index, 2, 5000, false).time, 4200u);
    EXPECT_EQ(IndexTestFind(index, 2, 7999, false).time, 4200u);
    EXPECT_EQ(index.SetIndexEntry(2, 10001, 800), QZR_FAIL);
    EXPECT_EQ(index.SetIndexEntry(3, 100, 800), QZR_FAIL);
}

TEST(AsfIndex, NearestAndExactLookupsBeyondTheLatestEntry)
{
    CQZASFIndex index;
    ASSERT_EQ(index.Init(2, kIndexTestStreams, 10000, 0, 100, nullptr), QZR_OK);
    ASSERT_EQ(index.SetIndexEntry(1, 2000, 400), QZR_OK);
    EXPECT_FALSE(IndexTestFind(index, 1, 6000, false).found);
    IndexTestLookup nearest = IndexTestFind(index, 1, 6000, true);
    EXPECT_TRUE(nearest.found);
    EXPECT_EQ(nearest.time, 2000u);
    EXPECT_EQ(nearest.offset, 400u);
    // A stream without entries answers nothing either way.
    EXPECT_FALSE(IndexTestFind(index, 2, 0, false).found);
    EXPECT_FALSE(IndexTestFind(index, 2, 6000, true).found);
    EXPECT_FALSE(IndexTestFind(index, 0, 0, true).found);
    uint64_t offset = 1000;
    EXPECT_FALSE(index.LookupPreviousFileOffset(2, 6000, offset));

    ASSERT_EQ(index.SetIndexEntry(1, 4000, 600), QZR_OK);
    ASSERT_EQ(index.SetIndexEntry(1, 6000, 800), QZR_OK);
    offset = 800;
    ASSERT_TRUE(index.LookupPreviousFileOffset(1, 6000, offset));
    EXPECT_EQ(offset, 600u);
    ASSERT_TRUE(index.LookupPreviousFileOffset(1, 6000, offset));
    EXPECT_EQ(offset, 400u);
    // Slot 0 is not looked at.
    EXPECT_FALSE(index.LookupPreviousFileOffset(1, 6000, offset));
    EXPECT_EQ(offset, 400u);
    ASSERT_TRUE(index.LookupPreviousFileOffset(1, 9000, offset));
    EXPECT_EQ(offset, 800u);
}

TEST(AsfIndex, PacketsAddAudioPayloadsAndVideoKeyFramesOnly)
{
    CQZASFIndex index;
    ASSERT_EQ(index.Init(2, kIndexTestStreams, 10000, 0, 100, nullptr), QZR_OK);
    ASSERT_EQ(index.SetWMStreamType(1, QZ_ASF_Stream_Video), QZR_OK);
    ASSERT_EQ(index.SetWMStreamType(2, QZ_ASF_Stream_Audio), QZR_OK);
    EXPECT_EQ(index.SetWMStreamType(0, QZ_ASF_Stream_Audio), QZR_FAIL);
    auto feed = [&](std::vector<AsfPayloadPlan> payloads, uint64_t offset, uint32_t sendTime = 9000) {
        AsfPacketPlan plan;
        plan.multiple = true;
        plan.sendTime = sendTime;
        plan.payloads = std::move(payloads);
        CQZASFPacket packet(0, 0, 0, offset);
        AsfTestRef<IQZBuffer> buffer(AsfTestBuffer(AsfPacket(plan)));
        EXPECT_EQ(packet.Parse(buffer.Get()), QZR_OK);
        return index.AddASFPacketToIndex(&packet);
    };
    AsfPayloadPlan delta;
    delta.streamNumber = 1;
    delta.replicatedData = AsfReplicatedData(4, 1000);
    delta.data = {1, 2, 3, 4};
    AsfPayloadPlan keyTail = delta;
    keyTail.keyFrame = true;
    keyTail.offsetIntoMediaObject = 2;
    keyTail.replicatedData = AsfReplicatedData(6, 2000);
    AsfPayloadPlan sound = delta;
    sound.streamNumber = 2;
    sound.replicatedData = AsfReplicatedData(4, 3000);
    ASSERT_EQ(feed({delta, keyTail, sound}, 500), QZR_OK);
    EXPECT_FALSE(IndexTestFind(index, 1, 5000, true).found);
    EXPECT_EQ(IndexTestFind(index, 2, 3000, false).offset, 500u);

    AsfPayloadPlan key = delta;
    key.keyFrame = true;
    key.replicatedData = AsfReplicatedData(4, 4000);
    ASSERT_EQ(feed({key}, 1500), QZR_OK);
    IndexTestLookup hit = IndexTestFind(index, 1, 4000, false);
    EXPECT_TRUE(hit.found);
    EXPECT_EQ(hit.offset, 1500u);
    // Without replicated data the send time counts, here past the duration.
    AsfPayloadPlan untimed = sound;
    untimed.replicatedData.clear();
    ASSERT_EQ(feed({untimed}, 2500), QZR_OK);
    EXPECT_EQ(IndexTestFind(index, 2, 9000, false).offset, 2500u);
    EXPECT_EQ(feed({untimed}, 2600, 10001), QZR_FAIL);
    AsfPayloadPlan stray = sound;
    stray.streamNumber = 5;
    EXPECT_EQ(feed({stray}, 2500), QZR_CORRUPT_FILE);
}

TEST(AsfIndex, ImportsSimpleIndexAndIndexObjects)
{
    const uint64_t ullDataStart = 5000;
    CQZASFIndex index;
    ASSERT_EQ(index.Init(2, kIndexTestStreams, 20000, 0, ullDataStart, nullptr), QZR_OK);
    // Entries of 1 s; packet 2,000,000 of 3200 bytes lies past 4 GiB.
    AsfTestObject simple(AsfObject(asfguid::kSimpleIndex,
                                   AsfSimpleIndexBody(10000000, 2, {{0, 1}, {3, 1}, {7, 1}, {2000000, 1}})));
    ASSERT_EQ(simple.unpacked, QZR_OK);
    ASSERT_EQ(index.ImportSimpleIndexObject(simple.As<CQZASFTopLevelSimpleIndexObject>(), 1, 3200), QZR_OK);
    EXPECT_EQ(IndexTestFind(index, 1, 0, false).offset, ullDataStart);
    IndexTestLookup second = IndexTestFind(index, 1, 1500, false);
    EXPECT_EQ(second.time, 999u);
    EXPECT_EQ(second.offset, ullDataStart + 3 * 3200);
    IndexTestLookup third = IndexTestFind(index, 1, 2999, false);
    EXPECT_EQ(third.time, 1999u);
    EXPECT_EQ(third.offset, ullDataStart + 7 * 3200);
    EXPECT_FALSE(IndexTestFind(index, 1, 3000, false).found);
    EXPECT_EQ(IndexTestFind(index, 1, 3000, true).offset, ullDataStart + 2000000ull * 3200);
    EXPECT_GT(ullDataStart + 2000000ull * 3200, 0xFFFFFFFFull);
    EXPECT_EQ(index.ImportSimpleIndexObject(nullptr, 1, 3200), QZR_FAIL);
    EXPECT_EQ(index.ImportSimpleIndexObject(simple.As<CQZASFTopLevelSimpleIndexObject>(), 0, 3200), QZR_FAIL);
    EXPECT_EQ(index.ImportSimpleIndexObject(simple.As<CQZASFTopLevelSimpleIndexObject>(), 1, 0), QZR_FAIL);

    // Entries of 2 s. Stream 2 is indexed by nearest past cleanpoint; stream 1's specifier is of
    // another type and adds nothing.
    AsfIndexBlockPlan first;
    first.positions = {0, 100};
    first.offsets = {{1, 10}, {2, 0xFFFFFFFF}, {3, 30}};
    AsfIndexBlockPlan next;
    next.positions = {0, 200000};
    next.offsets = {{4, 40}};
    AsfTestObject indexObject(AsfObject(asfguid::kIndex, AsfIndexBody(2000, {{1, 1}, {2, 3}}, {first, next})));
    ASSERT_EQ(indexObject.unpacked, QZR_OK);
    ASSERT_EQ(index.ImportIndexObject(indexObject.As<CQZASFTopLevelIndexObject>()), QZR_OK);
    EXPECT_EQ(IndexTestFind(index, 2, 0, false).offset, ullDataStart + 110);
    EXPECT_EQ(IndexTestFind(index, 2, 3999, false).offset, ullDataStart + 110);
    IndexTestLookup third2 = IndexTestFind(index, 2, 4000, false);
    EXPECT_EQ(third2.time, 3999u);
    EXPECT_EQ(third2.offset, ullDataStart + 130);
    IndexTestLookup last = IndexTestFind(index, 2, 9000, true);
    EXPECT_EQ(last.time, 5999u);
    EXPECT_EQ(last.offset, ullDataStart + 200040);
    EXPECT_EQ(IndexTestFind(index, 1, 1500, false).offset, ullDataStart + 3 * 3200);

    AsfTestObject media(AsfObject(asfguid::kMediaObjectIndex, AsfIndexBody(2000, {{2, 3}}, {next})));
    EXPECT_EQ(index.ImportIndexObject(media.As<CQZASFTopLevelIndexObject>()), QZR_FAIL);
    AsfTestObject empty(AsfObject(asfguid::kIndex, AsfIndexBody(2000, {{2, 3}}, {})));
    EXPECT_EQ(index.ImportIndexObject(empty.As<CQZASFTopLevelIndexObject>()), QZR_FAIL);
    EXPECT_EQ(index.ImportIndexObject(nullptr), QZR_FAIL);
}

}  // namespace
