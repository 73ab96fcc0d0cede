/*
 * Tests that a URL asset loads its values once, then answers from them: the helpers at the top
 * build an asset from a path, block until the asynchronous load calls back, and reduce tracks or
 * metadata to one comparable value. Most tests make an asset, wait in loadTracks, then compare
 * tracks, metadata or the error with what a fixture is known to hold. Some skip the wait on
 * purpose, because a getter must load the asset by itself. The later tests change the source
 * instead of the media: registered library items, local HTTP servers and a server that does not
 * answer. Helpers return an empty value for something missing, so absence shows up as a failed
 * comparison.
 */
#include "platform/avfoundation/av_asset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>

#include "platform/avfoundation/av_error.h"
#include "platform/avfoundation/av_library_item_urls.h"
#include "platform/avfoundation/av_metadata_keys.h"
#include "platform/avfoundation/av_test_fixtures.h"
#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/temporary_home.h"

namespace {

// The longest a test waits for one load handler; a handler that does not come fails the test
// instead of hanging the run.
constexpr auto kAssetDeadline = std::chrono::seconds(30);

AVURLAssetPtr assetAt(const std::string& path) { return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path)); }

// Loads the asset's keys asynchronously and waits for the handler; the status of "tracks" after it.
int loadTracks(const AVAssetPtr& asset, NSErrorPtr* error = nullptr) {
    // The handler captures the semaphore by value, so a callback that arrives after the wait has
    // timed out does not reach into this function's ended frame.
    auto done = DispatchSemaphore::create(0);
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [done] { done->signal(); });
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // returning int. After a timeout the status is therefore still read and returned.
    EXPECT_TRUE(done->wait(kAssetDeadline));
    NSErrorPtr status;
    const int result = asset->statusOfValueForKey("tracks", &status);
    // The caller's error is overwritten whatever the status is, so nothing from an earlier load
    // remains in it.
    if (error) *error = status;
    return result;
}

// Takes the items of one metadata format, narrows them to a key within a key space and returns the
// first one's value. With no match the result is an empty Value, which then differs from the
// expected tag.
Value metadataValue(const AVAssetPtr& asset, const char* format, const char* keySpace, const char* key) {
    auto items = AVMetadataItem::metadataItemsFromArrayWithKey(asset->metadataForFormat(format), key, keySpace);
    return items.empty() ? Value() : items.front()->value();
}

// Does the same over the common items, where one key serves all formats. A missing item and an
// item with empty text both give an empty string.
std::string commonValue(const AVAssetPtr& asset, const char* commonKey) {
    auto items = AVMetadataItem::metadataItemsFromArrayWithKey(asset->commonMetadata(), commonKey, AVMetadataKeySpaceCommon);
    return items.empty() ? std::string() : items.front()->stringValue();
}

// Looks only at the first track and its first format description. The result is 0 without a track
// of the type or without a description, which lets the tables below use 0 for "no such track".
FourCharCode firstSubtype(const AVAssetPtr& asset, const char* mediaType) {
    auto tracks = asset->tracksWithMediaType(mediaType);
    if (tracks.empty() || tracks.front()->formatDescriptions().empty()) return 0;
    return CMFormatDescriptionGetMediaSubType(tracks.front()->formatDescriptions().front());
}

}  // namespace

// Two requests are made before either is waited for, so the second may arrive while the first load
// is still running; both handlers must be called all the same.
TEST(AVURLAssetLoading, KeysLoadOnceWithTheirStatusesAndEveryHandlerIsCalled) {
    auto asset = assetAt(mediaFixturePath(MediaFixture::MP4WithTags));
    // Starts with an error already set, to show that asking for the status of a key that has not
    // failed resets the caller's pointer to null.
    NSErrorPtr error = NSError::errorWithDomain("stale", 1);
    EXPECT_EQ(AVKeyValueStatusUnknown, asset->statusOfValueForKey("duration", &error));
    EXPECT_EQ(nullptr, error);
    std::atomic<int> calls{0};
    auto done = DispatchSemaphore::create(0);
    // Each handler counts first and signals afterwards, so once two waits have succeeded the count
    // has to be 2.
    for (int i = 0; i < 2; ++i)
        asset->loadValuesAsynchronouslyForKeys({"tracks", "duration"}, [&calls, done] {
            ++calls;
            done->signal();
        });
    // One wait for each of the two handlers; a single wait could return while the other handler
    // has yet to run.
    ASSERT_TRUE(done->wait(kAssetDeadline));
    ASSERT_TRUE(done->wait(kAssetDeadline));
    EXPECT_EQ(2, calls.load());
    // "preferredTransform" was not among the requested keys, yet it must be loaded too: one load
    // fills in the values of the asset together.
    for (const char* key : {"tracks", "duration", "preferredTransform"})
        EXPECT_EQ(AVKeyValueStatusLoaded, asset->statusOfValueForKey(key, &error)) << key;
    // A handler after the load is still called, on a background queue.
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [done] { done->signal(); });
    EXPECT_TRUE(done->wait(kAssetDeadline));
}

// No load is requested here, so duration() has to read the file before it can return.
TEST(AVURLAssetLoading, GettersOfAnUnloadedAssetReadItFirst) {
    auto asset = assetAt(mediaFixturePath(MediaFixture::MP4WithTags));
    EXPECT_NEAR(1.0, CMTimeGetSeconds(asset->duration()), 0.1);
    // Asking for the duration has loaded "tracks" as well. The status is checked before tracks()
    // is called, since that getter could cause the load itself.
    EXPECT_EQ(AVKeyValueStatusLoaded, asset->statusOfValueForKey("tracks", nullptr));
    EXPECT_EQ(2u, asset->tracks().size());
}

// An asset built from ready contents has no file to read, so its keys count as loaded from the
// start, without a call to load them.
TEST(AVURLAssetLoading, AssetMadeInMemoryIsLoaded) {
    AVAssetContents contents;
    // 5 / 1 is exactly representable, so the seconds can be compared without a tolerance.
    contents.duration = CMTimeMake(5, 1);
    auto asset = AVAsset::assetWithContents(contents);
    EXPECT_EQ(AVKeyValueStatusLoaded, asset->statusOfValueForKey("tracks", nullptr));
    EXPECT_EQ(5.0, CMTimeGetSeconds(asset->duration()));
}

// The fixture is one second of 160 x 120 video at ten frames a second with 44100 Hz audio. Rates
// and durations read from the file get a tolerance, sizes and the sample rate do not.
TEST(AVURLAssetTracks, VideoAndAudioTrackValuesOfAnMP4) {
    auto asset = assetAt(mediaFixturePath(MediaFixture::MP4WithTags));
    ASSERT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
    auto video = asset->tracksWithMediaType(AVMediaTypeVideo);
    auto audio = asset->tracksWithMediaType(AVMediaTypeAudio);
    // Both counts are asserted because the lines below index element 0 of each list.
    ASSERT_EQ(1u, video.size());
    ASSERT_EQ(1u, audio.size());
    // Selecting by characteristic must give the same tracks as selecting by media type.
    EXPECT_EQ(video, asset->tracksWithMediaCharacteristic(AVMediaCharacteristicVisual));
    EXPECT_EQ(audio, asset->tracksWithMediaCharacteristic(AVMediaCharacteristicAudible));
    EXPECT_TRUE(asset->tracksWithMediaType(AVMediaTypeText).empty());
    EXPECT_EQ((CGSize{160, 120}), video[0]->naturalSize());
    EXPECT_EQ(CGAffineTransformIdentity, video[0]->preferredTransform());
    EXPECT_NEAR(10.0, video[0]->nominalFrameRate(), 0.01);
    EXPECT_GT(video[0]->estimatedDataRate(), 0);
    EXPECT_GT(audio[0]->estimatedDataRate(), 0);
    // Values that belong to pictures are zero on an audio track, not errors.
    EXPECT_EQ(0.0f, audio[0]->nominalFrameRate());
    EXPECT_EQ((CGSize{0, 0}), audio[0]->naturalSize());
    const CMTimeRange range = video[0]->timeRange();
    // Valid here means a valid start and a duration that is valid and not negative; the length
    // itself is checked next.
    EXPECT_TRUE(CMTIMERANGE_IS_VALID(range));
    EXPECT_NEAR(1.0, CMTimeGetSeconds(range.duration), 0.05);
    auto description = audio[0]->formatDescriptions().at(0);
    EXPECT_EQ(kCMMediaType_Audio, CMFormatDescriptionGetMediaType(description));
    EXPECT_EQ(44100.0, description->sampleRate());
    EXPECT_EQ((CMVideoDimensions{160, 120}), CMVideoFormatDescriptionGetDimensions(video[0]->formatDescriptions().at(0)));
    EXPECT_NE(video[0]->trackID(), audio[0]->trackID());
}

// The size of a track is the stored one, before rotation. Whoever shows the picture has to apply
// the preferred transform to get the displayed size.
TEST(AVURLAssetTracks, RotatedMovieKeepsItsStoredSizeAndCarriesTheDisplayMatrix) {
    auto asset = assetAt(mediaFixturePath(MediaFixture::RotatedMP4));
    ASSERT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
    auto video = asset->tracksWithMediaType(AVMediaTypeVideo);
    ASSERT_EQ(1u, video.size());
    EXPECT_EQ((CGSize{160, 120}), video[0]->naturalSize());
    // A quarter turn: the picture's x axis goes to y or -y.
    const CGAffineTransform turn = video[0]->preferredTransform();
    // With a and d at 0, x and y swap places. The sign of b tells the direction of the turn, which
    // is left open here; c must be its opposite, or the matrix would mirror the picture as well.
    EXPECT_EQ(0.0, turn.a);
    EXPECT_EQ(0.0, turn.d);
    EXPECT_EQ(1.0, std::fabs(turn.b));
    EXPECT_EQ(-turn.b, turn.c);
    // The width becomes a * 160 + c * 120 = ±120 and the height b * 160 + d * 120 = ±160. The
    // signs depend on the direction of the turn, hence the absolute values.
    const CGSize shown = CGSizeApplyAffineTransform(video[0]->naturalSize(), turn);
    EXPECT_EQ(120.0, std::fabs(shown.width));
    EXPECT_EQ(160.0, std::fabs(shown.height));
}

// Codes are given per container, because the same kind of audio has a different code in a movie
// and in a WAV: the camera movie expects "sowt", the plain WAV "lpcm".
TEST(AVURLAssetTracks, MediaSubtypesAreThePlayersCodes) {
    struct Case {
        std::string path;
        FourCharCode video;
        FourCharCode audio;
    };
    // A 0 means that the file has no track of that type. The ADPCM code is built from bytes
    // because it contains a zero byte, for which FourCharCodeFromString returns 0.
    const Case cases[] = {
        {mediaFixturePath(MediaFixture::MP4WithTags), FourCharCodeFromString("avc1"), FourCharCodeFromString("aac ")},
        {mediaFixturePath(MediaFixture::MOV), FourCharCodeFromString("avc1"), FourCharCodeFromString("aac ")},
        {avTestFixturePath(AVTestFixture::CameraMOV), FourCharCodeFromString("avc1"), FourCharCodeFromString("sowt")},
        {mediaFixturePath(MediaFixture::WAV), 0, FourCharCodeFromString("lpcm")},
        {avTestFixturePath(AVTestFixture::ADPCMWAV), 0, FourCharCodeFromBytes('m', 's', 0x00, 0x11)},
        {mediaFixturePath(MediaFixture::MP3WithID3), 0, FourCharCodeFromString(".mp3")},
        {mediaFixturePath(MediaFixture::M4A), 0, FourCharCodeFromString("aac ")},
        {avTestFixturePath(AVTestFixture::HLSPlaylist), FourCharCodeFromString("avc1"), FourCharCodeFromString("aac ")},
    };
    for (const Case& c : cases) {
        // The assertion in the loop ends the whole test, so the trace names the file it stopped
        // at.
        SCOPED_TRACE(c.path);
        auto asset = assetAt(c.path);
        ASSERT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
        // Codes are compared as text so that a mismatch prints something like "avc1" and not a
        // large number.
        EXPECT_EQ(FourCharCodeToString(c.video), FourCharCodeToString(firstSubtype(asset, AVMediaTypeVideo)));
        EXPECT_EQ(FourCharCodeToString(c.audio), FourCharCodeToString(firstSubtype(asset, AVMediaTypeAudio)));
    }
}

// The same item list is read in two ways: through the common keys, which do not depend on the
// format, and through the format's own keys for tags checked only there.
TEST(AVURLAssetMetadata, MPEG4ItemListTagsAndTheirCommonKeys) {
    auto asset = assetAt(avTestFixturePath(AVTestFixture::TaggedMP4));
    ASSERT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
    // Compares the whole list, so an additional format would fail as well as a missing one.
    EXPECT_EQ(std::vector<std::string>{AVMetadataFormatiTunesMetadata}, asset->availableMetadataFormats());
    EXPECT_EQ("Clip Title", commonValue(asset, AVMetadataCommonKeyTitle));
    EXPECT_EQ("Clip Artist", commonValue(asset, AVMetadataCommonKeyArtist));
    EXPECT_EQ("Clip Album", commonValue(asset, AVMetadataCommonKeyAlbumName));
    // The genre is found under the common key for the type; the ID3 test below expects the same
    // mapping.
    EXPECT_EQ("Clip Genre", commonValue(asset, AVMetadataCommonKeyType));
    const char* format = AVMetadataFormatiTunesMetadata;
    const char* space = AVMetadataKeySpaceiTunes;
    EXPECT_EQ(Value("Clip Band"), metadataValue(asset, format, space, AVMetadataiTunesMetadataKeyAlbumArtist));
    EXPECT_EQ(Value("Clip Composer"), metadataValue(asset, format, space, AVMetadataiTunesMetadataKeyComposer));
    EXPECT_EQ(Value("2012-05-01"), metadataValue(asset, format, space, AVMetadataiTunesMetadataKeyReleaseDate));
    const Value track = metadataValue(asset, format, space, AVMetadataiTunesMetadataKeyTrackNumber);
    // The kind of the value is checked separately, because track, disc and compilation are numbers
    // in this format while ID3 gives such values as text.
    EXPECT_TRUE(track.isNumber());
    EXPECT_EQ(3, track.integerValue());
    EXPECT_EQ(Value(2), metadataValue(asset, format, space, AVMetadataiTunesMetadataKeyDiscNumber));
    EXPECT_EQ(Value(1), metadataValue(asset, format, space, AVMetadataiTunesMetadataKeyDiscCompilation));
    // Asking for a format that the file does not have gives an empty list and not a failure.
    EXPECT_TRUE(asset->metadataForFormat(AVMetadataFormatID3Metadata).empty());
}

// Numeric-looking frames are not converted: the track is the text "7", and the part of a set keeps
// its total as "1/2", which a single number could not hold.
TEST(AVURLAssetMetadata, ID3FramesStayText) {
    auto asset = assetAt(avTestFixturePath(AVTestFixture::TaggedMP3));
    ASSERT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
    EXPECT_EQ(std::vector<std::string>{AVMetadataFormatID3Metadata}, asset->availableMetadataFormats());
    EXPECT_EQ("Seven", commonValue(asset, AVMetadataCommonKeyTitle));
    EXPECT_EQ("Song Genre", commonValue(asset, AVMetadataCommonKeyType));
    const char* format = AVMetadataFormatID3Metadata;
    const char* space = AVMetadataKeySpaceID3;
    EXPECT_EQ(Value("7"), metadataValue(asset, format, space, AVMetadataID3MetadataKeyTrackNumber));
    EXPECT_EQ(Value("1/2"), metadataValue(asset, format, space, AVMetadataID3MetadataKeyPartOfASet));
    EXPECT_EQ(Value("Song Composer"), metadataValue(asset, format, space, AVMetadataID3MetadataKeyComposer));
    EXPECT_EQ(Value("1999"), metadataValue(asset, format, space, AVMetadataID3MetadataKeyOriginalReleaseYear));
    // An audio file has no video track, even though its tags were read.
    EXPECT_TRUE(asset->tracksWithMediaType(AVMediaTypeVideo).empty());
}

// Artwork is found through the common key, but the item must still report the key and key space of
// its own format, so callers can tell where it came from.
TEST(AVURLAssetMetadata, AttachedPicturesAreArtworkItemsOfTheirKeySpace) {
    struct Case {
        MediaFixture fixture;
        const char* keySpace;
        const char* key;
    };
    for (const Case& c : {Case{MediaFixture::MP3WithArtwork, AVMetadataKeySpaceID3, AVMetadataID3MetadataKeyAttachedPicture},
                          Case{MediaFixture::M4AWithCover, AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyCoverArt}}) {
        // There is no explicit load; commonMetadata() is expected to read the asset first, as the
        // other getters do.
        auto asset = assetAt(mediaFixturePath(c.fixture));
        auto artwork = AVMetadataItem::metadataItemsFromArrayWithKey(asset->commonMetadata(), AVMetadataCommonKeyArtwork,
                                                                     AVMetadataKeySpaceCommon);
        ASSERT_EQ(artwork.size(), 1u) << c.key;
        EXPECT_EQ(artwork[0]->keySpace(), c.keySpace);
        EXPECT_EQ(artwork[0]->key(), c.key);
        const Value& value = artwork[0]->value();
        // The picture may be the value itself or the "data" entry of a dictionary; both forms are
        // accepted and reduced to the bytes.
        const NSData* data = value.isDictionary() ? value["data"].asData() : value.asData();
        ASSERT_TRUE(data) << c.key;
        // The limit only shows that real picture bytes arrived; it says nothing about their
        // format.
        EXPECT_GT(data->size(), 100u);
    }
    auto plain = assetAt(mediaFixturePath(MediaFixture::MP3WithID3));
    EXPECT_TRUE(AVMetadataItem::metadataItemsFromArrayWithKey(plain->commonMetadata(), AVMetadataCommonKeyArtwork,
                                                              AVMetadataKeySpaceCommon).empty());
    // The title proves that the common items are not empty. Without it the loop below would pass
    // on an empty list.
    EXPECT_EQ(commonValue(plain, AVMetadataCommonKeyTitle), "Song Title");
    for (const auto& item : plain->commonMetadata()) EXPECT_EQ(item->keySpace(), AVMetadataKeySpaceID3);
}

// One location string must be reachable twice, as a common item and as the QuickTime user data
// item, with its ISO 6709 text unchanged.
TEST(AVURLAssetMetadata, MovieLocationIsACommonItem) {
    auto asset = assetAt(avTestFixturePath(AVTestFixture::CameraMOV));
    ASSERT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
    EXPECT_EQ("+48.8583+002.2945/", commonValue(asset, AVMetadataCommonKeyLocation));
    EXPECT_EQ("Camera Clip", commonValue(asset, AVMetadataCommonKeyTitle));
    EXPECT_EQ(Value("+48.8583+002.2945/"), metadataValue(asset, AVMetadataFormatQuickTimeUserData,
                                                         AVMetadataKeySpaceQuickTimeUserData,
                                                         AVMetadataQuickTimeUserDataKeyLocationISO6709));
}

// An unsupported container gets the code for an unrecognized format, unlike an input that cannot
// be opened, which the next test expects to give AVErrorUnknown.
TEST(AVURLAssetFailures, ContainersThePlayerDoesNotOpenFailTheirKeys) {
    for (MediaFixture fixture : {MediaFixture::AVIMPEG4MP3, MediaFixture::MKVH264AAC, MediaFixture::FLV1, MediaFixture::MPEGPS}) {
        auto asset = assetAt(mediaFixturePath(fixture));
        NSErrorPtr error;
        EXPECT_EQ(AVKeyValueStatusFailed, loadTracks(asset, &error)) << static_cast<int>(fixture);
        // Asserted because the error is dereferenced on the next lines.
        ASSERT_NE(nullptr, error);
        EXPECT_EQ(AVFoundationErrorDomain, error->domain());
        EXPECT_EQ(AVErrorFileFormatNotRecognized, error->code());
        // The getters remain usable after a failed load: they give no tracks and an invalid time,
        // so callers must check the time before converting it to seconds.
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_FALSE(CMTIME_IS_VALID(asset->duration()));
    }
}

// A missing file, refused schemes and a library item without a registered file must look alike to
// the caller: the status is failed and the code AVErrorUnknown.
TEST(AVURLAssetFailures, UnreachableInputsAndRefusedSchemesFail) {
    const std::string missing = testing::TempDir() + "/no_such_file.mp4";
    for (const std::string& text : {NSURL::fileURLWithPath(missing).absoluteString(), std::string("concat:/etc/hosts|/etc/hosts"),
                                    std::string("subfile:/etc/hosts"), std::string("ftp://127.0.0.1/a.mp4"),
                                    std::string("assets-library://asset/asset.MOV?id=unregistered")}) {
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::URLWithString(text));
        NSErrorPtr error;
        // The URL text is added to the message because the five cases share these lines.
        EXPECT_EQ(AVKeyValueStatusFailed, loadTracks(asset, &error)) << text;
        ASSERT_NE(nullptr, error) << text;
        EXPECT_EQ(AVFoundationErrorDomain, error->domain());
        EXPECT_EQ(AVErrorUnknown, error->code()) << text;
    }
}

// Follows one item through its life: register, recognize, open, unregister. The location tag shows
// that the asset really read the registered movie, as nothing in the URL carries it.
TEST(AVURLAssetSources, LibraryItemURLsOpenTheirRegisteredFiles) {
    const NSURL item = NSURL::URLWithString("assets-library://asset/asset.MOV?id=1000&ext=MOV");
    AVLibraryItemURLs::registerFile(item, avTestFixturePath(AVTestFixture::CameraMOV));
    EXPECT_TRUE(AVLibraryItemURLs::isLibraryItemURL(item));
    // The scheme is matched without regard to case, and audio library items count as well as those
    // of the assets library.
    EXPECT_TRUE(AVLibraryItemURLs::isLibraryItemURL(NSURL::URLWithString("IPOD-LIBRARY://item/item.mp3?id=1")));
    EXPECT_FALSE(AVLibraryItemURLs::isLibraryItemURL(NSURL::fileURLWithPath("/tmp/a.mov")));
    auto asset = AVURLAsset::URLAssetWithURL(item);
    // EXPECT and not ASSERT, so that a failed load still reaches the unregistering below.
    EXPECT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
    EXPECT_EQ("+48.8583+002.2945/", commonValue(asset, AVMetadataCommonKeyLocation));
    // The registration is not tied to the asset, so it has to be removed explicitly; afterwards
    // the lookup must find nothing.
    AVLibraryItemURLs::unregisterItem(item);
    EXPECT_FALSE(AVLibraryItemURLs::fileURLForItemURL(item));
}

// The directory of the fixture becomes the server's root and the bare file name the request. The
// server is a local object and so outlives the load, which loadTracks waits for.
TEST(AVURLAssetSources, MoviesServedOverLoopbackHTTPOpen) {
    const std::filesystem::path path = mediaFixturePath(MediaFixture::MP4WithTags);
    LoopbackFileServer server(path.parent_path().string());
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.urlFor(path.filename().string())));
    ASSERT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
    EXPECT_EQ(2u, asset->tracks().size());
    EXPECT_EQ("Fixture Title", commonValue(asset, AVMetadataCommonKeyTitle));
}

// Opening the playlist is not enough to pass: the tracks and the duration describe the media
// behind it. The duration gets a wider tolerance than that of the plain MP4.
TEST(AVURLAssetSources, PlaylistsServedOverLoopbackHTTPOpenTheirSegments) {
    const std::filesystem::path path = avTestFixturePath(AVTestFixture::HLSPlaylist);
    LoopbackFileServer server(path.parent_path().string());
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.urlFor(path.filename().string())));
    ASSERT_EQ(AVKeyValueStatusLoaded, loadTracks(asset));
    EXPECT_EQ(1u, asset->tracksWithMediaType(AVMediaTypeVideo).size());
    EXPECT_EQ(1u, asset->tracksWithMediaType(AVMediaTypeAudio).size());
    EXPECT_NEAR(1.0, CMTimeGetSeconds(asset->duration()), 0.2);
}

TEST(AVURLAssetSources, ASilentServerFailsTheLoadWithinTheConfiguredDeadline) {
    TemporaryHome home("av_url_asset_deadline");
    // The deadline has to be set before the asset is loaded, and the temporary home is created
    // before the setting is written.
    NSUserDefaults::standardUserDefaults()->setDouble(0.5, "ffmpegProbeTimeoutSecs");
    LoopbackSilentServer server;
    // Port 0 would mean that nothing is listening; the load would then fail for another reason
    // than the silence.
    ASSERT_NE(0, server.port());
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.urlFor("never.mp4")));
    // The steady clock is not moved by changes of the system time, so the two bounds below measure
    // elapsed time only.
    const auto started = std::chrono::steady_clock::now();
    NSErrorPtr error;
    EXPECT_EQ(AVKeyValueStatusFailed, loadTracks(asset, &error));
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound, 50 ms under the configured 0.5 s, shows that the load really waited. The
    // upper bound is well below kAssetDeadline, so a load ended only by the helper's own timeout
    // fails here too.
    EXPECT_GE(waited, std::chrono::milliseconds(450));
    EXPECT_LT(waited, std::chrono::seconds(10));
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(AVErrorUnknown, error->code());
}
