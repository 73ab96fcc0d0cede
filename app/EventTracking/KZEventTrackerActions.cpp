/*
 * Keeps a list of records for each kind of user action, so that the trigger and screen context
 * known at the start can be joined to the outcome known later. A begin method stores a record; the
 * matching track or end method takes it out by its identifying fields and hands its trigger and
 * context to a report method. When no record matches, nothing is reported. Starting a video play,
 * account action or filter replaces the earlier one, while uploads and downloads keep one record
 * per transfer. The list helpers hold the list's own mutex, and reports run after it is released.
 */
#include "app/EventTracking/KZEventTracker.h"

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceManager.h"

// The pending actions: begun when the user starts them, ended (and reported) when they finish.

namespace {

// Destinations whose uploads are tracked: desktop-server users, the cloud, phones, storage drives.
constexpr unsigned kUploadDeviceTypes =
    KZDeviceType_PC | KZDeviceType_Cloud | KZDeviceType_Mobile | KZDeviceType_Ruzizo;

// The type is tested as a bit mask, so one matching bit is enough. A null device gives false, and
// the upload methods rely on that before they dereference the device.
bool isUploadDestination(const KZDevicePtr& device) {
    return device && (device->type() & kUploadDeviceTypes) != 0;
}

// A null item gives an empty ID instead of failing, so a transfer begun with a null item can still
// be matched by a later call with a null item.
std::string persistentIDOf(const std::shared_ptr<KZMediaItem>& item) {
    return item ? item->persistentId().stringValue() : std::string();
}

std::string deviceIDOf(const std::shared_ptr<KZMediaItem>& item) {
    return item ? item->deviceId().value_or("") : std::string();
}

// A record without a trigger gives 0, a number that triggerTable() does not list.
unsigned triggerOf(const KZEventTracker::ActionRecord& record) {
    auto it = record.find(KZEventTrackerTriggerKey);
    return it == record.end() ? 0 : static_cast<unsigned>(it->second.integerValue());
}

// Returns a copy, so the context stays usable after the record is moved back into its list. A
// missing entry or one that is not a dictionary gives an empty dictionary.
ValueDictionary contextOf(const KZEventTracker::ActionRecord& record) {
    auto it = record.find(KZEventTrackerUIContextInfoKey);
    if (it == record.end() || !it->second.isDictionary()) return {};
    return *it->second.asDictionary();
}

}  // namespace

// A missing key reads as an empty string, so in the matching tests below it equals an empty ID
// that is being looked for.
std::string KZEventTracker::recordText(const ActionRecord& record, const char* key) {
    auto it = record.find(key);
    return it == record.end() ? std::string() : it->second.stringValue();
}

// With removeOthers the clearing and the adding happen under one lock, so no other thread that
// takes the lock sees the list empty in between.
void KZEventTracker::addAction(ActionList& list, ActionRecord record, bool removeOthers) {
    std::lock_guard lock(list.mutex_);
    if (removeOthers) list.records_.clear();
    list.records_.push_back(std::move(record));
}

// Takes the oldest matching record out of the list and gives it to the caller, or returns nullopt
// and leaves the list as it was. The test runs with the list locked and an iterator in use, so it
// must not change the same list.
std::optional<KZEventTracker::ActionRecord> KZEventTracker::removeFirstActionFromArray(
    ActionList& list, const std::function<bool(const ActionRecord&)>& test) {
    std::lock_guard lock(list.mutex_);
    for (auto it = list.records_.begin(); it != list.records_.end(); ++it) {
        // An empty std::function would throw when called; here it simply matches nothing.
        if (!test || !test(*it)) continue;
        // The record is moved out before erase destroys its slot. Returning straight after the
        // erase matters too, because the iterator is no longer valid.
        ActionRecord found = std::move(*it);
        list.records_.erase(it);
        return found;
    }
    return std::nullopt;
}

// Matches on source device and item only, which is enough for downloads: their destination is not
// part of the key.
std::optional<KZEventTracker::ActionRecord> KZEventTracker::removeFirstActionFromArray(ActionList& list,
                                                                                      const std::string& mediaItemPersistentID,
                                                                                      const std::string& sourceDeviceID) {
    return removeFirstActionFromArray(list, [&](const ActionRecord& record) {
        return recordText(record, KZEventTrackerSourceDeviceIDKey) == sourceDeviceID &&
               recordText(record, KZEventTrackerMediaItemPIDKey) == mediaItemPersistentID;
    });
}

// The upload key has four parts, so the same item can be on its way to two devices at once with a
// separate record for each.
std::optional<KZEventTracker::ActionRecord> KZEventTracker::removeFirstActionFromArray(
    ActionList& list, const std::string& mediaItemPersistentID, const std::string& sourceDeviceID,
    unsigned destinationDeviceType, const std::string& destinationDeviceID) {
    return removeFirstActionFromArray(list, [&](const ActionRecord& record) {
        auto type = record.find(KZEventTrackerDestinationDeviceTypeKey);
        // The whole type value is compared, not single bits as in isUploadDestination(). A device
        // must therefore report the same type when the upload begins and when it is tracked.
        return type != record.end() && static_cast<unsigned>(type->second.integerValue()) == destinationDeviceType &&
               recordText(record, KZEventTrackerDestinationDeviceIDKey) == destinationDeviceID &&
               recordText(record, KZEventTrackerSourceDeviceIDKey) == sourceDeviceID &&
               recordText(record, KZEventTrackerMediaItemPIDKey) == mediaItemPersistentID;
    });
}

// Writes the fields that the two ID-matching overloads of removeFirstActionFromArray() read back.
// The source device ID is taken from the item here; a caller that matches by another ID has to
// overwrite it.
KZEventTracker::ActionRecord KZEventTracker::transferRecord(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                                            const std::shared_ptr<KZMediaItem>& item,
                                                            unsigned destinationDeviceType,
                                                            const std::string& destinationDeviceID) {
    return {{KZEventTrackerTriggerKey, Value(trigger)},
            {KZEventTrackerUIContextInfoKey, Value(uiContextInfo.value_or(ValueDictionary{}))},
            {KZEventTrackerMediaItemPIDKey, Value(persistentIDOf(item))},
            {KZEventTrackerSourceDeviceIDKey, Value(deviceIDOf(item))},
            {KZEventTrackerDestinationDeviceTypeKey, Value(destinationDeviceType)},
            {KZEventTrackerDestinationDeviceIDKey, Value(destinationDeviceID)}};
}

// ---- Video plays ----

void KZEventTracker::beginVideoPlayWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                               const std::shared_ptr<KZMediaItem>& mediaItem) {
    // Passing true drops an earlier play that never ended, so at most one play is pending and a
    // late end for the old item finds no record.
    addAction(pendingVideoPlayActions_,
              {{KZEventTrackerTriggerKey, Value(trigger)},
               {KZEventTrackerUIContextInfoKey, Value(uiContextInfo.value_or(ValueDictionary{}))},
               {KZEventTrackerMediaItemKey, Value(mediaItem)}},
              true);
}

void KZEventTracker::endVideoPlayWithMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem,
                                               const std::shared_ptr<KZAsset>& asset, double totalContentDurationSecs,
                                               double lastPlayedPositionSecs, int status, int deliveryType, double bufferTime,
                                               double rebufferTime, unsigned rebufferCount, int videoPlayTarget) {
    const auto globalID = mediaItem ? mediaItem->globalPersistentId() : std::nullopt;
    // Without a global ID the play cannot be matched, and the pending record stays in place. The
    // check also means that the comparison below never pairs two items that both lack an ID.
    if (!globalID) return;
    auto record = removeFirstActionFromArray(pendingVideoPlayActions_, [&](const ActionRecord& candidate) {
        auto it = candidate.find(KZEventTrackerMediaItemKey);
        auto item = it == candidate.end() ? nullptr : it->second.asObjectOf<KZMediaItem>();
        // Items are compared by global ID, not by pointer, so a different object for the same
        // media still ends the play.
        return item && item->globalPersistentId() == globalID;
    });
    if (!record) return;
    // The item reported is the one stored at the start, not the argument. The lookup by operator[]
    // adds no entry, because the test above has already found this key in the record.
    reportVideoPlayWithTrigger(triggerOf(*record), contextOf(*record), (*record)[KZEventTrackerMediaItemKey].asObjectOf<KZMediaItem>(),
                               asset, totalContentDurationSecs, lastPlayedPositionSecs, status, deliveryType, bufferTime,
                               rebufferTime, rebufferCount, videoPlayTarget);
}

// For callers without an asset or playback figures: length and position come from the item, or are
// 0 for a null item. The delivery type 0 is reported as "Other" and the resolution as "0x0".
void KZEventTracker::endVideoPlayWithMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem, int status, int videoPlayTarget) {
    endVideoPlayWithMediaItem(mediaItem, nullptr, mediaItem ? mediaItem->playbackDuration() : 0,
                              mediaItem ? mediaItem->lastPlayedPosition() : 0, status, 0, 0, 0, 0, videoPlayTarget);
}

// ---- Uploads ----

void KZEventTracker::beginUploadWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                            const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                            const std::shared_ptr<KZDevice>& destinationDevice) {
    if (!isUploadDestination(destinationDevice)) return;
    // Starting the same upload again replaces its record. Otherwise two would match, and since the
    // search takes the oldest, the next report would carry the trigger of the first start.
    removeFirstActionFromArray(pendingUploadActions_, persistentIDOf(sourceMediaItem), deviceIDOf(sourceMediaItem),
                               destinationDevice->type(), destinationDevice->identifier());
    addAction(pendingUploadActions_,
              transferRecord(trigger, uiContextInfo, sourceMediaItem, destinationDevice->type(), destinationDevice->identifier()),
              false);
    markActionsForSerialization();
}

// Reports one state of an upload, so a single upload can give several events. For example,
// statuses 3, 5 and 1 in turn send Network_Error, Resumed and Success, all with the trigger from
// the start; after the 1 the record is gone and further calls do nothing.
void KZEventTracker::trackUploadWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                                    const std::shared_ptr<KZDevice>& destinationDevice,
                                                    std::uint64_t sourceSizeBytesTotal, std::uint64_t sourceSizeBytesUploaded,
                                                    double activeUploadDurationSecs, double totalUploadDurationSecs,
                                                    int bearer, int networkStatusCode, int uploadStatus) {
    if (!isUploadDestination(destinationDevice)) return;
    auto record = removeFirstActionFromArray(pendingUploadActions_, persistentIDOf(sourceMediaItem), deviceIDOf(sourceMediaItem),
                                             destinationDevice->type(), destinationDevice->identifier());
    if (!record) return;
    markActionsForSerialization();
    const unsigned types = destinationDevice->type();
    // Cloud is tested first, so a type that has the cloud bit together with others is reported as
    // a cloud upload and not as a send to a device.
    if (types & KZDeviceType_Cloud) {
        reportUploadToCloudWithTrigger(triggerOf(*record), contextOf(*record), sourceMediaItem, sourceSizeBytesTotal,
                                       sourceSizeBytesUploaded, activeUploadDurationSecs, totalUploadDurationSecs, bearer,
                                       networkStatusCode, uploadStatus);
    } else if (types & (KZDeviceType_Mobile | KZDeviceType_PC | KZDeviceType_Ruzizo)) {
        reportSendToDevice(destinationDevice, triggerOf(*record), contextOf(*record), sourceMediaItem, sourceSizeBytesTotal,
                           activeUploadDurationSecs, totalUploadDurationSecs, uploadStatus);
    }
    // A network error, a pause or a resume: the next state change of the same upload reports again.
    if (uploadStatus == 3 || uploadStatus == 4 || uploadStatus == 5) addAction(pendingUploadActions_, std::move(*record), false);
}

// Drops the pending upload without reporting it. Later track calls for the same item and
// destination then find nothing.
void KZEventTracker::endUploadWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                                  const std::shared_ptr<KZDevice>& destinationDevice) {
    if (!isUploadDestination(destinationDevice)) return;
    if (removeFirstActionFromArray(pendingUploadActions_, persistentIDOf(sourceMediaItem), deviceIDOf(sourceMediaItem),
                                   destinationDevice->type(), destinationDevice->identifier())) {
        markActionsForSerialization();
    }
}

// ---- Downloads ----

void KZEventTracker::beginDownloadWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                              const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                              const std::shared_ptr<KZDevice>& sourceDevice) {
    // The key uses the ID of the device passed in, not the one the item names. The track and end
    // methods look it up by the same device, so all three must be given the same source.
    const std::string sourceID = sourceDevice ? sourceDevice->identifier() : std::string();
    removeFirstActionFromArray(pendingDownloadActions_, persistentIDOf(sourceMediaItem), sourceID);
    // The destination of a download is this device. If the manager has no local device, the
    // constant type and identifier stand in for it.
    auto local = KZDeviceManager::deviceManager()->localDevice();
    ActionRecord record = transferRecord(trigger, uiContextInfo, sourceMediaItem, local ? local->type() : KZDeviceType_Local,
                                         local ? local->identifier() : KZLocalDeviceIdentifier);
    // Replaces the item's own device ID that transferRecord() wrote; without this the later lookup
    // by source device could miss the record.
    record[KZEventTrackerSourceDeviceIDKey] = Value(sourceID);
    addAction(pendingDownloadActions_, std::move(record), false);
    markActionsForSerialization();
}

void KZEventTracker::trackDownloadWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                                      const std::shared_ptr<KZDevice>& sourceDevice,
                                                      std::uint64_t sourceSizeBytes, double activeDownloadDurationSecs,
                                                      double totalDownloadDurationSecs, int status) {
    auto record = removeFirstActionFromArray(pendingDownloadActions_, persistentIDOf(sourceMediaItem),
                                             sourceDevice ? sourceDevice->identifier() : std::string());
    if (!record) return;
    markActionsForSerialization();
    reportDownloadWithTrigger(triggerOf(*record), contextOf(*record), sourceMediaItem, sourceSizeBytes,
                              activeDownloadDurationSecs, totalDownloadDurationSecs, status);
    // Only a network error (3) keeps the download pending, so that a later attempt is reported
    // with the same trigger and context. Success (1) and an abort by the user (2) finish it. The
    // move comes last because the report above still reads the record.
    if (status == 3) addAction(pendingDownloadActions_, std::move(*record), false);
}

// Drops a pending download without a report, and only for a cloud source. With a null device or
// any other type the record stays.
void KZEventTracker::endDownloadWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                                    const std::shared_ptr<KZDevice>& sourceDevice) {
    if (!sourceDevice || !(sourceDevice->type() & KZDeviceType_Cloud)) return;
    if (removeFirstActionFromArray(pendingDownloadActions_, persistentIDOf(sourceMediaItem), sourceDevice->identifier())) {
        markActionsForSerialization();
    }
}

// ---- Account actions ----

void KZEventTracker::beginAccountActionWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo) {
    // Only the newest account action is kept, which is why endAccountAction() can take the first
    // record without comparing anything.
    addAction(pendingAccountActions_,
              {{KZEventTrackerUIContextInfoKey, Value(uiContextInfo.value_or(ValueDictionary{}))},
               {KZEventTrackerTriggerKey, Value(trigger)}},
              true);
}

// Trigger 0 stands for no known trigger, the same value triggerOf() gives when the entry is
// missing.
void KZEventTracker::beginAccountActionWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo) {
    beginAccountActionWithTrigger(0, uiContextInfo);
}

// Reports one attempt at the pending account action. While dismissed is false the record is put
// back, so a failed sign-in followed by a successful one gives two events with the same trigger
// and context.
void KZEventTracker::endAccountAction(int accountAction, int accountType, int status, bool dismissed) {
    auto record = removeFirstActionFromArray(pendingAccountActions_, [](const ActionRecord&) { return true; });
    if (!record) return;
    // The record is copied, not moved, because the context and trigger are still read from it
    // below.
    if (!dismissed) addAction(pendingAccountActions_, *record, true);
    const ValueDictionary context = contextOf(*record);
    const unsigned trigger = triggerOf(*record);
    switch (accountAction) {
    case KZEventAccountActionSignUp:
        reportSignUpWithUIContextInfo(context, accountType, trigger, status);
        break;
    case KZEventAccountActionSignIn:
        reportSignInWithUIContextInfo(context, accountType, trigger, status);
        break;
    case KZEventAccountActionSignOut:
        reportSignOutWithUIContextInfo(context, accountType, trigger, status);
        break;
    default:
        break;
    }
}

// ---- Filters ----

void KZEventTracker::beginFilterWithDisplayOptionsViewController(const UIViewControllerPtr& screen,
                                                                 const std::optional<ValueDictionary>& uiContextInfo) {
    // The screen object is the key of this record: the filter ends only when the same screen
    // reports its choice.
    addAction(pendingFilterActions_,
              {{KZEventTrackerViewControllerKey, Value(screen)},
               {KZEventTrackerUIContextInfoKey, Value(uiContextInfo.value_or(ValueDictionary{}))}},
              true);
}

// A call from another screen neither reports nor removes the pending filter.
void KZEventTracker::endFilterWithDisplayOptionsViewController(const UIViewControllerPtr& screen,
                                                               const std::string& selectedOption) {
    auto record = removeFirstActionFromArray(pendingFilterActions_, [&](const ActionRecord& candidate) {
        auto it = candidate.find(KZEventTrackerViewControllerKey);
        // A null screen matches nothing, even if the record was begun with a null screen.
        return screen && it != candidate.end() && it->second.asObject() == screen;
    });
    if (record) reportFilterWithUIContextInfo(contextOf(*record), selectedOption);
}

// Forgets the pending filter without a report, so a later end call from that screen has no effect.
void KZEventTracker::cancelFilter() {
    std::lock_guard lock(pendingFilterActions_.mutex_);
    pendingFilterActions_.records_.clear();
}
