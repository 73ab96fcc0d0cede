/*
 * Encodes a short clip with the ffmpeg command, feeds its packets through the parser and compares
 * the key-frame flags with the demuxer's own. A last unit without a slice checks the empty result.
 * It needs an ffmpeg with libx264 on the path.
 */
#include "app/MediaSupport/KZH264SnifferParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>

#include "tests/support/process_temporary_paths.h"
}

namespace {

TEST(KZH264SnifferParser, AccessUnitsGiveKeyFramesPictureTypesAndTheSetsProfile) {
    const std::string path = processTemporaryPath("kz_h264_parser", ".h264").string();
    // With b-adapt=0 and scenecut=0 the frame types follow from -bf and -g, not from the picture
    // content, so B-frames are certain to appear.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
                                "-frames:v 7 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -profile:v main -bf 2 -g 4 "
                                "-x264-params b-adapt=0:scenecut=0 '" + path + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    AVFormatContext* context = nullptr;
    ASSERT_EQ(0, avformat_open_input(&context, path.c_str(), nullptr, nullptr));
    // These start without extradata, so the profile and level checked below have to come from sets
    // inside the packets.
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    KZH264SnifferParser parser(1, {1, 25});
    AVPacket* packet = av_packet_alloc();
    std::vector<KZH264SnifferParser::Result> results;
    std::vector<int> libraryKeyFrames;
    while (av_read_frame(context, packet) >= 0) {
        results.push_back(parser.parse(parameters, packet->data, static_cast<std::size_t>(packet->size)));
        libraryKeyFrames.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
        av_packet_unref(packet);
    }
    ASSERT_EQ(7u, results.size());
    int bFrames = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(libraryKeyFrames[i] != 0, results[i].keyFrame);
        EXPECT_EQ(AV_PICTURE_STRUCTURE_FRAME, results[i].pictureStructure);
        EXPECT_NE(AV_PICTURE_TYPE_NONE, results[i].pictureType);
        if (results[i].keyFrame) {
            EXPECT_EQ(AV_PICTURE_TYPE_I, results[i].pictureType);
        }
        bFrames += results[i].pictureType == AV_PICTURE_TYPE_B;
    }
    EXPECT_TRUE(results.front().keyFrame);
    EXPECT_GT(bFrames, 0);
    EXPECT_EQ(FF_PROFILE_H264_MAIN, parameters->profile);
    EXPECT_EQ(11, parameters->level) << "160x120 at 25 fps is level 1.1";
    // One tick per frame at 1/25 becomes two ticks of 1/50.
    EXPECT_EQ(0, av_cmp_q(AVRational{1, 50}, parser.sniffer().timeBase()));

    // 0x09 is NAL type 9, an access unit delimiter. Parsing returns before the recovery state is
    // looked at, so the flag stays false whatever came earlier.
    const std::vector<std::uint8_t> noSlice = {0, 0, 1, 0x09, 0xF0};
    const KZH264SnifferParser::Result delimiter = parser.parse(parameters, noSlice.data(), noSlice.size());
    EXPECT_EQ(AV_PICTURE_TYPE_NONE, delimiter.pictureType);
    EXPECT_FALSE(delimiter.keyFrame);
    av_packet_free(&packet);
    avcodec_parameters_free(&parameters);
    avformat_close_input(&context);
    std::filesystem::remove(path);
}

}  // namespace
