#include "app/MediaSupport/KZParameterSniffers.h"

#include <gtest/gtest.h>

#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/foundation/ns_url.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/temporary_home.h"

namespace {

// Opens and probes with the library alone, then applies the sniffers.
AVFormatContext* probeAndSniff(MediaFixture fixture) {
    AVFormatContext* context = nullptr;
    const std::string path = mediaFixturePath(fixture);
    EXPECT_EQ(0, avformat_open_input(&context, path.c_str(), nullptr, nullptr));
    if (!context) return nullptr;
    EXPECT_GE(avformat_find_stream_info(context, nullptr), 0);
    KZApplyParameterSniffers(context);
    return context;
}

TEST(KZParameterSniffers, H264StreamsWithExtradataGetTheSniffedParametersOthersAreLeftAlone) {
    for (MediaFixture fixture : {MediaFixture::MP4WithTags, MediaFixture::MKVH264AAC}) {
        AVFormatContext* context = probeAndSniff(fixture);
        ASSERT_NE(nullptr, context);
        const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        ASSERT_GE(video, 0);
        ASSERT_GE(audio, 0);
        const AVCodecParameters* parameters = context->streams[video]->codecpar;
        EXPECT_EQ(15, parameters->video_delay) << "the B-frame level of every sniffed H.264 stream";
        EXPECT_EQ(kMediaFixtureWidth, parameters->width);
        EXPECT_EQ(kMediaFixtureHeight, parameters->height);
        EXPECT_EQ(AV_PIX_FMT_YUV420P, parameters->format);
        EXPECT_GT(parameters->profile, 0);
        EXPECT_GT(parameters->level, 0);
        EXPECT_EQ(0, context->streams[audio]->codecpar->video_delay);
        avformat_close_input(&context);
    }
    AVFormatContext* mjpeg = probeAndSniff(MediaFixture::AVIMJPEGPCM);
    ASSERT_NE(nullptr, mjpeg);
    const int video = av_find_best_stream(mjpeg, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    EXPECT_EQ(0, mjpeg->streams[video]->codecpar->video_delay);
    avformat_close_input(&mjpeg);
}

TEST(KZParameterSniffers, TheAppsProbeAppliesThem) {
    TemporaryHome home("KZParameterSniffersProbe");
    AVFormatContext* context = nullptr;
    const std::string path = mediaFixturePath(MediaFixture::MP4WithTags);
    ASSERT_EQ(0, KZFFmpegUtils::openAndProbeInput(NSURL::fileURLWithPath(path), &context));
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    EXPECT_EQ(15, context->streams[video]->codecpar->video_delay);
    avformat_close_input(&context);
}

}  // namespace
