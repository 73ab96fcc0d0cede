/*
 * Decodes the picture at time zero of an asset's file through the image generator, for both
 * thumbnails and full-size pictures.
 */
#include "platform/device/al_asset_picture.h"

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_asset_image_generator.h"

CGImageRef ALAssetFirstPicture(const ALAssetFile& file, CGSize maximumSize, bool upright) {
    // Assets made in memory have no path, so there is nothing to open.
    if (file.path.empty()) return nullptr;
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(file.path)));
    generator->setAppliesPreferredTrackTransform(upright);
    generator->setMaximumSize(maximumSize);
    NSErrorPtr error;
    return generator->copyCGImageAtTime(kCMTimeZero, nullptr, &error);
}
