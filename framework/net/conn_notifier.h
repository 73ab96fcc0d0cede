// ConnNotifier: a socket's receiver of its connection's notifications. It passes each one to
// the owner's member Notify until the owner, as it goes, clears it.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/net/platform/unix/unix_net.h"

template <class Owner, void (Owner::*Notify)(uint32_t ulKind, bool bSuccess)>
class ConnNotifier final : public QZAsyncNetCallback {
public:
    explicit ConnNotifier(Owner* pOwner) : owner(pOwner) {}

    QZRESULT Func(uint32_t ulKind, bool bSuccess, conn*) override
    {
        if (Owner* pOwner = owner.load())
            (pOwner->*Notify)(ulKind, bSuccess);
        return QZR_OK;
    }

    std::atomic<Owner*> owner;
};

// Ends a socket's connection: the notifier stops reaching the owner and the connection stops
// calling it, then the connection is done and both go.
template <class Notifier>
void QZNetEndConnection(conn*& pConn, Notifier*& pNotifier)
{
    if (pNotifier)
        pNotifier->owner = nullptr;
    if (pConn) {
        pConn->set_callback(nullptr);
        pConn->done();
        pConn->Release();
        pConn = nullptr;
    }
    delete pNotifier;
    pNotifier = nullptr;
}
