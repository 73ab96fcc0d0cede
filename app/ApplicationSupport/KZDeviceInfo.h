#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/ui_device.h"

// User-default keys that replace the hardware model string.
inline const char* const KZForceHwMachineKey = "forceHwMachine";
inline const char* const KZHwMachineKey = "hwMachine";

enum KZDeviceModelFamily {
    KZDeviceModelFamilyUnknown = 0,
    KZDeviceModelFamilySimulator = 1,
    KZDeviceModelFamilyiPod = 2,
    KZDeviceModelFamilyiPhone = 3,
    KZDeviceModelFamilyiPad = 4,
    KZDeviceModelFamilyiPadMini = 5,
};

// The hardware model parsed into family, generation, variant and radio capabilities.
class KZDeviceInfo : public NSObject {
public:
    KZDeviceInfo() = default;
    // Parses a model string of the form prefix, generation, ",", variant ("iPhone5,2").
    explicit KZDeviceInfo(const std::string& modelString);

    bool capabilityCellular() const { return capabilityCellular_; }
    void setCapabilityCellular(bool value) { capabilityCellular_ = value; }
    bool capabilityLTE() const { return capabilityLTE_; }
    void setCapabilityLTE(bool value) { capabilityLTE_ = value; }
    std::int32_t modelFamily() const { return modelFamily_; }
    void setModelFamily(std::int32_t value) { modelFamily_ = value; }
    std::int32_t modelGeneration() const { return modelGeneration_; }
    void setModelGeneration(std::int32_t value) { modelGeneration_ = value; }
    std::int32_t modelVariant() const { return modelVariant_; }
    void setModelVariant(std::int32_t value) { modelVariant_ = value; }

private:
    bool capabilityCellular_ = false;
    bool capabilityLTE_ = false;
    std::int32_t modelFamily_ = KZDeviceModelFamilyUnknown;
    std::int32_t modelGeneration_ = 0;
    std::int32_t modelVariant_ = 0;
};

// The hardware model string: "hwMachine" while "forceHwMachine" is true, else the machine's name.
std::string platform(const UIDevice& device);
// A new description parsed from platform(device).
std::shared_ptr<KZDeviceInfo> deviceInfo(const UIDevice& device);
