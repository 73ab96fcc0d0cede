#include "framework/clientkit/client_ref_count.h"

#include <cstdio>
#include <cstdlib>

void QZClientKitReleaseFault(const char* pszSourceFile)
{
    std::fprintf(stderr, "Release of an object without references (%s)\n", pszSourceFile);
    std::abort();
}
