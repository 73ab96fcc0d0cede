/*
 * Runs the castability rules over a table of items, then the conversions of device types and
 * orientations. The first test registers three devices, builds one item for each row and compares
 * the error code handed to the handler with the expected one, 0 standing for no error. It changes
 * the shared user default for the orientation check, so it sets that before the table, turns it
 * off for one last item and removes it at the end. The rules themselves are under test, which
 * holds only while no replacement check is installed.
 */
#include "app/ChromeCast/KZChromeCastUtils.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/media_fixtures.h"

namespace {

// One row of the table. The device name gets the prefix "cast." to form the device ID, and a file
// is given only where the orientation of a real video track matters.
struct CastabilityCase {
    const char* what;
    std::string device;  // "local", "cloud" or "pc"
    std::int64_t mediaType;
    std::int64_t container;
    std::int64_t videoCodecs;
    std::int64_t audioCodecs;
    std::int64_t location;
    bool allowTranscoding;
    std::optional<MediaFixture> file;
    int expected;  // 0: castable
};

}  // namespace

TEST(KZChromeCastUtils, CastabilityByContainerCodecsSourceAndOrientation) {
    DispatchQueue::markMainThread();
    // Without this setting the -4 row would come out castable, since the orientation is then not
    // looked at.
    NSUserDefaults::standardUserDefaults()->setBool(true, "checkCameraRollOrientationForChromecast");
    media_test::DeviceRegistration devices;
    devices.add(std::make_shared<KZDevice>("cast.local", 1));
    devices.add(std::make_shared<media_test::StandInCloudDevice>("cast.cloud"));
    devices.add(std::make_shared<KZDevice>("cast.pc", 2));
    // The rules take the video branch for any bit of 0xff00, so 0x0100 goes there and 0x0001 goes
    // to the audio branch.
    const std::int64_t video = 0x0100, audio = 0x0001;
    // The numbers after the media type are container, video codecs, audio codecs and file
    // location. The three AVI rows share container 4, which is neither 1 nor 12, so only the cloud
    // device with transcoding allowed passes. The last three rows differ in file and location
    // alone: a turned video fails from the camera roll but passes from the app's imports.
    const CastabilityCase cases[] = {
        {"MP4 with H.264 and AAC", "pc", video, 1, 1, 1, 0, true, std::nullopt, 0},
        {"MP4 with MPEG-4 video and AAC", "pc", video, 1, 4, 1, 0, true, std::nullopt, -2},
        {"WEBM with codecs not known", "pc", video, 12, 0, 0, 0, true, std::nullopt, 0},
        {"WEBM with VP8 and Vorbis", "pc", video, 12, 8, 16, 0, true, std::nullopt, -2},
        {"AVI from the cloud with transcoding", "cloud", video, 4, 4, 2, 0, true, std::nullopt, 0},
        {"AVI from the cloud without transcoding", "cloud", video, 4, 4, 2, 0, false, std::nullopt, -2},
        {"AVI from a desktop server", "pc", video, 4, 4, 2, 0, true, std::nullopt, -2},
        {"a music-library song", "local", audio, 1, 0, 1, KZMediaLocalFileLocationITunes, true, std::nullopt, -3},
        {"MP3 audio", "pc", audio, 7, 0, 2, 0, true, std::nullopt, 0},
        {"M4A audio", "pc", audio, 1, 0, 1, 0, true, std::nullopt, 0},
        {"WAV audio", "pc", audio, 9, 0, 64, 0, true, std::nullopt, -2},
        {"a turned camera-roll video", "local", video, 1, 1, 1, KZMediaLocalFileLocationCameraRoll, true, MediaFixture::RotatedMP4, -4},
        {"an upright camera-roll video", "local", video, 1, 1, 1, KZMediaLocalFileLocationCameraRoll, true, MediaFixture::MP4WithTags, 0},
        {"a turned video of the app's imports", "local", video, 1, 1, 1, KZMediaLocalFileLocationAppSandboxImports, true, MediaFixture::RotatedMP4, 0},
    };
    for (const auto& test : cases) {
        ValueDictionary properties{{KZMediaItemPropertyPersistentID, Value("p")},
                                   {KZMediaItemPropertyDeviceID, Value("cast." + test.device)},
                                   {KZMediaItemPropertyMediaType, Value(test.mediaType)},
                                   {KZMediaItemPropertyContainerFileType, Value(test.container)},
                                   {KZMediaItemPropertyVideoCodecs, Value(test.videoCodecs)},
                                   {KZMediaItemPropertyAudioCodecs, Value(test.audioCodecs)},
                                   {KZMediaItemPropertyLocalFileLocation, Value(test.location)}};
        if (test.file) properties[KZMediaItemPropertyAssetURL] = Value(NSURL::fileURLWithPath(mediaFixturePath(*test.file)));
        auto item = std::make_shared<KZMediaItem>(properties);
        bool answered = false;
        NSErrorPtr error;
        // Capturing locals by reference works because the handler runs before the call returns.
        KZChromeCastUtils::isCastableMediaItem(item, test.allowTranscoding, [&](const NSErrorPtr& e) {
            answered = true;
            error = e;
        });
        // Told apart from the code check below, since a handler that never ran would also leave
        // the error null and look castable.
        EXPECT_TRUE(answered) << test.what << ": answered at once";
        EXPECT_EQ(error ? error->code() : 0, test.expected) << test.what;
        if (error) {
            EXPECT_EQ(error->domain(), "KZChromeCast") << test.what;
        }
    }
    // The setting off lets turned camera-roll videos through.
    NSUserDefaults::standardUserDefaults()->setBool(false, "checkCameraRollOrientationForChromecast");
    // Has the same type, codecs, location and file as the row that expects -4, so the setting
    // alone makes the difference. The call below uses the short overload, which allows
    // transcoding.
    auto turned = std::make_shared<KZMediaItem>(ValueDictionary{
        {KZMediaItemPropertyDeviceID, Value("cast.local")}, {KZMediaItemPropertyMediaType, Value(video)},
        {KZMediaItemPropertyContainerFileType, Value(1)}, {KZMediaItemPropertyVideoCodecs, Value(1)},
        {KZMediaItemPropertyAudioCodecs, Value(1)}, {KZMediaItemPropertyLocalFileLocation, Value(KZMediaLocalFileLocationCameraRoll)},
        {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(mediaFixturePath(MediaFixture::RotatedMP4)))}});
    // Starts as a real error, so the check for null also proves that the handler ran and overwrote
    // it.
    NSErrorPtr error = NSError::errorWithDomain("x", 1);
    KZChromeCastUtils::isCastableMediaItem(turned, [&](const NSErrorPtr& e) { error = e; });
    EXPECT_FALSE(error);
    // Defaults are shared by the whole process, so the key is removed to leave later tests with an
    // unset value.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("checkCameraRollOrientationForChromecast");
}

TEST(KZChromeCastUtils, TypeWordsBothWaysAndOrientations) {
    const std::pair<unsigned, const char*> words[] = {{2, "pc"}, {4, "cloud"}, {8, "mobile"}, {16, "ruzizo"}, {512, "facebook"}, {1024, "tessolanweb"}};
    for (const auto& [type, word] : words) {
        EXPECT_EQ(KZChromeCastUtils::chromeCastDeviceTypeFromDeviceType(type), std::optional<std::string>(word));
        EXPECT_EQ(KZChromeCastUtils::deviceTypeFromChromeCastDeviceType(word), type);
    }
    // 1 and 4096 are single bits like the listed types but have no entry in the table.
    EXPECT_FALSE(KZChromeCastUtils::chromeCastDeviceTypeFromDeviceType(1));
    EXPECT_FALSE(KZChromeCastUtils::chromeCastDeviceTypeFromDeviceType(4096));
    // Words are matched exactly, so a change of case already gives 0.
    EXPECT_EQ(KZChromeCastUtils::deviceTypeFromChromeCastDeviceType("PC"), 0u);
    EXPECT_EQ(KZChromeCastUtils::deviceTypeFromChromeCastDeviceType(""), 0u);
    // Covers the whole range 1 to 4 and the values just outside it, 0 and 5.
    const std::pair<int, std::optional<int>> orientations[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, std::nullopt}, {5, std::nullopt}, {-1, std::nullopt}};
    for (const auto& [in, out] : orientations) EXPECT_EQ(KZChromeCastUtils::chromeCastOrientationFromKZOrientation(in), out) << in;
}
