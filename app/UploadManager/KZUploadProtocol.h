#pragma once

// The interface shared by the chunked upload and the simple upload, so that their owners drive either
// kind the same way: the operations, the upload states, the notifications and the error keys.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_stream.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_request.h"
#include "platform/foundation/value.h"

// Upload states; the chunked upload uses 0 to 5 only.
enum KZUploadState : std::int32_t {
    KZUploadStateCreated = 0,
    KZUploadStateUploading = 1,
    KZUploadStatePaused = 2,
    KZUploadStateCancelled = 3,
    KZUploadStateFinished = 4,
    KZUploadStateFailed = 5,
    KZUploadStateStarting = 6,
    KZUploadStateResuming = 7,
};

// Created, uploading, paused, starting and resuming count as active.
bool KZUploadStateIsActive(std::int32_t state);
// Uploading, starting and resuming.
bool KZUploadStateIsUploading(std::int32_t state);
// Cancelled, finished and failed.
bool KZUploadStateHasEnded(std::int32_t state);

// Posted with the upload as object, asynchronously on its notification queue.
inline constexpr const char* KZUploadStateDidChangeNotification = "KZUploadStateDidChangeNotification";
inline constexpr const char* KZUploadProgressDidChangeNotification = "KZUploadProgressDidChangeNotification";
inline constexpr const char* KZUploadTotalBytesAvailableNotification = "KZUploadTotalBytesAvailableNotification";

// User-info keys of upload errors.
inline constexpr const char* KZUploadErrorDueConnectionFailure = "KZUploadErrorDueConnectionFailure";
inline constexpr const char* KZUploadErrorResponseStatusCode = "KZUploadErrorResponseStatusCode";
inline constexpr const char* KZUploadErrorInfoReasonKey = "KZZozOzivazErrorInfoReasonKey";
inline constexpr const char* KZUploadErrorInfoReasonNoStorage = "KZZozOzivazErrorInfoReasonNoStorage";

class KZUploadProtocol;

// The owner of an upload: asked questions and told of a new resume record.
class KZUploadDelegate {
public:
    virtual ~KZUploadDelegate() = default;
    virtual bool uploadShouldRetryFailedPhase(KZUploadProtocol& upload) = 0;
    virtual NSURL latestUploadURL() = 0;
    // Told once the upload's resume record names what a later continuation needs.
    virtual void uploadResumeDataUpdated(KZUploadProtocol&) {}
};

class KZUploadProtocol : public NSObject {
public:
    // The total length and description of an input stream the upload reads, once they are known.
    virtual void setExpectedStreamLength(std::int64_t length, const std::string& contentType,
                                         const std::string& fileName, const std::shared_ptr<NSInputStream>& stream) = 0;
    // Starts the upload.
    virtual bool queue() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;

    virtual std::shared_ptr<KZUploadDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<KZUploadDelegate>& delegate) = 0;

    virtual std::string name() const = 0;
    // The body of the final answer.
    virtual NSData responseData() const = 0;
    virtual std::int32_t responseStatusCode() const = 0;
    virtual std::optional<NSHTTPURLResponse> response() const = 0;

    virtual std::uint64_t bytesTotal() const = 0;
    virtual std::uint64_t bytesUploaded() const = 0;
    // 0 to 1.
    virtual float progress() const = 0;
    virtual double activeUploadDuration() const = 0;
    virtual double passiveUploadDuration() const = 0;
    virtual std::int32_t state() const = 0;
    virtual NSErrorPtr error() const = 0;
    virtual float averageRate() const = 0;
    virtual float currentRate() const = 0;
    virtual std::optional<NSDate> dateQueued() const = 0;
    virtual std::optional<NSDate> dateStarted() const = 0;
    virtual std::optional<NSDate> dateFinished() const = 0;
    // Bytes between two progress notifications.
    virtual std::uint32_t progressNotificationIncrement() const = 0;
    virtual void setProgressNotificationIncrement(std::uint32_t increment) = 0;
    virtual bool isActive() const = 0;
    // The upload's resume record, or none.
    virtual Value resumeData() const = 0;
    virtual DispatchQueuePtr notificationDispatchQueue() const = 0;
    virtual void setNotificationDispatchQueue(DispatchQueuePtr queue) = 0;
};

// The offset at which an upload of a class continues from a resume record, handed to a completion.
using KZUploadResumeOffsetCompletion = std::function<void(std::uint64_t offset, NSErrorPtr error)>;
