// Test stand-in for the device's network interfaces: it counts refreshes, holds the advise
// sinks added to it and tells them of a change when the test announces one. Header-only.
#pragma once

#include <algorithm>
#include <vector>

#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

class FakeNetInterfaces final : public IQZNetInterfaces {
public:
    virtual ~FakeNetInterfaces()
    {
        for (IQZNetInterfacesAdviseSink* sink : sinks)
            sink->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZNetInterfaces), QZ_QI_ENTRY(IQZNetInterfaces)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT UpdateNetInterfaces() override
    {
        ++updates;
        return QZR_OK;
    }
    QZRESULT AddAdviseSink(IQZNetInterfacesAdviseSink* pSink) override
    {
        if (!pSink || refuseSinks)
            return QZR_FAIL;
        pSink->AddRef();
        sinks.push_back(pSink);
        return QZR_OK;
    }
    QZRESULT RemoveAdviseSink(IQZNetInterfacesAdviseSink* pSink) override
    {
        auto it = std::find(sinks.begin(), sinks.end(), pSink);
        if (it == sinks.end())
            return QZR_FAIL;
        sinks.erase(it);
        pSink->Release();
        return QZR_OK;
    }

    // Tells every sink, on a copy of the list, that the interfaces changed.
    void AnnounceChange()
    {
        std::vector<IQZNetInterfacesAdviseSink*> told = sinks;
        for (IQZNetInterfacesAdviseSink* sink : told)
            sink->NetInterfacesUpdated();
    }

    std::vector<IQZNetInterfacesAdviseSink*> sinks;
    bool refuseSinks = false;
    int updates = 0;
};

} // namespace engine_test
