#include "app/Device/KZPCMasterDevice.h"

#include <algorithm>
#include <set>

#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZPCDevice.h"
#include "platform/dispatch/queue.h"

namespace {

constexpr double kUserListPollInterval = 20;

std::string strippedBasePath(std::string path) {
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

KZPCMasterDevice::KZPCMasterDevice(std::string serverURL, std::string name, std::string identifier)
    : KZMediaServerDevice(std::move(serverURL), "webapi", std::move(name), std::move(identifier), "kz-media",
                          KZDeviceType_PCMaster) {}

std::shared_ptr<KZPCMasterDevice> KZPCMasterDevice::initWithServerURL(std::string serverURL, std::string name,
                                                                     std::string identifier) {
    return make<KZPCMasterDevice>(std::move(serverURL), std::move(name), std::move(identifier));
}

void KZPCMasterDevice::setHostAndPort(std::optional<std::string> hostAndPort) {
    const auto previous = this->hostAndPort();
    if (previous && hostAndPort && *previous != *hostAndPort) disconnect();
    KZMediaServerDevice::setHostAndPort(hostAndPort);
    for (const auto& user : userDevices_) user->setHostAndPort(hostAndPort);
}

void KZPCMasterDevice::disconnect() {
    KZMediaServerDevice::disconnect();
    disconnectUserDevices();
}

void KZPCMasterDevice::disconnectUserDevices() {
    for (const auto& user : userDevices_) user->disconnect();
    userDevices_.clear();
}

void KZPCMasterDevice::executeServicePingWithDelayInSeconds(double delay) {
    std::weak_ptr<KZPCMasterDevice> weakSelf = std::static_pointer_cast<KZPCMasterDevice>(self());
    dispatchAfter(delay, [weakSelf] {
        if (auto device = weakSelf.lock()) device->pollUsers();
    });
}

void KZPCMasterDevice::pollUsers() {
    if (!hubService()) return;
    std::weak_ptr<KZPCMasterDevice> weakSelf = std::static_pointer_cast<KZPCMasterDevice>(self());
    hubService()->pingUsers([weakSelf](const Value& users, const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, users, error] {
            auto device = weakSelf.lock();
            if (!device) return;
            if (error) return device->onServicePingFailed(error);
            if (device->isConnecting() || device->state() != KZDeviceState_Connected) device->onServicePingSucceeded();
            device->checkPCUsers(users);
            device->scheduleStatusPoll();
        });
    });
}

void KZPCMasterDevice::checkPCUsers(const Value& users) {
    auto remaining = userDevices_;
    std::set<std::string> listedThisPass;
    auto master = std::static_pointer_cast<KZPCMasterDevice>(self());
    const std::string host = hostAndPort().value_or("");
    static const ValueArray none;
    const ValueArray* entries = users.asArray();
    for (const Value& entry : entries ? *entries : none) {
        std::string basePath, identifier, name;
        const bool single = entry.isString();
        if (single) {
            basePath = *entry.asString();
            identifier = host;
            name = bonjourServiceName();
        } else if (entry.isDictionary()) {
            basePath = entry["base_url"].stringValue();
            identifier = entry["instance_id"].stringValue();
            name = entry["instance_name"].stringValue();
        } else {
            continue;
        }
        auto match = std::find_if(remaining.begin(), remaining.end(), [&](const std::shared_ptr<KZPCDevice>& user) {
            if (single && user->hostAndPort().value_or("") == host) return true;
            return user->identifier() == identifier;
        });
        // The same user listed twice keeps one library: two devices of one identifier would mirror
        // different folders into the same device's items.
        if (!listedThisPass.insert(identifier).second) continue;
        if (match != remaining.end()) {
            remaining.erase(match);
            continue;
        }
        auto user = KZPCDevice::initWithServerURL(host, name, identifier, strippedBasePath(basePath));
        user->setParentDevice(master);
        userDevices_.push_back(user);
        KZDeviceManager::deviceManager()->deviceDiscoveryServiceDidDiscoverDevice(nullptr, user);
    }
    for (const auto& gone : remaining) {
        gone->disconnect();
        userDevices_.erase(std::remove(userDevices_.begin(), userDevices_.end(), gone), userDevices_.end());
    }
}

void KZPCMasterDevice::updateState(int newState) {
    if (newState != state()) {
        setState(newState);
        beginAutotransitionIfPossible();
    }
    if (newState == KZDeviceState_Connected) {
        startPollingStatus();
    } else {
        stopPollingStatus();
    }
}

void KZPCMasterDevice::startPollingStatus() {
    if (isPollingStatus_) return;
    isPollingStatus_ = true;
    scheduleStatusPoll();
}

void KZPCMasterDevice::scheduleStatusPoll() {
    // One poll waits at a time: connecting and the answer both ask for the next one.
    if (!isPollingStatus_ || statusPollScheduled_) return;
    statusPollScheduled_ = true;
    std::weak_ptr<KZPCMasterDevice> weakSelf = std::static_pointer_cast<KZPCMasterDevice>(self());
    dispatchAfter(kUserListPollInterval, [weakSelf] {
        auto device = weakSelf.lock();
        if (!device) return;
        device->statusPollScheduled_ = false;
        if (device->isPollingStatus_) device->pollUsers();
    });
}

void KZPCMasterDevice::applicationDidBecomeActive(const NSNotification&) {
    if (state() == KZDeviceState_Connected) scheduleStatusPoll();
}
