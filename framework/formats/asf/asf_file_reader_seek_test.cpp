// Seeks through index objects read when the seek needs them: index offsets beyond 4 GiB are used,
// a seek that lands late steps back once, and a failed seek to the data ends the streams.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "framework/formats/asf/asf_reader_test_fakes.h"

namespace {

constexpr uint32_t kSeekTestPacketSize = 1024;

// One video object per data packet, object i at 100 i ms, key frames where asked.
AsfPacketPlan SeekTestPacket(uint32_t object, bool key)
{
    AsfPayloadPlan payload;
    payload.streamNumber = 1;
    payload.keyFrame = key;
    payload.mediaObjectNumber = object;
    payload.replicatedData = AsfReplicatedData(80, 100 * object);
    payload.data = AsfByteVector(80, uint8_t(object));
    AsfPacketPlan packet;
    packet.payloads = {payload};
    packet.packetSize = kSeekTestPacketSize;
    return packet;
}

AsfFilePlan SeekTestPlan()
{
    AsfFilePlan plan;
    plan.packetSize = kSeekTestPacketSize;
    plan.playDurationMs = 2000;
    plan.streams = {{asfguid::kVideoMedia, 1, AsfVideoTypeSpecific(160, 120, "WMV2")}};
    return plan;
}

class AsfReaderIndexSeekTest : public ::testing::TestWithParam<bool> {};

TEST_P(AsfReaderIndexSeekTest, AnIndexOffsetBeyondFourGiBIsUsed)
{
    AsfFilePlan plan = SeekTestPlan();
    for (uint32_t i = 0; i < 10; ++i)
        plan.packets.push_back(SeekTestPacket(i, i % 5 == 0));
    AsfByteVector head = AsfFile(plan);
    const uint64_t dataStart = AsfFileDataStart(plan);
    // The Data Object reaches past 4 GiB: packets 0-9 at its start, packets K to K + 9 at its end.
    const uint64_t K = (9ull << 29) / kSeekTestPacketSize;
    const uint64_t total = K + 10;
    const size_t dataObject = size_t(dataStart - 50);
    for (int b = 0; b < 8; ++b) {
        head[dataObject + 16 + b] = uint8_t((50 + total * kSeekTestPacketSize) >> (8 * b));
        head[dataObject + 40 + b] = uint8_t(total >> (8 * b));
    }
    AsfBytes tail;
    for (uint32_t i = 0; i < 10; ++i)
        tail.Raw(AsfPacket(SeekTestPacket(10 + i, i % 5 == 0)));
    tail.Raw(AsfObject(asfguid::kSimpleIndex,
                       AsfSimpleIndexBody(5000000, 1, {{0, 1}, {5, 1}, {uint32_t(K), 1}, {uint32_t(K + 5), 1}})));
    auto* pFile = new AsfReaderTestFile(head, tail.Bytes(), dataStart + K * kSeekTestPacketSize);
    AsfReaderTestRun run(pFile, GetParam());
    ASSERT_EQ(run.Headers(), QZR_OK);
    EXPECT_EQ(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "NonSeekable"), 0u);
    run.m_pReader->Seek(1000);
    run.m_pFile->Pump();
    ASSERT_EQ(run.m_pResponse->m_seekDone, std::vector<QZRESULT>{QZR_OK});
    EXPECT_EQ(run.m_pFile->m_seeks.back(), dataStart + K * kSeekTestPacketSize);
    run.Play();
    ASSERT_EQ(run.m_pResponse->m_packets.size(), 10u);
    EXPECT_EQ(run.m_pResponse->m_packets.front().time, 1000u);
    EXPECT_EQ(run.m_pResponse->m_packets.back().time, 1900u);
    EXPECT_EQ(run.m_pResponse->m_streamDone, std::vector<uint16_t>{0});
}

TEST_P(AsfReaderIndexSeekTest, ASeekThatLandsLateStepsBackOnceToAnEarlierIndexedPacket)
{
    // 6 s, a key frame every 500 ms; the Simple Index entry for 3 s points at the key frame of
    // 3.5 s, so the first packet after the seek comes late and the reader steps back to the entry
    // of 2 s, then drops what lies before the target.
    AsfFilePlan plan = SeekTestPlan();
    plan.playDurationMs = 6000;
    for (uint32_t i = 0; i < 60; ++i)
        plan.packets.push_back(SeekTestPacket(i, i % 5 == 0));
    plan.trailingObjects = {AsfObject(
        asfguid::kSimpleIndex, AsfSimpleIndexBody(10000000, 1, {{0, 1}, {10, 1}, {20, 1}, {35, 1}, {40, 1}, {50, 1}}))};
    const uint64_t dataStart = AsfFileDataStart(plan);
    AsfReaderTestRun run(AsfFile(plan), GetParam());
    ASSERT_EQ(run.Headers(), QZR_OK);
    const size_t seeksBefore = run.m_pFile->m_seeks.size();
    run.m_pReader->Seek(3000);
    run.m_pFile->Pump();
    ASSERT_EQ(run.m_pResponse->m_seekDone, std::vector<QZRESULT>{QZR_OK});
    run.Play();
    const std::vector<uint64_t> seeks(run.m_pFile->m_seeks.begin() + std::ptrdiff_t(seeksBefore),
                                      run.m_pFile->m_seeks.end());
    // Past the data: the Simple Index Object read at seek time.
    EXPECT_EQ(seeks, (std::vector<uint64_t>{dataStart + 60 * kSeekTestPacketSize, dataStart + 35 * kSeekTestPacketSize,
                                            dataStart + 20 * kSeekTestPacketSize}));
    EXPECT_EQ(run.m_pResponse->m_seekDone, std::vector<QZRESULT>{QZR_OK});
    ASSERT_EQ(run.m_pResponse->m_packets.size(), 30u);
    for (size_t i = 0; i < run.m_pResponse->m_packets.size(); ++i)
        EXPECT_EQ(run.m_pResponse->m_packets[i].time, 3000u + 100u * i);
    EXPECT_EQ(run.m_pResponse->m_streamDone, std::vector<uint16_t>{0});
}

TEST_P(AsfReaderIndexSeekTest, AFailedSeekToTheDataEndsTheStreamsInsteadOfReadingElsewhere)
{
    // A single audio stream: seekable without an index.
    AsfFilePlan plan = SeekTestPlan();
    plan.streams = {{asfguid::kAudioMedia, 1, AsfWaveFormat(0x161, 2, 44100, 16000, 1487, 16, AsfByteVector(10, 0))}};
    for (uint32_t i = 0; i < 4; ++i)
        plan.packets.push_back(SeekTestPacket(i, true));
    AsfReaderTestRun run(AsfFile(plan), GetParam());
    // The check, the header walk, the index probe, then the seek back to the data.
    run.m_pFile->m_ulFailingSeek = 4;
    ASSERT_EQ(run.Headers(), QZR_OK);
    const size_t readsBefore = run.m_pFile->m_reads.size();
    run.Play();
    EXPECT_TRUE(run.m_pResponse->m_packets.empty());
    EXPECT_EQ(run.m_pResponse->m_streamDone, std::vector<uint16_t>{0});
    EXPECT_EQ(run.m_pFile->m_reads.size(), readsBefore);
    // A seek that succeeds brings the data back.
    run.m_pReader->Seek(0);
    run.m_pFile->Pump();
    run.Play();
    EXPECT_EQ(run.m_pResponse->m_packets.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Completions, AsfReaderIndexSeekTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Deferred" : "Immediate"; });

}  // namespace
