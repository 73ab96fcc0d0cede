// The scheduler callbacks a player makes: the three that run its timeline loop (one for
// system time, one allowed at interrupt time, one that runs only there) and the statistics
// timer.
#pragma once

#include <cstdint>

#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

class QZPlayer;

class QZPlayerCallback final : public CQZGenericCallback, public IQZInterruptSafe, public IQZInterruptOnly {
public:
    // The player is not referenced: it owns its callbacks.
    QZPlayerCallback(QZPlayer* pPlayer, Function pfFunction, bool bInterruptSafe, bool bInterruptOnly);
    ~QZPlayerCallback() override = default;

    // IQZInterruptSafe and IQZInterruptOnly only while their flags are set; the rest as the
    // generic callback answers.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return CQZGenericCallback::AddRef(); }
    uint32_t Release() override { return CQZGenericCallback::Release(); }

    // True only with the interrupt-safe flag while the player is initialised and not stopped.
    bool IsInterruptSafe() override;
    bool IsInterruptOnly() override { return m_bInterruptOnly; }

    void SetInterruptSafe(bool bSafe) { m_bInterruptSafe = bSafe; }
    void SetInterruptOnly(bool bOnly) { m_bInterruptOnly = bOnly; }

private:
    QZPlayer* m_pPlayer;
    bool m_bInterruptSafe;
    bool m_bInterruptOnly;
};

// The statistics timer: Func clears its pending handle and flag, then has the player update
// its statistics.
class UpdateStatsCallback final : public IQZCallback {
public:
    // The player is not referenced: it owns its timer.
    explicit UpdateStatsCallback(QZPlayer* pPlayer) : m_pPlayer(pPlayer) {}
    virtual ~UpdateStatsCallback() = default;
    UpdateStatsCallback(const UpdateStatsCallback&) = delete;
    UpdateStatsCallback& operator=(const UpdateStatsCallback&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override;

    // The handle of the entry the player made for it, with the pending flag.
    void SetPending(uint32_t ulHandle)
    {
        m_ulPendingHandle = ulHandle;
        m_bIsCallbackPending = ulHandle != 0;
    }
    uint32_t GetPendingHandle() const { return m_ulPendingHandle; }
    bool IsCallbackPending() const { return m_bIsCallbackPending; }

private:
    QZPlayer* m_pPlayer;
    uint32_t m_ulPendingHandle = 0;
    bool m_bIsCallbackPending = false;
};
