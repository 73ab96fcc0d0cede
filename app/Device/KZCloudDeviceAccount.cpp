// The signed-in account and this phone as a member of it: the share duration policy, account changes,
// the account's status and provisioning, this phone's registration, the publication of its hub
// interface and the account's other devices as the cloud reports them.

#include <algorithm>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudDeviceSupport.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZUserDevice.h"
#include "app/HubServer/KZHubServer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_device.h"

using namespace cloud_device_support;

namespace {
const char* const kCameraSource = "ios_camera";
constexpr float kUnlimitedRecordedDuration = 99999.0f;
constexpr float kDefaultGeneralLimitMinutes = 10.0f;
constexpr std::uint32_t kHubInterfaceAttempts = 4;
// The publication's mark while it runs without a background task (the app is active, so none is given).
const char* const kPublicationWithoutTask = "KZCloudDevice.hubInterfacePublication";

ValueDictionary storedSharePolicy() {
    Value stored = NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudSharePolicyMaxDurationKey);
    const auto* policy = stored.asDictionary();
    return policy ? *policy : ValueDictionary{};
}

// A limit of the policy against a duration in minutes; the limit goes to the out-value when numeric.
bool withinLimit(const Value& limit, double minutes, float* durationLimit) {
    if (limit == Value(KZCloudSharePolicyMaxDurationUnlimited)) return true;
    if (!limit.isNumber() || limit.isBool()) return false;
    if (durationLimit) *durationLimit = static_cast<float>(limit.doubleValue());
    return minutes < limit.doubleValue();
}

double modificationTime(const Value& stamp) {
    if (const auto* date = stamp.asDate()) return date->timeIntervalSince1970();
    return stamp.doubleValue();
}
}  // namespace

// ---- Share duration policy ----

void KZCloudDevice::updateSharePolicy(const Value& policy) {
    const auto* entries = policy["policy"].asArray();
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (entry.isDictionary() && entry["name"] == Value("share_duration")) updateShareDurationPolicy(entry);
    }
}

void KZCloudDevice::updateShareDurationPolicy(const Value& entry) {
    ValueDictionary policy = storedSharePolicy();
    if (const auto* conditions = entry["conditions"].asArray()) {
        for (const auto& condition : *conditions) {
            const auto source = nonEmptyString(condition["source"]);
            const Value& duration = condition["max_duration"];
            std::optional<float> limit;
            if (duration.isNumber() && !duration.isBool()) limit = static_cast<float>(duration.doubleValue() / 1000.0 / 60.0);
            if (source && limit) {
                policy[*source] = Value(*limit);
            } else if (source) {
                policy[*source] = Value(KZCloudSharePolicyMaxDurationUnlimited);
            } else if (limit) {
                policy[KZCloudSharePolicyMaxDurationDefaultGeneralValueKey] = Value(*limit);
            }
        }
    }
    auto settings = KZApplicationSettings::sharedInstance();
    const Value& camera = policy.count(kCameraSource) ? policy.at(kCameraSource) : Value();
    const float recorded = camera == Value(KZCloudSharePolicyMaxDurationUnlimited) ? kUnlimitedRecordedDuration
                                                                                     : static_cast<float>(camera.doubleValue());
    const auto general = policy.find(KZCloudSharePolicyMaxDurationDefaultGeneralValueKey);
    settings->writeFloat(recorded, "maxSharableRecordedVideoDuration", true);
    settings->writeFloat(general == policy.end() ? 0.0f : static_cast<float>(general->second.doubleValue()),
                         "maxSharableGeneralVideoDuration", true);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(policy), KZCloudSharePolicyMaxDurationKey);
    defaults->synchronize();
}

bool KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(const std::shared_ptr<KZMediaItem>& item,
                                                                   float* durationLimit) {
    if (!item) return false;
    ValueDictionary policy = storedSharePolicy();
    auto settings = KZApplicationSettings::sharedInstance();
    const float general = settings->readFloatForKey("maxSharableGeneralVideoDuration");
    const float recorded = settings->readFloatForKey("maxSharableRecordedVideoDuration");
    policy[KZCloudSharePolicyMaxDurationDefaultGeneralValueKey] = Value(general != 0 ? general : kDefaultGeneralLimitMinutes);
    policy[kCameraSource] = recorded != 0 ? Value(recorded) : Value(KZCloudSharePolicyMaxDurationUnlimited);
    const double minutes = item->playbackDuration() / 60.0;
    if (auto source = item->mediaSource(); source && policy.count(*source)) {
        return withinLimit(policy.at(*source), minutes, durationLimit);
    }
    return withinLimit(policy.at(KZCloudSharePolicyMaxDurationDefaultGeneralValueKey), minutes, durationLimit);
}

// ---- Account changes ----

void KZCloudDevice::updateUserAccountInfo(const ValueDictionary& properties, ErrorHandler handler) {
    static const std::pair<const char*, const char*> fields[] = {
        {KZCloudDeviceUserPropertyKeyEmail, "email"},
        {KZCloudDeviceUserPropertyKeyUsername, "username"},
        {KZCloudDeviceUserPropertyKeyFirstName, "first_name"},
        {KZCloudDeviceUserPropertyKeyLastName, "last_name"},
    };
    ValueDictionary mapped;
    for (const auto& [key, field] : fields) {
        auto value = properties.find(key);
        if (value != properties.end() && value->second && !value->second.isNull()) mapped[field] = value->second;
    }
    auto client = mediaAPIClient();
    if (!client) return DispatchQueue::main()->async([handler] {
        if (handler) handler(operationError("No cloud client."));
    });
    client->updateUserAccountInfo(mapped, [handler](const NSErrorPtr& error) {
        if (handler) handler(error);
    });
}

void KZCloudDevice::resetPasswordWithNewPassword(const std::string& newPassword, ErrorHandler handler) {
    auto client = mediaAPIClient();
    if (!client) return DispatchQueue::main()->async([handler] {
        if (handler) handler(operationError("No cloud client."));
    });
    client->resetPasswordWithNewPassword(newPassword, [handler](const NSErrorPtr& error) {
        if (handler) handler(error);
    });
}

void KZCloudDevice::resetPasswordWithNewPassword(const std::string& newPassword, const std::string& oldPassword,
                                                 ErrorHandler handler) {
    auto client = mediaAPIClient();
    if (!client) return DispatchQueue::main()->async([handler] {
        if (handler) handler(operationError("No cloud client."));
    });
    client->resetPasswordWithNewPassword(newPassword, oldPassword, [handler](const NSErrorPtr& error) {
        if (handler) handler(error);
    });
}

void KZCloudDevice::deleteCurrentUser(ErrorHandler handler) {
    auto client = mediaAPIClient();
    if (!client) return DispatchQueue::main()->async([handler] {
        if (handler) handler(operationError("No cloud client."));
    });
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->deleteCurrentUser([weakSelf, handler](const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, handler, error] {
            if (!error) {
                if (auto device = weakSelf.lock()) device->disconnect();
            }
            if (handler) handler(error);
        });
    });
}

// ---- Status and provisioning ----

void KZCloudDevice::checkCurrentUserStatus(CurrentUserHandler handler) {
    auto client = mediaAPIClient();
    if (!client) return DispatchQueue::main()->async([this, handler] {
        if (handler) handler(currentUser(), operationError("No cloud client."));
    });
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->checkUserStatusWithCompletion([weakSelf, handler](const std::shared_ptr<KZHubUser>& answer, const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, handler, answer, error] {
            auto device = weakSelf.lock();
            if (!device) return;
            auto current = device->currentUser();
            if (answer && current) {
                auto updated = std::make_shared<KZUser>(*current);
                updated->setStatus(answer->status());
                if (!answer->token().empty()) {
                    updated->setToken(answer->token());
                    updated->setTokenExpirationDate(answer->tokenExpirationDate());
                }
                if (!error) {
                    if (answer->status() == KZUserStatusActive) {
                        device->setCurrentUser(updated);
                        device->onUserAuthenticationCompleted(answer, nullptr);
                    } else {
                        device->setCurrentUser(updated);
                        device->updateUserStateWithForceRefresh(false, nullptr);
                    }
                } else {
                    device->setCurrentUser(updated);
                }
            }
            if (handler) handler(device->currentUser(), error);
        });
    });
}

void KZCloudDevice::provisionCurrentUser(ConnectHandler handler) {
    storeConnectHandler(std::move(handler));
    auto client = mediaAPIClient();
    if (!client) return respondToConnectCompletionHandlerIfNeededWithError(operationError("No cloud client."));
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->provisionUserWithCompletion([weakSelf](const std::shared_ptr<KZHubUser>& user, const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, user, error] {
            auto device = weakSelf.lock();
            if (!device) return;
            if (error || !user) {
                return device->respondToConnectCompletionHandlerIfNeededWithError(
                    error ? error : operationError("No user in the provisioning answer."));
            }
            if (user->status() == KZUserStatusActive) return device->onUserAuthenticationCompleted(user, nullptr);
            device->setCurrentUser(user);
            device->updateUserStateWithForceRefresh(false, nullptr);
        });
    });
}

// ---- This phone as a device of the account ----

void KZCloudDevice::addCurrentDeviceWithCompletionHandler(ErrorHandler handler) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto client = mediaAPIClient();
    if (defaults->boolForKey(KZCloudDeviceCurrentDeviceRegisteredKey) || !client) {
        DispatchQueue::main()->async([handler, client] {
            if (handler) handler(client ? nullptr : operationError("No cloud client."));
        });
        return;
    }
    client->addDevice(KZUniqueIdentifier::deviceIdentifierForVendor(), KZHubServer::deviceName(),
                      platform(*UIDevice::currentDevice()), [handler](const NSErrorPtr& error) {
                          DispatchQueue::main()->async([handler, error] {
                              if (!error) {
                                  auto defaults = NSUserDefaults::standardUserDefaults();
                                  defaults->setBool(true, KZCloudDeviceCurrentDeviceRegisteredKey);
                                  defaults->synchronize();
                              }
                              // 409: registered already, which is what was asked; the flag stays unset.
                              const bool registered = !error || error->code() == 409;
                              if (handler) handler(registered ? nullptr : error);
                          });
                      });
}

void KZCloudDevice::updateCurrentDeviceWithCompletionHandler(InterfaceHandler handler) {
    auto client = mediaAPIClient();
    if (!currentUser() || !client) {
        DispatchQueue::main()->async([handler] {
            if (handler) handler(NSError::errorWithDomain("", 0, {{NSLocalizedDescriptionKey, Value(std::string())}}), std::nullopt);
        });
        return;
    }
    std::optional<std::string> interface;
    auto server = KZHubServer::sharedServer();
    if (server && server->isRunning()) {
        const std::string address = currentIPAddressProvider_ ? currentIPAddressProvider_() : KZNetUtils::currentIPAddress();
        interface = address + ":" + std::to_string(static_cast<unsigned>(server->listeningPort()));
    }
    client->updateDevice(KZUniqueIdentifier::deviceIdentifierForVendor(), interface, [handler, interface](const NSErrorPtr& error) {
        DispatchQueue::main()->async([handler, interface, error] {
            if (handler) handler(error, interface);
        });
    });
}

void KZCloudDevice::onDeviceHubInterfaceChanged(const NSNotification&) {
    analyzeCloudReportedDevices(latestDevicesList_);
    beginBackgroundTaskToUpdateDeviceHubInterface();
}

void KZCloudDevice::beginBackgroundTaskToUpdateDeviceHubInterface() {
    if (deviceHubInterfaceUpdateBgTaskID_ != KZBackgroundTaskInvalid) return;
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    deviceHubInterfaceUpdateBgTaskID_ = KZBackgroundTaskManager::sharedManager()->beginBackgroundTaskWithExpirationHandler([weakSelf] {
        DispatchQueue::main()->async([weakSelf] {
            if (auto device = weakSelf.lock()) device->deviceHubInterfaceUpdateBgTaskID_ = KZBackgroundTaskInvalid;
        });
    });
    // Still one publication at a time while the app is active and no task was given.
    if (deviceHubInterfaceUpdateBgTaskID_ == KZBackgroundTaskInvalid) deviceHubInterfaceUpdateBgTaskID_ = kPublicationWithoutTask;
    deviceHubInterfaceUpdateRetriesExecuted_ = 0;
    updateDeviceHubInterfaceToCloud();
}

void KZCloudDevice::updateDeviceHubInterfaceToCloud() {
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    updateCurrentDeviceWithCompletionHandler([weakSelf](const NSErrorPtr& error, const std::optional<std::string>&) {
        auto device = weakSelf.lock();
        if (!device) return;
        if (!error) return device->endBackgroundTaskToUpdateDeviceHubInterface();
        if (++device->deviceHubInterfaceUpdateRetriesExecuted_ < kHubInterfaceAttempts) return device->updateDeviceHubInterfaceToCloud();
        device->endBackgroundTaskToUpdateDeviceHubInterface();
    });
}

void KZCloudDevice::endBackgroundTaskToUpdateDeviceHubInterface() {
    deviceHubInterfaceUpdateRetriesExecuted_ = 0;
    if (deviceHubInterfaceUpdateBgTaskID_ != KZBackgroundTaskInvalid && deviceHubInterfaceUpdateBgTaskID_ != kPublicationWithoutTask) {
        KZBackgroundTaskManager::sharedManager()->endBackgroundTask(deviceHubInterfaceUpdateBgTaskID_);
    }
    deviceHubInterfaceUpdateBgTaskID_ = KZBackgroundTaskInvalid;
}

std::vector<std::shared_ptr<KZUserDevice>> KZCloudDevice::cloudReportedDevicesToAnalyze(
    const std::vector<std::shared_ptr<KZUserDevice>>& devices, const std::string& ownIdentifier) {
    auto sorted = devices;
    sorted.erase(std::remove(sorted.begin(), sorted.end(), nullptr), sorted.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return modificationTime(a->modDate()) > modificationTime(b->modDate());
    });
    std::vector<std::shared_ptr<KZUserDevice>> kept;
    for (const auto& device : sorted) {
        if (device->identifier() != ownIdentifier && !device->interfaces().empty()) kept.push_back(device);
    }
    return kept;
}

void KZCloudDevice::analyzeCloudReportedDevices(const std::optional<std::vector<std::shared_ptr<KZUserDevice>>>& devices) {
    if (!devices) return;
    KZDeviceManager::deviceManager()->analyzeCloudReportedDevices(
        cloudReportedDevicesToAnalyze(*devices, KZUniqueIdentifier::deviceIdentifierForVendor()));
}
