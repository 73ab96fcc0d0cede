// The plug-ins of one group (named by an interface id): their number, instances and information.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZPluginGroupEnumerator : public IUnknown {
public:
    virtual QZRESULT Init(const GUID& groupId) = 0;
    virtual uint32_t GetNumOfPlugins() = 0;
    virtual QZRESULT GetPlugin(uint32_t ulIndex, IUnknown*& pPlugin) = 0;

protected:
    ~IQZPluginGroupEnumerator() = default;
};

class IQZPluginQuery : public IUnknown {
public:
    virtual QZRESULT GetNumPluginsGivenGroup(const GUID& groupId, uint32_t& ulNumPlugins) = 0;
    virtual QZRESULT GetPluginInfo(const GUID& groupId, uint32_t ulIndex, IQZValues*& pValues) = 0;

protected:
    ~IQZPluginQuery() = default;
};
