// Lists the plug-ins of one group through a plug-in handler and makes instances of them.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_plugin_group_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

class CQZPlugin2GroupEnumerator : public IQZPluginGroupEnumerator, public IQZPluginQuery {
public:
    // Holds a reference on the handler until the last Release.
    explicit CQZPlugin2GroupEnumerator(IQZPlugin2Handler* pHandler);
    virtual ~CQZPlugin2GroupEnumerator();
    CQZPlugin2GroupEnumerator(const CQZPlugin2GroupEnumerator&) = delete;
    CQZPlugin2GroupEnumerator& operator=(const CQZPlugin2GroupEnumerator&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Lists the group's members in the reverse of the handler's order: position 0 is its last.
    QZRESULT Init(const GUID& groupId) override;
    uint32_t GetNumOfPlugins() override { return m_ulNumPlugins; }
    // QZR_NOINTERFACE, out left as it was, when the handler makes nothing; also for a
    // position outside the list.
    QZRESULT GetPlugin(uint32_t ulIndex, IUnknown*& pPlugin) override;

    QZRESULT GetNumPluginsGivenGroup(const GUID& groupId, uint32_t& ulNumPlugins) override;
    // Answers for the list of the last Init, whatever the group id; QZR_FAIL outside the list.
    QZRESULT GetPluginInfo(const GUID& groupId, uint32_t ulIndex, IQZValues*& pValues) override;

private:
    bool PluginIndexAt(uint32_t ulPosition, uint32_t& ulPluginIndex) const;

    CQZSimpleList* m_pPluginList = nullptr;
    uint32_t m_ulNumPlugins = 0;
    IQZPlugin2Handler* m_pPlugin2Handler;
};
