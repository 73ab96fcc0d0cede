#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/DownloadManager/KZDownload.h"

class KZFileDownload;
class KZPlaybackPreparator;
class KZResolvedDownloadURLInfo;

// A download of another device's item into the phone: the source device's file download, retried
// after connection failures and expired cloud URLs, a playback preparation for files the player cannot
// play directly, and a new library item with its artwork at the end.
class KZDownloadTransfer : public KZDeviceMediaTransfer, public KZDownloadDelegate {
public:
    KZDownloadTransfer(std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice, KZDevicePtr destinationDevice);
    static std::shared_ptr<KZDownloadTransfer> initWithSourceItem(const std::shared_ptr<KZMediaItem>& item,
                                                                  const KZDevicePtr& destinationDevice,
                                                                  const ValueDictionary& additionalProperties);
    ~KZDownloadTransfer() override;

    static bool isDownloadInErrorStateDueConnectionFailure(const KZDownload& download);
    // A peer's title as a plain file name: no separators, NUL or control characters, no leading dot,
    // at most 200 bytes; empty when nothing is left.
    static std::string fileNameFromTitle(const std::string& title);
    static std::int64_t localOriginForSourceMediaItem(const KZMediaItem& item, unsigned resolvedSourceDeviceType);

    std::string transferClassName() const override { return "KZDownloadTransfer"; }
    bool isSerializable() const override { return true; }
    std::uint64_t localStorageUsed() const override;
    bool localStorageUsageFinal() const override { return false; }
    std::uint64_t networkTrafficLengthExpectedToStream() const override;
    std::uint64_t networkTrafficLengthStreamed() const override;
    double activeNetworkTrafficDuration() const override;
    void transferFailedWithError(const NSErrorPtr& error, int component) override;
    ValueDictionary retryProperties() const override;
    void downloadResumeDataUpdated(KZDownload& download) override;
    // The library item made at completion (none before).
    const std::shared_ptr<KZMediaItem>& createdMediaItem() const { return createdMediaItem_; }

protected:
    void doStart() override;
    void doPause() override;
    void doResumeFromPausedState() override;
    void doCancel() override;
    void releaseResources() override;
    std::optional<NSData> fetchResumeData() const override;
    bool restoreFromResumeData(const NSData& data) override;

private:
    void startDownloadFromBegining();
    void startDownloadFromResumeData();
    void observeDownload(const std::shared_ptr<KZFileDownload>& download);
    void downloadProgressChanged();
    void downloadStateChanged();
    void downloadFailed();
    bool didCloudDownloadURLExipred() const;
    void resolveDownloadURLAndResumeDownload();
    void resumeDownloadOfFailedTransfer(NSData record);
    void downloadCompleted();
    void startPreparatorOnce(const NSURL& destinationURL);
    void preparatorFinished();
    void createLocalMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSURL& fileURL, std::uint64_t downloadSize);
    NSURL localDestinationURLForSourceMediaItem(const KZMediaItem& item, const NSURL& fileURL) const;
    std::shared_ptr<KZDownloadTransfer> selfDownload() { return std::static_pointer_cast<KZDownloadTransfer>(self()); }

    std::shared_ptr<KZFileDownload> download_;
    std::shared_ptr<KZResolvedDownloadURLInfo> downloadInfo_;
    std::shared_ptr<KZPlaybackPreparator> preparator_;
    bool askedForPreparator_ = false;
    bool fileNeedsPreparation_ = false;
    NSData downloadResumeData_;
    // The record of the download this transfer failed with, its partial file kept (a connection failure).
    NSData failedDownloadResumeData_;
    unsigned retryCountRemainingForConnectionFailure_ = 3;
    int handledDownloadState_ = -1;
    std::shared_ptr<KZMediaItem> createdMediaItem_;
};
