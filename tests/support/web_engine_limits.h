#pragma once

#include <chrono>

#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/ui_web_view.h"

// The web engine runs in processes of its own, on the real clock. A test process's first page starts
// them, and on a fresh machine their media framework first scans its plugins; with several test
// executables sharing each core, that and every later page load or script answer can take many seconds.
// Tests wait for the engine up to this limit (an upper bound: they go on as soon as it answers).
inline constexpr std::chrono::seconds kWebEngineWaitLimit{60};

// The web views of the test wait as long for their script answers (the test's own user defaults).
inline void letWebViewScriptsAnswerOnALoadedMachine() {
    NSUserDefaults::standardUserDefaults()->setDouble(static_cast<double>(kWebEngineWaitLimit.count()),
                                                      UIWebViewJavaScriptTimeoutKey);
}
