/*
 * Connects the app's events to an analytics client and keeps pending uploads and downloads across
 * launches. An event is merged with the device properties and posted to a queue, while flush
 * passes on the same queue send what the client has gathered, each pass scheduling the next. App
 * state notifications restart the passes or store the pending lists; the constructor reads those
 * lists back. mutex_ guards the client and the changed flag, and where it is held together with a
 * list's lock it is taken first. The client is set up after construction, because its delegate
 * needs the tracker's shared pointer.
 */
#include "app/EventTracking/KZEventTracker.h"

#include <chrono>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/property_list.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"

namespace {

constexpr double kFlushIntervalSecs = 60;
constexpr std::size_t kMostEventsQueued = 100;
constexpr std::size_t kMostEventsArchived = 30;
const char* const kUploadsKey = "Uploads";
const char* const kDownloadsKey = "Downloads";

// Fills the gaps once, before the environment becomes a const member, so the rest of the code can
// call these parts without testing them for null.
KZEventTracker::Environment completed(KZEventTracker::Environment environment) {
    if (!environment.makeAnalyticsClient) {
        environment.makeAnalyticsClient = [](const std::string& token) { return std::make_shared<AnalyticsClient>(token, 0); };
    }
    if (!environment.analyticsQueue) environment.analyticsQueue = DispatchQueue::global(DispatchQueue::Priority::Low);
    if (!environment.clock) environment.clock = KZImporterClock::systemClock();
    if (!environment.internetReachability) environment.internetReachability = KZReachability::internetReachability();
    if (!environment.selectedChromeCastDeviceID) environment.selectedChromeCastDeviceID = [] { return std::nullopt; };
    return environment;
}

NSData archive(const std::vector<KZEventTracker::ActionRecord>& records) {
    ValueArray list;
    for (const auto& record : records) list.push_back(Value(record));
    return NSPropertyListSerialization::dataWithPropertyList(Value(std::move(list)), NSPropertyListSerialization::Format::Binary);
}

// Tolerates damaged or foreign data: anything but an array in a property list gives no records,
// and entries that are not dictionaries are skipped while the others are kept.
std::vector<KZEventTracker::ActionRecord> unarchive(const Value& data) {
    std::vector<KZEventTracker::ActionRecord> records;
    if (!data.isData()) return records;
    Value list = NSPropertyListSerialization::propertyListWithData(*data.asData());
    if (!list.isArray()) return records;
    for (const Value& record : *list.asArray()) {
        if (record.isDictionary()) records.push_back(*record.asDictionary());
    }
    return records;
}

}  // namespace

// Returns a copy made under the lock, so the caller can walk it while the list goes on changing.
std::vector<KZEventTracker::ActionRecord> KZEventTracker::ActionList::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

namespace {
std::mutex sharedEnvironmentMutex;
// Callers hold sharedEnvironmentMutex while they use the reference.
KZEventTracker::Environment& sharedEnvironment() {
    static KZEventTracker::Environment environment;
    return environment;
}
}  // namespace

// Takes effect only before the first call of sharedTracker(), which copies the environment once.
void KZEventTracker::setEnvironmentForSharedTracker(Environment environment) {
    std::lock_guard lock(sharedEnvironmentMutex);
    sharedEnvironment() = std::move(environment);
}

std::shared_ptr<KZEventTracker> KZEventTracker::sharedTracker() {
    // Never released: the tracker lives as long as the process.
    static const auto* tracker = new std::shared_ptr<KZEventTracker>(trackerWithEnvironment([] {
        // The lock covers the copy alone and is released before the tracker is built.
        std::lock_guard lock(sharedEnvironmentMutex);
        return sharedEnvironment();
    }()));
    return *tracker;
}

// Two steps, because shared_from_this() needs an owning shared pointer, which does not exist yet
// inside the constructor. A tracker made by the constructor alone has no client and drops its
// events.
std::shared_ptr<KZEventTracker> KZEventTracker::trackerWithEnvironment(Environment environment) {
    auto tracker = std::make_shared<KZEventTracker>(std::move(environment));
    tracker->initAnalyticsFromAppSettings();
    return tracker;
}

// Gathers the values that go with each event, then restores the stored actions. A model family not
// listed leaves device type and class as empty strings, which are still sent.
KZEventTracker::KZEventTracker(Environment environment) : environment_(completed(std::move(environment))) {
    deviceID_ = KZUniqueIdentifier::deviceIdentifierForVendor();
    auto device = UIDevice::currentDevice();
    switch (deviceInfo(*device)->modelFamily()) {
    case KZDeviceModelFamilyiPad:
    case KZDeviceModelFamilyiPadMini:
        deviceType_ = "iPad";
        deviceClass_ = "Tablet";
        break;
    case KZDeviceModelFamilyiPod:
        deviceType_ = "iPodtouch";
        deviceClass_ = "Pod";
        break;
    case KZDeviceModelFamilyiPhone:
        deviceType_ = "iPhone";
        deviceClass_ = "Phone";
        break;
    default:
        break;
    }
    appVersion_ = KZApplicationSettings::sharedInstance()->version().value_or("");
    // A system version of "8.1" gives "iOS 8.1".
    platform_ = "iOS " + device->systemVersion();
    deserializeActions();
}

KZEventTracker::~KZEventTracker() {
    // The notification blocks hold a plain this pointer, so they must be unregistered before the
    // object goes.
    cleanupAnalytics();
}

// ---- The analytics client ----

AnalyticsClientPtr KZEventTracker::analytics() const {
    // The returned pointer shares ownership, so a caller can go on using the client even if
    // cleanupAnalytics() drops it meanwhile.
    std::lock_guard lock(mutex_);
    return analytics_;
}

void KZEventTracker::cleanupAnalytics() {
    AnalyticsClientPtr client;
    {
        std::lock_guard lock(mutex_);
        // Moving leaves analytics_ null, so analytics() reports no client from here on. The
        // delegate is cleared after the lock is released, so that client code does not run under
        // mutex_.
        client = std::move(analytics_);
    }
    if (client) client->setDelegate({});
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZEventTracker::initAnalyticsFromAppSettings() {
    auto settings = KZApplicationSettings::sharedInstance();
    const std::optional<std::string> token =
        settings->readStringForKey(KZCloudDevice::cloudEnvironmentFromAppSettings() == KZCloudEnvironmentProduction
                                       ? KZEventTrackerProductionTokenKey
                                       : KZEventTrackerTokenKey);
    // Without a token there is no client, and neither the observers nor the flush passes are set
    // up.
    if (!token || token->empty()) return;
    AnalyticsClientPtr client = environment_.makeAnalyticsClient(*token);
    if (!client) return;
    // When to send is decided by analyticsFlushPass(), not by the client.
    client->setFlushOnBackground(false);
    client->setShowNetworkActivityIndicator(false);
    // Set before the client is published below, so the queue limits hold from its first event.
    client->setDelegate(std::static_pointer_cast<KZEventTracker>(shared_from_this()));
    {
        std::lock_guard lock(mutex_);
        analytics_ = client;
    }
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, UIApplicationWillEnterForegroundNotification, Value(),
                       [this](const NSNotification&) { analyticsScheduleFlush(); });
    // Either notification may be the last one the app gets. When both arrive, the second store
    // returns at once unless something was marked as changed in between.
    for (const char* name : {UIApplicationDidEnterBackgroundNotification, UIApplicationWillTerminateNotification}) {
        center.addObserver(this, name, Value(), [this](const NSNotification&) { serializeActions(); });
    }
    analyticsScheduleFlush();
}

// Does nothing once the first run is over. The cleanup comes first because the setup adds its
// observers again; without it each notification would be handled twice.
void KZEventTracker::updateAnalyticsProjectFromAppSettings() {
    if (KZApplicationSettings::sharedInstance()->firstRunSequencePassed()) return;
    cleanupAnalytics();
    initAnalyticsFromAppSettings();
}

// The five values are written last, so an event's own property named "app", for instance, is
// replaced.
ValueDictionary KZEventTracker::propertiesWithSuperAndUserPropertiesFromProperties(
    const std::optional<ValueDictionary>& properties) const {
    ValueDictionary merged = properties.value_or(ValueDictionary{});
    merged["device_ID"] = Value(deviceID_);
    merged["device_type"] = Value(deviceType_);
    merged["device_class"] = Value(deviceClass_);
    merged["app"] = Value(appVersion_);
    merged["platform"] = Value(platform_);
    return merged;
}

void KZEventTracker::analyticsTrackEvent(const std::string& event, const std::optional<ValueDictionary>& properties) {
    ValueDictionary merged = propertiesWithSuperAndUserPropertiesFromProperties(properties);
    AnalyticsClientPtr client = analytics();
    if (!client) return;
    // The block holds the client that was current at the call, so an event already queued still
    // goes to that project after a change of token.
    environment_.analyticsQueue->async([client, event, merged = std::move(merged)] { client->track(event, merged); });
}

// Drops the oldest events until 99 or fewer remain, which leaves room for the one about to be
// cached: a full queue of 100 loses one and is full again afterwards.
void KZEventTracker::analyticsWillCacheEvent(AnalyticsClient&, std::deque<ValueDictionary>& queue) {
    while (queue.size() >= kMostEventsQueued) queue.pop_front();
}

// The oldest events are at the front: of 45 events the first 15 are erased. The size test keeps
// the subtraction from reaching before the start of a shorter list.
void KZEventTracker::analyticsWillArchiveEvents(AnalyticsClient&, std::vector<ValueDictionary>& events) {
    if (events.size() > kMostEventsArchived) events.erase(events.begin(), events.end() - kMostEventsArchived);
}

// Keeps at most one pass waiting, however often it is called: the flag is tested and set under one
// lock, so a return to the foreground does not start a second chain. Without a client the chain
// ends here, and the next client setup starts it again.
void KZEventTracker::analyticsScheduleFlush() {
    if (!analytics()) return;
    {
        std::lock_guard lock(analyticsFlushLock_);
        if (analyticsFlushScheduled_) return;
        analyticsFlushScheduled_ = true;
    }
    // The shared tracker lives as long as the process; a tracker of its own (tests) ends its passes when it goes.
    std::weak_ptr<KZEventTracker> self = std::static_pointer_cast<KZEventTracker>(shared_from_this());
    environment_.clock->dispatchAfter(kFlushIntervalSecs, environment_.analyticsQueue, [self] {
        if (auto tracker = self.lock()) tracker->analyticsFlushPass();
    });
}

// Sends if the app is not in the background, is online and has events queued, and reschedules in
// either case. As the next delay starts when this pass ends, a slow send pushes later passes back.
void KZEventTracker::analyticsFlushPass() {
    AnalyticsClientPtr client = analytics();
    if (client && UIApplication::sharedApplication()->applicationState() != UIApplicationState::Background &&
        environment_.internetReachability->currentReachabilityStatus() != NotReachable && client->queuedEventCount() > 0) {
        client->flush();
        // The client finishes its send through this thread's run loop; stop waiting when it has nothing to run.
        while (client->isFlushing()) {
            if (!NSRunLoop::currentRunLoop().runOnce(std::chrono::steady_clock::now() + std::chrono::seconds(2))) break;
        }
    }
    {
        std::lock_guard lock(analyticsFlushLock_);
        // Cleared only after the send, so a schedule request during it is ignored, and before the
        // call below, which would otherwise return early and end the chain.
        analyticsFlushScheduled_ = false;
    }
    analyticsScheduleFlush();
}

// ---- Storing and restoring ----

void KZEventTracker::markActionsForSerialization() {
    // Takes mutex_, which is not recursive, so callers must not hold it.
    std::lock_guard lock(mutex_);
    actionsChangedSinceLastSerialization_ = true;
}

namespace {

// The transfers of the stored item that a record names; none when the library does not hold it.
std::vector<std::shared_ptr<KZDeviceMediaTransfer>> transfersOfStoredItem(const std::string& mediaItemPID,
                                                                          const std::string& sourceDeviceID) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return {};
    NSErrorPtr error;
    auto found = library->executeQuery(*KZMediaQuery::queryForItemWithPersistentId(mediaItemPID, sourceDeviceID), &error);
    // No library, no result and an empty result all look the same to callers: no transfer, and so
    // an orphaned record.
    if (!found || found->empty()) return {};
    auto item = std::dynamic_pointer_cast<KZMediaItem>(found->front());
    return KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item);
}

}  // namespace

// The item alone is not enough, since one item can be on its way to several places; device type
// and identifier must both match. The upload bit is masked, so a type that carries further bits
// also counts.
std::shared_ptr<KZDeviceMediaTransfer> KZEventTracker::uploadTransferForSourceMediaItemPID(const std::string& mediaItemPID,
                                                                                          const std::string& sourceDeviceID,
                                                                                          unsigned destinationDeviceType,
                                                                                          const std::string& destinationDeviceID) {
    for (const auto& transfer : transfersOfStoredItem(mediaItemPID, sourceDeviceID)) {
        const auto& destination = transfer->destinationDevice();
        if ((transfer->type() & KZDeviceMediaTransferTypeUpload) &&
            static_cast<unsigned>(transfer->destinationDeviceType()) == destinationDeviceType && destination &&
            destination->identifier() == destinationDeviceID) {
            return transfer;
        }
    }
    return nullptr;
}

std::shared_ptr<KZDeviceMediaTransfer> KZEventTracker::downloadTransferForSourceMediaItemPID(const std::string& mediaItemPID,
                                                                                            const std::string& sourceDeviceID) {
    for (const auto& transfer : transfersOfStoredItem(mediaItemPID, sourceDeviceID)) {
        // Compared as a whole, unlike the upload test: a type with additional bits does not match.
        if (transfer->type() == KZDeviceMediaTransferTypeDownload) return transfer;
    }
    return nullptr;
}

// Removes the records whose transfer can no longer be found. The library query runs while the
// list's lock is held, so nothing called from the test may use this list.
void KZEventTracker::discardOrphanedUploadActions() {
    std::lock_guard lock(pendingUploadActions_.mutex_);
    std::erase_if(pendingUploadActions_.records_, [](const ActionRecord& record) {
        auto type = record.find(KZEventTrackerDestinationDeviceTypeKey);
        // A record without a device type is looked up with 0 and kept only if a transfer has that
        // type too.
        return !uploadTransferForSourceMediaItemPID(
            recordText(record, KZEventTrackerMediaItemPIDKey), recordText(record, KZEventTrackerSourceDeviceIDKey),
            type == record.end() ? 0 : static_cast<unsigned>(type->second.integerValue()),
            recordText(record, KZEventTrackerDestinationDeviceIDKey));
    });
}

void KZEventTracker::discardOrphanedDownloadActions() {
    std::lock_guard lock(pendingDownloadActions_.mutex_);
    std::erase_if(pendingDownloadActions_.records_, [](const ActionRecord& record) {
        return !downloadTransferForSourceMediaItemPID(recordText(record, KZEventTrackerMediaItemPIDKey),
                                                      recordText(record, KZEventTrackerSourceDeviceIDKey));
    });
}

// Holds mutex_ throughout, so a change marked meanwhile waits and sets the flag again after this
// store. With nothing marked it returns before any query or write.
void KZEventTracker::serializeActions() {
    std::lock_guard lock(mutex_);
    if (!actionsChangedSinceLastSerialization_) return;
    actionsChangedSinceLastSerialization_ = false;
    discardOrphanedUploadActions();
    // records() takes the list's lock itself; the discard call must have released it by now.
    const NSData uploads = archive(pendingUploadActions_.records());
    discardOrphanedDownloadActions();
    const NSData downloads = archive(pendingDownloadActions_.records());
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Starts from the stored dictionary, so entries under other keys survive the write.
    Value stored = defaults->dictionaryForKey(KZEventTrackerPersistentDataKey);
    ValueDictionary persistent = stored.isDictionary() ? *stored.asDictionary() : ValueDictionary{};
    persistent[kUploadsKey] = Value(uploads);
    persistent[kDownloadsKey] = Value(downloads);
    defaults->setObject(Value(std::move(persistent)), KZEventTrackerPersistentDataKey);
    defaults->synchronize();
}

// Runs from the constructor, when the lists are still empty, so assigning the records loses
// nothing.
void KZEventTracker::deserializeActions() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    Value stored = defaults->objectForKey(KZEventTrackerPersistentDataKey);
    if (!stored) return;
    // A value of another type cannot be read and is removed, so that the next launch does not meet
    // it again.
    if (!stored.isDictionary()) {
        defaults->removeObjectForKey(KZEventTrackerPersistentDataKey);
        defaults->synchronize();
        return;
    }
    bool restored = false;
    for (auto [key, list] : {std::pair{kUploadsKey, &pendingUploadActions_}, std::pair{kDownloadsKey, &pendingDownloadActions_}}) {
        auto records = unarchive(stored[key]);
        // Each list is restored by itself: unreadable uploads do not keep the downloads from
        // coming back.
        if (records.empty()) continue;
        std::lock_guard lock(list->mutex_);
        list->records_ = std::move(records);
        restored = true;
    }
    // The stored value stays until the next store replaces it; restored records are written again by
    // that store (after the orphan check), so a launch that ends without entering the background loses
    // nothing.
    if (restored) markActionsForSerialization();
}
