#include "framework/clientkit/qz_shared_client_engine.h"

#include <mutex>

#include "framework/clientkit/client_engine.h"
#include "framework/interfaces/player_interfaces.h"

namespace {

std::mutex g_sharedMutex;
std::weak_ptr<QZSharedClientEngine> g_sharedInstance;
std::weak_ptr<QZClientEngineObserver> g_engineObserver;

bool HasFeature(const char* pszFeature)
{
    std::shared_ptr<QZClientEngineObserver> observer;
    {
        std::lock_guard lock(g_sharedMutex);
        observer = g_engineObserver.lock();
    }
    return observer && observer->respondsToHasFeature() && observer->hasFeature(pszFeature ? pszFeature : "");
}

const QZClientEngineCallbacks kEngineCallbacks = {nullptr, nullptr, nullptr, &HasFeature};

}  // namespace

std::shared_ptr<QZSharedClientEngine> QZSharedClientEngine::sharedClientEngine()
{
    std::lock_guard lock(g_sharedMutex);
    std::shared_ptr<QZSharedClientEngine> shared = g_sharedInstance.lock();
    if (!shared) {
        shared = std::shared_ptr<QZSharedClientEngine>(new QZSharedClientEngine);
        g_sharedInstance = shared;
    }
    return shared;
}

std::shared_ptr<QZSharedClientEngine> QZSharedClientEngine::sharedClientEngineNoCreate()
{
    std::lock_guard lock(g_sharedMutex);
    return g_sharedInstance.lock();
}

void QZSharedClientEngine::setObserver(std::weak_ptr<QZClientEngineObserver> observer)
{
    const bool none = observer.expired();
    {
        std::lock_guard lock(g_sharedMutex);
        g_engineObserver = std::move(observer);
    }
    CQZClientEngine::SetClientEngineCallbacks(none ? nullptr : &kEngineCallbacks);
}

QZSharedClientEngine::~QZSharedClientEngine()
{
    if (m_pIClientEngine)
        m_pIClientEngine->Release();
}

void QZSharedClientEngine::createEngine()
{
    if (!m_pIClientEngine)
        CQZClientEngine::CreateEngine(m_pIClientEngine);
}

IQZClientEngine* QZSharedClientEngine::coreEngine()
{
    createEngine();
    return m_pIClientEngine;
}

bool QZSharedClientEngine::handleClassicEvent(const QZxEvent* pEvent)
{
    if (!m_pIClientEngine || !pEvent)
        return false;
    QZxEvent fresh;
    fresh.event = pEvent->event;
    QZPlatformEvent event;
    event.event = fresh.event;
    event.param1 = &fresh;
    m_pIClientEngine->EventOccurred(&event);
    return fresh.handled != 0;
}
