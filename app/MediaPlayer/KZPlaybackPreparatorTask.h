#pragma once

#include <memory>

#include "app/ApplicationSupport/KZDispatchSemaphore.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// One blocking run of the shared preparation of a source URL. It blocks the calling thread until the preparation
// finishes, and since the finish notification arrives on the preparator's notification queue (the main queue),
// it runs on other threads.
class KZPlaybackPreparatorTask {
public:
    explicit KZPlaybackPreparatorTask(const NSURL& sourceURL);
    ~KZPlaybackPreparatorTask();
    KZPlaybackPreparatorTask(const KZPlaybackPreparatorTask&) = delete;
    KZPlaybackPreparatorTask& operator=(const KZPlaybackPreparatorTask&) = delete;

    const KZPlaybackPreparatorPtr& preparator() const { return preparator_; }

    // Starts the preparation (or joins one another client runs) and waits for its finish; true when it ends
    // done. While no finish comes, the progress is looked at every `timeout` seconds: when it has not moved, a
    // preparation this task started is cancelled, and the task answers false.
    bool runWithProgressCheckTimeout(double timeout);
    bool runWithDefaultProgressCheckTimeout();

private:
    bool waitForFinish(double timeout, bool cancelWhenStalled);

    KZDispatchSemaphorePtr semaphore_;
    KZPlaybackPreparatorPtr preparator_;
    NSObjectPtr finishObservation_;
};
