/*
 * Holds the settings for picture generation behind a mutex and gives the base answers, which
 * produce no picture. Setters and getters may run on different threads, but each call locks by
 * itself, so two tolerances read in a row can come from different updates.
 */
#include "app/MediaPlayer/KZImageGenerator.h"

#include <utility>

#include "app/MediaPlayer/KZMediaPlayerTypes.h"

KZImageGenerator::KZImageGenerator(NSURL contentURL) : contentURL_(std::move(contentURL)) {}

CGSize KZImageGenerator::maximumSize() const {
    std::lock_guard lock(settingsMutex_);
    return maximumSize_;
}

void KZImageGenerator::setMaximumSize(const CGSize& size) {
    std::lock_guard lock(settingsMutex_);
    maximumSize_ = size;
}

double KZImageGenerator::requestedTimeToleranceBefore() const {
    std::lock_guard lock(settingsMutex_);
    return toleranceBefore_;
}

void KZImageGenerator::setRequestedTimeToleranceBefore(double seconds) {
    std::lock_guard lock(settingsMutex_);
    toleranceBefore_ = seconds;
}

double KZImageGenerator::requestedTimeToleranceAfter() const {
    std::lock_guard lock(settingsMutex_);
    return toleranceAfter_;
}

void KZImageGenerator::setRequestedTimeToleranceAfter(double seconds) {
    std::lock_guard lock(settingsMutex_);
    toleranceAfter_ = seconds;
}

CGImageRef KZImageGenerator::copyPosterCGImage() { return nullptr; }

// Leaves the actual time and the error untouched, so callers must go by the null picture.
CGImageRef KZImageGenerator::copyCGImageAtTime(double, double*, std::shared_ptr<NSError>*) { return nullptr; }

// The handler runs on the calling thread before this returns. An empty one is skipped, since
// calling it would throw.
void KZImageGenerator::generateCGImageAsynchronouslyForTime(double time, CompletionHandler completionHandler) {
    if (completionHandler) {
        completionHandler(time, nullptr, time, NSError::errorWithDomain(NSPOSIXErrorDomain, KZPOSIXErrorNotSupported));
    }
}
