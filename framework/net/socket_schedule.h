// SocketSchedule: the scheduler side of an asynchronous socket. It keeps the socket's three
// scheduled callbacks (the read and the write poll, which may run at interrupt time, and the
// delivery callback, which waits for system time) and holds back a delivery that the socket's
// response cannot take at interrupt time.
#pragma once

#include <cstdint>

#include "framework/net/scheduled_socket_callback.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/unknown.h"

class SocketSchedule {
public:
    // The callbacks call pOwner's HandleCallback; without a scheduler in pContext there are none.
    SocketSchedule(IUnknown* pContext, SocketCallbackInterface* pOwner);
    // Parts the callbacks from their owner and lets them go.
    ~SocketSchedule();
    SocketSchedule(const SocketSchedule&) = delete;
    SocketSchedule& operator=(const SocketSchedule&) = delete;

    // Takes every pending callback off the scheduler.
    void Unschedule();
    // A read pass of the given callback type after ulDelayMs, unless one is pending.
    void ScheduleRead(uint32_t ulType, uint32_t ulDelayMs);
    // A write pass after ulDelayMs, unless one is pending.
    void ScheduleWrite(uint32_t ulDelayMs);
    // True at interrupt time when the response (pResponseSafe: its IQZInterruptSafe, or null)
    // is not safe there: a read delivery is then scheduled for system time instead.
    bool DeliveryDeferred(IQZInterruptSafe* pResponseSafe);

private:
    IQZScheduler* m_pScheduler = nullptr;
    IQZInterruptState* m_pInterruptState = nullptr;
    ScheduledSocketCallback* m_pReadCallback = nullptr;
    ScheduledSocketCallback* m_pWriteCallback = nullptr;
    ScheduledSocketCallback* m_pDeliveryCallback = nullptr;
};
