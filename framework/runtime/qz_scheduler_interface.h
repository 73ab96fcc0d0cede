// The timed-callback interfaces: a callback object the scheduler runs, the scheduler's time
// value, and the scheduler's entry and removal operations.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

// Seconds and microseconds (microseconds normalised to 0..999999); (0, 0) means immediate.
struct QZTimeval {
    int32_t tv_sec;
    int32_t tv_usec;
};

// Work the scheduler runs when its due time has come.
class IQZCallback : public IUnknown {
public:
    virtual QZRESULT Func() = 0;

protected:
    ~IQZCallback() = default;
};

class IQZScheduler : public IUnknown {
public:
    // Due in ulMs milliseconds from the scheduler's current time (0: immediately); the
    // entry's handle, never 0 for an entered callback.
    virtual uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) = 0;
    // Due at the time given in the scheduler's clock; 0 for a null callback.
    virtual uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval tVal) = 0;
    // Always QZR_OK, whether or not the entry still waits.
    virtual QZRESULT Remove(uint32_t ulHandle) = 0;
    // The stored current time, not advanced by this call.
    virtual QZTimeval GetCurrentSchedulerTime() = 0;

protected:
    ~IQZScheduler() = default;
};
