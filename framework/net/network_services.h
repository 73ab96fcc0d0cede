// What the framework uses of the network services by name: the services object made on a
// context, the process-wide network thread engine, and the idle pass of the socket layer.
// The network services fill the makers when they are linked in; until then each answers as
// not available (a failed creation, no engine, an idle pass that does nothing).
#pragma once

#include "framework/net/network_services_interfaces.h"

class QZNetworkServices : public IQZNetworkServices {
public:
    virtual ~QZNetworkServices() = default;
    // Ends every socket and resolver the services made.
    virtual void Close() = 0;

    // New services on the context with one reference for the caller; QZR_OUTOFMEMORY when
    // they cannot be made (also while no maker is installed).
    static QZRESULT Create(IUnknown* pContext, QZNetworkServices*& pServices);
};

class ThreadEngine {
public:
    virtual ~ThreadEngine() = default;
    // The process-wide engine, made with its "Old NetServices Network Thread" on the first
    // call; null while no getter is installed.
    static ThreadEngine* GetThreadEngine(IUnknown* pContext);
};

using QZNetworkServicesMaker = QZRESULT (*)(IUnknown* pContext, QZNetworkServices*& pServices);
using QZThreadEngineGetter = ThreadEngine* (*)(IUnknown* pContext);
using QZNetworkIdlePass = void (*)();

namespace QZNetworkServicesHooks {

void SetServicesMaker(QZNetworkServicesMaker pfMaker);
void SetThreadEngineGetter(QZThreadEngineGetter pfGetter);
// The pass unix_net::process_idle runs.
void SetIdlePass(QZNetworkIdlePass pfPass);

}  // namespace QZNetworkServicesHooks
