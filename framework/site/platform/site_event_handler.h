// The event handler that fans platform events out to the registered windowless sites. Until
// the event routing is built, making one answers QZR_NOTIMPL.
#pragma once

#include "framework/runtime/unknown.h"

class CQZSiteEventHandler {
public:
    static QZRESULT CreateInstance(void** ppOut, IUnknown* pContext);
};
