// The reference-counted thread, event, mutex and timer interfaces that the class factory
// hands out.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_thread.h"
#include "framework/runtime/unknown.h"

class IQZThread : public IUnknown {
public:
    virtual QZRESULT CreateThread(QZThreadProc pfExecFunc, void* pArg, uint32_t ulCreationFlags) = 0;
    virtual QZRESULT Suspend() = 0;
    virtual QZRESULT Resume() = 0;
    virtual QZRESULT Cancel() = 0;
    virtual QZRESULT Terminate() = 0;
    virtual QZRESULT SetPriority(uint32_t ulPriority) = 0;
    virtual QZRESULT GetPriority(uint32_t& ulPriority) = 0;
    virtual QZRESULT YieldTimeSlice() = 0;
    virtual QZRESULT Exit(uint32_t ulExitCode) = 0;
    virtual QZRESULT GetThreadId(uint32_t& ulThreadId) = 0;
    virtual QZRESULT SetThreadName(const char* pszName) = 0;
    virtual QZRESULT GetThreadName(const char*& pszName) = 0;
    virtual QZRESULT PostMessage(QZThreadMessage* pMsg, void* pPlatform) = 0;
    virtual QZRESULT GetMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax) = 0;
    virtual QZRESULT PeekMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax,
                                 bool bRemoveMessage) = 0;
    virtual QZRESULT PeekMessageMatching(QZThreadMessage* pMsg, QZThreadMessage* pMatch, bool bRemoveMessage) = 0;
    virtual QZRESULT DispatchMessage(QZThreadMessage* pMsg) = 0;

protected:
    ~IQZThread() = default;
};

class IQZNativeThread : public IUnknown {
public:
    // The platform thread, without a reference (it lives as long as the wrapper).
    virtual QZRESULT GetQZThread(QZThread*& pThread) = 0;

protected:
    ~IQZNativeThread() = default;
};

class IQZEvent : public IUnknown {
public:
    virtual QZRESULT Init(const char* pszName, bool bManualReset) = 0;
    virtual QZRESULT SignalEvent() = 0;
    virtual QZRESULT ResetEvent() = 0;
    virtual void* GetEventHandle() = 0;
    // QZR_OK when signalled, QZR_WOULD_BLOCK when the time (QZ_INFINITE: none) ran out.
    virtual QZRESULT Wait(uint32_t ulTimeoutMs) = 0;

protected:
    ~IQZEvent() = default;
};

// A recursive mutex.
class IQZMutex : public IUnknown {
public:
    virtual QZRESULT Lock() = 0;
    virtual QZRESULT TryLock() = 0;
    virtual QZRESULT Unlock() = 0;

protected:
    ~IQZMutex() = default;
};

// Called on a timer's own thread with a null pointer, 0, the timer id and the tick count.
using QZTimerProc = void (*)(void* pWindow, uint32_t ulMessage, uint32_t ulTimerId, uint32_t ulTickCount);

class IQZAsyncTimer : public IUnknown {
public:
    // Posts message 1 (first parameter the period) to the thread every period; the timer
    // id, 0 on failure.
    virtual uint32_t SetTimer(uint32_t ulTimeOutMs, IQZThread* pReceivingThread) = 0;
    // Calls the function every period; the timer id, 0 on failure.
    virtual uint32_t SetTimer(uint32_t ulTimeOutMs, QZTimerProc pfExecFunc) = 0;
    virtual QZRESULT KillTimer(uint32_t ulTimerId) = 0;

protected:
    ~IQZAsyncTimer() = default;
};
