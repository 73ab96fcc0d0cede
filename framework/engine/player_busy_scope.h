// The guard of a player's public control operations: the engine's core mutex locked, then
// the player's busy count raised, undone in reverse order.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_thread_interfaces.h"

class QZPlayerBusyScope {
public:
    // A null mutex locks nothing.
    QZPlayerBusyScope(IQZMutex* pMutex, int32_t& lBusyCount) : m_pMutex(pMutex), m_lBusyCount(lBusyCount)
    {
        if (m_pMutex)
            m_pMutex->Lock();
        ++m_lBusyCount;
    }
    ~QZPlayerBusyScope()
    {
        --m_lBusyCount;
        if (m_pMutex)
            m_pMutex->Unlock();
    }
    QZPlayerBusyScope(const QZPlayerBusyScope&) = delete;
    QZPlayerBusyScope& operator=(const QZPlayerBusyScope&) = delete;

private:
    IQZMutex* m_pMutex;
    int32_t& m_lBusyCount;
};
