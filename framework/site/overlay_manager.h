// The engine's overlay manager: only one video surface at a time holds the display overlay.
// The first surface that makes one holds it; every surface reports the pixels it blits, and
// when another surface blits more than the holder by the thermostat factor (2 by default,
// "ThermoStatFactor") over the last second, the overlay moves to it in a scheduler callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>

#include "framework/engine/site_services.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/site/overlay_interfaces.h"

class CQZOverlayManager final : public QZOverlayManager, public IQZOverlayManager, public IQZCallback {
public:
    explicit CQZOverlayManager(IUnknown* pContext);
    ~CQZOverlayManager() override;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZOverlayManager (the engine's).
    QZRESULT Initialize() override;
    void Close() override;

    // IQZOverlayManager.
    QZRESULT HasOverlay(IQZOverlayResponse* pResponse) override;
    QZRESULT AddStats(IQZOverlayResponse* pResponse, uint32_t ulPixels) override;
    QZRESULT RemoveOverlayRequest(IQZOverlayResponse* pResponse) override;

    // The switch.
    QZRESULT Func() override;

    // Observers for tests.
    IQZOverlayResponse* Owner() const { return m_pOwner; }
    uint32_t SwitchHandle() const { return m_hSwitchCallback; }
    float ThermoStatFactor() const { return m_fThermoStatFactor; }
    // The pixels of the last second of the requester; 0 when it never reported.
    uint32_t TotalOf(IQZOverlayResponse* pResponse) const;

private:
    struct UsageSample {
        uint32_t tick;
        uint32_t pixels;
    };
    struct RequesterStats {
        uint32_t total = 0;
        std::list<UsageSample> samples;
        IQZOverlayResponse* requester = nullptr;
    };

    void ValidateCurrentOwner();
    void Lock();
    void Unlock();

    IUnknown* m_pContext = nullptr;
    std::list<RequesterStats> m_stats;
    IQZOverlayResponse* m_pOwner = nullptr;
    uint32_t m_hSwitchCallback = 0;
    IQZScheduler* m_pScheduler = nullptr;
    IQZOverlayResponse* m_pRevokeFrom = nullptr;
    IQZOverlayResponse* m_pGrantTo = nullptr;
    IQZMutex* m_pLock = nullptr;
    float m_fThermoStatFactor = 2.0f;
    std::atomic<bool> m_bInSwitch{false};
};

// The engine makes this overlay manager from now on.
void InstallOverlayManager();
