#pragma once

#include <sys/types.h>

#include <string>

// Starts the built program without a window on a home of its own, its standard output and error going to
// `log` (appended to, or made anew), with SIGPIPE at its default although the test process ignores it, so
// that the program is seen to rely on its own ignore. Returns the child's process id, or -1.
pid_t spawnHeadlessProgram(const std::string& executable, const std::string& home, const std::string& log,
                           bool appendToLog);
