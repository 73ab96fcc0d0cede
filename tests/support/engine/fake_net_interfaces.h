// Test stand-in for the device's network interfaces: it lists the interfaces a test gives it,
// counts refreshes, holds the advise sinks added to it and tells them of a change when the
// test announces one. Header-only.
#pragma once

#include <vector>

#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/held_sinks.h"

namespace engine_test {

class FakeNetInterfaces final : public IQZNetInterfaces {
public:
    virtual ~FakeNetInterfaces() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZNetInterfaces), QZ_QI_ENTRY(IQZNetInterfaces)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint32_t GetNumOfNetInterfaces() override { return static_cast<uint32_t>(interfaces.size()); }
    QZRESULT GetNetInterface(uint32_t ulIndex, QZNetInterfaceInfo& info) override
    {
        if (ulIndex >= interfaces.size())
            return QZR_INVALID_PARAMETER;
        info = interfaces[ulIndex];
        return QZR_OK;
    }
    QZRESULT UpdateNetInterfaces() override
    {
        ++updates;
        return QZR_OK;
    }
    QZRESULT AddAdviseSink(IQZNetInterfacesAdviseSink* pSink) override
    {
        return !refuseSinks && sinks.Add(pSink) ? QZR_OK : QZR_FAIL;
    }
    QZRESULT RemoveAdviseSink(IQZNetInterfacesAdviseSink* pSink) override
    {
        return sinks.Remove(pSink) ? QZR_OK : QZR_FAIL;
    }

    // Tells every sink, on a copy of the list, that the interfaces changed.
    void AnnounceChange()
    {
        for (IQZNetInterfacesAdviseSink* sink : sinks.Snapshot())
            sink->NetInterfacesUpdated();
    }

    std::vector<QZNetInterfaceInfo> interfaces;
    HeldSinks<IQZNetInterfacesAdviseSink> sinks;
    bool refuseSinks = false;
    int updates = 0;
};

} // namespace engine_test
