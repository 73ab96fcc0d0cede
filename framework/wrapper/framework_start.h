// Starts the framework once per process: its own components behind the platform's and the
// engine's create hooks, and the engine's preferences. Players and image generators call it
// before their first use of the framework.
#pragma once

void StartFramework();
