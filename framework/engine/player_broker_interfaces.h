// Interfaces answered by the service objects a player makes for its presentation. Their
// operations belong to the objects' own features; the player hands queries on to them.
#pragma once

#include "framework/engine/media_property_interfaces.h"
#include "framework/engine/renderer_event_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZViewPortManager = {0x69CB6951, 0x24B2, 0x4611, {0xA7, 0x12, 0x7C, 0xDE, 0xC3, 0x1D, 0x24, 0x0D}};
inline constexpr GUID IID_IQZPersistentComponentManager = {0x306CA8B6, 0x3E96, 0x43E7, {0x93, 0x9A, 0x66, 0x2F, 0xBE, 0xCA, 0xE7, 0xCA}};
inline constexpr GUID IID_IQZHyperNavigateHint = {0x722A490F, 0x2000, 0x41E0, {0xB9, 0xD9, 0x86, 0xEA, 0x0A, 0xE3, 0x44, 0x49}};

class IQZViewPortManager : public IUnknown {
protected:
    ~IQZViewPortManager() = default;
};

class IQZPersistentComponentManager : public IUnknown {
protected:
    ~IQZPersistentComponentManager() = default;
};

class IQZHyperNavigateHint : public IUnknown {
protected:
    ~IQZHyperNavigateHint() = default;
};
