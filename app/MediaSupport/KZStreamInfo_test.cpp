/*
 * Checks the stream factories from both ends: real audio and video streams found in a tagged MP4
 * fixture, and a stream built in memory whose codec id is not recognised. The first test also
 * feeds a video stream to the audio factory, and the second also covers the codec-only video
 * factory.
 */
#include "app/MediaSupport/KZStreamInfo.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/foundation/ns_url.h"
#include "tests/support/media_fixtures.h"

namespace {

TEST(KZStreamInfo, DescribesTheFixturesStreams) {
    AVFormatContext* context = nullptr;
    // Asserted, not expected, because the lines below dereference the context.
    ASSERT_EQ(0, KZFFmpegUtils::openAndProbeInput(NSURL::fileURLWithPath(mediaFixturePath(MediaFixture::MP4WithTags)),
                                                  &context));
    auto video = KZVideoStreamInfo::videoStreamInfoWithAVStream(
        KZFFmpegUtils::findBestStreamWithFormatContext(context, AVMEDIA_TYPE_VIDEO, nullptr, false, {}));
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(KZVideoCodecH264, video->codec());
    EXPECT_EQ(kMediaFixtureWidth, video->width());
    EXPECT_EQ(kMediaFixtureHeight, video->height());
    // The rate was narrowed from a double, so it is compared with a tolerance of a few float
    // steps.
    EXPECT_FLOAT_EQ(kMediaFixtureFrameRate, video->frameRate());
    auto audio = KZAudioStreamInfo::audioStreamInfoWithAVStream(
        KZFFmpegUtils::findBestStreamWithFormatContext(context, AVMEDIA_TYPE_AUDIO, nullptr, false, {}));
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ(KZAudioCodecAAC, audio->codec());
    EXPECT_EQ(2, audio->profile());
    EXPECT_EQ(44100, audio->sampleRate());
    EXPECT_EQ(1, audio->channelCount());
    // Picks whichever of the first two streams is the video one, so the check does not depend on
    // the order of tracks in the file.
    EXPECT_EQ(nullptr, KZAudioStreamInfo::audioStreamInfoWithAVStream(context->streams[0]->codecpar->codec_type ==
                                                                               AVMEDIA_TYPE_VIDEO
                                                                           ? context->streams[0]
                                                                           : context->streams[1]));
    avformat_close_input(&context);
}

TEST(KZStreamInfo, UnknownAudioIdFromTheDataRangeKeepsEveryFieldZero) {
    AVFormatContext* context = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = static_cast<AVCodecID>(0x17000);
    // With real values here, the zeros expected below show that the factory returned before
    // copying them.
    stream->codecpar->sample_rate = 48000;
    stream->codecpar->bit_rate = 128000;
    auto info = KZAudioStreamInfo::audioStreamInfoWithAVStream(stream);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(0, info->codec());
    EXPECT_EQ(0, info->sampleRate());
    EXPECT_EQ(0, info->bitRate());
    // Frees the stream too; info holds copied numbers and no pointer into it.
    avformat_free_context(context);
    EXPECT_EQ(KZVideoCodecMPEG4, KZVideoStreamInfo::videoStreamInfoWithVideoCodec(KZVideoCodecMPEG4)->codec());
    EXPECT_EQ(0, KZVideoStreamInfo::videoStreamInfoWithVideoCodec(KZVideoCodecMPEG4)->width());
}

}  // namespace
