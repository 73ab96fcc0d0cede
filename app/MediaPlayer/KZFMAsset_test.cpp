/*
 * Checks which pipeline the asset class picks, which values a probe yields, how failures and
 * deadlines are reported, and in what order a tag is looked up. The pipeline tests either load
 * real fixtures or hand in values directly, and a scripted segmenter answers for the registry so
 * that the proxy rule can be made to match or fail. The segmenter registry and the asset class
 * registry outlast a single test, so a test that changes one puts it back. Other media comes from
 * loopback servers and from files written while the test runs.
 */
#include "app/MediaPlayer/KZFMAsset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/HLSProxy/KZHLSSegmenterRegistry.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/hls/fake_hls_segmenter.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace {

// A test segmenter class in the registry for the life of the object, answering as the test says and
// remembering whether codec information was to be ignored.
class SegmenterAnswer {
public:
    // The registered callback captures this object, so the object must stay where it is while the
    // class is registered. The answer is fixed at construction, and each question overwrites the
    // remembered flag.
    explicit SegmenterAnswer(bool accepts) {
        KZHLSSegmenterRegistry::registerSegmenterClass(FakeHLSSegmenter::segmenterClass(
            "answering", {}, [this, accepts](const KZAsset&, bool ignoreCodecInfo) {
                std::lock_guard lock(mutex_);
                asked_ = ignoreCodecInfo;
                return accepts;
            }));
    }
    // The body runs before the members are destroyed, so the callback is out of the registry
    // before the mutex and flag it uses are gone. The name must match the one registered.
    ~SegmenterAnswer() { KZHLSSegmenterRegistry::unregisterSegmenterClass("answering"); }
    std::optional<bool> askedToIgnoreCodecInfo() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    // This member is built before the constructor body registers the test class and, being
    // declared first, is destroyed last, after that class has been removed, so the two changes to
    // the registry nest.
    SegmenterClassesSetAside builtIn_;
    mutable std::mutex mutex_;
    // Empty until the registry asks, which lets a test tell a question never put from one put with
    // false.
    std::optional<bool> asked_;
};

NSURL fileURL(MediaFixture fixture) { return NSURL::fileURLWithPath(mediaFixturePath(fixture)); }

// The factory's asset for the URL (its class by extension), with its values loaded.
KZAssetPtr loadedAsset(const NSURL& url) {
    KZAssetPtr asset = KZAsset::assetWithURL(url, false);
    if (!asset) return nullptr;
    NSErrorPtr error;
    asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
    EXPECT_FALSE(error) << url.absoluteString() << ": " << (error ? error->localizedDescription() : "");
    return asset;
}

// A missing key reads as 0, so a match with a nonzero constant proves presence as well, while a
// test of absence has to use count().
std::int64_t number(const ValueDictionary& values, const char* key) {
    auto found = values.find(key);
    return found == values.end() ? 0 : found->second.integerValue();
}

TEST(KZFMAssetPipeline, ChosenFromTheLoadedValuesOfEachContainer) {
    const std::string avi = std::filesystem::path(mediaFixturePath(MediaFixture::AVIMPEG4MP3)).filename();
    LoopbackFileServer server(std::filesystem::path(mediaFixturePath(MediaFixture::AVIMPEG4MP3)).parent_path());
    struct Case {
        const char* name;
        NSURL url;
        bool segmenterAccepts;
        std::int64_t container;
        std::int64_t videoCodec;
        std::int64_t audioCodec;
        KZPlaybackPipeline pipeline;
    };
    // The AVI over HTTP falls through the whole list: its scheme rules out the composition, MPEG-4
    // is refused before the accepting segmenter is asked, avi is not an extension the platform
    // plays, and the FFmpeg player does not take this pair of codecs. The same file from disk
    // stops at the first rule.
    const Case cases[] = {
        {"local AVI, MPEG-4 + MP3: remuxed composition", fileURL(MediaFixture::AVIMPEG4MP3), false,
         KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecMP3, KZPlaybackPipelineAVComposition},
        {"the same AVI over HTTP: nothing can play it", NSURL::URLWithString(server.urlFor(avi)), true,
         KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecMP3, KZPlaybackPipelineUnknown},
        {"AVI, MJPEG + PCM: the FFmpeg player", fileURL(MediaFixture::AVIMJPEGPCM), false, KZContainerFileTypeAVI,
         KZVideoCodecMJPEG, KZAudioCodecPCM, KZPlaybackPipelineFFmpeg},
        {"Matroska, H.264 + AAC, segmenter accepting: the HLS proxy", fileURL(MediaFixture::MKVH264AAC), true,
         KZContainerFileTypeMKV, KZVideoCodecH264, KZAudioCodecAAC, KZPlaybackPipelineHLSProxy},
        {"Matroska, segmenter refusing", fileURL(MediaFixture::MKVH264AAC), false, KZContainerFileTypeMKV,
         KZVideoCodecH264, KZAudioCodecAAC, KZPlaybackPipelineUnknown},
        // FLV1 video is Sorenson's H.263: the file's video, which no engine decodes, so the file is not
        // played as the sound alone.
        {"FLV with FLV1 video", fileURL(MediaFixture::FLV1), true, KZContainerFileTypeFLV, KZVideoCodecH263,
         KZAudioCodecMP3, KZPlaybackPipelineUnknown},
        {"MPEG program stream, MPEG-2 + MP2", fileURL(MediaFixture::MPEGPS), false, KZContainerFileTypeMPEGPS,
         KZVideoCodecMPEG2, KZAudioCodecMP2, KZPlaybackPipelineUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case and kept alive until the access object has been examined, since
        // choosing the pipeline may ask the registry.
        SegmenterAnswer segmenterAnswer(c.segmenterAccepts);
        KZAssetPtr asset = loadedAsset(c.url);
        ASSERT_TRUE(std::dynamic_pointer_cast<KZFMAsset>(asset));
        EXPECT_EQ(asset->containerFileType(), c.container);
        EXPECT_EQ(asset->videoCodec(), c.videoCodec);
        EXPECT_EQ(asset->audioCodec(), c.audioCodec);
        auto access = asset->assetContentAccess();
        EXPECT_EQ(access->playbackPipeline(), c.pipeline);
        EXPECT_EQ(access->asset(), asset);
        auto segmenter = std::dynamic_pointer_cast<FakeHLSSegmenter>(access->segmenter());
        EXPECT_EQ(static_cast<bool>(segmenter), c.pipeline == KZPlaybackPipelineHLSProxy);
        if (segmenter) {
            EXPECT_EQ(segmenter->url(), c.url);
            EXPECT_DOUBLE_EQ(segmenter->targetDuration(), 10.0);
        }
        // An empty answer is allowed because the registry is not asked when a codec is refused
        // first. The FLV1 case is one: its segmenter would accept, yet the result is Unknown, so
        // the refusal came before the registry.
        if ((c.container == KZContainerFileTypeMKV || c.container == KZContainerFileTypeFLV) &&
            segmenterAnswer.askedToIgnoreCodecInfo()) {
            EXPECT_EQ(segmenterAnswer.askedToIgnoreCodecInfo(), true);
        }
    }
}

// No file is opened here. The values given to the constructor count as loaded, so combinations of
// container and codecs can be tried without media for them.
TEST(KZFMAssetPipeline, ChosenFromGivenValues) {
    struct Case {
        const char* name;
        const char* url;
        bool segmenterAccepts;
        std::int64_t container, videoCodec, audioCodec;
        KZPlaybackPipeline pipeline;
    };
    // Where the segmenter accepts and the result is not the proxy, another rule decided. MP4 with
    // H.264 and AAC is taken by the direct rule first. VP8 with Vorbis is refused by the decoder
    // checks and fits no later rule, while MJPEG with PCM is refused there but picked up by the
    // FFmpeg player.
    const Case cases[] = {
        {"FLV with VP6 video, segmenter refusing", "file:///m/a.flv", false, KZContainerFileTypeFLV, KZVideoCodecVP6,
         KZAudioCodecMP3, KZPlaybackPipelineUnknown},
        {"Matroska of unknown codecs goes to the proxy", "file:///m/a.mkv", true, KZContainerFileTypeMKV,
         KZVideoCodecNone, KZAudioCodecNone, KZPlaybackPipelineHLSProxy},
        // The segmenter would leave out each of these streams: the proxy would play the rest blind or silent.
        {"Matroska whose video the proxy cannot carry", "file:///m/a.mkv", true, KZContainerFileTypeMKV,
         KZVideoCodecOther, KZAudioCodecAAC, KZPlaybackPipelineUnknown},
        {"Matroska whose sound the proxy cannot carry", "file:///m/a.mkv", true, KZContainerFileTypeMKV,
         KZVideoCodecH264, KZAudioCodecOther, KZPlaybackPipelineUnknown},
        {"Matroska of VP8 and Vorbis", "file:///m/a.mkv", true, KZContainerFileTypeMKV, KZVideoCodecVP8,
         KZAudioCodecVorbis, KZPlaybackPipelineUnknown},
        {"Matroska of MJPEG and PCM goes to the FFmpeg player", "file:///m/a.mkv", true, KZContainerFileTypeMKV,
         KZVideoCodecMJPEG, KZAudioCodecPCM, KZPlaybackPipelineFFmpeg},
        {"FLV of H.264 and MP3 goes to the proxy", "file:///m/a.flv", true, KZContainerFileTypeFLV, KZVideoCodecH264,
         KZAudioCodecMP3, KZPlaybackPipelineHLSProxy},
        {"other containers only with codecs the platform takes over HLS", "file:///m/a.mpg", true,
         KZContainerFileTypeMPEGPS, KZVideoCodecH264, KZAudioCodecAAC, KZPlaybackPipelineHLSProxy},
        {"MPEG-4 video is refused over HLS", "http://127.0.0.1:9/a.avi", true, KZContainerFileTypeAVI,
         KZVideoCodecMPEG4, KZAudioCodecMP3, KZPlaybackPipelineUnknown},
        {"MP4 with H.264 and AAC plays directly", "file:///m/a.bin", true, KZContainerFileTypeMP4, KZVideoCodecH264,
         KZAudioCodecAAC, KZPlaybackPipelineAVPlayer},
        {"MJPEG with audio only the platform decodes", "file:///m/a.avi", false, KZContainerFileTypeAVI,
         KZVideoCodecMJPEG, KZAudioCodecMP3, KZPlaybackPipelineFFmpeg},
        {"MJPEG with audio nobody decodes", "file:///m/a.avi", false, KZContainerFileTypeAVI, KZVideoCodecMJPEG,
         KZAudioCodecAC3, KZPlaybackPipelineUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmenterAnswer segmenterAnswer(c.segmenterAccepts);
        auto asset = std::make_shared<KZFMAsset>(NSURL::URLWithString(c.url),
                                                 ValueDictionary{{KZAssetMetadataKeyContainerFileType, c.container},
                                                                 {KZAssetMetadataKeyVideoCodec, c.videoCodec},
                                                                 {KZAssetMetadataKeyAudioCodec, c.audioCodec}},
                                                 std::nullopt);
        EXPECT_EQ(asset->assetContentAccess()->playbackPipeline(), c.pipeline);
        // The counterpart of the check in the test above: for other containers the registry must
        // be told to heed the codec information. The program stream of H.264 and AAC is a case
        // that reaches it.
        if (c.container != KZContainerFileTypeMKV && c.container != KZContainerFileTypeFLV &&
            segmenterAnswer.askedToIgnoreCodecInfo()) {
            EXPECT_EQ(segmenterAnswer.askedToIgnoreCodecInfo(), false);
        }
    }
}

TEST(KZFMAssetPipeline, AnMP4WithoutExtensionIsProbedAndPlaysOnThePlatformPlayer) {
    KZAssetPtr asset = KZAsset::assetWithURL(fileURL(MediaFixture::MP4NoExtension), true);
    ASSERT_TRUE(std::dynamic_pointer_cast<KZFMAsset>(asset));
    // With no extension, the rule that goes by file name cannot match, so the platform player
    // below must come from the probed container and codecs.
    EXPECT_FALSE(asset->containerFileExtension());
    ASSERT_TRUE(asset->metadata());
    EXPECT_EQ(number(*asset->metadata(), KZAssetMetadataKeyContainerFileType), KZContainerFileTypeMP4);
    EXPECT_EQ(asset->assetContentAccess()->playbackPipeline(), KZPlaybackPipelineAVPlayer);
}

TEST(KZFMAssetPipeline, AnAssetWithoutLoadedValuesIsJudgedWithoutLoading) {
    auto asset = std::make_shared<KZFMAsset>(fileURL(MediaFixture::AVIMJPEGPCM), std::nullopt, "avi");
    EXPECT_EQ(asset->assetContentAccess()->playbackPipeline(), KZPlaybackPipelineUnknown);
    // Still Unknown after the question, which shows that asking for the pipeline started no load.
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyContainerFileType, nullptr), KZAssetValueStatusUnknown);
    // An extension the platform plays picks it when no rule before does.
    auto byExtension = std::make_shared<KZFMAsset>(fileURL(MediaFixture::AVIMJPEGPCM), std::nullopt, "mov");
    // The file is an AVI of MJPEG and PCM; the extension handed in decides, not the content or the
    // name in the URL.
    EXPECT_EQ(byExtension->assetContentAccess()->playbackPipeline(), KZPlaybackPipelineAVPlayer);
}

TEST(KZFMAssetValues, VideoAudioAndContainerValuesOfAFile) {
    NSErrorPtr error;
    auto values = KZFMAsset::valuesFromURL(fileURL(MediaFixture::AVIMPEG4MP3), "avi", &error);
    ASSERT_FALSE(error);
    ASSERT_TRUE(values);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyMediaType), KZMediaTypeVideoUnclassified);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyVideoWidth), kMediaFixtureWidth);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyVideoHeight), kMediaFixtureHeight);
    EXPECT_NEAR(values->at(KZAssetMetadataKeyVideoFrameRate).doubleValue(), kMediaFixtureFrameRate, 0.01);
    EXPECT_NEAR(values->at(KZAssetMetadataKeyDuration).doubleValue(), kMediaFixtureDuration, 0.2);
    EXPECT_GT(number(*values, KZAssetMetadataKeyContainerBitRate), 0);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyAudioSampleRate), 44100);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyAudioChannelCount), 1);
    EXPECT_GT(number(*values, KZAssetMetadataKeyAudioBitRate), 0);
    // The sample format and the B-frame level are stored even when zero, so presence is tested
    // here rather than a value.
    EXPECT_TRUE(values->count(KZAssetMetadataKeyAudioSampleFormat));
    EXPECT_TRUE(values->count(KZAssetMetadataKeyVideoBFrameLevel));
    EXPECT_FALSE(values->count(KZAssetMetadataKeyTitle));
}

TEST(KZFMAssetValues, AudioOnlyMediaIsMusicWithoutVideoValues) {
    NSErrorPtr error;
    auto values = KZFMAsset::valuesFromURL(fileURL(MediaFixture::MP3WithID3), "mp3", &error);
    ASSERT_TRUE(values);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyMediaType), KZMediaTypeMusic);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyContainerFileType), KZContainerFileTypeMP3);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyAudioCodec), KZAudioCodecMP3);
    EXPECT_EQ(values->at(KZAssetMetadataKeyTitle), Value("Song Title"));
    for (const char* key : {KZAssetMetadataKeyVideoCodec, KZAssetMetadataKeyVideoWidth, KZAssetMetadataKeyVideoHeight,
                            KZAssetMetadataKeyVideoProfile, KZAssetMetadataKeyVideoFrameRate})
        EXPECT_FALSE(values->count(key)) << key;
}

// Streams whose codecs the app has no name for are never best streams, but they are the file's streams:
// their values are stored, with the codec Other, next to the duration.
TEST(KZFMAssetValues, StreamsOfUnnamedCodecsAreStoredAsOther) {
    // The command makes one second of 160 by 120 HEVC video with 96000 Hz FLAC sound. It needs an
    // ffmpeg program on the path, built with libx265; without one the assertion on the exit status
    // ends the test.
    const std::string path = processTemporaryPath("fmasset_hevc_flac", ".mkv").string();
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=1 "
        "-f lavfi -i sine=frequency=440:sample_rate=96000:duration=1 -c:v libx265 -preset ultrafast "
        "-x265-params log-level=error -pix_fmt yuv420p -c:a flac '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    NSErrorPtr error;
    auto values = KZFMAsset::valuesFromURL(NSURL::fileURLWithPath(path), "mkv", &error);
    ASSERT_TRUE(values);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyMediaType), KZMediaTypeVideoUnclassified);
    // Other is nonzero, so the stream passes the check that guards the storing of size and rate;
    // with codec 0 none of these video keys would exist.
    EXPECT_EQ(number(*values, KZAssetMetadataKeyVideoCodec), KZVideoCodecOther);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyVideoWidth), 160);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyVideoHeight), 120);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyAudioCodec), KZAudioCodecOther);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyAudioSampleRate), 96000);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyAudioChannelCount), 1);
    EXPECT_NEAR(values->at(KZAssetMetadataKeyDuration).doubleValue(), 1.0, 0.1);

    // A cover picture is no video.
    values = KZFMAsset::valuesFromURL(fileURL(MediaFixture::MP3WithArtwork), "mp3", &error);
    ASSERT_TRUE(values);
    EXPECT_EQ(number(*values, KZAssetMetadataKeyAudioCodec), KZAudioCodecMP3);
    // The picture sits in the file as a video stream marked as attached, and the fallback search
    // skips it by that mark. The absent key shows that the best-stream search did not pick it
    // either.
    EXPECT_FALSE(values->count(KZAssetMetadataKeyVideoCodec));
}

TEST(KZFMAssetValues, AStreamWithoutADurationStoresZero) {
    NSErrorPtr error;
    auto values = KZFMAsset::valuesFromURL(fileURL(MediaFixture::StreamedMKV), "mkv", &error);
    ASSERT_TRUE(values);
    // Checked before at(), which throws on a missing key. The zero is a stored value: FFmpeg finds
    // no length for this file, and the key is written all the same.
    ASSERT_TRUE(values->count(KZAssetMetadataKeyDuration));
    EXPECT_EQ(values->at(KZAssetMetadataKeyDuration), Value(0.0));
    EXPECT_EQ(number(*values, KZAssetMetadataKeyVideoCodec), KZVideoCodecH264);
}

TEST(KZFMAssetValues, MediaThatCannotBeOpenedGivesTheProbeError) {
    const std::string garbage = processTemporaryPath("fmasset_garbage", ".avi").string();
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the probe opens the file. A run of x matches no container, whatever the extension claims.
    std::ofstream(garbage) << std::string(4096, 'x');
    for (const NSURL& url : {NSURL::fileURLWithPath(garbage), NSURL::URLWithString("ftp://127.0.0.1/a.avi")}) {
        NSErrorPtr error;
        EXPECT_FALSE(KZFMAsset::valuesFromURL(url, "avi", &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "com.tessolan.averror");
        EXPECT_EQ(error->code(), 2);
        // rfind() with position 0 tests for a prefix. What follows the bracket is FFmpeg's own
        // number and text, which the test leaves open.
        EXPECT_EQ(error->localizedDescription().rfind("avformat_open_input failed: FFmpegError=[", 0), 0u)
            << error->localizedDescription();
    }
    // A failed load keeps the error; the asset is then judged with no values.
    auto asset = std::make_shared<KZFMAsset>(NSURL::fileURLWithPath(garbage), std::nullopt, "avi");
    NSErrorPtr error;
    // Reading the value starts the load, which fails and gives 0. It has to come before the status
    // check, as asking for a status alone loads nothing.
    EXPECT_EQ(asset->containerFileType(), 0);
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyTitle, &error), KZAssetValueStatusFailed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "com.tessolan.averror");
    EXPECT_EQ(asset->assetContentAccess()->playbackPipeline(), KZPlaybackPipelineUnknown);
}

TEST(KZFMAssetValues, MediaWhoseAnalysisRunsPastTheDeadlineGivesTheAnalysisError) {
    TemporaryHome home("fmasset_analysis_deadline");
    NSUserDefaults::standardUserDefaults()->setDouble(0.5, "ffmpegProbeTimeoutSecs");
    // The header of a Matroska file opens; its frames never come.
    std::ifstream file(mediaFixturePath(MediaFixture::MKVH264AAC), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file of 4096 bytes or fewer would be sent whole, and the probe could then succeed. With
    // more, the server is given the start of the file and its full size, so the reader expects the
    // rest and waits until the deadline.
    ASSERT_GT(whole.size(), 4096u);
    LoopbackStallingServer server(whole.substr(0, 4096), whole.size());
    NSErrorPtr error;
    EXPECT_FALSE(KZFMAsset::valuesFromURL(NSURL::URLWithString(server.urlFor("movie.mkv")), "mkv", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 2);
    EXPECT_EQ(error->localizedDescription().rfind("avformat_find_stream_info failed: FFmpegError=[", 0), 0u)
        << error->localizedDescription();
}

TEST(KZFMAssetValues, OnlyContainersFFmpegTakesApartAreKnownValuesOfTheClass) {
    // The numbers are written out, so renumbering the container types can fail here. The two lists
    // together cover 0 to 14 without a gap, 0 being the value used when no type is known.
    for (std::int64_t type : {3, 4, 5, 6, 12, 13, 14})
        EXPECT_TRUE(KZFMAsset::canInitWithValues({{KZAssetMetadataKeyContainerFileType, type}})) << type;
    for (std::int64_t type : {0, 1, 2, 7, 8, 9, 10, 11})
        EXPECT_FALSE(KZFMAsset::canInitWithValues({{KZAssetMetadataKeyContainerFileType, type}})) << type;
    EXPECT_FALSE(KZFMAsset::canInitWithValues({{KZAssetMetadataKeyVideoCodec, 1}}));
}

TEST(KZFMAssetTags, LookupOrderOverStreamsProgramAndContainer) {
    // Each place is one bit, so a case names its set of tagged places in one number: Video and
    // Format together are 9.
    enum Where { Video = 1, Audio = 2, Program = 4, Format = 8 };
    struct Case {
        int present;
        bool preferStreams;
        std::optional<std::string> expected;
    };
    // Each expected text names the place that wins. Audio, Program and Format give audio with the
    // preference, since the missing video tag is passed over; Video and Format give format without
    // it, since stream tags then come last.
    const Case cases[] = {
        {Video | Audio | Program | Format, true, "video"},
        {Video | Audio | Program | Format, false, "program"},
        {Audio | Program | Format, true, "audio"},
        {Video | Format, false, "format"},
        {Video | Audio, false, "video"},
        {Audio, false, "audio"},
        {Format, true, "format"},
        {0, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // The context is built in memory with no input opened. The streams and the program belong
        // to it, so the one call that frees it releases them and their tags too.
        AVFormatContext* context = avformat_alloc_context();
        AVStream* video = avformat_new_stream(context, nullptr);
        AVStream* audio = avformat_new_stream(context, nullptr);
        AVProgram* program = av_new_program(context, 1);
        // Written in upper case: the lookup matches names regardless of case.
        if (c.present & Video) av_dict_set(&video->metadata, "TITLE", "video", 0);
        if (c.present & Audio) av_dict_set(&audio->metadata, "Title", "audio", 0);
        if (c.present & Program) av_dict_set(&program->metadata, "title", "program", 0);
        if (c.present & Format) av_dict_set(&context->metadata, "TITLE", "format", 0);
        EXPECT_EQ(KZFMAsset::extractMetadataForKey("title", context, program, video, audio, c.preferStreams), c.expected)
            << c.present << " " << c.preferStreams;
        avformat_free_context(context);
    }
    EXPECT_EQ(KZFMAsset::extractMetadataForKey("title", nullptr, nullptr, nullptr, nullptr, true), std::nullopt);
}

TEST(KZFMAssetProbe, AProbePastTheDeadlinePassesToTheNextClass) {
    TemporaryHome home("fmasset_probe_deadline");
    NSUserDefaults::standardUserDefaults()->setDouble(0.3, "ffmpegProbeTimeoutSecs");
    // The registry outlasts the test, so the record found there is kept and put back before the
    // checks.
    const auto previous = KZAsset::registeredAssetClass(KZAssetClassKind::AVFoundation);
    const ValueDictionary platformValues{{KZAssetMetadataKeyContainerFileType, 1}, {KZAssetMetadataKeyAudioCodec, 1}};
    // This class refuses given values but answers any URL at once with fixed ones. Its callback
    // refers to the local dictionary, so it must be out of the registry before the test ends.
    KZAsset::registerAssetClass(KZAssetClassKind::AVFoundation,
                                {[](const ValueDictionary&) { return false; },
                                 [&](const NSURL&, const std::optional<std::string>&, NSErrorPtr*) {
                                     return std::optional<ValueDictionary>(platformValues);
                                 },
                                 [](const NSURL& url, const std::optional<ValueDictionary>& values,
                                    const std::optional<std::string>& extension) -> KZAssetPtr {
                                     return std::make_shared<KZAsset>(url, values, extension);
                                 }});
    LoopbackSilentServer server;
    ValueDictionary metadata;
    const auto start = std::chrono::steady_clock::now();
    // The path has no extension to choose a class by, so the URL is probed: by FFmpeg until the
    // deadline, then by the class registered above.
    auto kind = KZAsset::assetSubclassForURL(NSURL::URLWithString(server.urlFor("stalled")), metadata, true, nullptr,
                                             nullptr);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    KZAsset::registerAssetClass(KZAssetClassKind::AVFoundation, previous.value_or(KZAssetClass{}));
    EXPECT_EQ(kind, KZAssetClassKind::AVFoundation);
    EXPECT_EQ(metadata, platformValues);
    // The lower bound of 250 ms leaves a little room under the 300 ms deadline; the upper one
    // shows that the probe was cut off, while allowing for a slow machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));  // the FFmpeg probe waited for the server first
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

}  // namespace
