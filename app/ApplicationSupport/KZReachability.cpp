#include "app/ApplicationSupport/KZReachability.h"

#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "platform/uikit/ui_device.h"

// The shared monitors live until the process ends and are never destroyed: their notifiers may run
// while static objects go away at exit.
ReachabilityPtr KZReachability::internetReachability() {
    static const auto* monitor = new ReachabilityPtr(Reachability::reachabilityForInternetConnection());
    return *monitor;
}

ReachabilityPtr KZReachability::wifiReachability() {
    static const auto* monitor = new ReachabilityPtr(Reachability::reachabilityForLocalWiFi());
    return *monitor;
}

bool KZReachability::internetAvailable() {
    return internetReachability()->currentReachabilityStatus() != NotReachable;
}

bool KZReachability::wifiAvailable() {
    return wifiReachability()->currentReachabilityStatus() == ReachableViaWiFi;
}

bool KZReachability::isNetworkStatus(int a, int b) {
    if (a == ReachableViaWiFi) return true;
    if (a == ReachableViaWWAN) return b != ReachableViaWiFi;
    return false;
}

std::string KZReachability::currentInternetConnectivityDescription() {
    return currentInternetConnectivityDescription(*internetReachability());
}

std::string KZReachability::currentInternetConnectivityDescription(const Reachability& internet) {
    switch (internet.currentReachabilityStatus()) {
    case ReachableViaWiFi:
        return "WiFi <== ReachableViaWiFi";
    case ReachableViaWWAN:
        return std::string(currentReachabilityStatusHasLTE(internet) ? "4G/LTE" : "3G") +
               " <== ReachableViaWWAN + Model: " + platform(*UIDevice::currentDevice());
    default:
        return "NA <== NotReachable";
    }
}

std::string currentReachabilityStatusAsString(const Reachability& reachability) {
    switch (reachability.currentReachabilityStatus()) {
    case NotReachable:
        return "NotReachable";
    case ReachableViaWiFi:
        return "ReachableViaWiFi";
    case ReachableViaWWAN:
        return "ReachableViaWWAN";
    }
    return "Unknown network status";
}

bool currentReachabilityStatusHasLTE(const Reachability& reachability) {
    return reachability.currentReachabilityStatus() == ReachableViaWWAN &&
           deviceInfo(*UIDevice::currentDevice())->capabilityLTE();
}
