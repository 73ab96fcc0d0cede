#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZDispatchSemaphore.h"
#include "platform/avfoundation/av_asset_export_session.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_operation.h"
#include "platform/foundation/ns_url.h"

// Posted on the main queue with the operation as object.
inline constexpr const char* KZTranscodingStatusDidChangeNotification = "KZTranscodingStatusDidChangeNotification";
inline constexpr const char* KZTranscodingProgressDidChangeNotification = "KZTranscodingProgressDidChangeNotification";

// One transcoding by the platform's export session. Its main() starts the export and blocks until the
// export is over, so an operation queue runs one such operation after another. State changes happen on
// its command queue or under its setup lock.
class KZTranscodingOperation : public NSOperation {
public:
    KZTranscodingOperation(const NSURL& sourcePath, const NSURL& destinationPath, std::vector<std::string> preferredPresets,
                           std::string outputFileType, double maxDuration, std::int64_t maxFileSize,
                           bool optimizeForNetworkUse);
    ~KZTranscodingOperation() override;

    void main() override;
    // Also cancels the export the first time.
    void cancel() override;

    int status() const;
    float progress() const;
    NSErrorPtr error() const;
    std::uint32_t operationID() const { return operationID_; }
    // The media API's type of the output's container; none for another file type.
    std::optional<std::string> outputMimeType() const;
    bool isExportInProgress() const;
    std::string description() const override;

private:
    void startExportSession();
    void cancelExportSession();
    void cancelStep();
    void finishExport();
    void updateStatus(int status, const NSErrorPtr& lastError);
    void setStatus(int status);
    void setProgress(float progress);
    void scheduleProgressUpdate();
    void stopObserving();
    void broadcastNotification(const char* name);
    std::shared_ptr<KZTranscodingOperation> self();

    const NSURL sourcePath_;
    const NSURL destinationPath_;
    const std::vector<std::string> preferredPresets_;
    const std::string outputFileType_;
    const double maxDuration_;
    const std::int64_t maxFileSize_;
    const bool optimizeForNetworkUse_;
    const std::uint32_t operationID_;
    DispatchQueuePtr commandQueue_;
    KZDispatchSemaphorePtr doneSemaphore_;
    mutable std::recursive_mutex exportSessionSetupLock_;
    AVAssetExportSessionPtr exportSession_;
    bool exportSessionStarted_ = false;
    bool done_ = false;
    int status_ = AVAssetExportSessionStatusUnknown;
    float progress_ = 0;
    NSErrorPtr error_;
};

using KZTranscodingOperationPtr = std::shared_ptr<KZTranscodingOperation>;
