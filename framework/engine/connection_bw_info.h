// The engine's connection bandwidth information, shared by the sources of all players. For
// now a shell offering what the engine calls.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

// An object that keeps statistics in the registry under a given entry.
class IQZStatistics : public IUnknown {
public:
    virtual QZRESULT InitializeStatistics(uint32_t ulRegistryID) = 0;

protected:
    ~IQZStatistics() = default;
};

class QZConnectionBWInfo final : public CUnknownIMP, public IQZStatistics {
public:
    QZ_UNKNOWN_IMPL(QZConnectionBWInfo)

    // A new object with one reference for the caller in pOut; the context is not held.
    static QZRESULT Create(IUnknown* pContext, IUnknown*& pOut);

    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    // Connection bandwidth measurement fills this in.
    QZRESULT InitializeStatistics(uint32_t) override { return QZR_OK; }
};
