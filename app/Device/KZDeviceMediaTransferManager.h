#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "app/Device/KZDeviceMediaTransfer.h"

// The process-wide keeper of transfers, as far as the shell uses it: the known transfers and the
// per-device limits of active transfers. The transfers subsystem schedules them.
class KZDeviceMediaTransferManager : public NSObject {
public:
    enum State : int { StateRunning = 0, StatePaused = 1 };
    static constexpr unsigned kDefaultMaximumNumberOfActiveTransfersPerDevice = 1;

    // Created on first use.
    static std::shared_ptr<KZDeviceMediaTransferManager> sharedManager();
    // Puts another manager in its place (tests).
    static void setSharedManager(std::shared_ptr<KZDeviceMediaTransferManager> manager);

    // Takes a transfer in (the transfer's queue step).
    void enqueueTransfer(const KZDeviceMediaTransferPtr& transfer);
    // Queues a transfer a device made; the transfers subsystem schedules it.
    virtual void queue(const KZDeviceMediaTransferPtr& transfer) { enqueueTransfer(transfer); }
    // Cancels every transfer whose source is the item.
    virtual void cancelAllTransfersWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& item);
    // Moves the transfer to the front of the queue.
    virtual void makeTransferTopPriority(const KZDeviceMediaTransferPtr& transfer);
    // The cloud's user signed in or out; the transfers subsystem resumes or holds the cloud's transfers.
    virtual void cloudDeviceUserSignedIn() {}
    virtual void cloudDeviceUserSignedOut() {}
    // Running (0) or paused (1).
    virtual int state() const { return StateRunning; }
    // Every transfer, oldest first.
    std::vector<KZDeviceMediaTransferPtr> allTransfers() const;
    // The transfers whose source item has the item's persistent id and device id, in any state.
    std::vector<KZDeviceMediaTransferPtr> transfersForSourceMediaItem(const std::shared_ptr<KZMediaItem>& item) const;
    // Those of them in which the device takes a role of the mask (1 source, 2 destination).
    std::vector<KZDeviceMediaTransferPtr> transfersForSourceMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                      const KZDevicePtr& device, unsigned roleMask) const;

    unsigned maximumNumberOfActiveDownloadTransfersPerDevice() const;
    void setMaximumNumberOfActiveDownloadTransfersPerDevice(unsigned maximum);
    void setMaximumNumberOfActiveDownloadTransfersPerDeviceToDefault();
    unsigned maximumNumberOfActiveUploadTransfersPerDevice() const;
    void setMaximumNumberOfActiveUploadTransfersPerDevice(unsigned maximum);
    void setMaximumNumberOfActiveUploadTransfersPerDeviceToDefault();

protected:
    // Lets go of a transfer that has ended.
    void dequeueTransfer(const KZDeviceMediaTransferPtr& transfer);

private:
    mutable std::mutex mutex_;
    std::vector<KZDeviceMediaTransferPtr> transfers_;
    unsigned maximumDownloadsPerDevice_ = kDefaultMaximumNumberOfActiveTransfersPerDevice;
    unsigned maximumUploadsPerDevice_ = kDefaultMaximumNumberOfActiveTransfersPerDevice;
};
