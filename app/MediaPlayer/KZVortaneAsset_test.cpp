#include "app/MediaPlayer/KZVortaneAsset.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"
#include "tests/support/vortane_client_kit_stand_in.h"

namespace {

using VortaneKit = VortaneClientKitStandIn;

// An answer with all ten reader keys, shared by the conversion, load and deadline tests. The codes
// are the reader's, not the app's: container 1 becomes 9, video codec 3 becomes 0x40 and audio
// codec 1 becomes 0x8. The size is a single entry here but two in the app's values.
ValueDictionary fullVortaneMetadata() {
    return {{vortane::AssetMetadataKeyTitle, Value("Harbour")},
            {vortane::AssetMetadataKeyDuration, Value(61.5)},
            {vortane::AssetMetadataKeyContainerType, Value(1)},
            {vortane::AssetMetadataKeyContainerBitrate, Value(900000)},
            {vortane::AssetMetadataKeyVideoCodec, Value(3)},
            {vortane::AssetMetadataKeyVideoSize, vortane::sizeValue({640, 360})},
            {vortane::AssetMetadataKeyVideoBitrate, Value(800000)},
            {vortane::AssetMetadataKeyVideoFramerate, Value(29.97)},
            {vortane::AssetMetadataKeyAudioCodec, Value(1)},
            {vortane::AssetMetadataKeyAudioBitrate, Value(96000)}};
}

TEST(KZVortaneAssetCodes, TablesMapEveryReaderCodeAndRefuseTheRest) {
    // The position is the mapping: reader codes start at 1, so index i holds the answer for code i
    // + 1. Code 3, for example, is videos[2], KZVideoCodecTW40. Reordering this list changes what
    // the test demands.
    const std::vector<std::int64_t> videos = {KZVideoCodecTW,   KZVideoCodecTW30, KZVideoCodecTW40,
                                              KZVideoCodecWMV1, KZVideoCodecWMV2, KZVideoCodecWMV3,
                                              KZVideoCodecWVC1, KZVideoCodecMP43, KZVideoCodecMP42};
    const std::vector<std::int64_t> audios = {KZAudioCodecEW,   KZAudioCodecTarvel, KZAudioCodecSipr, KZAudioCodecAtrc,
                                              KZAudioCodecMP3,  KZAudioCodecEwlf,   KZAudioCodec161,  KZAudioCodec162};
    for (std::size_t i = 0; i < videos.size(); ++i)
        EXPECT_EQ(KZVortaneAsset::videoCodecFromVortaneVideoCodec(static_cast<std::int64_t>(i + 1)), videos[i]) << i;
    for (std::size_t i = 0; i < audios.size(); ++i)
        EXPECT_EQ(KZVortaneAsset::audioCodecFromVortaneAudioCodec(static_cast<std::int64_t>(i + 1)), audios[i]) << i;
    EXPECT_EQ(KZVortaneAsset::containerFileTypeFromVortaneContainerType(1), KZContainerFileTypeKD);
    EXPECT_EQ(KZVortaneAsset::containerFileTypeFromVortaneContainerType(2), KZContainerFileTypeWMV);
    // 0 and 3 lie just outside the two valid codes, 1 and 2, so an off-by-one at either end shows
    // up.
    for (std::int64_t outside : {0, -1, 3, 100})
        EXPECT_FALSE(KZVortaneAsset::containerFileTypeFromVortaneContainerType(outside)) << outside;
    // Nine codes are valid, which makes 10 the first one past the end.
    for (std::int64_t outside : {0, 10, -3})
        EXPECT_FALSE(KZVortaneAsset::videoCodecFromVortaneVideoCodec(outside)) << outside;
    // 161 occurs in the name of an app codec, but as a reader code it must still be refused.
    for (std::int64_t outside : {0, 9, 161})
        EXPECT_FALSE(KZVortaneAsset::audioCodecFromVortaneAudioCodec(outside)) << outside;
}

TEST(KZVortaneAssetValues, FullAnswerBecomesTheAppValues) {
    // Starts non-null on purpose: a successful conversion has to reset the caller's error, not
    // just leave it alone.
    NSErrorPtr error = NSError::errorWithDomain("stale", 1);
    auto values = KZVortaneAsset::valuesFromVortaneMetadata(fullVortaneMetadata(), &error);
    ASSERT_TRUE(values);
    EXPECT_EQ(error, nullptr);
    // Ten entries become twelve: the size splits into width and height, and the media type is
    // added without any reader key behind it.
    const ValueDictionary expected = {{KZAssetMetadataKeyTitle, Value("Harbour")},
                                      {KZAssetMetadataKeyDuration, Value(61.5)},
                                      {KZAssetMetadataKeyContainerFileType, Value(9)},
                                      {KZAssetMetadataKeyContainerBitRate, Value(900000)},
                                      {KZAssetMetadataKeyVideoCodec, Value(0x40)},
                                      {KZAssetMetadataKeyVideoWidth, Value(640)},
                                      {KZAssetMetadataKeyVideoHeight, Value(360)},
                                      {KZAssetMetadataKeyVideoBitRate, Value(800000)},
                                      {KZAssetMetadataKeyVideoFrameRate, Value(29.97)},
                                      {KZAssetMetadataKeyAudioCodec, Value(0x8)},
                                      {KZAssetMetadataKeyAudioBitRate, Value(96000)},
                                      {KZAssetMetadataKeyMediaType, Value(0x8000)}};
    // Comparing whole dictionaries also catches an extra key, which lookups of single keys would
    // miss.
    EXPECT_EQ(Value(*values), Value(expected));
}

TEST(KZVortaneAssetValues, CasesOfTheConversion) {
    // For a failing case the expected dictionary stays empty and is never compared.
    struct Case {
        const char* name;
        ValueDictionary metadata;
        bool fails;
        ValueDictionary expected;
    };
    // Each failing case holds one bad code. In the last, video codec 1 is valid, so the failure
    // can only come from container 0.
    const std::vector<Case> cases = {
        {"audio only is still unclassified video",
         {{vortane::AssetMetadataKeyContainerType, Value(1)}, {vortane::AssetMetadataKeyAudioCodec, Value(2)}},
         false,
         {{KZAssetMetadataKeyContainerFileType, Value(9)},
          {KZAssetMetadataKeyAudioCodec, Value(0x10)},
          {KZAssetMetadataKeyMediaType, Value(0x8000)}}},
        {"empty title and absent keys are left out",
         {{vortane::AssetMetadataKeyTitle, Value("")}, {vortane::AssetMetadataKeyContainerType, Value(2)}},
         false,
         {{KZAssetMetadataKeyContainerFileType, Value(10)}, {KZAssetMetadataKeyMediaType, Value(0x8000)}}},
        {"video codec outside the table", {{vortane::AssetMetadataKeyVideoCodec, Value(10)}}, true, {}},
        {"audio codec outside the table", {{vortane::AssetMetadataKeyAudioCodec, Value(0)}}, true, {}},
        {"container outside the table",
         {{vortane::AssetMetadataKeyContainerType, Value(0)}, {vortane::AssetMetadataKeyVideoCodec, Value(1)}},
         true,
         {}},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that an error left by one case cannot satisfy the next.
        NSErrorPtr error;
        auto values = KZVortaneAsset::valuesFromVortaneMetadata(c.metadata, &error);
        if (c.fails) {
            EXPECT_FALSE(values) << c.name;
            // The lines below dereference the error, so a null one must stop here; this ends the
            // whole test, not just the case.
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->domain(), NSPOSIXErrorDomain) << c.name;
            EXPECT_EQ(error->code(), 79) << c.name;
            EXPECT_TRUE(error->userInfo().empty()) << c.name;
        } else {
            ASSERT_TRUE(values) << c.name;
            EXPECT_EQ(Value(*values), Value(c.expected)) << c.name;
            EXPECT_EQ(error, nullptr) << c.name;
        }
    }
}

// GoogleTest builds a new fixture for each test, so each gets its own home and kit scope. The home
// is declared first, so it is ready before the kit and destroyed after it.
class KZVortaneAssetLoadTest : public testing::Test {
protected:
    TemporaryHome home_{"vortane_asset_load"};
    VortaneKit::Scope kit;
};

TEST_F(KZVortaneAssetLoadTest, LoadReadsTheTenKeysThroughTheReader) {
    kit.addMedia("/media/harbour.kd", {fullVortaneMetadata()});
    // Only the URL is supplied, so the title, codes and sizes below must come from the reader's
    // answer.
    auto asset = std::make_shared<KZVortaneAsset>(NSURL::fileURLWithPath("/media/harbour.kd"), std::nullopt, std::nullopt);
    EXPECT_EQ(asset->title(), "Harbour");
    EXPECT_EQ(asset->containerFileType(), 9);
    EXPECT_EQ(asset->videoWidth(), 640u);
    EXPECT_EQ(asset->mediaType(), 0x8000);
    EXPECT_EQ(asset->assetContentAccess()->playbackPipeline(), KZPlaybackPipelineVortane);
    EXPECT_EQ(KZVortaneAsset::vortaneMetadataKeys().size(), 10u);
}

TEST_F(KZVortaneAssetLoadTest, ReaderErrorsFailTheLoad) {
    kit.addMedia("/media/empty.wmv", {});
    struct Case {
        const char* path;
        const char* description;
    };
    // The first path was not registered with the kit and the second was registered without
    // metadata. Both errors share domain and code, so only the description tells them apart, and
    // they must arrive unchanged rather than as code 79.
    for (const Case& c : {Case{"/media/clip.mp4", "Unsupport media file format."},
                          Case{"/media/empty.wmv", "Fail to get metadata."}}) {
        NSErrorPtr error;
        auto values = KZVortaneAsset::valuesFromURL(NSURL::fileURLWithPath(c.path), std::nullopt, &error);
        EXPECT_FALSE(values) << c.path;
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->domain(), vortane::MetadataReaderDomain) << c.path;
        EXPECT_EQ(error->code(), 1) << c.path;
        EXPECT_EQ(error->localizedDescription(), c.description) << c.path;
    }
    // Here the reader itself succeeds, but video codec 12 is past the nine known codes, so the
    // error comes from the conversion.
    kit.addMedia("/media/odd.tw", {{{vortane::AssetMetadataKeyVideoCodec, Value(12)}}});
    NSErrorPtr error;
    EXPECT_FALSE(KZVortaneAsset::valuesFromURL(NSURL::fileURLWithPath("/media/odd.tw"), std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 79);
}

TEST_F(KZVortaneAssetLoadTest, AReaderPastTheDeadlineIsCancelledAndFailsTheLoad) {
    // Shortens the probe deadline to 0.05 seconds; it must be set before the load starts waiting.
    NSUserDefaults::standardUserDefaults()->setDouble(0.05, "ffmpegProbeTimeoutSecs");
    kit.addMedia("/media/slow.kd", {fullVortaneMetadata()});
    // The medium has a full, valid answer, so holding the reader back is the only reason left to
    // fail.
    kit.script().holdReaders = true;
    NSErrorPtr error;
    const auto started = std::chrono::steady_clock::now();
    auto values = KZVortaneAsset::valuesFromURL(NSURL::fileURLWithPath("/media/slow.kd"), std::nullopt, &error);
    // A loose bound, a hundred times the deadline, that tolerates a slow machine yet still catches
    // a wait that ignores the setting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(values);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(error->code(), 60);
}

// The same path loads under the fixture. Without a kit no reader is made, and that must give code
// 79 rather than a crash or a timeout. It relies on earlier tests having put the empty kit back.
TEST(KZVortaneAssetWithoutFramework, LoadFindsTheFileUnrecognised) {
    NSErrorPtr error;
    EXPECT_FALSE(KZVortaneAsset::valuesFromURL(NSURL::fileURLWithPath("/media/harbour.kd"), std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 79);
}

}  // namespace
