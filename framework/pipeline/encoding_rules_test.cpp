#include "framework/pipeline/encoding_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EncodingRulesTest, AudioPinFormatsFollowChannelsAndMimeType)
{
    const uint32_t channels[][2] = {{1, 1}, {2, 6}, {3, 0}, {4, 23}, {5, 103}, {6, 111}, {7, 0}, {0, 0}};
    for (const auto& row : channels)
        EXPECT_EQ(EncoderChannelFormat(row[0]), row[1]) << row[0];

    struct Sample {
        const char* mime;
        QZRESULT result;
        uint32_t format;
        uint32_t bytes;
    };
    const Sample samples[] = {{"audio/L16", QZR_OK, 1033, 2},      {"audio/x-tq-be16", QZR_OK, 1033, 2},
                              {"audio/X-TQ-LE16", QZR_OK, 1032, 2}, {"audio/L8", QZR_OK, 517, 1},
                              {"audio/L24", QZR_FAIL, 0, 0},        {"audio/mpeg", QZR_FAIL, 0, 0}};
    for (const Sample& s : samples) {
        EQZTAudioSampleFormat format = eAudioSampleFormatUnknown;
        uint32_t ulBytes = 0;
        EXPECT_EQ(EncoderSampleFormat(s.mime, format, ulBytes), s.result) << s.mime;
        if (s.result == QZR_OK) {
            EXPECT_EQ(static_cast<uint32_t>(format), s.format) << s.mime;
            EXPECT_EQ(ulBytes, s.bytes) << s.mime;
        }
    }

    const uint32_t legacy[][2] = {{0, 0},       {1, 4},      {2, 1},         {6, 3},         {23, 263},
                                  {103, 65575}, {111, 65583}, {4096, 8192}, {2147483648u, 2147483648u}, {3, 0}};
    for (const auto& row : legacy)
        EXPECT_EQ(LegacyChannelFormat(row[0]), row[1]) << row[0];
}

TEST(EncodingRulesTest, ColourFormatsComeFromTheImageFormatOrTheDepth)
{
    auto fourcc = [](const char* code) {
        return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
               static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
    };
    struct Case {
        const char* mime;
        uint32_t imageFormat;
        uint32_t bits;
        QZRESULT result;
        uint32_t format;
    };
    const Case cases[] = {
        {"video/X-QZ-I420", fourcc("YV12"), 12, QZR_OK, 25}, {"video/X-QZ-I420", fourcc("YUY2"), 16, QZR_OK, 28},
        {"video/X-QZ-I420", fourcc("YVU9"), 9, QZR_OK, 26},  {"video/X-QZ-I420", fourcc("UYVY"), 16, QZR_OK, 30},
        {"video/X-QZ-I420", fourcc("I420"), 12, QZR_OK, 24}, {"video/X-QZ-I420", 0, 12, QZR_OK, 24},
        {"video/X-QZ-RGB", 0, 32, QZR_OK, 11},               {"video/X-QZ-RGB", 0, 24, QZR_OK, 9},
        {"video/X-QZ-RGB", 0, 16, QZR_FAIL, 0},              {"video/mp4v-es", 0, 24, QZR_FAIL, 0},
    };
    for (const Case& c : cases) {
        EQZTVideoColorFormat format = eColorFormatI420;
        EXPECT_EQ(EncoderColorFormat(c.mime, c.imageFormat, c.bits, format), c.result) << c.mime << " " << c.bits;
        if (c.result == QZR_OK) {
            EXPECT_EQ(static_cast<uint32_t>(format), c.format) << c.mime << " " << c.imageFormat;
        }
    }
}

TEST(EncodingRulesTest, PluginNamesFlavoursAndEventNames)
{
    const char* video[][2] = {{"tw10", "tq-videocodec-vistrel"}, {"twg2svt", "tq-videocodec-vistrel"},
                              {"h263", "qz-h263-encoder"},        {"h264", "qz-h264-encoder"},
                              {"a264", "qt-h264-encoder"},        {"mp4v", "qz-mp4-encoder"},
                              {"vnul", "tq-videocodec-null"},     {"H264", nullptr}};
    for (const auto& row : video)
        EXPECT_STREQ(VideoPluginName(row[0]), row[1]) << row[0];
    const char* audio[][2] = {{"ewlf", "tq-audiocodec-lossless"}, {"ewac", "tq-audiocodec-auvela"},
                              {"anul", "tq-audiocodec-null"},     {"mp3", nullptr}};
    for (const auto& row : audio)
        EXPECT_STREQ(AudioPluginName(row[0]), row[1]) << row[0];

    struct Flavor {
        uint32_t rate;
        QZRESULT result;
        uint32_t flavor;
    };
    const Flavor flavors[] = {{15999, QZR_INVALID_PARAMETER, 0}, {16000, QZR_OK, 12}, {63999, QZR_OK, 14},
                              {64000, QZR_OK, 0},  {100000, QZR_OK, 1},  {320000, QZR_OK, 6}, {400000, QZR_OK, 6}};
    for (const Flavor& f : flavors) {
        uint32_t ulFlavor = 99;
        EXPECT_EQ(AudioCodecFlavor(f.rate, ulFlavor), f.result) << f.rate;
        if (f.result == QZR_OK) {
            EXPECT_EQ(ulFlavor, f.flavor) << f.rate;
        }
    }
    EXPECT_STREQ(EncoderEventName(0), "eEventEncodingStarted");
    EXPECT_STREQ(EncoderEventName(229), "eEventOutputTempFileCreated");
    EXPECT_STREQ(EncoderEventName(1002), "eEventPerformanceLoad");
    EXPECT_STREQ(EncoderEventName(1100), "Unknown");
}

TEST(EncodingRulesTest, OutputPictureSizeFitsCoversAndPads)
{
    struct Case {
        const char* title;
        VideoSizeRequest request;
        QZRESULT result;
        uint32_t width;
        uint32_t height;
        bool resize;
    };
    auto make = [](uint32_t sw, uint32_t sh, uint32_t rw, uint32_t rh, bool aspect, uint32_t method, bool tw,
                   bool padding) {
        VideoSizeRequest r;
        r.ulSourceWidth = r.ulFrameWidth = sw;
        r.ulSourceHeight = r.ulFrameHeight = sh;
        r.ulRequestedWidth = rw;
        r.ulRequestedHeight = rh;
        r.bPreserveAspect = aspect;
        r.ulMethod = method;
        r.bSelfResizingCodec = tw;
        r.bPadding = padding;
        return r;
    };
    const Case cases[] = {
        {"fit 720p into 640x480", make(1280, 720, 640, 480, true, 0, false, true), QZR_OK, 640, 352, true},
        {"cover 640x480 with 720p", make(1280, 720, 640, 480, true, 1, false, true), QZR_OK, 848, 480, true},
        {"fit without padding", make(1280, 720, 640, 480, true, 0, false, false), QZR_OK, 640, 360, true},
        {"box without aspect", make(1280, 720, 640, 480, false, 0, false, true), QZR_OK, 640, 480, true},
        {"source size, remainders of 1", make(321, 241, 0, 0, false, 0, false, true), QZR_OK, 320, 240, true},
        {"source size, steps of 4", make(321, 241, 0, 0, false, 0, true, true), QZR_OK, 320, 240, true},
        {"remainders of 10 round up", make(330, 250, 0, 0, false, 0, false, true), QZR_OK, 336, 256, true},
        {"half a step rounds down", make(328, 240, 0, 0, false, 0, false, true), QZR_OK, 320, 240, true},
        {"padding disabled", make(330, 250, 0, 0, false, 0, false, false), QZR_OK, 330, 250, false},
        {"already fitting", make(320, 240, 0, 0, false, 0, false, true), QZR_OK, 320, 240, false},
        {"no size at all", make(0, 0, 640, 0, true, 0, false, true), QZR_FAIL, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        uint32_t ulWidth = 0;
        uint32_t ulHeight = 0;
        bool bResize = false;
        ASSERT_EQ(DesiredVideoDimensions(c.request, ulWidth, ulHeight, bResize), c.result);
        if (c.result != QZR_OK)
            continue;
        EXPECT_EQ(ulWidth, c.width);
        EXPECT_EQ(ulHeight, c.height);
        EXPECT_EQ(bResize, c.resize);
    }
}

}  // namespace
