#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZUploadingTransfer.h"

class KZTranscodingOperation;

// An upload from this phone to another device: camera-roll videos are transcoded into the user's cache
// folder first, then the destination's upload object sends the file; its answer is kept.
class KZUploadTransfer : public KZUploadingTransfer {
public:
    // A transfer at a fixed video quality, posting nothing (storage accounting and tests).
    KZUploadTransfer(std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice, KZDevicePtr destinationDevice,
                     int uploadVideoQuality);
    // The kind's maker: the quality comes from the properties or the settings; the initial state is posted.
    static std::shared_ptr<KZUploadTransfer> initWithSourceItem(const std::shared_ptr<KZMediaItem>& item,
                                                                const KZDevicePtr& destinationDevice,
                                                                const ValueDictionary& additionalProperties);
    ~KZUploadTransfer() override;

    // The export presets to try for a video quality, first choice first.
    static std::vector<std::string> transcodePresetsForVideoQuality(int quality);

    int uploadVideoQuality() const { return uploadVideoQuality_; }
    std::string transferClassName() const override { return "KZUploadTransfer"; }
    bool isSerializable() const override { return true; }
    std::uint64_t localStorageUsed() const override;
    bool localStorageUsageFinal() const override;
    std::uint64_t networkTrafficLengthExpectedToStream() const override;
    double activeNetworkTrafficDuration() const override;
    double passiveNetworkTrafficDuration() const override;
    bool mediaItemNeedsTranscode() const;
    const std::optional<NSURL>& fileToUploadOverride() const { return fileToUploadOverride_; }

    void uploadResumeDataUpdated(KZUploadProtocol& upload) override;

protected:
    void doStart() override;
    void doPause() override;
    void doResumeFromPausedState() override;
    void doCancel() override;
    void releaseResources() override;
    std::optional<NSData> fetchResumeData() const override;
    bool restoreFromResumeData(const NSData& data) override;

private:
    bool hasFileToUploadOverride() const;
    bool uploadClassIsPausable() const;
    void startTranscode(const NSURL& sourceURL);
    void transcodeStatusChanged();
    void doUpload();
    void startUploadFromBegining();
    void startUploadFromOffset(std::uint64_t offset);
    void requestUpload(ValueDictionary properties);
    void takeUpload(const std::shared_ptr<KZUploadProtocol>& upload);
    void uploadProgressChanged() override { transcodeUploadProgresUpdate(); }
    void uploadEnded() override { deleteTemporaryUploadFile(); }
    bool goesOnAfterFailedUpload(KZUploadProtocol& upload) override;
    void deleteTemporaryUploadFile();
    void transcodeUploadProgresUpdate();
    ValueDictionary uploadProperties() const;
    std::shared_ptr<KZUploadTransfer> selfUpload() { return std::static_pointer_cast<KZUploadTransfer>(self()); }

    std::shared_ptr<KZTranscodingOperation> transcode_;
    std::optional<NSURL> fileToUploadOverride_;
    bool shouldDeleteUploadedFile_ = false;
    // From asking for an upload (or its resume offset) until the destination's answer arrives.
    bool uploadRequestPending_ = false;
    // The record of the running upload once it has its id: a failed upload no longer names it.
    Value runningUploadRecord_;
    // Set once a receiver that no longer knew the upload has been asked for its status.
    bool askedAfterRefusedChunk_ = false;
    const int uploadVideoQuality_;
};
