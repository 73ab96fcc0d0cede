/*
 * Exercises the FFmpeg helpers through their public functions, from plain value mappings up to
 * opening real inputs. The mapping and best-stream tests fill library structs by hand, so they
 * need no media, while the probe tests open real files directly or through loopback servers.
 * Streams belong to the context they were added to and go when it is freed. A test whose probe
 * succeeds closes the context itself with AVDemuxerCloseInput, and a failed probe is expected to
 * leave the caller's pointer null.
 */
#include "app/MediaSupport/KZFFmpegUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "platform/avfoundation/av_demuxer_input.h"
#include "tests/support/loopback_file_server.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/temporary_home.h"
#include "tests/support/tls_file_server.h"

namespace {

// One row of the container table. The extension is part of the input because one demuxer name can
// stand for several containers: "matroska,webm" gives WEBM or MKV depending on it.
struct ContainerCase {
    const char* formatName;
    const char* extension;
    std::int64_t expected;
};

// The rows with an empty extension show that flv and mp3 are settled by the format name alone.
// "wav" is a named format without a type of its own here, so it gives Other, which is distinct
// from the Unknown of a null format.
TEST(KZFFmpegUtilsMappings, ContainerTypeByFormatNameAndExtension) {
    const ContainerCase cases[] = {
        {"mov,mp4,m4a,3gp,3g2,mj2", "MOV", KZContainerFileTypeMOV},
        {"mov,mp4,m4a,3gp,3g2,mj2", "m4v", KZContainerFileTypeMP4},
        {"avi", "divx", KZContainerFileTypeDMF},
        {"avi", "avi", KZContainerFileTypeAVI},
        {"matroska,webm", "webm", KZContainerFileTypeWEBM},
        {"matroska,webm", "mkv", KZContainerFileTypeMKV},
        {"flv", "", KZContainerFileTypeFLV},
        {"mp3", "", KZContainerFileTypeMP3},
        {"mpeg", "mpg", KZContainerFileTypeMPEGPS},
        {"mpegvideo", "m2v", KZContainerFileTypeMPEGRAW},
        {"mpegts", "ts", KZContainerFileTypeMPEGTS},
        {"wav", "wav", KZContainerFileTypeOther},
    };
    for (const ContainerCase& c : cases) {
        // Value-initialised so that the unused members are null or zero; the name is the only
        // thing the mapping gets to see.
        AVInputFormat format{};
        format.name = c.formatName;
        EXPECT_EQ(c.expected, KZFFmpegUtils::containerTypeFromAVInputFormat(&format, c.extension))
            << c.formatName << " " << c.extension;
    }
    // Without a format the result is Unknown even though the extension reads mp4, so the extension
    // only refines a format and does not replace it.
    EXPECT_EQ(KZContainerFileTypeUnknown, KZFFmpegUtils::containerTypeFromAVInputFormat(nullptr, "mp4"));
}

// Variants fold into one family: H263P and FLV1 both give H263, and VP6A gives VP6. Other means a
// codec of the right kind that has no entry of its own, such as WMV2; None means no codec of that
// kind at all.
TEST(KZFFmpegUtilsMappings, CodecIDsByName) {
    EXPECT_EQ(KZVideoCodecH264, KZFFmpegUtils::videoCodecFromCodecID(AV_CODEC_ID_H264));
    EXPECT_EQ(KZVideoCodecMPEG4, KZFFmpegUtils::videoCodecFromCodecID(AV_CODEC_ID_MPEG4));
    EXPECT_EQ(KZVideoCodecH263, KZFFmpegUtils::videoCodecFromCodecID(AV_CODEC_ID_H263P));
    EXPECT_EQ(KZVideoCodecVP6, KZFFmpegUtils::videoCodecFromCodecID(AV_CODEC_ID_VP6A));
    EXPECT_EQ(KZVideoCodecOther, KZFFmpegUtils::videoCodecFromCodecID(AV_CODEC_ID_WMV2));
    EXPECT_EQ(KZVideoCodecH263, KZFFmpegUtils::videoCodecFromCodecID(AV_CODEC_ID_FLV1));
    EXPECT_EQ(KZVideoCodecNone, KZFFmpegUtils::videoCodecFromCodecID(AV_CODEC_ID_NONE));
    EXPECT_EQ(KZVideoCodecNone, KZFFmpegUtils::videoCodecFromCodecID(static_cast<AVCodecID>(0x17000)));
    EXPECT_EQ(KZAudioCodecPCM, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_PCM_S16BE_PLANAR));
    // Family names do not decide by themselves. S16BE_PLANAR counts as PCM but S64LE is Other, and
    // G722 counts as ADPCM but 4XM is Other, so adding an id to a family is a deliberate change to
    // the mapping.
    EXPECT_EQ(KZAudioCodecOther, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_PCM_S64LE));
    EXPECT_EQ(KZAudioCodecADPCM, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_ADPCM_G722));
    EXPECT_EQ(KZAudioCodecOther, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_ADPCM_4XM));
    EXPECT_EQ(KZAudioCodecMP3, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_MP3ON4));
    EXPECT_EQ(KZAudioCodecAAC, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_AAC_LATM));
    EXPECT_EQ(KZAudioCodecAtrc, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_ATRAC1));
    // Subtitle and video ids give None from the audio mapping, not Other. A caller can therefore
    // tell an unlisted audio codec from a stream that is not audio.
    EXPECT_EQ(KZAudioCodecNone, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_SUBRIP));
    EXPECT_EQ(KZAudioCodecNone, KZFFmpegUtils::audioCodecFromCodecID(AV_CODEC_ID_H264));
}

// Each row carries both expected results, because the same stream is passed to the video and the
// audio function. The side that does not fit the codec must give 0.
struct ProfileCase {
    AVCodecID codec;
    int profile;
    std::int64_t video;
    std::int64_t audio;
};

// For video, 30 is the shared result for a profile without an entry: H264 with 1234 and MPEG4 with
// 16 both reach it, while MPEG4 with 15 still has its own value, 29. H264 with -99 gives 0
// instead. AAC_LATM goes through the AAC profiles, where 17 falls to 9, and MP3 gives 0 whatever
// its profile field holds.
TEST(KZFFmpegUtilsMappings, ProfilesAndSampleFormats) {
    const ProfileCase cases[] = {
        {AV_CODEC_ID_H264, FF_PROFILE_H264_CONSTRAINED_BASELINE, 2, 0},
        {AV_CODEC_ID_H264, FF_PROFILE_H264_HIGH_444_INTRA, 12, 0},
        {AV_CODEC_ID_H264, 1234, 30, 0},
        {AV_CODEC_ID_H264, -99, 0, 0},
        {AV_CODEC_ID_MPEG4, 15, 29, 0},
        {AV_CODEC_ID_MPEG4, 16, 30, 0},
        {AV_CODEC_ID_AAC, FF_PROFILE_AAC_HE_V2, 0, 6},
        {AV_CODEC_ID_AAC_LATM, FF_PROFILE_AAC_ELD, 0, 8},
        {AV_CODEC_ID_AAC, 17, 0, 9},
        {AV_CODEC_ID_MP3, 1, 0, 0},
    };
    AVFormatContext* context = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(context, nullptr);
    // The codec type is not set in this loop, so the profile functions have to go by the codec id
    // alone. One stream serves all rows, since both fields are overwritten each time.
    for (const ProfileCase& c : cases) {
        stream->codecpar->codec_id = c.codec;
        stream->codecpar->profile = c.profile;
        EXPECT_EQ(c.video, KZFFmpegUtils::videoProfileFromAVStream(stream)) << c.codec << " " << c.profile;
        EXPECT_EQ(c.audio, KZFFmpegUtils::audioProfileFromAVStream(stream)) << c.codec << " " << c.profile;
    }
    // The library uses the same format field for pixel formats and sample formats, so the type has
    // to say audio before the number means a sample format.
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->format = AV_SAMPLE_FMT_FLTP;
    // The library numbers FLTP as 8 and the app's value is 9, which leaves 0 free for formats
    // without a counterpart, such as S64 below.
    EXPECT_EQ(9, KZFFmpegUtils::audioSampleFormatFromAVStream(stream));
    stream->codecpar->format = AV_SAMPLE_FMT_S64;
    EXPECT_EQ(0, KZFFmpegUtils::audioSampleFormatFromAVStream(stream));
    avformat_free_context(context);
}

TEST(KZFFmpegUtilsMappings, TimestampsAndErrors) {
    // 2.5 s at 90000 ticks per second is 180000 + 45000 = 225000; the next line takes the same
    // number back to 2.5.
    EXPECT_EQ(90000 * 2 + 45000, KZFFmpegUtils::timestampFromSecs(2.5, AVRational{1, 90000}));
    EXPECT_DOUBLE_EQ(2.5, KZFFmpegUtils::secsFromTimestamp(225000, AVRational{1, 90000}));
    // 0 is the library's success code, so it gives no error object rather than one with code 0.
    EXPECT_EQ(nullptr, KZNSErrorFromAVError(0));
    auto error = KZNSErrorFromAVError(AVERROR_EOF);
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("com.tessolan.player.averror", error->domain());
    EXPECT_EQ(AVERROR_EOF, error->code());
}

// A second call of either function must change nothing: the flag stays set after two set-ups and
// clear after two closes. The log level is global to the library, so the quiet level holds for the
// whole process.
TEST(KZFFmpegUtilsSetUp, InitAndCloseAreIdempotent) {
    KZFFmpegUtils::initLibFFmpeg();
    KZFFmpegUtils::initLibFFmpeg();
    EXPECT_TRUE(KZFFmpegUtils::isLibFFmpegInited());
    EXPECT_EQ(AV_LOG_QUIET, av_log_get_level());
    KZFFmpegUtils::closeLibFFmpeg();
    KZFFmpegUtils::closeLibFFmpeg();
    EXPECT_FALSE(KZFFmpegUtils::isLibFFmpegInited());
}

TEST(KZFFmpegUtilsSetUp, LockManagerOperations) {
    // Passed by address because the create operation has to store the new mutex in it.
    void* mutex = nullptr;
    // Operations 0 to 3 are create, obtain, release and destroy. Release has to come before
    // destroy, since destroying a locked POSIX mutex is undefined. The unknown operation 7 reports
    // 1 and must leave the mutex usable for the destroy that follows.
    ASSERT_EQ(0, KZFFmpegUtils_LockManagerCB(&mutex, 0));
    EXPECT_EQ(0, KZFFmpegUtils_LockManagerCB(&mutex, 1));
    EXPECT_EQ(0, KZFFmpegUtils_LockManagerCB(&mutex, 2));
    EXPECT_EQ(1, KZFFmpegUtils_LockManagerCB(&mutex, 7));
    EXPECT_EQ(0, KZFFmpegUtils_LockManagerCB(&mutex, 3));
}

// H264, AAC, MP3 and Vorbis must give null here, although the mappings above know the first three
// as codecs. Being able to name a codec does not mean that a decoder is on offer for it.
TEST(KZFFmpegUtilsDecoders, OnlyTheAppsCodecSet) {
    EXPECT_NE(nullptr, KZFFmpegUtils::findDecoderForCodecID(AV_CODEC_ID_MJPEG, true));
    EXPECT_NE(nullptr, KZFFmpegUtils::findDecoderForCodecID(AV_CODEC_ID_PCM_S16LE, true));
    EXPECT_NE(nullptr, KZFFmpegUtils::findDecoderForCodecID(AV_CODEC_ID_ADPCM_IMA_WAV, false));
    for (AVCodecID id : {AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_VORBIS}) {
        EXPECT_EQ(nullptr, KZFFmpegUtils::findDecoderForCodecID(id, true)) << id;
    }
    EXPECT_FALSE(KZFFmpegUtils::isSnifferDecoder(nullptr));
    EXPECT_FALSE(KZFFmpegUtils::isSnifferDecoder(avcodec_find_decoder(AV_CODEC_ID_MJPEG)));
}

// A context with hand-made streams for the best-stream choice.
class BestStream : public testing::Test {
protected:
    // The context owns the streams added by the helpers below, so their pointers are valid only
    // until TearDown.
    void SetUp() override { context_ = avformat_alloc_context(); }
    void TearDown() override { avformat_free_context(context_); }
    // The sample rate is the same for every audio stream, which leaves codec, channel count and
    // disposition as the differences between candidates. A disposition of 0 means no flags.
    AVStream* audio(AVCodecID codec, int channels, int disposition = 0) {
        AVStream* stream = avformat_new_stream(context_, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = codec;
        av_channel_layout_default(&stream->codecpar->ch_layout, channels);
        stream->codecpar->ch_layout.nb_channels = channels;
        stream->codecpar->sample_rate = 44100;
        stream->disposition = disposition;
        return stream;
    }
    // The picture size is fixed, so candidates differ only in codec and bit rate.
    AVStream* video(AVCodecID codec, int bitRate = 0) {
        AVStream* stream = avformat_new_stream(context_, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = codec;
        stream->codecpar->width = 160;
        stream->codecpar->height = 120;
        stream->codecpar->bit_rate = bitRate;
        return stream;
    }
    // No related stream and no forced program, so neither affects the choice in these tests. The
    // default filter is an empty std::function, which throws when called; the search has to test
    // it first.
    AVStream* best(AVMediaType type, const KZFFmpegUtils::StreamFilter& filter = {}) {
        return KZFFmpegUtils::findBestStreamWithFormatContext(context_, type, nullptr, false, filter);
    }
    AVFormatContext* context_ = nullptr;
};

// The surround track has more channels and the default flag, and still loses, so neither of these
// outranks stereo.
TEST_F(BestStream, StereoBeatsADefaultSurroundTrack) {
    AVStream* stereo = audio(AV_CODEC_ID_AAC, 2);
    audio(AV_CODEC_ID_AC3, 6, AV_DISPOSITION_DEFAULT);
    EXPECT_EQ(stereo, best(AVMEDIA_TYPE_AUDIO));
}

// With no channels on either side, the default flag beats the hearing-impaired one. The mono
// stream added afterwards has no flag at all but wins, so having a channel counts for more than
// the disposition.
TEST_F(BestStream, ZeroChannelsScoreByDispositionOnly) {
    AVStream* silentDefault = audio(AV_CODEC_ID_AAC, 0, AV_DISPOSITION_DEFAULT);
    audio(AV_CODEC_ID_AAC, 0, AV_DISPOSITION_HEARING_IMPAIRED);
    EXPECT_EQ(silentDefault, best(AVMEDIA_TYPE_AUDIO));
    AVStream* mono = audio(AV_CODEC_ID_MP3, 1);
    EXPECT_EQ(mono, best(AVMEDIA_TYPE_AUDIO));
}

// WMV2 maps to Other, so its 900000 bit rate does not help it, even when it is the only video
// stream. It stays in the context, and the later choice is still between 1000 and 5000.
TEST_F(BestStream, OtherOnlyCodecsAndFilteredStreamsAreNeverChosen) {
    video(AV_CODEC_ID_WMV2, 900000);
    EXPECT_EQ(nullptr, best(AVMEDIA_TYPE_VIDEO));
    AVStream* h264 = video(AV_CODEC_ID_H264, 1000);
    AVStream* richer = video(AV_CODEC_ID_MPEG4, 5000);
    EXPECT_EQ(richer, best(AVMEDIA_TYPE_VIDEO));
    EXPECT_EQ(h264, best(AVMEDIA_TYPE_VIDEO, [&](AVStream* s) { return s != richer; }));
    EXPECT_EQ(nullptr, best(AVMEDIA_TYPE_SUBTITLE));
    // The count goes by media type alone, so the WMV2 stream that can never be chosen is included.
    EXPECT_EQ(3, KZFFmpegUtils::numStreamsWithFormatContext(context_, AVMEDIA_TYPE_VIDEO));
    EXPECT_EQ(0, KZFFmpegUtils::numStreamsWithFormatContext(nullptr, AVMEDIA_TYPE_VIDEO));
}

// The path keeps its space as it is, with no percent-encoding. The two whitelists do not overlap:
// an input from a file cannot lead the library on to the network, nor an http one to local files.
TEST(KZFFmpegUtilsProtocols, PathsAndWhitelistsByScheme) {
    NSURL file = NSURL::fileURLWithPath("/tmp/a b.mp4");
    EXPECT_EQ("file:/tmp/a b.mp4", KZFFmpegUtils::AVIOPathFromURL(file));
    EXPECT_EQ("file", KZFFmpegUtils::protocolWhitelistForURL(file));
    NSURL http = NSURL::URLWithString("http://127.0.0.1:8/x.mp4");
    EXPECT_EQ("http://127.0.0.1:8/x.mp4", KZFFmpegUtils::AVIOPathFromURL(http));
    EXPECT_EQ("http,https,tcp,tls,crypto", KZFFmpegUtils::protocolWhitelistForURL(http));
    // These schemes are protocols FFmpeg itself knows, so the refusal must come from the URL check
    // and not from the library failing to recognise them.
    for (const char* refused : {"concat:/etc/passwd|/etc/hosts", "subfile:/etc/passwd", "pipe:0", "gopher://x/"}) {
        NSURL url = NSURL::URLWithString(refused);
        EXPECT_EQ("", KZFFmpegUtils::AVIOPathFromURL(url)) << refused;
        AVFormatContext* context = nullptr;
        EXPECT_EQ(AVERROR_PROTOCOL_NOT_FOUND, KZFFmpegUtils::openAndProbeInput(url, &context)) << refused;
        EXPECT_EQ(nullptr, context);
    }
}

TEST(KZFFmpegUtilsProbe, OpensLocalAndLoopbackFiles) {
    const std::filesystem::path path = mediaFixturePath(MediaFixture::MKVH264AAC);
    AVFormatContext* context = nullptr;
    ASSERT_EQ(0, KZFFmpegUtils::openAndProbeInput(NSURL::fileURLWithPath(path.string()), &context));
    EXPECT_EQ(KZContainerFileTypeMKV, KZFFmpegUtils::containerTypeFromAVInputFormat(context->iformat, "mkv"));
    AVStream* video = KZFFmpegUtils::findBestStreamWithFormatContext(context, AVMEDIA_TYPE_VIDEO, nullptr, false, {});
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(KZVideoCodecH264, KZFFmpegUtils::videoCodecFromAVStream(video));
    AVDemuxerCloseInput(&context);

    // The same file is now read over http, which takes the other branch of the path and whitelist
    // functions.
    LoopbackFileServer server(path.parent_path().string());
    ASSERT_EQ(0, KZFFmpegUtils::openAndProbeInput(NSURL::URLWithString(server.urlFor(path.filename().string())),
                                                  &context));
    EXPECT_EQ(1, KZFFmpegUtils::numStreamsWithFormatContext(context, AVMEDIA_TYPE_AUDIO));
    AVDemuxerCloseInput(&context);
}

// Over https the probe opens only from a server whose certificate the trust store vouches for, under
// the server's own name; any other is refused in its handshake, before a request.
TEST(KZFFmpegUtilsProbe, AnHTTPSInputOpensOnlyFromAServerTheTrustStoreVouchesFor) {
    const std::filesystem::path path = mediaFixturePath(MediaFixture::MKVH264AAC);
    // Declared outside the loop so that it lives through all the cases; they differ only in the
    // identity the server presents.
    const tls_test::TrustedAuthority authority;
    const struct {
        const char* name;
        const tls_test::TLSIdentity& identity;
        bool opens;
    } cases[] = {{"trusted", tls_test::TestCertificates().server, true},
                 {"an unknown authority", tls_test::TestCertificates().unknownCA, false},
                 {"another name", tls_test::TestCertificates().wrongName, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tls_test::TLSFileServer server(path.string(), c.identity);
        AVFormatContext* context = nullptr;
        const int result = KZFFmpegUtils::openAndProbeInput(NSURL::URLWithString(server.urlFor("movie.mkv")), &context);
        // Only success or failure is compared. The exact error is not fixed, but is printed when
        // the check fails.
        EXPECT_EQ(result == 0, c.opens) << result;
        if (!c.opens) EXPECT_EQ(server.Requests(), 0u);
        AVDemuxerCloseInput(&context);
    }
}

TEST(KZFFmpegUtilsProbe, CallersInterruptStopsTheProbe) {
    const std::filesystem::path path = mediaFixturePath(MediaFixture::WAV);
    // Says stop from the first call. The input is a local file, so the deadline plays no part in
    // the failure.
    AVIOInterruptCB stop{[](void*) { return 1; }, nullptr};
    AVFormatContext* context = nullptr;
    EXPECT_NE(0, KZFFmpegUtils::openAndProbeInput(NSURL::fileURLWithPath(path.string()), &context, &stop));
    EXPECT_EQ(nullptr, context);
}

// Fills a stretch of the stack, so that state a probe left on its own frame would be overwritten.
[[gnu::noinline]] int scribbleOnTheStack(int seed) {
    // Volatile keeps the compiler from dropping writes to an array that is about to go out of
    // scope.
    volatile unsigned char bytes[16384];
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
    return bytes[seed % sizeof bytes];
}

TEST(KZFFmpegUtilsProbe, LaterReadsAskTheCallersInterrupt) {
    // Larger than the I/O buffer, so reading it to the end goes back to the file.
    TemporaryHome home("ffmpeg_probe_reads");
    const std::string path = home.path() + "/long.wav";
    // Needs the ffmpeg command on the path. Three seconds of 16-bit stereo at 44100 Hz come to 3 *
    // 44100 * 4 = 529200 bytes of samples.
    ASSERT_EQ(0, std::system(("ffmpeg -v error -y -f lavfi -i sine=d=3 -ac 2 -ar 44100 \"" + path + "\"").c_str()));
    // Must outlive the context, because later reads reach it through the opaque pointer.
    struct Caller {
        std::atomic<bool> stop{false};
        std::atomic<int> asked{0};
    } caller;
    // A lambda converts to the library's plain function pointer only without captures, so its
    // state comes in through the opaque argument.
    const AVIOInterruptCB interrupt{[](void* opaque) {
                                        auto* c = static_cast<Caller*>(opaque);
                                        c->asked.fetch_add(1);
                                        return c->stop.load() ? 1 : 0;
                                    },
                                    &caller};
    AVFormatContext* context = nullptr;
    ASSERT_EQ(0, KZFFmpegUtils::openAndProbeInput(NSURL::fileURLWithPath(path), &context, &interrupt));
    // The function returns a byte, so the sum is at least 1 and the check always holds; what
    // matters is the call, which overwrites the stack area the probe used.
    EXPECT_NE(0, scribbleOnTheStack(7) + 1);

    AVPacket* packet = av_packet_alloc();
    // Taken after the probe, so that any increase comes from the reads and not from the opening.
    const int askedBefore = caller.asked.load();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0, av_read_frame(context, packet)) << "packet " << i;
        av_packet_unref(packet);
    }
    // Reads ask the caller's own callback; once it says stop, the input stops before its end.
    caller.stop = true;
    // Data already buffered may still yield packets after the stop, so the loop reads on until an
    // error. AVERROR_EXIT instead of AVERROR_EOF shows that the callback ended it.
    int result = 0;
    while ((result = av_read_frame(context, packet)) == 0) av_packet_unref(packet);
    EXPECT_EQ(AVERROR_EXIT, result);
    EXPECT_GT(caller.asked.load(), askedBefore);
    av_packet_free(&packet);
    AVDemuxerCloseInput(&context);
}

TEST(KZFFmpegUtilsProbe, AServerThatNeverAnswersFailsAtTheDeadline) {
    TemporaryHome home("ffmpeg_probe_deadline");
    // Read before the setting is written, so this is the value for an unset default.
    EXPECT_DOUBLE_EQ(20.0, KZFFmpegUtils::probeDeadlineSeconds());
    // Half a second keeps the test short and shows that fractions survive.
    NSUserDefaults::standardUserDefaults()->setDouble(0.5, "ffmpegProbeTimeoutSecs");
    EXPECT_DOUBLE_EQ(0.5, KZFFmpegUtils::probeDeadlineSeconds());
    LoopbackSilentServer server;
    const auto start = std::chrono::steady_clock::now();
    AVFormatContext* context = nullptr;
    // Starts as true, so the later check passes only if the probe itself wrote false.
    bool opened = true;
    EXPECT_NE(0, KZFFmpegUtils::openAndProbeInput(NSURL::URLWithString(server.urlFor("stalled.mp4")), &context,
                                                  nullptr, &opened));
    EXPECT_EQ(nullptr, context);
    EXPECT_FALSE(opened);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));  // it waited for the server, up to the deadline
    // Below the 20 s used when nothing is set, so a probe that ignored the 0.5 s setting would
    // fail here.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

}  // namespace
