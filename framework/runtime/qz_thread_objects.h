// The reference-counted thread, event and mutex objects that the class factory hands out,
// each wrapping a platform object of qz_thread.h or qz_sync.h.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_sync.h"
#include "framework/runtime/qz_thread.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/unknown.h"

// A thread object whose platform thread is made with it but starts running only at CreateThread.
// One object serves both interfaces, so a pointer to one can be exchanged for the other through
// QueryInterface.
class CQZThread : public IQZThread, public IQZNativeThread {
public:
    CQZThread();
    virtual ~CQZThread();
    CQZThread(const CQZThread&) = delete;
    CQZThread& operator=(const CQZThread&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    // One count covers both interface bases. It is 0 after new, so the creator must call AddRef
    // before handing the object to code that releases it.
    QZ_REFCOUNT_IMPL

    QZRESULT CreateThread(QZThreadProc pfExecFunc, void* pArg, uint32_t ulCreationFlags) override;
    QZRESULT Suspend() override;
    QZRESULT Resume() override;
    QZRESULT Cancel() override;
    QZRESULT Terminate() override;
    QZRESULT SetPriority(uint32_t ulPriority) override;
    QZRESULT GetPriority(uint32_t& ulPriority) override;
    QZRESULT YieldTimeSlice() override;
    QZRESULT Exit(uint32_t ulExitCode) override;
    QZRESULT GetThreadId(uint32_t& ulThreadId) override;
    QZRESULT SetThreadName(const char* pszName) override;
    QZRESULT GetThreadName(const char*& pszName) override;
    QZRESULT PostMessage(QZThreadMessage* pMsg, void* pPlatform) override;
    QZRESULT GetMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax) override;
    QZRESULT PeekMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax,
                         bool bRemoveMessage) override;
    QZRESULT PeekMessageMatching(QZThreadMessage* pMsg, QZThreadMessage* pMatch, bool bRemoveMessage) override;
    QZRESULT DispatchMessage(QZThreadMessage* pMsg) override;

    // The pointer stays owned by this object and is dangling after the last Release.
    QZRESULT GetQZThread(QZThread*& pThread) override;

private:
    // Owned; null if MakeThread failed in the constructor, and not replaced later.
    QZThread* m_pThread = nullptr;
};

// An event built in two steps: until Init succeeds the methods answer QZR_FAIL and the handle is
// null.
class CVortaneEvent : public IQZEvent {
public:
    CVortaneEvent() = default;
    virtual ~CVortaneEvent();
    CVortaneEvent(const CVortaneEvent&) = delete;
    CVortaneEvent& operator=(const CVortaneEvent&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(const char* pszName, bool bManualReset) override;
    QZRESULT SignalEvent() override;
    QZRESULT ResetEvent() override;
    void* GetEventHandle() override;
    QZRESULT Wait(uint32_t ulTimeoutMs) override;

private:
    // Owned; null before Init, which is also how Init recognises a second call.
    QZEvent* m_pEvent = nullptr;
};

// A mutex that is ready once constructed. The thread holding it may lock it again, and each
// successful Lock or TryLock needs its own Unlock.
class CQZMutex : public IQZMutex {
public:
    CQZMutex();
    virtual ~CQZMutex();
    CQZMutex(const CQZMutex&) = delete;
    CQZMutex& operator=(const CQZMutex&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Lock() override;
    QZRESULT TryLock() override;
    QZRESULT Unlock() override;

private:
    QZMutex* m_pMutex = nullptr;
};
