#include "framework/sources/rtsp_statistics_report.h"

#include <gtest/gtest.h>

#include "framework/runtime/qz_buffer.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using engine_test::FakeMediaPlatform;

QZStreamReportFigures Audio()
{
    QZStreamReportFigures figures;
    figures.valid = true;
    figures.received = 500;
    figures.normal = 490;
    figures.lost = 3;
    figures.late = 2;
    figures.clipBandwidth = 64000;
    figures.averageBandwidth = 63000;
    figures.currentBandwidth = 65000;
    figures.highLatency = 120;
    figures.lowLatency = 20;
    figures.averageLatency = 70;
    figures.resendRequested = 4;
    figures.resendReceived = 1;
    figures.mimeType = "audio/L16";
    figures.codec = "PCM_16";
    return figures;
}

TEST(RTSPStatisticsReport, SectionsOneToThree)
{
    const std::vector<std::string> log = {"10|0|PAUSE|;", "20|5|Resume|;"};
    EXPECT_EQ(StatisticsSections123(7, Audio(), 2, 350, log),
              "Stat1:       500         10          3          0          2 PCM_16][Stat2:     64000      63000"
              "        120         20         70          4          1          2          0          1        350 "
              "PCM_16][Stat3:10|0|PAUSE|;20|5|Resume|;]");
    // No reference stream: only the log, without a leading separator.
    EXPECT_EQ(StatisticsSections123(7, std::nullopt, 2, 350, log), "Stat3:10|0|PAUSE|;20|5|Resume|;]");
    EXPECT_EQ(StatisticsSections123(3, std::nullopt, 2, 350, log), "");
    // A reference stream without valid statistics suppresses everything, the log included.
    QZStreamReportFigures invalid;
    EXPECT_EQ(StatisticsSections123(7, invalid, 2, 350, log), "");
    QZStreamReportFigures unnamed = Audio();
    unnamed.codec.clear();
    EXPECT_EQ(StatisticsSections123(2, unnamed, 0, 0, {}),
              "Stat2:     64000      63000        120         20         70          4          1          2          "
              "0          2          0 N/A]");
}

TEST(RTSPStatisticsReport, SectionFour)
{
    QZSessionReportFigures session;
    EXPECT_EQ(StatisticsSection4(0, {}, session), "[Stat4:0 0 4294967295 0|0|0| 0 0 0 0 0 0|0|0]");

    QZStreamReportFigures video = Audio();
    video.mimeType.clear();
    video.codec = "Vistrel_4";
    QZStreamReportFigures broken;
    session.transportMode = 2;
    session.fastStart = true;
    session.fastStartFigures[0] = 1500;
    session.fastStartFigures[1] = 3;
    session.timeToFirstData = 240;
    session.counter = 2;
    session.sourceTick = 10000;
    session.sessionOpenTick = 4000;
    session.delay = 1000;
    session.currentPlayTime = 800;
    session.rebufferTime = 55;
    session.live = true;
    session.latency[0] = 9;
    session.latency[1] = 8;
    session.latency[2] = 7;
    EXPECT_EQ(StatisticsSection4(3, {Audio(), broken, video}, session),
              "[Stat4:3 audio/L16|PCM_16|500|3|10|63000|65000|;N/A|Vistrel_4|500|3|10|63000|65000| 2 1|1500|3| 240 2 "
              "5000 0 55 9|8|7]");
}

TEST(RTSPStatisticsReport, FiguresFromTheRegistry)
{
    FakeMediaPlatform* platform = FakeMediaPlatform::Make();
    IQZRegistry* registry = platform->Registry();
    registry->AddComp("Statistics");
    registry->AddComp("Statistics.Source0");
    uint32_t id = registry->AddComp("Statistics.Source0.Stream1");
    ASSERT_NE(id, 0u);
    {
        STREAM_STATS stats(platform, id);
        ASSERT_TRUE(stats.m_bInitialized);
        stats.m_pReceived->SetInt(40);
        stats.m_pNormal->SetInt(38);
        stats.m_pMimeType->SetStr(std::string(300, 'a').c_str());
        auto* codec = new CQZBuffer;
        codec->AddRef();
        const char name[] = "Vistrel Video 4";
        codec->Set(reinterpret_cast<const uint8_t*>(name), sizeof name);
        registry->AddStr("Statistics.Source0.Stream1.Renderer.Codec", codec);
        codec->Release();

        QZStreamReportFigures figures = StreamReportFigures(&stats, registry);
        EXPECT_TRUE(figures.valid);
        EXPECT_EQ(figures.received, 40u);
        EXPECT_EQ(figures.codec, "Vistrel_Video_4");
        std::string section = StatisticsSection4(1, {figures}, QZSessionReportFigures{});
        EXPECT_EQ(section.rfind("[Stat4:1 " + figures.mimeType + "|Vistrel_Video_4|40|0|2|0|0| ", 0), 0u) << section;
    }
    EXPECT_FALSE(StreamReportFigures(nullptr, registry).valid);
    platform->Close();
    platform->Release();
}

} // namespace
