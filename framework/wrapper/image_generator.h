// ImageGenerator: still pictures of a local file of the framework's formats, through the decode
// pipeline's thumbnail service, scaled down to a maximum size: one at a time on the calling thread,
// or a list of times on a thread of its own per request with the handler called there, and a
// poster picture. A cancel stops every request that started before it, and only those.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"

inline const char* const ImageGeneratorDomain = "ImageGeneratorDomain";

class ImageGenerator : public std::enable_shared_from_this<ImageGenerator> {
public:
    using Handler =
        std::function<void(double requestedTime, const CGImageRef& image, double actualTime, const NSErrorPtr& error)>;

    static std::shared_ptr<ImageGenerator> initWithContentURL(const NSURL& url);

    const NSURL& contentURL() const { return mContentURL; }
    CGSize maximumSize() const { return mMaximumSize; }
    void setMaximumSize(CGSize size) { mMaximumSize = size; }
    double requestedTimeToleranceBefore() const { return mToleranceBefore; }
    void setRequestedTimeToleranceBefore(double seconds) { mToleranceBefore = seconds; }
    double requestedTimeToleranceAfter() const { return mToleranceAfter; }
    void setRequestedTimeToleranceAfter(double seconds) { mToleranceAfter = seconds; }
    uint32_t duration() const { return mDuration; }
    CGImageRef posterImage() const;
    NSErrorPtr posterError() const;

    CGImageRef copyCGImageAtTime(double seconds, double* actualTime, NSErrorPtr* error);
    void generateCGImagesAsynchronuouslyForTimes(const std::vector<double>& times, Handler handler);
    void cancelAllCGImageGeneration() { ++mCancelGeneration; }
    CGImageRef copyPosterCGImage();

private:
    explicit ImageGenerator(NSURL url) : mContentURL(std::move(url)) {}
    // Whether a cancel came after the request of that generation started.
    bool isCancelled(uint64_t generation) const { return mCancelGeneration.load() != generation; }

    NSURL mContentURL;
    CGSize mMaximumSize{0, 0};
    double mToleranceBefore = 0;
    double mToleranceAfter = 0;
    mutable std::mutex mPosterMutex;
    CGImageRef mPosterImage;
    NSErrorPtr mPosterError;
    std::atomic<uint32_t> mDuration = 0;
    std::atomic<uint64_t> mCancelGeneration = 0;
};
