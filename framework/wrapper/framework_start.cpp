/*
 * Installs the framework's components, then the engine callbacks unless some are already set;
 * concurrent first callers wait in call_once until both are done.
 */
#include "framework/wrapper/framework_start.h"

#include <mutex>

#include "framework/clientkit/client_engine.h"
#include "framework/startup/framework_components.h"
#include "framework/wrapper/vx_engine_preferences.h"

void StartFramework()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QZInstallFrameworkComponents();
        if (!CQZClientEngine::GetClientEngineCallbacks())
            CQZClientEngine::SetClientEngineCallbacks(&VXEnginePreferenceCallbacks());
    });
}
