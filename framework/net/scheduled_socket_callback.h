// ScheduledSocketCallback: how a socket's work reaches the scheduler. One pending entry at a
// time; when it runs it calls the owner's HandleCallback with the kept type and argument.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

// Callback types.
inline constexpr uint32_t QZ_SOCKET_CALLBACK_READ = 0;
inline constexpr uint32_t QZ_SOCKET_CALLBACK_WRITE = 1;
inline constexpr uint32_t QZ_SOCKET_CALLBACK_READ_WRITE = 2;

class SocketCallbackInterface {
public:
    virtual QZRESULT HandleCallback(uint32_t ulType, QZRESULT status) = 0;

protected:
    ~SocketCallbackInterface() = default;
};

class ScheduledSocketCallback final : public IQZCallback, public IQZInterruptSafe {
public:
    ScheduledSocketCallback(SocketCallbackInterface* pOwner, bool bInterruptSafe)
        : m_pOwner(pOwner), m_bInterruptSafe(bInterruptSafe)
    {
    }
    virtual ~ScheduledSocketCallback() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override;
    bool IsInterruptSafe() override { return m_bInterruptSafe; }

    // False without an owner or scheduler, or while an entry is pending.
    bool ScheduleCallback(uint32_t ulType, IQZScheduler* pScheduler, uint32_t ulDelayMs, QZRESULT argument);
    void Unschedule(IQZScheduler* pScheduler);
    // The owner clears itself when it dies.
    void SetOwner(SocketCallbackInterface* pOwner) { m_pOwner = pOwner; }
    bool IsPending() const { return m_bPending; }
    uint32_t PendingType() const { return m_ulType; }

private:
    SocketCallbackInterface* m_pOwner;
    uint32_t m_ulHandle = 0;
    bool m_bPending = false;
    const bool m_bInterruptSafe;
    uint32_t m_ulType = 0;
    QZRESULT m_argument = 0;
};
