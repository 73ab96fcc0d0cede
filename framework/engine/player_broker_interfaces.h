// Interfaces answered by the service objects a player makes for its presentation. Their
// operations belong to the objects' own features; the player hands queries on to them.
#pragma once

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZMediaProperty = {0x2C57E120, 0x5AB0, 0x4544, {0x88, 0x4A, 0x4F, 0xBC, 0xF8, 0x34, 0x45, 0xC3}};
inline constexpr GUID IID_IQZViewPortManager = {0x69CB6951, 0x24B2, 0x4611, {0xA7, 0x12, 0x7C, 0xDE, 0xC3, 0x1D, 0x24, 0x0D}};
inline constexpr GUID IID_IQZMediaMarkerManager = {0xE9E7ADB8, 0x6CC0, 0x4880, {0x9D, 0x26, 0xB2, 0x3E, 0x05, 0x8E, 0xC6, 0x73}};
inline constexpr GUID IID_IQZEventManager = {0xAF820A9B, 0xAEBC, 0x4AE1, {0x84, 0x83, 0x66, 0x6F, 0x92, 0x93, 0xB0, 0x90}};
inline constexpr GUID IID_IQZPersistentComponentManager = {0x306CA8B6, 0x3E96, 0x43E7, {0x93, 0x9A, 0x66, 0x2F, 0xBE, 0xCA, 0xE7, 0xCA}};
inline constexpr GUID IID_IQZHyperNavigateHint = {0x722A490F, 0x2000, 0x41E0, {0xB9, 0xD9, 0x86, 0xEA, 0x0A, 0xE3, 0x44, 0x49}};

class IQZMediaProperty : public IUnknown {
protected:
    ~IQZMediaProperty() = default;
};

class IQZViewPortManager : public IUnknown {
protected:
    ~IQZViewPortManager() = default;
};

class IQZMediaMarkerManager : public IUnknown {
protected:
    ~IQZMediaMarkerManager() = default;
};

class IQZEventManager : public IUnknown {
protected:
    ~IQZEventManager() = default;
};

class IQZPersistentComponentManager : public IUnknown {
protected:
    ~IQZPersistentComponentManager() = default;
};

class IQZHyperNavigateHint : public IUnknown {
protected:
    ~IQZHyperNavigateHint() = default;
};
