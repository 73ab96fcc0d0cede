/*
 * Checks how KZAVAsset turns platform assets into value dictionaries, using two kinds of input:
 * fixture files read from disk, and assets assembled in memory where the tags and tracks can be
 * chosen freely. Both routes end in the same check, which compares a result with a list of
 * expected keys, some of which must be absent. The remaining tests call the static helpers for
 * media type, codec, container and location directly, or go through the KZAsset factory. Two tests
 * change shared registries, the factory's asset classes and the library item URLs, and put them
 * back before they end.
 */
#include "app/MediaPlayer/KZAVAsset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "platform/avfoundation/av_library_item_urls.h"
#include "platform/avfoundation/av_metadata_keys.h"
#include "platform/avfoundation/av_test_fixtures.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// One line of an expectation list. A none value does not mean that a none is stored: it demands
// that the dictionary has no entry for the key at all.
struct Expected {
    std::string key;
    Value value;  // none: the key is absent
};

// Loads a file by the same URL and extension a caller would pass. A failed load gives an empty
// dictionary, so it passes checks for absent keys; a list therefore needs at least one present
// value to notice the failure.
ValueDictionary valuesOf(const std::string& path, NSErrorPtr* error = nullptr) {
    const NSURL url = NSURL::fileURLWithPath(path);
    NSErrorPtr loadError;
    auto values = KZAVAsset::valuesFromURL(url, url.pathExtension(), &loadError);
    if (error) *error = loadError;
    // Exactly one of the two must come back: values without an error, or an error without values.
    EXPECT_EQ(values.has_value(), loadError == nullptr);
    return values.value_or(ValueDictionary{});
}

// Only the listed keys are compared, so extra entries in the dictionary are accepted. Failures are
// non-fatal, and one run reports each key that differs.
void expectValues(const ValueDictionary& values, const std::vector<Expected>& expected) {
    for (const Expected& e : expected) {
        auto found = values.find(e.key);
        // Must come first: for a key expected to be absent, reaching the end of the dictionary is
        // the success case, while the next branch treats it as a failure.
        if (!e.value) {
            EXPECT_EQ(values.end(), found) << e.key << " should be absent";
        } else if (found == values.end()) {
            // Taking this branch also keeps the comparisons below from dereferencing the end
            // iterator.
            ADD_FAILURE() << e.key << " is missing";
        } else if (e.value.type() == Value::Type::Double) {
            // The type of the expected value selects this branch. Durations and frame rates
            // measured from real files are rarely exact, so an expected 1.0 accepts roughly 0.94
            // to 1.06.
            EXPECT_NEAR(e.value.doubleValue(), found->second.doubleValue(), 0.06) << e.key;
        } else {
            EXPECT_EQ(e.value, found->second) << e.key;
        }
    }
}

// Builds one tag. With the default empty common key the tag can be reached only through its key
// space and key; titles and artists are looked up by common key, so tests pass one for them.
AVMetadataItemPtr item(const char* keySpace, const char* key, Value value, const char* commonKey = "") {
    return std::make_shared<AVMetadataItem>(keySpace, key, std::move(value), commonKey);
}

// The size goes both into the track's natural size and, cut to whole numbers, into the format
// description, so the two sources never disagree. The data rate of 1000 reappears as the expected
// video bit rate.
AVAssetTrackPtr videoTrack(CGSize size, const char* subtype = "avc1") {
    AVAssetTrackProperties properties;
    properties.mediaType = AVMediaTypeVideo;
    properties.naturalSize = size;
    properties.estimatedDataRate = 1000;
    properties.nominalFrameRate = 25;
    properties.formatDescriptions = {CMFormatDescription::videoDescription(
        FourCharCodeFromString(subtype), {static_cast<int>(size.width), static_cast<int>(size.height)})};
    return std::make_shared<AVAssetTrack>(properties);
}

// An asset whose contents are given outright, with a duration of 90/1, that is 90.0 seconds. It
// carries no URL of its own here, which is why tests hand the URL to the method under test
// separately.
AVAssetPtr standIn(AVMetadataByFormat metadata, std::vector<AVAssetTrackPtr> tracks) {
    AVAssetContents contents;
    contents.duration = CMTimeMake(90, 1);
    contents.metadataByFormat = std::move(metadata);
    contents.tracks = std::move(tracks);
    return AVAsset::assetWithContents(std::move(contents));
}

}  // namespace

// Runs real files through the whole load. Tags a file lacks must leave their key out instead of
// storing zero or empty text, as with the disc number of the first file.
TEST(KZAVAssetValues, TaggedFilesGiveTheirValues) {
    struct Case {
        std::string path;
        std::vector<Expected> expected;
    };
    // Release dates are expected as the text found in the tag, "1999" as well as "2012-05-01",
    // without conversion to a date. The WAV row shows that a file can have a media type and codec
    // yet no container type.
    const Case cases[] = {
        {mediaFixturePath(MediaFixture::MP4WithTags),
         {{KZAssetMetadataKeyTitle, Value("Fixture Title")},
          {KZAssetMetadataKeyArtist, Value("Fixture Artist")},
          {KZAssetMetadataKeyAlbumTitle, Value("Fixture Album")},
          {KZAssetMetadataKeyGenre, Value("Fixture Genre")},
          {KZAssetMetadataKeyAlbumTrackNumber, Value(3)},
          {KZAssetMetadataKeyDuration, Value(1.0)},
          {KZAssetMetadataKeyMediaType, Value(KZMediaTypeVideoUnclassified)},
          {KZAssetMetadataKeyContainerFileType, Value(KZContainerFileTypeMP4)},
          {KZAssetMetadataKeyVideoCodec, Value(KZVideoCodecH264)},
          {KZAssetMetadataKeyAudioCodec, Value(KZAudioCodecAAC)},
          {KZAssetMetadataKeyVideoWidth, Value(160)},
          {KZAssetMetadataKeyVideoHeight, Value(120)},
          {KZAssetMetadataKeyVideoFrameRate, Value(10.0)},
          {KZAssetMetadataKeyDiscNumber, Value()}}},
        {avTestFixturePath(AVTestFixture::TaggedMP4),
         {{KZAssetMetadataKeyComposer, Value("Clip Composer")},
          {KZAssetMetadataKeyAlbumArtist, Value("Clip Band")},
          {KZAssetMetadataKeyAlbumTrackNumber, Value(3)},
          {KZAssetMetadataKeyDiscNumber, Value(2)},
          {KZAssetMetadataKeyIsCompilation, Value(true)},
          {KZAssetMetadataKeyReleaseDate, Value("2012-05-01")}}},
        {avTestFixturePath(AVTestFixture::TaggedMP3),
         {{KZAssetMetadataKeyTitle, Value("Seven")},
          {KZAssetMetadataKeyAlbumTrackNumber, Value(7)},
          {KZAssetMetadataKeyComposer, Value("Song Composer")},
          {KZAssetMetadataKeyReleaseDate, Value("1999")},
          {KZAssetMetadataKeyDiscNumber, Value()},
          {KZAssetMetadataKeyAlbumArtist, Value()},
          {KZAssetMetadataKeyMediaType, Value(KZMediaTypeMusic)},
          {KZAssetMetadataKeyContainerFileType, Value(KZContainerFileTypeMP3)},
          {KZAssetMetadataKeyAudioCodec, Value(KZAudioCodecMP3)},
          {KZAssetMetadataKeyVideoCodec, Value()},
          {KZAssetMetadataKeyVideoWidth, Value()}}},
        {avTestFixturePath(AVTestFixture::AudioOnlyMP4),
         {{KZAssetMetadataKeyTitle, Value("Only Sound")},
          {KZAssetMetadataKeyMediaType, Value(KZMediaTypeMusic)},
          {KZAssetMetadataKeyContainerFileType, Value(KZContainerFileTypeMP4)},
          {KZAssetMetadataKeyAudioCodec, Value(KZAudioCodecAAC)},
          {KZAssetMetadataKeyVideoBitRate, Value()}}},
        {mediaFixturePath(MediaFixture::RotatedMP4),
         {{KZAssetMetadataKeyVideoWidth, Value(120)},
          {KZAssetMetadataKeyVideoHeight, Value(160)},
          {KZAssetMetadataKeyMediaType, Value(KZMediaTypeVideoUnclassified)},
          {KZAssetMetadataKeyAudioCodec, Value()}}},
        {mediaFixturePath(MediaFixture::MOV),
         {{KZAssetMetadataKeyContainerFileType, Value(KZContainerFileTypeMOV)},
          {KZAssetMetadataKeyVideoCodec, Value(KZVideoCodecH264)},
          {KZAssetMetadataKeyAudioCodec, Value(KZAudioCodecAAC)}}},
        {mediaFixturePath(MediaFixture::WAV),
         {{KZAssetMetadataKeyMediaType, Value(KZMediaTypeMusic)},
          {KZAssetMetadataKeyAudioCodec, Value(KZAudioCodecPCM)},
          {KZAssetMetadataKeyContainerFileType, Value()}}},
        {avTestFixturePath(AVTestFixture::ADPCMWAV), {{KZAssetMetadataKeyAudioCodec, Value(KZAudioCodecADPCM)}}},
        {avTestFixturePath(AVTestFixture::CameraMOV), {{KZAssetMetadataKeyAudioCodec, Value(KZAudioCodecPCM)}}},
    };
    for (const Case& c : cases) {
        // Failures are raised inside the shared helper, so without the path in the trace they
        // would not tell which file they belong to.
        SCOPED_TRACE(c.path);
        expectValues(valuesOf(c.path), c.expected);
    }
}

// A load without tracks must report the domain, the code 0 and a message that ends in the plain
// file path, not in a URL.
TEST(KZAVAssetValues, ContainersThePlatformDoesNotOpenFailTheLoad) {
    for (MediaFixture fixture : {MediaFixture::AVIMPEG4MP3, MediaFixture::MKVH264AAC}) {
        const std::string path = mediaFixturePath(fixture);
        NSErrorPtr error;
        // The returned dictionary is empty here and of no interest; only the error is examined.
        valuesOf(path, &error);
        // Fatal because the lines below dereference the error. It leaves the whole test, so a
        // missing error for the first fixture also skips the second.
        ASSERT_NE(nullptr, error) << path;
        EXPECT_EQ(KZAVAssetErrorDomain, error->domain());
        EXPECT_EQ(0, error->code());
        EXPECT_EQ("Unable to load tracks from AVAsset at: " + path, error->localizedDescription());
    }
}

// The container type follows from the extension, whereas codec and media type come from the
// tracks. Renaming an MP4 to .bin must therefore lose the first and keep the other two.
TEST(KZAVAssetValues, AnExtensionOutsideTheTableStoresNoContainerType) {
    const std::string copy = processTemporaryPath("kzavasset_movie", ".bin").string();
    // Overwriting is needed because copy_file throws when the target already exists, for instance
    // as a leftover of an earlier run.
    std::filesystem::copy_file(mediaFixturePath(MediaFixture::MP4WithTags), copy,
                               std::filesystem::copy_options::overwrite_existing);
    expectValues(valuesOf(copy), {{KZAssetMetadataKeyContainerFileType, Value()},
                                  {KZAssetMetadataKeyVideoCodec, Value(KZVideoCodecH264)},
                                  {KZAssetMetadataKeyMediaType, Value(KZMediaTypeVideoUnclassified)}});
}

// Covers precedence and unusable values together. The empty ID3 title gives way to "Second Title",
// and the empty album artist is dropped. Text is accepted for the track number ("7" becomes 7) but
// not for disc "2" or compilation "1", whose keys stay absent. The 0 by 120 track stores neither
// dimension: one zero side discards the height too.
TEST(KZAVAssetValueRules, TagsOfAStandInAsset) {
    // Formats are tried in the table's order: ID3 before the item list before movie user data.
    auto asset = standIn(
        {{AVMetadataFormatID3Metadata,
          {item(AVMetadataKeySpaceID3, AVMetadataID3MetadataKeyTrackNumber, Value("7")),
           item(AVMetadataKeySpaceID3, AVMetadataID3MetadataKeyTitleDescription, Value(""), AVMetadataCommonKeyTitle),
           item(AVMetadataKeySpaceID3, AVMetadataID3MetadataKeyComposer, Value("ID3 Composer"))}},
         {AVMetadataFormatiTunesMetadata,
          {item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeySongName, Value("Second Title"), AVMetadataCommonKeyTitle),
           item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyDiscNumber, Value("2")),
           item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyDiscCompilation, Value("1")),
           item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyComposer, Value("Item List Composer")),
           item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyAlbumArtist, Value("")),
           item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyArtist, Value("Artist"), AVMetadataCommonKeyArtist)}},
         {AVMetadataFormatQuickTimeUserData,
          {item(AVMetadataKeySpaceQuickTimeUserData, AVMetadataQuickTimeUserDataKeyComposer, Value("User Data Composer"))}}},
        {videoTrack({0, 120})});
    // The contents are already in the asset, so the path only serves to supply a URL; the mp4
    // extension accounts for the expected container type. Passing nullptr declines the error.
    auto values = KZAVAsset::valuesFromAVAsset(asset, NSURL::fileURLWithPath("/media/clip.mp4"), "mp4", nullptr);
    // Fatal, since the next line dereferences the optional.
    ASSERT_TRUE(values);
    expectValues(*values, {{KZAssetMetadataKeyAlbumTrackNumber, Value(7)},
                           {KZAssetMetadataKeyTitle, Value("Second Title")},
                           {KZAssetMetadataKeyComposer, Value("ID3 Composer")},
                           {KZAssetMetadataKeyArtist, Value("Artist")},
                           {KZAssetMetadataKeyDiscNumber, Value()},
                           {KZAssetMetadataKeyIsCompilation, Value()},
                           {KZAssetMetadataKeyAlbumArtist, Value()},
                           {KZAssetMetadataKeyVideoWidth, Value()},
                           {KZAssetMetadataKeyVideoHeight, Value()},
                           {KZAssetMetadataKeyVideoCodec, Value(KZVideoCodecH264)},
                           {KZAssetMetadataKeyVideoBitRate, Value(1000)},
                           {KZAssetMetadataKeyDuration, Value(90.0)},
                           {KZAssetMetadataKeyContainerFileType, Value(KZContainerFileTypeMP4)}});
}

// Pins down which tag forms count as a value. Track text must be a whole number, with surrounding
// spaces allowed: " 12 " gives 12, but "7/12" gives nothing rather than 7. A compilation of 0 is
// stored as false, which differs from "yes", where the key is absent.
TEST(KZAVAssetValueRules, NumbersAndTextsOfTrackDiscAndCompilation) {
    struct Case {
        Value track;
        Value disc;
        Value compilation;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {Value(4), Value(1), Value(0),
         {{KZAssetMetadataKeyAlbumTrackNumber, Value(4)},
          {KZAssetMetadataKeyDiscNumber, Value(1)},
          {KZAssetMetadataKeyIsCompilation, Value(false)}}},
        {Value("7/12"), Value("1/2"), Value("yes"),
         {{KZAssetMetadataKeyAlbumTrackNumber, Value()},
          {KZAssetMetadataKeyDiscNumber, Value()},
          {KZAssetMetadataKeyIsCompilation, Value()}}},
        {Value(" 12 "), Value(), Value(true), {{KZAssetMetadataKeyAlbumTrackNumber, Value(12)}, {KZAssetMetadataKeyIsCompilation, Value(true)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track.description());
        std::vector<AVMetadataItemPtr> items = {item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyTrackNumber, c.track)};
        // A none disc means the asset has no such tag at all. Track and compilation are added
        // unconditionally because each case sets them.
        if (c.disc) items.push_back(item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyDiscNumber, c.disc));
        items.push_back(item(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyDiscCompilation, c.compilation));
        auto asset = standIn({{AVMetadataFormatiTunesMetadata, items}}, {videoTrack({64, 48})});
        auto values = KZAVAsset::valuesFromAVAsset(asset, NSURL::fileURLWithPath("/media/clip.m4v"), "m4v", nullptr);
        ASSERT_TRUE(values);
        expectValues(*values, c.expected);
    }
}

// The extension decides first, and the tracks are consulted only for the platform's video
// extensions.
TEST(KZAVAssetValueRules, MediaTypeByExtensionAndTracks) {
    // An audio extension is music without reading the file: the asset is never loaded.
    auto unread = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath("/nowhere/song.m4a"));
    EXPECT_EQ(KZMediaTypeMusic, KZAVAsset::mediaTypeForAsset(unread, unread->URL()));
    // Has to follow the call above: a status that is still unknown afterwards proves that the call
    // did not ask for the tracks.
    EXPECT_EQ(AVKeyValueStatusUnknown, unread->statusOfValueForKey("tracks", nullptr));

    AVAssetTrackProperties sound;
    sound.mediaType = AVMediaTypeAudio;
    auto audioOnly = standIn({}, {std::make_shared<AVAssetTrack>(sound)});
    auto withVideo = standIn({}, {std::make_shared<AVAssetTrack>(sound), videoTrack({64, 48})});
    struct Case {
        AVAssetPtr asset;
        const char* path;
        int expected;
    };
    // The same sound-only asset is music as .mp4 and as .MOV, so case does not matter, but it is
    // video as .avi, an extension for which tracks are not considered. In the last row .wav wins
    // over an existing video track.
    const Case cases[] = {
        {audioOnly, "/m/a.mp4", KZMediaTypeMusic},
        {withVideo, "/m/a.mp4", KZMediaTypeVideoUnclassified},
        {audioOnly, "/m/a.MOV", KZMediaTypeMusic},
        {audioOnly, "/m/a.avi", KZMediaTypeVideoUnclassified},
        {withVideo, "/m/a.wav", KZMediaTypeMusic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, KZAVAsset::mediaTypeForAsset(c.asset, NSURL::fileURLWithPath(c.path))) << c.path;
}

// Feeds every subtype to both extractors. Zero yields None, while a subtype the extractor does not
// know yields Other, so the two outcomes must stay distinct.
TEST(KZAVAssetValueRules, CodecsFromMediaSubtypes) {
    struct Case {
        FourCharCode subtype;
        int video;
        int audio;
    };
    // Codes have exactly four characters, hence the trailing space in "aac ". The last two rows
    // differ only in their final byte, 0x11 against 0x02, and only the first is ADPCM: matching on
    // the leading "ms" would be too broad.
    const Case cases[] = {
        {0, KZVideoCodecNone, KZAudioCodecNone},
        {FourCharCodeFromString("avc1"), KZVideoCodecH264, KZAudioCodecOther},
        {FourCharCodeFromString("mp4v"), KZVideoCodecMPEG4, KZAudioCodecOther},
        {FourCharCodeFromString("mp2v"), KZVideoCodecMPEG2, KZAudioCodecOther},
        {FourCharCodeFromString("dmb1"), KZVideoCodecMJPEG, KZAudioCodecOther},
        {FourCharCodeFromString("SVQ3"), KZVideoCodecH263, KZAudioCodecOther},
        {FourCharCodeFromString("aac "), KZVideoCodecOther, KZAudioCodecAAC},
        {FourCharCodeFromString(".mp3"), KZVideoCodecOther, KZAudioCodecMP3},
        {FourCharCodeFromString("in24"), KZVideoCodecOther, KZAudioCodecPCM},
        {FourCharCodeFromString("ima4"), KZVideoCodecOther, KZAudioCodecADPCM},
        {FourCharCodeFromBytes('m', 's', 0x00, 0x11), KZVideoCodecOther, KZAudioCodecADPCM},
        {FourCharCodeFromBytes('m', 's', 0x00, 0x02), KZVideoCodecOther, KZAudioCodecOther},
    };
    for (const Case& c : cases) {
        // The media type is video even for audio subtypes, so the expected audio codecs show that
        // the extractors go by the subtype alone.
        auto description = std::make_shared<CMFormatDescription>(kCMMediaType_Video, c.subtype);
        EXPECT_EQ(c.video, KZAVAsset::extractVideoCodecFromFormatDescription(description)) << FourCharCodeToString(c.subtype);
        EXPECT_EQ(c.audio, KZAVAsset::extractAudioCodecFromFormatDescription(description)) << FourCharCodeToString(c.subtype);
    }
    // A null description is a permitted argument and is answered like subtype 0.
    EXPECT_EQ(KZVideoCodecNone, KZAVAsset::extractVideoCodecFromFormatDescription(nullptr));
}

// First checks which container types are accepted, then creates assets through the factory, one
// that loads and one that cannot.
TEST(KZAVAssetClass, KnownContainersPipelineAndFactory) {
    struct Case {
        Value container;
        bool accepted;
    };
    const Case cases[] = {{Value(1), true},  {Value(2), true},  {Value(7), true},
                          {Value(4), false}, {Value(5), false}, {Value(0), false}, {Value(), false}};
    for (const Case& c : cases) {
        ValueDictionary values;
        // A none container leaves the key out, so the last case tests a dictionary without any
        // container type, which must be refused.
        if (c.container) values[KZAssetMetadataKeyContainerFileType] = c.container;
        EXPECT_EQ(c.accepted, KZAVAsset::canInitWithValues(values)) << c.container.description();
    }

    // The platform class in the factory for this test only.
    struct Registration {
        // Default member initializers run before the constructor body, so this saves the earlier
        // class before it is replaced. Saving it after the registration would make the destructor
        // restore the test's own class.
        std::optional<KZAssetClass> previous = KZAsset::registeredAssetClass(KZAssetClassKind::AVFoundation);
        Registration() { KZAsset::registerAssetClass(KZAssetClassKind::AVFoundation, KZAVAsset::assetClass()); }
        // The factory table is shared by the whole process. Restoring in a destructor also covers
        // the early return of a failed ASSERT; if nothing was registered before, an empty class is
        // put in its place.
        ~Registration() { KZAsset::registerAssetClass(KZAssetClassKind::AVFoundation, previous.value_or(KZAssetClass{})); }
    } registration;
    auto asset = KZAsset::assetWithURL(NSURL::fileURLWithPath(mediaFixturePath(MediaFixture::MP4WithTags)), false);
    // Fatal, because the checks below dereference the asset.
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<KZAVAsset>(asset));
    EXPECT_EQ(KZPlaybackPipelineAVPlayer, asset->assetContentAccess()->playbackPipeline());
    EXPECT_EQ(nullptr, asset->assetContentAccess()->segmenter());
    // The content access must lead back to the very same asset object, not to an equal copy.
    EXPECT_EQ(asset, asset->assetContentAccess()->asset());
    EXPECT_EQ("Fixture Title", asset->title());
    EXPECT_EQ(KZContainerFileTypeMP4, asset->containerFileType());
    EXPECT_EQ(KZAssetValueStatusLoaded, asset->statusOfValueForKey(KZAssetMetadataKeyTitle, nullptr));

    // No file is registered for this library URL. The factory still hands out a KZAVAsset, and the
    // failure shows only when its values are read.
    auto failed = KZAsset::assetWithURL(NSURL::URLWithString("assets-library://asset/asset.MOV?id=missing&ext=MOV"), false);
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<KZAVAsset>(failed));
    // A failed asset answers 0 for the width. That number alone cannot tell failure from a missing
    // value, which is why the status and its error are checked next.
    EXPECT_EQ(0u, failed->videoWidth());
    NSErrorPtr error;
    EXPECT_EQ(KZAssetValueStatusFailed, failed->statusOfValueForKey(KZAssetMetadataKeyVideoWidth, &error));
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(KZAVAssetErrorDomain, error->domain());
}

TEST(KZAVAssetLocation, CameraRollItemsAnswerTheirAssetsLocation) {
    const NSURL cameraURL = NSURL::URLWithString("assets-library://asset/asset.MOV?id=2000&ext=MOV");
    // Maps the library URL to a file on disk so that a platform asset can be opened for it.
    AVLibraryItemURLs::registerFile(cameraURL, avTestFixturePath(AVTestFixture::CameraMOV));
    auto camera = KZMediaItem::mediaItemWithProperties(
        {{KZMediaItemPropertyLocalFileLocation, Value(KZMediaLocalFileLocationCameraRoll)},
         {KZMediaItemPropertyAssetURL, Value(cameraURL)}});
    // The location comes back as the tag's complete text, not split into coordinates.
    EXPECT_EQ(Value("+48.8583+002.2945/"), KZAVAsset::locationForMediaItem(*camera));
    // Uses the same URL, whose file does hold a location. Only the item's origin differs, so the
    // none result can come from nothing but that origin.
    auto music = KZMediaItem::mediaItemWithProperties(
        {{KZMediaItemPropertyLocalFileLocation, Value(KZMediaLocalFileLocationITunes)},
         {KZMediaItemPropertyAssetURL, Value(cameraURL)}});
    EXPECT_FALSE(KZAVAsset::locationForMediaItem(*music));
    // The registration outlives the items, so it is removed by hand. The checks above are
    // non-fatal, which means a failed one still gets here.
    AVLibraryItemURLs::unregisterItem(cameraURL);
}
