#include "framework/net/network_services.h"

#include <atomic>

#include "framework/engine/unix_net.h"

namespace {

std::atomic<QZNetworkServicesMaker> g_pfNetworkServicesMaker{nullptr};
std::atomic<QZThreadEngineGetter> g_pfThreadEngineGetter{nullptr};
std::atomic<QZNetworkIdlePass> g_pfNetworkIdlePass{nullptr};

}  // namespace

QZRESULT QZNetworkServices::Create(IUnknown* pContext, QZNetworkServices*& pServices)
{
    pServices = nullptr;
    const QZNetworkServicesMaker pfMaker = g_pfNetworkServicesMaker.load();
    if (!pfMaker)
        return QZR_OUTOFMEMORY;
    return pfMaker(pContext, pServices);
}

ThreadEngine* ThreadEngine::GetThreadEngine(IUnknown* pContext)
{
    const QZThreadEngineGetter pfGetter = g_pfThreadEngineGetter.load();
    return pfGetter ? pfGetter(pContext) : nullptr;
}

void unix_net::process_idle()
{
    if (const QZNetworkIdlePass pfPass = g_pfNetworkIdlePass.load())
        pfPass();
}

namespace QZNetworkServicesHooks {

void SetServicesMaker(QZNetworkServicesMaker pfMaker) { g_pfNetworkServicesMaker.store(pfMaker); }
void SetThreadEngineGetter(QZThreadEngineGetter pfGetter) { g_pfThreadEngineGetter.store(pfGetter); }
void SetIdlePass(QZNetworkIdlePass pfPass) { g_pfNetworkIdlePass.store(pfPass); }

}  // namespace QZNetworkServicesHooks
