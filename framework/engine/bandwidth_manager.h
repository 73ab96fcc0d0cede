// The engine's bandwidth manager, which shares the connection's bandwidth among the sources
// of its players. For now a shell offering what the engine and the players call.
#pragma once

#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZSM final : public IQZBandwidthManager {
public:
    // A new manager without a reference (the caller adds the first); null without memory.
    static QZSM* Create();

    virtual ~QZSM() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Bandwidth sharing fills this in.
    QZRESULT PresentationDone(IUnknown*) override { return QZR_OK; }

private:
    QZSM() = default;
};
