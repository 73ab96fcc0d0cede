#include "app/Device/KZTessolanWebVideoDevice.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/KZLocale.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

std::string settingOr(const char* key, const char* fallback) { return KZApplicationSettings::sharedInstance()->readStringForKey(key, fallback); }

// The host of "host" or "host:port", lower-cased.
std::string hostPart(const std::string& hostAndPort) {
    return lowercaseASCIIString(NSURL::URLWithString("http://" + hostAndPort + "/").host());
}

}  // namespace

KZTessolanWebVideoDevice::KZTessolanWebVideoDevice(std::string identifier)
    : KZDevice(std::move(identifier), KZDeviceType_Web, "KZTessolanWebVideoDevice", "YouTube"),
      groupNameToChannelNameMapping_{{KZMediaItemGroupNameDaily, "BestOfWeb"},
                                     {KZMediaItemGroupNameNewAndPopular, "Popular"},
                                     {KZMediaItemGroupNameEntertainment, "Entertainment"},
                                     {KZMediaItemGroupNameSports, "Sports"},
                                     {KZMediaItemGroupNameMusic, "Music"},
                                     {KZMediaItemGroupNameNewsAndPolitics, "News"}},
      operationQueue_(std::make_shared<NSOperationQueue>()),
      searchOperationQueue_(std::make_shared<NSOperationQueue>()) {
    operationQueue_->setName(KZDispatchQueueNameWithSuffix("KZWebDeviceCommon"));
    operationQueue_->setMaxConcurrentOperationCount(1);
    searchOperationQueue_->setName(KZDispatchQueueNameWithSuffix("KZWebDeviceSearch"));
    searchOperationQueue_->setMaxConcurrentOperationCount(1);
    const std::string serviceHost = hostPart(serviceHostnameString());
    const std::string shareHost = hostPart(settingOr(KZTessolanWebVideoDeviceShareHostKey, "tqm.me"));
    const std::string twitterHost = hostPart(settingOr(KZTessolanWebVideoDeviceTwitterShortHostKey, "t.co"));
    domainsToSkipShortening_ = {twitterHost, shareHost, serviceHost};
    webVideoDomains_ = {serviceHost, shareHost};
}

std::shared_ptr<KZTessolanWebVideoDevice> KZTessolanWebVideoDevice::create(ReachabilityPtr hostReachability) {
    auto device = std::make_shared<KZTessolanWebVideoDevice>();
    device->startObserving(std::move(hostReachability));
    return device;
}

KZTessolanWebVideoDevice::~KZTessolanWebVideoDevice() {
    stopObservingNotifications();
}

void KZTessolanWebVideoDevice::startObserving(ReachabilityPtr hostReachability) {
    webAPIReachability_ = hostReachability ? std::move(hostReachability)
                                           : Reachability::reachabilityWithHostName(hostPart(serviceHostnameString()));
    webAPIReachability_->startNotifier();
    updateStateBasedOnReachability();
    observing_ = true;
    std::weak_ptr<KZTessolanWebVideoDevice> weak = std::static_pointer_cast<KZTessolanWebVideoDevice>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, kNetworkReachabilityChangedNotification, Value(), [weak](const NSNotification& notification) {
        if (auto self = weak.lock()) self->reachabilityChanged(notification);
    });
    center.addObserver(this, KZCloudDeviceUserSignedInToCloudNotification, Value(), [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->cloudUserDidSignIn();
    });
    center.addObserver(this, KZCloudDeviceUserSignedOutFromCloudNotification, Value(), [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->cloudUserDidSignOut();
    });
}

void KZTessolanWebVideoDevice::stopObservingNotifications() {
    if (!observing_) return;
    observing_ = false;
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (webAPIReachability_) webAPIReachability_->stopNotifier();
}

std::string KZTessolanWebVideoDevice::serviceHostnameString() {
    return settingOr(KZTessolanWebVideoDeviceHostnameKey, "webvideo.tessolan.com");
}

std::string KZTessolanWebVideoDevice::serviceBaseURL() {
    return "http://" + serviceHostnameString() + "/api/";
}

std::string KZTessolanWebVideoDevice::channelsBaseURL() {
    return serviceBaseURL() + "channels/";
}

void KZTessolanWebVideoDevice::updateStateBasedOnReachability() {
    const bool reachable = webAPIReachability_ && webAPIReachability_->currentReachabilityStatus() != NotReachable;
    updateState(reachable ? KZDeviceState_Connected : KZDeviceState_Unreachable);
}

void KZTessolanWebVideoDevice::reachabilityChanged(const NSNotification& notification) {
    if (!webAPIReachability_ || notification.object.asObject() != webAPIReachability_) return;
    updateStateBasedOnReachability();
}

void KZTessolanWebVideoDevice::connectWithOptions(const ValueDictionary&, ConnectHandler) {
    updateStateBasedOnReachability();
}

void KZTessolanWebVideoDevice::disconnect() {
    if (state() == KZDeviceState_Connected) updateState(KZDeviceState_Unreachable);
}

void KZTessolanWebVideoDevice::updateState(int newState) {
    setState(newState);
    if (newState == KZDeviceState_Connected) {
        auto pending = std::move(pendingRefreshGroups_);
        pendingRefreshGroups_.clear();
        for (const auto& group : pending) retrieveAndReconcileItemsInGroup(group);
    }
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
        if (!self) return;
        if (self->bookmarkAPIStatus() == 0) self->startBookmarkPolling();
        else self->stopBookmarkPolling();
    });
}

Value KZTessolanWebVideoDevice::valueForProperty(const std::string& key) const {
    std::lock_guard lock(configsMutex_);
    auto found = deviceConfigs_.find(key);
    return found == deviceConfigs_.end() ? Value() : found->second;
}

void KZTessolanWebVideoDevice::setValue(const Value& value, const std::string& key) {
    std::lock_guard lock(configsMutex_);
    deviceConfigs_[key] = value;
}

void KZTessolanWebVideoDevice::beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int option) {
    if (!group) return;
    if (auto name = group->name()) beginRefreshGroupNamed(*name, option);
}

void KZTessolanWebVideoDevice::beginRefreshGroupNamed(const std::string& groupName, int options) {
    if (groupName.empty()) return;
    if (options == 0 && !refreshOfGroupNeeded(groupName)) return;
    if (state() == KZDeviceState_Connected) retrieveAndReconcileItemsInGroup(groupName);
    else pendingRefreshGroups_.insert(groupName);
}

bool KZTessolanWebVideoDevice::refreshOfGroupNeeded(const std::string& groupName) const {
    auto last = lastRefreshDateForGroup(groupName);
    if (!last) return true;
    const double age = NSDate::date().timeIntervalSinceDate(*last);
    if (groupName == KZMediaItemGroupNameBookmarked) return age > 3;
    return age >= 3600;
}

std::optional<NSDate> KZTessolanWebVideoDevice::lastRefreshDateForGroup(const std::string& groupName) const {
    Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(storageKeyForGroup(groupName));
    if (const NSDate* date = stored.asDate()) return *date;
    return std::nullopt;
}

std::string KZTessolanWebVideoDevice::storageKeyForGroup(const std::string& groupName) {
    return std::string(KZTessolanWebVideoDeviceRefreshTimestampKeyPrefix) + groupName;
}

std::string KZTessolanWebVideoDevice::groupPersistentIDForGroupName(const std::string& groupName) {
    return "PID" + groupName;
}

std::shared_ptr<KZMediaItemGroup> KZTessolanWebVideoDevice::createWebMediaItemGroupWithName(
    const std::string& name, const std::vector<std::shared_ptr<KZMediaItem>>& items) const {
    return KZMediaItemGroup::mediaItemGroupWithMediaItems(items, {{KZMediaItemGroupPropertyName, Value(name)},
                                                                  {KZMediaItemGroupPropertyDeviceID, Value(identifier())},
                                                                  {KZMediaItemGroupPropertyPersistentID, Value(groupPersistentIDForGroupName(name))}});
}

std::optional<std::string> KZTessolanWebVideoDevice::channelNameForGroup(const std::string& groupName) const {
    auto found = groupNameToChannelNameMapping_.find(groupName);
    if (found == groupNameToChannelNameMapping_.end()) return std::nullopt;
    return found->second;
}

NSURL KZTessolanWebVideoDevice::buildChannelURLFromGroupName(const std::string& groupName) const {
    if (groupName == KZMediaItemGroupNameBookmarked) return webServiceUserID() ? bookmarkAPIURL() : NSURL();
    auto channel = channelNameForGroup(groupName);
    if (!channel) return NSURL();
    std::string url = channelsBaseURL() + *channel + "/videos";
    const std::string market = KZLocale::sharedLocale()->localeIdentifier();
    if (!market.empty()) url = stringByAppendingEncodedURLParams({{"market", Value(market)}}, url);
    return NSURL::URLWithString(url);
}

bool KZTessolanWebVideoDevice::isRefreshing() const {
    return !groupsCurrentlyRefreshing_.empty();
}

namespace {

// A record's value, with JSON null counting as absent.
const Value* recordValue(const ValueDictionary& record, const char* key) {
    auto found = record.find(key);
    if (found == record.end() || found->second.isNull() || found->second.isNone()) return nullptr;
    return &found->second;
}

std::optional<NSDate> recordDate(const ValueDictionary& record, const char* key) {
    const Value* value = recordValue(record, key);
    if (!value || !value->isString()) return std::nullopt;
    return dateFromISO8601String(*value->asString());
}

}  // namespace

std::shared_ptr<KZMediaItem> KZTessolanWebVideoDevice::createKZMediaItemFromDictionary(const ValueDictionary& record,
                                                                                      const std::string& groupName) {
    const Value* hostURL = recordValue(record, "host_url");
    if (!hostURL) return nullptr;
    const std::string hostURLText = hostURL->stringValue();
    ValueDictionary properties{
        {KZMediaItemPropertyGlobalPersistentID, Value(hostURLText)},
        {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString(hostURLText))},
        {KZMediaItemPropertyMediaType, Value(0x2000)},
        {KZMediaItemPropertyDeviceID, Value(identifier())},
    };
    const Value* title = recordValue(record, "title");
    properties[KZMediaItemPropertyTitle] = Value(title ? title->stringValue() : std::string());
    if (const Value* thumbnail = recordValue(record, "thumbnail_url"))
        properties[KZMediaItemPropertyArtworkURL] = Value(NSURL::URLWithString(thumbnail->stringValue()));
    const Value* entryID = recordValue(record, "id");
    std::string persistentID;
    if (const Value* hostID = recordValue(record, "host_id"))
        persistentID = "webv://" + hostID->stringValue() + "/" + groupName + "/" + (entryID ? entryID->stringValue() : std::string());
    else
        persistentID = entryID ? entryID->stringValue() : hostURLText;
    properties[KZMediaItemPropertyPersistentID] = Value(persistentID);
    if (groupName == KZMediaItemGroupNameDaily) {
        if (auto created = recordDate(record, "created_at")) properties[KZMediaItemPropertyReleaseDate] = Value(*created);
        if (auto published = recordDate(record, "published_on")) {
            properties[KZMediaItemPropertyLibraryInsertionDate] =
                Value(NSDate::dateWithTimeIntervalSince1970(published->timeIntervalSince1970() + dailyVideosTimeOffset_));
            dailyVideosTimeOffset_ -= 1;
        }
    } else if (auto created = recordDate(record, "created_at")) {
        properties[KZMediaItemPropertyLibraryInsertionDate] = Value(*created);
    }
    if (!groupName.empty())
        properties[KZMediaItemPropertyGroupIDs] = Value(ValueArray{Value(groupPersistentIDForGroupName(groupName))});
    return KZMediaItem::mediaItemWithProperties(properties);
}
