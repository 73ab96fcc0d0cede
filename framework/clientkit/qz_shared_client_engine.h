// QZSharedClientEngine: the app side's one holder of the shared client engine. The first
// client player makes it; it lives while some client player holds it, and a later one makes
// it again over the same client engine.
#pragma once

#include <memory>

#include "framework/clientkit/qz_client_observer.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/site_geometry.h"

class QZSharedClientEngine {
public:
    static std::shared_ptr<QZSharedClientEngine> sharedClientEngine();
    static std::shared_ptr<QZSharedClientEngine> sharedClientEngineNoCreate();
    // Hands the client engine a table whose HasFeature asks the observer; none for null.
    static void setObserver(std::weak_ptr<QZClientEngineObserver> observer);

    ~QZSharedClientEngine();
    QZSharedClientEngine(const QZSharedClientEngine&) = delete;
    QZSharedClientEngine& operator=(const QZSharedClientEngine&) = delete;

    void createEngine();
    // The client engine without a new reference; null when it cannot be made.
    IQZClientEngine* coreEngine();
    // Passes a platform event to the engine; whether it was handled.
    bool handleClassicEvent(const QZxEvent* pEvent);

private:
    QZSharedClientEngine() = default;

    IQZClientEngine* m_pIClientEngine = nullptr;
};
