#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"

// The phone platform's POSIX error code of a cancelled operation (the host's own ECANCELED differs).
inline constexpr long KZPOSIXErrorOperationCanceled = 89;

// A tolerance of this value accepts a picture at any time.
inline constexpr double KZImageGeneratorUnlimitedTolerance = std::numeric_limits<double>::max();

// Still pictures of a video: a poster picture and pictures at given times. The base makes none; the
// generators of the player engines override every operation.
class KZImageGenerator {
public:
    // Requested time, the picture (lent for the call; none on failure), its actual time and an error.
    using CompletionHandler = std::function<void(double requestedTime, const CGImageRef& image, double actualTime,
                                                 const std::shared_ptr<NSError>& error)>;

    explicit KZImageGenerator(NSURL contentURL);
    virtual ~KZImageGenerator() = default;
    KZImageGenerator(const KZImageGenerator&) = delete;
    KZImageGenerator& operator=(const KZImageGenerator&) = delete;

    const NSURL& contentURL() const { return contentURL_; }

    // The size wanted; zero means the video's own size.
    CGSize maximumSize() const;
    void setMaximumSize(const CGSize& size);
    double requestedTimeToleranceBefore() const;
    void setRequestedTimeToleranceBefore(double seconds);
    double requestedTimeToleranceAfter() const;
    void setRequestedTimeToleranceAfter(double seconds);

    virtual CGImageRef copyPosterCGImage();
    virtual CGImageRef copyCGImageAtTime(double time, double* actualTime, std::shared_ptr<NSError>* error);
    // The base answers at once: no picture, the requested time, POSIX error 45 (not supported).
    virtual void generateCGImageAsynchronouslyForTime(double time, CompletionHandler completionHandler);
    virtual void cancelAllCGImageGeneration() {}

private:
    const NSURL contentURL_;
    mutable std::mutex settingsMutex_;
    CGSize maximumSize_;
    double toleranceBefore_ = KZImageGeneratorUnlimitedTolerance;
    double toleranceAfter_ = KZImageGeneratorUnlimitedTolerance;
};
