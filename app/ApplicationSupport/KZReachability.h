#pragma once

#include <string>

#include "platform/network/reachability.h"

// The two shared reachability monitors and tests derived from them. Callable from any thread.
class KZReachability {
public:
    // The route to the internet, created on first use.
    static ReachabilityPtr internetReachability();
    // The local Wi-Fi network, created on first use.
    static ReachabilityPtr wifiReachability();
    // Puts other monitors in their place (tests); null ones are made afresh on next use.
    static void setSharedMonitors(ReachabilityPtr internet, ReachabilityPtr wifi);
    static bool internetAvailable();
    static bool wifiAvailable();
    // True when a is Wi-Fi (1); when a is cellular (2), unless b is Wi-Fi; false otherwise.
    static bool isNetworkStatus(int a, int b);
    // A one-line text for logs and reports, from the shared internet monitor or the one given.
    static std::string currentInternetConnectivityDescription();
    static std::string currentInternetConnectivityDescription(const Reachability& internet);
};

// "NotReachable", "ReachableViaWiFi", "ReachableViaWWAN".
std::string currentReachabilityStatusAsString(const Reachability& reachability);
// Reachable via cellular on a model that supports LTE.
bool currentReachabilityStatusHasLTE(const Reachability& reachability);
