#pragma once

// The chunked upload of one media item to the cloud or a hub. It reads the item's bytes from a file
// or an input stream into a pool of at most two chunks, obtains an upload id, sends the item's
// thumbnail image, sends the chunks one at a time at their file offsets while it adds up the kzcs1
// checksum, and commits. It pauses and resumes within the same object; an interrupted upload goes on
// in a new object made from its resume record at the receiver's offset.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDevice.h"
#include "app/UploadManager/KZUploadBase.h"
#include "app/UploadManager/KZZozOzivazChunkBuffers.h"
#include "app/UploadManager/KZZozOzivazPhase.h"
#include "platform/dispatch/queue.h"

enum KZCloudUploadPhase : std::int32_t {
    KZCloudUploadPhase_NotStarted = 0,
    KZCloudUploadPhase_ObtainUploadId = 1,
    KZCloudUploadPhase_UploadThumbnailImage = 2,
    KZCloudUploadPhase_ChunkUploads = 3,
    KZCloudUploadPhase_CommitUpload = 4,
};

// Where the bytes come from: the item's own file, the creator's input stream, a file the creator gave.
enum KZZozOzivazUploadMode : std::int32_t {
    KZZozOzivazUploadModeItemFile = 0,
    KZZozOzivazUploadModeInputStream = 1,
    KZZozOzivazUploadModeFileURL = 2,
};

class KZZozOzivaz : public KZUploadBase, public NSStreamDelegate {
public:
    static constexpr std::uint32_t kWiFiChunkSize = 1048576;
    static constexpr std::uint32_t kCellularChunkSize = 131072;

    static std::shared_ptr<KZZozOzivaz> initWithMediaItem(std::shared_ptr<KZMediaItem> item,
                                                          std::optional<std::string> contentType, NSURL uploadURL,
                                                          KZDevicePtr toDevice);
    static std::shared_ptr<KZZozOzivaz> initWithMediaItemFileURL(std::shared_ptr<KZMediaItem> item,
                                                                 std::optional<std::string> contentType, NSURL fileURL,
                                                                 NSURL uploadURL, KZDevicePtr toDevice);
    static std::shared_ptr<KZZozOzivaz> initWithMediaItemInputStream(std::shared_ptr<KZMediaItem> item,
                                                                     std::optional<std::string> contentType,
                                                                     NSInputStreamPtr inputStream, NSURL uploadURL,
                                                                     KZDevicePtr toDevice);
    // Continues the upload of a resume record; the stream delivers the file from startOffset on.
    static std::shared_ptr<KZZozOzivaz> initWithMediaItemResumeData(std::shared_ptr<KZMediaItem> item,
                                                                    std::optional<std::string> contentType,
                                                                    const Value& resumeData, NSInputStreamPtr inputStream,
                                                                    std::uint64_t startOffset, KZDevicePtr toDevice);
    // The upload a device hands out for its upload properties: from the stream when one is given, else
    // from the override file or the item's own file; with a resume record it continues at the start
    // offset (a file is read from there).
    static std::shared_ptr<KZZozOzivaz> uploadWithDeviceProperties(std::shared_ptr<KZMediaItem> item, NSInputStreamPtr stream,
                                                                  const ValueDictionary& properties, NSURL uploadURL,
                                                                  KZDevicePtr toDevice);
    // An upload released before it ended ends cancelled, without a notification.
    ~KZZozOzivaz() override;

    void setExpectedStreamLength(std::int64_t length, const std::string& contentType, const std::string& fileName,
                                 const std::shared_ptr<NSInputStream>& stream) override;
    // Opens the source on the calling thread's run loop; false (the upload failed) when it cannot.
    bool queue() override;
    void pause() override;
    void resume() override;
    void cancel() override;

    std::string name() const override { return {}; }
    std::optional<NSHTTPURLResponse> response() const override { return std::nullopt; }
    double activeUploadDuration() const override;
    double passiveUploadDuration() const override;
    float averageRate() const override { return 0; }
    float currentRate() const override { return 0; }
    std::optional<NSDate> dateQueued() const override { return std::nullopt; }
    std::optional<NSDate> dateFinished() const override { return std::nullopt; }
    bool isFinished() const;
    // The resume record: an archived dictionary of what a continuation needs.
    Value resumeData() const override;
    void setNotificationDispatchQueue(DispatchQueuePtr queue) override;

    ValueDictionary additionalProperties() const;
    void setAdditionalProperties(ValueDictionary properties);
    std::int32_t uploadMode() const { return uploadMode_; }
    std::int32_t uploadPhase() const;
    std::uint32_t chunkSizeBytes() const { return chunkSizeBytes_; }
    const std::shared_ptr<KZMediaItem>& mediaItem() const { return mediaItemToUpload_; }
    const std::optional<std::string>& contentTypeOverride() const { return contentTypeOverride_; }
    const KZDevicePtr& toDevice() const { return toDevice_; }
    const NSURL& uploadURL() const { return uploadURL_; }
    NSURL fileURL() const;
    std::uint64_t offset() const;

    static bool isPausable() { return true; }
    // The receiver's offset for a record, from the upload-status query; the completion runs on the
    // queue current at the call (the main queue when there is none).
    static void resumeOffsetForUploadResumeData(const Value& resumeData, const KZUploadResumeOffsetCompletion& completion);
    // The kzcs1 part of the data's bytes in [location, location + length), the first at file position
    // dataStartingOffset.
    static std::uint32_t calculatePartialChecksumForData(const NSData& data, std::size_t location, std::size_t length,
                                                         std::uint64_t dataStartingOffset);
    static const char* uploadPhaseAsString(std::int32_t phase);
    static const char* streamEventName(NSStreamEvent event);
    static const char* streamStatusName(NSStreamStatus status);
    // "%d - (%@) %@": the status of the upload's error, the prefix, and the message of its answer.
    static std::string richResponseMessageFromUploadObject(const KZUploadProtocol& upload, const std::string& prefix);
    static std::string messageFromResponseData(const NSData& data);
    static bool didUploadFailDueConnectionFailure(const KZUploadProtocol& upload);
    static std::int64_t responseStatusCodeFromUploadObjectInErrorState(const KZUploadProtocol& upload);
    static bool isInternalServerError(std::int64_t status) { return status >= 500; }
    static bool didUploadFailDueInternalServerError(const KZUploadProtocol& upload);

    void streamHandleEvent(NSStream& stream, NSStreamEvent event) override;

private:
    KZZozOzivaz(std::int32_t mode, std::shared_ptr<KZMediaItem> item, std::optional<std::string> contentType,
                NSURL uploadURL, KZDevicePtr toDevice);
    static std::shared_ptr<KZZozOzivaz> make(std::int32_t mode, std::shared_ptr<KZMediaItem> item,
                                             std::optional<std::string> contentType, NSURL uploadURL, KZDevicePtr toDevice);
    std::weak_ptr<KZZozOzivaz> weakSelf();
    // Runs the block on the serial queue, under the lock, unless the upload is gone or ended.
    void onQueue(std::function<void(KZZozOzivaz&)> block);

    void finishWithState(std::int32_t state);
    void onZozOzivazFailed(const std::string& message);
    void onZozOzivazFailedWithError(const NSErrorPtr& error);
    void sendRequestToCancelUploadWithReason(const std::string& reason, const std::string& apiCode, std::int64_t httpErrorCode);
    bool openStream();
    void closeStream();
    bool resetStream();
    void handleStreamEvent(NSStreamEvent event);
    void readFromStream();
    // True while the next read buffer waits for an accepted chunk's buffer that is still being let go
    // (at most kBufferWait), so that the upload keeps to the pool's buffers.
    bool waitsForReturningBuffer();
    void stopWaitingForBuffer(std::uint64_t wait, bool expired);
    void createChunkFromCurrentDataBuffer();
    void uploadNextAvailableData();
    void sendRequestToObtainUploadID();
    // Prepares the thumbnail fields from the item's artwork; true when done at once, false when the
    // camera roll delivers later and continues the init step itself.
    bool prepareThumbnailImageToUpload();
    void setThumbnailImageToUpload(std::optional<NSData> data, std::string name);
    void requestUploadIDAfterPreparingImage();
    void requestUploadIDForSourceMediaItem(bool valid);
    // Runs `then` on the upload's queue with whether the item is still in its store.
    void checkSourceMediaItem(std::function<void(KZZozOzivaz&, bool valid)> then);
    void uploadThumbnailImage();
    void uploadChunkIfPossible();
    void sendRequestToUploadChunk();
    void onChunkUploadSuccess();
    bool isChunkPoolDrained() const;
    bool restartReadingWithOffset(std::uint64_t offset);
    void handleOffsetRequest(std::uint64_t receiverOffset);
    void onChunkUploadStart();
    void onChunkUploadStop();
    void sendRequestToCommitUpload();
    void commitUploadOfSourceMediaItem(bool valid);
    void setProgress(float progress);
    void updateBytesUploadedAndChunkUploadsProgress(float chunkProgress);
    void setAggregatedProgress();
    void callDelegateResumeDataUpdated();
    bool isChunkStepInProgress() const;

    std::int32_t uploadMode_;
    // The item as the creator gave it, read only on its store's queue; its values, read at creation on
    // that queue, are what the upload's own queue reads.
    std::shared_ptr<KZMediaItem> mediaItemToUpload_;
    KZMediaItemPtr mediaItemValues_;
    DispatchQueuePtr mediaItemQueue_;
    std::optional<std::string> contentTypeOverride_;
    DispatchQueuePtr dispatchQueue_;
    NSInputStreamPtr inputStream_;
    NSURL fileURL_;
    NSRunLoop* streamRunLoop_ = nullptr;
    std::shared_ptr<KZZozOzivazChunkBuffers> chunkBuffers_ = KZZozOzivazChunkBuffers::make();
    std::vector<std::shared_ptr<const NSData>> chunkStorage_;
    std::optional<NSData> readDataBuffer_;
    std::uint64_t bufferWaits_ = 0;
    bool waitingForBuffer_ = false;
    bool bufferWaitExpired_ = false;
    std::optional<std::string> uploadID_;
    KZDevicePtr toDevice_;
    std::int32_t uploadPhase_ = KZCloudUploadPhase_NotStarted;
    NSURL uploadURL_;
    std::optional<NSData> thumbnailImageDataToUpload_;
    std::string thumbnailImageFilenameToUpload_;
    std::uint64_t offset_ = 0;
    std::uint64_t uploadedChunkCount_ = 0;
    bool triedToUploadThumbnailImage_ = false;
    bool preparingImage_ = false;
    bool checkingBeforeCommit_ = false;
    std::optional<NSDate> chunkUploadStartDate_;
    std::optional<NSDate> chunkUploadStopDate_;
    float chunkUploadsProgress_ = 0;
    float uploadThumbnailImageProgress_ = 0;
    std::size_t currentChunkSize_ = 0;
    std::uint32_t currentChecksum_ = 0;
    std::uint64_t currentChecksumOffset_ = 0;
    std::int32_t commitBadResponseRetryCount_ = 0;
    std::uint32_t chunkSizeBytes_;
    KZZozOzivazPhasePtr zozOzivazPhase_;
    ValueDictionary additionalProperties_;
    double activeUploadDuration_ = 0;
    double passiveUploadDuration_ = 0;
    bool resumeOffsetBeyondChecksum_ = false;
    bool ended_ = false;
};

using KZZozOzivazPtr = std::shared_ptr<KZZozOzivaz>;
