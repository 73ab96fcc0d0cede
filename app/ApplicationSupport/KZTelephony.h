#pragma once

#include <memory>
#include <mutex>

#include "platform/network/ct_telephony_network_info.h"

// Radio access technology numbers.
enum KZRadioAccessTechnology {
    KZRadioAccessTechnologyNone = 0,
    KZRadioAccessTechnologyLTE = 3,
    KZRadioAccessTechnologyCDMA1x = 4,
    KZRadioAccessTechnologyEdge = 5,
    KZRadioAccessTechnologyGPRS = 6,
    KZRadioAccessTechnologyCDMAEVDORev0 = 9,
    KZRadioAccessTechnologyCDMAEVDORevA = 10,
    KZRadioAccessTechnologyCDMAEVDORevB = 11,
    KZRadioAccessTechnologyHSDPA = 12,
    KZRadioAccessTechnologyHSUPA = 15,
    KZRadioAccessTechnologyeHRPD = 19,
    KZRadioAccessTechnologyWCDMA = 20,
};

// The cellular radio the device uses. Callable from any thread.
class KZTelephony : public NSObject {
public:
    // Created at launch.
    static std::shared_ptr<KZTelephony> sharedTelephony();
    KZTelephony() : telephonyInfo_(std::make_shared<CTTelephonyNetworkInfo>()) {}

    // 0 on a system below 7, for no radio and for a technology outside the table.
    int currentRadioAccessTechnology() const;

    std::shared_ptr<CTTelephonyNetworkInfo> telephonyInfo() const;
    void setTelephonyInfo(std::shared_ptr<CTTelephonyNetworkInfo> info);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<CTTelephonyNetworkInfo> telephonyInfo_;
};
