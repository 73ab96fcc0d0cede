#pragma once

// The cellular radio, as telephony reports it. A desktop has no radio: the current technology is
// empty unless a test sets one.

#include <mutex>
#include <string>

#include "platform/foundation/ns_object.h"

inline const char* const CTRadioAccessTechnologyGPRS = "CTRadioAccessTechnologyGPRS";
inline const char* const CTRadioAccessTechnologyEdge = "CTRadioAccessTechnologyEdge";
inline const char* const CTRadioAccessTechnologyWCDMA = "CTRadioAccessTechnologyWCDMA";
inline const char* const CTRadioAccessTechnologyHSDPA = "CTRadioAccessTechnologyHSDPA";
inline const char* const CTRadioAccessTechnologyHSUPA = "CTRadioAccessTechnologyHSUPA";
inline const char* const CTRadioAccessTechnologyCDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline const char* const CTRadioAccessTechnologyCDMAEVDORev0 = "CTRadioAccessTechnologyCDMAEVDORev0";
inline const char* const CTRadioAccessTechnologyCDMAEVDORevA = "CTRadioAccessTechnologyCDMAEVDORevA";
inline const char* const CTRadioAccessTechnologyCDMAEVDORevB = "CTRadioAccessTechnologyCDMAEVDORevB";
inline const char* const CTRadioAccessTechnologyeHRPD = "CTRadioAccessTechnologyeHRPD";
inline const char* const CTRadioAccessTechnologyLTE = "CTRadioAccessTechnologyLTE";

class CTTelephonyNetworkInfo : public NSObject {
public:
    // One of the constants above, or "" when there is no radio.
    std::string currentRadioAccessTechnology() const {
        std::lock_guard lock(mutex_);
        return technology_;
    }
    void setCurrentRadioAccessTechnology(std::string technology) {
        std::lock_guard lock(mutex_);
        technology_ = std::move(technology);
    }

private:
    mutable std::mutex mutex_;
    std::string technology_;
};
