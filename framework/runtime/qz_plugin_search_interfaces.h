// What a plug-in handler may offer beside its lookups by name and value: searches by a set of
// C-string properties, the members of the group such a search found, and mount points. Asked
// of the handler (and of its search enumerators) by QueryInterface.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPluginValuesSearch = {0x7B3C2E90, 0x4A1D, 0x4F6B, {0x8E, 0x27, 0x5D, 0x90, 0x1A, 0xC3, 0x44, 0x10}};
inline constexpr GUID IID_IQZPluginSearchMembers = {0x7B3C2E91, 0x4A1D, 0x4F6B, {0x8E, 0x27, 0x5D, 0x90, 0x1A, 0xC3, 0x44, 0x10}};

class IQZPluginValuesSearch : public IUnknown {
public:
    // An instance of the first plug-in whose information holds every C-string property of the
    // query, with one reference for the caller; a failure code when none does.
    virtual QZRESULT FindPluginUsingValues(IQZValues* pQuery, IUnknown*& pInstance) = 0;
    // Every plug-in whose information holds the query's C-string properties; the enumerator
    // answers IQZPluginSearchMembers.
    virtual QZRESULT FindGroupOfPluginsUsingValues(IQZValues* pQuery, IQZPluginSearchEnumerator*& pEnumerator) = 0;
    // Hands a mount point to the handler: a name, two numbers and a buffer (which may be null).
    virtual QZRESULT AddPluginHandlerMountPoint(const char* pszName, uint32_t ulFirst, uint32_t ulSecond,
                                                IQZBuffer* pBuffer) = 0;

protected:
    ~IQZPluginValuesSearch() = default;
};

// Asked of a search enumerator.
class IQZPluginSearchMembers : public IUnknown {
public:
    // An instance of the found plug-in at the index (from 0), with one reference for the caller;
    // QZR_FAIL when the index is not below GetNumPlugins.
    virtual QZRESULT GetPluginInstance(uint32_t ulIndex, IUnknown*& pInstance) = 0;

protected:
    ~IQZPluginSearchMembers() = default;
};
