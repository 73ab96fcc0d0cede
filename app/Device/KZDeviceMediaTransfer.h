#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_url.h"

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

// Posted on the main queue with the transfer as object: each change of its state (user info: the old
// state), each growth of its progress, each rate tick that produced rates, and new resume data.
inline constexpr const char* KZDeviceMediaTransferStateDidChangeNotification = "KZDeviceMediaTransferStateDidChangeNotification";
inline constexpr const char* KZDeviceMediaTransferDidProgressNotification = "KZDeviceMediaTransferDidProgressNotification";
inline constexpr const char* KZDeviceMediaTransferRateDidChangeNotification = "KZDeviceMediaTransferRateDidChangeNotification";
inline constexpr const char* KZDeviceTransferResumeDataUpdatedNotification = "KZDeviceTransferResumeDataUpdatedNotification";
inline constexpr const char* KZDeviceMediaTransferOldStateKey = "KZDeviceMediaTransferOldStateKey";
inline constexpr const char* KZDeviceMediaTransferRateDidChangeNotificationTimeRemainingKey =
    "KZDeviceMediaTransferRateDidChangeNotificationTimeRemainingKey";
inline constexpr const char* KZDeviceMediaTransferRateDidChangeNotification5SecondTransferRateKey =
    "KZDeviceMediaTransferRateDidChangeNotification5SecondTransferRateKey";
inline constexpr const char* KZDeviceMediaTransferRateDidChangeNotification15SecondTransferRateKey =
    "KZDeviceMediaTransferRateDidChangeNotification15SecondTransferRateKey";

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

// The part of a kind that failed.
enum KZDeviceMediaTransferComponent : int {
    KZDeviceMediaTransferComponentNone = 0,
    KZDeviceMediaTransferComponentTranscoding = 1,
    KZDeviceMediaTransferComponentUpload = 2,
    KZDeviceMediaTransferComponentDownload = 3,
    KZDeviceMediaTransferComponentPlaybackPreparation = 4,
};

enum KZDeviceMediaTransferFailReason : int {
    KZDeviceMediaTransferFailReasonNone = 0,
    KZDeviceMediaTransferFailReasonNoSpace = 1,
    KZDeviceMediaTransferFailReasonSourceItemNotValid = 2,
    KZDeviceMediaTransferFailReasonComponentFailure = 3,
};

// Additional property of an upload: the video quality level (a number) it transcodes to.
inline constexpr const char* KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey =
    "KZUPloadTransferAdditionalPropertyForcedTranscodeQualityKey";
// Additional property of a transfer: YES keeps it out of the transfers restored after a restart.
inline constexpr const char* KZDeviceMediaTransferAdditionalPropertyDisablePersisting =
    "KZDeviceMediaTransferAdditionalPropertyDisablePersisting";

// One copy of one media item from a source device to a destination device: the state machine with its
// notifications, measured and simulated progress, rates and the time-remaining estimate, failure
// recording and the outer resume record. The kinds (upload, download, in-memory copy) move the bytes
// through the hooks.
class KZDeviceMediaTransfer : public NSObject {
public:
    // A transfer of the kind between the two ends; the resolved source is the item and its device. Posts
    // nothing (the kinds' makers post the initial state).
    KZDeviceMediaTransfer(int type, std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice,
                          KZDevicePtr destinationDevice);
    ~KZDeviceMediaTransfer() override;

    using Factory = std::function<std::shared_ptr<KZDeviceMediaTransfer>(
        const std::shared_ptr<KZMediaItem>& sourceItem, const KZDevicePtr& destinationDevice,
        const ValueDictionary& additionalProperties, int purpose)>;
    // The transfer of the right kind, in state 0, or none for a copy from the phone to itself. An
    // installed factory (tests) answers in its place.
    static std::shared_ptr<KZDeviceMediaTransfer> transferWithSourceItem(const std::shared_ptr<KZMediaItem>& sourceItem,
                                                                         const KZDevicePtr& destinationDevice,
                                                                         const ValueDictionary& additionalProperties,
                                                                         int purpose);
    // An empty factory brings back the real one.
    static void setTransferFactory(Factory factory);
    // A transfer rebuilt from its resume record; none when the record is damaged, names no known kind,
    // or either stored item is gone from the library.
    static std::shared_ptr<KZDeviceMediaTransfer> transferWithResumeData(const NSData& data);
    static std::string generateLocalPersistendIdForDownloadingMediaItem(const KZMediaItem& item);
    static bool isDeviceConnected(const KZDevicePtr& device);

    int type() const { return type_; }
    int state() const { return state_; }
    // A plain store: posts nothing (the state machine below posts each change).
    void setState(int state) { state_ = state; }
    const std::shared_ptr<KZMediaItem>& sourceMediaItem() const { return sourceMediaItem_; }
    // The source item's values as they were when the transfer was made (on the item's queue): a plain
    // item that the workers which weigh the transfer (storage checks of conversions and the hub) may read.
    const std::shared_ptr<KZMediaItem>& sourceMediaItemValues() const { return sourceMediaItemValues_; }
    const KZDevicePtr& sourceDevice() const { return sourceDevice_; }
    int sourceDeviceType() const { return sourceDeviceType_; }
    const KZDevicePtr& destinationDevice() const { return destinationDevice_; }
    int destinationDeviceType() const { return destinationDeviceType_; }
    std::shared_ptr<KZMediaItem> resolvedSourceMediaItem() const;
    void setResolvedSourceMediaItem(std::shared_ptr<KZMediaItem> item);
    KZDevicePtr resolvedSourceDevice() const;
    void setResolvedSourceDevice(KZDevicePtr device);
    int resolvedSourceDeviceType() const { return resolvedSourceDeviceType_; }
    void setResolvedSourceDeviceType(int type) { resolvedSourceDeviceType_ = type; }
    const ValueDictionary& additionalProperties() const { return additionalProperties_; }
    void setAdditionalProperties(ValueDictionary properties) { additionalProperties_ = std::move(properties); }
    // What a retry of this failed transfer is queued with.
    virtual ValueDictionary retryProperties() const { return additionalProperties_; }
    NSDate dateCreated() const;
    void setDateCreated(NSDate date);
    int preferedNetwork() const { return preferedNetwork_; }
    void setPreferedNetwork(int status) { preferedNetwork_ = status; }
    std::string originTransferManagerIdentifier() const;
    void setOriginTransferManagerIdentifier(std::string identifier);
    bool isRestoredFromResumeData() const { return isRestoredFromResumeData_; }
    void setIsRestoredFromResumeData(bool restored) { isRestoredFromResumeData_ = restored; }

    // KZDeviceMediaTransferPurpose bits.
    virtual int purpose() const { return purpose_; }
    void setPurpose(int purpose) { purpose_ = purpose; }
    virtual int inactiveReason() const { return inactiveReason_; }
    void setInactiveReason(int reason) { inactiveReason_ = reason; }

    int failingComponent() const { return failingComponent_; }
    int failReason() const { return failReason_; }
    NSErrorPtr error() const;
    // The last HTTP status of the transfer's network work.
    virtual int networkStatusCode() const { return networkStatusCode_; }

    // Bytes already written to this phone, and whether the transfer writes no more.
    virtual std::uint64_t localStorageUsed() const { return localStorageUsed_; }
    void setLocalStorageUsed(std::uint64_t bytes) { localStorageUsed_ = bytes; }
    virtual bool localStorageUsageFinal() const { return localStorageUsageFinal_; }
    void setLocalStorageUsageFinal(bool final) { localStorageUsageFinal_ = final; }
    // What the destination answered when the transfer finished (an upload's answer).
    virtual NSData responseData() const { return NSData(); }

    // Displayed progress, 0 to 1; it only grows, and each growth is posted.
    virtual double progressValue() const;
    void setProgressValue(double value);
    double actualProgressValue() const;
    // Measured progress from the kind; stores only a larger value, then raises the displayed one.
    void setActualProgressValue(double value);
    double simulatedProgressValue() const;
    void setSimulatedProgressValue(double value);
    bool simulateProgress() const { return simulateProgress_; }
    void setSimulateProgress(bool simulate);

    // Bytes a rate tick over the last 5 and 15 ticks, and whether that many ticks were counted.
    virtual double transferRateIn5Seconds() const;
    virtual double transferRateIn15Seconds() const;
    virtual bool transferRateIn5SecondsAvailable() const;
    virtual bool transferRateIn15SecondsAvailable() const;
    // Seconds, as of the last rate tick (0 unknown, infinity when nothing moves).
    virtual double estimatedTimeRemaining() const;
    // One rate tick (the manager's one-second timer).
    void updateTransferRate();
    double calculatedEstimatedTimeRemaining() const;

    virtual std::uint64_t networkTrafficLengthExpectedToStream() const { return 0; }
    virtual std::uint64_t networkTrafficLengthStreamed() const { return 0; }
    virtual double activeNetworkTrafficDuration() const { return 0; }
    virtual double passiveNetworkTrafficDuration() const { return 0; }

    // The state machine (main thread).
    void queue();
    void start();
    void pause();
    void resumeFromPausedState();
    void forceResume();
    // Stops the transfer: its state becomes cancelled.
    virtual void cancel();
    void done();
    virtual void transferFailedWithError(const NSErrorPtr& error, int component);
    void transferFailedWithErrorComponentReason(const NSErrorPtr& error, int component, int reason);
    bool shouldStartTransfer() const;
    // Cancelled, done or failed.
    bool hasEnded() const;

    // The outer resume record, or empty data when the kind has none.
    NSData resumeData() const;
    void resumeDataUpdated();
    bool shouldBeResumedOnDeserialize() const;
    bool persistingDisabled() const;
    NSURL userCachesDirectoryURL() const;
    void stopSessionForURL(const std::string& url) const;
    // The name stored in resume records: one of the three kinds.
    virtual std::string transferClassName() const { return "KZDeviceMediaTransfer"; }
    virtual bool isSerializable() const { return false; }

protected:
    // For kinds that upload: a failure whose upload answer says the destination has no room fails with
    // the no-space reason, any other with the component-failure reason.
    void uploadingTransferFailedWithError(const NSErrorPtr& error, int component);
    // Whether a failed upload phase is worth retrying: both ends are connected.
    bool bothEndsConnected() const;
    // Where the destination takes uploads now.
    NSURL destinationUploadURL() const;
    virtual void doStart() {}
    virtual void doPause() {}
    virtual void doResumeFromPausedState() {}
    virtual void doCancel() {}
    virtual void releaseResources() {}
    virtual std::optional<NSData> fetchResumeData() const { return std::nullopt; }
    // False when the kind's own record is damaged or names what this program does not make: then the
    // record gives no transfer.
    virtual bool restoreFromResumeData(const NSData&) {
        isRestoredFromResumeData_ = true;
        return true;
    }

    // Stores a new state and posts it (the same state does nothing).
    void transitionToState(int state);
    // Posts on the main queue: at once when already there, else by a hop.
    void broadcastNotification(const char* name, ValueDictionary userInfo = {});
    // Posts the first state synchronously on this thread (the kinds' makers).
    void postInitialState();
    // The shared manager's identifier, the settings' network and the creation date.
    void initialiseFromManager();
    std::shared_ptr<KZDeviceMediaTransfer> self() {
        return std::static_pointer_cast<KZDeviceMediaTransfer>(shared_from_this());
    }
    void setNetworkStatusCode(int code) { networkStatusCode_ = code; }

private:
    void updateSimulatedProgressTimer();
    void simulatedProgressTick();
    double calculatedTransferRateForSeconds(std::size_t seconds) const;
    void resetRates();
    static std::shared_ptr<KZDeviceMediaTransfer> makeTransferOfKind(const std::string& className,
                                                                     const std::shared_ptr<KZMediaItem>& item,
                                                                     const KZDevicePtr& destination,
                                                                     const ValueDictionary& properties);

    std::shared_ptr<NSTimer> simulatedProgressTimer_;
    mutable std::mutex valuesMutex_;
    double actualProgressValue_ = 0;
    double progressValue_ = 0;
    double simulatedProgressValue_ = 0;
    mutable std::mutex ratesMutex_;
    std::vector<std::uint64_t> recentTransferRates_;
    std::uint64_t lastTrafficLengthStreamed_ = 0;
    double transferRateIn5Seconds_ = 0;
    double transferRateIn15Seconds_ = 0;
    double estimatedTimeRemaining_ = 0;
    bool simulateProgress_ = true;
    bool isRestoredFromResumeData_ = false;
    std::atomic<int> state_{KZDeviceMediaTransferStateCreated};
    const int type_;
    int inactiveReason_ = KZDeviceMediaTransferInactiveReasonNone;
    int preferedNetwork_ = 0;
    std::atomic<int> failingComponent_{KZDeviceMediaTransferComponentNone};
    std::atomic<int> failReason_{KZDeviceMediaTransferFailReasonNone};
    NSErrorPtr error_;
    std::atomic<int> networkStatusCode_{0};
    const std::shared_ptr<KZMediaItem> sourceMediaItem_;
    const std::shared_ptr<KZMediaItem> sourceMediaItemValues_;
    const KZDevicePtr sourceDevice_;
    const int sourceDeviceType_;
    const KZDevicePtr destinationDevice_;
    const int destinationDeviceType_;
    std::shared_ptr<KZMediaItem> resolvedSourceMediaItem_;
    KZDevicePtr resolvedSourceDevice_;
    int resolvedSourceDeviceType_;
    NSDate dateCreated_;
    ValueDictionary additionalProperties_;
    int purpose_ = KZDeviceMediaTransferPurposeDefault;
    std::string originTransferManagerIdentifier_;
    std::atomic<std::uint64_t> localStorageUsed_{0};
    std::atomic<bool> localStorageUsageFinal_{false};
};

using KZDeviceMediaTransferPtr = std::shared_ptr<KZDeviceMediaTransfer>;
