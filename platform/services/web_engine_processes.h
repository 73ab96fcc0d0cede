#pragma once

#include <sys/types.h>

#include <vector>

// The web engine runs each page and its network access in helper processes, children of this process.
// The engine stops (SIGSTOP) the helper of a page it suspends; a helper still stopped when the program ends
// would never run again to notice that end, and would live on holding whatever the program's output went to.

// The engine's helper processes among this process's children.
std::vector<pid_t> WebEngineHelperProcesses();
// Kills them (SIGKILL ends a stopped process too).
void WebEngineEndHelperProcesses();
