// Backwards play: stepwise reading into the reversal queues, re-stamping backwards, a
// consumer seek during a step, and a format that plays backwards by itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/velocity_proxy_test_fixture.h"

namespace {

using namespace engine_test;

// Key frames every 500 ms from 0 to 24500.
FormatScript KeyFramesEvery500(bool bDeferSeekDone = false)
{
    FormatScript script;
    script.streams = {VideoStream(0)};
    script.packets = VideoPackets(0, 25000, 500, 1);
    script.bDeferSeekDone = bDeferSeekDone;
    return script;
}

std::vector<uint32_t> Descending(uint32_t ulFrom, uint32_t ulTo, uint32_t ulStep)
{
    std::vector<uint32_t> times;
    for (uint32_t t = ulFrom;; t -= ulStep) {
        times.push_back(t);
        if (t < ulTo + ulStep)
            break;
    }
    return times;
}

std::vector<std::string> Seeks(const FakeFileFormat& format)
{
    std::vector<std::string> seeks;
    for (const std::string& entry : format.log) {
        if (entry.rfind("Seek ", 0) == 0)
            seeks.push_back(entry);
    }
    return seeks;
}

TEST_F(VelocityProxyTest, ReverseFromTwentySecondsStepsBackToTheStartAndStalls)
{
    SetUpProxy(KeyFramesEvery500(), false);
    m_pProxy->SetVelocity(-100, true, false);
    ASSERT_EQ(m_pProxy->Seek(20000), QZR_OK);
    EXPECT_EQ(m_pResponse->Count("SeekDone"), 1);

    // The first request reads the step 5000 up to 20000 and hands out its latest packet.
    EXPECT_EQ(Pull(0, 1), (std::vector<uint32_t>{19500}));
    const CORE_CQZStreamInfo* record = m_pProxy->Record(0);
    EXPECT_EQ(record->ulStepStart, 5000u);
    EXPECT_EQ(record->ulStepEnd, 20000u);
    EXPECT_EQ(record->reversalQueue.size(), 29u);
    EXPECT_EQ(Pull(0, 29), Descending(19000, 5000, 500));

    // Then the step from 0 up to the previous step's first packet, then one that brings nothing.
    EXPECT_EQ(Pull(0), Descending(4500, 0, 500));
    EXPECT_EQ(Seeks(*m_pFormat), (std::vector<std::string>{"Seek 20000", "Seek 5000", "Seek 0", "Seek 0"}));
    EXPECT_EQ(m_pProxy->GetPacket(0), QZR_UNEXPECTED);
    EXPECT_EQ(m_pResponse->Count("SeekDone"), 1);
    EXPECT_EQ(m_pResponse->Count("StreamDone"), 0);
}

// The first step runs into the end of the file before any packet at or after the seek time:
// the end closes the step instead of reaching the consumer.
TEST_F(VelocityProxyTest, ReverseFromTheEndOfTheFileStartsWithTheLastPacket)
{
    SetUpProxy(KeyFramesEvery500(), false);
    m_pProxy->SetVelocity(-100, true, false);
    m_pProxy->Seek(30000);
    EXPECT_EQ(Pull(0, 3), (std::vector<uint32_t>{24500, 24000, 23500}));
    EXPECT_EQ(Seeks(*m_pFormat), (std::vector<std::string>{"Seek 30000", "Seek 15000"}));
    EXPECT_EQ(m_pResponse->Count("StreamDone"), 0);
    // Forwards again, the end reaches the consumer.
    m_pProxy->SetVelocity(100, false, false);
    m_pProxy->Seek(24000);
    EXPECT_EQ(Pull(0), (std::vector<uint32_t>{24000, 24500}));
    EXPECT_EQ(m_pResponse->Count("StreamDone"), 1);
}

// Key frames every 500 ms, delta frames between; at -200 % the interval is 1000 ms.
TEST_F(VelocityProxyTest, BackwardKeyFramesAreThinnedAndReStampedPlainAndRTP)
{
    for (const bool rtp : {false, true}) {
        SCOPED_TRACE(rtp ? "RTP" : "plain");
        TearDownProxy();
        FormatScript script;
        script.streams = {VideoStream(0)};
        script.packets = VideoPackets(0, 10500, 100, 5, rtp);
        SetUpProxy(std::move(script));
        m_pContext->Regulator()->forwards = false;
        m_pProxy->SetVelocity(-200, true, false);
        m_pProxy->Seek(10000);

        // The first key frame is anchored at the seek time; then one per 1000 ms going down.
        EXPECT_EQ(Pull(0), Descending(10000, 0, 1000));
        ASSERT_GE(m_pContext->Regulator()->anchors.size(), 2u);
        EXPECT_EQ(m_pContext->Regulator()->anchors[0], (std::pair<uint32_t, uint32_t>{9500, 10000}));
        EXPECT_EQ(m_pContext->Regulator()->anchors[1], (std::pair<uint32_t, uint32_t>{9000, 9000}));
        EXPECT_EQ(m_pResponse->packets[0].ulRTPTime, rtp ? 18000u : 0u);
        EXPECT_EQ(m_pResponse->packets[1].ulRTPTime, rtp ? 9000u * 90 : 0u);
    }
}

TEST_F(VelocityProxyTest, ConsumerSeekDuringAStepDropsTheStepsSeekDone)
{
    SetUpProxy(KeyFramesEvery500(true), false);
    m_pProxy->SetVelocity(-100, true, false);
    m_pProxy->Seek(20000);
    ASSERT_TRUE(m_pFormat->CompleteSeek());
    ASSERT_EQ(m_pResponse->Count("SeekDone"), 1);

    // A step to 5000 is under way when the consumer seeks to 10000.
    EXPECT_EQ(m_pProxy->GetPacket(0), QZR_OK);
    EXPECT_EQ(m_pProxy->Seek(10000), QZR_OK);
    EXPECT_EQ(m_pFormat->PendingSeekDones(), 2);
    const int calls = m_pFormat->getPacketCalls;
    ASSERT_TRUE(m_pFormat->CompleteSeek());
    EXPECT_EQ(m_pResponse->Count("SeekDone"), 1);
    EXPECT_EQ(m_pFormat->getPacketCalls, calls);
    ASSERT_TRUE(m_pFormat->CompleteSeek());
    EXPECT_EQ(m_pResponse->Count("SeekDone"), 2);
    EXPECT_TRUE(m_pResponse->packets.empty());

    // Playing back from 10000: a step from 0, latest packet first.
    EXPECT_EQ(m_pProxy->GetPacket(0), QZR_OK);
    EXPECT_EQ(Seeks(*m_pFormat).back(), "Seek 0");
    ASSERT_TRUE(m_pFormat->CompleteSeek());
    EXPECT_EQ(m_pResponse->Times(), (std::vector<uint32_t>{9500}));
    EXPECT_EQ(m_pResponse->Count("SeekDone"), 2);
}

TEST_F(VelocityProxyTest, FormatThatPlaysBackwardsIsReadStraight)
{
    FormatScript script = KeyFramesEvery500();
    script.bOwnVelocity = true;
    script.bPlaysBackwards = true;
    SetUpProxy(std::move(script), false);
    IQZPlaybackVelocityCaps* caps = nullptr;
    EXPECT_EQ(m_pProxy->QueryVelocityCaps(caps), QZR_NOTIMPL);
    m_pProxy->SetVelocity(-100, true, false);
    m_pProxy->Seek(5000);
    EXPECT_EQ(Pull(0), Descending(5000, 0, 500));
    EXPECT_EQ(Seeks(*m_pFormat), (std::vector<std::string>{"Seek 5000"}));
    EXPECT_EQ(m_pResponse->Count("StreamDone"), 1);
}

TEST_F(VelocityProxyTest, SecondRequestWhileOneIsOutstandingIsRefused)
{
    SetUpProxy(KeyFramesEvery500(true), false);
    m_pProxy->SetVelocity(-100, true, false);
    m_pProxy->Seek(20000);
    m_pFormat->CompleteSeek();
    EXPECT_EQ(m_pProxy->GetPacket(0), QZR_OK);
    EXPECT_EQ(m_pProxy->GetPacket(0), QZR_UNEXPECTED);
    m_pFormat->CompleteSeek();
    EXPECT_EQ(m_pResponse->Times(), (std::vector<uint32_t>{19500}));
}

} // namespace
