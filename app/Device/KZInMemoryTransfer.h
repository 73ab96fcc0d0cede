/*
 * Declares a copy that is at once the owner of a download, an upload and the memory queue between
 * them, and the delegate that the queue calls at its marks. The start, pause, resume and cancel
 * hooks drive both halves together, while the private methods match the download's total with the
 * upload.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/Device/KZUploadingTransfer.h"
#include "app/DownloadManager/KZMemoryStreamQueue.h"

class KZStreamDownload;

// A copy between two other devices through the phone's memory: a stream download from the source writes
// into a memory stream pair whose reading end is the body of an upload to the destination. The download
// pauses while too much waits in memory.
class KZInMemoryTransfer : public KZUploadingTransfer, public KZMemoryStreamQueueDelegate {
public:
    // Both marks are in bytes. The gap between them keeps the download from flickering: once
    // paused at 1536000 it waits until 1024000 bytes have drained.
    static constexpr std::uint32_t kHighWaterMark = 1536000;
    static constexpr std::uint32_t kLowWaterMark = 512000;

    KZInMemoryTransfer(std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice, KZDevicePtr destinationDevice);
    static std::shared_ptr<KZInMemoryTransfer> initWithSourceItem(const std::shared_ptr<KZMediaItem>& item,
                                                                  const KZDevicePtr& destinationDevice,
                                                                  const ValueDictionary& additionalProperties);
    ~KZInMemoryTransfer() override;

    std::string transferClassName() const override { return "KZInMemoryTransfer"; }
    bool isSerializable() const override { return true; }
    bool localStorageUsageFinal() const override { return true; }
    std::uint64_t networkTrafficLengthExpectedToStream() const override;

    void uploadResumeDataUpdated(KZUploadProtocol& upload) override;
    void memoryStreamQueueWentAboveHighWaterMark(KZMemoryStreamQueue& queue) override;
    void memoryStreamQueueWentBelowLowWaterMark(KZMemoryStreamQueue& queue) override;

protected:
    void doStart() override;
    void doPause() override;
    void doResumeFromPausedState() override;
    void doCancel() override;
    void releaseResources() override;
    std::optional<NSData> fetchResumeData() const override;
    bool restoreFromResumeData(const NSData& data) override;

private:
    void startFromOffset(std::uint64_t offset);
    void startDownloadWithStream(const std::shared_ptr<KZDataOutputStream>& stream, std::uint64_t offset);
    void startUploadWithStream(const std::shared_ptr<KZDataInputStream>& stream, std::uint64_t offset);
    void downloadBytesAvailable();
    void downloadStateChanged();
    void uploadProgressChanged() override { updateProgress(); }
    void updateProgress();
    bool uploadIsPausable() const;
    void failWithoutAnnouncedLength();
    // Needs the object to be owned by a shared pointer already, so it is of no use in the
    // constructor.
    std::shared_ptr<KZInMemoryTransfer> selfCopy() { return std::static_pointer_cast<KZInMemoryTransfer>(self()); }

    // Null before a start and after a cancel or release; late calls are recognised by comparing
    // against it.
    std::shared_ptr<KZMemoryStreamQueue> streamQueue_;
    std::shared_ptr<KZStreamDownload> download_;
    // 0 until the source's total is known, and again at each start.
    std::uint64_t downloadBytesTotal_ = 0;
    // Set once the upload has its length and is queued, so that later notices do not queue it
    // twice.
    bool uploadQueued_ = false;
};
