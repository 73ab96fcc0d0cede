/*
 * Checks the statistics both through their public fields and as the text a registry reader would
 * see. The fixture starts a renderer and registers its statistics under Stream0; tests then change
 * the counters by hand and call SyncStats with made-up ticks. Those ticks do not affect the rates,
 * which depend on lastDisplayedTime.
 */
#include "framework/video/video_statistics.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::VideoRendererHarness;

class VideoStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(rig.Start(), QZR_OK);
        registryId = rig.Context()->Registry()->AddComp("Stream0");
        ASSERT_EQ(rig.Renderer()->InitializeStatistics(registryId), QZR_OK);
        stats = rig.Renderer()->Statistics();
    }
    std::string Entry(const char* name)
    {
        IQZBuffer* buffer = nullptr;
        const std::string full = std::string("Stream0.") + name;
        QZClientRegistry* registry = rig.Context()->Registry();
        if (registry->GetStrByName(full.c_str(), buffer) == QZR_OK) {
            std::string text(reinterpret_cast<const char*>(buffer->GetBuffer()));
            buffer->Release();
            return text;
        }
        int32_t value = 0;
        if (registry->GetIntByName(full.c_str(), value) == QZR_OK)
            return std::to_string(value);
        return "<none>";
    }

    VideoRendererHarness rig;
    uint32_t registryId = 0;
    // Borrowed from the renderer, so it is valid only while the harness keeps that renderer.
    CVideoStatistics* stats = nullptr;
};

TEST_F(VideoStatisticsTest, InitialEntries)
{
    EXPECT_EQ(Entry("Name"), "Basic Video");
    EXPECT_EQ(Entry("CodecName"), "Basic Video");
    EXPECT_EQ(Entry("CurrentFrameRate"), "0.0");
    EXPECT_EQ(Entry("FramesDisplayed"), "100.0");
    EXPECT_EQ(Entry("FramesUpsampled"), "0.0");
    EXPECT_EQ(Entry("Corvanta"), "FALSE");
    EXPECT_EQ(Entry("VideoSurfaceMode"), "1");
    EXPECT_EQ(Entry("FramesDropped"), "0");
    EXPECT_EQ(Entry("ImageWidth"), "0");
}

TEST_F(VideoStatisticsTest, RatesBetweenTwoSnapshots)
{
    stats->SyncStats(5000);
    rig.Renderer()->UpdateStatistics();
    // One snapshot is not enough for rates: the entries keep their start values.
    EXPECT_EQ(Entry("CurrentFrameRate"), "0.0");
    EXPECT_EQ(Entry("FramesDisplayed"), "100.0");

    stats->framesDisplayed += 30;
    stats->framesDropped += 2;
    stats->lastDisplayedTime = stats->lastDisplayedTime + 1000;
    stats->framesToDecoder += 30;
    stats->framesDecoded += 33;
    stats->SyncStats(6000);
    rig.Renderer()->UpdateStatistics();
    // 30 frames over 1000 ms give 30.0. 30 of 32 frames displayed is 93.75, shown as 93.8, and 3
    // extra frames among 33 decoded is 9.09, shown as 9.1. The last two entries are plain totals.
    EXPECT_EQ(Entry("CurrentFrameRate"), "30.0");
    EXPECT_EQ(Entry("FramesDisplayed"), "93.8");
    EXPECT_EQ(Entry("FramesUpsampled"), "9.1");
    EXPECT_EQ(Entry("FramesDropped"), "2");
    EXPECT_EQ(Entry("FramesDecoded"), "33");
}

TEST_F(VideoStatisticsTest, RegistryIdZeroWritesNothing)
{
    stats->SyncStats(1000);
    stats->framesDropped += 5;
    stats->SyncStats(2000);
    ASSERT_TRUE(stats->ratesReady);
    EXPECT_EQ(stats->DisplayStats(0), QZR_OK);
    // The flag must survive the call with id 0, or these rates would be lost to the next real one.
    EXPECT_TRUE(stats->ratesReady);
    EXPECT_EQ(Entry("FramesDropped"), "0");
}

TEST_F(VideoStatisticsTest, TheHistoryRingKeepsTheOldestOfThreeSnapshots)
{
    stats->SyncStats(1000);
    stats->framesDisplayed += 10;
    stats->lastDisplayedTime = 1000;
    stats->SyncStats(2000);
    stats->framesDisplayed += 30;
    stats->lastDisplayedTime = 2000;
    // The third snapshot is compared with the first before the ring drops it, so the first is out
    // of reach only from the fourth sync on.
    stats->SyncStats(3000);
    // Against the first snapshot: 40 frames over 2000 ms.
    EXPECT_DOUBLE_EQ(stats->frameRate, 20.0);
    stats->framesDisplayed += 20;
    stats->lastDisplayedTime = 3000;
    stats->SyncStats(4000);
    // The first snapshot has gone: 50 frames over 2000 ms.
    EXPECT_DOUBLE_EQ(stats->frameRate, 25.0);
    stats->ClearHistory();
    // ClearHistory leaves the last rate at 25.0, so it is zeroed by hand; it then stays 0 because
    // a single snapshot computes nothing.
    stats->frameRate = 0;
    stats->SyncStats(5000);
    EXPECT_DOUBLE_EQ(stats->frameRate, 0.0);
}

}  // namespace
