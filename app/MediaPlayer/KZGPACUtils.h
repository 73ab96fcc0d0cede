#pragma once

// Process-wide set-up of the AVI remux, run once by the launch sequence and undone at termination. The remux
// writes no log lines, so there is no logging to silence; the flag keeps the once-only contract.
class KZGPACUtils {
public:
    static void initLibGPAC();
    static void closeLibGPAC();
    static bool isLibGPACInitialized();
};
