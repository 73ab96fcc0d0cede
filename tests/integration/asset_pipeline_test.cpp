// Media files of every kind the app meets turned into assets by the factory, their values loaded and
// their pipeline chosen; a player controller then activates the engine of that pipeline and relays what
// the engine reports.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaPlayer/KZAVAsset.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaPlayer/KZFMAsset.h"
#include "app/HLSProxy/KZHLSSegmenterRegistry.h"
#include "tests/support/hls/fake_hls_segmenter.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/temporary_home.h"

namespace {

// An engine that remembers the content access it was handed and reports as the test asks.
class ReportingEngine : public KZMediaPlayer {
public:
    // The slot is stored so that the test can tell which slot's maker built this engine, and so
    // which slot the controller picked.
    ReportingEngine(const KZMediaPlayerControllerPtr& controller, KZMediaPlayerEngineSlot slot)
        : KZMediaPlayer(controller), slot(slot) {}
    // The pointer is copied into `handed` before the move, because after the move `access` is
    // empty. The base class still receives it, so the engine behaves as the base expects while the
    // test keeps its own reference.
    void setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> access) override {
        handed = access;
        KZMediaPlayer::setAssetContentAccess(std::move(access));
    }
    KZMediaLoadState loadState() const override { return KZMediaLoadStatePlayable; }
    double duration() const override { return kMediaFixtureDuration; }
    // What an engine tells its controller once the media is ready and then played to its end.
    void reportReadyAndFinished() {
        // The order of these posts matters: the test compares the recorded names with `relayed` as
        // a sequence, so load state comes first, then duration, then finish.
        auto controller = playerController();
        controller->postLoadStateDidChangeNotificationFromPlayer(this);
        controller->postMediaDurationAvailableNotificationFromPlayer(this);
        // The null error stands for a normal end; the test then expects the reason PlaybackEnded
        // in the relayed notification.
        controller->postPlaybackDidFinishNotificationWithError(nullptr, this);
    }

    const KZMediaPlayerEngineSlot slot;
    // Null until the controller hands over a content access, which is why the test asserts it
    // before reading its asset.
    std::shared_ptr<KZAssetContentAccess> handed;
};

// Puts reporting engines in every slot for the life of the object and keeps what was made.
class EngineInstallation {
public:
    // Walks the slots from 0 up to the count, so slot i's former maker lands at index i of
    // `previous_`. The registered makers capture `this`, so the object must stay where it is for
    // as long as they are registered.
    EngineInstallation() {
        for (int i = 0; i < KZMediaPlayerEngineSlotCount; ++i) {
            auto slot = static_cast<KZMediaPlayerEngineSlot>(i);
            previous_.push_back(KZRegisterMediaPlayerEngine(slot, [this, slot](const KZMediaPlayerControllerPtr& c) {
                auto engine = std::make_shared<ReportingEngine>(c, slot);
                // The shared pointer kept here lets the test inspect an engine whatever its
                // controller does with it, and keeps it alive past the end of its row.
                made.push_back(engine);
                return engine;
            }));
        }
    }
    // Puts the former makers back by slot number, so later tests in the same process don't reach a
    // maker whose `this` is gone.
    ~EngineInstallation() {
        for (int i = 0; i < KZMediaPlayerEngineSlotCount; ++i)
            KZRegisterMediaPlayerEngine(static_cast<KZMediaPlayerEngineSlot>(i), previous_[i]);
    }
    std::vector<std::shared_ptr<ReportingEngine>> made;

private:
    std::vector<KZMediaPlayerEngineMaker> previous_;
};

// A test segmenter class that takes Matroska files, and nothing else, while registered.
struct MatroskaSegmenter {
    // `builtIn` is a member, so it is constructed before this body runs and destroyed after the
    // destructor's body: the registration lies wholly within its lifetime.
    MatroskaSegmenter() {
        KZHLSSegmenterRegistry::registerSegmenterClass(FakeHLSSegmenter::segmenterClass(
            "matroska", {}, [](const KZAsset& asset, bool) { return asset.containerFileType() == KZContainerFileTypeMKV; }));
    }
    // The name must match the one given at registration.
    ~MatroskaSegmenter() { KZHLSSegmenterRegistry::unregisterSegmenterClass("matroska"); }
    SegmenterClassesSetAside builtIn;
};

enum class AssetClass { Platform, FFmpeg };

// One row of the table. Pipeline and slot are separate because pipelines can share an engine: the
// rows for AVPlayer, AVComposition and HLSProxy all expect the AVPlayer slot.
struct Expected {
    const char* name;
    MediaFixture fixture;
    AssetClass assetClass;
    std::int64_t container;
    std::int64_t videoCodec;
    std::int64_t audioCodec;
    std::int64_t mediaType;
    KZPlaybackPipeline pipeline;
    // Empty means that the asset still loads and has a content access, but the controller must
    // refuse it.
    std::optional<KZMediaPlayerEngineSlot> slot;
    // Rows that leave this out expect an empty title; the comparison is not skipped.
    const char* title = "";
};

// The container alone does not settle the pipeline: of the two AVI rows, MPEG-4 with MP3 expects
// AVComposition, while MJPEG with PCM expects FFmpeg. The two MP4 rows share container, codecs and
// pipeline, yet differ in asset class and title.
const Expected kFixtures[] = {
    {"MP4", MediaFixture::MP4WithTags, AssetClass::Platform, KZContainerFileTypeMP4, KZVideoCodecH264,
     KZAudioCodecAAC, KZMediaTypeVideoUnclassified, KZPlaybackPipelineAVPlayer, KZMediaPlayerEngineSlot::AVPlayer,
     "Fixture Title"},
    {"M4A", MediaFixture::M4A, AssetClass::Platform, KZContainerFileTypeUnknown, KZVideoCodecNone, KZAudioCodecAAC,
     KZMediaTypeMusic, KZPlaybackPipelineAVPlayer, KZMediaPlayerEngineSlot::AVPlayer, "Audio Title"},
    {"MP3", MediaFixture::MP3WithID3, AssetClass::Platform, KZContainerFileTypeMP3, KZVideoCodecNone,
     KZAudioCodecMP3, KZMediaTypeMusic, KZPlaybackPipelineAVPlayer, KZMediaPlayerEngineSlot::AVPlayer, "Song Title"},
    {"AVI with MPEG-4 and MP3", MediaFixture::AVIMPEG4MP3, AssetClass::FFmpeg, KZContainerFileTypeAVI,
     KZVideoCodecMPEG4, KZAudioCodecMP3, KZMediaTypeVideoUnclassified, KZPlaybackPipelineAVComposition,
     KZMediaPlayerEngineSlot::AVPlayer},
    {"AVI with MJPEG and PCM", MediaFixture::AVIMJPEGPCM, AssetClass::FFmpeg, KZContainerFileTypeAVI,
     KZVideoCodecMJPEG, KZAudioCodecPCM, KZMediaTypeVideoUnclassified, KZPlaybackPipelineFFmpeg,
     KZMediaPlayerEngineSlot::FFmpeg},
    {"Matroska", MediaFixture::MKVH264AAC, AssetClass::FFmpeg, KZContainerFileTypeMKV, KZVideoCodecH264,
     KZAudioCodecAAC, KZMediaTypeVideoUnclassified, KZPlaybackPipelineHLSProxy, KZMediaPlayerEngineSlot::AVPlayer},
    // FLV1 video is Sorenson's H.263: the file's video, which no engine decodes.
    {"FLV", MediaFixture::FLV1, AssetClass::FFmpeg, KZContainerFileTypeFLV, KZVideoCodecH263, KZAudioCodecMP3,
     KZMediaTypeVideoUnclassified, KZPlaybackPipelineUnknown, std::nullopt},
    {"MPEG program stream", MediaFixture::MPEGPS, AssetClass::FFmpeg, KZContainerFileTypeMPEGPS, KZVideoCodecMPEG2,
     KZAudioCodecMP2, KZMediaTypeVideoUnclassified, KZPlaybackPipelineUnknown, std::nullopt},
    {"MP4 without extension", MediaFixture::MP4NoExtension, AssetClass::FFmpeg, KZContainerFileTypeMP4,
     KZVideoCodecH264, KZAudioCodecAAC, KZMediaTypeVideoUnclassified, KZPlaybackPipelineAVPlayer,
     KZMediaPlayerEngineSlot::AVPlayer},
};

// Call it only after the asset's values were loaded. A wrong status is reported with its key, but
// the value is still read, so the caller's comparison runs too.
std::int64_t loaded(const KZAsset& asset, const char* key) {
    EXPECT_EQ(asset.statusOfValueForKey(key, nullptr), KZAssetValueStatusLoaded) << key;
    return asset.valueForMetadataKey(key).integerValue();
}

TEST(AssetPipeline, EachFixtureBecomesItsAssetAndPlaysOnTheEngineOfItsPipeline) {
    TemporaryHome home("asset_pipeline");
    NSUserDefaults::standardUserDefaults()->setDouble(10, "ffmpegProbeTimeoutSecs");
    EngineInstallation engines;
    MatroskaSegmenter segmenter;
    // Used twice: as the names the recorder listens for and as the exact sequence it must have
    // recorded.
    const std::vector<std::string> relayed = {KZMediaPlayerLoadStateDidChangeNotification,
                                              KZMediaDurationAvailableNotification,
                                              KZMediaPlayerPlaybackDidFinishNotification};
    for (const Expected& e : kFixtures) {
        // Names the row in failure messages. A failed ASSERT in the loop ends the whole test, so
        // the rows after it are not run.
        SCOPED_TRACE(e.name);
        const NSURL url = NSURL::fileURLWithPath(mediaFixturePath(e.fixture));

        // As the document-folder importer asks: a URL alone, probing allowed.
        KZAssetPtr asset = KZAsset::assetWithURL(url, true);
        ASSERT_TRUE(asset);
        if (e.assetClass == AssetClass::Platform) {
            EXPECT_TRUE(std::dynamic_pointer_cast<KZAVAsset>(asset));
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<KZFMAsset>(asset));
        }
        // The same variable is passed to `setAsset` below; asserting that it is empty after
        // loading means an error seen there comes from the activation.
        NSErrorPtr error;
        asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
        ASSERT_FALSE(error) << error->localizedDescription();
        EXPECT_EQ(asset->containerFileType(), e.container);
        EXPECT_EQ(asset->videoCodec(), e.videoCodec);
        EXPECT_EQ(asset->audioCodec(), e.audioCodec);
        EXPECT_EQ(loaded(*asset, KZAssetMetadataKeyMediaType), e.mediaType);
        // The length read from the file may be off the nominal one by up to 0.2, unlike the
        // engine's duration below, which is the constant itself.
        EXPECT_NEAR(asset->duration(), kMediaFixtureDuration, 0.2);
        EXPECT_EQ(asset->title(), e.title);
        // The M4A and MP3 rows have no video, hence no size to compare.
        if (e.videoCodec != KZVideoCodecNone) {
            EXPECT_EQ(asset->videoWidth(), static_cast<unsigned>(kMediaFixtureWidth));
            EXPECT_EQ(asset->videoHeight(), static_cast<unsigned>(kMediaFixtureHeight));
        }
        auto access = asset->assetContentAccess();
        ASSERT_TRUE(access);
        EXPECT_EQ(access->playbackPipeline(), e.pipeline);
        // Checks both directions: the HLS proxy row must have a segmenter and the other rows must
        // have none.
        EXPECT_EQ(static_cast<bool>(access->segmenter()), e.pipeline == KZPlaybackPipelineHLSProxy);

        auto controller = KZMediaPlayerController::init();
        // Created before `setAsset`, so a listed notification posted during activation would also
        // be recorded and break the exact comparison below.
        KZMediaPlayerNotificationRecorder recorder(relayed, Value(controller));
        // `made` grows across rows, so the test looks at the difference: one more engine after a
        // success, none after a refusal.
        const std::size_t enginesBefore = engines.made.size();
        const bool activated = controller->setAsset(asset, &error);
        if (!e.slot) {
            EXPECT_FALSE(activated);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), KZMediaPlayerControllerErrorDomain);
            EXPECT_EQ(error->code(), KZMediaPlayerControllerErrorUnknownContent);
            EXPECT_EQ(error->userInfo().at(NSURLErrorKey), Value(url));
            EXPECT_EQ(engines.made.size(), enginesBefore);
            EXPECT_EQ(controller->activePlaybackPipeline(), KZPlaybackPipelineUnknown);
            // Without an engine for this row, `made.back()` would give one from an earlier row.
            continue;
        }
        ASSERT_TRUE(activated);
        ASSERT_EQ(engines.made.size(), enginesBefore + 1);
        auto engine = engines.made.back();
        EXPECT_EQ(engine->slot, *e.slot);
        ASSERT_TRUE(engine->handed);
        // Pointer comparison: the engine must get the very asset that was set, not an equal one.
        EXPECT_EQ(engine->handed->asset(), asset);
        EXPECT_EQ(controller->activePlaybackPipeline(), e.pipeline);
        EXPECT_EQ(controller->asset(), asset);

        engine->reportReadyAndFinished();
        EXPECT_EQ(recorder.names(), relayed);
        // The finish notification is the last name in `relayed`, so it is the last one recorded.
        const auto finished = recorder.notifications().back();
        EXPECT_EQ(finished.userInfo.at(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey),
                  Value(KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded));
        EXPECT_DOUBLE_EQ(controller->duration(), kMediaFixtureDuration);
    }
}

}  // namespace
