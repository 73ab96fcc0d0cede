/*
 * Checks how a transform matrix becomes an orientation and a display size, first on hand-made
 * matrices and tracks, then on assembled assets, and last on real movie files reached through a
 * library item. Each level repeats the expectations of the one below through a longer call path,
 * so the first failing test shows where the chain breaks. Inputs without a usable video track must
 * end in Unknown.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_asset_track.h"
#include "platform/foundation/ns_url.h"
#include "tests/support/media_fixtures.h"

namespace {

using U = KZAVMediaUtils;
constexpr double pi = std::numbers::pi;

// The default size is not square, so a swap of width and height shows in the result.
AVAssetTrackPtr track(const char* mediaType, const CGAffineTransform& transform, CGSize size = {160, 120}) {
    AVAssetTrackProperties properties;
    properties.mediaType = mediaType;
    properties.preferredTransform = transform;
    properties.naturalSize = size;
    return std::make_shared<AVAssetTrack>(properties);
}

TEST(KZAVMediaUtilsOrientation, RotationsOfAVideoTracksPreferredTransform) {
    // The normalized size is the one after rotation: 160 by 120 turns into 120 by 160 for Left and
    // Right, and stays as it is for Up, Down and Unknown.
    struct Case { const char* name; CGAffineTransform transform; int orientation; CGSize normalized; };
    const Case cases[] = {
        {"identity", CGAffineTransformIdentity, KZMediaVideoOrientationUp, {160, 120}},
        {"identity moved", CGAffineTransformMakeTranslation(40, 80), KZMediaVideoOrientationUp, {160, 120}},
        {"90 degrees, portrait recording", CGAffineTransformMake(0, 1, -1, 0, 120, 0), KZMediaVideoOrientationRight,
         {120, 160}},
        {"90 degrees, computed", CGAffineTransformMakeRotation(pi / 2), KZMediaVideoOrientationRight, {120, 160}},
        {"180 degrees", CGAffineTransformMake(-1, 0, 0, -1, 160, 120), KZMediaVideoOrientationDown, {160, 120}},
        {"180 degrees, computed", CGAffineTransformMakeRotation(pi), KZMediaVideoOrientationDown, {160, 120}},
        {"180 degrees with negative zeros", CGAffineTransformMake(-1, -0.0, -0.0, -1, 0, 0),
         KZMediaVideoOrientationDown, {160, 120}},
        {"270 degrees", CGAffineTransformMake(0, -1, 1, 0, 0, 160), KZMediaVideoOrientationLeft, {120, 160}},
        {"270 degrees, computed", CGAffineTransformMakeRotation(-pi / 2), KZMediaVideoOrientationLeft, {120, 160}},
        {"scaled rotation", CGAffineTransformMake(0, 2, -2, 0, 0, 0), KZMediaVideoOrientationRight, {120, 160}},
        {"skew", CGAffineTransformMake(1, 0, 0.5, 1, 0, 0), KZMediaVideoOrientationUnknown, {160, 120}},
        {"mirror", CGAffineTransformMake(-1, 0, 0, 1, 0, 0), KZMediaVideoOrientationUnknown, {160, 120}},
        {"45 degrees", CGAffineTransformMakeRotation(pi / 4), KZMediaVideoOrientationUnknown, {160, 120}},
    };
    // Every matrix is checked bare and then inside a video track. The computed quarter turns hold
    // a cosine of about 6e-17 instead of zero, yet atan2 still rounds to the exact angle the code
    // compares with. The 45 degree case gives -pi/4 on both axes, so it passes the equality check
    // and fails only against the four known angles.
    for (const Case& c : cases) {
        EXPECT_EQ(U::orientationOfPreferredTransform(c.transform), c.orientation) << c.name;
        const auto video = track(AVMediaTypeVideo, c.transform);
        EXPECT_EQ(U::orientationOfAVAssetVideoTrack(video), c.orientation) << c.name;
        EXPECT_EQ(U::normalizedVideoTrackDimensionsOfAVAssetVideoTrack(video), c.normalized) << c.name;
    }
}

TEST(KZAVMediaUtilsOrientation, OnlyVideoTracksHaveAnOrientation) {
    // On a video track this matrix would mean Right, so an Unknown answer below comes from the
    // media type and not from the matrix.
    const auto turned = CGAffineTransformMake(0, 1, -1, 0, 0, 0);
    EXPECT_EQ(U::orientationOfAVAssetVideoTrack(nullptr), KZMediaVideoOrientationUnknown);
    EXPECT_EQ(U::orientationOfAVAssetVideoTrack(track(AVMediaTypeAudio, turned)), KZMediaVideoOrientationUnknown);
    EXPECT_EQ(U::normalizedVideoTrackDimensionsOfAVAssetVideoTrack(nullptr), CGSize{});
    // An audio track has no orientation, so its natural size comes back unswapped; only a null
    // track gives the empty size.
    EXPECT_EQ(U::normalizedVideoTrackDimensionsOfAVAssetVideoTrack(track(AVMediaTypeAudio, turned)), (CGSize{160, 120}));
}

TEST(KZAVMediaUtilsOrientation, TheFirstVideoTrackOfAnAsset) {
    AVAssetContents contents;
    // The audio track in front proves that the search goes by media type and not by position. The
    // two video tracks differ in matrix and size, so picking the second would give Up and 320 by
    // 240 instead of Left and 480 by 640.
    contents.tracks = {track(AVMediaTypeAudio, CGAffineTransformIdentity),
                       track(AVMediaTypeVideo, CGAffineTransformMake(0, -1, 1, 0, 0, 0), {640, 480}),
                       track(AVMediaTypeVideo, CGAffineTransformIdentity, {320, 240})};
    const auto asset = AVAsset::assetWithContents(contents);
    EXPECT_EQ(U::orientationOfFirstVideoTrackForAVAsset(asset), KZMediaVideoOrientationLeft);
    EXPECT_EQ(U::normalizedVideoTrackDimensionsOfFirstVideoTrackForAVAsset(asset), (CGSize{480, 640}));

    // With no video track the search yields a null track, which must lead to the same answers as a
    // null asset.
    AVAssetContents audioOnly;
    audioOnly.tracks = {track(AVMediaTypeAudio, CGAffineTransformIdentity)};
    const auto music = AVAsset::assetWithContents(audioOnly);
    EXPECT_EQ(U::orientationOfFirstVideoTrackForAVAsset(music), KZMediaVideoOrientationUnknown);
    EXPECT_EQ(U::normalizedVideoTrackDimensionsOfFirstVideoTrackForAVAsset(music), CGSize{});
    EXPECT_EQ(U::orientationOfFirstVideoTrackForAVAsset(nullptr), KZMediaVideoOrientationUnknown);
}

TEST(KZAVMediaUtilsOrientation, TheFirstVideoTrackOfALibraryItemsFile) {
    struct Case { const char* name; std::string path; int orientation; };
    // The rotated fixture's matrix is (0, -1, 1, 0): the "rotate" tag of FFmpeg 5.1's command line is
    // written as a quarter turn counterclockwise, which is the phone's 270 degrees.
    const Case cases[] = {
        {"quarter-turned movie", mediaFixturePath(MediaFixture::RotatedMP4), KZMediaVideoOrientationLeft},
        {"upright movie", mediaFixturePath(MediaFixture::MP4WithTags), KZMediaVideoOrientationUp},
        {"music", mediaFixturePath(MediaFixture::M4A), KZMediaVideoOrientationUnknown},
        {"a container the platform does not open", mediaFixturePath(MediaFixture::MKVH264AAC),
         KZMediaVideoOrientationUnknown},
        {"missing file", testing::TempDir() + "/no-such-movie.mp4", KZMediaVideoOrientationUnknown},
    };
    // The path goes through a file URL, a media item and a URL asset. A file that cannot be opened
    // must look like one without video: Unknown, with no separate error.
    for (const Case& c : cases) {
        const auto item = KZMediaItem::mediaItemWithProperties(
            {{KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(c.path))}});
        EXPECT_EQ(U::orientationOfFirstVideoTrackForMediaItem(*item), c.orientation) << c.name;
    }
    // An item created without properties has no asset URL to offer, and the lookup must still
    // answer Unknown.
    EXPECT_EQ(U::orientationOfFirstVideoTrackForMediaItem(*KZMediaItem::mediaItemWithProperties({})),
              KZMediaVideoOrientationUnknown);

    // The file stores its frames in landscape order and turns them through the matrix, so the
    // expected size names the height first.
    const auto rotated = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(mediaFixturePath(MediaFixture::RotatedMP4)));
    EXPECT_EQ(U::normalizedVideoTrackDimensionsOfFirstVideoTrackForAVAsset(rotated),
              (CGSize{kMediaFixtureHeight, kMediaFixtureWidth}));
}

}  // namespace
