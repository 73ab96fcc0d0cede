/*
 * Turns the preparator's finish notification into a blocking call: an observer signals a
 * semaphore, and the run methods wait on it. Whether this task started the preparation decides if
 * a stall may cancel it.
 */
#include "app/MediaPlayer/KZPlaybackPreparatorTask.h"

#include "platform/foundation/ns_notification_center.h"

namespace {

constexpr double kDefaultProgressCheckTimeout = 10;

}  // namespace

KZPlaybackPreparatorTask::KZPlaybackPreparatorTask(const NSURL& sourceURL)
    : semaphore_(KZDispatchSemaphore::dispatchSemaphore()),
      preparator_(KZPlaybackPreparator::playbackPreparatorWithSourceURL(sourceURL)) {
    // Registered before any start, so an early finish is not missed. The block holds the semaphore
    // itself, not the task.
    finishObservation_ = NSNotificationCenter::defaultCenter().addObserverForName(
        KZPlaybackPreparatorDidFinishNotification, Value(preparator_), nullptr,
        [semaphore = semaphore_](const NSNotification&) { semaphore->signal(); });
}

KZPlaybackPreparatorTask::~KZPlaybackPreparatorTask() {
    NSNotificationCenter::defaultCenter().removeObserver(finishObservation_.get());
}

bool KZPlaybackPreparatorTask::runWithDefaultProgressCheckTimeout() {
    return runWithProgressCheckTimeout(kDefaultProgressCheckTimeout);
}

bool KZPlaybackPreparatorTask::runWithProgressCheckTimeout(double timeout) {
    if (preparator_->start()) return waitForFinish(timeout, true);
    switch (preparator_->state()) {
        case KZPlaybackPreparatorStateDone:
            return true;
        case KZPlaybackPreparatorStateRunning:
        case KZPlaybackPreparatorStatePaused:
        case KZPlaybackPreparatorStateCancelled:
            // Another client's preparation, still running: its result is this task's too.
            return waitForFinish(timeout, false);
        default:
            return false;
    }
}

bool KZPlaybackPreparatorTask::waitForFinish(double timeout, bool cancelWhenStalled) {
    float progress = preparator_->progressValue();
    // The timeout limits each interval, not the whole run: with 10, progress 0.2 at first and 0.3
    // after 10 seconds waits on; still 0.3 after 20 gives up.
    while (!semaphore_->waitWithTimeoutInSeconds(timeout)) {
        const float now = preparator_->progressValue();
        if (now == progress) {
            if (cancelWhenStalled) preparator_->cancel();
            return false;
        }
        progress = now;
    }
    // A failed preparation posts its finish too, so the state decides.
    return preparator_->state() == KZPlaybackPreparatorStateDone;
}
