// A scope guard for framework mutexes, and the making of an allocator's mutex.
#pragma once

#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/unknown.h"

// Holds the mutex locked for the life of the guard; a null mutex locks nothing.
class CQZMutexLock {
public:
    explicit CQZMutexLock(IQZMutex* pMutex) : m_pMutex(pMutex)
    {
        if (m_pMutex)
            m_pMutex->Lock();
    }
    ~CQZMutexLock()
    {
        if (m_pMutex)
            m_pMutex->Unlock();
    }
    CQZMutexLock(const CQZMutexLock&) = delete;
    CQZMutexLock& operator=(const CQZMutexLock&) = delete;

private:
    IQZMutex* m_pMutex;
};

// A recursive mutex from the context's class factory, or a plain recursive mutex when the
// context (or its factory) makes none; one reference for the caller.
IQZMutex* CreateRecursiveMutex(IUnknown* pContext);
