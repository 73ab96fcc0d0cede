// The cloud device's construction, host, stored user, storage figures, token renewal and status-poller
// delegate.

#include <cmath>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudDeviceSupport.h"
#include "app/Device/KZCloudPolicyFetcher.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZUserDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/protected_credential_store.h"
#include "platform/network/reachability.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"

using namespace cloud_device_support;

namespace {

const char* const kUsedStorageKey = "kz.clouddevice.usedstorage.key";
const char* const kMaxStorageKey = "kz.clouddevice.maxstorage.key";
const char* const kAssetDomainsKey = "kz.cloud.assetDomains";

std::shared_ptr<KZApplicationSettings> settings() { return KZApplicationSettings::sharedInstance(); }

// A signed 64-bit figure of the status answer; negative counts as 0; none when absent or no number.
std::optional<std::uint64_t> storageFigure(const Value& value) {
    if (!value.isNumber() || value.isBool()) return std::nullopt;
    const std::int64_t figure = value.integerValue();
    return figure < 0 ? 0 : static_cast<std::uint64_t>(figure);
}

ValueDictionary alertKeys(const char* title, const char* button, const char* message) {
    return {{"title", title}, {"buttonTitle", button}, {"message", message}};
}

ValueDictionary buildValidationMessages() {
    const char* const registerTitle = "CLOUD_CREATE_ACCOUNT_MISSING_ENTRIES_TITLE";
    const char* const registerButton = "CLOUD_CREATE_ACCOUNT_MISSING_ENTRIES_DISMISS_BUTTON_TITLE";
    const char* const loginTitle = "CLOUD_SIGN_IN_MISSING_ENTRIES_TITLE";
    const char* const loginButton = "CLOUD_SIGN_IN_MISSING_ENTRIES_DISMISS_BUTTON_TITLE";
    ValueDictionary registration{
        {"1", alertKeys(registerTitle, registerButton, "CLOUD_CREATE_ACCOUNT_EMAIL_EMPTY_MESSAGE")},
        {"2", alertKeys("CLOUD_CREATE_ACCOUNT_EMAIL_INCORRECT_FORMAT_TITLE",
                        "CLOUD_CREATE_ACCOUNT_EMAIL_INCORRECT_FORMAT_DISMISS_BUTTON_TITLE",
                        "CLOUD_CREATE_ACCOUNT_EMAIL_INCORRECT_FORMAT_MESSAGE")},
        {"3", alertKeys(registerTitle, registerButton, "CLOUD_CREATE_ACCOUNT_PASSWORD_EMPTY_MESSAGE")},
        {"4", alertKeys(registerTitle, registerButton, "CLOUD_CREATE_ACCOUNT_FIRST_NAME_EMPTY_MESSAGE")},
        {"5", alertKeys(registerTitle, registerButton, "CLOUD_CREATE_ACCOUNT_LAST_NAME_EMPTY_MESSAGE")},
    };
    ValueDictionary login{
        {"1", alertKeys(loginTitle, loginButton, "CLOUD_SIGN_IN_EMAIL_EMPTY_MESSAGE")},
        {"2", alertKeys("CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_TITLE",
                        "CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_DISMISS_BUTTON_TITLE",
                        "CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_MESSAGE")},
        {"3", alertKeys(loginTitle, loginButton, "CLOUD_SIGN_IN_PASSWORD_EMPTY_MESSAGE")},
    };
    return {{KZDeviceConnectActionRegister, registration}, {KZDeviceConnectActionLogin, login}};
}

// The service's asset domains: the deployment setting (an array of texts), each lower-cased.
std::set<std::string> assetDomainsFromSettings() {
    std::set<std::string> domains;
    Value configured = NSUserDefaults::standardUserDefaults()->objectForKey(kAssetDomainsKey);
    if (!configured.isArray()) configured = NSBundle::mainBundle().objectForInfoDictionaryKey(kAssetDomainsKey);
    if (const auto* list = configured.asArray()) {
        for (const auto& entry : *list) {
            if (const auto* text = entry.asString()) {
                std::string lower = *text;
                for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                domains.insert(lower);
            }
        }
    }
    return domains;
}

std::shared_ptr<KZUser> userFromArchive(const Value& archive) {
    Value values = archive;
    if (const auto* data = archive.asData()) values = NSPropertyListSerialization::propertyListWithData(*data);
    const auto* dictionary = values.asDictionary();
    if (!dictionary) return nullptr;
    auto user = KZUser::initWithCoder(NSCoder(*dictionary));
    return user && !user->guid().empty() ? user : nullptr;
}

}  // namespace

KZCloudDevice::~KZCloudDevice() {
    isConnecting_ = false;
    NSNotificationCenter::defaultCenter().removeObserver(this);
    unregisterForLibraryChangedNotification();
}

std::shared_ptr<KZCloudDevice> KZCloudDevice::self() {
    return std::static_pointer_cast<KZCloudDevice>(shared_from_this());
}

void KZCloudDevice::setUp() {
    madeByInit_ = true;
    registerForLibraryChangedNotification();
    updateHostAndPortFromAppSettingsInternal();
    const std::string entryPoint = NSBundle::mainBundle().objectForInfoDictionaryKey("cloud.api.version").stringValue();
    auto client = KZMediaAPIClient::initWithDevice(self(), entryPoint, isAuthEnabled());
    setMediaAPIClient(client);
    mediaAPIPoller_ = KZMediaAPIPoller::pollerWithMediaAPIClient(client, self());
    mediaAPIPoller_->setDelegate(std::weak_ptr<KZMediaAPIPollerDelegate>(self()));
    policyFetcher_ = KZCloudPolicyFetcher::initWithMediaApiClient(client);
    auto defaults = NSUserDefaults::standardUserDefaults();
    usedStorage_ = static_cast<std::uint64_t>(std::max(0.0, defaults->doubleForKey(kUsedStorageKey)));
    maxStorage_ = static_cast<std::uint64_t>(std::max(0.0, defaults->doubleForKey(kMaxStorageKey)));
    setUpPendingStores();
    restoreCurrentUser();
    if (currentUser()) {
        std::weak_ptr<KZCloudDevice> weakSelf = self();
        DispatchQueue::main()->async([weakSelf] {
            if (auto device = weakSelf.lock()) {
                device->extendCurrentUserTokenIfNeeded();
                device->updateStorageOfferingPlans();
            }
        });
    }
    deviceConfigs_.clear();
    observe(kNetworkReachabilityChangedNotification, &KZCloudDevice::reachabilityChanged);
    observe(UIApplicationDidBecomeActiveNotification, &KZCloudDevice::applicationDidBecomeActive);
    observe(UIApplicationWillResignActiveNotification, &KZCloudDevice::applicationWillResignActive);
    observe(KZDeviceHubInterfaceChangedNotification, &KZCloudDevice::onDeviceHubInterfaceChanged);
    // Nobody knows the device yet: its first state needs no announcement.
    setInitialState(KZDeviceState_Unreachable);
    updateState(KZDeviceState_Unreachable);
    observe(KZDeviceMediaTransferStateDidChangeNotification, &KZCloudDevice::transferStateChangedNotificationReceived);
    cloudAssetURLDomains_ = assetDomainsFromSettings();
}

ValueDictionary KZCloudDevice::defaultValidationMessages() { return buildValidationMessages(); }

void KZCloudDevice::observe(const char* name, void (KZCloudDevice::*handler)(const NSNotification&)) {
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    NSNotificationCenter::defaultCenter().addObserver(this, name, Value(), [weakSelf, handler](const NSNotification& note) {
        if (auto device = weakSelf.lock()) ((*device).*handler)(note);
    });
}

void KZCloudDevice::tearDown() {
    isConnecting_ = false;
    pingTimer_.reset();
    if (mediaAPIPoller_) mediaAPIPoller_->stopPolling();
    NSNotificationCenter::defaultCenter().removeObserver(this);
    unregisterForLibraryChangedNotification();
    mediaAPIPoller_.reset();
    policyFetcher_.reset();
    setMediaAPIClient(nullptr);
}

void KZCloudDevice::setMediaLibrary(std::shared_ptr<KZMediaLibrary> library) {
    mediaLibrary_ = std::move(library);
}

std::shared_ptr<KZMediaLibrary> KZCloudDevice::mediaLibrary() const {
    return mediaLibrary_ ? mediaLibrary_ : KZMediaLibrary::sharedMediaLibrary();
}

// ---- Host and environment ----

void KZCloudDevice::updateHostAndPortFromAppSettingsInternal() {
    baseHostAndPort_ = settings()->readStringForKey(KZCloudEnvironmentKey).value_or("");
    setHostAndPort("media." + baseHostAndPort_);
    NSLog("CLOUD_ENV: %s", baseHostAndPort_.c_str());
}

void KZCloudDevice::updateHostAndPortFromAppSettings() {
    if (settings()->firstRunSequencePassed() || currentUser()) return;
    updateHostAndPortFromAppSettingsInternal();
    updateState(KZDeviceState_Unreachable);
}

std::string KZCloudDevice::baseHostAndPort() const {
    if (madeByInit_) return baseHostAndPort_;
    return hostAndPort().value_or("");
}

// ---- Stored user ----

void KZCloudDevice::restoreCurrentUser() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const Value leftInDefaults = defaults->objectForKey(KZCloudDeviceCurrentUserKey);
    if (leftInDefaults) {
        // An archive of an earlier version moves into the protected store (written there first, so an
        // interrupted move is done again at the next start); defaults keep no copy.
        auto user = userFromArchive(leftInDefaults);
        if (user) setCurrentUser(user);
        defaults->removeObjectForKey(KZCloudDeviceCurrentUserKey);
        defaults->synchronize();
        if (user) return;
    }
    NSErrorPtr error;
    auto archive = ProtectedCredentialStore::dataForServiceAndAccount(KZCloudDeviceCredentialService,
                                                                      KZCloudDeviceCurrentUserKey, &error);
    if (error) NSLog("The stored cloud user cannot be read: %s", error->localizedDescription().c_str());
    if (archive) KZDevice::setCurrentUser(userFromArchive(Value(*archive)));
}

void KZCloudDevice::storeCurrentUser(const std::shared_ptr<KZUser>& user) {
    NSErrorPtr error;
    bool stored = true;
    if (user) {
        NSCoder coder;
        user->encodeWithCoder(coder);
        NSData archive = NSPropertyListSerialization::dataWithPropertyList(
            Value(coder.values()), NSPropertyListSerialization::Format::Binary, &error);
        stored = !archive.empty() && ProtectedCredentialStore::setDataForServiceAndAccount(
                                         archive, KZCloudDeviceCredentialService, KZCloudDeviceCurrentUserKey, &error);
    } else {
        stored = ProtectedCredentialStore::removeDataForServiceAndAccount(KZCloudDeviceCredentialService,
                                                                          KZCloudDeviceCurrentUserKey, &error);
    }
    if (!stored) NSLog("The cloud user cannot be stored: %s", error ? error->localizedDescription().c_str() : "");
}

void KZCloudDevice::setCurrentUser(std::shared_ptr<KZUser> user) {
    KZDevice::setCurrentUser(user);
    if (madeByInit_) storeCurrentUser(user);
}

// ---- Storage figures ----

std::uint64_t KZCloudDevice::maxStorage() const {
    return maxStorage_;
}

std::uint64_t KZCloudDevice::usedStorage() const {
    if (settings()->readBoolForKey("forceCloudStorageDepleted")) return maxStorage_;
    if (settings()->readBoolForKey("forceCloudStorageUsed86Percent")) {
        return static_cast<std::uint64_t>(static_cast<double>(maxStorage_) * 0.86);
    }
    return usedStorage_;
}

void KZCloudDevice::applyStatusStorageFigures(const Value& status) {
    // A figure the answer leaves out stays as it was.
    const std::uint64_t used = storageFigure(status["used_storage"]).value_or(usedStorage_);
    const std::uint64_t allocated = storageFigure(status["allocated_storage"]).value_or(maxStorage_);
    if (used == usedStorage_ && allocated == maxStorage_) return;
    usedStorage_ = used;
    maxStorage_ = allocated;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setDouble(static_cast<double>(used), kUsedStorageKey);
    defaults->setDouble(static_cast<double>(allocated), kMaxStorageKey);
    defaults->synchronize();
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    DispatchQueue::main()->async([weakSelf, used, allocated] {
        if (auto device = weakSelf.lock()) {
            NSNotificationCenter::defaultCenter().postNotificationName(
                KZCloudDeviceStorageStatsDidChangeNotification, Value(device),
                {{"maxStorage", Value(static_cast<unsigned long long>(allocated))},
                 {"usedStorage", Value(static_cast<unsigned long long>(used))}});
        }
    });
}

// ---- Quality-of-service report ----

NSURL KZCloudDevice::reportQosURLForMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    // The report names the item's cloud copy; an item with none has nothing to report on.
    const auto copy = cloudItemFromPotentiallyVirtualItem(item);
    const auto guid = copy ? nonEmptyString(copy->persistentId()) : std::nullopt;
    const auto base = KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZQoSReportInfoDictionaryKey);
    if (!guid || !base) return NSURL();
    const double position = item->valueForProperty(KZMediaItemPropertyLastPlayedPosition).doubleValue();
    const auto milliseconds = [](double seconds) { return std::to_string(static_cast<long long>(std::floor(seconds * 1000.0))); };
    ValueDictionary parameters{
        {"report_type", "media_qos"},
        {"service_type", "cloud"},
        {"media_guid", *guid},
        {"pos", milliseconds(position)},
        {"add_date", milliseconds(NSDate::date().timeIntervalSince1970())},
        {"ua", platform(*UIDevice::currentDevice())},
        {"cid", KZAuthHelper::clientId()},
    };
    return NSURL::URLWithString(stringByAppendingEncodedURLParams(parameters, *base));
}

// ---- Token renewal ----

void KZCloudDevice::extendCurrentUserTokenIfNeeded() {
    auto user = currentUser();
    if (!user || user->token().empty() || !user->tokenAcquisitionDate() || !user->tokenExpirationDate()) return;
    const NSDate acquired = *user->tokenAcquisitionDate();
    const NSDate renewal = acquired.dateByAddingTimeInterval(user->tokenExpirationDate()->timeIntervalSinceDate(acquired) / 2);
    if (renewal < phoneNow()) sendRequestToExtendTokenForUserGUID(user->guid(), 3);
}

void KZCloudDevice::sendRequestToExtendTokenForUserGUID(const std::string& guid, int retryAttempts) {
    auto client = mediaAPIClient();
    if (!client) return;
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->renewTokenForCurrentUserWithCompletionHandler(
        [weakSelf, guid, retryAttempts](const std::optional<std::string>& token, const std::optional<NSDate>& expiry,
                                        const NSErrorPtr& error) {
            DispatchQueue::main()->async([weakSelf, guid, retryAttempts, token, expiry, error] {
                auto device = weakSelf.lock();
                if (!device) return;
                auto user = device->currentUser();
                // An answer for a user who signed out, or was replaced, changes nothing.
                if (!user || user->guid() != guid) return;
                if (error || !token) {
                    if (retryAttempts > 0) device->sendRequestToExtendTokenForUserGUID(guid, retryAttempts - 1);
                    return;
                }
                auto renewed = std::make_shared<KZUser>(*user);
                renewed->setToken(*token);
                renewed->setTokenAcquisitionDate(device->phoneNow());
                renewed->setTokenExpirationDate(expiry);
                device->setCurrentUser(renewed);
            });
        });
}

// ---- Status poller delegate ----

bool KZCloudDevice::shouldFetchSharePolicy() const {
    return policyFetcher_ && policyFetcher_->shouldFetchSharePolicy();
}

void KZCloudDevice::mediaAPIPollerWillPollMediaInfoStatus(KZMediaAPIPoller&) {
    if (!shouldFetchSharePolicy()) return;
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    policyFetcher_->fetchSharePolicyWithCompletion([weakSelf](const Value& policy, const NSErrorPtr& error) {
        if (error) return;
        DispatchQueue::main()->async([weakSelf, policy] {
            if (auto device = weakSelf.lock()) device->updateSharePolicy(policy);
        });
    });
    updateStorageOfferingPlans();
}

void KZCloudDevice::mediaAPIPollerStatusRetrievalSuccessWithDictionary(KZMediaAPIPoller& poller, const Value& status) {
    if (const auto* date = status["Date"].asString()) setDeviceDateFromRFC1123String(*date);
    auto client = mediaAPIClient();
    if (client) client->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(Value());
    if (poller.isPollingMediaInfoStatus()) decideContentRefreshForStatus(status);
    applyStatusStorageFigures(status);
    refreshDevicesListIfChanged(status);
}

void KZCloudDevice::refreshDevicesListIfChanged(const Value& status) {
    if (!settings()->readBoolForKey("isCloudDiscoveryEnabled")) return;
    const Value& stamp = status["devices_mod_date"];
    if (latestDevicesModDate_ && stamp.integerValue() == latestDevicesModDate_.integerValue()) return;
    auto client = mediaAPIClient();
    if (!client) return;
    latestDevicesModDate_ = stamp;
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->fetchCurrentDevicesWithCompletionHandler(
        [weakSelf](const std::optional<std::vector<std::shared_ptr<KZUserDevice>>>& devices, const NSErrorPtr& error) {
            DispatchQueue::main()->async([weakSelf, devices, error] {
                auto device = weakSelf.lock();
                if (!device) return;
                if (error || !devices) {
                    // Forgotten, so the next status answer fetches the list again.
                    device->latestDevicesModDate_ = Value();
                    device->latestDevicesList_.reset();
                    return;
                }
                device->latestDevicesList_ = devices;
                device->timestampWhenLatestDeviceListWasLastAnalyzed_.reset();
                if (!devices->empty()) {
                    device->analyzeCloudReportedDevices(devices);
                    device->timestampWhenLatestDeviceListWasLastAnalyzed_ = device->phoneNow();
                }
            });
        });
}

void KZCloudDevice::mediaAPIPollerStatusRetrievalFailureWithError(KZMediaAPIPoller&, const NSErrorPtr& error) {
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    DispatchQueue::main()->async([weakSelf, error] {
        auto device = weakSelf.lock();
        if (!device || !error) return;
        if (isServiceRejectionCode(error->code()) && device->state() == KZDeviceState_Connected) {
            device->disconnect();
            device->beginAutotransitionIfPossible();
            device->reportServerSignOutAndEnsureMainQueue();
        }
    });
}

void KZCloudDevice::executeUserDrivenCloudConnectIfNeeded() {
    if (latestDevicesList_) {
        analyzeCloudReportedDevices(latestDevicesList_);
    } else if (!timestampWhenLatestDeviceListWasLastAnalyzed_ ||
               phoneNow().timeIntervalSinceDate(*timestampWhenLatestDeviceListWasLastAnalyzed_) > 6) {
        KZDeviceManager::deviceManager()->analyzeCloudReportedDevices({});
    } else {
        return;
    }
    timestampWhenLatestDeviceListWasLastAnalyzed_ = phoneNow();
}

// ---- Properties ----

Value KZCloudDevice::valueForProperty(const std::string& key) const {
    auto found = deviceConfigs_.find(key);
    return found == deviceConfigs_.end() ? Value() : found->second;
}

void KZCloudDevice::setValue(const Value& value, const std::string& key) {
    const Value before = valueForProperty(key);
    deviceConfigs_[key] = value;
    if (!(before == value)) onConfigurationPropertyChanged(key, value);
}

// ---- Storage offerings ----

Value KZCloudDevice::referralStorageAmount() const {
    std::lock_guard lock(figuresMutex_);
    return referralStorageAmount_;
}

void KZCloudDevice::updateStorageOfferingPlans() {
    auto client = mediaAPIClient();
    if (!client) return;
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->fetchStorageOfferingPlans([weakSelf](const Value& offerings, const NSErrorPtr& error) {
        auto device = weakSelf.lock();
        const auto* list = offerings.asArray();
        if (!device || error || !list) return;
        for (const auto& offering : *list) {
            if (!offering.isDictionary()) continue;
            const Value& amount = offering["allowed_storage"];
            if (offering["code"] != Value("referral") || !amount) continue;
            {
                std::lock_guard lock(device->figuresMutex_);
                if (device->referralStorageAmount_ == amount) return;
                device->referralStorageAmount_ = amount;
            }
            DispatchQueue::main()->async([weakSelf] {
                if (auto cloud = weakSelf.lock()) {
                    NSNotificationCenter::defaultCenter().postNotificationName(
                        KZCloudDeviceRefferalStorageAmountDidChangeNotification, Value(cloud));
                }
            });
            return;
        }
    });
}
