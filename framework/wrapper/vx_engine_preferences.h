// The engine's preferences in the user defaults, under "KaldorSDK\<name>", as the engine-wide
// callback table the client engine reads and writes them through. Installed when the app-facing
// player starts and no table is set yet.
#pragma once

#include "framework/clientkit/client_engine.h"

const QZClientEngineCallbacks& VXEnginePreferenceCallbacks();
