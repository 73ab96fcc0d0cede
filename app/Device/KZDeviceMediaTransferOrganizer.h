/*
 * Keeps one user's media transfers in three lists and carries them across restarts through the
 * user defaults. Saving writes the lists, and the entries still waiting for a device, into that
 * user's record of one shared dictionary. Loading brings the record back as pending entries, which
 * become inactive transfers once their devices are known and can then be activated. A delegate
 * held weakly decides what has to stay inactive. The manager holds the same lock when it combines
 * several list operations.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Device/KZDeviceMediaTransfer.h"

class KZDeviceMediaTransferOrganizer;

// One user-defaults entry serves all users: a dictionary from user GUID to record, where a record
// holds arrays such as runningTransfers and inactiveTransfers and a serializeDate.
inline constexpr const char* KZTransferManagerResumeDataKey = "transferManagerResumeData";
// Takes the place of a user GUID while no cloud user is signed in, so those transfers get a record
// of their own.
inline constexpr const char* KZCloudUserGenericGUID = "cloudUserGenericGUID";

class KZDeviceMediaTransferOrganizerDelegate {
public:
    virtual ~KZDeviceMediaTransferOrganizerDelegate() = default;
    // The KZDeviceMediaTransferInactiveReason of the transfer; 0 lets it be active.
    virtual int transferOrganizerShouldInactivateTransfer(KZDeviceMediaTransferOrganizer& organizer,
                                                          const KZDeviceMediaTransferPtr& transfer) = 0;
};

// What the resumed notice needs of a saved transfer before it is rebuilt.
class KZSerializedTransferInfo {
public:
    KZSerializedTransferInfo(int purpose, std::string resolvedSourceDeviceIdentifier, std::string destinationDeviceIdentifier)
        : resolvedSourceDeviceIdentifier_(std::move(resolvedSourceDeviceIdentifier)),
          destinationDeviceIdentifier_(std::move(destinationDeviceIdentifier)),
          purpose_(purpose) {}
    const std::string& resolvedSourceDeviceIdentifier() const { return resolvedSourceDeviceIdentifier_; }
    const std::string& destinationDeviceIdentifier() const { return destinationDeviceIdentifier_; }
    int purpose() const { return purpose_; }

private:
    std::string resolvedSourceDeviceIdentifier_;
    std::string destinationDeviceIdentifier_;
    int purpose_;
};

// The transfer lists of one cloud user (running, waiting, inactive), stored in the user defaults after
// every change and loaded back, with the entries whose devices are not known yet kept pending. Its
// operations take one re-entrant lock, which the manager's compound list operations share.
class KZDeviceMediaTransferOrganizer {
public:
    explicit KZDeviceMediaTransferOrganizer(std::string userGUID) : userGUID_(std::move(userGUID)) {}
    // Each call makes a new organizer. Two made for the same GUID share the stored record but
    // neither lists nor lock.
    static std::shared_ptr<KZDeviceMediaTransferOrganizer> organizerForUserGUID(const std::string& guid) {
        return std::make_shared<KZDeviceMediaTransferOrganizer>(guid);
    }

    // The folder of that name in the app's user-caches folder.
    static NSURL userCachesDirectoryURLWithSubfolder(const std::string& name);
    static ValueArray transfersResumeDataFromTransfers(const std::vector<KZDeviceMediaTransferPtr>& transfers);
    static std::vector<KZSerializedTransferInfo> serializedTransfersInfoFromSerializedTransfers(const ValueArray& entries);
    static bool deviceWithIdentifierExists(const std::string& identifier);
    static bool shouldActivateTransfer(const KZDeviceMediaTransferPtr& transfer);

    // Hold this across several calls that must see the same lists. The mutex is recursive because
    // the operations called meanwhile lock it again on the same thread.
    std::recursive_mutex& lock() const { return mutex_; }
    const std::string& userGUID() const { return userGUID_; }
    // Null when no delegate was set or it has been destroyed. The returned pointer keeps the
    // delegate alive while the caller uses it.
    std::shared_ptr<KZDeviceMediaTransferOrganizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZDeviceMediaTransferOrganizerDelegate> delegate) { delegate_ = std::move(delegate); }
    NSURL userCachesDirectoryURL() const { return userCachesDirectoryURLWithSubfolder(userGUID_); }

    // The lists are returned as copies, so a caller can walk one while transfers move between the
    // real ones; the transfers themselves are shared.
    std::vector<KZDeviceMediaTransferPtr> runningTransfers() const;
    std::vector<KZDeviceMediaTransferPtr> waitingTransfers() const;
    std::vector<KZDeviceMediaTransferPtr> inactiveTransfers() const;
    std::size_t pendingSerializedTransfersCount() const;
    bool hasRunningTransfers() const;
    bool hasWaitingTransfers() const;
    bool hasInactiveTransfers() const;
    bool containsActiveTransfer(const KZDeviceMediaTransferPtr& transfer) const;
    bool containsInactiveTransfer(const KZDeviceMediaTransferPtr& transfer) const;
    // Newer transfers stand nearer the front and starting goes from the back: queuing C, then D
    // gives {D, C}, and C starts first.
    void addWaitingTransfer(const KZDeviceMediaTransferPtr& transfer);
    void moveTransferFromWaitingToRunning(const KZDeviceMediaTransferPtr& transfer);
    void removeTransfer(const KZDeviceMediaTransferPtr& transfer);
    void removeAllTransfers();

    // Pending entries are written among the inactive ones, so a save before their device appears
    // does not lose them. With nothing left to save, the user's record is removed.
    void serializeTransfers();
    // Replaces the pending entries with this user's stored ones.
    void deserializeTransfers();
    void clearPersistentStorage();
    bool hasSerializedTransfersInPersistentStorage() const;
    std::vector<KZSerializedTransferInfo> serializedTransfersInfo() const;
    // Goes by each record's serializeDate and drops those older than 48 hours. Without a stored
    // dictionary it leaves the cache folders alone.
    void purgeOldTransferCache();
    void deleteCachesDirectoryForNotSerializedGUIDs();
    void tryRestorePendingSerializedTransfers();
    void activateInactiveTransfers();
    void deactivateActiveTransfers();
    void refreshTransfers();
    void activateInactiveTransfer(const KZDeviceMediaTransferPtr& transfer);
    void updateInactivateReasonForTransfer(const KZDeviceMediaTransferPtr& transfer);

private:
    static Value storedDictionary();
    static void storeDictionary(const ValueDictionary& dictionary);

    mutable std::recursive_mutex mutex_;
    std::vector<KZDeviceMediaTransferPtr> runningTransfers_;
    std::vector<KZDeviceMediaTransferPtr> waitingTransfers_;
    std::vector<KZDeviceMediaTransferPtr> inactiveTransfers_;
    ValueArray pendingSerializedTransfers_;
    std::weak_ptr<KZDeviceMediaTransferOrganizerDelegate> delegate_;
    const std::string userGUID_;
};
