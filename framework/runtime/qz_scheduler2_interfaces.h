// The scheduler's control interfaces: start and stop, the passes that run due callbacks, the
// interrupt-time thread, and the wait event that ends an engine loop's sleep early.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"

inline constexpr GUID IID_IQZSchedulerInterruptSupport = {
    0x1CDC3EE5, 0x5F8D, 0x4388, {0xBA, 0x2B, 0x84, 0xC5, 0x78, 0x2E, 0x2E, 0xC5}};

class IQZScheduler2 : public IUnknown {
public:
    virtual QZRESULT StartScheduler() = 0;
    virtual QZRESULT StopScheduler() = 0;
    // Runs what is due: with bAtInterrupt the interrupt-only queue, else the system queue,
    // and the interrupt-safe queue either way.
    virtual QZRESULT OnTimeSync(bool bAtInterrupt) = 0;
    // Takes effect at the next start.
    virtual QZRESULT SetInterrupt(bool bEnable) = 0;
    virtual bool IsAtInterruptTime() = 0;
    // Serialises OnTimeSync; set once (QZR_UNEXPECTED afterwards).
    virtual QZRESULT SetMutex(IQZMutex* pMutex) = 0;
    virtual QZRESULT GetMutex(IQZMutex*& pMutex) = 0;
    virtual QZRESULT NotifyPlayState(bool bPlaying) = 0;
    // False when nothing is queued; else the milliseconds until the earliest entry.
    virtual bool GetNextEventDueTimeDiff(uint32_t& ulMs) = 0;
    // Sleeps until work is due, callbacks ran on another thread, or the limit passed.
    virtual QZRESULT WaitForNextEvent(uint32_t ulMaxMs) = 0;
    virtual uint32_t GetThreadID() = 0;
    virtual bool AreImmediatesPending() = 0;

protected:
    ~IQZScheduler2() = default;
};

class IQZSchedulerWaitEvent : public IUnknown {
public:
    // Milliseconds until the engine thread has work, 0xFFFFFFFF when none is queued.
    virtual uint32_t GetCBDueTimeInMs() = 0;
    // Signalled whenever callbacks are entered or executed; set once.
    virtual QZRESULT SetWaitEvent(IQZEvent* pEvent) = 0;

protected:
    ~IQZSchedulerWaitEvent() = default;
};

class IQZSchedulerInterruptSupport : public IUnknown {
public:
    virtual bool IsInterruptEnabled() = 0;

protected:
    ~IQZSchedulerInterruptSupport() = default;
};
