// A plug-in's own property set: texts and numbers it publishes beside its plug-in information
// (the URL schemes and extensions a file format claims, and the like).
#pragma once

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPluginProperties = {0x3C5E9A21, 0x7D40, 0x4B86, {0x9F, 0x12, 0x6A, 0xE3, 0x0B, 0x57, 0xC4, 0x19}};

class IQZPluginProperties : public IUnknown {
public:
    // A new property set with one reference for the caller.
    virtual QZRESULT GetProperties(IQZValues*& pProperties) = 0;

protected:
    ~IQZPluginProperties() = default;
};
