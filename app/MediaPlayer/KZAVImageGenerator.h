#pragma once

#include <memory>
#include <mutex>

#include "app/MediaPlayer/KZImageGenerator.h"
#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_asset_image_generator.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_bitmap_context.h"

// Pictures of a video through the media framework, for the platform player engine. Files and camera-roll
// items go through an asset image generator that applies the track's turn; for any other URL no path is
// built yet, and every request fails with POSIX error 45 (not supported).
class KZAVImageGenerator : public KZImageGenerator, public std::enable_shared_from_this<KZAVImageGenerator> {
public:
    static std::shared_ptr<KZAVImageGenerator> create(NSURL contentURL);
    explicit KZAVImageGenerator(NSURL contentURL);
    ~KZAVImageGenerator() override;

    CGImageRef copyPosterCGImage() override;
    CGImageRef copyCGImageAtTime(double time, double* actualTime, std::shared_ptr<NSError>* error) override;
    // The handler runs on the framework's threads; a cancelled request gets no picture and POSIX error 89.
    void generateCGImageAsynchronouslyForTime(double time, CompletionHandler completionHandler) override;
    void cancelAllCGImageGeneration() override;

    // A picture of the same size as `image`, squeezed horizontally by its height over its width (not when
    // the angle is within 0.1 of a half turn) and turned by `angle` radians (anticlockwise on screen) about
    // its centre. The drawing context is kept while the picture size and the angle stay the same; when none
    // can be made, the picture itself is answered.
    CGImageRef newImageByApplyingRotation(double angle, const CGImageRef& image);

    // Media times of tolerances (timescale 1000; the unlimited tolerance is positive infinity).
    CMTime requestedCMTimeToleranceBefore() const;
    CMTime requestedCMTimeToleranceAfter() const;

private:
    // Hands the current settings to the asset image generator.
    void configureGenerator();

    const AVURLAssetPtr asset_;
    AVAssetImageGeneratorPtr avImageGenerator_;
    std::mutex rotationMutex_;
    CGContextRef rotationContext_;
    double rotationAngle_ = 0;
    CGAffineTransform rotationTransform_;
};
