#include "app/MediaPlayer/KZAVImageGenerator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "app/MediaPlayer/KZMediaPlayerTypes.h"

namespace {

constexpr std::int32_t kTimescale = 1000;
// A rectangle holding every pixel of the drawing context whatever its transform.
constexpr CGRect kEverywhere{{-1e9, -1e9}, {2e9, 2e9}};

CMTime mediaTimeOfTolerance(double seconds) {
    return seconds < KZImageGeneratorUnlimitedTolerance ? CMTimeMakeWithSeconds(seconds, kTimescale)
                                                        : kCMTimePositiveInfinity;
}

bool usesAssetImageGenerator(const NSURL& url) {
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return url.isFileURL() || scheme == "assets-library";
}

std::shared_ptr<NSError> posixError(long code) { return NSError::errorWithDomain(NSPOSIXErrorDomain, code); }

}  // namespace

std::shared_ptr<KZAVImageGenerator> KZAVImageGenerator::create(NSURL contentURL) {
    return std::make_shared<KZAVImageGenerator>(std::move(contentURL));
}

KZAVImageGenerator::KZAVImageGenerator(NSURL contentURL)
    : KZImageGenerator(contentURL), asset_(AVURLAsset::URLAssetWithURL(contentURL)) {
    if (usesAssetImageGenerator(contentURL)) {
        avImageGenerator_ = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset_);
        avImageGenerator_->setAppliesPreferredTrackTransform(true);
    }
}

KZAVImageGenerator::~KZAVImageGenerator() {
    if (avImageGenerator_) avImageGenerator_->cancelAllCGImageGeneration();
}

CMTime KZAVImageGenerator::requestedCMTimeToleranceBefore() const {
    return mediaTimeOfTolerance(requestedTimeToleranceBefore());
}

CMTime KZAVImageGenerator::requestedCMTimeToleranceAfter() const {
    return mediaTimeOfTolerance(requestedTimeToleranceAfter());
}

void KZAVImageGenerator::configureGenerator() {
    avImageGenerator_->setRequestedTimeToleranceBefore(requestedCMTimeToleranceBefore());
    avImageGenerator_->setRequestedTimeToleranceAfter(requestedCMTimeToleranceAfter());
    avImageGenerator_->setMaximumSize(maximumSize());
}

void KZAVImageGenerator::generateCGImageAsynchronouslyForTime(double time, CompletionHandler completionHandler) {
    if (!completionHandler) return;
    if (!avImageGenerator_) {
        completionHandler(time, nullptr, time, posixError(KZPOSIXErrorNotSupported));
        return;
    }
    configureGenerator();
    avImageGenerator_->generateCGImagesAsynchronouslyForTimes(
        {CMTimeMakeWithSeconds(time, kTimescale)},
        [time, handler = std::move(completionHandler)](CMTime, const CGImageRef& image, CMTime actualTime,
                                                       AVAssetImageGeneratorResult result, const NSErrorPtr& error) {
            if (result == AVAssetImageGeneratorCancelled) {
                handler(time, nullptr, time, posixError(KZPOSIXErrorOperationCanceled));
                return;
            }
            const double actual = CMTIME_IS_NUMERIC(actualTime) ? CMTimeGetSeconds(actualTime) : time;
            handler(time, image, actual, error);
        });
}

CGImageRef KZAVImageGenerator::copyCGImageAtTime(double time, double* actualTime, std::shared_ptr<NSError>* error) {
    if (!avImageGenerator_) return nullptr;
    configureGenerator();
    CMTime actual = kCMTimeInvalid;
    CGImageRef image = avImageGenerator_->copyCGImageAtTime(CMTimeMakeWithSeconds(time, kTimescale), &actual, error);
    if (actualTime != nullptr) *actualTime = CMTIME_IS_NUMERIC(actual) ? CMTimeGetSeconds(actual) : time;
    return image;
}

CGImageRef KZAVImageGenerator::copyPosterCGImage() {
    if (!avImageGenerator_) return nullptr;
    const CMTime duration = asset_->duration();
    const double half = CMTIME_IS_NUMERIC(duration) ? CMTimeGetSeconds(duration) / 2 : 0;
    configureGenerator();
    return avImageGenerator_->copyCGImageAtTime(CMTimeMakeWithSeconds(half, kTimescale), nullptr, nullptr);
}

void KZAVImageGenerator::cancelAllCGImageGeneration() {
    if (avImageGenerator_) avImageGenerator_->cancelAllCGImageGeneration();
}

CGImageRef KZAVImageGenerator::newImageByApplyingRotation(double angle, const CGImageRef& image) {
    if (!image) return nullptr;
    std::lock_guard lock(rotationMutex_);
    const std::size_t width = image->width();
    const std::size_t height = image->height();
    if (!rotationContext_ || rotationContext_->width() != width || rotationContext_->height() != height ||
        rotationAngle_ != angle) {
        rotationContext_ = CGBitmapContextCreate(width, height, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                 kCGImageAlphaPremultipliedFirst);
        if (!rotationContext_) return image;
        rotationAngle_ = angle;
        // About the centre in whole pixels: squeeze, turn, and move back.
        const double centreX = static_cast<double>(width / 2);
        const double centreY = static_cast<double>(height / 2);
        const bool halfTurn = std::fabs(std::fabs(angle) - std::numbers::pi) <= 0.1;
        const double squeeze = halfTurn ? 1.0 : static_cast<double>(height) / static_cast<double>(width);
        CGAffineTransform transform = CGAffineTransformMakeTranslation(-centreX, -centreY);
        transform = CGAffineTransformConcat(transform, CGAffineTransformMakeScale(squeeze, 1));
        transform = CGAffineTransformConcat(transform, CGAffineTransformMakeRotation(angle));
        rotationTransform_ = CGAffineTransformConcat(transform, CGAffineTransformMakeTranslation(centreX, centreY));
        CGContextConcatCTM(rotationContext_, rotationTransform_);
    }
    CGContextClearRect(rotationContext_, kEverywhere);
    CGContextDrawImage(rotationContext_, CGRectMake(0, 0, static_cast<double>(width), static_cast<double>(height)),
                       image);
    return CGBitmapContextCreateImage(rotationContext_);
}
