#pragma once

// What every download of the app shares: states, byte counts, rates, dates, priorities, notifications
// and delegates. The file download and the stream download do the transfers; the download manager
// runs each one on a thread of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

inline const char* const KZDownloadStateDidChangeNotification = "KZDownloadStateDidChangeNotification";
inline const char* const KZDownloadProgressDidChangeNotification = "KZDownloadProgressDidChangeNotification";
inline const char* const KZDownloadTotalBytesAvailableNotification = "KZDownloadTotalBytesAvailableNotification";

// Error user-info keys.
inline const char* const KZDownloadErrorDueConnectionFailure = "KZDownloadErrorDueConnectionFailure";
inline const char* const KZDownloadErrorInfoReasonKey = "KZDownloadErrorInfoReasonKey";
inline const char* const KZDownloadErrorInfoReasonDiskWriteFailed = "KZDownloadErrorInfoReasonInsufficientSpace";

enum KZDownloadState : int {
    KZDownloadStateCreated = 0,  // not yet begun (also a download rebuilt from a record)
    KZDownloadStateRunning = 1,  // data is arriving
    KZDownloadStatePaused = 2,
    KZDownloadStateCancelled = 3,
    KZDownloadStateFinished = 4,
    KZDownloadStateFailed = 5,
    KZDownloadStateStarted = 6,  // request sent, no data yet
    KZDownloadStateResumed = 7,  // resumed after a pause, no data yet
};

// Which of the download manager's queues a download belongs on.
enum KZDownloadContentTypeHint : int {
    KZDownloadContentTypeHintNone = 0,  // inferred from the URL's extension
    KZDownloadContentTypeHintGeneral = 1,  // an image
    KZDownloadContentTypeHintVideo = 2,
};

inline constexpr std::uint32_t KZDownloadAllOnes32 = 0xFFFFFFFFu;
inline constexpr std::uint64_t KZDownloadNoLength = ~std::uint64_t{0};

class KZDownload;

class KZDownloadDelegate {
public:
    virtual ~KZDownloadDelegate() = default;
    virtual void downloadResumeDataUpdated(KZDownload&) {}
};

class KZDownloadOperationDelegate {
public:
    virtual ~KZDownloadOperationDelegate() = default;
    virtual void downloadDidChangeState(KZDownload& download, int state) = 0;
};

class KZDownload : public NSObject {
public:
    KZDownload(std::string name, NSURL downloadURL);

    // Called by the download operation on its thread.
    virtual void start() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual void cancel() {}
    virtual NSData resumeData() { return {}; }
    virtual std::string contentType() const;
    virtual std::string fileName() const;

    bool isActive() const;
    bool isDownloading() const;
    // Hands the download to the shared download manager; true when it was newly listed.
    bool queue();

    // The hint from the URL's extension (image/jpeg and image/png: 1, video/mp4 and video/quicktime: 2).
    static int inferredContentTypeHint(const KZDownload& download);

    // The clock of the downloads' dates and rates; tests step their own.
    static NSDate now();
    static void setClock(std::function<NSDate()> clock);

    const std::string& name() const { return name_; }
    NSURL downloadURL() const;
    int state() const;
    NSErrorPtr error() const;
    int responseStatusCode() const;
    float averageRate() const;
    float currentRate() const;
    NSDate dateQueued() const;
    NSDate dateStarted() const;
    NSDate dateFinished() const;
    std::uint64_t bytesTotal() const;
    std::uint64_t estimatedBytesTotal() const;
    std::uint64_t bytesDownloaded() const;

    int contentTypeHint() const;
    void setContentTypeHint(int hint);
    std::uint32_t progressNotificationIncrement() const;
    // All-ones switches progress notifications off (file download).
    void setProgressNotificationIncrement(std::uint32_t increment);
    DispatchQueuePtr notificationDispatchQueue() const;
    void setNotificationDispatchQueue(DispatchQueuePtr queue);
    // Seconds; all-ones (the default) is 60 s.
    std::uint32_t requestTimeout() const;
    void setRequestTimeout(std::uint32_t seconds);
    int queuePriority() const;
    void setQueuePriority(int priority);
    std::shared_ptr<KZDownloadOperationDelegate> operationDelegate() const;
    void setOperationDelegate(const std::shared_ptr<KZDownloadOperationDelegate>& delegate);
    std::shared_ptr<KZDownloadDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<KZDownloadDelegate>& delegate);

    // A state equal to the current one changes nothing, unless the current one is 0; otherwise the
    // state (and the error of a failure) is stored, the operation delegate hears of it at once and the
    // state notification is posted on the notification queue. The downloads move through their states
    // with it; owners' tests drive states with it too.
    void setState(int state, NSErrorPtr error = nullptr);

protected:
    void postNotification(const char* name);
    double requestTimeoutSeconds() const;

    void setDownloadURL(NSURL url);
    void setError(NSErrorPtr error);
    void setResponseStatusCode(int code);
    void setRates(float average, float current);
    void setDateQueued(NSDate date);
    void setDateStarted(NSDate date);
    void setDateFinished(NSDate date);
    void storeBytesTotal(std::uint64_t total);
    void setEstimatedBytesTotal(std::uint64_t total);
    void setBytesDownloadedValue(std::uint64_t bytes);
    void setContentTypeAndFileName(std::string contentType, std::string fileName);

private:
    const std::string name_;
    mutable std::mutex mutex_;
    NSURL downloadURL_;
    int state_ = KZDownloadStateCreated;
    NSErrorPtr error_;
    int responseStatusCode_ = 0;
    float averageRate_ = 0;
    float currentRate_ = 0;
    NSDate dateQueued_;
    NSDate dateStarted_;
    NSDate dateFinished_;
    std::uint64_t bytesTotal_ = 0;
    std::uint64_t estimatedBytesTotal_ = 0;
    std::uint64_t bytesDownloaded_ = 0;
    int contentTypeHint_ = KZDownloadContentTypeHintNone;
    std::uint32_t progressIncrement_ = 8192;
    DispatchQueuePtr notificationQueue_;
    std::uint32_t requestTimeout_ = KZDownloadAllOnes32;
    int queuePriority_ = 0;
    std::weak_ptr<KZDownloadOperationDelegate> operationDelegate_;
    std::weak_ptr<KZDownloadDelegate> delegate_;
    std::string contentType_;
    std::string fileName_;
};

using KZDownloadPtr = std::shared_ptr<KZDownload>;
