#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/process_temporary_paths.h"

// Collects failed checks in a death test's child process and exits with 0 only when there were none; the
// failures go to stderr, where the parent's report shows them. No destructors run in the child; its temporary
// files and folders are removed before it ends.
class ChildChecks {
public:
    void check(bool ok, const std::string& what) {
        if (!ok) failures_ << what << "\n";
    }
    [[noreturn]] void exit() {
        const std::string text = failures_.str();
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        removeProcessTemporaryPaths();
        std::_Exit(text.empty() ? 0 : 1);
    }

private:
    std::ostringstream failures_;
};
