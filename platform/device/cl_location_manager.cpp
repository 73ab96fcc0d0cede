#include "platform/device/cl_location_manager.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

std::mutex managersMutex;
std::vector<CLLocationManager*>& managers() {
    static std::vector<CLLocationManager*> all;
    return all;
}

}  // namespace

CLAuthorizationStatus CLLocationManager::authorizationStatus() {
    auto value = NSUserDefaults::standardUserDefaults()->integerForKey(CLAuthorizationStatusKey);
    if (value < kCLAuthorizationStatusNotDetermined || value > kCLAuthorizationStatusAuthorized) {
        return kCLAuthorizationStatusNotDetermined;
    }
    return static_cast<CLAuthorizationStatus>(value);
}

bool CLLocationManager::significantLocationChangeMonitoringAvailable() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    Value v = defaults->objectForKey(CLSignificantChangeAvailableKey);
    return v ? defaults->boolForKey(CLSignificantChangeAvailableKey) : true;
}

void CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus status) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(status, CLAuthorizationStatusKey);
    defaults->synchronize();
    std::vector<CLLocationManager*> updating;
    {
        std::lock_guard lock(managersMutex);
        for (auto* m : managers()) {
            if (m->updating_) updating.push_back(m);
        }
    }
    for (auto* m : updating) {
        m->tellStatus(status);
        if (status == kCLAuthorizationStatusDenied || status == kCLAuthorizationStatusRestricted) m->tellDenied();
    }
}

CLLocationManager::CLLocationManager() {
    std::lock_guard lock(managersMutex);
    managers().push_back(this);
}

CLLocationManager::~CLLocationManager() {
    std::lock_guard lock(managersMutex);
    auto& all = managers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void CLLocationManager::tellStatus(CLAuthorizationStatus status) {
    std::weak_ptr<NSObject> self = weak_from_this();
    DispatchQueue::main()->async([self, status] {
        auto me = std::static_pointer_cast<CLLocationManager>(self.lock());
        if (!me) return;
        if (auto delegate = me->delegate_.lock()) delegate->locationManagerDidChangeAuthorizationStatus(*me, status);
    });
}

void CLLocationManager::tellDenied() {
    std::weak_ptr<NSObject> self = weak_from_this();
    DispatchQueue::main()->async([self] {
        auto me = std::static_pointer_cast<CLLocationManager>(self.lock());
        if (!me) return;
        auto error = NSError::errorWithDomain(kCLErrorDomain, kCLErrorDenied);
        if (auto delegate = me->delegate_.lock()) delegate->locationManagerDidFailWithError(*me, error);
    });
}

void CLLocationManager::startUpdatingLocation() {
    if (updating_) return;
    updating_ = true;
    switch (authorizationStatus()) {
    case kCLAuthorizationStatusNotDetermined: {
        auto defaults = NSUserDefaults::standardUserDefaults();
        Value answer = defaults->objectForKey(CLAuthorizationAnswerKey);
        auto status = answer ? static_cast<CLAuthorizationStatus>(
                                   std::clamp<std::int64_t>(answer.integerValue(), kCLAuthorizationStatusRestricted,
                                                            kCLAuthorizationStatusAuthorized))
                             : kCLAuthorizationStatusAuthorized;
        DispatchQueue::main()->async([status] { setAuthorizationStatus(status); });
        break;
    }
    case kCLAuthorizationStatusDenied:
    case kCLAuthorizationStatusRestricted:
        tellDenied();
        break;
    case kCLAuthorizationStatusAuthorized:
        break;
    }
}

void CLLocationManager::stopUpdatingLocation() {
    updating_ = false;
}

void CLLocationManager::startMonitoringSignificantLocationChanges() {
    if (significantLocationChangeMonitoringAvailable()) monitoringSignificantChanges_ = true;
}

void CLLocationManager::stopMonitoringSignificantLocationChanges() {
    monitoringSignificantChanges_ = false;
}

void CLLocationManager::deliverLocation(const CLLocation& location) {
    std::vector<std::shared_ptr<CLLocationManager>> receivers;
    {
        std::lock_guard lock(managersMutex);
        for (auto* m : managers()) {
            if (!m->updating_ && !m->monitoringSignificantChanges_) continue;
            if (auto me = std::static_pointer_cast<CLLocationManager>(m->weak_from_this().lock())) receivers.push_back(me);
        }
    }
    for (auto& m : receivers) m->tellLocations({location});
}

void CLLocationManager::tellLocations(const std::vector<CLLocation>& locations) {
    std::weak_ptr<NSObject> self = weak_from_this();
    DispatchQueue::main()->async([self, locations] {
        auto me = std::static_pointer_cast<CLLocationManager>(self.lock());
        if (!me) return;
        if (auto delegate = me->delegate_.lock()) delegate->locationManagerDidUpdateLocations(*me, locations);
    });
}
