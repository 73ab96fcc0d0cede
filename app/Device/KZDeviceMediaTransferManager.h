#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferCache.h"
#include "app/Device/KZDeviceMediaTransferOrganizer.h"
#include "app/UI/ViewController/KZAlertView.h"

// The process-wide scheduler of transfers: at most five run (0: no limit), at most one reads from each
// source device type and one writes to each destination device type; one may jump ahead (top
// priority). It follows the network, devices, deletions in the library and the app's life, saves the
// lists of the current cloud user, reports outcomes to analytics and shows failure alerts one at a time.
//
// A manager made with its constructor alone has no lists and observes nothing: it only files what it is
// given (stand-ins and tests of its callers). `create` makes the working manager.
class KZDeviceMediaTransferManager : public NSObject,
                                     public KZDeviceMediaTransferOrganizerDelegate,
                                     public KZAlertViewDelegate {
public:
    enum State : int { StateRunning = 0, StatePaused = 1 };
    static constexpr unsigned kDefaultMaximumNumberOfActiveTransfers = 5;
    static constexpr unsigned kDefaultMaximumNumberOfActiveTransfersPerDevice = 1;

    KZDeviceMediaTransferManager();
    ~KZDeviceMediaTransferManager() override;
    // The working manager: the current cloud user's organizer and every observer.
    static std::shared_ptr<KZDeviceMediaTransferManager> create();

    // Created on first use.
    static std::shared_ptr<KZDeviceMediaTransferManager> sharedManager();
    // Puts another manager in its place (tests).
    static void setSharedManager(std::shared_ptr<KZDeviceMediaTransferManager> manager);

    static std::string curentCloudUserGUID();
    static bool isNetworkPreferedForTransfer(const KZDeviceMediaTransferPtr& transfer);
    static bool areTransferDevicesConnected(const KZDeviceMediaTransferPtr& transfer);
    static bool isCloudItem(const std::shared_ptr<KZMediaItem>& item);

    // Takes a transfer in (the transfer's queue step).
    void enqueueTransfer(const KZDeviceMediaTransferPtr& transfer);
    // Queues a transfer a device made.
    virtual void queue(const KZDeviceMediaTransferPtr& transfer) { transfer->queue(); }
    virtual void cancelAllTransfersWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& item);
    virtual void makeTransferTopPriority(const KZDeviceMediaTransferPtr& transfer);
    // The cloud's user signed in or out: the lists are set aside under the old user, the new user's restored.
    virtual void cloudDeviceUserSignedIn();
    virtual void cloudDeviceUserSignedOut();
    // Running (0) or paused (1).
    virtual int state() const { return state_; }
    void setState(int state) { state_ = state; }
    const std::string& instanceIdentifier() const { return instanceIdentifier_; }

    void pause();
    void resume();
    void pauseAllTransfers();
    void resumeAllTransfers();
    void cancel();
    void clearAllCache();
    void forceResumeTransfer(const KZDeviceMediaTransferPtr& transfer);
    void refreshTopPriorityTransfer();
    void pauseAndSerializeAllTransfers();
    KZDeviceMediaTransferPtr topPriorityTransfer() const { return topPriorityTransfer_; }
    std::shared_ptr<KZDeviceMediaTransferOrganizer> transferOrganizer() const { return transferOrganizer_; }

    unsigned maximumNumberOfActiveTransfers() const { return maximumTransfers_; }
    void setMaximumNumberOfActiveTransfers(unsigned maximum);
    void setMaximumNumberOfActiveTransfersToDefault();
    unsigned maximumNumberOfActiveDownloadTransfersPerDevice() const { return maximumDownloadsPerDevice_; }
    void setMaximumNumberOfActiveDownloadTransfersPerDevice(unsigned maximum);
    void setMaximumNumberOfActiveDownloadTransfersPerDeviceToDefault();
    unsigned maximumNumberOfActiveUploadTransfersPerDevice() const { return maximumUploadsPerDevice_; }
    void setMaximumNumberOfActiveUploadTransfersPerDevice(unsigned maximum);
    void setMaximumNumberOfActiveUploadTransfersPerDeviceToDefault();

    NSURL userCachesDirectoryURL() const;
    void purgeOldTransferCache();

    // Every transfer, oldest first.
    std::vector<KZDeviceMediaTransferPtr> allTransfers() const;
    std::vector<KZDeviceMediaTransferPtr> transfersForSourceMediaItem(const std::shared_ptr<KZMediaItem>& item) const;
    std::vector<KZDeviceMediaTransferPtr> transfersForSourceMediaItemOfType(const std::shared_ptr<KZMediaItem>& item,
                                                                           int type) const;
    // Those in which the device takes a role of the mask (1 source, 2 destination).
    std::vector<KZDeviceMediaTransferPtr> transfersForSourceMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                      const KZDevicePtr& device, unsigned roleMask) const;
    bool transferExistsForSourceMediaItem(const std::shared_ptr<KZMediaItem>& item, const KZDevicePtr& device,
                                          unsigned roleMask) const;
    bool isTransferOfMediaItem(const KZDeviceMediaTransferPtr& transfer, const std::shared_ptr<KZMediaItem>& item) const;
    double overallProgress() const;
    std::size_t transfersCount() const;
    int allTransfersPurpose() const;
    // Placeholder items of the transfers to the devices: running ones first, dated from 100 s ahead down.
    std::vector<std::shared_ptr<KZMediaItem>> transferItemsToDevices(const std::vector<std::string>& deviceIdentifiers) const;
    static int eventTrackerNetworkStatusCodeFromTransfer(const KZDeviceMediaTransfer& transfer);
    void downloadArtworkForMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& property,
                                     const NSURL& fallbackArtworkURL);
    void handleApplicationIdleTimer();
    bool transferRateTimerRunning() const { return transferRateTimer_ != nullptr; }

    int transferOrganizerShouldInactivateTransfer(KZDeviceMediaTransferOrganizer& organizer,
                                                  const KZDeviceMediaTransferPtr& transfer) override;

    // Restore flow (activation and cloud sign-in).
    void handleTransferDeserializeWithGUINotification();
    bool shouldDeserializeTransfers() const;
    void evaluateResumingTransfers(int retries, const std::vector<KZSerializedTransferInfo>& infos);

    // App life, notices and failure alerts.
    bool shouldBeginBackgroundTask() const;
    void enteredBackground();
    void willEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    const std::string& backgroundTaskID() const { return backgroundTaskID_; }
    void showSuspendedTransfersLocalNotification(int purposeMask, std::size_t count);
    void showResumedTransfersLocalNotification(int purposeMask, std::size_t count, bool allDevicesConnected);
    static std::string purposeNoun(int purposeMask, std::size_t count);
    void handleFailedTransfer(const KZDeviceMediaTransferPtr& transfer);
    bool tryShowAlertForTransferFail(const KZDeviceMediaTransferPtr& transfer);
    bool tryShowAlertWithTitle(const std::string& title, const std::string& message, const std::vector<Value>& options,
                               const Value& cancel);
    void showNextAlert();
    void alertViewDidSelectItem(KZAlertView& alert, const Value& item) override;
    const KZAlertViewPtr& alertView() const { return alertView_; }
    std::size_t failedTransfersCount() const;

protected:
    // Lets go of a transfer that has ended.
    void dequeueTransfer(const KZDeviceMediaTransferPtr& transfer);

private:
    void setUp();
    void setupTransferOrganizer();
    void tryToStartNewTransfers();
    KZDeviceMediaTransferPtr nextValidWaitingTransfer() const;
    bool transferSatisfiesUploadDownloadRestrictions(const KZDeviceMediaTransferPtr& transfer) const;
    void restoreTransfersPausedForTopPriority(const KZDeviceMediaTransferPtr& top);
    void transferStateChanged(const NSNotification& notification);
    void trackTransferState(const KZDeviceMediaTransferPtr& transfer, int state, int oldState);
    void deviceStateChanged(const NSNotification& notification);
    void libraryChanged(const NSNotification& notification);
    void reachabilityChanged(const NSNotification& notification);
    void serializeLists();
    void addInactiveTransfersToCache();
    void serializeAndCleanUpTransferOrganizerAndTransferCache();
    void startTransferRateTimer();
    void stopTransferRateTimer();
    void transferRateTimerFired();
    std::shared_ptr<KZDeviceMediaTransferManager> self() {
        return std::static_pointer_cast<KZDeviceMediaTransferManager>(shared_from_this());
    }

    std::shared_ptr<KZDeviceMediaTransferCache> transferCache_ = KZDeviceMediaTransferCache::cache();
    std::shared_ptr<KZDeviceMediaTransferOrganizer> transferOrganizer_;
    std::string backgroundTaskID_;
    mutable std::mutex failedTransfersMutex_;
    std::vector<KZDeviceMediaTransferPtr> failedTransfers_;
    KZAlertViewPtr alertView_;
    int state_ = StateRunning;
    std::shared_ptr<NSTimer> transferRateTimer_;
    KZDeviceMediaTransferPtr topPriorityTransfer_;
    unsigned maximumTransfers_ = kDefaultMaximumNumberOfActiveTransfers;
    unsigned maximumDownloadsPerDevice_ = kDefaultMaximumNumberOfActiveTransfersPerDevice;
    unsigned maximumUploadsPerDevice_ = kDefaultMaximumNumberOfActiveTransfersPerDevice;
    std::string instanceIdentifier_;
    bool observing_ = false;
};
