// The engine's default system-required check: no feature collection is ever satisfied.
#pragma once

#include "framework/interfaces/engine_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZSystemRequired final : public IQZSystemRequired {
public:
    virtual ~QZSystemRequired() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT HasFeatures(IUnknown*) override { return QZR_FAIL; }
};
