#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/Device/KZDevice.h"

class KZMediaItem;

enum KZDeviceMediaTransferState : int {
    KZDeviceMediaTransferStateCreated = 0,
    KZDeviceMediaTransferStateBeingQueued = 1,
    KZDeviceMediaTransferStateWaiting = 2,
    KZDeviceMediaTransferStateRunning = 4,
    KZDeviceMediaTransferStatePaused = 5,
    KZDeviceMediaTransferStateCancelled = 6,
    KZDeviceMediaTransferStateDone = 7,
    KZDeviceMediaTransferStateFailed = 8,
};

// Posted on the main queue with the transfer as object: each change of its state, of its progress and of
// its rates.
inline constexpr const char* KZDeviceMediaTransferStateDidChangeNotification = "KZDeviceMediaTransferStateDidChangeNotification";
inline constexpr const char* KZDeviceMediaTransferDidProgressNotification = "KZDeviceMediaTransferDidProgressNotification";
inline constexpr const char* KZDeviceMediaTransferRateDidChangeNotification = "KZDeviceMediaTransferRateDidChangeNotification";

// Why a transfer that could run does not.
enum KZDeviceMediaTransferInactiveReason : int {
    KZDeviceMediaTransferInactiveReasonNone = 0,
    // The network is not the preferred one and the settings ask before transfers off Wi-Fi.
    KZDeviceMediaTransferInactiveReasonNotPreferredNetwork = 1,
    // A device of the transfer is not connected.
    KZDeviceMediaTransferInactiveReasonDeviceNotConnected = 2,
};

// Bit 0: reads from a remote source; bit 1: writes to a remote destination.
enum KZDeviceMediaTransferType : int {
    KZDeviceMediaTransferTypeDownload = 1,
    KZDeviceMediaTransferTypeUpload = 2,
    KZDeviceMediaTransferTypeInMemory = 3,
};

// What a transfer is for (bits).
enum KZDeviceMediaTransferPurpose : int {
    KZDeviceMediaTransferPurposeDefault = 0,
    KZDeviceMediaTransferPurposeUpload = 1,
    KZDeviceMediaTransferPurposeReupload = 2,
    KZDeviceMediaTransferPurposeSharing = 4,
    KZDeviceMediaTransferPurposeAddToCollection = 8,
    KZDeviceMediaTransferPurposeCopy = 16,
    KZDeviceMediaTransferPurposeDownload = 32,
};

// Additional property of an upload: the video quality level (a number) it transcodes to.
inline constexpr const char* KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey =
    "KZUPloadTransferAdditionalPropertyForcedTranscodeQualityKey";
// Additional property of a transfer: YES keeps it out of the transfers restored after a restart.
inline constexpr const char* KZDeviceMediaTransferAdditionalPropertyDisablePersisting =
    "KZDeviceMediaTransferAdditionalPropertyDisablePersisting";

// One copy of one media item from a source device to a destination device, as far as the shell reads
// it: its kind and state, its ends, and what it writes to this phone's storage. The transfers
// subsystem moves the bytes.
class KZDeviceMediaTransfer : public NSObject {
public:
    KZDeviceMediaTransfer(int type, std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice,
                          KZDevicePtr destinationDevice);

    using Factory = std::function<std::shared_ptr<KZDeviceMediaTransfer>(
        const std::shared_ptr<KZMediaItem>& sourceItem, const KZDevicePtr& destinationDevice,
        const ValueDictionary& additionalProperties, int purpose)>;
    // The transfer of an item to a destination device, made by the installed factory. The transfers
    // subsystem installs its own; without one a plain transfer from the item's device is made (a
    // download when the destination is the phone, else an upload).
    static std::shared_ptr<KZDeviceMediaTransfer> transferWithSourceItem(const std::shared_ptr<KZMediaItem>& sourceItem,
                                                                         const KZDevicePtr& destinationDevice,
                                                                         const ValueDictionary& additionalProperties,
                                                                         int purpose);
    // An empty factory brings back the plain one.
    static void setTransferFactory(Factory factory);

    int type() const { return type_; }
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    const std::shared_ptr<KZMediaItem>& sourceMediaItem() const { return sourceMediaItem_; }
    const KZDevicePtr& sourceDevice() const { return sourceDevice_; }
    int sourceDeviceType() const { return sourceDeviceType_; }
    const KZDevicePtr& destinationDevice() const { return destinationDevice_; }
    int destinationDeviceType() const { return destinationDeviceType_; }
    // Bytes already written to this phone, and whether the transfer writes no more.
    virtual std::uint64_t localStorageUsed() const { return localStorageUsed_; }
    void setLocalStorageUsed(std::uint64_t bytes) { localStorageUsed_ = bytes; }
    virtual bool localStorageUsageFinal() const { return localStorageUsageFinal_; }
    void setLocalStorageUsageFinal(bool final) { localStorageUsageFinal_ = final; }
    // What the destination answered when the transfer finished (an upload's answer).
    virtual NSData responseData() const { return NSData(); }

    // What the status screens read; the transfers subsystem measures them. 0 to 1.
    virtual double progressValue() const { return 0; }
    // KZDeviceMediaTransferPurpose bits.
    virtual int purpose() const { return KZDeviceMediaTransferPurposeDefault; }
    virtual int inactiveReason() const { return KZDeviceMediaTransferInactiveReasonNone; }
    // Bytes a second over the last 5 and 15 seconds, and whether enough samples were taken for them.
    virtual double transferRateIn5Seconds() const { return 0; }
    virtual double transferRateIn15Seconds() const { return 0; }
    virtual bool transferRateIn5SecondsAvailable() const { return false; }
    virtual bool transferRateIn15SecondsAvailable() const { return false; }
    // Seconds.
    virtual double estimatedTimeRemaining() const { return 0; }
    // Stops the transfer: its state becomes cancelled.
    virtual void cancel() { setState(KZDeviceMediaTransferStateCancelled); }

private:
    const int type_;
    std::atomic<int> state_{KZDeviceMediaTransferStateCreated};
    const std::shared_ptr<KZMediaItem> sourceMediaItem_;
    const KZDevicePtr sourceDevice_;
    const int sourceDeviceType_;
    const KZDevicePtr destinationDevice_;
    const int destinationDeviceType_;
    std::atomic<std::uint64_t> localStorageUsed_{0};
    std::atomic<bool> localStorageUsageFinal_{false};
};

using KZDeviceMediaTransferPtr = std::shared_ptr<KZDeviceMediaTransfer>;


// An upload from this phone to another device.
class KZUploadTransfer : public KZDeviceMediaTransfer {
public:
    KZUploadTransfer(std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice, KZDevicePtr destinationDevice,
                     int uploadVideoQuality);
    // The video quality level the item is uploaded at.
    int uploadVideoQuality() const { return uploadVideoQuality_; }

private:
    const int uploadVideoQuality_;
};
