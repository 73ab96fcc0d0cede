/*
 * Keeps one user's transfers in a running, a waiting and an inactive list and carries them over a
 * restart. serializeTransfers writes the lists to the user defaults under the user's GUID, and
 * deserializeTransfers brings the entries back as pending data. activateInactiveTransfers turns an
 * entry into a transfer once both its devices are known, then queues the inactive ones the
 * delegate gives no reason against. One mutex guards the lists and the pending entries. It has to
 * be recursive, because locked methods call other locking methods, and transfers are started,
 * paused, queued and cancelled while it is held.
 */
#include "app/Device/KZDeviceMediaTransferOrganizer.h"

#include <algorithm>
#include <filesystem>

#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {
const char* const kRunningKey = "runningTransfers";
const char* const kWaitingKey = "waitingTransfers";
const char* const kInactiveKey = "inactiveTransfers";
const char* const kSerializeDateKey = "serializeDate";
const char* const kResolvedSourceKey = "resolvedSourceDeviceIdentifier";
const char* const kDestinationKey = "destinationDeviceIdentifier";
const char* const kResumeDataKey = "transferResumeData";
const char* const kOrganizerPurposeKey = "transferPurpose";
// In seconds, so 48 hours: purgeOldTransferCache compares it with the difference of two times in
// seconds.
constexpr double kPurgeAge = 172800;

bool holds(const std::vector<KZDeviceMediaTransferPtr>& list, const KZDeviceMediaTransferPtr& transfer) {
    return std::find(list.begin(), list.end(), transfer) != list.end();
}

// A missing list, or a value of another type, reads as empty. Otherwise the reference points into
// the record, so the record has to outlive it.
const ValueArray& entriesOf(const Value& record, const char* key) {
    static const ValueArray none;
    const ValueArray* entries = record[key].asArray();
    return entries ? *entries : none;
}
}  // namespace

NSURL KZDeviceMediaTransferOrganizer::userCachesDirectoryURLWithSubfolder(const std::string& name) {
    return NSURL::fileURLWithPathIsDirectory(sandboxLibraryUserCachesDirectoryURL().URLByAppendingPathComponent(name).path(), true);
}

// Transfers that are not serializable or give no resume data are skipped, so the result may be
// shorter than the list.
ValueArray KZDeviceMediaTransferOrganizer::transfersResumeDataFromTransfers(const std::vector<KZDeviceMediaTransferPtr>& transfers) {
    ValueArray entries;
    for (const auto& transfer : transfers) {
        if (!transfer->isSerializable()) continue;
        NSData data = transfer->resumeData();
        if (data.empty()) continue;
        auto source = transfer->resolvedSourceDevice();
        auto destination = transfer->destinationDevice();
        entries.push_back(Value(ValueDictionary{
            {kResolvedSourceKey, Value(source ? source->identifier() : std::string())},
            {kDestinationKey, Value(destination ? destination->identifier() : std::string())},
            {kResumeDataKey, Value(std::move(data))},
            {kOrganizerPurposeKey, Value(static_cast<unsigned>(transfer->purpose()))},
        }));
    }
    return entries;
}

// Describes saved transfers without creating them, so it also works for entries whose devices are
// still unknown.
std::vector<KZSerializedTransferInfo> KZDeviceMediaTransferOrganizer::serializedTransfersInfoFromSerializedTransfers(const ValueArray& entries) {
    std::vector<KZSerializedTransferInfo> infos;
    for (const auto& entry : entries) {
        infos.emplace_back(static_cast<int>(entry[kOrganizerPurposeKey].integerValue()), entry[kResolvedSourceKey].stringValue(),
                           entry[kDestinationKey].stringValue());
    }
    return infos;
}

// An empty identifier, which is what a transfer without a device is saved with, counts as unknown.
bool KZDeviceMediaTransferOrganizer::deviceWithIdentifierExists(const std::string& identifier) {
    return !identifier.empty() && KZDeviceManager::deviceManager()->deviceForIdentifier(identifier) != nullptr;
}

// Reads the reason stored last, so updateInactivateReasonForTransfer has to run first, as it does
// before each use here.
bool KZDeviceMediaTransferOrganizer::shouldActivateTransfer(const KZDeviceMediaTransferPtr& transfer) {
    return transfer->inactiveReason() == KZDeviceMediaTransferInactiveReasonNone;
}

// Returns a copy made under the lock, so a caller can walk it while the organizer's own list
// changes.
std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferOrganizer::runningTransfers() const {
    std::lock_guard lock(mutex_);
    return runningTransfers_;
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferOrganizer::waitingTransfers() const {
    std::lock_guard lock(mutex_);
    return waitingTransfers_;
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferOrganizer::inactiveTransfers() const {
    std::lock_guard lock(mutex_);
    return inactiveTransfers_;
}

std::size_t KZDeviceMediaTransferOrganizer::pendingSerializedTransfersCount() const {
    std::lock_guard lock(mutex_);
    return pendingSerializedTransfers_.size();
}

bool KZDeviceMediaTransferOrganizer::hasRunningTransfers() const {
    std::lock_guard lock(mutex_);
    return !runningTransfers_.empty();
}

bool KZDeviceMediaTransferOrganizer::hasWaitingTransfers() const {
    std::lock_guard lock(mutex_);
    return !waitingTransfers_.empty();
}

bool KZDeviceMediaTransferOrganizer::hasInactiveTransfers() const {
    std::lock_guard lock(mutex_);
    return !inactiveTransfers_.empty();
}

bool KZDeviceMediaTransferOrganizer::containsActiveTransfer(const KZDeviceMediaTransferPtr& transfer) const {
    std::lock_guard lock(mutex_);
    return holds(runningTransfers_, transfer) || holds(waitingTransfers_, transfer);
}

bool KZDeviceMediaTransferOrganizer::containsInactiveTransfer(const KZDeviceMediaTransferPtr& transfer) const {
    std::lock_guard lock(mutex_);
    return holds(inactiveTransfers_, transfer);
}

// Taking the transfer out of all lists first keeps it in one place when it is queued again. New
// ones go to the front: adding a, b, c leaves c, b, a.
void KZDeviceMediaTransferOrganizer::addWaitingTransfer(const KZDeviceMediaTransferPtr& transfer) {
    std::lock_guard lock(mutex_);
    removeTransfer(transfer);
    waitingTransfers_.insert(waitingTransfers_.begin(), transfer);
}

void KZDeviceMediaTransferOrganizer::moveTransferFromWaitingToRunning(const KZDeviceMediaTransferPtr& transfer) {
    std::lock_guard lock(mutex_);
    std::erase(waitingTransfers_, transfer);
    // A paused running transfer made top priority is moved too: it keeps its one place, as a second
    // entry would count twice against the limits and be saved twice.
    if (!holds(runningTransfers_, transfer)) runningTransfers_.push_back(transfer);
}

// Drops the transfer from whichever list holds it, and does nothing if none does. The transfer
// itself is neither paused nor cancelled.
void KZDeviceMediaTransferOrganizer::removeTransfer(const KZDeviceMediaTransferPtr& transfer) {
    std::lock_guard lock(mutex_);
    std::erase(runningTransfers_, transfer);
    std::erase(waitingTransfers_, transfer);
    std::erase(inactiveTransfers_, transfer);
}

// The pending entries stay, so the next serializeTransfers still saves them.
void KZDeviceMediaTransferOrganizer::removeAllTransfers() {
    std::lock_guard lock(mutex_);
    runningTransfers_.clear();
    waitingTransfers_.clear();
    inactiveTransfers_.clear();
}

// One dictionary holds the records of all users, keyed by GUID. A writer has to start from the
// stored one, or it would drop the records of the others.
Value KZDeviceMediaTransferOrganizer::storedDictionary() {
    return NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZTransferManagerResumeDataKey);
}

void KZDeviceMediaTransferOrganizer::storeDictionary(const ValueDictionary& dictionary) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(dictionary), KZTransferManagerResumeDataKey);
    defaults->synchronize();
}

void KZDeviceMediaTransferOrganizer::serializeTransfers() {
    std::lock_guard lock(mutex_);
    const ValueArray running = transfersResumeDataFromTransfers(runningTransfers_);
    const ValueArray waiting = transfersResumeDataFromTransfers(waitingTransfers_);
    ValueArray inactive = transfersResumeDataFromTransfers(inactiveTransfers_);
    // Entries whose devices are not known yet are kept, so that they come back once the devices do.
    inactive.insert(inactive.end(), pendingSerializedTransfers_.begin(), pendingSerializedTransfers_.end());
    // With nothing to save, the record is removed instead of written empty, since
    // hasSerializedTransfersInPersistentStorage only asks whether a record exists.
    if (running.empty() && waiting.empty() && inactive.empty()) {
        clearPersistentStorage();
        return;
    }
    const Value stored = storedDictionary();
    ValueDictionary dictionary = stored.isDictionary() ? *stored.asDictionary() : ValueDictionary{};
    dictionary[userGUID_] = Value(ValueDictionary{{kRunningKey, Value(running)},
                                                  {kWaitingKey, Value(waiting)},
                                                  {kInactiveKey, Value(inactive)},
                                                  {kSerializeDateKey, Value(NSDate::date())}});
    storeDictionary(dictionary);
}

// Makes no transfers yet. The three lists are joined in the order running, waiting, inactive, and
// which list an entry came from is not kept. Without a record the pending entries are left as they
// are.
void KZDeviceMediaTransferOrganizer::deserializeTransfers() {
    std::lock_guard lock(mutex_);
    const Value record = storedDictionary()[userGUID_];
    if (!record.isDictionary()) return;
    // A second load replaces the first one's entries instead of doubling them.
    pendingSerializedTransfers_.clear();
    for (const char* key : {kRunningKey, kWaitingKey, kInactiveKey}) {
        const auto& entries = entriesOf(record, key);
        pendingSerializedTransfers_.insert(pendingSerializedTransfers_.end(), entries.begin(), entries.end());
    }
}

// Removes this user's record alone. If there is none, neither the defaults nor the cache folders
// are touched.
void KZDeviceMediaTransferOrganizer::clearPersistentStorage() {
    std::lock_guard lock(mutex_);
    const Value stored = storedDictionary();
    if (stored.isDictionary() && stored.asDictionary()->count(userGUID_)) {
        ValueDictionary dictionary = *stored.asDictionary();
        dictionary.erase(userGUID_);
        storeDictionary(dictionary);
        deleteCachesDirectoryForNotSerializedGUIDs();
    }
}

bool KZDeviceMediaTransferOrganizer::hasSerializedTransfersInPersistentStorage() const {
    return storedDictionary()[userGUID_].isDictionary();
}

// Reads the stored record and not the pending entries, so it can be called before
// deserializeTransfers.
std::vector<KZSerializedTransferInfo> KZDeviceMediaTransferOrganizer::serializedTransfersInfo() const {
    std::lock_guard lock(mutex_);
    const Value record = storedDictionary()[userGUID_];
    ValueArray entries;
    for (const char* key : {kRunningKey, kWaitingKey, kInactiveKey}) {
        const auto& list = entriesOf(record, key);
        entries.insert(entries.end(), list.begin(), list.end());
    }
    return serializedTransfersInfoFromSerializedTransfers(entries);
}

void KZDeviceMediaTransferOrganizer::purgeOldTransferCache() {
    const Value stored = storedDictionary();
    if (stored.isDictionary()) {
        ValueDictionary dictionary = *stored.asDictionary();
        const double now = NSDate::date().timeIntervalSince1970();
        // This user's record stays whatever its age, and so does one without a date. Another
        // user's record saved 49 hours ago (176400 seconds) goes, one from 47 hours ago (169200
        // seconds) stays.
        std::erase_if(dictionary, [this, now](const auto& entry) {
            if (entry.first == userGUID_) return false;
            const NSDate* saved = entry.second[kSerializeDateKey].asDate();
            return saved && now - saved->timeIntervalSince1970() > kPurgeAge;
        });
        storeDictionary(dictionary);
        // Runs after the store, because it reads the records back to decide which folders to keep.
        deleteCachesDirectoryForNotSerializedGUIDs();
    }
}

// Folders are matched to records by name, which is the GUID. The error codes keep the walk from
// throwing, and a caches folder that cannot be opened just ends it.
void KZDeviceMediaTransferOrganizer::deleteCachesDirectoryForNotSerializedGUIDs() {
    const Value stored = storedDictionary();
    const std::filesystem::path folder = sandboxLibraryUserCachesDirectoryURL().path();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The organizer's own folder holds files of transfers that run now.
        if (name == userGUID_ || (stored.isDictionary() && stored.asDictionary()->count(name))) continue;
        // A separate code, so that one failed removal does not end the loop, which stops once
        // error is set.
        std::error_code removal;
        std::filesystem::remove_all(entry->path(), removal);
    }
}

void KZDeviceMediaTransferOrganizer::tryRestorePendingSerializedTransfers() {
    std::lock_guard lock(mutex_);
    std::vector<bool> handled(pendingSerializedTransfers_.size(), false);
    std::vector<KZDeviceMediaTransferPtr> toCancel;
    // Goes from the last entry to the first. Saved waiting entries c, b, a, newest first, come
    // back as a, b, c, so activateInactiveTransfers queues the oldest first.
    for (std::size_t index = pendingSerializedTransfers_.size(); index-- > 0;) {
        const Value& entry = pendingSerializedTransfers_[index];
        if (!deviceWithIdentifierExists(entry[kResolvedSourceKey].stringValue()) ||
            !deviceWithIdentifierExists(entry[kDestinationKey].stringValue())) {
            continue;
        }
        // Set before the data is read: an entry whose resume data yields no transfer is dropped
        // too, and is not tried again at each call.
        handled[index] = true;
        const NSData* data = entry[kResumeDataKey].asData();
        auto transfer = data ? KZDeviceMediaTransfer::transferWithResumeData(*data) : nullptr;
        if (!transfer) continue;
        if (transfer->shouldBeResumedOnDeserialize()) {
            inactiveTransfers_.push_back(transfer);
        } else {
            runningTransfers_.push_back(transfer);
            toCancel.push_back(transfer);
        }
    }
    ValueArray remaining;
    for (std::size_t index = 0; index < pendingSerializedTransfers_.size(); ++index) {
        if (!handled[index]) remaining.push_back(pendingSerializedTransfers_[index]);
    }
    pendingSerializedTransfers_ = std::move(remaining);
    // Cancelled last, when the pending entries are already reduced and no reference into them is
    // in use.
    for (const auto& transfer : toCancel) transfer->cancel();
}

// Without a delegate there is nobody to object, so the transfer may run.
void KZDeviceMediaTransferOrganizer::updateInactivateReasonForTransfer(const KZDeviceMediaTransferPtr& transfer) {
    auto owner = delegate();
    transfer->setInactiveReason(owner ? owner->transferOrganizerShouldInactivateTransfer(*this, transfer)
                                      : KZDeviceMediaTransferInactiveReasonNone);
}

void KZDeviceMediaTransferOrganizer::activateInactiveTransfers() {
    std::lock_guard lock(mutex_);
    tryRestorePendingSerializedTransfers();
    // Walks a copy, so the loop stays valid if start() leads to a change in the list itself.
    for (const auto& transfer : std::vector(runningTransfers_)) {
        updateInactivateReasonForTransfer(transfer);
        if (shouldActivateTransfer(transfer)) transfer->start();
    }
    std::vector<KZDeviceMediaTransferPtr> collected;
    for (const auto& transfer : inactiveTransfers_) {
        updateInactivateReasonForTransfer(transfer);
        if (shouldActivateTransfer(transfer)) collected.push_back(transfer);
    }
    // All are taken out before the first is queued, so queue() finds none of them still listed as
    // inactive, and the walk over the list has ended before anything changes it.
    for (const auto& transfer : collected) std::erase(inactiveTransfers_, transfer);
    for (const auto& transfer : collected) transfer->queue();
}

void KZDeviceMediaTransferOrganizer::deactivateActiveTransfers() {
    std::lock_guard lock(mutex_);
    for (auto* list : {&runningTransfers_, &waitingTransfers_}) {
        std::vector<KZDeviceMediaTransferPtr> moved;
        for (const auto& transfer : std::vector(*list)) {
            updateInactivateReasonForTransfer(transfer);
            if (shouldActivateTransfer(transfer)) continue;
            // Listed as inactive before pause(), so anything that pause() calls already finds it
            // there. It leaves its old list once the walk is over.
            inactiveTransfers_.push_back(transfer);
            moved.push_back(transfer);
            transfer->pause();
        }
        for (const auto& transfer : moved) std::erase(*list, transfer);
    }
}

// Holding the lock across both steps keeps other threads from reading the lists between them.
void KZDeviceMediaTransferOrganizer::refreshTransfers() {
    std::lock_guard lock(mutex_);
    activateInactiveTransfers();
    deactivateActiveTransfers();
}

// Does nothing for a transfer that is already active or not known, so it cannot be queued twice.
// If there is still a reason against it, the transfer stays inactive with that reason updated.
void KZDeviceMediaTransferOrganizer::activateInactiveTransfer(const KZDeviceMediaTransferPtr& transfer) {
    std::lock_guard lock(mutex_);
    if (holds(runningTransfers_, transfer) || holds(waitingTransfers_, transfer) || !holds(inactiveTransfers_, transfer)) return;
    updateInactivateReasonForTransfer(transfer);
    if (!shouldActivateTransfer(transfer)) return;
    std::erase(inactiveTransfers_, transfer);
    transfer->queue();
}
