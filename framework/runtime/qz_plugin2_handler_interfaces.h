// The plug-in handler a context may offer: it knows the plug-ins, their information sets and
// their groups, and makes instances of them. Objects handed out carry one reference for the
// caller.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPlugin2Handler = {0x00000C0A, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZPlugin2HandlerEnumeratorInterface = {0x00000C0B, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// Names and values of plug-in information read by the framework.
inline constexpr const char* QZ_PLUGIN_TYPE = "PluginType";
inline constexpr const char* QZ_PLUGIN_FILE_SYSTEM = "PLUGIN_FILE_SYSTEM";
inline constexpr const char* QZ_PLUGIN_FILE_PROTOCOL = "FileProtocol";
inline constexpr const char* QZ_PLUGIN_FILE_SHORT = "FileShort";

class IQZPlugin2Handler : public IUnknown {
public:
    // An object for a class id: the class factory's last resort.
    virtual QZRESULT CreatePluginInstance(const GUID& clsid, IUnknown*& pObject) = 0;
    // An instance of the first plug-in whose information matches every given pair; a pair
    // whose name is null is not looked at. A failure code when none matches.
    virtual QZRESULT FindPluginByProperties(const char* pName1, const char* pValue1, const char* pName2,
                                            const char* pValue2, const char* pName3, const char* pValue3,
                                            IUnknown*& pInstance) = 0;
    // The index of the first plug-in whose information matches the pair.
    virtual QZRESULT FindIndexUsingStrings(const char* pName, const char* pValue, uint32_t& ulIndex) = 0;
    virtual QZRESULT GetPluginInfo(uint32_t ulIndex, IQZValues*& pValues) = 0;
    virtual QZRESULT GetInstance(uint32_t ulIndex, IUnknown*& pInstance) = 0;

protected:
    ~IQZPlugin2Handler() = default;
};

// Asked of the handler by QueryInterface: the members of a plug-in group.
class IQZPlugin2HandlerEnumeratorInterface : public IUnknown {
public:
    // Prepares the enumeration of a group; callers do not look at its answer.
    virtual QZRESULT FindGroupEnum(const GUID& groupId) = 0;
    virtual QZRESULT GetNumPluginsInGroup(const GUID& groupId, uint32_t& ulCount) = 0;
    // The plug-in index of the n-th member of the group.
    virtual QZRESULT GetPluginIndexInGroup(const GUID& groupId, uint32_t ulMember, uint32_t& ulIndex) = 0;

protected:
    ~IQZPlugin2HandlerEnumeratorInterface() = default;
};

inline constexpr GUID IID_IQZPluginHandler3 = {0xDC93D40A, 0xC2E4, 0x4570, {0xBA, 0x31, 0xA3, 0x46, 0x01, 0xC8, 0x46, 0x7B}};
inline constexpr GUID IID_IQZPluginSearchEnumerator = {0x2A76294A, 0x52EE, 0x414E, {0xB1, 0x34, 0x62, 0xFB, 0x25, 0x17, 0x29, 0x2C}};

// The plug-ins a search found.
class IQZPluginSearchEnumerator : public IUnknown {
public:
    virtual uint32_t GetNumPlugins() = 0;

protected:
    ~IQZPluginSearchEnumerator() = default;
};

// Asked of a plug-in handler by QueryInterface: searches by two information pairs.
class IQZPluginHandler3 : public IUnknown {
public:
    // The plug-ins whose information holds both pairs, with one reference for the caller; a
    // failure code when the search cannot run.
    virtual QZRESULT FindGroupOfPluginsUsingStrings(const char* pName1, const char* pValue1, const char* pName2,
                                                    const char* pValue2, IQZPluginSearchEnumerator*& pEnumerator) = 0;

protected:
    ~IQZPluginHandler3() = default;
};
