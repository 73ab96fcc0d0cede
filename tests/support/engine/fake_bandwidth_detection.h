// Test stand-ins for what feeds the connection bandwidth information: a transport's automatic
// bandwidth detection (it holds the sinks added to it and tells them a result when the test
// finishes it), a preferred transport with a stored value, and a sink of the published
// estimates that can take itself off during a notification. Header-only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/interfaces/connection_bw_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/held_sinks.h"

namespace engine_test {

class FakeAutoBWDetection final : public IQZAutoBWDetection {
public:
    virtual ~FakeAutoBWDetection() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAutoBWDetection), QZ_QI_ENTRY(IQZAutoBWDetection)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT EnableAutoBWDetection(bool bEnable) override
    {
        enabled.push_back(bEnable);
        return QZR_OK;
    }
    QZRESULT AddAutoBWDetectionSink(IQZAutoBWDetectionAdviseSink* pSink) override
    {
        return sinks.Add(pSink) ? QZR_OK : QZR_FAIL;
    }
    QZRESULT RemoveAutoBWDetectionSink(IQZAutoBWDetectionAdviseSink* pSink) override
    {
        return sinks.Remove(pSink) ? QZR_OK : QZR_FAIL;
    }
    // Tells the sinks (a copy of the list) the result, in kilobits per second.
    void Finish(QZRESULT status, uint32_t ulKilobits)
    {
        for (IQZAutoBWDetectionAdviseSink* sink : sinks.Snapshot())
            sink->AutoBWDetectionDone(status, ulKilobits);
    }

    std::vector<bool> enabled;
    HeldSinks<IQZAutoBWDetectionAdviseSink> sinks;
};

class FakePreferredTransport final : public IQZPreferredTransport {
public:
    virtual ~FakePreferredTransport() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPreferredTransport), QZ_QI_ENTRY(IQZPreferredTransport)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    // Only the bandwidth value is used by the engine's tests; the transport choice is inert.
    int32_t GetState() override { return 0; }
    int32_t GetClass() override { return 0; }
    bool ValidateTransport(int32_t) override { return false; }
    QZRESULT GetTransport(int32_t& lMode, uint16_t& unCloakPort) override
    {
        lMode = -1;
        unCloakPort = 0;
        return QZR_OK;
    }
    QZRESULT SetTransport(int32_t, uint16_t) override { return QZR_OK; }
    QZRESULT SwitchTransport(QZRESULT, int32_t& lMode) override { return lMode = -1, QZR_OK; }
    QZRESULT RemoveTransport() override { return QZR_OK; }
    QZRESULT AbortTransport() override { return QZR_OK; }
    QZRESULT AddTransportSink(IQZPreferredTransportSink*) override { return QZR_OK; }
    QZRESULT RemoveTransportSink(IQZPreferredTransportSink*) override { return QZR_OK; }
    int32_t GetHTTPNG() override { return 0; }
    void SetHTTPNG(int32_t) override {}
    QZRESULT SetAutoBWDetectionValue(uint32_t ulBandwidth) override
    {
        value = ulBandwidth;
        hasValue = true;
        return QZR_OK;
    }
    QZRESULT GetAutoBWDetectionValue(uint32_t& ulBandwidth) override
    {
        if (!hasValue)
            return QZR_FAIL;
        ulBandwidth = value;
        return QZR_OK;
    }

    uint32_t value = 0;
    bool hasValue = false;
};

class RecordingConnectionBWSink final : public IQZConnectionBWAdviseSink {
public:
    virtual ~RecordingConnectionBWSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZConnectionBWAdviseSink), QZ_QI_ENTRY(IQZConnectionBWAdviseSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT ConnectionBWChanged(uint32_t ulBandwidth) override
    {
        told.push_back(ulBandwidth);
        if (onTold)
            onTold();
        return QZR_OK;
    }

    std::vector<uint32_t> told;
    // Called after each notice.
    std::function<void()> onTold;
};

} // namespace engine_test
