/*
 * Keeps one monitor for the internet and one for the local WiFi, and turns their status into
 * yes-or-no answers and texts. Each monitor is created on first request unless one was installed
 * before, and a single mutex guards both. The functions that take a monitor leave the shared ones
 * alone, so they work with any status source.
 */
#include "app/ApplicationSupport/KZReachability.h"

#include <mutex>

#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "platform/uikit/ui_device.h"

namespace {
// The shared monitors live until the process ends and are never destroyed: their notifiers may run
// while static objects go away at exit.
std::mutex& sharedMonitorsMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
ReachabilityPtr& installedInternetMonitor() {
    static auto* monitor = new ReachabilityPtr;
    return *monitor;
}
ReachabilityPtr& installedWiFiMonitor() {
    static auto* monitor = new ReachabilityPtr;
    return *monitor;
}
}  // namespace

ReachabilityPtr KZReachability::internetReachability() {
    std::lock_guard lock(sharedMonitorsMutex());
    // Check and creation happen under the same lock, so two threads asking at once get the same
    // monitor.
    if (!installedInternetMonitor()) installedInternetMonitor() = Reachability::reachabilityForInternetConnection();
    return installedInternetMonitor();
}

ReachabilityPtr KZReachability::wifiReachability() {
    std::lock_guard lock(sharedMonitorsMutex());
    if (!installedWiFiMonitor()) installedWiFiMonitor() = Reachability::reachabilityForLocalWiFi();
    return installedWiFiMonitor();
}

// Replaces both under one lock. A null pointer clears its place, and the next request creates the
// standard monitor again.
void KZReachability::setSharedMonitors(ReachabilityPtr internet, ReachabilityPtr wifi) {
    std::lock_guard lock(sharedMonitorsMutex());
    installedInternetMonitor() = std::move(internet);
    installedWiFiMonitor() = std::move(wifi);
}

bool KZReachability::internetAvailable() {
    // The getter has released the lock by the time the status is read, so a slow reading does not
    // hold up other callers.
    return internetReachability()->currentReachabilityStatus() != NotReachable;
}

bool KZReachability::wifiAvailable() {
    return wifiReachability()->currentReachabilityStatus() == ReachableViaWiFi;
}

bool KZReachability::isNetworkStatus(int a, int b) {
    if (a == ReachableViaWiFi) return true;
    // WWAN is preferred to WWAN and to no connection, but not to WiFi.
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
    // Reached only by a value outside the three named ones.
    return "Unknown network status";
}

bool currentReachabilityStatusHasLTE(const Reachability& reachability) {
    // Tells what the device model can do on a WWAN connection, not which radio technology is in
    // use. On WiFi the answer is false without looking at the model.
    return reachability.currentReachabilityStatus() == ReachableViaWWAN &&
           deviceInfo(*UIDevice::currentDevice())->capabilityLTE();
}
