// The engine's bandwidth manager, which shares the connection's bandwidth among the sources
// of its players. For now a shell: it keeps the registered sources (not referenced) and
// never reports too little bandwidth; the sharing itself comes with bandwidth management.
#pragma once

#include <vector>

#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZSM final : public IQZBandwidthManager {
public:
    // A new manager without a reference (the caller adds the first); null without memory.
    static QZSM* Create();

    virtual ~QZSM() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // A source registered twice is kept once.
    QZRESULT RegisterSource(QZSource* pSource, IUnknown* pContext) override;
    QZRESULT RegisterSourcesDone() override;
    bool NotEnoughBandwidth() override { return false; }
    // A source that is not registered changes nothing.
    QZRESULT UnRegisterSource(QZSource* pSource) override;
    QZRESULT PresentationDone(IUnknown*) override { return QZR_OK; }

    const std::vector<QZSource*>& GetRegisteredSources() const { return m_sources; }
    uint32_t GetRegistrationsDone() const { return m_ulRegistrationsDone; }

private:
    QZSM() = default;

    std::vector<QZSource*> m_sources;
    uint32_t m_ulRegistrationsDone = 0;
};
