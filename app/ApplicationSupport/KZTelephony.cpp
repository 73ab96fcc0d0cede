#include "app/ApplicationSupport/KZTelephony.h"

#include <map>
#include <string>

#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

const std::map<std::string, int>& radioTable() {
    static const std::map<std::string, int> table = {
        {CTRadioAccessTechnologyLTE, KZRadioAccessTechnologyLTE},
        {CTRadioAccessTechnologyCDMA1x, KZRadioAccessTechnologyCDMA1x},
        {CTRadioAccessTechnologyEdge, KZRadioAccessTechnologyEdge},
        {CTRadioAccessTechnologyGPRS, KZRadioAccessTechnologyGPRS},
        {CTRadioAccessTechnologyCDMAEVDORev0, KZRadioAccessTechnologyCDMAEVDORev0},
        {CTRadioAccessTechnologyCDMAEVDORevA, KZRadioAccessTechnologyCDMAEVDORevA},
        {CTRadioAccessTechnologyCDMAEVDORevB, KZRadioAccessTechnologyCDMAEVDORevB},
        {CTRadioAccessTechnologyHSDPA, KZRadioAccessTechnologyHSDPA},
        {CTRadioAccessTechnologyHSUPA, KZRadioAccessTechnologyHSUPA},
        {CTRadioAccessTechnologyeHRPD, KZRadioAccessTechnologyeHRPD},
        {CTRadioAccessTechnologyWCDMA, KZRadioAccessTechnologyWCDMA},
    };
    return table;
}

}  // namespace

std::shared_ptr<KZTelephony> KZTelephony::sharedTelephony() {
    static auto telephony = std::make_shared<KZTelephony>();
    return telephony;
}

int KZTelephony::currentRadioAccessTechnology() const {
    if (NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7") < 0) return KZRadioAccessTechnologyNone;
    auto info = telephonyInfo();
    if (!info) return KZRadioAccessTechnologyNone;
    auto it = radioTable().find(info->currentRadioAccessTechnology());
    return it == radioTable().end() ? KZRadioAccessTechnologyNone : it->second;
}

std::shared_ptr<CTTelephonyNetworkInfo> KZTelephony::telephonyInfo() const {
    std::lock_guard lock(mutex_);
    return telephonyInfo_;
}

void KZTelephony::setTelephonyInfo(std::shared_ptr<CTTelephonyNetworkInfo> info) {
    std::lock_guard lock(mutex_);
    telephonyInfo_ = std::move(info);
}
