// Address connects of the media-server discovery: cloud-reported and reverse-connect addresses,
// verification of a known device's new address and manual connects of new addresses, each status
// check on a thread of its own with a cancel flag.

#include <cstddef>
#include <thread>

#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaServerDevice.h"
#include "app/Device/KZMediaServerDeviceDiscoveryService.h"
#include "app/Device/KZMobileDevice.h"
#include "app/Device/KZPCMasterDevice.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_url_connection.h"

namespace {

constexpr int kVerificationAttempts = 5;
constexpr int kManualConnectAttempts = 3;
constexpr double kConnectStatusTimeout = 2;
// A status answer names one peer and its few libraries; a longer one is no status answer.
constexpr std::size_t kStatusAnswerCeiling = 1u << 20;
const char* const kWebAPISuffix = "/webapi";

std::shared_ptr<KZUser> connectCloudUser() {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return cloud ? cloud->currentUser() : nullptr;
}

bool connectEndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One synchronous status GET; the answer's status and body, 0 without an answer.
struct StatusAnswer {
    int status = 0;
    NSData body;
    NSErrorPtr error;
    NSURL url;
};

StatusAnswer sendStatusRequest(const std::string& address) {
    StatusAnswer answer;
    answer.url = NSURL::URLWithString("http://" + address + "/status");
    if (!answer.url) return answer;
    NSMutableURLRequest request(answer.url, NSURLRequestUseProtocolCachePolicy, kConnectStatusTimeout);
    NSHTTPURLResponsePtr response;
    answer.body = NSURLConnection::sendSynchronousRequest(request, &response, &answer.error, kStatusAnswerCeiling);
    answer.status = response ? response->statusCode() : 0;
    return answer;
}

// A status answer that proves the peer at the address is the device.
bool statusNamesDevice(const StatusAnswer& answer, const std::string& deviceID) {
    if (answer.error || answer.status != 200 || answer.body.empty()) return false;
    NSErrorPtr parseError;
    const Value status = NSJSONSerialization::JSONObjectWithData(answer.body, &parseError);
    return !parseError && status.isDictionary() && status["instance_id"].stringValue() == deviceID;
}

}  // namespace

void KZMediaServerDeviceDiscoveryService::reverseConnectToDeviceWithAddress(const std::optional<std::string>& address,
                                                                            const std::optional<std::string>& deviceID) {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf, address, deviceID] {
        // A caller is not trusted with a known device's address: a move goes through verification.
        if (auto self = weakSelf.lock()) self->internalConnectMediaServerDeviceWithAddress(address, deviceID, ReverseConnect, false);
    });
}

void KZMediaServerDeviceDiscoveryService::analyzeCloudReportedDevices(const std::vector<std::shared_ptr<KZUserDevice>>& devices) {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf, devices] {
        auto self = weakSelf.lock();
        if (!self || devices.empty()) return;
        self->stopOngoingManualConnects();
        for (const auto& device : devices) {
            if (!device) continue;
            const std::string& agent = device->userAgent();
            const bool hub = agent.empty() || agent.find("kz_home_hub") != std::string::npos;
            for (const auto& interface : device->interfaces()) {
                self->internalConnectMediaServerDeviceWithAddress(hub ? interface + kWebAPISuffix : interface,
                                                                  device->identifier(), CloudConnect, false);
            }
        }
    });
}

void KZMediaServerDeviceDiscoveryService::internalConnectMediaServerDeviceWithAddress(const std::optional<std::string>& address,
                                                                                     const std::optional<std::string>& deviceID,
                                                                                     int connectType, bool isAddressPreverified) {
    std::string host = address.value_or("");
    if (connectEndsWith(host, kWebAPISuffix)) host.erase(host.size() - std::string(kWebAPISuffix).size());
    auto known = deviceID && !deviceID->empty() ? deviceByDeviceID(*deviceID) : nullptr;
    auto atAddress = host.empty() ? nullptr : deviceByIPAddressAndPort(host);
    if (known) {
        if (known->hostAndPort() == host) return connectDevice(known);
        if (atAddress) return connectDevice(atAddress);
        // An address without a port says nowhere to reach the device: it keeps its own.
        const bool usable = !host.empty() && host.find(':') != std::string::npos;
        if (!usable) return connectDevice(known);
        if (isAddressPreverified) {
            DispatchQueue::main()->async([known, host] { known->setHostAndPort(host); });
            return connectDevice(known);
        }
        if (!manualConnectThreadsByStatusURL_.count(host)) kickoffPreverificationOnDedicatedThread(host, *deviceID);
        return;
    }
    if (atAddress) return connectDevice(atAddress);
    (void)connectType;
    if (address && !address->empty() && !manualConnectThreadsByStatusURL_.count(*address)) {
        kickoffManualConnectOnDedicatedThread(*address);
    }
}

void KZMediaServerDeviceDiscoveryService::connectDevice(const std::shared_ptr<KZMediaServerDevice>& device) {
    DispatchQueue::main()->async([device] {
        if (device->state() != KZDeviceState_Connected) {
            device->setCurrentUser(connectCloudUser());
            device->connectWithOptions({}, nullptr);
        }
    });
    postConnect(device, false);
}

void KZMediaServerDeviceDiscoveryService::postConnect(const std::shared_ptr<KZMediaServerDevice>& device, bool report) {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    DispatchQueue::main()->async([weakSelf, device, report] {
        if (device->type() == KZDeviceType_Mobile) device->setCurrentUser(connectCloudUser());
        auto self = weakSelf.lock();
        if (report && self) self->reportDiscoveredDevice(device);
    });
}

std::size_t KZMediaServerDeviceDiscoveryService::runningStatusChecks() const {
    return manualConnectThreadsByStatusURL_.size();
}

void KZMediaServerDeviceDiscoveryService::stopOngoingManualConnects() {
    for (auto& [address, check] : manualConnectThreadsByStatusURL_) *check.cancelled = true;
    manualConnectThreadsByStatusURL_.clear();
}

void KZMediaServerDeviceDiscoveryService::removeStatusCheck(const std::string& address,
                                                            const std::shared_ptr<std::atomic<bool>>& cancelled) {
    auto found = manualConnectThreadsByStatusURL_.find(address);
    if (found != manualConnectThreadsByStatusURL_.end() && found->second.cancelled == cancelled) {
        manualConnectThreadsByStatusURL_.erase(found);
    }
}

void KZMediaServerDeviceDiscoveryService::kickoffPreverificationOnDedicatedThread(const std::string& address,
                                                                                  const std::string& deviceID) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    manualConnectThreadsByStatusURL_[address] = {cancelled};
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    DispatchQueuePtr queue = deviceDiscoveryQueue_;
    // A verification runs its attempts to the end even when asked to cancel: it only moves a device
    // that is already listed.
    std::thread([weakSelf, queue, address, deviceID, cancelled] {
        bool verified = false;
        for (int attempt = 0; attempt < kVerificationAttempts && !verified; ++attempt) {
            verified = statusNamesDevice(sendStatusRequest(address), deviceID);
        }
        queue->async([weakSelf, address, deviceID, cancelled, verified] {
            auto self = weakSelf.lock();
            if (!self) return;
            self->removeStatusCheck(address, cancelled);
            if (verified) self->internalConnectMediaServerDeviceWithAddress(address, deviceID, VerifiedAddress, true);
        });
    }).detach();
}

void KZMediaServerDeviceDiscoveryService::kickoffManualConnectOnDedicatedThread(const std::string& address) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    manualConnectThreadsByStatusURL_[address] = {cancelled};
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    DispatchQueuePtr queue = deviceDiscoveryQueue_;
    std::thread([weakSelf, queue, address, cancelled] {
        std::optional<Value> status;
        std::string deviceAddress;
        for (int attempt = 0; attempt < kManualConnectAttempts && !*cancelled; ++attempt) {
            const StatusAnswer answer = sendStatusRequest(address);
            if (*cancelled) break;
            if (answer.error || answer.status != 200 || answer.body.empty()) continue;
            NSErrorPtr parseError;
            Value parsed = NSJSONSerialization::JSONObjectWithData(answer.body, &parseError);
            if (parseError || !parsed.isDictionary()) continue;
            status = std::move(parsed);
            deviceAddress = answer.url.host() + ":" + std::to_string(answer.url.port().value_or(80));
            break;
        }
        queue->async([weakSelf, address, cancelled, status, deviceAddress] {
            auto self = weakSelf.lock();
            if (!self) return;
            self->removeStatusCheck(address, cancelled);
            if (!status || *cancelled) return;
            if (auto listed = self->deviceByDeviceID((*status)["instance_id"].stringValue())) {
                self->postConnect(listed, false);
                return;
            }
            auto device = createDeviceFromStatusDictionary(*status, deviceAddress);
            if (!device) return;
            self->addDevice(device);
            self->postConnect(device, true);
        });
    }).detach();
}

std::shared_ptr<KZMediaServerDevice> KZMediaServerDeviceDiscoveryService::createDeviceFromStatusDictionary(const Value& status,
                                                                                                        const std::string& address) {
    auto device = status["instance_type"].stringValue() == "mobile" ? createMobileDeviceFromStatusDictionary(status, address)
                                                                    : createPCDeviceFromStatusDictionary(status, address);
    if (device) {
        device->setValue(Value(true), KZDeviceAllowAutoconnectProperty);
        device->setValue(Value(true), KZDeviceEnabledProperty);
    }
    return device;
}

std::shared_ptr<KZMediaServerDevice> KZMediaServerDeviceDiscoveryService::createMobileDeviceFromStatusDictionary(
    const Value& status, const std::string& address) {
    return KZMediaServerDevice::make<KZMobileDevice>(address, status["instance_name"].stringValue(),
                                                     status["instance_id"].stringValue(), status["instance_model"].stringValue());
}

std::shared_ptr<KZMediaServerDevice> KZMediaServerDeviceDiscoveryService::createPCDeviceFromStatusDictionary(
    const Value& status, const std::string& address) {
    std::string identifier = status["instance_id"].stringValue();
    if (identifier.empty()) identifier = status["instance_name"].stringValue();
    return KZMediaServerDevice::make<KZPCMasterDevice>(address, status["instance_name"].stringValue(), identifier);
}
