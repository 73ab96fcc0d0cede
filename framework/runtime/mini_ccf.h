// The minimal class factory: makes buffers, time-stamped buffers, property sets, lists and
// mutexes by class id (the identifier of the interface asked for).
#pragma once

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class CQZMiniCCF : public IQZCommonClassFactory {
public:
    CQZMiniCCF() = default;
    virtual ~CQZMiniCCF() = default;
    CQZMiniCCF(const CQZMiniCCF&) = delete;
    CQZMiniCCF& operator=(const CQZMiniCCF&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_NOINTERFACE and null for a class id it does not make.
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override;
    // Only property sets can be aggregated; *ppObject receives the inner unknown.
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override;
};
