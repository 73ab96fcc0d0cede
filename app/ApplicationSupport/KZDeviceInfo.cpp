/*
 * Parses a hardware model string into family, generation, variant and radio flags. The constructor
 * splits the text at its first digit and its comma, picks the family by exact prefix, then
 * corrects the generation and sets the flags by family. deviceInfo feeds it the string from
 * platform, where user defaults may replace the machine's own name.
 */
#include "app/ApplicationSupport/KZDeviceInfo.h"

#include <cstdlib>

#include "platform/foundation/ns_user_defaults.h"

namespace {

// The leading number of a text, as the platform's string-to-int reading gives it; 0 for none.
std::int32_t leadingInteger(const std::string& text) {
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

KZDeviceInfo::KZDeviceInfo(const std::string& modelString) {
    std::string prefix = modelString;
    auto digit = modelString.find_first_of("0123456789");
    auto comma = modelString.find(',');
    // Without both marks the text stays whole, which lets "x86_64", with digits but no comma,
    // match the simulator below. "iPhone5,2" splits into "iPhone", 5 and 2.
    if (digit != std::string::npos && comma != std::string::npos) {
        prefix = modelString.substr(0, digit);
        modelGeneration_ = comma > digit ? leadingInteger(modelString.substr(digit, comma - digit)) : 0;
        modelVariant_ = leadingInteger(modelString.substr(comma + 1));
    }
    if (prefix == "i386" || prefix == "x86_64") {
        modelFamily_ = KZDeviceModelFamilySimulator;
    } else if (prefix == "iPod") {
        modelFamily_ = KZDeviceModelFamilyiPod;
    } else if (prefix == "iPhone") {
        modelFamily_ = KZDeviceModelFamilyiPhone;
        capabilityCellular_ = true;
        // Model numbers run apart from generations here: "iPhone1,2" and "iPhone2,1" become 3,
        // "iPhone3,1" becomes 4. The variant is kept as parsed, and numbers above 5 stay
        // unchanged.
        switch (modelGeneration_) {
        case 1:
            if (modelVariant_ >= 2) modelGeneration_ = 3;
            break;
        case 2:
            modelGeneration_ = 3;
            break;
        case 3:
        case 4:
            modelGeneration_ = 4;
            break;
        case 5:
            capabilityLTE_ = true;
            break;
        default:
            break;
        }
    } else if (prefix == "iPad") {
        modelFamily_ = KZDeviceModelFamilyiPad;
        // Variants 4 to 6 of this number belong to generation 4, so "iPad3,6" gives 4 with both
        // radio flags, while "iPad3,3" stays 3.
        if (modelGeneration_ == 3) {
            if (modelVariant_ == 4) {
                modelGeneration_ = 4;
            } else if (modelVariant_ == 5 || modelVariant_ == 6) {
                modelGeneration_ = 4;
                capabilityCellular_ = capabilityLTE_ = true;
            } else if (modelVariant_ == 2 || modelVariant_ == 3) {
                capabilityCellular_ = capabilityLTE_ = true;
            }
        } else if (modelGeneration_ == 2) {
            // Variants 5 to 7 are minis of generation 1: "iPad2,7" ends as mini, 1, 7 with both
            // radio flags.
            if (modelVariant_ == 5) {
                modelFamily_ = KZDeviceModelFamilyiPadMini;
                modelGeneration_ = 1;
            } else if (modelVariant_ == 6 || modelVariant_ == 7) {
                modelFamily_ = KZDeviceModelFamilyiPadMini;
                modelGeneration_ = 1;
                capabilityCellular_ = capabilityLTE_ = true;
            } else if (modelVariant_ == 2 || modelVariant_ == 3) {
                capabilityCellular_ = true;
            }
        }
    }
}

std::string platform(const UIDevice& device) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Read on each call, so a changed override shows in the next KZDeviceInfo, not in existing
    // ones.
    if (defaults->boolForKey(KZForceHwMachineKey)) return defaults->stringForKey(KZHwMachineKey);
    return device.machine();
}

std::shared_ptr<KZDeviceInfo> deviceInfo(const UIDevice& device) {
    return std::make_shared<KZDeviceInfo>(platform(device));
}
