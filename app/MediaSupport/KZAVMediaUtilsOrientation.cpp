/*
 * Turns a video track's affine transform into one of four quarter-turn orientations or Unknown,
 * and swaps width and height for the two sideways ones. The calls narrow from media item to asset
 * to first video track to matrix. A missing asset or track travels down as null until a check
 * answers Unknown or an empty size.
 */
#include <cmath>
#include <numbers>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_asset_track.h"

namespace {

AVAssetTrackPtr firstVideoTrack(const std::shared_ptr<AVAsset>& asset) {
    if (!asset) return nullptr;
    auto tracks = asset->tracksWithMediaType(AVMediaTypeVideo);
    return tracks.empty() ? nullptr : tracks.front();
}

}  // namespace

int KZAVMediaUtils::orientationOfPreferredTransform(const CGAffineTransform& transform) {
    constexpr double pi = std::numbers::pi;
    // atan2 keeps the sign of a zero y, so a half turn can come out as -pi or as pi: for (-1, 0,
    // 0, -1) alpha would be -pi and beta pi. Folding -pi into pi lets the exact comparisons below
    // match.
    auto angle = [](double y, double x) {
        const double a = std::atan2(y, x);
        return a == -pi ? pi : a;
    };
    const double alpha = angle(-transform.b, transform.a);
    const double beta = angle(transform.c, transform.d);
    // Both axes must turn by the same angle. The mirror (-1, 0, 0, 1) gives pi against 0 and is
    // Unknown.
    if (alpha != beta) return KZMediaVideoOrientationUnknown;
    if (alpha == 0) return KZMediaVideoOrientationUp;
    if (alpha == pi / 2) return KZMediaVideoOrientationLeft;
    if (alpha == pi) return KZMediaVideoOrientationDown;
    if (alpha == -pi / 2) return KZMediaVideoOrientationRight;
    return KZMediaVideoOrientationUnknown;
}

int KZAVMediaUtils::orientationOfAVAssetVideoTrack(const std::shared_ptr<AVAssetTrack>& track) {
    if (!track || track->mediaType() != AVMediaTypeVideo) return KZMediaVideoOrientationUnknown;
    return orientationOfPreferredTransform(track->preferredTransform());
}

int KZAVMediaUtils::orientationOfFirstVideoTrackForAVAsset(const std::shared_ptr<AVAsset>& asset) {
    return orientationOfAVAssetVideoTrack(firstVideoTrack(asset));
}

int KZAVMediaUtils::orientationOfFirstVideoTrackForMediaItem(const KZMediaItem& item) {
    return orientationOfFirstVideoTrackForAVAsset(AVURLAsset::URLAssetWithURL(item.assetURL()));
}

CGSize KZAVMediaUtils::normalizedVideoTrackDimensionsOfAVAssetVideoTrack(const std::shared_ptr<AVAssetTrack>& track) {
    if (!track) return CGSize{};
    const CGSize size = track->naturalSize();
    const int orientation = orientationOfAVAssetVideoTrack(track);
    if (orientation == KZMediaVideoOrientationRight || orientation == KZMediaVideoOrientationLeft)
        return CGSize{size.height, size.width};
    return size;
}

CGSize KZAVMediaUtils::normalizedVideoTrackDimensionsOfFirstVideoTrackForAVAsset(const std::shared_ptr<AVAsset>& asset) {
    return normalizedVideoTrackDimensionsOfAVAssetVideoTrack(firstVideoTrack(asset));
}
