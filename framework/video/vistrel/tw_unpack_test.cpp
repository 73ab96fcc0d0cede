#include "framework/video/vistrel/tw_unpack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>

#include "framework/video/vistrel/vistrel_test_fixtures.h"
#include "tests/support/vistrel_packets.h"

namespace {

struct ReadFrame {
    VistrelBytes bytes;
    uint32_t timestamp = 0;
    uint16_t sequence = 0;
    uint16_t flags = 0;
    std::vector<QZCODEC_SEGMENT> segments;
};

VistrelBytes Ramp(size_t size, uint8_t start = 0)
{
    VistrelBytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

class UnpackRig {
public:
    UnpackRig()
    {
        packetAllocator->AddRef();
        frameAllocator->AddRef();
        allocatorProps request{64, 4};
        allocatorProps actual{};
        frameAllocator->SetProperties(&request, &actual);
        unpack.SetParam(kTWParamPacketAllocator, packetAllocator);
        unpack.SetParam(kTWParamFrameAllocator, frameAllocator);
    }
    ~UnpackRig()
    {
        packetAllocator->Release();
        frameAllocator->Release();
    }

    QZRESULT Write(const VistrelBytes& bytes, uint32_t time, uint16_t flags = 0)
    {
        IQZBuffer* buffer = fixtures.Buffer(bytes);
        QZPACKET_DATA packet;
        packet.length = uint32_t(bytes.size());
        packet.data = packetAllocator->AddBuffer(buffer);
        packet.timestamp = time;
        packet.flags = flags;
        buffer->Release();
        return unpack.Write(packet);
    }

    std::vector<ReadFrame> ReadAll()
    {
        std::vector<ReadFrame> frames;
        QZCODEC_DATA* record = nullptr;
        while (unpack.Read(record, 0, false) == QZR_OK) {
            ReadFrame frame;
            frame.bytes.assign(record->data, record->data + record->length);
            frame.timestamp = record->timestamp;
            frame.sequence = record->sequence;
            frame.flags = record->flags;
            frame.segments.assign(record->segments, record->segments + record->segmentCount);
            frames.push_back(frame);
            frameAllocator->ReleasePacketPtr(record->data);
            EXPECT_EQ(unpack.SetParam(kTWParamFreeFrame, record), 0u);
        }
        return frames;
    }

    // Nothing lent out but what the reassembler still holds.
    bool NothingOutstanding() const
    {
        return OutstandingBlocks(*frameAllocator) == 0 && ReferenceCount(packetAllocator) == 2;
    }

    VistrelTestContext fixtures;
    CQZBufferMemoryAllocator* packetAllocator = new CQZBufferMemoryAllocator(fixtures.context, false);
    CQZMemoryAllocator* frameAllocator = new CQZMemoryAllocator(fixtures.context, false, false, 0, 0);
    CTWUnPack unpack;
};

struct ArrivalCase {
    const char* name;
    std::function<void(UnpackRig&)> write;
    std::function<void(const std::vector<ReadFrame>&)> check;
};

class UnpackArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(UnpackArrivalTest, GivesTheFrames)
{
    {
        UnpackRig rig;
        GetParam().write(rig);
        GetParam().check(rig.ReadAll());
        // Only a frame still open holds frame memory.
        EXPECT_EQ(OutstandingBlocks(*rig.frameAllocator), rig.unpack.HasOpenFrame() ? 1u : 0u);
    }
}

const VistrelBytes kFrame = Ramp(90, 1);
const std::vector<VistrelBytes> kPieces = VistrelSplitFrame(kFrame, 3, 4, false);
const std::vector<VistrelBytes> kWholePieces = VistrelSplitFrame(kFrame, 3, 4, true);

INSTANTIATE_TEST_SUITE_P(
    Orders, UnpackArrivalTest,
    ::testing::Values(
        ArrivalCase{"SplitOutOfOrder",
                    [](UnpackRig& rig) {
                        for (int k : {0, 2, 1}) {
                            EXPECT_EQ(rig.Write(kPieces[k], 100), 0);
                        }
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 1u);
                        EXPECT_EQ(frames[0].bytes, kFrame);
                        ASSERT_EQ(frames[0].segments.size(), 3u);
                        for (uint32_t k = 0; k < 3; ++k) {
                            EXPECT_EQ(frames[0].segments[k].isValid, 1u);
                            EXPECT_EQ(frames[0].segments[k].offset, 30 * k);
                        }
                    }},
        ArrivalCase{"MissingMiddlePiecePassesMarked",
                    [](UnpackRig& rig) {
                        rig.Write(kPieces[0], 100);
                        rig.Write(kPieces[2], 100);
                        rig.Write(VistrelWholePacket(5, {7, 7}), 133);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 2u);
                        ASSERT_EQ(frames[0].segments.size(), 3u);
                        EXPECT_EQ(frames[0].segments[1].isValid, 0u);
                        EXPECT_EQ(frames[0].segments[1].offset, 30u);
                        EXPECT_EQ(frames[0].segments[2].offset, 60u);
                        EXPECT_EQ(frames[1].bytes, (VistrelBytes{7, 7}));
                        EXPECT_EQ(frames[1].timestamp, 133u);
                    }},
        ArrivalCase{"MissingPieceOfAWholeFrameDrops",
                    [](UnpackRig& rig) {
                        rig.Write(kWholePieces[0], 100);
                        rig.Write(kWholePieces[2], 100);
                        rig.Write(VistrelWholePacket(5, {7, 7}), 133);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 1u);
                        EXPECT_EQ(frames[0].timestamp, 133u);
                    }},
        ArrivalCase{"CompleteWholeFrameIsOneSegment",
                    [](UnpackRig& rig) {
                        for (const VistrelBytes& piece : kWholePieces) {
                            rig.Write(piece, 100);
                        }
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 1u);
                        ASSERT_EQ(frames[0].segments.size(), 1u);
                        EXPECT_EQ(frames[0].bytes, kFrame);
                    }},
        ArrivalCase{"DuplicatePieceClosesTheFrame",
                    [](UnpackRig& rig) {
                        rig.Write(kPieces[0], 100);
                        rig.Write(kPieces[0], 100);
                        rig.Write(kPieces[1], 100);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        // The first frame closes with one piece; the third packet opens another
                        // frame at the same time, kept because only one frame is ready.
                        ASSERT_EQ(frames.size(), 1u);
                        EXPECT_EQ(frames[0].segments[0].isValid, 1u);
                        EXPECT_EQ(frames[0].segments[1].isValid, 0u);
                    }},
        ArrivalCase{"PackedFramesResolveAgainstEachOther",
                    [](UnpackRig& rig) {
                        rig.Write(VistrelPackedPacket({{Ramp(100), 1000, 1}, {Ramp(200), 1040, 2}, {Ramp(50), 1070, 3}}),
                                  1000, kQZFrameKey);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 3u);
                        EXPECT_EQ(frames[0].bytes.size(), 100u);
                        EXPECT_EQ(frames[1].bytes.size(), 200u);
                        EXPECT_EQ(frames[2].bytes, Ramp(50));
                        EXPECT_EQ(frames[0].flags, kQZFrameKey);
                        EXPECT_EQ(frames[1].flags, 0);
                        EXPECT_EQ(frames[2].flags, 0);
                        EXPECT_EQ(frames[1].timestamp, 1040u);
                        EXPECT_EQ(frames[2].timestamp, 1070u);
                        EXPECT_EQ(frames[2].sequence, 2);
                    }},
        ArrivalCase{"OversizePackedFrameKeepsWhatIsThere",
                    [](UnpackRig& rig) {
                        rig.Write(VistrelPackedFrame(Ramp(40), 500, 0, false, 300), 500);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 1u);
                        EXPECT_EQ(frames[0].bytes, Ramp(40));
                    }},
        ArrivalCase{"SequenceNumbersCountModulo256",
                    [](UnpackRig& rig) {
                        rig.Write(VistrelWholePacket(250, {1}), 10);
                        rig.Write(VistrelWholePacket(252, {2}), 20);
                        rig.Write(VistrelWholePacket(3, {3}), 30);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 3u);
                        EXPECT_EQ(frames[0].sequence, 0);
                        EXPECT_EQ(frames[1].sequence, 2);
                        EXPECT_EQ(frames[2].sequence, 9);
                    }},
        ArrivalCase{"EqualTimeKeptBehindOneReadyFrame",
                    [](UnpackRig& rig) {
                        rig.Write(VistrelWholePacket(0, {1}), 10);
                        rig.Write(VistrelWholePacket(1, {2}), 10);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        // Both are ready, but the second is not after the first one handed out.
                        ASSERT_EQ(frames.size(), 1u);
                    }},
        ArrivalCase{"EqualTimeDroppedBehindTwoReadyFrames",
                    [](UnpackRig& rig) {
                        rig.Write(VistrelWholePacket(0, {1}), 5);
                        rig.Write(VistrelWholePacket(1, {2}), 10);
                        rig.Write(VistrelWholePacket(2, {3}), 10);
                        EXPECT_EQ(rig.unpack.ReadyCount(), 2u);
                    },
                    [](const std::vector<ReadFrame>& frames) { ASSERT_EQ(frames.size(), 2u); }},
        ArrivalCase{"LastPieceThenPackedFrames",
                    [](UnpackRig& rig) {
                        const std::vector<VistrelBytes> pieces = VistrelSplitFrame(kFrame, 2, 1, false);
                        rig.Write(pieces[0], 100, kQZFrameKey);
                        EXPECT_EQ(rig.Write(VistrelLastPieceThenFrames(kFrame, 2, 1, {{Ramp(10), 140, 2}}), 100,
                                            kQZFrameKey),
                                  0);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 2u);
                        EXPECT_EQ(frames[0].bytes, kFrame);
                        EXPECT_EQ(frames[1].bytes, Ramp(10));
                        EXPECT_EQ(frames[1].timestamp, 140u);
                        EXPECT_EQ(frames[1].flags, 0);
                    }},
        ArrivalCase{"AggregateWithTimeDeltas",
                    [](UnpackRig& rig) {
                        rig.Write(VistrelAggregate({{VistrelWholePacket(0, {1, 2, 3, 4}), 5},
                                                    {VistrelWholePacket(1, {5}), 38}}),
                                  1000, kQZFrameKey);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 2u);
                        EXPECT_EQ(frames[0].bytes, (VistrelBytes{1, 2, 3, 4}));
                        EXPECT_EQ(frames[0].timestamp, 1005u);
                        EXPECT_EQ(frames[0].flags, kQZFrameKey);
                        EXPECT_EQ(frames[1].timestamp, 1038u);
                        EXPECT_EQ(frames[1].flags, 0);
                    }},
        ArrivalCase{"ANewTimeClosesTheOpenFrame",
                    [](UnpackRig& rig) {
                        const std::vector<VistrelBytes> next = VistrelSplitFrame(Ramp(20), 2, 1, false);
                        rig.Write(kPieces[0], 100);
                        // A new split frame closes the open one and is completed by its second piece.
                        rig.Write(next[0], 133);
                        rig.Write(next[1], 133);
                        rig.Write(VistrelWholePacket(2, {9}), 166);
                    },
                    [](const std::vector<ReadFrame>& frames) {
                        ASSERT_EQ(frames.size(), 3u);
                        EXPECT_EQ(frames[1].bytes, Ramp(20));
                        EXPECT_EQ(frames[2].timestamp, 166u);
                    }}),
    [](const auto& info) { return info.param.name; });

TEST(UnpackTest, DeliveryNeverGoesBackwardsInItsDirection)
{
    for (int32_t velocity : {100, -100}) {
        UnpackRig rig;
        rig.unpack.SetVelocity(velocity);
        rig.Write(VistrelWholePacket(0, {1}), 500);
        EXPECT_EQ(rig.ReadAll().size(), 1u);
        rig.Write(VistrelWholePacket(1, {2}), 480);
        EXPECT_EQ(rig.ReadAll().size(), velocity > 0 ? 0u : 1u) << velocity;
        rig.Write(VistrelWholePacket(2, {3}), 530);
        EXPECT_EQ(rig.ReadAll().size(), velocity > 0 ? 1u : 0u) << velocity;
        EXPECT_EQ(OutstandingBlocks(*rig.frameAllocator), 0u);
    }
}

TEST(UnpackTest, ParametersAndRefusals)
{
    UnpackRig rig;
    uint32_t badSize[3] = {8, QZFourCC("PKET"), 1};
    uint32_t badTag[3] = {12, QZFourCC("PKEX"), 1};
    uint32_t version4[3] = {12, QZFourCC("PKET"), 4};
    EXPECT_EQ(rig.unpack.SetParam(4, nullptr), kTWUnpackNotOffered);
    EXPECT_EQ(rig.unpack.SetParam(42, nullptr), kTWUnpackUnknownParam);
    EXPECT_EQ(rig.unpack.SetParam(kTWParamRelativeTimes, badSize), kTWUnpackBadRecord);
    EXPECT_EQ(rig.unpack.SetParam(kTWParamRelativeTimes, badTag), kTWUnpackBadRecord);
    EXPECT_EQ(rig.unpack.SetParam(kTWParamRelativeTimes, version4), kTWUnpackBadVersion);
    EXPECT_EQ(rig.Write(VistrelWholePacket(0, {1}), 10), QZRESULT(kTWUnpackBadVersion));
    EXPECT_EQ(rig.Write(VistrelWholePacket(0, {1}), 20), QZRESULT(kTWUnpackBadVersion));
    EXPECT_TRUE(rig.NothingOutstanding());

    CTWUnPack bare;
    QZPACKET_DATA packet;
    EXPECT_EQ(bare.Write(packet), QZRESULT(kTWUnpackNoPacketAllocator));
    bare.SetParam(kTWParamPacketAllocator, rig.packetAllocator);
    VistrelBytes bytes = VistrelWholePacket(0, {1});
    IQZBuffer* buffer = rig.fixtures.Buffer(bytes);
    packet.length = uint32_t(bytes.size());
    packet.data = rig.packetAllocator->AddBuffer(buffer);
    buffer->Release();
    EXPECT_EQ(bare.Write(packet), QZRESULT(kTWUnpackNoFrameAllocator));
}

TEST(UnpackTest, CorruptPacketsAreRefusedAndGiveEverythingBack)
{
    struct Row {
        const char* name;
        VistrelBytes bytes;
        QZRESULT result;
    } rows[] = {
        {"LastPieceThenNotPacked", [] {
             VistrelBytes b = VistrelLastPieceThenFrames(kFrame, 1, 0, {});
             b.insert(b.end(), {0x40, 0x01, 0x02});
             return b;
         }(), QZR_CORRUPT_FILE},
        {"PieceAboveTheCap", [] {
             VistrelPieceFields f;
             f.packetCount = 2;
             f.frameSize = 0x3FFFFFFF;
             return VistrelPieceHeader(f);
         }(), QZR_CORRUPT_FILE},
        {"AggregateOverrun", VistrelAggregate({{VistrelWholePacket(0, {1}), 0}, {VistrelWholePacket(1, {2}), 0, 90}}),
         QZR_CORRUPT_FILE},
        {"AggregateTruncatedField", VistrelBytes{0xE0, 0x40}, QZR_CORRUPT_FILE},
        {"TruncatedHeader", VistrelBytes{0xC0, 0x40}, QZR_CORRUPT_FILE},
        {"PieceLongerThanTheFrame", [] {
             VistrelPieceFields f;
             f.kind = 2;
             f.packetCount = 2;
             f.packetNumber = 2;
             f.frameSize = 4;
             f.offsetOrLength = 6;
             VistrelBytes b = VistrelPieceHeader(f);
             b.insert(b.end(), 6, 0x11);
             return b;
         }(), QZR_FAIL},
    };
    for (const Row& row : rows) {
        UnpackRig rig;
        EXPECT_EQ(rig.Write(row.bytes, 100), row.result) << row.name;
        // A later frame closes whatever is open; the stream goes on.
        EXPECT_EQ(rig.Write(VistrelWholePacket(9, {1}), 500), 0) << row.name;
        EXPECT_EQ(rig.ReadAll().back().timestamp, 500u) << row.name;
        EXPECT_TRUE(rig.NothingOutstanding()) << row.name;
    }
}

TEST(UnpackTest, KeyFrameCandidates)
{
    UnpackRig rig;
    const VistrelBytes packed = VistrelPackedFrame(Ramp(3), 0, 0);
    EXPECT_TRUE(rig.unpack.CouldBeFirstKeyFrame(packed.data(), uint32_t(packed.size()), 0));
    const VistrelBytes whole = VistrelWholePacket(0, {1});
    EXPECT_TRUE(rig.unpack.CouldBeFirstKeyFrame(whole.data(), uint32_t(whole.size()), 0));
    EXPECT_TRUE(rig.unpack.CouldBeFirstKeyFrame(kPieces[0].data(), uint32_t(kPieces[0].size()), 0));
    EXPECT_FALSE(rig.unpack.CouldBeFirstKeyFrame(kPieces[1].data(), uint32_t(kPieces[1].size()), 0));
    EXPECT_FALSE(rig.unpack.CouldBeFirstKeyFrame(nullptr, 0, 0));
}

TEST(UnpackTest, TimedReadSkipsToTheLatestKeyFrame)
{
    UnpackRig rig;
    rig.Write(VistrelWholePacket(0, {1}), 100, kQZFrameKey);
    rig.Write(VistrelWholePacket(1, {2}), 133);
    rig.Write(VistrelWholePacket(2, {3}), 166, kQZFrameKey);
    rig.Write(VistrelWholePacket(3, {4}), 200);
    QZCODEC_DATA* record = nullptr;
    EXPECT_EQ(rig.unpack.Read(record, 50, true), QZR_NO_DATA);
    ASSERT_EQ(rig.unpack.Read(record, 170, true), QZR_OK);
    EXPECT_EQ(record->timestamp, 166u);
    rig.frameAllocator->ReleasePacketPtr(record->data);
    rig.unpack.SetParam(kTWParamFreeFrame, record);
    EXPECT_EQ(rig.ReadAll().size(), 1u);
    EXPECT_EQ(OutstandingBlocks(*rig.frameAllocator), 0u);
}

TEST(UnpackTest, DestructionGivesBackOpenAndReadyMemory)
{
    UnpackRig rig;
    auto unpack = std::make_unique<CTWUnPack>();
    unpack->SetParam(kTWParamPacketAllocator, rig.packetAllocator);
    unpack->SetParam(kTWParamFrameAllocator, rig.frameAllocator);
    for (const auto& [bytes, time] : std::vector<std::pair<VistrelBytes, uint32_t>>{
             {VistrelWholePacket(0, {1}), 10}, {VistrelWholePacket(1, {2}), 20}, {kPieces[0], 100}}) {
        IQZBuffer* buffer = rig.fixtures.Buffer(bytes);
        QZPACKET_DATA packet;
        packet.length = uint32_t(bytes.size());
        packet.data = rig.packetAllocator->AddBuffer(buffer);
        packet.timestamp = time;
        buffer->Release();
        unpack->Write(packet);
    }
    EXPECT_EQ(OutstandingBlocks(*rig.frameAllocator), 3u);
    EXPECT_TRUE(unpack->HasOpenFrame());
    unpack.reset();
    EXPECT_TRUE(rig.NothingOutstanding());
}

}  // namespace
