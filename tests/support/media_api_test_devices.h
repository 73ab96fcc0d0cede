#pragma once

// Devices of the media-API client tests: a cloud device on a loopback peer's port under
// "cloud.localhost", registered as the device manager's cloud device with a signed-in user for the
// life of the object, and hub devices; all on a fixed clock.

#include <memory>
#include <string>

#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZUser.h"
#include "platform/foundation/ns_date.h"
#include "tests/support/registered_test_devices.h"

class TestCloudDevice : public KZCloudDevice {
public:
    TestCloudDevice(std::string baseHostAndPort, int environment)
        : KZCloudDevice("KZCloudDevice-test"), base_(std::move(baseHostAndPort)), environment_(environment) {}
    std::string baseHostAndPort() const override { return base_; }
    int cloudEnvironment() const override { return environment_; }
    // The designators' default path, as the artwork path.
    std::optional<std::string> resolvableArtworkPathWithArtworkDesignators(const ValueDictionary& designators) override {
        auto found = designators.find(KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath);
        if (found == designators.end()) return std::nullopt;
        return "/" + found->second.stringValue();
    }

private:
    std::string base_;
    int environment_;
};

// A fixed phone clock: 17 Dec 2026 12:00:00 GMT.
inline NSDate mediaAPITestClockDate() {
    return NSDate::dateWithTimeIntervalSince1970(1797508800.0);
}

// A desktop-server user or phone at a host and port, on the fixed clock, with the parent given.
class TestHubDevice : public KZHubDevice {
public:
    TestHubDevice(std::string identifier, unsigned type, std::string hostAndPort) : KZHubDevice(std::move(identifier), type) {
        setHostAndPort(std::move(hostAndPort));
        setClock([] { return mediaAPITestClockDate(); });
    }
    std::shared_ptr<KZHubDevice> parentHubDevice() const override { return parent; }
    std::shared_ptr<KZHubDevice> parent;
};

class RegisteredTestCloud {
public:
    RegisteredTestCloud(const std::string& baseHostAndPort, int environment, const std::string& guid,
                        const std::string& token)
        : cloud(std::make_shared<TestCloudDevice>(baseHostAndPort, environment)) {
        cloud->setClock([] { return mediaAPITestClockDate(); });
        if (!guid.empty()) {
            auto user = std::make_shared<KZUser>(guid);
            user->setToken(token);
            cloud->setCurrentUser(user);
        }
        registerTestDevice(KZDeviceManager::deviceManager(), cloud);
    }
    ~RegisteredTestCloud() { unregisterTestDevice(KZDeviceManager::deviceManager(), cloud->identifier()); }
    RegisteredTestCloud(const RegisteredTestCloud&) = delete;
    RegisteredTestCloud& operator=(const RegisteredTestCloud&) = delete;

    std::shared_ptr<TestCloudDevice> cloud;
};
