#pragma once

// The process-wide list of downloads. Each active download runs in a download operation on one of two
// operation queues of five: the video queue for downloads whose hint is video, the common queue for
// the others. Downloads stay listed until removed, whatever their state.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/DownloadManager/KZDownload.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/foundation/ns_url.h"

class KZDownloadManager : public NSObject {
public:
    static std::shared_ptr<KZDownloadManager> sharedManager();

    KZDownloadManager();
    // The common queue's limit and the global pause from the record; every stored file download is
    // rebuilt and queued, and entries that rebuild nothing are skipped.
    static std::shared_ptr<KZDownloadManager> initWithResumeData(const NSData& record);
    ~KZDownloadManager() override;

    // True when the download was not listed yet and now is (and, when active, enqueued).
    bool queueDownload(const KZDownloadPtr& download);
    // True when the download was listed; an active one is cancelled. Its operation is cancelled once
    // the download is no longer active.
    bool removeDownload(const KZDownloadPtr& download);
    void pauseAllDownloads();
    void resumeAllDownloads();
    // Cancels every listed download and every operation; the list stays.
    void cancelAllDownloads();
    void setMaximumNumberActiveDownloads(std::uint32_t count);
    std::uint32_t maximumNumberActiveDownloads() const;
    // Pauses everything and keeps a record of every listed download that has one.
    void prepareForBackgrounding();
    NSData resumeData() const;

    // The listed downloads whose state's bit (1 shifted by the state) is in the mask, in list order.
    std::vector<KZDownloadPtr> downloadsInState(std::uint32_t mask) const;
    // Whether a listed download of an equal URL is in a state of the mask; false for a zero mask or a
    // null URL.
    bool hasDownloadInState(std::uint32_t mask, const NSURL& url) const;
    std::vector<KZDownloadPtr> downloads() const;

    const NSOperationQueuePtr& commonQueue() const { return downloadOperationQueue_; }
    const NSOperationQueuePtr& videoQueue() const { return downloadOperationQueueVideo_; }

protected:
    // Adds the download's operation to its queue.
    virtual void enqueueDownloadOperation(const NSOperationPtr& operation, const KZDownloadPtr& download);

private:
    const NSOperationQueuePtr& operationQueueForDownload(const KZDownload& download) const;

    mutable std::recursive_mutex mutex_;
    std::atomic<bool> isInGlobalPausedState_{false};
    std::vector<KZDownloadPtr> allDownloads_;
    NSOperationQueuePtr downloadOperationQueue_;
    NSOperationQueuePtr downloadOperationQueueVideo_;
    std::uint32_t maximumNumberActiveDownloads_ = 5;
    NSData resumeData_;
};

using KZDownloadManagerPtr = std::shared_ptr<KZDownloadManager>;
