#include "app/MediaPlayer/KZAVImageGenerator.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/MediaPlayer/KZMediaPlayerTypes.h"
#include "platform/avfoundation/av_asset_track.h"
#include "platform/avfoundation/cv_pixel_buffer.h"
#include "platform/avfoundation/lowercased.h"

namespace {

constexpr std::int32_t kTimescale = 1000;
// A rectangle holding every pixel of the drawing context whatever its transform.
constexpr CGRect kEverywhere{{-1e9, -1e9}, {2e9, 2e9}};

CMTime mediaTimeOfTolerance(double seconds) {
    return seconds < KZImageGeneratorUnlimitedTolerance ? CMTimeMakeWithSeconds(seconds, kTimescale)
                                                        : kCMTimePositiveInfinity;
}

bool usesAssetImageGenerator(const NSURL& url) {
    return url.isFileURL() || lowercased(url.scheme()) == "assets-library";
}

std::shared_ptr<NSError> posixError(long code) { return NSError::errorWithDomain(NSPOSIXErrorDomain, code); }

// Whole pixels of a wanted size; zero keeps the picture's own.
std::size_t wholePixels(double length) { return length > 0 ? static_cast<std::size_t>(std::ceil(length)) : 0; }

}  // namespace

void KZAVImageGenerator::setAllowedDataReferencePath(const std::string& path) {
    if (avImageGenerator_) avImageGenerator_->setAllowedDataReferencePath(path);
}

std::shared_ptr<KZAVImageGenerator> KZAVImageGenerator::create(NSURL contentURL) {
    return std::make_shared<KZAVImageGenerator>(std::move(contentURL));
}

KZAVImageGenerator::KZAVImageGenerator(NSURL contentURL)
    : KZImageGenerator(contentURL), asset_(AVURLAsset::URLAssetWithURL(contentURL)) {
    if (usesAssetImageGenerator(contentURL)) {
        avImageGenerator_ = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset_);
        avImageGenerator_->setAppliesPreferredTrackTransform(true);
    } else if (AVFoundationCapabilities::hasPlayerItemOutput()) {
        ioQueue_ = DispatchQueue::create(KZDispatchQueueNameWithSuffix("avig.io.queue"));
        avPlayerItem_ = AVPlayerItem::playerItemWithAsset(asset_);
        avPlayer_ = AVQueuePlayer::queuePlayerWithItems({avPlayerItem_});
        avPlayer_->setActionAtItemEnd(2);
        avPlayerVideoOutputColorSpace_ = CGColorSpaceCreateDeviceRGB();
        avPlayerVideoOutputQueue_ = DispatchQueue::create(KZDispatchQueueNameWithSuffix("avig.pivo.queue"));
        avPlayerVideoOutputSemaphore_ = DispatchSemaphore::create(0);
    }
}

KZAVImageGenerator::~KZAVImageGenerator() {
    if (avImageGenerator_) avImageGenerator_->cancelAllCGImageGeneration();
    if (avPlayer_) {
        avPlayer_->setRate(0);
        if (avPlayerVideoOutput_) {
            avPlayerVideoOutput_->setDelegate(nullptr, nullptr);
            avPlayerItem_->removeOutput(avPlayerVideoOutput_);
        }
        avPlayer_->removeAllItems();
    }
}

void KZAVImageGenerator::generateCGImageWithMaxSize(CGSize maximumSize, double time, double toleranceBefore,
                                                    double toleranceAfter, CompletionHandler completionHandler) {
    if (!completionHandler || !ioQueue_) return;
    isCanceled_.store(false, std::memory_order_seq_cst);
    ioQueue_->async([self = shared_from_this(), maximumSize, time, toleranceBefore, toleranceAfter,
                     handler = std::move(completionHandler)] {
        self->runPlayerRequest(maximumSize, time, toleranceBefore, toleranceAfter, handler);
    });
}

void KZAVImageGenerator::runPlayerRequest(CGSize maximumSize, double time, double toleranceBefore,
                                          double toleranceAfter, const CompletionHandler& completionHandler) {
    if (isCanceled_.load(std::memory_order_seq_cst)) {
        completionHandler(time, nullptr, time, posixError(KZPOSIXErrorOperationCanceled));
        return;
    }
    double actualTime = time;
    std::shared_ptr<NSError> error;
    const CGImageRef image =
        waitForPlayerPicture(maximumSize, time, toleranceBefore, toleranceAfter, &actualTime, &error);
    completionHandler(time, image, actualTime, error);
}

bool KZAVImageGenerator::loadCounterRotation(std::chrono::steady_clock::time_point deadline) {
    if (needsCounterRotation_) return true;
    counterRotationAngle_ = 0;
    auto loaded = std::make_shared<std::promise<void>>();
    std::future<void> tracksLoaded = loaded->get_future();
    asset_->loadValuesAsynchronouslyForKeys({"tracks", "preferredTransform"}, [loaded] { loaded->set_value(); });
    if (tracksLoaded.wait_until(deadline) != std::future_status::ready) return false;
    const auto tracks = asset_->tracksWithMediaType(AVMediaTypeVideo);
    if (tracks.empty()) return true;
    const CGAffineTransform transform = tracks.front()->preferredTransform();
    const double angle = std::atan2(transform.b, transform.a);
    if (std::fabs(angle) > 0.1) {
        counterRotationAngle_ = -angle;
        needsCounterRotation_ = true;
    }
    return true;
}

CGImageRef KZAVImageGenerator::waitForPlayerPicture(CGSize maximumSize, double time, double toleranceBefore,
                                                    double toleranceAfter, double* actualTime,
                                                    std::shared_ptr<NSError>* error) {
    const auto deadline = std::chrono::steady_clock::now() + pictureWaitTimeout_.load();
    if (!loadCounterRotation(deadline)) {
        *error = posixError(KZPOSIXErrorTimedOut);
        return nullptr;
    }
    const auto output =
        std::make_shared<AVPlayerItemVideoOutput>(wholePixels(maximumSize.width), wholePixels(maximumSize.height));
    {
        std::lock_guard lock(outputMutex_);
        if (avPlayerVideoOutput_) {
            avPlayerVideoOutput_->setDelegate(nullptr, nullptr);
            avPlayerItem_->removeOutput(avPlayerVideoOutput_);
        }
        avPlayerVideoOutput_ = output;
        // An answer that came after an earlier request stopped waiting must not stand for this one.
        while (avPlayerVideoOutputSemaphore_->wait(std::chrono::nanoseconds(0))) {
        }
        lastError_.reset();
        avPlayerVideoOutputImage_ = nullptr;
        avPlayerVideoOutputImageTime_ = kCMTimeInvalid;
    }
    output->setDelegate(shared_from_this(), avPlayerVideoOutputQueue_);
    output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0);
    avPlayerItem_->addOutput(output);
    avPlayer_->seekToTime(CMTimeMakeWithSeconds(time, kTimescale), mediaTimeOfTolerance(toleranceBefore),
                          mediaTimeOfTolerance(toleranceAfter));
    if (!avPlayerVideoOutputSemaphore_->wait(std::max(deadline - std::chrono::steady_clock::now(),
                                                      std::chrono::steady_clock::duration::zero()))) {
        *error = posixError(KZPOSIXErrorTimedOut);
        return nullptr;
    }
    CGImageRef image;
    CMTime pictureTime = kCMTimeInvalid;
    {
        std::lock_guard lock(outputMutex_);
        image = std::exchange(avPlayerVideoOutputImage_, nullptr);
        pictureTime = std::exchange(avPlayerVideoOutputImageTime_, kCMTimeInvalid);
        *error = std::exchange(lastError_, nullptr);
    }
    if (image && needsCounterRotation_) image = newImageByApplyingRotation(counterRotationAngle_, image);
    *actualTime = CMTIME_IS_NUMERIC(pictureTime) ? CMTimeGetSeconds(pictureTime)
                                                 : CMTimeGetSeconds(avPlayer_->currentTime());
    return image;
}

void KZAVImageGenerator::outputMediaDataWillChange(const std::shared_ptr<AVPlayerItemOutput>& sender) {
    std::lock_guard lock(outputMutex_);
    if (!avPlayerVideoOutput_ || sender != avPlayerVideoOutput_) return;
    CMTime pictureTime = kCMTimeInvalid;
    const CVPixelBufferRef buffer =
        avPlayerVideoOutput_->copyPixelBufferForItemTime(avPlayer_->currentTime(), &pictureTime);
    if (CVPixelBufferLockBaseAddress(buffer) == kCVReturnSuccess) {
        avPlayerVideoOutputImage_ =
            CGImageCreateWithCopiedBytes(buffer->width(), buffer->height(), buffer->bytesPerRow(),
                                         avPlayerVideoOutputColorSpace_,
                                         kCGImageAlphaFirst | kCGBitmapByteOrder32Little, buffer->baseAddress());
        avPlayerVideoOutputImageTime_ = pictureTime;
        CVPixelBufferUnlockBaseAddress(buffer);
    } else {
        avPlayerVideoOutputImage_ = nullptr;
        lastError_ = posixError(KZPOSIXErrorInputOutput);
    }
    avPlayerVideoOutputSemaphore_->signal();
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
    if (avPlayer_) {
        generateCGImageWithMaxSize(maximumSize(), time, requestedTimeToleranceBefore(), requestedTimeToleranceAfter(),
                                   std::move(completionHandler));
        return;
    }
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
    if (avPlayer_) return copyThroughPlayer(time, requestedTimeToleranceBefore(), requestedTimeToleranceAfter(),
                                            actualTime, error);
    if (!avImageGenerator_) return nullptr;
    configureGenerator();
    CMTime actual = kCMTimeInvalid;
    CGImageRef image = avImageGenerator_->copyCGImageAtTime(CMTimeMakeWithSeconds(time, kTimescale), &actual, error);
    if (actualTime != nullptr) *actualTime = CMTIME_IS_NUMERIC(actual) ? CMTimeGetSeconds(actual) : time;
    return image;
}

CGImageRef KZAVImageGenerator::copyPosterCGImage() {
    if (!avImageGenerator_ && !avPlayer_) return nullptr;
    const CMTime duration = asset_->duration();
    const double half = CMTIME_IS_NUMERIC(duration) ? CMTimeGetSeconds(duration) / 2 : 0;
    if (avPlayer_) {
        return copyThroughPlayer(half, KZImageGeneratorUnlimitedTolerance, KZImageGeneratorUnlimitedTolerance,
                                 nullptr, nullptr);
    }
    configureGenerator();
    return avImageGenerator_->copyCGImageAtTime(CMTimeMakeWithSeconds(half, kTimescale), nullptr, nullptr);
}

void KZAVImageGenerator::cancelAllCGImageGeneration() {
    if (avImageGenerator_) avImageGenerator_->cancelAllCGImageGeneration();
    isCanceled_.store(true, std::memory_order_seq_cst);
}

CGImageRef KZAVImageGenerator::copyThroughPlayer(double time, double toleranceBefore, double toleranceAfter,
                                                 double* actualTime, std::shared_ptr<NSError>* error) {
    auto answer = std::make_shared<std::promise<std::tuple<CGImageRef, double, std::shared_ptr<NSError>>>>();
    auto answered = answer->get_future();
    generateCGImageWithMaxSize(maximumSize(), time, toleranceBefore, toleranceAfter,
                               [answer](double, const CGImageRef& image, double actual,
                                        const std::shared_ptr<NSError>& failure) {
                                   answer->set_value({image, actual, failure});
                               });
    auto [image, actual, failure] = answered.get();
    if (actualTime != nullptr) *actualTime = actual;
    if (error != nullptr) *error = failure;
    return image;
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
