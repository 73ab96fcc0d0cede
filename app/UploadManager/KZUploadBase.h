#pragma once

// What the chunked and the simple upload keep alike: the owner, the answer, the byte counts and
// progress, the state and its error, the start date, the notification increment and queue, each read
// and set under the upload's lock, and the posting of the upload's notifications on its queue.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "app/UploadManager/KZUploadProtocol.h"

class KZUploadBase : public KZUploadProtocol {
public:
    std::shared_ptr<KZUploadDelegate> delegate() const override;
    void setDelegate(const std::shared_ptr<KZUploadDelegate>& delegate) override;
    NSData responseData() const override;
    std::int32_t responseStatusCode() const override;
    std::uint64_t bytesTotal() const override;
    std::uint64_t bytesUploaded() const override;
    float progress() const override;
    std::int32_t state() const override;
    NSErrorPtr error() const override;
    std::optional<NSDate> dateStarted() const override;
    std::uint32_t progressNotificationIncrement() const override;
    void setProgressNotificationIncrement(std::uint32_t increment) override;
    bool isActive() const override;
    bool isUploading() const;
    DispatchQueuePtr notificationDispatchQueue() const override;

protected:
    // Posts the notification with the upload as its object on the notification queue (at once without one).
    void postNotification(const char* name);

    mutable std::recursive_mutex mutex_;
    std::weak_ptr<KZUploadDelegate> delegate_;
    NSData responseData_;
    std::int32_t responseStatusCode_ = 0;
    float progress_ = 0;
    std::int32_t state_ = KZUploadStateCreated;
    NSErrorPtr error_;
    std::optional<NSDate> dateStarted_;
    std::uint32_t progressNotificationIncrement_ = 0;
    DispatchQueuePtr notificationDispatchQueue_ = DispatchQueue::main();
    std::uint64_t bytesTotal_ = 0;
    std::uint64_t bytesUploaded_ = 0;
};
