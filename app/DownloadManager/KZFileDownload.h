#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// Posted with the download as object on its notification queue after every change of its state.
inline const char* const KZDownloadStateDidChangeNotification = "KZDownloadStateDidChangeNotification";

enum KZDownloadState : int {
    KZDownloadStateCreated = 0,  // not yet begun
    KZDownloadStateRunning = 1,
    KZDownloadStatePaused = 2,
    KZDownloadStateCancelled = 3,
    KZDownloadStateFinished = 4,  // the destination file exists
    KZDownloadStateFailed = 5,
    KZDownloadStateStarted = 6,
    KZDownloadStateResumed = 7,
};

// Which of the download manager's queues a download belongs on.
enum KZDownloadContentTypeHint : int {
    KZDownloadContentTypeHintGeneral = 1,  // not a video
    KZDownloadContentTypeHintVideo = 2,
};

// A download of a URL into a destination file.
class KZFileDownload : public NSObject {
public:
    // State 0, no request time-out of its own, priority 0.
    static std::shared_ptr<KZFileDownload> initWithName(std::string name, NSURL downloadURL, NSURL destinationURL);
    KZFileDownload(std::string name, NSURL downloadURL, NSURL destinationURL);

    const std::string& name() const { return name_; }
    const NSURL& downloadURL() const { return downloadURL_; }
    const NSURL& destinationURL() const { return destinationURL_; }
    int state() const;
    NSErrorPtr error() const;

    unsigned requestTimeout() const;
    void setRequestTimeout(unsigned seconds);
    // Operation-queue priority: 0 normal, -4 low, -8 very low.
    int queuePriority() const;
    void setQueuePriority(int priority);
    // Where the state notifications are posted; null posts them on the thread that changes the state.
    DispatchQueuePtr notificationDispatchQueue() const;
    void setNotificationDispatchQueue(DispatchQueuePtr queue);
    // -1: no progress notifications.
    double progressNotificationIncrement() const;
    void setProgressNotificationIncrement(double increment);
    int contentTypeHint() const;
    void setContentTypeHint(int hint);

    // Hands the download to the shared download manager.
    void queue();
    // An active download (running, started or resumed) pauses; a paused one resumes.
    void pause();
    void resume();
    // A download not yet begun is cancelled at once; an active one is cancelled and its partial file
    // deleted unless it is to be kept. Finished, failed and cancelled downloads stay as they are.
    void cancel(bool keepPartialFile);

    // Moves the download to the state, with the error of a failure, and announces the change. The download
    // manager's workers drive downloads through their states with it.
    void setState(int state, NSErrorPtr error = nullptr);

private:
    const std::string name_;
    const NSURL downloadURL_;
    const NSURL destinationURL_;
    mutable std::mutex mutex_;
    int state_ = KZDownloadStateCreated;
    NSErrorPtr error_;
    unsigned requestTimeout_ = 0;
    int queuePriority_ = 0;
    DispatchQueuePtr notificationQueue_;
    double progressIncrement_ = 0;
    int contentTypeHint_ = KZDownloadContentTypeHintGeneral;
};

using KZFileDownloadPtr = std::shared_ptr<KZFileDownload>;
